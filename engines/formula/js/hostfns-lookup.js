// Host functions of lookup and reference: the LOOKUP family, MATCH and XMATCH,
// CHOOSE, SWITCH, IFNA, SINGLE, OFFSET, ROW and COLUMN and their counts, the
// reference information functions, INDIRECT, and the nested dynamic arrays.

import { K, KError, Grid, Ref, err, kindOf } from './values.js';
import { num, int, bool, check, fail, guard } from './coerce.js';
import { lookupEquals, lookupOrder, compareValues, wildcard, approxEqual } from './compare.js';
import { broadcast } from './hostargs.js';
import { sequence, filter, unique, sort } from './arrays.js';
import { MAX_ROW, MAX_COL } from './parse.js';

const norm = (v) => {
  switch (typeof v) {
    case 'number': return 'n' + Number(v.toPrecision(15));
    case 'string': return 's' + v.toLowerCase();
    case 'boolean': return 'b' + v;
    default: return v instanceof KError ? 'e' + v.k : null;
  }
};

/** Index of `line` (a column when vertical) of a grid: normalised value to first position. */
function lineIndex(grid, line, vertical) {
  grid.indexes ??= new Map();
  const key = (vertical ? 'c' : 'r') + line;
  let idx = grid.indexes.get(key);
  if (!idx) {
    idx = new Map();
    const n = vertical ? grid.rows : grid.cols;
    for (let i = 0; i < n; i++) {
      const k = norm(vertical ? grid.get(i, line) : grid.get(line, i));
      if (k !== null && !idx.has(k)) idx.set(k, i);
    }
    grid.indexes.set(key, idx);
  }
  return idx;
}

function exactFind(grid, line, vertical, key, wild = true) {
  if (key === null || key === undefined) key = 0;
  const n = vertical ? grid.rows : grid.cols;
  const at = (i) => (vertical ? grid.get(i, line) : grid.get(line, i));
  if ((wild && typeof key === 'string' && wildcard(key)) || n < 16) {
    for (let i = 0; i < n; i++) {
      const item = at(i);
      if (wild ? lookupEquals(key, item) : sameKindEqual(key, item)) return i;
    }
    return -1;
  }
  const i = lineIndex(grid, line, vertical).get(norm(key));
  return i === undefined ? -1 : i;
}

function sameKindEqual(key, item) {
  if (item === null || item === undefined) return false;
  if (kindOf(key) !== kindOf(item)) return false;
  return compareValues(key, item) === 0;
}

/** Last position whose item is <= key (ascending) or >= key (descending); different kinds are skipped. */
function approxFind(n, at, key, descending = false) {
  let lo = 0, hi = n - 1, found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    let m = mid;
    while (m >= lo && lookupOrder(key, at(m)) === -999) m--;
    if (m < lo) {
      lo = mid + 1;
      continue;
    }
    const c = lookupOrder(key, at(m));
    if (descending ? c <= 0 : c >= 0) {
      found = m;
      lo = mid + 1;
    } else {
      hi = m - 1;
    }
  }
  return found;
}

function vhlookup(vertical) {
  return {
    min: 3, max: 4,
    call(ctx, args) {
      const table = args[1].grid();
      return broadcast(ctx, [args[0], ...args.slice(2)], (c, a) => {
        const key = a[0];
        if (key instanceof KError) return key;
        const idx = Math.trunc(num(a[1]));
        const approx = a.length > 2 ? bool(a[2]) : true;
        if (idx < 1) fail(K.VALUE);
        if (idx > (vertical ? table.cols : table.rows)) fail(K.REF);
        const n = vertical ? table.rows : table.cols;
        const at = (i) => (vertical ? table.get(i, 0) : table.get(0, i));
        const i = approx ? approxFind(n, at, key) : exactFind(table, 0, vertical, key);
        if (i < 0) fail(K.NA);
        return vertical ? table.get(i, idx - 1) : table.get(idx - 1, i);
      }, [0]);
    },
  };
}

function vector(g) {
  if (g.rows !== 1 && g.cols !== 1) return null;
  return g;
}

