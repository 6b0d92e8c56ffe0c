// Preparing a formula for the kernel, once per text and sheet: defined names,
// CONCATENATE, IFS and LET rewritten into kernel syntax, and the parts the host
// computes at each evaluation marked: host functions, single-range aggregates,
// array constants, and whole-column or whole-row references to be cut.

import { parseFormula, emit, ParseError, MAX_ROW, MAX_COL } from './parse.js';
import { HOST_FUNCTIONS } from './hostfns.js';
import { SCALAR_NAMES } from './scalars.js';

export const HOST_SHEET = '__kova_host__';
export const AGG_SHEET = '__kova_agg__';

const AGGREGATES = new Set(['SUM', 'COUNT', 'AVERAGE', 'MIN', 'MAX']);
const TOP_LEVEL_ARRAYS = new Set(['SEQUENCE', 'FILTER', 'UNIQUE', 'SORT']);
export const SPILLING = new Set(['SEQUENCE', 'FILTER', 'UNIQUE', 'SORT', 'XLOOKUP', 'TRANSPOSE', 'TEXTSPLIT', 'VSTACK',
  'HSTACK', 'FREQUENCY', 'MMULT', 'TREND']);
const VOLATILE = new Set(['NOW', 'TODAY', 'INDIRECT', 'RAND', 'RANDBETWEEN', 'OFFSET']);

const isVirtual = (sheet) => sheet !== null && (sheet.toLowerCase() === HOST_SHEET || sheet.toLowerCase() === AGG_SHEET);

function paren(a) {
  return a.t === 'paren' || a.t === 'num' || a.t === 'str' || a.t === 'ref' || a.t === 'bool' ? a : { t: 'paren', a };
}

function clone(n) {
  return structuredClone(n);
}

function mapChildren(n, f) {
  switch (n.t) {
    case 'neg': case 'pos': case 'pct': case 'paren': return { ...n, a: f(n.a) };
    case 'bin': case 'range': return { ...n, a: f(n.a), b: f(n.b) };
    case 'union': return { ...n, items: n.items.map(f) };
    case 'call': return { ...n, args: n.args.map(f) };
    default: return n;
  }
}

/** Static rewriting: LET, names, CONCATENATE, IFS. */
function rewrite(n, env, names, depth) {
  if (n.t === 'name') {
    const key = n.name.toUpperCase();
    if (env.has(key)) return paren(clone(env.get(key)));
    if (names && depth < 8) {
      const text = names(n.name);
      if (text !== null && text !== undefined) {
        try {
          return paren(rewrite(parseFormula(String(text)), new Map(), names, depth + 1));
        } catch (e) {
          if (!(e instanceof ParseError)) throw e;
        }
      }
    }
    return n;
  }
  if (n.t === 'call' && n.name === 'LET') {
    const a = n.args;
    if (a.length < 3 || a.length % 2 === 0 || a.slice(0, -1).some((x, i) => i % 2 === 0 && x.t !== 'name')) {
      return { t: 'err', k: 11, src: '#VALUE!' };
    }
    const scope = new Map(env);
    for (let i = 0; i + 1 < a.length; i += 2) scope.set(a[i].name.toUpperCase(), rewrite(a[i + 1], scope, names, depth));
    return paren(rewrite(a[a.length - 1], scope, names, depth));
  }
  const m = mapChildren(n, (c) => rewrite(c, env, names, depth));
  if (m.t === 'call' && m.name === 'CONCATENATE') {
    if (!m.args.length) return { t: 'err', k: 11, src: '#VALUE!' };
    const parts = m.args.map((x) => (x.t === 'missing' ? { t: 'str', v: '', src: '""' } : paren(x)));
    return { t: 'paren', a: parts.slice(1).reduce((l, r) => ({ t: 'bin', op: '&', a: l, b: r }), parts[0]) };
  }
  if (m.t === 'call' && m.name === 'IFS') {
    if (m.args.length < 2 || m.args.length % 2) return { t: 'err', k: 11, src: '#VALUE!' };
    let out = { t: 'call', name: 'NA', raw: 'NA', args: [] };
    for (let i = m.args.length - 2; i >= 0; i -= 2) out = { t: 'call', name: 'IF', raw: 'IF', args: [m.args[i], m.args[i + 1], out] };
    return out;
  }
  return m;
}

// Kernel functions that apply element by element to arrays.
export const ELEMENTWISE = new Set([
  ...SCALAR_NAMES.filter((n) => n !== 'INDIRECT' && n !== 'NOW' && n !== 'TODAY'),
  'ROUND', 'ROUNDUP', 'ROUNDDOWN', 'INT', 'TRUNC', 'MOD', 'ABS', 'SIGN', 'SQRT', 'POWER', 'EVEN', 'ODD', 'QUOTIENT',
  'DEGREES', 'RADIANS', 'IF', 'IFERROR', 'NOT', 'N', 'T', 'ISBLANK', 'ISNUMBER', 'ISTEXT', 'ISNONTEXT', 'ISLOGICAL',
  'ISERROR', 'ISERR', 'ISNA', 'ISEVEN', 'ISODD',
]);

