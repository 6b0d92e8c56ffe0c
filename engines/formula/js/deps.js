// Recorded dependencies of formulas: single cells, and ranges (runs of at least
// 16 cells read in one column, or areas read whole). Keys are numbers made by
// cellKey; answers the formulas that read a given cell.

export const ROWS = 1048576;
export const COLS = 16384;

export function cellKey(s, r, c) {
  return (s * ROWS + (r - 1)) * COLS + (c - 1);
}
export function keySheet(k) {
  return Math.floor(k / (ROWS * COLS));
}
export function keyRow(k) {
  return (Math.floor(k / COLS) % ROWS) + 1;
}
export function keyCol(k) {
  return (k % COLS) + 1;
}

const WIDE = 64;

export class Dependencies {
  constructor() {
    this.clear();
  }

  clear() {
    this.cells = new Map(); // cell key -> formula keys
    this.ranges = new Map(); // top-left cell key -> (bottom-right -> entry)
    this.columns = new Map(); // sheet*COLS+col -> entries
    this.wide = new Map(); // sheet -> entries wider than WIDE columns
    this.byFormula = new Map(); // formula key -> { cells, ranges (entries) }
  }

  entry(r) {
    const k1 = cellKey(r.s, r.r1, r.c1), k2 = r.r2 * COLS + r.c2;
    let m = this.ranges.get(k1);
    if (!m) this.ranges.set(k1, (m = new Map()));
    let e = m.get(k2);
    if (!e) {
      e = { s: r.s, r1: r.r1, c1: r.c1, r2: r.r2, c2: r.c2, formulas: [] };
      m.set(k2, e);
      if (r.c2 - r.c1 + 1 > WIDE) push(this.wide, r.s, e);
      else for (let c = r.c1; c <= r.c2; c++) push(this.columns, r.s * COLS + c, e);
    }
    return e;
  }

  /** Replaces what formula f depends on. ranges: [{s, r1, c1, r2, c2}]. */
  record(f, cells, ranges) {
    const old = this.byFormula.get(f);
    if (old && same(old.cells, cells) && sameRanges(old.ranges, ranges)) return;
    if (old) this.remove(f);
    for (const k of cells) {
      const list = this.cells.get(k);
      if (list === undefined) this.cells.set(k, f);
      else if (typeof list === 'number') this.cells.set(k, [list, f]);
      else list.push(f);
    }
    const entries = ranges.map((r) => {
      const e = this.entry(r);
      e.formulas.push(f);
      return e;
    });
    this.byFormula.set(f, { cells: cells.slice(), ranges: entries });
  }

  /** Whether formula f's recorded dependencies are exactly these. */
  unchanged(f, cells, ranges) {
    const old = this.byFormula.get(f);
    return old !== undefined && same(old.cells, cells) && sameRanges(old.ranges, ranges);
  }

  remove(f) {
    const old = this.byFormula.get(f);
    if (!old) return;
    for (const k of old.cells) {
      const list = this.cells.get(k);
      if (list === undefined) continue;
      if (typeof list === 'number') {
        if (list === f) this.cells.delete(k);
        continue;
      }
      const i = list.indexOf(f);
      if (i >= 0) list.splice(i, 1);
      if (!list.length) this.cells.delete(k);
    }
    for (const e of old.ranges) {
      const i = e.formulas.indexOf(f);
      if (i >= 0) e.formulas.splice(i, 1);
    }
    this.byFormula.delete(f);
  }

  /** Calls fn(formulaKey) for every formula that read cell (s, r, c). */
  forDependents(s, r, c, fn) {
    const list = this.cells.get(cellKey(s, r, c));
    if (typeof list === 'number') fn(list);
    else if (list) for (const f of list) fn(f);
    const scan = (entries) => {
      if (!entries) return;
      for (const e of entries) if (r >= e.r1 && r <= e.r2 && c >= e.c1 && c <= e.c2) for (const f of e.formulas) fn(f);
    };
    scan(this.columns.get(s * COLS + c));
    scan(this.wide.get(s));
  }
}

function push(map, k, v) {
  const list = map.get(k);
  if (list) list.push(v);
  else map.set(k, [v]);
}

function same(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function sameRanges(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i], y = b[i];
    if (x.s !== y.s || x.r1 !== y.r1 || x.r2 !== y.r2 || x.c1 !== y.c1 || x.c2 !== y.c2) return false;
  }
  return true;
}

/**
 * Cells read while evaluating one formula, folded into runs per column; runs of
 * at least 16 cells become ranges.
 */
export class ReadLog {
  constructor() {
    // Runs per column as flat quadruples: sheet, column, first row, last row.
    this.runs = [];
    this.ranges = [];
  }
  reset() {
    this.runs.length = 0;
    this.ranges.length = 0;
  }
  read(s, r, c) {
    const runs = this.runs;
    for (let i = runs.length - 4; i >= 0; i -= 4) {
      if (runs[i] === s && runs[i + 1] === c) {
        if (r === runs[i + 3] + 1) {
          runs[i + 3] = r;
          return;
        }
        if (r >= runs[i + 2] && r <= runs[i + 3]) return;
      }
    }
    runs.push(s, c, r, r);
  }
  area(s, r1, c1, r2, c2) {
    this.ranges.push({ s, r1, c1, r2, c2 });
  }
  /** Hands what was read to the dependencies of formula f: runs of 16 or more cells as ranges. */
  record(deps, f) {
    const cells = this.cells ?? (this.cells = []);
    cells.length = 0;
    const ranges = this.ranges;
    const runs = this.runs;
    for (let i = 0; i < runs.length; i += 4) {
      const s = runs[i], c = runs[i + 1], r1 = runs[i + 2], r2 = runs[i + 3];
      if (r2 - r1 + 1 >= 16) ranges.push({ s, r1, c1: c, r2, c2: c });
      else for (let r = r1; r <= r2; r++) cells.push(cellKey(s, r, c));
    }
    // Re-evaluations mostly read what they read before: nothing to store then.
    if (deps.unchanged(f, cells, ranges)) return;
    deps.record(f, cells, ranges.slice());
  }
}
