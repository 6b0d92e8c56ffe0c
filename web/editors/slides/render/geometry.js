// Outline paths of DrawingML's preset shapes at a given size and adjustment values, evaluated
// from the standard's preset definitions (guides, paths, text box and handles), and of custom
// geometry. Unknown presets draw as rectangles.
import { PRESETS } from './presets.js';

const r2 = (v) => Math.round(v * 100) / 100;
const ANGLE = Math.PI / 10800000; // DrawingML angles are 60,000ths of a degree

export const PRESET_NAMES = Object.freeze(Object.keys(PRESETS));

// Presets drawn as open lines (no fill, no text box hit area of their own).
export const OPEN_PRESETS = new Set(['line', 'lineInv', 'straightConnector1', 'bentConnector2', 'bentConnector3', 'bentConnector4', 'bentConnector5',
  'curvedConnector2', 'curvedConnector3', 'curvedConnector4', 'curvedConnector5', 'arc', 'leftBracket', 'rightBracket', 'leftBrace', 'rightBrace', 'bracketPair', 'bracePair']);

const OPS = {
  val: (x) => x,
  '*/': (x, y, z) => (z === 0 ? 0 : (x * y) / z),
  '+-': (x, y, z) => x + y - z,
  '+/': (x, y, z) => (z === 0 ? 0 : (x + y) / z),
  '?:': (x, y, z) => (x > 0 ? y : z),
  abs: (x) => Math.abs(x),
  at2: (x, y) => Math.atan2(y, x) / ANGLE,
  cat2: (x, y, z) => x * Math.cos(Math.atan2(z, y)),
  cos: (x, y) => x * Math.cos(y * ANGLE),
  max: (x, y) => Math.max(x, y),
  min: (x, y) => Math.min(x, y),
  mod: (x, y, z) => Math.sqrt(x * x + y * y + z * z),
  pin: (x, y, z) => (y < x ? x : y > z ? z : y),
  sat2: (x, y, z) => x * Math.sin(Math.atan2(z, y)),
  sin: (x, y) => x * Math.sin(y * ANGLE),
  sqrt: (x) => Math.sqrt(Math.max(0, x)),
  tan: (x, y) => x * Math.tan(y * ANGLE),
};

const compiled = new Map();
function compile(formula) {
  let c = compiled.get(formula);
  if (!c) {
    const [op, ...args] = formula.trim().split(/\s+/);
    c = { fn: OPS[op] ?? OPS.val, args: args.map((a) => (/^-?\d+(\.\d+)?$/.test(a) ? Number(a) : a)) };
    compiled.set(formula, c);
  }
  return c;
}

/** The built-in guides of a w × h shape. */
function builtins(w, h) {
  const ss = Math.min(w, h);
  const v = { w, h, l: 0, t: 0, r: w, b: h, hc: w / 2, vc: h / 2, ss, ls: Math.max(w, h),
    cd2: 10800000, cd4: 5400000, cd8: 2700000, '3cd4': 16200000, '3cd8': 8100000, '5cd8': 13500000, '7cd8': 18900000 };
  for (const n of [2, 3, 4, 5, 6, 8, 10, 12, 16, 32]) {
    v[`wd${n}`] = w / n;
    v[`hd${n}`] = h / n;
    v[`ssd${n}`] = ss / n;
  }
  return v;
}

/**
 * The guide values of preset `name` at w × h with the adjustment values adj (an object keyed by
 * adjustment name), or null for an unknown preset.
 */
export function presetGuides(name, w, h, adj = {}) {
  const def = PRESETS[name];
  if (!def) return null;
  const v = builtins(w, h);
  const get = (a) => (typeof a === 'number' ? a : (v[a] ?? 0));
  const run = (gd, own) => {
    for (const [key, formula] of gd ?? []) {
      if (own && Number.isFinite(adj[key])) v[key] = adj[key];
      else {
        const c = compile(formula);
        v[key] = c.fn(...c.args.map(get));
      }
    }
  };
  run(def.av, true);
  run(def.gd, false);
  v.$get = get;
  return v;
}

