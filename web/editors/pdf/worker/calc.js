// Form calculations without running the document's scripts: the standard Acrobat calculate and
// format calls are recognised and computed here. A script that is anything else is counted as
// unsupported and left alone; nothing from the file is ever evaluated as code.

export const UNSUPPORTED_NOTICE = '이 문서의 일부 계산 칸은 PDF 스크립트가 필요해 자동으로 다시 계산되지 않습니다.';

const SIMPLE = {
  SUM: (xs) => xs.reduce((a, b) => a + b, 0),
  AVG: (xs) => (xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0),
  PRD: (xs) => xs.reduce((a, b) => a * b, 1),
  MIN: (xs) => (xs.length ? Math.min(...xs) : 0),
  MAX: (xs) => (xs.length ? Math.max(...xs) : 0),
};
const MATH = { round: Math.round, floor: Math.floor, ceil: Math.ceil, abs: Math.abs, min: Math.min, max: Math.max };

class Unsupported extends Error {}
const no = () => {
  throw new Unsupported('unsupported');
};

/** Tokens: {t: 'num'|'str'|'id'|'p', v}. */
function tokens(src) {
  const out = [];
  let i = 0;
  while (i < src.length) {
    const c = src[i];
    if (/\s/.test(c)) {
      i++;
    } else if (c === '/' && src[i + 1] === '/') {
      while (i < src.length && src[i] !== '\n') i++;
    } else if (c === '/' && src[i + 1] === '*') {
      const end = src.indexOf('*/', i + 2);
      if (end < 0) no();
      i = end + 2;
    } else if (/[0-9.]/.test(c) && /[0-9]/.test(src[i] === '.' ? src[i + 1] ?? '' : c)) {
      const m = /^(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/.exec(src.slice(i));
      out.push({ t: 'num', v: Number(m[0]) });
      i += m[0].length;
    } else if (c === '"' || c === "'") {
      let s = '';
      i++;
      while (i < src.length && src[i] !== c) {
        if (src[i] === '\\') {
          const n = src[i + 1];
          s += n === 'n' ? '\n' : n === 't' ? '\t' : n;
          i += 2;
        } else s += src[i++];
      }
      if (i >= src.length) no();
      i++;
      out.push({ t: 'str', v: s });
    } else if (/[A-Za-z_$]/.test(c)) {
      const m = /^[A-Za-z_$][\w$]*/.exec(src.slice(i));
      out.push({ t: 'id', v: m[0] });
      i += m[0].length;
    } else if ('()[],;.+-*/%='.includes(c)) {
      out.push({ t: 'p', v: c });
      i++;
    } else {
      no();
    }
  }
  return out;
}

/** A small parser over the tokens; each node is a function of the environment {vars, field(name)}. */
function parser(list) {
  let k = 0;
  const peek = (v) => list[k] && (v === undefined || list[k].v === v) ? list[k] : null;
  const take = (v) => {
    const tok = list[k];
    if (!tok || (v !== undefined && tok.v !== v)) no();
    k++;
    return tok;
  };
  const isP = (v) => list[k]?.t === 'p' && list[k].v === v;
  const fields = new Set();

  function args() {
    take('(');
    const out = [];
    if (!isP(')')) {
      out.push(expr());
      while (isP(',')) {
        take(',');
        out.push(expr());
      }
    }
    take(')');
    return out;
  }
  /** getField("name").value, with or without `this.`. */
  function fieldRef() {
    take('getField');
    take('(');
    const name = take();
    if (name.t !== 'str') no();
    take(')');
    take('.');
    take('value');
    fields.add(name.v);
    return (env) => env.field(name.v);
  }
  function primary() {
    const tok = list[k];
    if (!tok) no();
    if (tok.t === 'num') {
      k++;
      return () => tok.v;
    }
    if (tok.t === 'str') {
      k++;
      return () => tok.v;
    }
    if (isP('(')) {
      take('(');
      const e = expr();
      take(')');
      return e;
    }
    if (tok.t !== 'id') no();
    if (tok.v === 'true' || tok.v === 'false') {
      k++;
      return () => tok.v === 'true';
    }
    if (tok.v === 'this') {
      take('this');
      take('.');
      return fieldRef();
    }
    if (tok.v === 'getField') return fieldRef();
    if (tok.v === 'Math') {
      take('Math');
      take('.');
      const fn = MATH[take().v];
      if (!fn) no();
      const a = args();
      return (env) => fn(...a.map((f) => toNumber(f(env))));
    }
    if (tok.v === 'Number' || tok.v === 'parseFloat' || tok.v === 'AFMakeNumber') {
      k++;
      const a = args();
      if (a.length !== 1) no();
      return (env) => toNumber(a[0](env));
    }
    k++;
    if (peek('(') || peek('.')) no();
    return (env) => {
      if (!Object.hasOwn(env.vars, tok.v)) no();
      return env.vars[tok.v];
    };
  }
  function unary() {
    if (isP('-')) {
      take('-');
      const e = unary();
      return (env) => -toNumber(e(env));
    }
    if (isP('+')) {
      take('+');
      const e = unary();
      return (env) => toNumber(e(env));
    }
    return primary();
  }
  function term() {
    let left = unary();
    while (isP('*') || isP('/') || isP('%')) {
      const op = take().v;
      const l = left;
      const r = unary();
      left = (env) => {
        const a = toNumber(l(env));
        const b = toNumber(r(env));
        return op === '*' ? a * b : op === '/' ? a / b : a % b;
      };
    }
    return left;
  }
  function expr() {
    let left = term();
    while (isP('+') || isP('-')) {
      const op = take().v;
      const l = left;
      const r = term();
      // Values read from fields are numbers already, so + adds as the form means it to.
      left = (env) => (op === '+' ? toNumber(l(env)) + toNumber(r(env)) : toNumber(l(env)) - toNumber(r(env)));
    }
    return left;
  }
  function statement() {
    const tok = list[k];
    if (tok.t === 'id' && ['var', 'let', 'const'].includes(tok.v)) {
      k++;
      const name = take();
      if (name.t !== 'id') no();
      take('=');
      const e = expr();
      return (env) => {
        env.vars[name.v] = e(env);
      };
    }
    if (tok.t === 'id' && tok.v === 'event') {
      take('event');
      take('.');
      take('value');
      take('=');
      const e = expr();
      return (env) => {
        env.result = toNumber(e(env));
        env.assigned = true;
      };
    }
    return no();
  }
  function program() {
    const out = [];
    while (k < list.length) {
      if (isP(';')) {
        take(';');
        continue;
      }
      out.push(statement());
      if (k < list.length) take(';');
    }
    return out;
  }
  return { program, args, expr, fields, done: () => k >= list.length, take, peek, isP };
}

/** A field's text as a number: thousands separators removed, anything else not a number is 0. */
export function toNumber(v) {
  if (typeof v === 'number') return v;
  if (typeof v === 'boolean') return v ? 1 : 0;
  const s = String(v ?? '').replace(/,/g, '').trim();
  if (s === '') return 0;
  const n = Number(s);
  return Number.isFinite(n) ? n : 0;
}

/** The list of field names of an AFSimple_Calculate: an array, new Array(…) or a comma-separated text. */
function simpleFields(p) {
  if (p.isP('[')) {
    p.take('[');
    const out = [];
    while (!p.isP(']')) {
      const t = p.take();
      if (t.t !== 'str') no();
      out.push(t.v);
      if (p.isP(',')) p.take(',');
    }
    p.take(']');
    return out;
  }
  if (p.peek('new')) {
    p.take('new');
    p.take('Array');
    p.take('(');
    const out = [];
    while (!p.isP(')')) {
      const t = p.take();
      if (t.t !== 'str') no();
      out.push(t.v);
      if (p.isP(',')) p.take(',');
    }
    p.take(')');
    return out;
  }
  const t = p.take();
  if (t.t !== 'str') no();
  return t.v.split(',').map((s) => s.trim()).filter(Boolean);
}

/**
 * A calculate script as {depends (field names), run(field) → number} or null when it is not one
 * this editor computes.
 */
export function parseCalculate(script) {
  try {
    const list = tokens(String(script ?? ''));
    if (list[0]?.v === 'AFSimple_Calculate') {
      const p = parser(list);
      p.take('AFSimple_Calculate');
      p.take('(');
      const op = p.take();
      if (op.t !== 'str' || !SIMPLE[op.v.toUpperCase()]) no();
      p.take(',');
      const names = simpleFields(p);
      p.take(')');
      while (p.isP(';')) p.take(';');
      if (!p.done()) no();
      const fn = SIMPLE[op.v.toUpperCase()];
      return { depends: names, run: (field) => fn(names.map((n) => toNumber(field(n)))) };
    }
    const p = parser(list);
    const body = p.program();
    if (body.length === 0) return null;
    return {
      depends: [...p.fields],
      run(field) {
        const env = { vars: Object.create(null), field, result: 0, assigned: false };
        for (const s of body) s(env);
        return env.assigned ? env.result : NaN;
      },
    };
  } catch (e) {
    if (e instanceof Unsupported) return null;
    throw e;
  }
}

/** A format script as format(number) → text, or null for scripts this editor does not format. */
export function parseFormat(script) {
  try {
    const list = tokens(String(script ?? ''));
    const name = list[0]?.v;
    if (name !== 'AFNumber_Format' && name !== 'AFPercent_Format') return null;
    const p = parser(list);
    p.take(name);
    const a = p.args().map((f) => f({ vars: {}, field: () => 0 }));
    while (p.isP(';')) p.take(';');
    if (!p.done()) return null;
    if (name === 'AFPercent_Format') return (n) => `${formatNumber(n * 100, toNumber(a[0]), toNumber(a[1]), 0)}%`;
    const [dec, sep, neg, , currency, prepend] = a;
    const cur = typeof currency === 'string' ? currency : '';
    return (n) => {
      const body = formatNumber(Math.abs(n), toNumber(dec), toNumber(sep), 0);
      const withCur = cur ? (prepend === false || prepend === 0 ? `${body}${cur}` : `${cur}${body}`) : body;
      if (n >= 0 || Number(body.replace(/[^0-9]/g, '')) === 0) return withCur;
      const style = toNumber(neg);
      return style === 2 || style === 3 ? `(${withCur})` : `-${withCur}`;
    };
  } catch (e) {
    if (e instanceof Unsupported) return null;
    throw e;
  }
}

/** n with `decimals` places in separator style 0 (1,234.5), 1 (1234.5), 2 (1.234,5) or 3 (1234,5). */
export function formatNumber(n, decimals, style) {
  const d = Math.max(0, Math.min(20, Math.trunc(decimals) || 0));
  const fixed = Math.abs(n).toFixed(d);
  const [int, frac] = fixed.split('.');
  const group = style === 0 ? ',' : style === 2 ? '.' : '';
  const point = style === 2 || style === 3 ? ',' : '.';
  const grouped = group ? int.replace(/\B(?=(\d{3})+(?!\d))/g, group) : int;
  return `${n < 0 ? '-' : ''}${grouped}${frac ? point + frac : ''}`;
}

/**
 * fields: [{name, value, calculate (script or null), format (script or null), text (a text field)}];
 * order: names of the document's calculation order. Returns {updates: Map name → shown text,
 * unsupported (count)}, computed in calculation order with two passes.
 */
export function calculate(fields, order = []) {
  const byName = new Map();
  for (const f of fields) if (!byName.has(f.name)) byName.set(f.name, f);
  let unsupported = 0;
  const calcs = new Map();
  for (const f of byName.values()) {
    if (!f.calculate) continue;
    const c = f.text ? parseCalculate(f.calculate) : null;
    if (!c) unsupported++;
    else calcs.set(f.name, { ...c, format: f.format ? parseFormat(f.format) : null });
  }
  // The named calculation order first, then the rest with their dependencies before them.
  const ordered = [];
  const seen = new Set();
  const visit = (name, stack = new Set()) => {
    if (seen.has(name) || !calcs.has(name) || stack.has(name)) return;
    stack.add(name);
    for (const d of calcs.get(name).depends) visit(d, stack);
    stack.delete(name);
    if (!seen.has(name)) {
      seen.add(name);
      ordered.push(name);
    }
  };
  for (const n of order) {
    if (calcs.has(n) && !seen.has(n)) {
      seen.add(n);
      ordered.push(n);
    }
  }
  for (const n of calcs.keys()) visit(n);

  const values = new Map([...byName.values()].map((f) => [f.name, f.value ?? '']));
  const numbers = new Map();
  const field = (n) => (numbers.has(n) ? numbers.get(n) : values.get(n) ?? '');
  const updates = new Map();
  for (let pass = 0; pass < 2; pass++) {
    for (const name of ordered) {
      const c = calcs.get(name);
      let v;
      try {
        v = c.run(field);
      } catch (e) {
        if (!(e instanceof Unsupported)) throw e;
        v = NaN;
      }
      const finite = Number.isFinite(v);
      const rounded = finite ? Math.round(v * 1e10) / 1e10 : NaN;
      const shown = finite ? (c.format ? c.format(rounded) : String(rounded)) : '';
      if (finite) numbers.set(name, rounded);
      else numbers.delete(name);
      if (shown !== values.get(name)) {
        values.set(name, shown);
        updates.set(name, shown);
      }
    }
  }
  return { updates, unsupported };
}
