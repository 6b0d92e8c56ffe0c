// The scalar functions the kernel hands to the host by number: the number is the
// position in SCALAR_NAMES, from 1.

import { K, KError, err, numberText } from './values.js';
import { num, int, str, bool, opt, finite, check, fail, guard } from './coerce.js';
import { dateSerial, serialDate, weekday, timeOfDay, serialOfDate } from './dates.js';
import { normCdf, normPdf, normInv, poisson, binomial } from './distributions.js';
import { formatCode } from './format.js';
import { numberString } from './numberstring.js';

export const SCALAR_NAMES = [
  'LEN', 'LEFT', 'RIGHT', 'MID', 'LOWER', 'UPPER', 'TRIM', 'CLEAN', 'EXACT', 'REPT', 'FIND', 'SUBSTITUTE',
  'EXP', 'LN', 'LOG', 'LOG10', 'SIN', 'COS', 'TAN', 'ASIN', 'ACOS', 'ATAN', 'DATE', 'YEAR', 'MONTH', 'DAY',
  'HOUR', 'MINUTE', 'SECOND', 'WEEKDAY', 'PMT', 'PV', 'FV', 'NPER', 'RATE', 'IPMT', 'PPMT', 'EFFECT',
  'NOMINAL', 'SLN', 'SYD', 'DDB', 'RRI', 'PDURATION', 'BITAND', 'BITOR', 'BITXOR', 'BITLSHIFT', 'BITRSHIFT',
  'DELTA', 'GESTEP', 'DEC2BIN', 'DEC2OCT', 'DEC2HEX', 'BIN2DEC', 'OCT2DEC', 'HEX2DEC', 'BIN2OCT', 'BIN2HEX',
  'OCT2BIN', 'OCT2HEX', 'HEX2BIN', 'HEX2OCT', 'DECIMAL', 'BASE', 'NORM.DIST', 'NORM.S.DIST', 'NORM.INV',
  'NORM.S.INV', 'EXPON.DIST', 'POISSON.DIST', 'BINOM.DIST', 'WEIBULL.DIST', 'CONFIDENCE.NORM', 'STANDARDIZE',
  'NORMDIST', 'NORMSDIST', 'NORMINV', 'NORMSINV', 'EXPONDIST', 'POISSON', 'BINOMDIST', 'WEIBULL',
  'CONFIDENCE', 'FIXED', 'TEXT', 'NOW', 'TODAY', 'DAYS', 'NUMBERSTRING', 'ADDRESS', 'INDIRECT',
];

const MAX_TEXT = 32767;

function text(s) {
  if (s.length > MAX_TEXT) fail(K.VALUE);
  return s;
}

// Financial helpers with the usual sign convention (money paid out is negative).
// Growth factors go through log1p and expm1 so small rates keep every digit.
const growth = (r, n) => Math.exp(n * Math.log1p(r));
const growthMinusOne = (r, n) => Math.expm1(n * Math.log1p(r));

export function fvOf(r, n, pmt, pv, type) {
  if (r === 0) return -(pv + pmt * n);
  return -(pv * growth(r, n) + (pmt * (1 + r * type) * growthMinusOne(r, n)) / r);
}
export function pmtOf(r, n, pv, fv, type) {
  if (r === 0) return -(pv + fv) / n;
  return -(r * (fv + pv * growth(r, n))) / ((1 + r * type) * growthMinusOne(r, n));
}
function pvOf(r, n, pmt, fv, type) {
  if (r === 0) return -(fv + pmt * n);
  return -(fv + (pmt * (1 + r * type) * growthMinusOne(r, n)) / r) / growth(r, n);
}
function ipmtOf(r, per, n, pv, fv, type) {
  check(per >= 1 && per <= n);
  const pmt = pmtOf(r, n, pv, fv, type);
  if (type === 1 && per === 1) return 0;
  let ip = fvOf(r, per - 1, pmt, pv, type) * r;
  if (type === 1) ip /= 1 + r;
  return ip;
}

