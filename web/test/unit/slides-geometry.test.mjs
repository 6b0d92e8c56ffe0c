// Preset outlines evaluated from the preset definitions, and their adjustment handles.
import assert from 'node:assert/strict';
import test from 'node:test';
import { PRESET_NAMES, adjustHandles, adjustValue, customPath, presetPath, presetPaths, presetTextRect } from '../../editors/slides/render/geometry.js';

const numbers = (d) => d.match(/-?\d+(\.\d+)?/g).map(Number);

test('every preset of the standard draws finite outlines at any size and its own adjustment range', () => {
  assert.equal(PRESET_NAMES.length, 187);
  for (const name of PRESET_NAMES) {
    for (const [w, h] of [[300, 200], [40, 400], [1, 1]]) {
      const paths = presetPaths(name, w, h);
      assert.ok(paths.length, name);
      for (const p of paths) assert.ok(/^M/.test(p.d) && !/NaN|Infinity/.test(p.d), `${name} ${w}x${h}: ${p.d}`);
    }
    // Extreme adjustment values are pinned by the definitions' own guides.
    for (const h of adjustHandles({ geometry: name, w: 300, h: 200 })) {
      const d = presetPath(name, 300, 200, { [h.key]: 10_000_000 });
      assert.ok(!/NaN|Infinity/.test(d), `${name} ${h.key}`);
    }
  }
});

test('outlines follow the size, the adjustment values and each path\'s own fill and stroke rules', () => {
  assert.equal(presetPath('rect', 100, 50), 'M0,0 L100,0 L100,50 L0,50 Z');
  assert.equal(presetPath('unknownPreset', 10, 20), 'M0,0 L10,0 L10,20 L0,20 Z', 'unknown presets draw as rectangles');
  // Rounded corners are a sixth of the shorter side unless adjusted, and never more than half.
  assert.ok(presetPath('roundRect', 120, 60).startsWith('M0,10 A10,10 0 0 1 10,0 L110,0'));
  assert.ok(presetPath('roundRect', 120, 60, { adj: 90000 }).startsWith('M0,30 A30,30 0 0 1 30,0 L90,0'), 'pinned to half the shorter side');
  assert.equal(presetPath('triangle', 100, 50, { adj: 0 }), 'M0,50 L0,0 L100,50 Z');
  // An ellipse's arcs pass through the four mid-points of its frame.
  const e = numbers(presetPath('ellipse', 100, 50));
  for (const [x, y] of [[0, 25], [50, 0], [100, 25], [50, 50]]) assert.ok(e.join(',').includes(`${x},${y}`), `${x},${y}`);
  // A five-pointed star has its points on the frame and its inner corners inside.
  const star = numbers(presetPath('star5', 100, 100));
  assert.equal(star.length, 20);
  assert.equal(Math.min(...star), 0);
  assert.equal(Math.max(...star), 100);
  // Callouts carry an unfilled leader line; an arc's wedge has no outline of its own.
  assert.deepEqual(presetPaths('borderCallout1', 100, 50).map((p) => p.fill), ['norm', 'none']);
  assert.deepEqual(presetPaths('arc', 100, 100).map((p) => [p.fill, p.stroke]), [['norm', false], ['none', true]]);
  // Paths in their own coordinate space (the cloud) are scaled to the frame.
  const cloud = numbers(presetPaths('cloud', 432, 216)[0].d);
  assert.ok(Math.max(...cloud) <= 433);
  assert.equal(customPath([{ w: 10, h: 10, cmds: [['M', [0, 0]], ['L', [10, 10]], ['Z']] }], 100, 50), 'M0,0 L100,50 Z');
});

