// Running totals for single-range SUM, COUNT, AVERAGE, MIN and MAX: per sheet,
// top row and column span, the sum (compensated), count of numbers, minimum and
// maximum of every row from the top, extended only as far as asked.
//
// Each row's own figures are kept too: after an edit only the rows whose cells
// changed are read again, and the totals below them are summed again from the
// kept figures in the same order, so they come out exactly as a fresh reading.

export const MAX_PREFIX_ROWS = 1048576;
export const MAX_PREFIX_COLS = 64;

// Returned by the reader when a value could not be settled now (it stays unknown).
const ABORT = Object.freeze({ abort: true });

const EMPTY = new Float64Array(0);
const EMPTY_FLAGS = new Uint8Array(0);
const TOTALS = ['sum', 'comp', 'count', 'min', 'max'];
const ROW = ['rsum', 'rcomp', 'rcount', 'rmin', 'rmax'];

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
      e = {
        s, r1, c1, c2, stop: Infinity,
        len: 0, // rows with totals
        known: 0, // rows with their own figures (those flagged stale are read again)
        cap: 0,
        sum: EMPTY, comp: EMPTY, count: EMPTY, min: EMPTY, max: EMPTY,
        rsum: EMPTY, rcomp: EMPTY, rcount: EMPTY, rmin: EMPTY, rmax: EMPTY, bad: EMPTY_FLAGS, stale: EMPTY_FLAGS,
      };
      this.entries.set(key, e);
    }
    return (this.last = e);
  }

  /**
   * Totals of rows r1..r2 over columns c1..c2, or null when an error stops them
   * within the range.
   */
  query(s, r1, c1, r2, c2) {
    const e = this.extend(s, r1, c1, r2, c2);
    if (!e) return null;
    const i = r2 - r1;
    return { sum: e.sum[i] + e.comp[i], count: e.count[i], min: e.min[i], max: e.max[i] };
  }

  /** The entry for rows r1.. over columns c1..c2 extended to row r2, or null as query. */
  extend(s, r1, c1, r2, c2) {
    const e = this.entry(s, r1, c1, c2);
    const need = r2 - r1 + 1;
    while (e.len < need) {
      const row = e.r1 + e.len;
      if (row >= e.stop) return null;
      const i = e.len;
      if (i < e.known && !e.stale[i]) {
        if (e.bad[i]) {
          e.stop = row;
          return null;
        }
        retotal(e, i, Math.min(need, e.known));
        continue;
      }
      let rs = 0, rc = 0, rn = 0, rmin = Infinity, rmax = -Infinity, bad = 0;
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
          bad = 1;
        }
      }
      // Reading may have extended this entry through a nested evaluation.
      if (e.len !== i) continue;
      if (i >= e.cap) grow(e, need);
      e.rsum[i] = rs;
      e.rcomp[i] = rc;
      e.rcount[i] = rn;
      e.rmin[i] = rmin;
      e.rmax[i] = rmax;
      e.bad[i] = bad;
      e.stale[i] = 0;
      if (i >= e.known) e.known = i + 1;
      if (bad) {
        e.stop = row;
        return null;
      }
      // One path for totals, so that it is compiled hot before an edit re-totals a long column.
      retotal(e, i, i + 1);
    }
    return e;
  }

  /**
   * Cell (s, r, c) changed: entries covering it read row r again and total again from there.
   * With `below`, every row from r down of column c may have changed.
   */
  invalidate(s, r, c, below = false) {
    for (const e of this.entries.values()) {
      if (e.s !== s || c < e.c1 || c > e.c2 || r < e.r1) continue;
      const keep = r - e.r1;
      if (keep < e.len) e.len = keep;
      if (below) {
        if (keep < e.known) e.known = keep;
      } else if (keep < e.known) {
        e.stale[keep] = 1;
      }
      if (e.stop >= r) e.stop = Infinity;
    }
  }
}

/** Totals from row i on over kept figures, up to row `end` or a stale or bad row. */
function retotal(e, i, end) {
  const { sum, comp, count, min, max, rsum, rcomp, rcount, rmin, rmax, stale, bad } = e;
  let ps = i ? sum[i - 1] : 0, pc = i ? comp[i - 1] : 0, pn = i ? count[i - 1] : 0;
  let pmin = i ? min[i - 1] : Infinity, pmax = i ? max[i - 1] : -Infinity;
  for (; i < end && !stale[i] && !bad[i]; i++) {
    const rs = rsum[i];
    const t = ps + rs;
    const corr = Math.abs(ps) >= Math.abs(rs) ? ps - t + rs : rs - t + ps;
    pc = pc + rcomp[i] + corr;
    ps = t;
    pn += rcount[i];
    pmin = Math.min(pmin, rmin[i]);
    pmax = Math.max(pmax, rmax[i]);
    sum[i] = ps;
    comp[i] = pc;
    count[i] = pn;
    min[i] = pmin;
    max[i] = pmax;
  }
  e.len = i;
}

// Typed arrays: plain arrays of a hundred thousand doubles extend several times slower.
function grow(e, need) {
  const cap = Math.min(MAX_PREFIX_ROWS, Math.max(need, 2 * e.cap, 64));
  for (const name of TOTALS) {
    const a = new Float64Array(cap);
    a.set(e[name].subarray(0, e.len));
    e[name] = a;
  }
  for (const name of ROW) {
    const a = new Float64Array(cap);
    a.set(e[name].subarray(0, e.known));
    e[name] = a;
  }
  for (const name of ['bad', 'stale']) {
    const a = new Uint8Array(cap);
    a.set(e[name].subarray(0, e.known));
    e[name] = a;
  }
  e.cap = cap;
}
