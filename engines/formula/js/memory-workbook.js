// A workbook held in memory with the interface the engine reads: the tests and
// benchmarks use it, and it shows what the document worker's model provides.

import { columnNumber } from './parse.js';

const COLS = 16384;

export function parseA1(ref) {
  const m = /^\$?([A-Za-z]{1,3})\$?(\d+)$/.exec(ref);
  if (!m) throw new Error('bad cell reference ' + ref);
  return [Number(m[2]), columnNumber(m[1])];
}

export class MemoryWorkbook {
  constructor({ sheets = ['Sheet1'], date1904 = false, editable = true } = {}) {
    this.names = [...sheets];
    this.cells = this.names.map(() => new Map());
    this.extents = this.names.map(() => ({ rows: 0, cols: 0 }));
    this.date1904 = date1904;
    this.editable = editable;
    this.imported = false;
    this.readOnly = false;
    this.hidden = new Set();
    this.filtered = new Set();
    this.merged = new Set();
    this.defined = new Map();
  }

  sheetNames() {
    return this.names;
  }

  addSheet(name) {
    this.names.push(name);
    this.cells.push(new Map());
    this.formulaOrder = null;
    this.extents.push({ rows: 0, cols: 0 });
    return this.names.length - 1;
  }

  sheet(name) {
    const s = this.names.findIndex((n) => n.toLowerCase() === name.toLowerCase());
    if (s < 0) throw new Error('no sheet ' + name);
    return s;
  }

  getCell(s, r, c) {
    return this.cells[s]?.get(r * COLS + c);
  }

  /** Sets a cell from "Sheet!A1" or "A1": a formula text beginning with "=", a value, or a cell object. */
  set(ref, input) {
    const bang = ref.lastIndexOf('!');
    const s = bang < 0 ? 0 : this.sheet(ref.slice(0, bang).replace(/^'|'$/g, ''));
    const [r, c] = parseA1(bang < 0 ? ref : ref.slice(bang + 1));
    return this.setCell(s, r, c, input);
  }

  setCell(s, r, c, input) {
    let cell;
    if (input === undefined || input === null) cell = null;
    else if (typeof input === 'string' && input.startsWith('=')) cell = { f: input };
    else if (typeof input === 'object') cell = input;
    else cell = { v: input };
    const map = this.cells[s];
    if ((cell && cell.f) || map.get(r * COLS + c)?.f) this.formulaOrder = null;
    if (cell) {
      map.set(r * COLS + c, cell);
      const e = this.extents[s];
      if (r > e.rows) e.rows = r;
      if (c > e.cols) e.cols = c;
    } else {
      map.delete(r * COLS + c);
    }
    return { sheet: s, row: r, col: c };
  }

  forEachFormula(fn) {
    if (!this.formulaOrder) {
      this.formulaOrder = this.cells.map((map) => {
        const keys = [];
        for (const [k, cell] of map) if (cell.f) keys.push(k);
        return keys.sort((a, b) => a - b);
      });
    }
    this.formulaOrder.forEach((keys, s) => {
      const map = this.cells[s];
      for (const k of keys) {
        const cell = map.get(k);
        if (cell && cell.f) fn(s, Math.floor(k / COLS), k % COLS, cell);
      }
    });
  }

  extent(s) {
    return this.extents[s];
  }

  cellCount() {
    return this.cells.reduce((n, m) => n + m.size, 0);
  }

  rowState(s, r) {
    const k = s * 1048577 + r;
    return (this.filtered.has(k) ? 1 : 0) | (this.hidden.has(k) ? 2 : 0);
  }

  hideRow(s, r, filtered = false) {
    (filtered ? this.filtered : this.hidden).add(s * 1048577 + r);
  }

  isMerged(s, r, c) {
    return this.merged.has(`${s}:${r}:${c}`);
  }

  merge(s, r, c) {
    this.merged.add(`${s}:${r}:${c}`);
  }

  define(name, text) {
    this.defined.set(name.toUpperCase(), text);
  }

  resolveName(name) {
    return this.defined.get(name.toUpperCase()) ?? null;
  }
}