function matchIn(g, key, type) {
  const n = g.data.length;
  if (type === 0) {
    const i = exactFind(g.cols === 1 ? g : new Grid(n, 1, g.data), 0, true, key);
    return i;
  }
  return approxFind(n, (i) => g.data[i], key, type < 0);
}

function xmatchIn(g, key, mode, search) {
  const n = g.data.length;
  const at = (i) => g.data[i];
  if (search === 2 || search === -2) {
    const i = approxFind(n, at, key, search === -2);
    if (mode === 0 || mode === 2) return i >= 0 && sameKindEqual(key, at(i)) ? i : -1;
    if (mode === -1) return search === 2 ? i : i >= 0 && compareValues(at(i), key) === 0 ? i : -1;
    if (mode === 1) {
      if (i >= 0 && compareValues(at(i), key) === 0) return i;
      return search === 2 ? (i + 1 < n ? i + 1 : -1) : i;
    }
  }
  const order = search === -1 ? [...Array(n).keys()].reverse() : [...Array(n).keys()];
  if (mode === 0) {
    if (search === 1 && g.cols === 1) return exactFind(g, 0, true, key, false);
    return order.find((i) => sameKindEqual(key, at(i))) ?? -1;
  }
  if (mode === 2) return order.find((i) => lookupEquals(key, at(i))) ?? -1;
  let best = -1;
  for (const i of order) {
    const item = at(i);
    if (item === null || kindOf(item) !== kindOf(key)) continue;
    const c = compareValues(item, key);
    if (c === 0) return i;
    if ((mode === -1 && c < 0) || (mode === 1 && c > 0)) {
      if (best < 0 || (mode === -1 ? compareValues(item, at(best)) > 0 : compareValues(item, at(best)) < 0)) best = i;
    }
  }
  return best;
}

function optNum(args, i, def) {
  return i < args.length && !args[i].missing ? Math.trunc(num(args[i].value())) : def;
}

const lookups = {
  VLOOKUP: vhlookup(true),
  HLOOKUP: vhlookup(false),
  MATCH: {
    min: 2, max: 3,
    call(ctx, args) {
      const g = vector(args[1].grid());
      const type = guard(() => optNum(args, 2, 1))();
      if (type instanceof KError) return type;
      return broadcast(ctx, [args[0]], (c, a) => {
        if (!g) fail(K.NA);
        if (a[0] instanceof KError) return a[0];
        const i = matchIn(g, a[0], Math.sign(type));
        if (i < 0) fail(K.NA);
        return i + 1;
      });
    },
  },
  XMATCH: {
    min: 2, max: 4,
    call(ctx, args) {
      const g = vector(args[1].grid());
      return broadcast(ctx, [args[0]], (c, a) => {
        if (!g) fail(K.VALUE);
        const mode = optNum(args, 2, 0), search = optNum(args, 3, 1);
        check([0, -1, 1, 2].includes(mode) && [1, -1, 2, -2].includes(search), K.VALUE);
        if (a[0] instanceof KError) return a[0];
        const i = xmatchIn(g, a[0], mode, search);
        if (i < 0) fail(K.NA);
        return i + 1;
      });
    },
  },
  XLOOKUP: {
    min: 3, max: 6,
    call(ctx, args) {
      const look = vector(args[1].grid());
      const ret = args[2].grid();
      return guard(() => {
        if (!look) fail(K.VALUE);
        const vertical = look.cols === 1 && look.rows > 1 ? true : look.rows === 1 && look.cols > 1 ? false : ret.cols === 1;
        if ((vertical ? ret.rows : ret.cols) !== look.data.length) fail(K.VALUE);
        const mode = optNum(args, 4, 0), search = optNum(args, 5, 1);
        check([0, -1, 1, 2].includes(mode) && [1, -1, 2, -2].includes(search), K.VALUE);
        const key = args[0].value();
        if (key instanceof KError) return key;
        const i = xmatchIn(look, key, mode, search);
        if (i < 0) return args.length > 3 && !args[3].missing ? args[3].any() : err(K.NA);
        if (vertical) return ret.cols === 1 ? ret.get(i, 0) : new Grid(1, ret.cols, ret.data.slice(i * ret.cols, (i + 1) * ret.cols));
        if (ret.rows === 1) return ret.get(0, i);
        const col = new Grid(ret.rows, 1);
        for (let r = 0; r < ret.rows; r++) col.data[r] = ret.get(r, i);
        return col;
      })();
    },
  },
  LOOKUP: {
    min: 2, max: 3,
    call(ctx, args) {
      let look = args[1].grid();
      let result = args.length > 2 ? args[2].grid() : null;
      if (!result && look.rows > 1 && look.cols > 1) {
        const byRow = look.cols > look.rows;
        const first = byRow ? new Grid(1, look.cols, look.data.slice(0, look.cols)) : new Grid(look.rows, 1, look.data.filter((_, i) => i % look.cols === 0));
        result = byRow ? new Grid(1, look.cols, look.data.slice((look.rows - 1) * look.cols)) : new Grid(look.rows, 1, look.data.filter((_, i) => i % look.cols === look.cols - 1));
        look = first;
      }
      return broadcast(ctx, [args[0]], (c, a) => {
        if (a[0] instanceof KError) return a[0];
        const i = approxFind(look.data.length, (k) => look.data[k], a[0]);
        if (i < 0) fail(K.NA);
        const r = result ?? look;
        if (i >= r.data.length) fail(K.NA);
        return r.data[i];
      });
    },
  },
};

