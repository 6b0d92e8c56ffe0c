// Running totals for single-range SUM, COUNT, AVERAGE, MIN and MAX: per sheet,
// top row and column span, the sum (compensated), count of numbers, minimum and
// maximum of every row from the top, extended only as far as asked.

export const MAX_PREFIX_ROWS = 1048576;
export const MAX_PREFIX_COLS = 64;

// Returned by the reader when a value could not be settled now (it stays unknown).
const ABORT = Object.freeze({ abort: true });

export class PrefixSums {
  static ABORT = ABORT;

  /** @param {(s, r, c) => any} read reads a cell's value (evaluating formulas) */
  constructor(read) {
    this.read = read;
    this.entries = new Map();
    this.last = null;
  }

  clear() {
    this.entries.clear();
    this.last = null;
  }

  entry(s, r1, c1, c2) {
    // A column of running totals asks for the same entry again and again.
    const last = this.last;
    if (last && last.s === s && last.r1 === r1 && last.c1 === c1 && last.c2 === c2) return last;
    const key = `${s}:${r1}:${c1}:${c2}`;
    let e = this.entries.get(key);
    if (!e) {
      e = { s, r1, c1, c2, len: 0, sum: [], comp: [], count: [], min: [], max: [], stop: Infinity };
      this.entries.set(key, e);
    }
    return (this.last = e);
  }

  /**
   * Totals of rows r1..r2 over columns c1..c2, or null when an error stops them
   * within the range.
   */
  query(s, r1, c1, r2, c2) {
    const e = this.entry(s, r1, c1, c2);
    const need = r2 - r1 + 1;
    while (e.len < need) {
      const row = e.r1 + e.len;
      if (row >= e.stop) return null;
      let rs = 0, rc = 0, rn = 0, rmin = Infinity, rmax = -Infinity, bad = false;
      for (let c = e.c1; c <= e.c2; c++) {
        const v = this.read(s, row, c);
        if (v === ABORT) return null;
        if (typeof v === 'number') {
          // Compensated addition of the row's values.
          const t = rs + v;
          rc += Math.abs(rs) >= Math.abs(v) ? rs - t + v : v - t + rs;
          rs = t;
          rn++;
          if (v < rmin) rmin = v;
          if (v > rmax) rmax = v;
        } else if (v !== null && typeof v === 'object' && 'k' in v && 'text' in v) {
          bad = true;
        }
      }
      // Reading may have extended this entry through a nested evaluation.
      if (e.len !== row - e.r1) continue;
      if (bad) {
        e.stop = row;
        return null;
      }
      const i = e.len;
      const ps = i ? e.sum[i - 1] : 0, pc = i ? e.comp[i - 1] : 0;
      const t = ps + rs;
      const corr = Math.abs(ps) >= Math.abs(rs) ? ps - t + rs : rs - t + ps;
      e.sum.push(t);
      e.comp.push(pc + rc + corr);
      e.count.push((i ? e.count[i - 1] : 0) + rn);
      e.min.push(Math.min(i ? e.min[i - 1] : Infinity, rmin));
      e.max.push(Math.max(i ? e.max[i - 1] : -Infinity, rmax));
      e.len++;
    }
    const i = need - 1;
    return { sum: e.sum[i] + e.comp[i], count: e.count[i], min: e.min[i], max: e.max[i] };
  }

  /** Forgets totals from row r down for entries covering cell (s, r, c). */
  invalidate(s, r, c) {
    for (const e of this.entries.values()) {
      if (e.s !== s || c < e.c1 || c > e.c2 || r < e.r1) continue;
      const keep = r - e.r1;
      if (keep < e.len) {
        e.len = keep;
        e.sum.length = e.comp.length = e.count.length = e.min.length = e.max.length = keep;
      }
      if (e.stop >= r) e.stop = Infinity;
    }
  }
}