/**
 * Rows and columns an expression yields when its references are taken element by
 * element; shapeOf(node) answers for nodes the caller knows better (host results).
 */
export function arrayShape(n, shapeOf = () => null) {
  const known = shapeOf(n);
  if (known) return known;
  switch (n.t) {
    case 'ref': return [n.r2 - n.r1 + 1, n.c2 - n.c1 + 1];
    case 'array': return [n.rows.length, n.rows[0].length];
    case 'paren': case 'neg': case 'pos': case 'pct': return arrayShape(n.a, shapeOf);
    case 'bin': {
      const a = arrayShape(n.a, shapeOf), b = arrayShape(n.b, shapeOf);
      return [Math.max(a[0], b[0]), Math.max(a[1], b[1])];
    }
    case 'call': {
      if (!ELEMENTWISE.has(n.name) && !(n.fn && n.fn.elementwise)) return [1, 1];
      let h = 1, w = 1;
      for (const a of n.args) {
        const [x, y] = arrayShape(a, shapeOf);
        h = Math.max(h, x);
        w = Math.max(w, y);
      }
      return [h, w];
    }
    default: return [1, 1];
  }
}

const HOST = new Map(Object.entries(HOST_FUNCTIONS));
const COMPARISONS = new Set(['=', '<>', '<', '>', '<=', '>=']);

/** Whether the kernel can build this top-level array itself: FILTER only by a range or one comparison of a range. */
function kernelArray(n) {
  if (n.name !== 'FILTER') return true;
  let inc = n.args[1];
  while (inc && inc.t === 'paren') inc = inc.a;
  if (!inc) return true;
  if (inc.t === 'ref') return true;
  return inc.t === 'bin' && COMPARISONS.has(inc.op) && inc.a.t === 'ref';
}
const NEEDS_PARSE = new Set([...HOST.keys(), ...AGGREGATES, ...SPILLING, 'LET', 'IFS', 'CONCATENATE']);
const CELL = /^\$?[A-Za-z]{1,3}\$?\d{1,7}$/;

const isWordCode = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 48 && c <= 57) || c === 95 ||
  c === 46 || c === 36 || c === 92 || c > 127;

const AGGREGATE_ONLY = /^=?\s*(SUM|COUNT|AVERAGE|MIN|MAX)\s*\(\s*(\$?([A-Za-z]{1,3})\$?(\d{1,7})(?::\$?([A-Za-z]{1,3})\$?(\d{1,7}))?)\s*\)\s*$/i;

function columnOf(letters) {
  let v = 0;
  for (const ch of letters.toUpperCase()) v = v * 26 + (ch.charCodeAt(0) - 64);
  return v;
}

/** A formula that is one aggregate over one range of its own sheet (=SUM($A$1:A9)): its tree without the parser. */
function aggregateOnly(text, plan) {
  const m = AGGREGATE_ONLY.exec(text);
  if (!m) return false;
  const c1 = columnOf(m[3]), r1 = Number(m[4]);
  const c2 = m[5] ? columnOf(m[5]) : c1, r2 = m[6] ? Number(m[6]) : r1;
  if (!r1 || !r2 || r1 > MAX_ROW || r2 > MAX_ROW || c1 > MAX_COL || c2 > MAX_COL) return false;
  const ref = {
    t: 'ref', sheet: null, r1: Math.min(r1, r2), c1: Math.min(c1, c2), r2: Math.max(r1, r2), c2: Math.max(c1, c2),
    lines: null, src: m[2], hasDyn: false,
  };
  plan.ast = { t: 'call', name: m[1].toUpperCase(), raw: m[1], args: [ref], dyn: 'agg', hasDyn: true };
  plan.refs.push(ref);
  plan.dynamic = true;
  plan.aggregateOnly = true;
  return true;
}

/**
 * Most formulas need nothing from the host: only cell references, numbers, text,
 * operators and kernel functions, with ranges only inside functions that take
 * them whole. Those go to the kernel as written, without building a tree.
 */
