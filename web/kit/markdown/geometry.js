// Boxes {x, y, w, h} in page coordinates, origin top left.

/** A box with finite numbers and no negative size, or null. */
export function rect(box) {
  if (!box) return null;
  const { x, y, w, h } = box;
  return [x, y, w, h].every(Number.isFinite) && w >= 0 && h >= 0 ? { x, y, w, h } : null;
}

/** The smallest box holding every valid box, or null. */
export function union(boxes) {
  let out = null;
  for (const b of boxes ?? []) {
    const r = rect(b);
    if (!r) continue;
    if (!out) out = { ...r };
    else {
      const x = Math.min(out.x, r.x);
      const y = Math.min(out.y, r.y);
      out = { x, y, w: Math.max(out.x + out.w, r.x + r.w) - x, h: Math.max(out.y + out.h, r.y + r.h) - y };
    }
  }
  return out;
}