test('text boxes sit inside the outline where the definition puts them', () => {
  assert.deepEqual(presetTextRect('rect', 100, 50), { x: 0, y: 0, w: 100, h: 50 });
  const r = presetTextRect('ellipse', 100, 100);
  assert.ok(r.x > 14 && r.x < 15 && Math.abs(r.w - (100 - 2 * r.x)) < 1e-9, 'an ellipse\'s text box is its inscribed square');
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
  // Vertical and angular handles: an arrow's shaft thickness and a pie's opening.
  const arrow = { geometry: 'rightArrow', w: 200, h: 100, adjustments: {} };
  assert.deepEqual(adjustHandles(arrow).map((h) => h.key), ['adj1', 'adj2']);
  assert.equal(adjustValue(arrow, 'adj1', { x: 0, y: 30 }), 40000, 'the shaft spans the middle 40 %');
  const pie = { geometry: 'pie', w: 100, h: 100, adjustments: {} };
  const v = adjustValue(pie, 'adj1', { x: 50, y: 100 });
  assert.ok(Math.abs(v - 5400000) < 60000, `a quarter turn from three o'clock: ${v}`);
  assert.deepEqual(adjustHandles({ geometry: 'custom', w: 10, h: 10 }), [], 'custom shapes have none');
});

test('a line icon becomes custom geometry: SVG paths, arcs, circles and rounded rectangles as moves, lines and curves', async () => {
  const { svgPathSteps, iconSteps, iconCustGeom, ICON_NAMES } = await import('../../editors/slides/package/icon-geometry.js');
  const end = (steps) => steps.at(-1).at(-1);
  const close = (a, b) => Math.abs(a[0] - b[0]) < 1e-9 && Math.abs(a[1] - b[1]) < 1e-9;
  const cases = [
    // [path data, the ops it becomes, where it ends]
    ['M2 3 4 5', ['M', 'L'], [4, 5]],
    ['m2 3h4v5H1z', ['M', 'L', 'L', 'L', 'Z'], [2, 3]],
    ['M12 11h.01', ['M', 'L'], [12.01, 11]],
    ['M3 7a2 2 0 0 1 2-2', ['M', 'C'], [5, 5]],
    ['M4 12a8 8 0 1 0 16 0', ['M', 'C', 'C'], [20, 12]],
    ['M0 0a1 1 0 011 1', ['M', 'C'], [1, 1]],
    ['M0 0Q10 0 10 10', ['M', 'C'], [10, 10]],
    ['M0 0C1 1 2 2 3 3s4 4 5 5', ['M', 'C', 'C'], [8, 8]],
  ];
  for (const [d, ops, at] of cases) {
    const steps = svgPathSteps(d);
    assert.deepEqual(steps.map((s) => s[0]), ops, d);
    if (ops.at(-1) !== 'Z') assert.ok(close(end(steps), at), `${d} ends at ${end(steps)}`);
  }
  // A quarter circle's midpoint lies on the circle.
  const [, [, c1, c2, p]] = svgPathSteps('M10 0A10 10 0 0 1 0 10');
  const mid = [0.125, 0.375, 0.375, 0.125].reduce((acc, k, i) => [acc[0] + k * [[10, 0], c1, c2, p][i][0], acc[1] + k * [[10, 0], c1, c2, p][i][1]], [0, 0]);
  assert.ok(Math.abs(Math.hypot(...mid) - 10) < 0.01, `midpoint ${mid}`);
  // Every icon: its drawing inside its box; the XML names its paths unfilled in a 24,000-unit box.
  for (const name of ICON_NAMES) {
    const points = iconSteps(name).flat().flatMap((s) => s.slice(1));
    assert.ok(points.length && points.every(([x, y]) => x >= -0.5 && x <= 24.5 && y >= -0.5 && y <= 24.5), name);
  }
  assert.match(iconCustGeom('plus'), /<a:path w="24000" h="24000" fill="none"><a:moveTo><a:pt x="12000" y="5000"\/><\/a:moveTo><a:lnTo><a:pt x="12000" y="19000"\/><\/a:lnTo>/);
  assert.throws(() => iconSteps('no-such-icon'), /Unknown icon/);
});
