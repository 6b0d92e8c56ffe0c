// Argument conversions for host-side functions. A failed conversion throws the
// error value; `guard` turns a thrown error value back into a result.

import { K, KError, Grid, err, toText } from './values.js';
import { textToNumber, textToLogical } from './compare.js';
import { parseDate, parseTime } from './dates.js';

export class Unsupported extends Error {}

export function guard(fn) {
  return (...a) => {
    try {
      return fn(...a);
    } catch (e) {
      if (e instanceof KError) return e;
      throw e;
    }
  };
}

export function fail(k = K.VALUE) {
  throw err(k);
}

/** A number from a value; text may be a number, a date or a time. */
export function num(v, date1904 = false) {
  switch (typeof v) {
    case 'number':
      return v;
    case 'boolean':
      return v ? 1 : 0;
    case 'string': {
      let n = textToNumber(v);
      if (Number.isNaN(n)) n = parseDate(v, date1904);
      if (Number.isNaN(n)) n = parseTime(v);
      if (Number.isNaN(n)) throw err(K.VALUE);
      return n;
    }
    default:
      if (v === null || v === undefined) return 0;
      if (v instanceof KError) throw v;
      throw err(K.VALUE);
  }
}

export function int(v, date1904) {
  return Math.trunc(num(v, date1904));
}

export function str(v) {
  if (v instanceof KError) throw v;
  if (v instanceof Grid) throw err(K.VALUE);
  return toText(v);
}

export function bool(v) {
  switch (typeof v) {
    case 'boolean':
      return v;
    case 'number':
      return v !== 0;
    case 'string': {
      const l = textToLogical(v);
      if (l < 0) throw err(K.VALUE);
      return l === 1;
    }
    default:
      if (v === null || v === undefined) return false;
      if (v instanceof KError) throw v;
      throw err(K.VALUE);
  }
}

/** Optional argument: the default when absent; an empty argument converts like an empty cell. */
export function opt(args, i, def, conv) {
  const v = args[i];
  if (i >= args.length || v === undefined) return def;
  return conv ? conv(v) : v;
}

/** Finite result or #NUM!. */
export function finite(x) {
  if (!Number.isFinite(x)) throw err(K.NUM_ERR);
  return x === 0 ? 0 : x;
}

export function check(cond, k = K.NUM_ERR) {
  if (!cond) throw err(k);
}
