// Comparison, criteria and lookup matching, and the conversions of text to
// numbers and logicals that the kernel asks the host for.

import { KError } from './values.js';

const E48 = 1 / (16777216 * 16777216);

export function approxEqual(a, b) {
  if (a === b) return true;
  if (a === 0 || b === 0) return false;
  const d = Math.abs(a - b);
  return d < Math.abs(a) * E48 && d < Math.abs(b) * E48;
}

const NUMBER_RE = /^\s*([+-]?)(\d{1,3}(?:,\d{3})+|\d*)(\.\d*)?(?:[eE]([+-]?\d+))?\s*(%?)\s*$/;

/** The number a text stands for, or NaN. */
export function textToNumber(s) {
  if (typeof s !== 'string') return NaN;
  const m = NUMBER_RE.exec(s);
  if (!m) return NaN;
  const int = m[2].replace(/,/g, '');
  const frac = m[3] ?? '';
  if (int === '' && frac.length <= 1) return NaN;
  let v = Number(`${m[1]}${int || '0'}${frac === '.' ? '' : frac}${m[4] !== undefined ? 'e' + m[4] : ''}`);
  if (m[5]) v /= 100;
  return Number.isFinite(v) ? v : NaN;
}

/** 1 for TRUE, 0 for FALSE (any case, trimmed), -1 otherwise. */
export function textToLogical(s) {
  if (typeof s !== 'string') return -1;
  const t = s.trim().toUpperCase();
  return t === 'TRUE' ? 1 : t === 'FALSE' ? 0 : -1;
}

function rank(v) {
  switch (typeof v) {
    case 'number': return 0;
    case 'string': return 1;
    case 'boolean': return 2;
    default: return 3;
  }
}