function quickScan(s, plan) {
  const n = s.length;
  let i = s.charCodeAt(0) === 61 ? 1 : 0;
  const start = i;
  const stack = []; // 0 parenthesis, 1 element-wise function, 2 other function
  let whole = 0; // functions on the stack that take ranges whole
  while (i < n) {
    const c = s.charCodeAt(i);
    if (c === 34 || c === 39) {
      for (i++; i < n; i++) {
        if (s.charCodeAt(i) === c) {
          if (s.charCodeAt(i + 1) === c) i++;
          else break;
        }
      }
      i++;
      continue;
    }
    if (c === 123 || c === 91 || c === 64) return false;
    if (c === 40) {
      stack.push(0);
      i++;
      continue;
    }
    if (c === 41) {
      if (stack.pop() === 2) whole--;
      i++;
      continue;
    }
    if (c === 58) {
      if (!whole) return false;
      i++;
      continue;
    }
    if (!isWordCode(c)) {
      i++;
      continue;
    }
    let j = i + 1;
    while (j < n && isWordCode(s.charCodeAt(j))) j++;
    let k = j;
    while (s.charCodeAt(k) === 32) k++;
    const next = s.charCodeAt(k);
    if (next === 40) {
      let name = s.slice(i, j).toUpperCase();
      if (name.startsWith('_XL')) name = name.replace(/^(_XLFN\.)?(_XLWS\.)?/, '');
      if (NEEDS_PARSE.has(name)) return false;
      if (name === 'NOW' || name === 'TODAY') plan.volatile = true;
      if (name === 'SUBTOTAL' || name === 'AGGREGATE') plan.subtotal = true;
      const elem = ELEMENTWISE.has(name);
      stack.push(elem ? 1 : 2);
      if (!elem) whole++;
      i = k + 1;
      continue;
    }
    if (next === 33) {
      i = k + 1;
      continue;
    }
    if ((c >= 48 && c <= 57) || c === 46) {
      if (s.charCodeAt(j) === 58) return false; // whole rows
      i = j;
      continue;
    }
    const word = s.slice(i, j);
    if (!CELL.test(word) && !/^(TRUE|FALSE)$/i.test(word)) return false;
    i = j;
  }
  if (stack.length) return false;
  plan.quick = true;
  plan.kernelText = s.slice(start);
  return true;
}

/** Marks the nodes computed by the host; returns whether the subtree has any. */
function mark(n, plan, isRoot, aggregates) {
  let dyn = false;
  switch (n.t) {
    case 'call': {
      const name = n.name;
      if (VOLATILE.has(name)) plan.volatile = true;
      if (name === 'SUBTOTAL' || name === 'AGGREGATE') plan.subtotal = true;
      if (name === 'RAND' || name === 'RANDBETWEEN') n.pos = plan.randoms++;
      const def = HOST.get(name);
      if (def !== undefined && !(isRoot && TOP_LEVEL_ARRAYS.has(name) && kernelArray(n))) {
        n.dyn = 'host';
        n.fn = def;
        dyn = true;
      } else if (aggregates && n.args.length === 1 && AGGREGATES.has(name) && n.args[0].t === 'ref' &&
                 !isVirtual(n.args[0].sheet)) {
        n.dyn = 'agg';
        dyn = true;
      }
      for (const a of n.args) if (mark(a, plan, false, aggregates)) dyn = true;
      break;
    }
    case 'array':
      n.dyn = 'const';
      dyn = true;
      break;
    case 'ref':
      if (n.lines) {
        if (n.lines === 'rows') plan.wholeRows = true;
        n.dyn = 'cut';
        dyn = true;
      }
      plan.refs.push(n);
      break;
    case 'neg': case 'pos': case 'pct': case 'paren':
      dyn = mark(n.a, plan, false, aggregates);
      break;
    case 'bin': case 'range':
      dyn = mark(n.a, plan, false, aggregates);
      if (mark(n.b, plan, false, aggregates)) dyn = true;
      break;
    case 'union':
      for (const a of n.items) if (mark(a, plan, false, aggregates)) dyn = true;
      break;
    default:
      break;
  }
  n.hasDyn = dyn;
  return dyn;
}

/**
 * @param {string} text formula text
 * @param {{names?: (name: string) => string|null, aggregates?: boolean}} opts
 */
export function compile(text, opts = {}) {
  const plan = {
    text, ast: null, kernelText: null, dynamic: false, volatile: false, spillable: false, wholeRows: false,
    subtotal: false, randoms: 0, refs: [], failed: false, quick: false, areaOnly: false, arrayRoot: false,
    aggregateOnly: false,
  };
  if (!opts.full && (quickScan(text, plan) || (opts.aggregates !== false && aggregateOnly(text, plan)))) return plan;
  let ast;
  try {
    ast = parseFormula(text);
  } catch (e) {
    if (!(e instanceof ParseError)) throw e;
    // The kernel gives the verdict on text it cannot read either.
    plan.failed = true;
    plan.kernelText = text.startsWith('=') ? text.slice(1) : text;
    return plan;
  }
  ast = rewrite(ast, new Map(), opts.names, 0);
  plan.ast = ast;
  plan.dynamic = mark(ast, plan, true, opts.aggregates !== false);
  plan.spillable = ast.t === 'call' && SPILLING.has(ast.name);
  // A formula that is just a reference of several cells spills it without the kernel.
  let root = ast;
  while (root.t === 'paren') root = root.a;
  plan.areaOnly = root.t === 'ref' && (root.lines || root.r1 !== root.r2 || root.c1 !== root.c2);
  // An expression over ranges at the top (=A1:A3*2) is computed element by element and spills.
  const [h, w] = arrayShape(ast);
  plan.arrayRoot = !plan.areaOnly && h * w > 1;
  if (plan.areaOnly || plan.arrayRoot) plan.spillable = true;
  if (!plan.dynamic) plan.kernelText = emit(ast);
  return plan;
}

export { emit };
