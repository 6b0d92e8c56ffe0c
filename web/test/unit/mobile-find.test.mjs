// The phone view's find bar and width fit, without a page: wrapping, the count text, the hit lists
// of the spreadsheet and Writer finders, and the Writer zoom-out steps.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { countText, parseRef, spreadHits, textHits, wrapAt, writerParagraphs } from '../../app/mobile-find.js';
import { zoomOutSteps } from '../../app/mobile-fit.js';

test('positions wrap around both ends', () => {
  for (const [n, total, want] of [
    [1, 5, 1],
    [6, 5, 1],
    [0, 5, 5],
    [-1, 5, 4],
    [11, 5, 1],
    [2, 1, 1],
  ]) {
    assert.equal(wrapAt(n, total), want, `${n} of ${total}`);
  }
});

test('the count shows progress, the position, an unknown position, "more" and a miss', () => {
  const r = (total, at, more = false) => ({ q: 'a', total, at, more });
  for (const [state, text, miss] of [
    [{ q: '', result: r(3, 1) }, '', false],
    [{ q: 'a', pending: true, result: r(3, 1) }, '…', false],
    [{ q: 'ab', result: r(3, 1) }, '…', false], // the last answer was for another query
    [{ q: 'a', result: r(12, 3) }, '3 / 12', false],
    [{ q: 'a', result: r(12, 0) }, '– / 12', false],
    [{ q: 'a', result: r(500, 1, true) }, '1 / 500+', false],
    [{ q: 'a', result: r(0, 0) }, '0 / 0', true],
  ]) {
    assert.deepEqual(countText(state), { text, miss }, JSON.stringify(state));
  }
});

test('text hits are case-insensitive, in order, non-overlapping and capped', () => {
  const items = [
    { id: 'p1', text: 'Table 표 and TABLE' },
    { id: 'p2', text: 'aaaa' },
  ];
  assert.deepEqual(
    textHits(items, 'table').map((h) => [h.id, h.from, h.to]),
    [
      ['p1', 0, 5],
      ['p1', 12, 17],
    ],
  );
  assert.equal(textHits(items, 'aa').length, 2);
  assert.equal(textHits(items, 'a', 3).length, 3);
  assert.deepEqual(textHits(items, ''), []);
});

test('cell references: letters base 26, "$" ignored, junk refused', () => {
  assert.deepEqual(parseRef('A1'), { col: 1, row: 1 });
  assert.deepEqual(parseRef('$AA$10'), { col: 27, row: 10 });
  assert.deepEqual(parseRef('z3'), { col: 26, row: 3 });
  assert.equal(parseRef('1A'), null);
  assert.equal(parseRef('A'), null);
});

test('spreadsheet hits: shown values, sheet/row/column order, merges once, hidden sheets skipped', () => {
  const snapshot = {
    sheets: [
      {
        id: 's1',
        merges: ['B2:C3'],
        cells: {
          C1: { v: 'Total' },
          A1: { v: 'total' },
          B2: { v: 'merged total' },
          C3: { v: 'total under merge' },
          A2: { v: 5, calc: { display: '5 total' } },
          A3: { v: '', calc: { v: 'TOTAL' } },
          D4: { v: 'none' },
          E5: {},
        },
      },
      { id: 'hidden', state: 'hidden', cells: { A1: { v: 'total' } } },
      { id: 's3', cells: { B1: { v: 'Totally' } } },
    ],
  };
  assert.deepEqual(
    spreadHits(snapshot, 'TOTAL').map((h) => `${h.sheet}!${h.ref}`),
    ['s1!A1', 's1!C1', 's1!A2', 's1!B2', 's1!A3', 's3!B1'],
  );
  assert.deepEqual(spreadHits(null, 'x'), []);
});

test('Writer paragraphs are read from the model, tables included, objects as placeholders', () => {
  const model = {
    blocks: [
      { id: 'p1', type: 'paragraph', runs: [{ type: 'text', text: 'Hello ' }, { type: 'image' }, { type: 'text', text: 'world' }] },
      { id: 't1', type: 'table', rows: [{ cells: [{ blocks: [{ id: 'p2', type: 'paragraph', runs: [{ type: 'text', text: '표 안' }] }] }] }] },
    ],
  };
  assert.deepEqual(writerParagraphs(model), [
    { id: 'p1', text: 'Hello \uFFFCworld' },
    { id: 'p2', text: '표 안' },
  ]);
  assert.deepEqual(writerParagraphs(null), []);
});

test('Writer width fit: 10 % zoom-out steps until the page fits, never below 25 %', () => {
  for (const [page, room, steps] of [
    [794, 1200, 0],
    [794, 793, 0], // within the 2 px slack
    [794, 358, 6], // 40 % is the first step that fits
    [794, 715, 1],
    [794, 100, 8], // the editor stops at its lowest zoom, 25 %
    [0, 300, 0],
  ]) {
    assert.equal(zoomOutSteps(page, room), steps, `${page} in ${room}`);
    if (steps > 0 && steps < 8) assert.ok(page * (1 - steps / 10) <= room + 1e-6);
  }
});
