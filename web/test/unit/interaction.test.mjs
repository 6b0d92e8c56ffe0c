// The pure rules of the pointer kit: wheel zoom, edge auto-scroll speed, smart guides and
// word-wise selection.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { edgeVelocity } from '../../kit/interaction/drag.js';
import { snap } from '../../kit/interaction/snap.js';
import { extendByWord, wordRange } from '../../kit/interaction/words.js';
import { isPinch, wheelZoom } from '../../kit/interaction/zoom.js';

test('wheel zoom: notches step to the next tenth, a touchpad pinch scales smoothly', () => {
  const wheel = (deltaY, ctrlKey = true, deltaMode = 0) => ({ deltaY, ctrlKey, deltaMode });
  const cases = [
    [wheel(-100), 1.23, 1.3],
    [wheel(100), 1.23, 1.2],
    [wheel(-100), 1.2, 1.3],
    [wheel(100), 1.2, 1.1],
    [wheel(-3, true, 1), 1, 1.1],
    [wheel(100), 0.1, 0.1],
    [wheel(-100), 5, 5],
    [wheel(-4.5), 1, Math.round(Math.exp(0.045) * 1000) / 1000],
    [wheel(0), 1.234, 1.234],
  ];
  for (const [event, from, to] of cases) assert.equal(wheelZoom(event, from), to, `${JSON.stringify(event)} from ${from}`);
  assert.equal(isPinch(wheel(-4.5)), true);
  assert.equal(isPinch(wheel(-4)), false);
  assert.equal(isPinch(wheel(-4.5, false)), false);
});

test('auto-scroll speed rises with the depth into the edge zone', () => {
  const rect = { left: 0, top: 0, right: 1000, bottom: 500 };
  assert.deepEqual(edgeVelocity(rect, 500, 250), { vx: 0, vy: 0 });
  assert.equal(edgeVelocity(rect, 23, 250).vx, -(60 + (1 / 184) * 2340));
  assert.equal(edgeVelocity(rect, 990, 250).vx, 60 + (14 / 184) * 2340);
  assert.equal(edgeVelocity(rect, 500, 2000).vy, 2400, 'clamped far beyond the edge');
  assert.equal(edgeVelocity(rect, 500, 490, { edge: 10, minSpeed: 100 }).vy, 0, 'the inner border of the zone is still outside it');
  assert.equal(edgeVelocity(rect, 500, 495, { edge: 10, minSpeed: 100 }).vy, 100 + (5 / 170) * 2300);
});

describe('smart guides', () => {
  const r = (left, top, width, height) => ({ left, top, width, height });

  test('the nearest line within the threshold wins, with guides along it', () => {
    const got = snap(r(103, 50, 20, 20), [r(0, 0, 100, 40), r(200, 200, 30, 30)]);
    assert.equal(got.dx, -3);
    assert.equal(got.dy, 0);
    assert.deepEqual(got.guides, [{ axis: 'x', kind: 'edge', pos: 100, from: 0, to: 70 }]);
    const centred = snap(r(12, 300, 20, 20), [r(0, 0, 40, 40)]);
    assert.equal(centred.dx, -2);
    assert.deepEqual(centred.guides.filter((g) => g.kind === 'center').map((g) => g.pos), [20]);
    assert.deepEqual(snap(r(110, 50, 20, 20), [r(0, 0, 100, 40)]), { dx: 0, dy: 0, guides: [] });
  });

  test('a resize snaps only its moving edges', () => {
    const target = [r(0, 0, 100, 100)];
    assert.equal(snap(r(50, 200, 48, 10), target, { edges: ['right'] }).dx, 2);
    assert.equal(snap(r(48, 200, 10, 10), target, { edges: ['right'] }).dx, 0, 'no centre line in a resize');
  });

  test('equal spacing with the gap between neighbours', () => {
    // Two boxes 20 apart; the moving one sits 22 right of the second.
    const targets = [r(0, 0, 50, 50), r(70, 0, 50, 50)];
    const got = snap(r(142, 300, 50, 50), targets);
    assert.equal(got.dx, 0, 'not overlapping on the other axis: no spacing');
    const row = snap(r(142, 10, 50, 20), targets);
    assert.equal(row.dx, -2);
    assert.deepEqual(row.guides.filter((g) => g.axis === 'x').map((g) => [g.kind, g.from, g.to]), [['spacing', 50, 70], ['spacing', 120, 140]]);
  });
});

describe('word-wise selection', () => {
  const text = '한국어 문장을 선택합니다, ok_1 done';
  test('word ranges with and without the platform segmenter', () => {
    for (const useSegmenter of [true, false]) {
      const w = (i) => wordRange(text, i, 'ko', { useSegmenter });
      assert.deepEqual(w(1), [0, 3]);
      assert.deepEqual(w(5), [4, 7]);
      assert.deepEqual(w(text.indexOf('ok') + 1), [text.indexOf('ok'), text.indexOf('ok') + 4]);
      assert.deepEqual(w(text.indexOf(',')), [text.indexOf(','), text.indexOf(',') + 1]);
    }
  });
  test('inside the start word the selection is exact; outside it snaps to words', () => {
    assert.deepEqual(extendByWord(text, 1, 2), [1, 2]);
    assert.deepEqual(extendByWord(text, 1, 6), [0, 7]);
    assert.deepEqual(extendByWord(text, 9, 2), [0, 13]);
  });
});