function rateOf(n, pmt, pv, fv, type, guess) {
  let r = guess;
  for (let i = 0; i < 100; i++) {
    let f, df;
    if (Math.abs(r) < 1e-12) {
      f = pv + pmt * n + fv;
      df = pv * n + pmt * ((n * (n - 1)) / 2 + type * n);
    } else {
      const g = growth(r, n), gm1 = growthMinusOne(r, n), dg = n * growth(r, n - 1);
      f = pv * g + (pmt * (1 + r * type) * gm1) / r + fv;
      df = pv * dg + pmt * ((type * gm1) / r + ((1 + r * type) * (dg * r - gm1)) / (r * r));
    }
    if (!Number.isFinite(f) || !Number.isFinite(df) || df === 0) break;
    const next = r - f / df;
    if (next <= -1) break;
    if (Math.abs(next - r) <= 1e-15 * Math.max(1, Math.abs(next))) return next;
    r = next;
  }
  return fail(K.NUM_ERR);
}

function ddb(cost, salvage, life, period, factor) {
  check(cost >= 0 && salvage >= 0 && life > 0 && period > 0 && period <= life && factor > 0);
  const rate = Math.min(factor / life, 1);
  const old = rate === 1 ? (period === 1 ? cost : 0) : cost * Math.pow(1 - rate, period - 1);
  const now = cost * Math.pow(1 - rate, period);
  const d = now < salvage ? old - salvage : old - now;
  return d < 0 ? 0 : d;
}

// Base conversions with ten-digit two's complement for negatives.
const RADIX_LIMIT = { 2: 512, 8: 536870912, 16: 549755813888 };

function fromRadix(v, radix) {
  const s = (typeof v === 'number' ? String(v) : str(v)).trim().toUpperCase();
  if (s === '') return 0;
  check(s.length <= 10 && new RegExp(`^[${'0123456789ABCDEF'.slice(0, radix)}]+$`).test(s));
  let n = parseInt(s, radix);
  if (s.length === 10 && n >= RADIX_LIMIT[radix]) n -= 2 * RADIX_LIMIT[radix];
  return n;
}

function toRadix(n, radix, places) {
  n = Math.trunc(n);
  const lim = RADIX_LIMIT[radix];
  check(n >= -lim && n < lim);
  if (n < 0) return (n + 2 * lim).toString(radix).toUpperCase().padStart(10, radix === 2 ? '1' : '7');
  let s = n.toString(radix).toUpperCase();
  if (places !== undefined) {
    const p = Math.trunc(num(places));
    check(p >= 1 && p <= 10 && s.length <= p);
    s = s.padStart(p, '0');
  }
  return s;
}

function bits(v) {
  const n = num(v);
  check(n >= 0 && n < 2 ** 48 && Math.trunc(n) === n);
  return BigInt(n);
}

function expon(x, lambda, cum) {
  check(x >= 0 && lambda > 0);
  return cum ? -Math.expm1(-lambda * x) : lambda * Math.exp(-lambda * x);
}
function weibull(x, alpha, beta, cum) {
  check(x >= 0 && alpha > 0 && beta > 0);
  const t = Math.pow(x / beta, alpha);
  return cum ? -Math.expm1(-t) : (alpha / Math.pow(beta, alpha)) * Math.pow(x, alpha - 1) * Math.exp(-t);
}
function normDist(x, mean, sd, cum) {
  check(sd > 0);
  const z = (x - mean) / sd;
  return cum ? normCdf(z) : normPdf(z) / sd;
}
function normInvOf(p, mean, sd) {
  check(p > 0 && p < 1 && sd > 0);
  return normInv(p) * sd + mean;
}
function poissonOf(x, mean, cum) {
  x = Math.trunc(x);
  check(x >= 0 && mean >= 0);
  return poisson(x, mean, cum);
}
function binomOf(k, n, p, cum) {
  k = Math.trunc(k);
  n = Math.trunc(n);
  check(k >= 0 && k <= n && p >= 0 && p <= 1);
  return binomial(k, n, p, cum);
}
function confidence(alpha, sd, size) {
  size = Math.trunc(size);
  check(alpha > 0 && alpha < 1 && sd > 0 && size >= 1);
  return (normInv(1 - alpha / 2) * sd) / Math.sqrt(size);
}

