// Dynamic-array operations on grids: SEQUENCE, FILTER, UNIQUE, SORT, one line of
// an area, and the stacking, transposing and matrix functions.

import { K, KError, Grid, err, kindOf } from './values.js';
import { compareValues, compareText, approxEqual } from './compare.js';
import { num, int, bool, check, fail } from './coerce.js';

export const MAX_SEQUENCE = 160000;

const absent = (v) => v === undefined;

export function sequence(args) {
  const rows = int(args[0]);
  const cols = absent(args[1]) || args[1] === null ? 1 : int(args[1]);
  const start = absent(args[2]) || args[2] === null ? 1 : num(args[2]);
  const step = absent(args[3]) || args[3] === null ? 1 : num(args[3]);
  check(rows >= 1 && cols >= 1 && rows * cols <= MAX_SEQUENCE, K.VALUE);
  const g = new Grid(rows, cols);
  for (let i = 0; i < rows * cols; i++) {
    const v = start + i * step;
    check(Number.isFinite(v));
    g.data[i] = v === 0 ? 0 : v;
  }
  return g;
}

function truth(v) {
  if (v instanceof KError) throw v;
  if (typeof v === 'string') fail(K.VALUE);
  return typeof v === 'number' ? v !== 0 : v === true;
}

function pick(grid, keep, byRows, ifEmpty) {
  const idx = [];
  keep.forEach((k, i) => k && idx.push(i));
  if (!idx.length) {
    if (ifEmpty === undefined) return err(K.CALC);
    return ifEmpty;
  }
  if (byRows) {
    const g = new Grid(idx.length, grid.cols);
    idx.forEach((r, i) => {
      for (let c = 0; c < grid.cols; c++) g.set(i, c, grid.get(r, c));
    });
    return g;
  }
  const g = new Grid(grid.rows, idx.length);
  idx.forEach((c, j) => {
    for (let r = 0; r < grid.rows; r++) g.set(r, j, grid.get(r, c));
  });
  return g;
}

/** FILTER: rows (or columns) of grid where include holds. */
export function filter(grid, include, ifEmpty) {
  if (include.cols === 1 && include.rows === grid.rows) return pick(grid, include.data.map(truth), true, ifEmpty);
  if (include.rows === 1 && include.cols === grid.cols) return pick(grid, include.data.map(truth), false, ifEmpty);
  return err(K.VALUE);
}

const OPS = { 1: (c) => c === 0, 2: (c) => c < 0, 3: (c) => c > 0, 4: (c) => c <= 0, 5: (c) => c >= 0, 6: (c) => c !== 0 };

/** FILTER by comparing each value of `compared` with rhs. */
export function filterCompare(grid, compared, op, rhs, ifEmpty) {
  const test = OPS[op];
  if (!test) return err(K.VALUE);
  const include = compared.map((v) => {
    if (v instanceof KError) return v;
    return test(compareValues(v, rhs));
  });
  return filter(grid, include, ifEmpty);
}

function sameValue(a, b) {
  const ka = kindOf(a), kb = kindOf(b);
  if (ka !== kb) return false;
  if (ka === K.NUM) return a === b || approxEqual(a, b);
  if (ka === K.TEXT) return compareText(a, b) === 0;
  if (ka === K.EMPTY) return true;
  if (a instanceof KError) return a.k === b.k;
  return a === b;
}

function keyOf(values) {
  return values
    .map((v) => {
      const k = kindOf(v);
      if (k === K.NUM) return 'n' + Number(v.toPrecision(15));
      if (k === K.TEXT) return 's' + v.toLowerCase();
      if (k === K.BOOL) return 'b' + v;
      if (k === K.EMPTY) return 'e';
      return 'x' + k;
    })
    .join('\u0001');
}

function lines(grid, byCol) {
  const out = [];
  if (byCol) {
    for (let c = 0; c < grid.cols; c++) {
      const line = [];
      for (let r = 0; r < grid.rows; r++) line.push(grid.get(r, c));
      out.push(line);
    }
  } else {
    for (let r = 0; r < grid.rows; r++) out.push(grid.data.slice(r * grid.cols, (r + 1) * grid.cols));
  }
  return out;
}

function fromLines(list, byCol, width) {
  if (!byCol) return Grid.of(list);
  const g = new Grid(width, list.length);
  list.forEach((line, c) => line.forEach((v, r) => g.set(r, c, v)));
  return g;
}

export function unique(grid, byCol = false, exactlyOnce = false) {
  const ls = lines(grid, byCol);
  const count = new Map();
  const first = [];
  for (const l of ls) {
    const k = keyOf(l);
    if (!count.has(k)) first.push([k, l]);
    count.set(k, (count.get(k) ?? 0) + 1);
  }
  const kept = first.filter(([k]) => !exactlyOnce || count.get(k) === 1).map(([, l]) => l);
  if (!kept.length) return err(K.CALC);
  return fromLines(kept, byCol, byCol ? grid.rows : grid.cols);
}

/** Order for sorting: numbers, text, logicals, errors, then blanks. */
export function sortOrder(a, b) {
  const ea = a === null || a === undefined, eb = b === null || b === undefined;
  if (ea || eb) return ea === eb ? 0 : ea ? 1 : -1;
  return compareValues(a, b);
}