/** The paths of a preset as [{d, fill, stroke}] (fill: norm, none, lighten …), or null when unknown. */
export function presetPaths(name, w, h, adj = {}) {
  const def = PRESETS[name];
  const v = def && presetGuides(name, w, h, adj);
  if (!v) return null;
  const get = v.$get;
  return def.p.map((p) => {
    const sx = p.w ? w / p.w : 1;
    const sy = p.h ? h / p.h : 1;
    let out = '';
    let cx = 0;
    let cy = 0;
    for (const [op, ...a] of p.c) {
      if (op === 'Z') {
        out += 'Z ';
        continue;
      }
      if (op === 'A') {
        const rx = get(a[0]) * sx;
        const ry = get(a[1]) * sy;
        const st = get(a[2]);
        const sw = get(a[3]);
        // The angles are visual angles on the ellipse: turn them into its parameter.
        const param = (ang) => Math.atan2(rx * Math.sin(ang * ANGLE), ry * Math.cos(ang * ANGLE));
        const t0 = param(st);
        const ox = cx - rx * Math.cos(t0);
        const oy = cy - ry * Math.sin(t0);
        // Quarter-turn pieces keep every SVG arc small and unambiguous, a full turn included.
        const pieces = Math.max(1, Math.ceil(Math.abs(sw) / 5400000));
        for (let i = 1; i <= pieces; i++) {
          const t = param(st + (sw * i) / pieces);
          // A visual angle past a half turn needs the parameter unwrapped in the sweep direction.
          cx = ox + rx * Math.cos(t);
          cy = oy + ry * Math.sin(t);
          if (rx > 0 && ry > 0) out += `A${r2(rx)},${r2(ry)} 0 0 ${sw > 0 ? 1 : 0} ${r2(cx)},${r2(cy)} `;
          else out += `L${r2(cx)},${r2(cy)} `;
        }
        continue;
      }
      const xy = [];
      for (let i = 0; i < a.length; i += 2) xy.push([get(a[i]) * sx, get(a[i + 1]) * sy]);
      out += `${op}${xy.map(([x, y]) => `${r2(x)},${r2(y)}`).join(' ')} `;
      [cx, cy] = xy[xy.length - 1];
    }
    return { d: out.trim(), fill: p.f ?? 'norm', stroke: p.s !== 0 };
  });
}

/** SVG path data of a preset at w × h, all its paths together; adj: the adjustment values (100000 = 100 %). */
export function presetPath(name, w, h, adj = {}) {
  const paths = presetPaths(name, w, h, adj) ?? presetPaths('rect', w, h);
  return paths.map((p) => p.d).join(' ');
}

/** The text box of a preset in its own frame: {x, y, w, h}. */
export function presetTextRect(name, w, h, adj = {}) {
  const def = PRESETS[name];
  const v = def?.rect && presetGuides(name, w, h, adj);
  if (!v) return { x: 0, y: 0, w, h };
  const [l, t, r, b] = def.rect.map(v.$get);
  return { x: l, y: t, w: Math.max(0, r - l), h: Math.max(0, b - t) };
}

/** SVG path data of custom geometry paths scaled to w × h. */
export function customPath(paths, w, h) {
  return paths
    .map((p) => {
      const sx = p.w ? w / p.w : 1;
      const sy = p.h ? h / p.h : 1;
      let out = '';
      let cx = 0;
      let cy = 0;
      for (const cmd of p.cmds) {
        const [op, ...pts] = cmd;
        if (op === 'Z') out += 'Z ';
        else if (op === 'A') {
          // Arc from the current point: wR, hR, start and swing angles (degrees).
          const [wr, hr, st, sw] = pts;
          const rx = wr * sx;
          const ry = hr * sy;
          const s = (st * Math.PI) / 180;
          const e = ((st + sw) * Math.PI) / 180;
          const ox = cx - rx * Math.cos(s);
          const oy = cy - ry * Math.sin(s);
          cx = ox + rx * Math.cos(e);
          cy = oy + ry * Math.sin(e);
          out += `A${r2(rx)},${r2(ry)} 0 ${Math.abs(sw) > 180 ? 1 : 0} ${sw > 0 ? 1 : 0} ${r2(cx)},${r2(cy)} `;
        } else {
          const xy = pts.map(([x, y]) => [x * sx, y * sy]);
          out += `${op}${xy.map(([x, y]) => `${r2(x)},${r2(y)}`).join(' ')} `;
          [cx, cy] = xy[xy.length - 1];
        }
      }
      return out.trim();
    })
    .join(' ');
}

