// Where an object inserted from the ribbon goes when its default place is taken.
import assert from 'node:assert/strict';
import test from 'node:test';
import { placeNew } from '../../editors/slides/host/placement.js';

const CANVAS = { width: 960, height: 540 };
const mid = (w, h) => ({ x: (960 - w) / 2, y: (540 - h) / 2, w, h });
const star = mid(240, 160);
const onSlide = (r) => r.x >= 0 && r.y >= 0 && r.x + r.w <= CANVAS.width && r.y + r.h <= CANVAS.height;
// Some point of `s` lies outside `cover` by more than half a step.
const shows = (s, cover) => [1 / 16, 0.5, 15 / 16].some((i) => [1 / 16, 0.5, 15 / 16].some((j) => {
  const [x, y] = [s.x + s.w * i, s.y + s.h * j];
  return x < cover.x - 12 || x > cover.x + cover.w + 12 || y < cover.y - 12 || y > cover.y + cover.h + 12;
}));

test('a new object keeps its default place when free, cascades over a copy, and else moves to where what is there still shows', () => {
  const cases = [
    ['an empty slide', [], star, { x: 360, y: 190 }],
    ['a title elsewhere', [{ x: 40, y: 20, w: 880, h: 80 }], star, { x: 360, y: 190 }],
    ['over a larger placeholder', [{ x: 40, y: 120, w: 880, h: 380 }], star, { x: 360, y: 190 }],
    ['a hidden object at the place', [{ ...star, hidden: true }], star, { x: 360, y: 190 }],
    // Copies cascade down and right, as pasted copies do.
    ['a copy at the place', [star], star, { x: 384, y: 214 }],
    ['two copies before it', [star, { ...star, x: 384, y: 214 }], star, { x: 408, y: 238 }],
    // Larger objects keep most of a smaller one in view.
    ['a table over the star', [star], mid(600, 120), 'shows'],
    ['a table over a small box', [{ x: 420, y: 250, w: 40, h: 40 }], mid(600, 120), 'shows'],
    ['a large box over the star', [star], mid(500, 300), 'shows'],
    ['a line on a line', [{ x: 336, y: 270, w: 288, h: 0 }], { x: 336, y: 270, w: 288, h: 0 }, { x: 360, y: 294 }],
    ['in the bottom right corner', [{ x: 900, y: 500, w: 60, h: 40 }], { x: 900, y: 500, w: 60, h: 40 }, { x: 876, y: 500 }],
    ['wider than the slide', [], { x: -100, y: 0, w: 2000, h: 100 }, { x: 0, y: 0, w: 960 }],
  ];
  for (const [what, shapes, wanted, expected] of cases) {
    const got = placeNew(CANVAS, shapes, wanted);
    assert.ok(onSlide(got), `${what} stays on the slide: ${JSON.stringify(got)}`);
    if (expected === 'shows') assert.ok(shapes.every((s) => shows(s, got)), `${what}: ${JSON.stringify(got)}`);
    else for (const [key, value] of Object.entries(expected)) assert.equal(got[key], value, `${what}: ${JSON.stringify(got)}`);
  }
});

test('objects inserted one after another on a busy slide each leave every earlier one in view', () => {
  // A deck's chart, table and picture, then a star, a table, a chart, a line and a small picture, each
  // at its default place: the slide's middle (the table a little higher, the line across the middle).
  const canvas = { width: 1058, height: 595 };
  const slide = [{ x: 38, y: 38, w: 454, h: 302 }, { x: 529, y: 38, w: 454, h: 113 }, { x: 529, y: 189, w: 227, h: 151 }];
  const inserts = [[240, 160], [600, 120, 178], [635, 357], [317, 0], [40, 30]];
  for (const [w, h, y] of inserts) {
    const got = placeNew(canvas, slide, { x: (canvas.width - w) / 2, y: y ?? (canvas.height - h) / 2, w, h });
    assert.ok(got.x >= 0 && got.y >= 0 && got.x + got.w <= canvas.width && got.y + got.h <= canvas.height, JSON.stringify(got));
    slide.push(got);
  }
  // Each object shows somewhere past every object drawn above it.
  slide.forEach((s, n) => {
    const above = slide.slice(n + 1);
    const seen = [0.1, 0.3, 0.5, 0.7, 0.9].some((i) => [0.1, 0.3, 0.5, 0.7, 0.9].some((j) => {
      const [x, y] = [s.x + s.w * i, s.y + s.h * j];
      return !above.some((u) => x > u.x && x < u.x + u.w && y > u.y && y < u.y + u.h);
    }));
    assert.ok(seen, `object ${n} hidden: ${JSON.stringify(slide)}`);
  });
});
