// A1 references, ranges and their moves; shared by the worker, the page mirror and the file layer.

export const MAX_ROWS = 1048576;
export const MAX_COLS = 16384;

export function colName(c) {
  let s = '';
  while (c > 0) {
    const m = (c - 1) % 26;
    s = String.fromCharCode(65 + m) + s;
    c = Math.floor((c - 1) / 26);
  }
  return s;
}

export function colNumber(letters) {
  let n = 0;
  for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n;
}

/** "B3" → [3, 2]; null when it is not a cell reference inside the sheet. */
export function parseRef(ref) {
  if (typeof ref === 'string') {
    // The common plain form ("AB12") without a regular expression: this runs once per cell.
    const n = ref.length;
    let i = 0;
    let c = 0;
    while (i < n && i < 3) {
      const ch = ref.charCodeAt(i);
      if (ch >= 65 && ch <= 90) c = c * 26 + ch - 64;
      else break;
      i++;
    }
    if (i > 0 && i < n && n - i <= 7) {
      let r = 0;
      let j = i;
      for (; j < n; j++) {
        const ch = ref.charCodeAt(j);
        if (ch < 48 || ch > 57) break;
        r = r * 10 + ch - 48;
      }
      if (j === n) return r < 1 || r > MAX_ROWS || c > MAX_COLS ? null : [r, c];
    }
  }
  const m = /^\$?([A-Za-z]{1,3})\$?(\d{1,7})$/.exec(String(ref).trim());
  if (!m) return null;
  const r = Number(m[2]);
  const c = colNumber(m[1]);
  if (r < 1 || r > MAX_ROWS || c < 1 || c > MAX_COLS) return null;
  return [r, c];
}

export const refText = (r, c) => `${colName(c)}${r}`;

/** "A1:C4" (or "B2") → [r0, c0, r1, c1] normalised; null when malformed. */
export function parseRange(text) {
  const parts = String(text).split(':');
  if (parts.length > 2) return null;
  const a = parseRef(parts[0]);
  const b = parts.length === 2 ? parseRef(parts[1]) : a;
  if (!a || !b) return null;
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[0], b[0]), Math.max(a[1], b[1])];
}

export function rangeText([r0, c0, r1, c1]) {
  return r0 === r1 && c0 === c1 ? refText(r0, c0) : `${refText(r0, c0)}:${refText(r1, c1)}`;
}

/**
 * Moves one reference by a shift rule {axis, index, count, mode}; null when the reference lies in
 * a deleted span.
 */
export function shiftRef(ref, { axis, index, count, mode }) {
  const p = parseRef(ref);
  if (!p) return ref;
  let [r, c] = p;
  const at = axis === 'row' ? r : c;
  let moved = at;
  if (mode === 'insert') {
    if (at >= index) moved = at + count;
  } else if (at >= index && at < index + count) return null;
  else if (at >= index + count) moved = at - count;
  if (axis === 'row') r = moved;
  else c = moved;
  return refText(r, c);
}

/** A range text moved by a shift rule; null when it vanishes entirely. */
export function shiftRange(text, rule) {
  const b = parseRange(text);
  if (!b) return text;
  let [r0, c0, r1, c1] = b;
  const lo = rule.axis === 'row' ? r0 : c0;
  const hi = rule.axis === 'row' ? r1 : c1;
  let nlo = lo;
  let nhi = hi;
  const { index, count } = rule;
  if (rule.mode === 'insert') {
    if (lo >= index) nlo += count;
    if (hi >= index) nhi += count;
  } else {
    const end = index + count - 1;
    const gone = (x) => x >= index && x <= end;
    if (gone(lo) && gone(hi)) return null;
    nlo = lo > end ? lo - count : gone(lo) ? index : lo;
    nhi = hi > end ? hi - count : gone(hi) ? index - 1 : hi;
    if (nhi < nlo) return null;
  }
  if (rule.axis === 'row') [r0, r1] = [nlo, nhi];
  else [c0, c1] = [nlo, nhi];
  return rangeText([r0, c0, r1, c1]);
}
