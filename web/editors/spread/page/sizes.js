// Row and column geometry: sizes in pixels by 1-based index over a default, with offsets and
// hit tests that stay cheap when only a few lines have their own size.
import { colIndex } from './refs.js';

export const DEFAULT_COL_PX = 72;
export const DEFAULT_ROW_PX = 22;

/** Sizes of a sheet's `widths` or `heights` map (keys: numbers or column letters) as index → px. */
export function sizeMap(raw) {
  const out = new Map();
  if (!raw || typeof raw !== 'object') return out;
  const entries = raw instanceof Map ? [...raw] : Array.isArray(raw) ? raw.map((v, i) => [i, v]) : Object.entries(raw);
  for (const [k, v] of entries) {
    const px = typeof v === 'object' && v !== null ? Number(v.px ?? v.size ?? v.width ?? v.height) : Number(v);
    if (!Number.isFinite(px) || px < 0) continue;
    const i = /^[0-9]+$/.test(String(k)) ? Number(k) : /^[A-Za-z]{1,3}$/.test(String(k)) ? colIndex(String(k)) : NaN;
    if (Number.isInteger(i) && i > 0) out.set(i, px);
  }
  return out;
}

export function makeAxis(sizes, fallback) {
  const own = [...sizes.entries()].sort((a, b) => a[0] - b[0]);
  // prefix[k]: extra pixels of the own-sized lines before own[k]
  const prefix = [];
  let extra = 0;
  for (const [, px] of own) {
    prefix.push(extra);
    extra += px - fallback;
  }
  const size = (i) => (sizes.has(i) ? sizes.get(i) : fallback);
  /** Pixels before line i. */
  function offset(i) {
    let lo = 0;
    let hi = own.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (own[mid][0] < i) lo = mid + 1;
      else hi = mid;
    }
    const before = lo < own.length ? prefix[lo] : extra;
    return (i - 1) * fallback + before;
  }
  /** The line at pixel p (from 0). */
  function indexAt(p) {
    let lo = 1;
    let hi = 1_048_576;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (offset(mid) <= p) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }
  return { size, offset, indexAt };
}
