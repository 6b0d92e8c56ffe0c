// The order in which ribbon groups shrink and fold.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { groupName, orders } from '../../kit/ribbon/fit.js';

const group = (id, prio, attrs = {}) => ({ id, getAttribute: (n) => (n === 'data-sro-prio' ? prio : attrs[n] ?? null), querySelector: () => null });
const ids = (list) => list.map((g) => g.id);

test('fold order: lowest priority first, ties from the right; keep groups only shrink, last', () => {
  const cases = [
    [[group('a', '0'), group('b', '0'), group('c', '5'), group('k', 'keep')], ['b', 'a', 'c'], ['b', 'a', 'c', 'k']],
    [[group('a', null), group('b', 'x'), group('c', '-1')], ['c', 'b', 'a'], ['c', 'b', 'a']],
    [[group('k1', 'keep'), group('a', '2'), group('k2', 'keep'), group('b', '1.5')], ['b', 'a'], ['b', 'a', 'k2', 'k1']],
    [[], [], []],
  ];
  for (const [groups, fold, shrink] of cases) {
    const got = orders(groups);
    assert.deepEqual([ids(got.fold), ids(got.shrink)], [fold, shrink]);
  }
});

test('a group is named by data-sro-name, else aria-label, else its label', () => {
  const label = { querySelector: () => ({ textContent: '  글꼴 ' }), getAttribute: () => null };
  assert.equal(groupName(group('a', '0', { 'data-sro-name': '단락', 'aria-label': '무시' })), '단락');
  assert.equal(groupName(group('a', '0', { 'aria-label': '스타일' })), '스타일');
  assert.equal(groupName(label), '글꼴');
});
