// Smart guides: snapping a moving or resized box to the edges and centres of other boxes, and
// to the spacing between them. Works in any unit.

const box = (r) => {
  const left = r.left ?? r.x ?? 0;
  const top = r.top ?? r.y ?? 0;
  const right = r.right ?? left + (r.width ?? 0);
  const bottom = r.bottom ?? top + (r.height ?? 0);
  return { left, top, right, bottom };
};
const AXES = {
  x: { start: 'left', end: 'right', crossStart: 'top', crossEnd: 'bottom' },
  y: { start: 'top', end: 'bottom', crossStart: 'left', crossEnd: 'right' },
};
const EPS = 1e-6;

function lines(b, a) {
  const s = b[AXES[a].start];
  const e = b[AXES[a].end];
  return [
    { kind: 'start', at: s },
    { kind: 'center', at: (s + e) / 2 },
    { kind: 'end', at: e },
  ];
}

function movingEdges(edges, a) {
  if (!edges) return null;
  const list = Array.isArray(edges) ? edges : Object.keys(edges).filter((k) => edges[k]);
  return list.filter((k) => k === AXES[a].start || k === AXES[a].end).map((k) => (k === AXES[a].start ? 'start' : 'end'));
}

function alignAxis(m, targets, a, threshold, edges) {
  const moving = movingEdges(edges, a);
  const candidates = lines(m, a).filter((c) => (moving ? moving.includes(c.kind) : true));
  let best = null;
  for (const c of candidates) {
    for (const t of targets) {
      for (const l of lines(t, a)) {
        const d = l.at - c.at;
        if (Math.abs(d) <= threshold && (!best || Math.abs(d) < Math.abs(best.d) - EPS)) best = { d, c };
      }
    }
  }
  if (!best) return null;
  const { crossStart, crossEnd } = AXES[a];
  const guides = [];
  for (const c of candidates) {
    const pos = c.at + best.d;
    for (const t of targets) {
      for (const l of lines(t, a)) {
        if (Math.abs(l.at - pos) > EPS) continue;
        guides.push({
          axis: a,
          kind: c.kind === 'center' && l.kind === 'center' ? 'center' : 'edge',
          pos,
          from: Math.min(m[crossStart], t[crossStart]),
          to: Math.max(m[crossEnd], t[crossEnd]),
        });
      }
    }
  }
  return { d: best.d, guides };
}

function spaceAxis(m, targets, a, threshold) {
  const { start, end, crossStart, crossEnd } = AXES[a];
  const row = targets.filter((t) => t[crossStart] < m[crossEnd] && t[crossEnd] > m[crossStart]).sort((p, q) => p[start] - q[start]);
  const gaps = [];
  for (let i = 1; i < row.length; i++) {
    const g = row[i][start] - row[i - 1][end];
    if (g > 0) gaps.push({ g, a: row[i - 1], b: row[i] });
  }
  if (gaps.length === 0) return null;
  const before = row.filter((t) => t[end] <= m[start] + threshold).sort((p, q) => q[end] - p[end])[0];
  const after = row.filter((t) => t[start] >= m[end] - threshold).sort((p, q) => p[start] - q[start])[0];
  let best = null;
  for (const gap of gaps) {
    if (before) {
      const d = before[end] + gap.g - m[start];
      if (Math.abs(d) <= threshold && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, gap, from: before[end], side: 'before' };
    }
    if (after) {
      const d = after[start] - gap.g - m[end];
      if (Math.abs(d) <= threshold && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, gap, from: after[start], side: 'after' };
    }
  }
  if (!best) return null;
  const cross = (p, q) => (Math.max(p[crossStart], q[crossStart]) + Math.min(p[crossEnd], q[crossEnd])) / 2;
  const moved = { ...m, [start]: m[start] + best.d, [end]: m[end] + best.d };
  const existing = { axis: a, kind: 'spacing', from: best.gap.a[end], to: best.gap.b[start], pos: cross(best.gap.a, best.gap.b) };
  const made =
    best.side === 'before'
      ? { axis: a, kind: 'spacing', from: best.from, to: moved[start], pos: cross(moved, moved) }
      : { axis: a, kind: 'spacing', from: moved[end], to: best.from, pos: cross(moved, moved) };
  return { d: best.d, guides: [existing, made] };
}

/**
 * Snaps `moving` to `targets`: {dx, dy, guides}. With `edges` (the edges a resize moves) only
 * those edges snap and spacing is not considered.
 */
export function snap(moving, targets, { threshold = 6, edges, spacing = true } = {}) {
  const m = box(moving);
  const ts = (targets ?? []).map(box);
  const out = { dx: 0, dy: 0, guides: [] };
  for (const a of ['x', 'y']) {
    let hit = alignAxis(m, ts, a, threshold, edges);
    if (!hit && spacing && !edges) hit = spaceAxis(m, ts, a, threshold);
    if (!hit) continue;
    out[a === 'x' ? 'dx' : 'dy'] = hit.d;
    out.guides.push(...hit.guides);
  }
  return out;
}

/** Replaces the layer's guide lines; `map(value, axis)` turns guide units into pixels. */
export function drawGuides(layer, guides, map = (v) => v) {
  for (const old of layer.querySelectorAll(':scope>.kova-guide')) old.remove();
  const doc = layer.ownerDocument;
  for (const g of guides ?? []) {
    const el = doc.createElement('div');
    el.className = `kova-guide kova-guide-${g.kind}`;
    const s = el.style;
    const along = g.kind === 'spacing' ? g.axis : g.axis === 'x' ? 'y' : 'x';
    const from = map(g.from, along);
    const to = map(g.to, along);
    const at = map(g.pos, along === 'x' ? 'y' : 'x');
    if (along === 'x') {
      s.left = `${from}px`;
      s.top = `${at}px`;
      s.width = `${Math.max(0, to - from)}px`;
    } else {
      s.left = `${at}px`;
      s.top = `${from}px`;
      s.height = `${Math.max(0, to - from)}px`;
    }
    el.setAttribute('data-axis', along);
    layer.appendChild(el);
  }
}