function sameValue(a, b) {
  if (kindOf(a) !== kindOf(b)) return false;
  if (typeof a === 'number') return approxEqual(a, b);
  return compareValues(a, b) === 0;
}

const control = {
  CHOOSE: {
    min: 2, max: 255,
    call(ctx, args) {
      const i = args[0].value();
      if (i instanceof KError) return i;
      const k = guard(() => Math.trunc(num(i)))();
      if (k instanceof KError) return k;
      if (k < 1 || k >= args.length) return err(K.VALUE);
      return args[k].missing ? 0 : args[k].raw();
    },
  },
  SWITCH: {
    min: 3, max: 254,
    call(ctx, args) {
      const v = args[0].value();
      if (v instanceof KError) return v;
      let i = 1;
      for (; i + 1 < args.length; i += 2) {
        const c = args[i].value();
        if (c instanceof KError) return c;
        if (sameValue(v, c)) return args[i + 1].raw();
      }
      return i < args.length ? args[i].raw() : err(K.NA);
    },
  },
  IFNA: {
    min: 2, max: 2,
    call(ctx, args) {
      const v = args[0].any();
      const isNa = (x) => x instanceof KError && x.k === K.NA;
      if (v instanceof Grid) {
        if (!v.data.some(isNa)) return v;
        const alt = args[1].value();
        return v.map((x) => (isNa(x) ? alt : x));
      }
      return isNa(v) ? (args[1].missing ? 0 : args[1].raw()) : v;
    },
  },
};

function offsetRef(ref, rows, cols, h, w) {
  let top = ref.r1 + rows, left = ref.c1 + cols;
  let bottom, right;
  if (h > 0) bottom = top + h - 1;
  else {
    bottom = top;
    top = top + h + 1;
  }
  if (w > 0) right = left + w - 1;
  else {
    right = left;
    left = left + w + 1;
  }
  if (top < 1 || left < 1 || bottom > MAX_ROW || right > MAX_COL) return err(K.REF);
  return new Ref(ref.sheet, top, left, bottom, right);
}

