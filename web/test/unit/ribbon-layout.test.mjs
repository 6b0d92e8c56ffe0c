import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shortPc } from '../../app/short-pc.js';

test('low PC view: landscape phones in the PC layout only', () => {
  const cases = [
    [{ screenW: 390, screenH: 844, innerW: 844, innerH: 390, phone: false }, true],
    [{ screenW: 390, screenH: 844, innerW: 844, innerH: 390, phone: true }, false],
    [{ screenW: 390, screenH: 844, innerW: 600, innerH: 390, phone: false }, false],
    [{ screenW: 390, screenH: 844, innerW: 390, innerH: 844, phone: false }, false],
    [{ screenW: 1440, screenH: 900, innerW: 1200, innerH: 500, phone: false }, false],
    [{ screenW: 820, screenH: 1180, innerW: 1180, innerH: 400, phone: false }, false],
  ];
  for (const [state, want] of cases) assert.equal(shortPc(state), want, JSON.stringify(state));
});

test('ribbon edges: which sides fade', async () => {
  const { edgesOf } = await import('../../app/ribbon-edges.js');
  const cases = [
    [{ scrollLeft: 0, scrollWidth: 300, clientWidth: 300 }, { l: false, r: false }],
    [{ scrollLeft: 0, scrollWidth: 301, clientWidth: 300 }, { l: false, r: false }],
    [{ scrollLeft: 0, scrollWidth: 600, clientWidth: 300 }, { l: false, r: true }],
    [{ scrollLeft: 150, scrollWidth: 600, clientWidth: 300 }, { l: true, r: true }],
    [{ scrollLeft: 300, scrollWidth: 600, clientWidth: 300 }, { l: true, r: false }],
    [{ scrollLeft: 1, scrollWidth: 600, clientWidth: 300 }, { l: false, r: true }],
  ];
  for (const [box, want] of cases) assert.deepEqual(edgesOf(box), want, JSON.stringify(box));
});
