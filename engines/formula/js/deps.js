// Recorded dependencies of formulas: single cells, and ranges (runs of at least
// 16 cells read in one column, or areas read whole). Keys are numbers made by
// cellKey; answers the formulas that read a given cell.
//
// A column of running aggregates (=SUM($D$1:D9) in J9, =SUM($D$1:D10) in J10 …)
// is kept as one group: the shared top of the range, its columns, the formulas'
// column and the set of their rows. Member at row r reads rows top..r, so a cell
// at row x is read by every member from row x down; an edit there can mark the
// group from row x without enumerating its members.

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
    this.byFormula = new Map(); // formula key -> { cells, ranges (entries), group? }
    this.groups = new Map(); // 's:r1:c1:c2:col:name' -> group
    this.groupCols = new Map(); // sheet*COLS+col -> groups reading that column
    this.cellCols = new Map(); // sheet*COLS+col -> number of single-cell dependencies in that column
  }

  /**
   * The group formula f joins when it is an aggregate `agg` whose one range ends at its own row,
   * above and beside itself; null otherwise.
   */
  groupFor(f, cells, ranges, agg) {
    if (!agg || cells.length || ranges.length !== 1) return null;
    const r = ranges[0], s = keySheet(f), row = keyRow(f), col = keyCol(f);
    if (r.s !== s || r.r2 !== row || r.r1 > row || (col >= r.c1 && col <= r.c2)) return null;
    const k = `${s}:${r.r1}:${r.c1}:${r.c2}:${col}:${agg}`;
    let g = this.groups.get(k);
    if (!g) {
      // rows: the members' rows; member: the same as flags from row r1, for scans in row order.
      g = { key: k, s, r1: r.r1, c1: r.c1, c2: r.c2, col, name: agg, rows: new Set(), member: new Uint8Array(0), last: 0 };
      this.groups.set(k, g);
      for (let c = r.c1; c <= r.c2; c++) push(this.groupCols, s * COLS + c, g);
    }
    return g;
  }

  /**
   * Whether any recorded dependency may read a cell of column c of sheet s (conservative:
   * ranges are not checked for rows).
   */
  columnRead(s, c) {
    if (this.cellCols.get(s * COLS + c)) return true;
    const cols = this.columns.get(s * COLS + c);
    if (cols) for (const e of cols) if (e.formulas.length) return true;
    const wide = this.wide.get(s);
    if (wide) for (const e of wide) if (e.formulas.length && c >= e.c1 && c <= e.c2) return true;
    const groups = this.groupCols.get(s * COLS + c);
    if (groups) for (const g of groups) if (g.rows.size) return true;
    return false;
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

  /**
   * Replaces what formula f depends on. ranges: [{s, r1, c1, r2, c2}]; agg: the function name
   * when f is a single aggregate answered from running totals (it may then join a group).
   */
  record(f, cells, ranges, agg = null) {
    if (this.unchanged(f, cells, ranges, agg)) return;
    if (this.byFormula.has(f)) this.remove(f);
    const g = this.groupFor(f, cells, ranges, agg);
    if (g) {
      join(g, keyRow(f));
      const r = ranges[0];
      this.byFormula.set(f, { cells: [], ranges: [{ s: r.s, r1: r.r1, c1: r.c1, r2: r.r2, c2: r.c2 }], group: g });
      return;
    }
    for (const k of cells) {
      const ck = keySheet(k) * COLS + keyCol(k);
      this.cellCols.set(ck, (this.cellCols.get(ck) ?? 0) + 1);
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
  unchanged(f, cells, ranges, agg = null) {
    const old = this.byFormula.get(f);
    if (old === undefined || !same(old.cells, cells) || !sameRanges(old.ranges, ranges)) return false;
    // In a group exactly when it would join one now.
    return old.group ? old.group.name === agg : this.groupFor(f, cells, ranges, agg) === null;
  }

  remove(f) {
    const old = this.byFormula.get(f);
    if (!old) return;
    if (old.group) {
      const g = old.group, row = keyRow(f);
      g.rows.delete(row);
      g.member[row - g.r1] = 0;
      this.byFormula.delete(f);
      return;
    }
    for (const k of old.cells) {
      const ck = keySheet(k) * COLS + keyCol(k);
      const n = this.cellCols.get(ck);
      if (n > 1) this.cellCols.set(ck, n - 1);
      else this.cellCols.delete(ck);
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

  /**
   * Calls fn(formulaKey) for every formula that read cell (s, r, c). Groups reading the cell
   * go to onGroup(group, r) when given (their members from row r down read it), else to fn one
   * member at a time.
   */
  forDependents(s, r, c, fn, onGroup = null) {
    const list = this.cells.get(cellKey(s, r, c));
    if (typeof list === 'number') fn(list);
    else if (list) for (const f of list) fn(f);
    const cols = this.columns.get(s * COLS + c);
    if (cols) for (const e of cols) if (r >= e.r1 && r <= e.r2) for (const f of e.formulas) fn(f);
    const wide = this.wide.get(s);
    if (wide) for (const e of wide) if (r >= e.r1 && r <= e.r2 && c >= e.c1 && c <= e.c2) for (const f of e.formulas) fn(f);
    const groups = this.groupCols.get(s * COLS + c);
    if (groups) {
      for (const g of groups) {
        if (r < g.r1 || !g.rows.size) continue;
        if (onGroup) onGroup(g, r);
        else for (const row of g.rows) if (row >= r) fn(cellKey(g.s, row, g.col));
      }
    }
  }
}

function join(g, row) {
  g.rows.add(row);
  const i = row - g.r1;
  if (i >= g.member.length) {
    const m = new Uint8Array(Math.max(i + 1, 2 * g.member.length, 64));
    m.set(g.member);
    g.member = m;
  }
  g.member[i] = 1;
  if (row > g.last) g.last = row;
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
  record(deps, f, agg = null) {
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
    if (deps.unchanged(f, cells, ranges, agg)) return;
    deps.record(f, cells, ranges.slice(), agg);
  }
}