const references = {
  OFFSET: {
    min: 3, max: 5, volatile: true,
    call(ctx, args) {
      const ref = args[0].ref();
      if (!ref) {
        const v = args[0].raw();
        return v instanceof KError ? v : err(K.VALUE);
      }
      return guard(() => {
        const rows = int(args[1].value()), cols = int(args[2].value());
        const h = optNum(args, 3, ref.rows), w = optNum(args, 4, ref.cols);
        if (h === 0 || w === 0) fail(K.REF);
        return offsetRef(ref, rows, cols, h, w);
      })();
    },
  },
  ROW: {
    min: 0, max: 1,
    call(ctx, args) {
      if (!args.length || args[0].missing) return ctx.row;
      const r = args[0].ref();
      if (!r) return err(K.VALUE);
      if (r.rows === 1) return r.r1;
      return new Grid(r.rows, 1, Array.from({ length: r.rows }, (_, i) => r.r1 + i));
    },
  },
  COLUMN: {
    min: 0, max: 1,
    call(ctx, args) {
      if (!args.length || args[0].missing) return ctx.col;
      const r = args[0].ref();
      if (!r) return err(K.VALUE);
      if (r.cols === 1) return r.c1;
      return new Grid(1, r.cols, Array.from({ length: r.cols }, (_, i) => r.c1 + i));
    },
  },
  ROWS: {
    min: 1, max: 1,
    call(ctx, args) {
      const r = args[0].ref();
      if (r) return r.rows;
      const v = args[0].raw();
      return v instanceof Grid ? v.rows : v instanceof KError ? v : 1;
    },
  },
  COLUMNS: {
    min: 1, max: 1,
    call(ctx, args) {
      const r = args[0].ref();
      if (r) return r.cols;
      const v = args[0].raw();
      return v instanceof Grid ? v.cols : v instanceof KError ? v : 1;
    },
  },
  ISREF: { min: 1, max: 1, call: (ctx, args) => args[0].ref() !== null },
  TYPE: {
    min: 1, max: 1,
    call(ctx, args) {
      const r = args[0].ref();
      if (r && !r.single) return 64;
      const v = args[0].any();
      if (v instanceof Grid) return 64;
      if (v instanceof KError) return 16;
      if (typeof v === 'string') return 2;
      if (typeof v === 'boolean') return 4;
      return 1;
    },
  },
  ISFORMULA: {
    min: 1, max: 1,
    call(ctx, args) {
      const r = args[0].ref();
      if (!r) return err(K.VALUE);
      return ctx.cellFormula(r.sheet, r.r1, r.c1) !== null;
    },
  },
  FORMULATEXT: {
    min: 1, max: 1,
    call(ctx, args) {
      const r = args[0].ref();
      if (!r) return err(K.NA);
      return ctx.cellFormula(r.sheet, r.r1, r.c1) ?? err(K.NA);
    },
  },
  INDIRECT: {
    min: 1, max: 2, volatile: true,
    call(ctx, args) {
      const t = args[0].value();
      if (t instanceof KError) return t;
      const a1 = args.length > 1 && !args[1].missing ? guard(() => bool(args[1].value()))() : true;
      if (a1 instanceof KError) return a1;
      return ctx.parseRef(String(t), a1) ?? err(K.REF);
    },
  },
  SINGLE: {
    min: 1, max: 1,
    call(ctx, args) {
      const raw = args[0].raw();
      if (raw instanceof Ref) {
        if (raw.single) return raw;
        if (raw.c1 === raw.c2 && ctx.row >= raw.r1 && ctx.row <= raw.r2) return new Ref(raw.sheet, ctx.row, raw.c1);
        if (raw.r1 === raw.r2 && ctx.col >= raw.c1 && ctx.col <= raw.c2) return new Ref(raw.sheet, raw.r1, ctx.col);
        return err(K.VALUE);
      }
      if (raw instanceof Grid) return raw.data[0];
      return raw;
    },
  },
};

const dynamic = {
  SEQUENCE: {
    min: 1, max: 4,
    call: (ctx, args) => guard(() => sequence(args.map((a) => (a.missing ? undefined : a.value()))))(),
  },
  FILTER: {
    min: 2, max: 3,
    call: (ctx, args) => guard(() => {
      const g = args[0].grid(), inc = args[1].grid();
      const ifEmpty = args.length > 2 && !args[2].missing ? args[2].any() : undefined;
      return filter(g, inc, ifEmpty);
    })(),
  },
  UNIQUE: {
    min: 1, max: 3,
    call: (ctx, args) => guard(() => unique(args[0].grid(), optBool(args, 1), optBool(args, 2)))(),
  },
  SORT: {
    min: 1, max: 4,
    call: (ctx, args) => guard(() => sort(args[0].grid(), optNum(args, 1, 1), optNum(args, 2, 1), optBool(args, 3)))(),
  },
};

function optBool(args, i) {
  return i < args.length && !args[i].missing ? bool(args[i].value()) : false;
}

export const LOOKUP_FUNCTIONS = { ...lookups, ...control, ...references, ...dynamic };
