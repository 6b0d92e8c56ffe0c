// The shape of a pen stroke: smoothed and thinned points, a width per point from the pen, its
// pressure curve and the taper at both ends, and the outline that is filled on screen.
import { CURVES, PENS } from './model.js';

const MIN_GAP = 0.25;
const MIN_WIDTH = 0.22;
const DOT = 0.6;
const CAP_STEPS = 6;

/** Points [{x, y, p, alt?}] moved towards each raw point by 1 − smoothing (first and last kept). */
export function smooth(points, smoothing) {
  if (points.length < 3) return points.map((q) => ({ ...q }));
  const out = [{ ...points[0] }];
  for (let i = 1; i < points.length - 1; i++) {
    const prev = out[i - 1];
    const q = points[i];
    const k = 1 - smoothing;
    out.push({ ...q, x: prev.x + (q.x - prev.x) * k, y: prev.y + (q.y - prev.y) * k });
  }
  out.push({ ...points.at(-1) });
  return out;
}

/** Points at least MIN_GAP apart (the last one always kept). */
export function thin(points) {
  if (points.length < 2) return points;
  const out = [points[0]];
  for (let i = 1; i < points.length; i++) {
    const q = points[i];
    const last = out.at(-1);
    if (Math.hypot(q.x - last.x, q.y - last.y) >= MIN_GAP) out.push(q);
    else if (i === points.length - 1) out[out.length - 1] = q;
  }
  return out;
}

/** The width at each point of a stroke {pen, size, curve, pressure}: points [{x, y, p, alt?}]. */
export function widths(stroke, points, finished = true) {
  const pen = PENS[stroke.pen] ?? PENS.ball;
  const curve = CURVES[stroke.curve] ?? CURVES.linear;
  const base = stroke.size * pen.factor;
  const norm = 1 - pen.thin + 1.5 * pen.thin * curve(0.5);
  const along = [0];
  for (let i = 1; i < points.length; i++) along.push(along[i - 1] + Math.hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
  const total = along.at(-1) ?? 0;
  const taper = (d) => (pen.taper > 0 ? 0.32 + 0.68 * Math.sin(Math.min(1, d / pen.taper) * (Math.PI / 2)) : 1);
  return points.map((q, i) => {
    const p = stroke.pressure === false ? 0.5 : q.p ?? 0.5;
    let w = (base * (1 - pen.thin + 1.5 * pen.thin * curve(p))) / norm;
    if (pen.tilt && Number.isFinite(q.alt)) w *= 1 + 2.4 * (1 - q.alt / (Math.PI / 2));
    w *= taper(along[i]);
    if (finished) w *= taper(total - along[i]);
    return Math.max(MIN_WIDTH, w);
  });
}

/** Stroke points {pts (flat x, y, p), alt?} as [{x, y, p, alt}]. */
export function pointsOf(stroke) {
  const out = [];
  for (let i = 0; i + 2 < stroke.pts.length; i += 3) {
    out.push({ x: stroke.pts[i], y: stroke.pts[i + 1], p: stroke.pts[i + 2], alt: stroke.alt?.[i / 3] });
  }
  return out;
}

/**
 * The outline of a stroke as a closed polygon [[x, y], …] (a dot: a circle), in the points' own
 * units. Ends are round, the marker's flat.
 */
export function outline(stroke, points, finished = true) {
  const pen = PENS[stroke.pen] ?? PENS.ball;
  const pts = thin(smooth(points, pen.smoothing));
  if (pts.length === 0) return [];
  const w = widths(stroke, pts, finished);
  const length = pts.reduce((n, q, i) => (i ? n + Math.hypot(q.x - pts[i - 1].x, q.y - pts[i - 1].y) : 0), 0);
  if (pts.length === 1 || length < DOT) {
    const r = Math.max(...w) / 2;
    const c = pts[0];
    return Array.from({ length: 16 }, (_, k) => [c.x + r * Math.cos((k / 16) * 2 * Math.PI), c.y + r * Math.sin((k / 16) * 2 * Math.PI)]);
  }
  const left = [];
  const right = [];
  const dirs = pts.map((q, i) => {
    const a = pts[Math.max(0, i - 1)];
    const b = pts[Math.min(pts.length - 1, i + 1)];
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const n = Math.hypot(dx, dy) || 1;
    return [dx / n, dy / n];
  });
  pts.forEach((q, i) => {
    const [dx, dy] = dirs[i];
    const h = w[i] / 2;
    left.push([q.x - dy * h, q.y + dx * h]);
    right.push([q.x + dy * h, q.y - dx * h]);
  });
  const cap = (q, h, [dx, dy], sign) => {
    if (pen.flat) return [];
    const out = [];
    // A half circle from one side to the other, round the end.
    const start = Math.atan2(dx, -dy) + (sign > 0 ? 0 : Math.PI);
    for (let k = 1; k < CAP_STEPS; k++) {
      const a = start - (k / CAP_STEPS) * Math.PI;
      out.push([q.x + h * Math.cos(a), q.y + h * Math.sin(a)]);
    }
    return out;
  };
  const last = pts.length - 1;
  return [
    ...left,
    ...cap(pts[last], w[last] / 2, dirs[last], 1),
    ...right.reverse(),
    ...cap(pts[0], w[0] / 2, dirs[0], -1),
  ];
}

/** An SVG path of an outline at `scale`. */
export function outlinePath(poly, scale = 1) {
  if (poly.length === 0) return '';
  const f = (v) => (Math.round(v * scale * 100) / 100).toString();
  return `M${poly.map(([x, y]) => `${f(x)} ${f(y)}`).join('L')}Z`;
}

/** The opacity a stroke is drawn with (the pencil's lowered by the average tilt). */
export function alphaOf(stroke) {
  const pen = PENS[stroke.pen] ?? PENS.ball;
  if (!pen.tilt || !Array.isArray(stroke.alt) || stroke.alt.length === 0) return pen.alpha;
  const mean = stroke.alt.reduce((n, a) => n + a, 0) / stroke.alt.length;
  return pen.alpha * (1 - 0.45 * Math.max(0, Math.min(1, 1 - mean / (Math.PI / 2))));
}
