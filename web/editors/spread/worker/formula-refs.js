// Rewriting the references inside formula texts: row and column moves, relative moves for copies,
// sheet renames. Strings are left alone; a reference that loses its target becomes #REF!.
import { colName, colNumber, MAX_ROWS, MAX_COLS } from './refs.js';

const SHEET = String.raw`(?:'(?:[^']|'')+'|[A-Za-z_\u0080-\uffff][\w.\u0080-\uffff]*)!`;
const CELL = String.raw`\$?[A-Za-z]{1,3}\$?\d{1,7}`;
const AREA = new RegExp(
  String.raw`(${SHEET})?(${CELL}(?::${CELL})?|\$?[A-Za-z]{1,3}:\$?[A-Za-z]{1,3}|\$?\d{1,7}:\$?\d{1,7})(?![\w(!])`,
  'y',
);

function unquote(prefix) {
  if (!prefix) return null;
  const name = prefix.slice(0, -1);
  return name.startsWith("'") ? name.slice(1, -1).replace(/''/g, "'") : name;
}

export function quoteSheet(name) {
  return /^[A-Za-z_\u0080-\uffff][\w.\u0080-\uffff]*$/.test(name) && !/^[A-Za-z]{1,3}\d+$/.test(name) ? name : `'${name.replace(/'/g, "''")}'`;
}

/** Calls `fn(sheetName|null, areaText, prefix)` for every reference; its return replaces the area (with prefix). */
export function mapRefs(formula, fn) {
  let out = '';
  let i = 0;
  const s = formula;
  while (i < s.length) {
    const ch = s[i];
    if (ch === '"') {
      let j = i + 1;
      while (j < s.length) {
        if (s[j] === '"') {
          if (s[j + 1] === '"') j += 2;
          else break;
        } else j++;
      }
      out += s.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    const prev = i > 0 ? s[i - 1] : '';
    if (!/[\w.$\u0080-\uffff']/.test(prev) || prev === '') {
      AREA.lastIndex = i;
      const m = AREA.exec(s);
      if (m && (m[1] || !/^[A-Za-z]{1,3}:[A-Za-z]{1,3}$/.test(m[2]) || true)) {
        const replaced = fn(unquote(m[1]), m[2], m[1] ?? '');
        out += replaced ?? m[0];
        i += m[0].length;
        continue;
      }
    }
    out += ch;
    i++;
  }
  return out;
}

function parsePart(p) {
  const m = /^(\$?)([A-Za-z]{1,3})?(\$?)(\d+)?$/.exec(p);
  if (!m) return null;
  return { cAbs: !!m[1], c: m[2] ? colNumber(m[2]) : null, rAbs: !!m[3], r: m[4] ? Number(m[4]) : null };
}

function partText(x) {
  return `${x.c !== null ? (x.cAbs ? '$' : '') + colName(x.c) : ''}${x.r !== null ? (x.rAbs ? '$' : '') + x.r : ''}`;
}

function parseArea(area) {
  const [a, b] = area.split(':');
  const pa = parsePart(a);
  const pb = b === undefined ? null : parsePart(b);
  return pa && (b === undefined || pb) ? [pa, pb] : null;
}

/** Applies a row or column insert/delete on the sheet `target` to the references in `formula`, written on sheet `own`. */
export function shiftFormula(formula, own, target, { axis, index, count, mode }) {
  const field = axis === 'row' ? 'r' : 'c';
  return mapRefs(formula, (sheet, area, prefix) => {
    const on = sheet === null ? own : sheet;
    if (on.toLowerCase() !== target.toLowerCase()) return null;
    const parts = parseArea(area);
    if (!parts) return null;
    const [a, b] = parts;
    const ends = b ? [a, b] : [a];
    if (ends.some((x) => x[field] === null)) {
      // Whole rows or columns along the other axis are untouched.
      if (ends.every((x) => x[field] === null)) return null;
    }
    if (mode === 'insert') {
      for (const x of ends) if (x[field] !== null && x[field] >= index) x[field] += count;
    } else {
      const end = index + count - 1;
      const lo = a[field];
      const hi = b ? b[field] : a[field];
      const gone = (v) => v >= index && v <= end;
      if (gone(lo) && gone(hi)) return `${prefix}#REF!`;
      const nlo = lo > end ? lo - count : gone(lo) ? index : lo;
      const nhi = hi > end ? hi - count : gone(hi) ? index - 1 : hi;
      a[field] = nlo;
      if (b) b[field] = nhi;
    }
    return prefix + (b ? `${partText(a)}:${partText(b)}` : partText(a));
  });
}

/** Moves the relative parts of every reference by (dr, dc), as a copy to another place does. */
export function moveFormula(formula, dr, dc) {
  if (!dr && !dc) return formula;
  return mapRefs(formula, (sheet, area, prefix) => {
    const parts = parseArea(area);
    if (!parts) return null;
    const ends = parts.filter(Boolean);
    for (const x of ends) {
      if (x.r !== null && !x.rAbs) x.r += dr;
      if (x.c !== null && !x.cAbs) x.c += dc;
      if ((x.r !== null && (x.r < 1 || x.r > MAX_ROWS)) || (x.c !== null && (x.c < 1 || x.c > MAX_COLS))) return `${prefix}#REF!`;
    }
    return prefix + ends.map(partText).join(':');
  });
}

/** Renames the sheet `from` to `to` in references. */
export function renameSheetRefs(formula, from, to) {
  return mapRefs(formula, (sheet, area) => {
    if (sheet === null || sheet.toLowerCase() !== from.toLowerCase()) return null;
    return `${quoteSheet(to)}!${area}`;
  });
}