function fixed(x, decimals, noCommas) {
  decimals = Math.trunc(decimals);
  check(decimals <= 127, K.VALUE);
  const f = 10 ** Math.abs(decimals);
  const scaled = Number((Math.abs(x) * (decimals >= 0 ? f : 1 / f)).toPrecision(15));
  let r = Math.floor(scaled + 0.5);
  r = decimals >= 0 ? r / f : r * f;
  let s = r.toFixed(Math.max(0, decimals));
  if (!noCommas) {
    const [i, d] = s.split('.');
    s = i.replace(/\B(?=(\d{3})+(?!\d))/g, ',') + (d !== undefined ? '.' + d : '');
  }
  return (x < 0 && r !== 0 ? '-' : '') + s;
}

export function columnName(c) {
  let s = '';
  for (; c > 0; c = Math.floor((c - 1) / 26)) s = String.fromCharCode(65 + ((c - 1) % 26)) + s;
  return s;
}

export function quoteSheet(name) {
  return /^[A-Za-z_\u0080-\uffff][\w.\u0080-\uffff]*$/.test(name) && !/^[A-Za-z]{1,3}\d+$/.test(name)
    ? name
    : `'${name.replace(/'/g, "''")}'`;
}

function address(row, col, abs, a1, sheet) {
  row = Math.trunc(row);
  col = Math.trunc(col);
  check(row >= 1 && row <= 1048576 && col >= 1 && col <= 16384, K.VALUE);
  check(abs >= 1 && abs <= 4, K.VALUE);
  let ref;
  if (a1) {
    const cr = abs === 1 || abs === 3 ? '$' : '';
    const rr = abs === 1 || abs === 2 ? '$' : '';
    ref = `${cr}${columnName(col)}${rr}${row}`;
  } else {
    const r = abs === 1 || abs === 2 ? `R${row}` : `R[${row}]`;
    const c = abs === 1 || abs === 3 ? `C${col}` : `C[${col}]`;
    ref = r + c;
  }
  return sheet === null || sheet === undefined ? ref : `${quoteSheet(str(sheet))}!${ref}`;
}

function dateParts(v, ctx) {
  const n = num(v, ctx.date1904);
  check(n >= 0);
  return serialDate(n, ctx.date1904);
}

function timeParts(v, ctx) {
  const n = num(v, ctx.date1904);
  check(n >= 0);
  const s = timeOfDay(n);
  return { h: Math.floor(s / 3600), m: Math.floor((s % 3600) / 60), s: s % 60 };
}

const WEEKDAY_START = { 1: [0, 1], 2: [1, 1], 3: [1, 0], 11: [1, 1], 12: [2, 1], 13: [3, 1], 14: [4, 1], 15: [5, 1], 16: [6, 1], 17: [0, 1] };

function sub(s, find, repl, inst) {
  if (find === '') return s;
  if (inst === undefined) return s.split(find).join(repl);
  let idx = -1;
  for (let i = 0; i < inst; i++) {
    idx = s.indexOf(find, idx + 1);
    if (idx < 0) return s;
  }
  return s.slice(0, idx) + repl + s.slice(idx + find.length);
}

function baseText(n, radix, min) {
  n = Math.trunc(n);
  radix = Math.trunc(radix);
  check(n >= 0 && n < 2 ** 53 && radix >= 2 && radix <= 36);
  let s = n.toString(radix).toUpperCase();
  if (min !== undefined) {
    min = Math.trunc(min);
    check(min >= 0 && min <= 255);
    s = s.padStart(min, '0');
  }
  return s;
}

