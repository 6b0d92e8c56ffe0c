// Values on the host side: numbers, strings, booleans, null (empty), KError and
// Grid (a two-dimensional array). Kinds are the kernel's value kinds.

export const K = Object.freeze({
  EMPTY: 0, NUM: 1, TEXT: 2, BOOL: 3, ARRAY: 4,
  DIV0: 10, VALUE: 11, NAME: 12, REF: 13, CYCLE: 14, NUM_ERR: 15, LIMIT: 16, NA: 17,
  UNSUPPORTED: 18, SPILL: 19, CALC: 20,
});

export const ERROR_TEXT = Object.freeze({
  10: '#DIV/0!', 11: '#VALUE!', 12: '#NAME?', 13: '#REF!', 14: '#CYCLE!', 15: '#NUM!',
  16: '#LIMIT!', 17: '#N/A', 18: '#UNSUPPORTED!', 19: '#SPILL!', 20: '#CALC!',
});

const KIND_OF_TEXT = new Map(Object.entries(ERROR_TEXT).map(([k, t]) => [t, Number(k)]));
KIND_OF_TEXT.set('#NULL!', 11);
KIND_OF_TEXT.set('#GETTING_DATA', 17);

export class KError {
  /** @param {number} k error kind; @param {object} [extra] text, reason, saved */
  constructor(k, extra) {
    this.k = k;
    this.text = extra?.text ?? ERROR_TEXT[k] ?? '#VALUE!';
    if (extra?.reason) this.reason = extra.reason;
    if (extra && 'saved' in extra) this.saved = extra.saved;
  }
  toString() { return this.text; }
}

const SHARED = new Map(Object.keys(ERROR_TEXT).map((k) => [Number(k), Object.freeze(new KError(Number(k)))]));

/** The shared error value of a kind. */
export function err(k) { return SHARED.get(k) ?? SHARED.get(K.VALUE); }

/** Error value for an error text such as "#N/A" (unknown texts are #VALUE!-kind, keeping the text). */
export function errorFromText(text) {
  const k = KIND_OF_TEXT.get(String(text).toUpperCase());
  return k ? err(k) : new KError(K.VALUE, { text: String(text) });
}

export const isError = (v) => v instanceof KError;

export class Grid {
  /** @param {number} rows @param {number} cols @param {Array} data row-major */
  constructor(rows, cols, data) {
    this.rows = rows;
    this.cols = cols;
    this.data = data ?? new Array(rows * cols).fill(null);
  }
  get(r, c) { return this.data[r * this.cols + c]; }
  set(r, c, v) { this.data[r * this.cols + c] = v; }
  static of(rows) {
    const r = rows.length, c = r ? Math.max(...rows.map((x) => x.length)) : 0;
    const g = new Grid(r, c);
    rows.forEach((row, i) => row.forEach((v, j) => g.set(i, j, v)));
    return g;
  }
  static scalar(v) { return new Grid(1, 1, [v]); }
  map(fn) { return new Grid(this.rows, this.cols, this.data.map(fn)); }
}

/** Kind of a host value. */
export function kindOf(v) {
  if (v === null || v === undefined) return K.EMPTY;
  switch (typeof v) {
    case 'number': return K.NUM;
    case 'string': return K.TEXT;
    case 'boolean': return K.BOOL;
    default:
      if (v instanceof KError) return v.k;
      if (v instanceof Grid) return K.ARRAY;
      return K.VALUE;
  }
}

/** A stored cell's literal value ({v, error}) as a host value. */
export function cellLiteral(cell) {
  if (!cell) return null;
  if (cell.error) return errorFromText(cell.error);
  const v = cell.v;
  if (v === undefined || v === null || v === '') return v === '' ? '' : null;
  if (typeof v === 'number') return Number.isFinite(v) ? v : err(K.NUM_ERR);
  return v;
}

/**
 * A number as spreadsheets write it in text: at most 15 significant digits,
 * exponent form for 10^15 and above or when the plain form would pass 20 characters.
 */
export function numberText(n) {
  if (n === 0 || Object.is(n, -0)) return '0';
  if (!Number.isFinite(n)) return '#NUM!';
  let s = Number(n.toPrecision(15));
  const abs = Math.abs(s);
  if (abs >= 1e15) return expText(s);
  let plain = plainText(s);
  if (plain.length > 20 + (s < 0 ? 1 : 0)) return expText(s);
  return plain;
}

function plainText(s) {
  const abs = Math.abs(s);
  if (abs >= 1e-6) return String(s);
  // toString switches to exponent form below 1e-6; write the digits out.
  const [mant, exp] = abs.toExponential(14).split('e');
  const digits = mant.replace('.', '').replace(/0+$/, '');
  const zeros = -Number(exp) - 1;
  return (s < 0 ? '-' : '') + '0.' + '0'.repeat(zeros) + digits;
}

function expText(s) {
  let [mant, exp] = s.toExponential(14).split('e');
  mant = mant.replace(/\.?0+$/, '');
  const e = Number(exp);
  return `${mant}E${e < 0 ? '-' : '+'}${String(Math.abs(e)).padStart(2, '0')}`;
}

/** Text of a value as the & operator and text functions see it. */
export function toText(v) {
  switch (typeof v) {
    case 'string': return v;
    case 'number': return numberText(v);
    case 'boolean': return v ? 'TRUE' : 'FALSE';
    default:
      if (v === null || v === undefined) return '';
      if (v instanceof KError) return v.text;
      return '';
  }
}

/** A reference result: an area on a sheet ('' is the formula's own sheet). */
export class Ref {
  constructor(sheet, r1, c1, r2 = r1, c2 = c1) {
    this.sheet = sheet;
    this.r1 = r1;
    this.c1 = c1;
    this.r2 = r2;
    this.c2 = c2;
  }
  get rows() { return this.r2 - this.r1 + 1; }
  get cols() { return this.c2 - this.c1 + 1; }
  get single() { return this.r1 === this.r2 && this.c1 === this.c2; }
}