export function compareText(a, b) {
  const x = a.toLowerCase(), y = b.toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

/**
 * -1, 0 or 1. An empty value takes the other side's kind; kinds order
 * number < text < logical (< error); texts compare without case.
 */
export function compareValues(a, b) {
  if (a === null || a === undefined) {
    if (b === null || b === undefined) return 0;
    a = typeof b === 'number' ? 0 : typeof b === 'string' ? '' : typeof b === 'boolean' ? false : 0;
  } else if (b === null || b === undefined) {
    b = typeof a === 'number' ? 0 : typeof a === 'string' ? '' : typeof a === 'boolean' ? false : 0;
  }
  const ra = rank(a), rb = rank(b);
  if (ra !== rb) return ra < rb ? -1 : 1;
  if (ra === 0) return approxEqual(a, b) ? 0 : a < b ? -1 : 1;
  if (ra === 1) return compareText(a, b);
  if (ra === 2) return a === b ? 0 : a ? 1 : -1;
  return a.k === b.k ? 0 : a.k < b.k ? -1 : 1;
}

const patterns = new Map();

/** Matcher for a text with the wildcards *, ? and ~ escapes; null when it has none. */
export function wildcard(pattern) {
  let re = patterns.get(pattern);
  if (re !== undefined) return re;
  if (!/[*?~]/.test(pattern)) {
    re = null;
  } else {
    let src = '';
    for (let i = 0; i < pattern.length; i++) {
      const c = pattern[i];
      if (c === '~' && i + 1 < pattern.length && '*?~'.includes(pattern[i + 1])) {
        src += '\\' + pattern[++i];
      } else if (c === '*') {
        src += '[\\s\\S]*';
      } else if (c === '?') {
        src += '[\\s\\S]';
      } else {
        src += c.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
      }
    }
    re = new RegExp(`^${src}$`, 'i');
  }
  if (patterns.size > 5000) patterns.clear();
  patterns.set(pattern, re);
  return re;
}

function textEquals(pattern, s) {
  const re = wildcard(pattern);
  return re ? re.test(s) : pattern.toLowerCase() === s.toLowerCase();
}

const OPS = ['<>', '>=', '<=', '=', '>', '<'];

function test(op, c) {
  switch (op) {
    case '':
    case '=': return c === 0;
    case '<>': return c !== 0;
    case '<': return c < 0;
    case '>': return c > 0;
    case '<=': return c <= 0;
    default: return c >= 0;
  }
}

const criteriaCache = new Map();

function parseCriterion(s) {
  let c = criteriaCache.get(s);
  if (c) return c;
  let op = '';
  for (const o of OPS) {
    if (s.startsWith(o)) {
      op = o;
      break;
    }
  }
  const rest = s.slice(op.length);
  const re = wildcard(rest);
  c = { op, rest, lower: rest.toLowerCase(), re, num: NaN, bool: -1, err: 0 };
  if (rest !== '') {
    c.num = textToNumber(rest);
    if (Number.isNaN(c.num)) c.bool = textToLogical(rest);
    if (rest[0] === '#') {
      const k = { '#DIV/0!': 10, '#VALUE!': 11, '#NAME?': 12, '#REF!': 13, '#NUM!': 15, '#N/A': 17, '#NULL!': 11 }[rest.toUpperCase()];
      if (k) c.err = k;
    }
  }
  if (criteriaCache.size > 5000) criteriaCache.clear();
  criteriaCache.set(s, c);
  return c;
}

/** Does value meet the criterion (the COUNTIF rule)? 1 or 0. */
export function matchCriterion(value, crit) {
  if (crit instanceof KError) return value instanceof KError && value.k === crit.k ? 1 : 0;
  if (crit === null || crit === undefined) crit = 0;
  if (typeof crit === 'number') {
    if (typeof value === 'number') return approxEqual(value, crit) ? 1 : 0;
    if (typeof value === 'string') return approxEqual(textToNumber(value), crit) ? 1 : 0;
    return 0;
  }
  if (typeof crit === 'boolean') return value === crit ? 1 : 0;
  const c = parseCriterion(crit);
  const { op, rest } = c;
  const empty = value === null || value === undefined;
  if (rest === '') {
    if (op === '') return empty || value === '' ? 1 : 0;
    if (op === '=') return empty ? 1 : 0;
    if (op === '<>') return empty ? 0 : 1;
    return 0;
  }
  if (c.err) {
    const same = value instanceof KError && value.k === c.err;
    return (op === '<>' ? !same : same && (op === '' || op === '=')) ? 1 : 0;
  }
  if (!Number.isNaN(c.num)) {
    let x = NaN;
    if (typeof value === 'number') x = value;
    else if (typeof value === 'string' && (op === '' || op === '=' || op === '<>')) x = textToNumber(value);
    if (Number.isNaN(x)) return op === '<>' ? 1 : 0;
    return test(op, approxEqual(x, c.num) ? 0 : x < c.num ? -1 : 1) ? 1 : 0;
  }
  if (c.bool >= 0) {
    if (typeof value !== 'boolean') return op === '<>' ? 1 : 0;
    const b = c.bool === 1;
    return test(op, value === b ? 0 : value ? 1 : -1) ? 1 : 0;
  }
  if (op === '' || op === '=' || op === '<>') {
    const eq = typeof value === 'string' && (c.re ? c.re.test(value) : value.length === rest.length &&
      (value === rest || value.toLowerCase() === c.lower));
    return (op === '<>' ? !eq : eq) ? 1 : 0;
  }
  if (typeof value !== 'string') return 0;
  return test(op, compareText(value, rest)) ? 1 : 0;
}

/** Exact lookup equality: "1" is not 1, a blank key is 0, wildcards apply to text. */
export function lookupEquals(key, item) {
  if (key === null || key === undefined) key = 0;
  if (item === null || item === undefined) return false;
  switch (typeof key) {
    case 'number': return typeof item === 'number' && approxEqual(key, item);
    case 'string': return typeof item === 'string' && textEquals(key, item);
    case 'boolean': return item === key;
    default: return key instanceof KError && item instanceof KError && key.k === item.k;
  }
}

/** Order of key against item for approximate lookups: -1, 0, 1, or -999 for different kinds. */
export function lookupOrder(key, item) {
  if (key === null || key === undefined) key = 0;
  if (item === null || item === undefined) return -999;
  if (rank(key) !== rank(item) || rank(key) === 3) return -999;
  return compareValues(key, item);
}
