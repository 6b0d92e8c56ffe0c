// A1 references: column letters, cell addresses and ranges, 1-based rows and columns.

export const MAX_ROWS = 1_048_576;
export const MAX_COLS = 16_384;

export function colName(c) {
  let s = '';
  for (let n = c; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

export function colIndex(letters) {
  let n = 0;
  for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n;
}

export const refOf = (row, col) => `${colName(col)}${row}`;

const CELL = /^([A-Za-z]{1,3})([1-9][0-9]{0,6})$/;

/** {row, col} of a plain address ("b7"), or null; no $ signs, within the sheet's edges. */
export function parseCell(text) {
  if (typeof text === 'string') {
    // The plain upper-case form ("AB12") without a regular expression: this runs once per cell.
    const n = text.length;
    let i = 0;
    let col = 0;
    while (i < n && i < 3) {
      const ch = text.charCodeAt(i);
      if (ch >= 65 && ch <= 90) col = col * 26 + ch - 64;
      else break;
      i++;
    }
    if (i > 0 && i < n && n - i <= 7 && text.charCodeAt(i) !== 48) {
      let row = 0;
      let j = i;
      for (; j < n; j++) {
        const ch = text.charCodeAt(j);
        if (ch < 48 || ch > 57) break;
        row = row * 10 + ch - 48;
      }
      if (j === n) return col > MAX_COLS || row > MAX_ROWS ? null : { row, col };
    }
  }
  const m = CELL.exec(String(text ?? '').trim());
  if (!m) return null;
  const col = colIndex(m[1]);
  const row = Number(m[2]);
  if (col > MAX_COLS || row > MAX_ROWS) return null;
  return { row, col };
}

/** {r0, c0, r1, c1} of "A1" or "A1:C20" (either corner order), or null. */
export function parseRange(text) {
  const parts = String(text ?? '').trim().split(':');
  if (parts.length > 2) return null;
  const a = parseCell(parts[0]);
  const b = parts.length === 2 ? parseCell(parts[1]) : a;
  if (!a || !b) return null;
  return { r0: Math.min(a.row, b.row), c0: Math.min(a.col, b.col), r1: Math.max(a.row, b.row), c1: Math.max(a.col, b.col) };
}

export function rangeText({ r0, c0, r1, c1 }) {
  const a = refOf(r0, c0);
  return r0 === r1 && c0 === c1 ? a : `${a}:${refOf(r1, c1)}`;
}

export const rangeCells = (r) => (r.r1 - r.r0 + 1) * (r.c1 - r.c0 + 1);

/** Rows and columns of every reference key of a cell map. */
export function* cellEntries(cells) {
  for (const [ref, cell] of Object.entries(cells ?? {})) {
    const p = parseCell(ref);
    if (p) yield [p.row, p.col, cell, ref];
  }
}

/** The used extent {rows, cols} of a cell map (0 when empty). */
export function usedExtent(cells) {
  let rows = 0;
  let cols = 0;
  for (const ref in cells ?? {}) {
    const p = parseCell(ref);
    if (!p) continue;
    if (p.row > rows) rows = p.row;
    if (p.col > cols) cols = p.col;
  }
  return { rows, cols };
}
