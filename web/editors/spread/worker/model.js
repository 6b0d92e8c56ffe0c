// The worker's workbook: the JSON workbook with per-sheet cell indexes, offering the interface the
// formula engine reads (sheets by position, rows and columns 1-based).
import { parseRef, parseRange, refText, MAX_COLS } from './refs.js';

const key = (r, c) => r * MAX_COLS + c;

/** Members the worker adds to cells in its answers; never stored. */
export const COMPUTED = ['calc', 'spillParent', 'effectiveStyle'];

export function stripComputed(cell) {
  if (!cell || typeof cell !== 'object') return cell;
  if (!COMPUTED.some((k) => k in cell)) return cell;
  const out = { ...cell };
  for (const k of COMPUTED) delete out[k];
  return out;
}

export function isBlankCell(cell) {
  return !cell || (cell.f === undefined && (cell.v === undefined || cell.v === null || cell.v === '') && !cell.error && !cell.richText);
}

// Running counts per sheet (formulas, formulas with a saved result, value errors) so that every
// answer's statistics cost nothing on a large workbook.
function countCell(counts, cell, sign) {
  if (cell.f !== undefined) {
    counts.formulas += sign;
    if (cell.cached !== undefined || cell.cachedError !== undefined) counts.cached += sign;
  } else if (cell.error) counts.errors += sign;
}

export class WorkbookModel {
  constructor(book) {
    this.book = book;
    this.reindex();
  }

  /** Rebuilds every index after the workbook object or its sheet list was replaced. */
  reindex() {
    this.index = this.book.sheets.map((sheet) => this.indexSheet(sheet));
    this.formulaOrder = null;
  }

  indexSheet(sheet) {
    sheet.cells ??= {};
    const map = new Map();
    let rows = 0;
    let cols = 0;
    for (const [ref, cell] of Object.entries(sheet.cells)) {
      const p = parseRef(ref);
      if (!p || !cell) continue;
      map.set(key(p[0], p[1]), cell);
      if (p[0] > rows) rows = p[0];
      if (p[1] > cols) cols = p[1];
    }
    const counts = { formulas: 0, cached: 0, errors: 0 };
    for (const cell of map.values()) countCell(counts, cell, 1);
    const merged = new Set();
    for (const m of sheet.merges ?? []) {
      const b = parseRange(m);
      if (!b) continue;
      for (let r = b[0]; r <= b[2]; r++) for (let c = b[1]; c <= b[3]; c++) if (r !== b[0] || c !== b[1]) merged.add(key(r, c));
    }
    return { map, extent: { rows, cols }, merged, counts };
  }

  // --- engine interface ---------------------------------------------------------------

  sheetNames() {
    return this.book.sheets.map((s) => s.name);
  }

  getCell(s, r, c) {
    return this.index[s]?.map.get(key(r, c));
  }

  forEachFormula(fn) {
    if (!this.formulaOrder) {
      this.formulaOrder = this.index.map(({ map }) => {
        const keys = [];
        for (const [k, cell] of map) if (cell.f) keys.push(k);
        return keys.sort((a, b) => a - b);
      });
    }
    this.formulaOrder.forEach((keys, s) => {
      const map = this.index[s].map;
      for (const k of keys) {
        const cell = map.get(k);
        if (cell && cell.f) fn(s, Math.floor(k / MAX_COLS), k % MAX_COLS, cell);
      }
    });
  }

  extent(s) {
    return this.index[s]?.extent ?? { rows: 0, cols: 0 };
  }

  get date1904() {
    return !!this.book.date1904;
  }

  get editable() {
    return !this.book.readOnly;
  }

  get imported() {
    return !!this.book.imported;
  }

  get readOnly() {
    return !!this.book.readOnly;
  }

  isMerged(s, r, c) {
    return this.index[s]?.merged.has(key(r, c)) ?? false;
  }

  rowState(s, r) {
    const hidden = this.book.sheets[s]?.filterState?.hiddenRows;
    return hidden && hidden.includes(r) ? 1 : 0;
  }

  hasActiveFilter() {
    return this.book.sheets.some((s) => s.filterState?.hiddenRows?.length > 0);
  }

  resolveName(name, s) {
    const names = this.book.definedNames;
    if (!names) return null;
    const want = String(name).toUpperCase();
    const list = Array.isArray(names) ? names : Object.entries(names).map(([n, ref]) => ({ name: n, ref }));
    let global = null;
    for (const d of list) {
      if (String(d.name).toUpperCase() !== want) continue;
      if (d.localSheet === undefined || d.localSheet === null) global = d.ref;
      else if (d.localSheet === s) return d.ref;
    }
    return global ? (String(global).startsWith('=') ? String(global).slice(1) : global) : null;
  }

  /** {cells, formulas, cached, errors (value cells holding an error)} over every sheet. */
  counts() {
    const out = { cells: 0, formulas: 0, cached: 0, errors: 0 };
    for (const i of this.index) {
      out.cells += i.map.size;
      out.formulas += i.counts.formulas;
      out.cached += i.counts.cached;
      out.errors += i.counts.errors;
    }
    return out;
  }

  cellCount() {
    return this.index.reduce((n, i) => n + i.map.size, 0);
  }

  // --- edits --------------------------------------------------------------------------

  sheetPos(idOrName) {
    let s = this.book.sheets.findIndex((x) => x.id === idOrName);
    if (s < 0 && typeof idOrName === 'string') s = this.book.sheets.findIndex((x) => x.name.toLowerCase() === idOrName.toLowerCase());
    if (s < 0 && Number.isInteger(idOrName) && idOrName >= 0 && idOrName < this.book.sheets.length) s = idOrName;
    return s;
  }

  cellAt(s, ref) {
    return this.book.sheets[s].cells[ref];
  }

  /** Stores a cell (null or blank without style removes it); returns the previous one. */
  setCell(s, ref, cell) {
    const sheet = this.book.sheets[s];
    const p = parseRef(ref);
    const before = sheet.cells[ref];
    const idx = this.index[s];
    if (cell && (before?.f || cell.f)) this.formulaOrder = null;
    else if (!cell && before?.f) this.formulaOrder = null;
    const prior = idx.map.get(key(p[0], p[1]));
    if (prior) countCell(idx.counts, prior, -1);
    if (cell && Object.keys(cell).length > 0) {
      countCell(idx.counts, cell, 1);
      sheet.cells[ref] = cell;
      idx.map.set(key(p[0], p[1]), cell);
      if (p[0] > idx.extent.rows) idx.extent.rows = p[0];
      if (p[1] > idx.extent.cols) idx.extent.cols = p[1];
    } else {
      delete sheet.cells[ref];
      idx.map.delete(key(p[0], p[1]));
    }
    return before;
  }

  reindexSheet(s) {
    this.index[s] = this.indexSheet(this.book.sheets[s]);
    this.formulaOrder = null;
  }

  static refOf(r, c) {
    return refText(r, c);
  }
}