// A handle moves one adjustment value (the first the definition names for it): its range and
// where it sits come from the definition; dragging finds the value that puts it nearest the pointer.
function handleKey(h) {
  return h.x ?? h.y ?? h.ang ?? h.r;
}

function handleRange(h, v) {
  const get = v.$get;
  if (h.x) return [get(h.minX), get(h.maxX)];
  if (h.y) return [get(h.minY), get(h.maxY)];
  if (h.ang) return [get(h.minAng), get(h.maxAng)];
  return [get(h.minR), get(h.maxR)];
}

function handleAt(model, h, key, value) {
  const v = presetGuides(model.geometry, model.w, model.h, { ...model.adjustments, [key]: value });
  return { x: v.$get(h.pos[0]), y: v.$get(h.pos[1]), v };
}

/** The adjustment handles of a preset shape, in its own frame: [{key, x, y, value}]; custom shapes have none. */
export function adjustHandles(model) {
  const def = PRESETS[model.geometry];
  if (!def?.ah || !(model.w > 0) || !(model.h > 0)) return [];
  const v = presetGuides(model.geometry, model.w, model.h, model.adjustments ?? {});
  const r3 = (n) => Math.round(n * 1000) / 1000;
  return def.ah.map((h) => {
    const key = handleKey(h);
    return { key, x: r3(v.$get(h.pos[0])), y: r3(v.$get(h.pos[1])), value: v[key] };
  });
}

/** The adjustment value that dragging handle `key` to `point` (the shape's frame) sets, clamped. */
export function adjustValue(model, key, point) {
  const def = PRESETS[model.geometry];
  const h = def?.ah?.find((x) => handleKey(x) === key);
  if (!h || !(model.w > 0) || !(model.h > 0)) return null;
  const base = presetGuides(model.geometry, model.w, model.h, model.adjustments ?? {});
  let [lo, hi] = handleRange(h, base);
  // Handles without a real bound (callout tails) reach a few frames beyond the shape.
  const wide = 100000 * 4 * Math.max(model.w, model.h) / Math.min(model.w, model.h);
  if (lo < -1e9) lo = -wide;
  if (hi > 1e9) hi = wide;
  if (!(hi >= lo)) return null;
  const cost = (value) => {
    const p = handleAt(model, h, key, value);
    return (p.x - point.x) ** 2 + (p.y - point.y) ** 2;
  };
  // Coarse samples, then a ternary search around the best; the handle path is smooth piecewise.
  const n = 256;
  let best = lo;
  let bestCost = Infinity;
  for (let i = 0; i <= n; i++) {
    const value = lo + ((hi - lo) * i) / n;
    const c = cost(value);
    if (c < bestCost) [best, bestCost] = [value, c];
  }
  let a = Math.max(lo, best - (hi - lo) / n);
  let b = Math.min(hi, best + (hi - lo) / n);
  for (let i = 0; i < 60; i++) {
    const m1 = a + (b - a) / 3;
    const m2 = b - (b - a) / 3;
    if (cost(m1) <= cost(m2)) b = m2;
    else a = m1;
  }
  const value = Math.round((a + b) / 2);
  return Math.max(Math.ceil(lo), Math.min(Math.floor(hi), value));
}
