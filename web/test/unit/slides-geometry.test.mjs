// Preset outlines and their adjustment handles.
import assert from 'node:assert/strict';
import test from 'node:test';
import { adjustHandles, adjustValue, customPath, presetPath } from '../../editors/slides/render/geometry.js';

test('preset outlines follow the size and the adjustment values', () => {
  assert.equal(presetPath('rect', 100, 50), 'M0,0 H100 V50 H0 Z');
  assert.equal(presetPath('unknownPreset', 10, 20), 'M0,0 H10 V20 H0 Z', 'unknown presets draw as rectangles');
  // Rounded corners are a sixth of the shorter side unless adjusted, and never more than half.
  assert.ok(presetPath('roundRect', 120, 60).startsWith('M10,0 H110'));
  assert.ok(presetPath('roundRect', 120, 60, { adj: 50000 }).startsWith('M30,0 H90'));
  assert.ok(presetPath('roundRect', 120, 60, { adj: 90000 }).startsWith('M30,0 H90'), 'clamped to half the shorter side');
  assert.equal(presetPath('triangle', 100, 50, { adj: 0 }), 'M0,0 L100,50 L0,50 Z');
  assert.equal(presetPath('line', 30, 0), 'M0,0 L30,0');
  assert.equal(customPath([{ w: 10, h: 10, cmds: [['M', [0, 0]], ['L', [10, 10]], ['Z']] }], 100, 50), 'M0,0 L100,50 Z');
});

test('adjustment handles sit where the value puts them and dragging them sets clamped values', () => {
  const round = { geometry: 'roundRect', w: 200, h: 100, adjustments: {} };
  assert.deepEqual(adjustHandles(round), [{ key: 'adj', x: 16.667, y: 0, value: 16667 }]);
  assert.equal(adjustValue(round, 'adj', { x: 25, y: 0 }), 25000);
  assert.equal(adjustValue(round, 'adj', { x: 500, y: 0 }), 50000, 'no more than half the shorter side');
  assert.equal(adjustValue(round, 'adj', { x: -20, y: 0 }), 0);
  assert.equal(adjustValue(round, 'other', { x: 5, y: 0 }), null);
  const chevron = { geometry: 'chevron', w: 200, h: 100, adjustments: { adj: 20000 } };
  assert.deepEqual(adjustHandles(chevron).map((h) => h.x), [180]);
  assert.equal(adjustValue(chevron, 'adj', { x: 150, y: 0 }), 50000);
  assert.deepEqual(adjustHandles({ geometry: 'custom', w: 10, h: 10 }), [], 'custom shapes have none');
});
