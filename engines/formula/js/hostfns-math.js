// Host functions of arithmetic and statistics: rounding to multiples, random
// numbers, sums of squares, the A-variants of MIN, MAX and AVERAGE, GCD, LCM,
// factorials, CONVERT, XOR, and the matrix and stacking functions.

import { K, KError } from './values.js';
import { num, bool, opt, check, fail, finite, Unsupported } from './coerce.js';
import { textToLogical } from './compare.js';
import { scalarFn } from './hostargs.js';
import { convert } from './convert.js';
import { mmult, transpose, stack, frequency, trend } from './arrays.js';

function snap(x) {
  return Number(x.toPrecision(15));
}

function ceilTo(x, sig) {
  if (sig === 0 || x === 0) return 0;
  return Math.ceil(snap(x / sig)) * sig;
}
function floorTo(x, sig) {
  return Math.floor(snap(x / sig)) * sig;
}

const ROUNDING = {
  CEILING: scalarFn(1, 2, (c, a) => {
    const x = num(a[0]), s = opt(a, 1, x < 0 ? -1 : 1, num);
    if (x > 0 && s < 0) fail(K.NUM_ERR);
    if (s === 0) return 0;
    return s < 0 ? -ceilTo(-x, -s) : ceilTo(x, s);
  }),
  FLOOR: scalarFn(1, 2, (c, a) => {
    const x = num(a[0]), s = opt(a, 1, x < 0 ? -1 : 1, num);
    if (x > 0 && s < 0) fail(K.NUM_ERR);
    if (s === 0) return x === 0 ? 0 : fail(K.DIV0);
    return s < 0 ? -floorTo(-x, -s) : floorTo(x, s);
  }),
  'CEILING.MATH': scalarFn(1, 3, (c, a) => {
    const x = num(a[0]), s = Math.abs(opt(a, 1, 1, num)), mode = opt(a, 2, 0, num);
    if (s === 0) return 0;
    return x < 0 && mode !== 0 ? -ceilTo(-x, s) : ceilTo(x, s);
  }),
  'FLOOR.MATH': scalarFn(1, 3, (c, a) => {
    const x = num(a[0]), s = Math.abs(opt(a, 1, 1, num)), mode = opt(a, 2, 0, num);
    if (s === 0) return 0;
    return x < 0 && mode !== 0 ? -floorTo(-x, s) : floorTo(x, s);
  }),
  'CEILING.PRECISE': scalarFn(1, 2, (c, a) => {
    const s = Math.abs(opt(a, 1, 1, num));
    return s === 0 ? 0 : ceilTo(num(a[0]), s);
  }),
  'ISO.CEILING': scalarFn(1, 2, (c, a) => {
    const s = Math.abs(opt(a, 1, 1, num));
    return s === 0 ? 0 : ceilTo(num(a[0]), s);
  }),
  'FLOOR.PRECISE': scalarFn(1, 2, (c, a) => {
    const s = Math.abs(opt(a, 1, 1, num));
    return s === 0 ? 0 : floorTo(num(a[0]), s);
  }),
  MROUND: scalarFn(2, 2, (c, a) => {
    const x = num(a[0]), m = num(a[1]);
    if (m === 0) return 0;
    if ((x > 0 && m < 0) || (x < 0 && m > 0)) fail(K.NUM_ERR);
    const q = snap(Math.abs(x / m));
    return Math.sign(x / m) * Math.floor(q + 0.5) * m;
  }),
};

function fact(n) {
  n = Math.trunc(n);
  check(n >= 0 && n <= 170);
  let f = 1;
  for (let i = 2; i <= n; i++) f *= i;
  return f;
}

function combin(n, k) {
  n = Math.trunc(n);
  k = Math.trunc(k);
  check(n >= 0 && k >= 0 && k <= n);
  k = Math.min(k, n - k);
  let c = 1;
  for (let i = 1; i <= k; i++) c = (c * (n - k + i)) / i;
  return finite(c < 2 ** 53 ? Math.round(c) : c);
}

function permut(n, k) {
  n = Math.trunc(n);
  k = Math.trunc(k);
  check(n >= 0 && k >= 0 && k <= n);
  let p = 1;
  for (let i = 0; i < k; i++) p *= n - i;
  return finite(p);
}

function gcd2(a, b) {
  while (b) [a, b] = [b, a % b];
  return a;
}

/** Numbers of arguments with SUM's rules (ranges: numbers only; direct: converted). */
function numbersOf(args) {
  const out = [];
  for (const a of args) {
    const { list, range } = a.values();
    for (const v of list) {
      if (v instanceof KError) throw v;
      if (range) {
        if (typeof v === 'number') out.push(v);
      } else if (!a.missing) {
        out.push(num(v));
      }
    }
  }
  return out;
}

/** Values for MAXA, MINA and AVERAGEA: in ranges text counts 0 and logicals 1 or 0. */
function numbersA(args) {
  const out = [];
  for (const a of args) {
    const { list, range } = a.values();
    for (const v of list) {
      if (v instanceof KError) throw v;
      if (v === null || v === undefined) continue;
      if (range) out.push(typeof v === 'number' ? v : typeof v === 'boolean' ? (v ? 1 : 0) : 0);
      else out.push(num(v));
    }
  }
  return out;
}

function guarded(f) {
  return (ctx, args) => {
    try {
      const v = f(ctx, args);
      return typeof v === 'number' ? finite(v) : v;
    } catch (e) {
      if (e instanceof KError) return e;
      throw e;
    }
  };
}