function decimalOf(t, radix) {
  radix = Math.trunc(radix);
  check(radix >= 2 && radix <= 36);
  let s = t.trim().toUpperCase();
  if (radix === 16) s = s.replace(/^0X/, '');
  check(s.length <= 255);
  let v = 0;
  for (const c of s) {
    const d = parseInt(c, 36);
    check(!Number.isNaN(d) && d < radix);
    v = v * radix + d;
  }
  return finite(v);
}

/** @type {Array<(ctx: object, a: any[]) => any>} indexed by scalar number */
const IMPL = [
  null,
  /* LEN */ (c, a) => str(a[0]).length,
  /* LEFT */ (c, a) => {
    const n = opt(a, 1, 1, num);
    check(n >= 0, K.VALUE);
    return str(a[0]).slice(0, Math.trunc(n));
  },
  /* RIGHT */ (c, a) => {
    const n = Math.trunc(opt(a, 1, 1, num));
    check(n >= 0, K.VALUE);
    const s = str(a[0]);
    return n === 0 ? '' : s.slice(Math.max(0, s.length - n));
  },
  /* MID */ (c, a) => {
    const s = str(a[0]), st = Math.trunc(num(a[1])), n = Math.trunc(num(a[2]));
    check(st >= 1 && n >= 0, K.VALUE);
    return s.substr(st - 1, n);
  },
  /* LOWER */ (c, a) => str(a[0]).toLowerCase(),
  /* UPPER */ (c, a) => str(a[0]).toUpperCase(),
  /* TRIM */ (c, a) => str(a[0]).replace(/^ +| +$/g, '').replace(/ {2,}/g, ' '),
  /* CLEAN */ (c, a) => str(a[0]).replace(/[\x00-\x1f]/g, ''),
  /* EXACT */ (c, a) => str(a[0]) === str(a[1]),
  /* REPT */ (c, a) => {
    const n = Math.trunc(num(a[1]));
    check(n >= 0, K.VALUE);
    const s = str(a[0]);
    check(s.length * n <= MAX_TEXT, K.VALUE);
    return s.repeat(n);
  },
  /* FIND */ (c, a) => {
    const f = str(a[0]), s = str(a[1]), st = Math.trunc(opt(a, 2, 1, num));
    check(st >= 1 && st <= s.length + 1, K.VALUE);
    const i = s.indexOf(f, st - 1);
    check(i >= 0, K.VALUE);
    return i + 1;
  },
  /* SUBSTITUTE */ (c, a) => {
    const inst = a.length > 3 && a[3] !== null ? Math.trunc(num(a[3])) : undefined;
    if (inst !== undefined) check(inst >= 1, K.VALUE);
    return text(sub(str(a[0]), str(a[1]), str(a[2]), inst));
  },
  /* EXP */ (c, a) => finite(Math.exp(num(a[0]))),
  /* LN */ (c, a) => {
    const x = num(a[0]);
    check(x > 0);
    return Math.log(x);
  },
  /* LOG */ (c, a) => {
    const x = num(a[0]), b = opt(a, 1, 10, num);
    check(x > 0 && b > 0);
    if (b === 1) fail(K.DIV0);
    if (b === 10) return Math.log10(x);
    if (b === 2) return Math.log2(x);
    return Math.log(x) / Math.log(b);
  },
  /* LOG10 */ (c, a) => {
    const x = num(a[0]);
    check(x > 0);
    return Math.log10(x);
  },
  /* SIN */ (c, a) => Math.sin(num(a[0])),
  /* COS */ (c, a) => Math.cos(num(a[0])),
  /* TAN */ (c, a) => Math.tan(num(a[0])),
  /* ASIN */ (c, a) => {
    const x = num(a[0]);
    check(x >= -1 && x <= 1);
    return Math.asin(x);
  },
  /* ACOS */ (c, a) => {
    const x = num(a[0]);
    check(x >= -1 && x <= 1);
    return Math.acos(x);
  },
  /* ATAN */ (c, a) => Math.atan(num(a[0])),
  /* DATE */ (c, a) => {
    const s = dateSerial(num(a[0]), num(a[1]), num(a[2]), c.date1904);
    check(!Number.isNaN(s));
    return s;
  },
  /* YEAR */ (c, a) => dateParts(a[0], c).y,
  /* MONTH */ (c, a) => dateParts(a[0], c).m,
  /* DAY */ (c, a) => dateParts(a[0], c).d,
  /* HOUR */ (c, a) => timeParts(a[0], c).h,
  /* MINUTE */ (c, a) => timeParts(a[0], c).m,
  /* SECOND */ (c, a) => timeParts(a[0], c).s,
  /* WEEKDAY */ (c, a) => {
    const n = num(a[0], c.date1904);
    check(n >= 0);
    const t = Math.trunc(opt(a, 1, 1, num));
    const start = WEEKDAY_START[t];
    check(start !== undefined);
    const wd = weekday(n, c.date1904);
    return ((wd - start[0] + 7) % 7) + start[1];
  },
  /* PMT */ (c, a) => finite(pmtOf(num(a[0]), num(a[1]), num(a[2]), opt(a, 3, 0, num), opt(a, 4, 0, num) ? 1 : 0)),
  /* PV */ (c, a) => finite(pvOf(num(a[0]), num(a[1]), num(a[2]), opt(a, 3, 0, num), opt(a, 4, 0, num) ? 1 : 0)),
  /* FV */ (c, a) => finite(fvOf(num(a[0]), num(a[1]), num(a[2]), opt(a, 3, 0, num), opt(a, 4, 0, num) ? 1 : 0)),
  /* NPER */ (c, a) => {
    const r = num(a[0]), pmt = num(a[1]), pv = num(a[2]), fv = opt(a, 3, 0, num), type = opt(a, 4, 0, num) ? 1 : 0;
    if (r === 0) {
      if (pmt === 0) fail(K.DIV0);
      return finite(-(pv + fv) / pmt);
    }
    const q = (pmt * (1 + r * type) - fv * r) / (pmt * (1 + r * type) + pv * r);
    check(q > 0);
    return finite(Math.log(q) / Math.log1p(r));
  },
  /* RATE */ (c, a) => finite(rateOf(num(a[0]), num(a[1]), num(a[2]), opt(a, 3, 0, num), opt(a, 4, 0, num) ? 1 : 0, opt(a, 5, 0.1, num))),
  /* IPMT */ (c, a) => finite(ipmtOf(num(a[0]), num(a[1]), num(a[2]), num(a[3]), opt(a, 4, 0, num), opt(a, 5, 0, num) ? 1 : 0)),
  /* PPMT */ (c, a) => {
    const r = num(a[0]), per = num(a[1]), n = num(a[2]), pv = num(a[3]), fv = opt(a, 4, 0, num), type = opt(a, 5, 0, num) ? 1 : 0;
    return finite(pmtOf(r, n, pv, fv, type) - ipmtOf(r, per, n, pv, fv, type));
  },
  /* EFFECT */ (c, a) => {
    const r = num(a[0]), p = Math.trunc(num(a[1]));
    check(r > 0 && p >= 1);
    return finite(Math.pow(1 + r / p, p) - 1);
  },
  /* NOMINAL */ (c, a) => {
    const r = num(a[0]), p = Math.trunc(num(a[1]));
    check(r > 0 && p >= 1);
    return finite((Math.pow(1 + r, 1 / p) - 1) * p);
  },
  /* SLN */ (c, a) => {
    const life = num(a[2]);
    if (life === 0) fail(K.DIV0);
    return (num(a[0]) - num(a[1])) / life;
  },
  /* SYD */ (c, a) => {
    const cost = num(a[0]), salvage = num(a[1]), life = num(a[2]), per = num(a[3]);
    check(life > 0 && per > 0 && per <= life);
    return ((cost - salvage) * (life - per + 1) * 2) / (life * (life + 1));
  },
  /* DDB */ (c, a) => ddb(num(a[0]), num(a[1]), num(a[2]), num(a[3]), opt(a, 4, 2, num)),
  /* RRI */ (c, a) => {
    const n = num(a[0]), pv = num(a[1]), fv = num(a[2]);
    check(n > 0 && pv !== 0);
    return finite(Math.pow(fv / pv, 1 / n) - 1);
  },
  /* PDURATION */ (c, a) => {
    const r = num(a[0]), pv = num(a[1]), fv = num(a[2]);
    check(r > 0 && pv > 0 && fv > 0);
    return finite((Math.log(fv) - Math.log(pv)) / Math.log(1 + r));
  },
  /* BITAND */ (c, a) => Number(bits(a[0]) & bits(a[1])),
  /* BITOR */ (c, a) => Number(bits(a[0]) | bits(a[1])),
  /* BITXOR */ (c, a) => Number(bits(a[0]) ^ bits(a[1])),
  /* BITLSHIFT */ (c, a) => shift(bits(a[0]), Math.trunc(num(a[1]))),
  /* BITRSHIFT */ (c, a) => shift(bits(a[0]), -Math.trunc(num(a[1]))),
  /* DELTA */ (c, a) => (num(a[0]) === opt(a, 1, 0, num) ? 1 : 0),
  /* GESTEP */ (c, a) => (num(a[0]) >= opt(a, 1, 0, num) ? 1 : 0),
  /* DEC2BIN */ (c, a) => toRadix(num(a[0]), 2, a[1] ?? undefined),
  /* DEC2OCT */ (c, a) => toRadix(num(a[0]), 8, a[1] ?? undefined),
  /* DEC2HEX */ (c, a) => toRadix(num(a[0]), 16, a[1] ?? undefined),
  /* BIN2DEC */ (c, a) => fromRadix(a[0], 2),
  /* OCT2DEC */ (c, a) => fromRadix(a[0], 8),
  /* HEX2DEC */ (c, a) => fromRadix(a[0], 16),
  /* BIN2OCT */ (c, a) => toRadix(fromRadix(a[0], 2), 8, a[1] ?? undefined),
  /* BIN2HEX */ (c, a) => toRadix(fromRadix(a[0], 2), 16, a[1] ?? undefined),
  /* OCT2BIN */ (c, a) => toRadix(fromRadix(a[0], 8), 2, a[1] ?? undefined),
  /* OCT2HEX */ (c, a) => toRadix(fromRadix(a[0], 8), 16, a[1] ?? undefined),
  /* HEX2BIN */ (c, a) => toRadix(fromRadix(a[0], 16), 2, a[1] ?? undefined),
  /* HEX2OCT */ (c, a) => toRadix(fromRadix(a[0], 16), 8, a[1] ?? undefined),
  /* DECIMAL */ (c, a) => decimalOf(str(a[0]), num(a[1])),
  /* BASE */ (c, a) => baseText(num(a[0]), num(a[1]), a[2] === undefined || a[2] === null ? undefined : num(a[2])),
  /* NORM.DIST */ (c, a) => normDist(num(a[0]), num(a[1]), num(a[2]), bool(a[3])),
  /* NORM.S.DIST */ (c, a) => (bool(a[1]) ? normCdf(num(a[0])) : normPdf(num(a[0]))),
  /* NORM.INV */ (c, a) => normInvOf(num(a[0]), num(a[1]), num(a[2])),
  /* NORM.S.INV */ (c, a) => normInvOf(num(a[0]), 0, 1),
  /* EXPON.DIST */ (c, a) => expon(num(a[0]), num(a[1]), bool(a[2])),
  /* POISSON.DIST */ (c, a) => poissonOf(num(a[0]), num(a[1]), bool(a[2])),
  /* BINOM.DIST */ (c, a) => binomOf(num(a[0]), num(a[1]), num(a[2]), bool(a[3])),
  /* WEIBULL.DIST */ (c, a) => weibull(num(a[0]), num(a[1]), num(a[2]), bool(a[3])),
  /* CONFIDENCE.NORM */ (c, a) => confidence(num(a[0]), num(a[1]), num(a[2])),
  /* STANDARDIZE */ (c, a) => {
    const sd = num(a[2]);
    check(sd > 0);
    return (num(a[0]) - num(a[1])) / sd;
  },
  /* NORMDIST */ (c, a) => normDist(num(a[0]), num(a[1]), num(a[2]), bool(a[3])),
  /* NORMSDIST */ (c, a) => normCdf(num(a[0])),
  /* NORMINV */ (c, a) => normInvOf(num(a[0]), num(a[1]), num(a[2])),
  /* NORMSINV */ (c, a) => normInvOf(num(a[0]), 0, 1),
  /* EXPONDIST */ (c, a) => expon(num(a[0]), num(a[1]), bool(a[2])),
  /* POISSON */ (c, a) => poissonOf(num(a[0]), num(a[1]), bool(a[2])),
  /* BINOMDIST */ (c, a) => binomOf(num(a[0]), num(a[1]), num(a[2]), bool(a[3])),
  /* WEIBULL */ (c, a) => weibull(num(a[0]), num(a[1]), num(a[2]), bool(a[3])),
  /* CONFIDENCE */ (c, a) => confidence(num(a[0]), num(a[1]), num(a[2])),
  /* FIXED */ (c, a) => fixed(num(a[0]), opt(a, 1, 2, num), opt(a, 2, false, bool)),
  /* TEXT */ (c, a) => {
    const fmt = str(a[1]);
    let v = a[0];
    if (v instanceof KError) throw v;
    if (typeof v === 'string') {
      const n = Number.isNaN(Number(v.trim())) || v.trim() === '' ? NaN : Number(v);
      if (!Number.isNaN(n)) v = n;
    }
    return text(c.formatNumber ? c.formatNumber(v, fmt, c.date1904) : formatCode(v, fmt, c.date1904));
  },
  /* NOW */ (c) => serialOfDate(c.now(), c.date1904),
  /* TODAY */ (c) => Math.floor(serialOfDate(c.now(), c.date1904)),
  /* DAYS */ (c, a) => Math.trunc(num(a[0], c.date1904)) - Math.trunc(num(a[1], c.date1904)),
  /* NUMBERSTRING */ (c, a) => {
    const t = Math.trunc(num(a[1]));
    check(t >= 1 && t <= 3);
    return numberString(num(a[0]), t);
  },
  /* ADDRESS */ (c, a) => address(num(a[0]), num(a[1]), opt(a, 2, 1, num), opt(a, 3, true, bool), a.length > 4 ? a[4] : null),
  /* INDIRECT */ (c, a) => c.indirect(str(a[0]), opt(a, 1, true, bool)),
];

function shift(n, by) {
  check(Math.abs(by) <= 53);
  const r = by >= 0 ? n << BigInt(by) : n >> BigInt(-by);
  check(r < 2n ** 48n);
  return Number(r);
}

/**
 * Calls scalar function `id` (1-based). ctx: {date1904, now(), formatNumber?, indirect(text, a1)}.
 */
export function callScalar(id, args, ctx) {
  const f = IMPL[id];
  if (!f) return err(K.NAME);
  try {
    const v = f(ctx, args);
    if (typeof v === 'number') return Number.isFinite(v) ? (v === 0 ? 0 : v) : err(K.NUM_ERR);
    return v;
  } catch (e) {
    if (e instanceof KError) return e;
    throw e;
  }
}

export const scalarIds = new Map(SCALAR_NAMES.map((n, i) => [n, i + 1]));