export function sort(grid, index = 1, order = 1, byCol = false) {
  const ls = lines(grid, byCol);
  const width = byCol ? grid.rows : grid.cols;
  index = Math.trunc(index);
  check(index >= 1 && index <= width, K.VALUE);
  check(order === 1 || order === -1, K.VALUE);
  const keyed = ls.map((l, i) => [l, i]);
  keyed.sort((x, y) => {
    const c = sortOrder(x[0][index - 1], y[0][index - 1]);
    const blank = x[0][index - 1] === null || y[0][index - 1] === null;
    return (blank ? c : c * order) || x[1] - y[1];
  });
  return fromLines(keyed.map((k) => k[0]), byCol, width);
}

/** One row (isRow) or column of a grid, index from 0. */
export function line(grid, index, isRow) {
  if (isRow) {
    check(index >= 0 && index < grid.rows, K.REF);
    return new Grid(1, grid.cols, grid.data.slice(index * grid.cols, (index + 1) * grid.cols));
  }
  check(index >= 0 && index < grid.cols, K.REF);
  const g = new Grid(grid.rows, 1);
  for (let r = 0; r < grid.rows; r++) g.data[r] = grid.get(r, index);
  return g;
}

export function transpose(g) {
  const t = new Grid(g.cols, g.rows);
  for (let r = 0; r < g.rows; r++) for (let c = 0; c < g.cols; c++) t.set(c, r, g.get(r, c));
  return t;
}

export function stack(grids, vertical) {
  const rows = vertical ? grids.reduce((s, g) => s + g.rows, 0) : Math.max(...grids.map((g) => g.rows));
  const cols = vertical ? Math.max(...grids.map((g) => g.cols)) : grids.reduce((s, g) => s + g.cols, 0);
  check(rows * cols <= 1048576 * 16, K.VALUE);
  const out = new Grid(rows, cols, new Array(rows * cols).fill(err(K.NA)));
  let at = 0;
  for (const g of grids) {
    for (let r = 0; r < g.rows; r++)
      for (let c = 0; c < g.cols; c++) {
        const v = g.get(r, c);
        if (vertical) out.set(at + r, c, v ?? 0);
        else out.set(r, at + c, v ?? 0);
      }
    at += vertical ? g.rows : g.cols;
  }
  return out;
}

function numbers(g) {
  return g.data.map((v) => {
    if (v instanceof KError) throw v;
    if (typeof v !== 'number') fail(K.VALUE);
    return v;
  });
}

export function mmult(a, b) {
  check(a.cols === b.rows, K.VALUE);
  const x = numbers(a), y = numbers(b);
  const out = new Grid(a.rows, b.cols);
  for (let r = 0; r < a.rows; r++)
    for (let c = 0; c < b.cols; c++) {
      let s = 0;
      for (let k = 0; k < a.cols; k++) s += x[r * a.cols + k] * y[k * b.cols + c];
      out.set(r, c, s);
    }
  return out;
}

export function frequency(data, bins) {
  const xs = data.data.filter((v) => typeof v === 'number');
  for (const v of data.data) if (v instanceof KError) throw v;
  const bs = bins.data.map((v, i) => [v, i]).filter(([v]) => typeof v === 'number');
  const sorted = [...bs].sort((p, q) => p[0] - q[0]);
  const counts = new Array(bs.length + 1).fill(0);
  for (const x of xs) {
    let k = sorted.findIndex(([b]) => x <= b);
    if (k < 0) counts[bs.length]++;
    else counts[bs.indexOf(sorted[k])]++;
  }
  return new Grid(counts.length, 1, counts);
}

/** TREND with one explanatory variable. */
export function trend(ys, xs, newXs, useConst) {
  const y = numbers(ys);
  const x = xs ? numbers(xs) : y.map((_, i) => i + 1);
  check(x.length === y.length, K.REF);
  const n = y.length;
  let b, m;
  if (useConst) {
    const mx = x.reduce((s, v) => s + v, 0) / n, my = y.reduce((s, v) => s + v, 0) / n;
    let sxy = 0, sxx = 0;
    for (let i = 0; i < n; i++) {
      sxy += (x[i] - mx) * (y[i] - my);
      sxx += (x[i] - mx) * (x[i] - mx);
    }
    check(sxx !== 0, K.DIV0);
    m = sxy / sxx;
    b = my - m * mx;
  } else {
    let sxy = 0, sxx = 0;
    for (let i = 0; i < n; i++) {
      sxy += x[i] * y[i];
      sxx += x[i] * x[i];
    }
    check(sxx !== 0, K.DIV0);
    m = sxy / sxx;
    b = 0;
  }
  const target = newXs ?? xs ?? new Grid(ys.rows, ys.cols, x);
  return target.map((v) => {
    if (typeof v !== 'number') return err(K.VALUE);
    return m * v + b;
  });
}

export function textSplit(text, colDelims, rowDelims, ignoreEmpty, matchCase, pad) {
  const split = (s, delims) => {
    if (!delims.length) return [s];
    const flags = matchCase ? 'g' : 'gi';
    const re = new RegExp(delims.map((d) => d.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|'), flags);
    let parts = s.split(re);
    if (ignoreEmpty) parts = parts.filter((p) => p !== '');
    return parts;
  };
  const rows = split(text, rowDelims).map((r) => split(r, colDelims));
  const width = Math.max(...rows.map((r) => r.length));
  const g = new Grid(rows.length, width, new Array(rows.length * width).fill(pad));
  rows.forEach((r, i) => r.forEach((v, j) => g.set(i, j, v)));
  return g;
}