/** Pairs of two equally sized arrays where both are numbers. */
function pairs(args) {
  const a = args[0].grid(), b = args[1].grid();
  if (a.rows * a.cols !== b.rows * b.cols) fail(K.NA);
  const out = [];
  for (let i = 0; i < a.data.length; i++) {
    const x = a.data[i], y = b.data[i];
    if (x instanceof KError) throw x;
    if (y instanceof KError) throw y;
    if (typeof x === 'number' && typeof y === 'number') out.push([x, y]);
  }
  return out;
}

export const MATH_FUNCTIONS = {
  ...ROUNDING,
  RAND: { min: 0, max: 0, volatile: true, call: (ctx, args, node) => ctx.random(node.pos) },
  RANDBETWEEN: {
    min: 2, max: 2, volatile: true,
    call: (ctx, args, node) => guarded(() => {
      const lo = Math.ceil(num(args[0].value())), hi = Math.floor(num(args[1].value()));
      check(lo <= hi);
      return lo + Math.floor(ctx.random(node.pos) * (hi - lo + 1));
    })(ctx, args),
  },
  SUMSQ: { min: 1, max: 255, call: guarded((c, args) => numbersOf(args).reduce((s, x) => s + x * x, 0)) },
  DEVSQ: {
    min: 1, max: 255,
    call: guarded((c, args) => {
      const xs = numbersOf(args);
      if (!xs.length) fail(K.NUM_ERR);
      const m = xs.reduce((s, x) => s + x, 0) / xs.length;
      return xs.reduce((s, x) => s + (x - m) * (x - m), 0);
    }),
  },
  MAXA: { min: 1, max: 255, call: guarded((c, args) => { const xs = numbersA(args); return xs.length ? Math.max(...xs) : 0; }) },
  MINA: { min: 1, max: 255, call: guarded((c, args) => { const xs = numbersA(args); return xs.length ? Math.min(...xs) : 0; }) },
  AVERAGEA: {
    min: 1, max: 255,
    call: guarded((c, args) => {
      const xs = numbersA(args);
      if (!xs.length) fail(K.DIV0);
      return xs.reduce((s, x) => s + x, 0) / xs.length;
    }),
  },
  SUMX2MY2: { min: 2, max: 2, call: guarded((c, args) => pairs(args).reduce((s, [x, y]) => s + x * x - y * y, 0)) },
  SUMX2PY2: { min: 2, max: 2, call: guarded((c, args) => pairs(args).reduce((s, [x, y]) => s + x * x + y * y, 0)) },
  SUMXMY2: { min: 2, max: 2, call: guarded((c, args) => pairs(args).reduce((s, [x, y]) => s + (x - y) * (x - y), 0)) },
  GCD: {
    min: 1, max: 255,
    call: guarded((c, args) => numbersOf(args).reduce((g, x) => {
      check(x >= 0);
      return gcd2(g, Math.trunc(x));
    }, 0)),
  },
  LCM: {
    min: 1, max: 255,
    call: guarded((c, args) => numbersOf(args).reduce((l, x) => {
      check(x >= 0);
      x = Math.trunc(x);
      if (l === 0 || x === 0) return 0;
      return (l / gcd2(l, x)) * x;
    }, 1)),
  },
  FACT: scalarFn(1, 1, (c, a) => fact(num(a[0]))),
  COMBIN: scalarFn(2, 2, (c, a) => combin(num(a[0]), num(a[1]))),
  PERMUT: scalarFn(2, 2, (c, a) => permut(num(a[0]), num(a[1]))),
  CONVERT: scalarFn(3, 3, (c, a) => {
    const from = a[1], to = a[2];
    if (typeof from !== 'string' || typeof to !== 'string') fail(K.NA);
    const v = convert(num(a[0]), from, to);
    if (v === null) fail(K.NA);
    return v;
  }),
  XOR: {
    min: 1, max: 254,
    call: guarded((c, args) => {
      let any = false, odd = false;
      for (const a of args) {
        const { list, range } = a.values();
        for (const v of list) {
          if (v instanceof KError) throw v;
          let b;
          if (typeof v === 'number' || typeof v === 'boolean') b = typeof v === 'number' ? v !== 0 : v;
          else if (!range && typeof v === 'string') {
            const l = textToLogical(v);
            if (l < 0) fail(K.VALUE);
            b = l === 1;
          } else continue;
          any = true;
          if (b) odd = !odd;
        }
      }
      if (!any) fail(K.VALUE);
      return odd;
    }),
  },
  MMULT: { min: 2, max: 2, call: guarded((c, args) => mmult(args[0].grid(), args[1].grid())) },
  TRANSPOSE: { min: 1, max: 1, call: guarded((c, args) => transpose(args[0].grid())) },
  VSTACK: { min: 1, max: 254, call: guarded((c, args) => stack(args.map((a) => a.grid()), true)) },
  HSTACK: { min: 1, max: 254, call: guarded((c, args) => stack(args.map((a) => a.grid()), false)) },
  FREQUENCY: { min: 2, max: 2, call: guarded((c, args) => frequency(args[0].grid(), args[1].grid())) },
  TREND: {
    min: 1, max: 4,
    call: guarded((c, args) => {
      const get = (i) => (i < args.length && !args[i].missing ? args[i].grid() : null);
      const useConst = args.length > 3 && !args[3].missing ? bool(args[3].value()) : true;
      const xs = get(1);
      if (xs && xs.rows > 1 && xs.cols > 1) throw new Unsupported('TREND over several variables');
      return trend(args[0].grid(), xs, get(2), useConst);
    }),
  },
};

