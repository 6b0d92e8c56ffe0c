// Reading order by recursive XY cuts: columns first (a gutter between two sides that really
// stand beside each other), then horizontal bands, else top-to-bottom and left-to-right.
import { rect, union } from './geometry.js';

const MAX_DEPTH = 40;

function overlapY(a, b) {
  return Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
}

// The widest gap along one axis: {index into the sorted list, sorted list} or null.
function widestCut(items, axis, total) {
  const start = axis === 'x' ? (i) => i.box.x : (i) => i.box.y;
  const end = axis === 'x' ? (i) => i.box.x + i.box.w : (i) => i.box.y + i.box.h;
  const sorted = [...items].sort((a, b) => start(a) - start(b) || a.at - b.at);
  let best = null;
  let reach = end(sorted[0]);
  for (let k = 1; k < sorted.length; k++) {
    const gap = start(sorted[k]) - reach;
    let counts;
    if (axis === 'x') {
      counts = gap > Math.max(8, 0.025 * total.w);
      if (counts) {
        const left = union(sorted.slice(0, k).map((i) => i.box));
        const right = union(sorted.slice(k).map((i) => i.box));
        counts = overlapY(left, right) > 0.2 * Math.min(left.h, right.h);
      }
    } else counts = gap > 1;
    if (counts && (!best || gap > best.gap)) best = { gap, k };
    reach = Math.max(reach, end(sorted[k]));
  }
  return best && { first: sorted.slice(0, best.k), second: sorted.slice(best.k) };
}

function order(items, rtl, depth) {
  if (items.length < 2) return items;
  const total = union(items.map((i) => i.box));
  if (depth < MAX_DEPTH) {
    const cols = widestCut(items, 'x', total);
    if (cols) {
      const [a, b] = [order(cols.first, rtl, depth + 1), order(cols.second, rtl, depth + 1)];
      return rtl ? [...b, ...a] : [...a, ...b];
    }
    const bands = widestCut(items, 'y', total);
    if (bands) return [...order(bands.first, rtl, depth + 1), ...order(bands.second, rtl, depth + 1)];
  }
  return [...items].sort(
    (a, b) => a.box.y - b.box.y || (rtl ? b.box.x + b.box.w - (a.box.x + a.box.w) : a.box.x - b.box.x) || a.at - b.at,
  );
}

/** The items in reading order (a new list). Lists with a missing box stay as they are. */
export function readingOrder(items, rtl = false) {
  const list = [...(items ?? [])];
  if (list.length < 2) return list;
  const boxed = list.map((item, at) => ({ item, at, box: rect(item?.bbox) }));
  if (boxed.some((b) => !b.box)) return list;
  return order(boxed, rtl, 0).map((b) => b.item);
}
