// Where an object inserted from the ribbon goes. Every insertion has one default place (mostly the
// slide's middle), so a second one would land exactly on the first. As PowerPoint does with objects
// pasted over their originals, a new one steps down and right until its place is its own; one that
// would cover most of an earlier object (a chart over a star) goes to the nearest place where it does not.

const NEAR = 1;

const corner = (a, b) => Math.abs(a.x - b.x) < NEAR && Math.abs(a.y - b.y) < NEAR;
const centre = (a, b) => Math.abs(a.x + a.w / 2 - (b.x + b.w / 2)) < NEAR && Math.abs(a.y + a.h / 2 - (b.y + b.h / 2)) < NEAR;
// Points spread over an object's box (along it for a line): where a click could reach it.
const SAMPLES = 8;
function samples(s) {
  const out = [];
  for (let i = 0; i < SAMPLES; i++) for (let j = 0; j < SAMPLES; j++) out.push([s.x + (s.w * (i + 0.5)) / SAMPLES, s.y + (s.h * (j + 0.5)) / SAMPLES]);
  return out;
}
const inside = (r, [x, y], grow = 0) => x > r.x - grow && x < r.x + r.w + grow && y > r.y - grow && y < r.y + r.h + grow;

// Steps (i, j) out from the wanted place: first the cascade down and right, then ring by ring, the
// nearer steps first, down and right before up and left.
function* steps(rings) {
  for (let k = 0; k <= rings; k++) yield [k, k];
  for (let r = 1; r <= rings; r++) {
    const ring = [];
    for (let i = -r; i <= r; i++) for (let j = -r; j <= r; j++) if (Math.max(Math.abs(i), Math.abs(j)) === r && i !== j) ring.push([i, j]);
    const key = ([i, j]) => [Math.abs(i) + Math.abs(j), -(i + j), -j];
    ring.sort((a, b) => {
      const ka = key(a);
      const kb = key(b);
      const n = ka.findIndex((v, k) => v !== kb[k]);
      return n < 0 ? 0 : ka[n] - kb[n];
    });
    yield* ring;
  }
}

/**
 * The rectangle {x, y, w, h} for a new object of the wanted rectangle on a canvas {width, height} that
 * already holds `shapes` (records with x, y, w, h in drawing order; hidden ones ignored). Of the places
 * in steps of `step` pixels from the wanted one (the cascade down and right first, then the nearest,
 * pulled onto the canvas), the first that shares no earlier object's corner or centre, hides none and
 * covers at most a third of what shows of any smaller one; where there is none, the one that hides
 * fewest objects entirely, then covers most of fewest, then covers least of them.
 */
export function placeNew(canvas, shapes, wanted, step = 24) {
  const w = Math.min(wanted.w, canvas.width);
  const h = Math.min(wanted.h, canvas.height);
  const clampX = (x) => Math.max(0, Math.min(x, canvas.width - w));
  const clampY = (y) => Math.max(0, Math.min(y, canvas.height - h));
  const x0 = clampX(wanted.x);
  const y0 = clampY(wanted.y);
  const others = shapes.filter((s) => !s.hidden && [s.x, s.y, s.w, s.h].every(Number.isFinite));
  // What of each object shows now past the objects above it (in drawing order); the new one goes on top.
  const showing = others.map((s, n) => ({ s, points: samples(s).filter((p) => !others.slice(n + 1).some((u) => inside(u, p))) }))
    .filter(({ points }) => points.length);
  const cost = (c) => {
    if (others.some((s) => corner(s, c) || centre(s, c))) return Infinity;
    let total = 0;
    for (const { s, points } of showing) {
      if (s.x > c.x + c.w + step / 2 || s.x + s.w < c.x - step / 2 || s.y > c.y + c.h + step / 2 || s.y + s.h < c.y - step / 2) continue;
      // A point less than half a step from the new object's edge is as good as covered.
      const covered = points.filter((p) => inside(c, p, step / 2)).length;
      if (covered === points.length) total += 1_000;
      // A larger object over most of a smaller one; a copy of the same size cascades over its original.
      else if (covered * 3 > points.length && w * h > s.w * s.h) total += 1 + covered / points.length / 100;
    }
    return total;
  };
  let best = null;
  const seen = new Set();
  for (const [i, j] of steps(Math.ceil(Math.max(canvas.width, canvas.height) / step))) {
    // The cascade ends at the canvas's edge; the rings are pulled back onto it.
    if (i === j && i > 0 && (x0 + i * step + w > canvas.width + NEAR / 2 || y0 + i * step + h > canvas.height + NEAR / 2)) continue;
    const c = { x: clampX(x0 + i * step), y: clampY(y0 + j * step), w, h };
    const at = `${c.x},${c.y}`;
    if (seen.has(at)) continue;
    seen.add(at);
    const score = cost(c);
    if (score === 0) return c;
    if (!best || score < best.score) best = { c, score };
  }
  return best && best.score < Infinity ? best.c : { x: x0, y: y0, w, h };
}
