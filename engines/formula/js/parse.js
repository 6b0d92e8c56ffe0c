// Formula text to a tree the host layer rewrites, and back to text. The grammar
// is the kernel's: A1 and sheet references, ranges, unions in parentheses,
// operators with spreadsheet precedence, literals and array constants.

export class ParseError extends Error {
  constructor(message, unsupported = false) {
    super(message);
    this.unsupported = unsupported;
  }
}

export const MAX_ROW = 1048576;
export const MAX_COL = 16384;

const ERRORS = {
  '#DIV/0!': 10, '#VALUE!': 11, '#NAME?': 12, '#REF!': 13, '#CYCLE!': 14, '#NUM!': 15, '#LIMIT!': 16,
  '#N/A': 17, '#UNSUPPORTED!': 18, '#SPILL!': 19, '#CALC!': 20, '#NULL!': 11,
};
const ERROR_LIST = Object.keys(ERRORS).sort((a, b) => b.length - a.length);

const isDigit = (c) => c >= '0' && c <= '9';
const isAlpha = (c) => (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
const isWord = (c) => c !== undefined && (isAlpha(c) || isDigit(c) || c === '_' || c === '.' || c === '\\' || c > '\x7f');
const isSpace = (c) => c === ' ' || c === '\t' || c === '\r' || c === '\n';

/** Column number of letters (A = 1), or 0. */
export function columnNumber(s) {
  let v = 0;
  for (const ch of s.toUpperCase()) v = v * 26 + (ch.charCodeAt(0) - 64);
  return v;
}

export function canonicalName(raw) {
  const u = raw.toUpperCase();
  for (const p of ['_XLFN._XLWS.', '_XLFN.', '_XLWS.']) if (u.startsWith(p)) return u.slice(p.length);
  return u;
}

class Parser {
  constructor(s) {
    this.s = s;
    this.i = s[0] === '=' ? 1 : 0;
    this.depth = 0;
  }

  fail(msg = 'syntax', unsupported = false) {
    throw new ParseError(msg, unsupported);
  }
  peek(k = 0) {
    return this.s[this.i + k];
  }
  skip() {
    while (isSpace(this.s[this.i])) this.i++;
  }

  run() {
    this.skip();
    const n = this.expr();
    this.skip();
    if (this.i !== this.s.length) {
      const c = this.s[this.i];
      this.fail('unexpected ' + c, c === '[' || c === '{');
    }
    return n;
  }

  expr() {
    if (++this.depth > 100) this.fail('too deep', true);
    const n = this.comparison();
    this.depth--;
    return n;
  }

  comparison() {
    let l = this.concat();
    for (;;) {
      this.skip();
      const two = this.s.substr(this.i, 2);
      let op = null;
      if (two === '<>' || two === '<=' || two === '>=') op = two;
      else if ('=<>'.includes(this.peek()) && this.peek() !== undefined) op = this.peek();
      if (!op) return l;
      this.i += op.length;
      l = { t: 'bin', op, a: l, b: this.concat() };
    }
  }
  concat() {
    let l = this.additive();
    for (;;) {
      this.skip();
      if (this.peek() !== '&') return l;
      this.i++;
      l = { t: 'bin', op: '&', a: l, b: this.additive() };
    }
  }
  additive() {
    let l = this.multiplicative();
    for (;;) {
      this.skip();
      const c = this.peek();
      if (c !== '+' && c !== '-') return l;
      this.i++;
      l = { t: 'bin', op: c, a: l, b: this.multiplicative() };
    }
  }
  multiplicative() {
    let l = this.power();
    for (;;) {
      this.skip();
      const c = this.peek();
      if (c !== '*' && c !== '/') return l;
      this.i++;
      l = { t: 'bin', op: c, a: l, b: this.power() };
    }
  }
  power() {
    let l = this.percent();
    for (;;) {
      this.skip();
      if (this.peek() !== '^') return l;
      this.i++;
      l = { t: 'bin', op: '^', a: l, b: this.percent() };
    }
  }
  percent() {
    let l = this.unary();
    for (;;) {
      this.skip();
      if (this.peek() !== '%') return l;
      this.i++;
      l = { t: 'pct', a: l };
    }
  }
  unary() {
    this.skip();
    const c = this.peek();
    if (c === '-' || c === '+') {
      this.i++;
      if (++this.depth > 100) this.fail('too deep', true);
      const a = this.unary();
      this.depth--;
      return { t: c === '-' ? 'neg' : 'pos', a };
    }
    if (c === '@') {
      this.i++;
      return { t: 'call', name: 'SINGLE', raw: '_xlfn.SINGLE', args: [this.unary()] };
    }
    return this.range();
  }
  range() {
    let l = this.primary();
    for (;;) {
      this.skip();
      if (this.peek() !== ':') return l;
      this.i++;
      this.skip();
      const r = this.primary();
      if (l.t === 'ref' && r.t === 'ref' && (r.sheet === null || sameSheet(l.sheet, r.sheet))) {
        l = {
          t: 'ref', sheet: l.sheet, r1: Math.min(l.r1, r.r1), c1: Math.min(l.c1, r.c1), r2: Math.max(l.r2, r.r2),
          c2: Math.max(l.c2, r.c2), lines: l.lines && r.lines ? l.lines : null, src: `${l.src}:${r.src}`,
        };
        continue;
      }
      l = { t: 'range', a: l, b: r };
    }
  }

  primary() {
    this.skip();
    const c = this.peek();
    if (c === undefined) this.fail('end');
    if (c === '(') return this.group();
    if (c === '"') return this.string();
    if (c === '#') return this.errorLiteral();
    if (c === "'") return this.quotedSheet();
    if (c === '{') return this.arrayConstant();
    if (c === '[') this.fail('structured reference', true);
    if (isDigit(c) || c === '.' || c === '$' || isWord(c)) return this.word();
    return this.fail('unexpected ' + c);
  }

  group() {
    this.i++;
    if (++this.depth > 100) this.fail('too deep', true);
    const items = [this.expr()];
    this.skip();
    while (this.peek() === ',') {
      this.i++;
      items.push(this.expr());
      this.skip();
    }
    if (this.peek() !== ')') this.fail('missing )');
    this.i++;
    this.depth--;
    return items.length === 1 ? { t: 'paren', a: items[0] } : { t: 'union', items };
  }

  string() {
    const start = this.i++;
    for (;;) {
      if (this.i >= this.s.length) this.fail('unterminated text');
      if (this.s[this.i] === '"') {
        if (this.s[this.i + 1] === '"') {
          this.i += 2;
          continue;
        }
        break;
      }
      this.i++;
    }
    this.i++;
    const src = this.s.slice(start, this.i);
    return { t: 'str', v: src.slice(1, -1).replace(/""/g, '"'), src };
  }

  errorLiteral() {
    const rest = this.s.slice(this.i).toUpperCase();
    for (const e of ERROR_LIST) {
      if (rest.startsWith(e)) {
        this.i += e.length;
        return { t: 'err', k: ERRORS[e], src: e };
      }
    }
    return this.fail('unknown error literal');
  }

  quotedSheet() {
    const start = ++this.i;
    for (;;) {
      if (this.i >= this.s.length) this.fail('unterminated sheet name');
      if (this.s[this.i] === "'") {
        if (this.s[this.i + 1] === "'") {
          this.i += 2;
          continue;
        }
        break;
      }
      this.i++;
    }
    const raw = this.s.slice(start, this.i);
    this.i++;
    if (this.peek() !== '!' || raw === '') this.fail('expected !');
    this.i++;
    return this.areaAfterSheet(raw.replace(/''/g, "'"), this.s.slice(start - 1, this.i));
  }

  areaAfterSheet(sheet, prefix) {
    if (this.peek() === '#') {
      const e = this.errorLiteral();
      if (e.k !== 13) this.fail('bad reference');
      return e;
    }
    const a = this.area(sheet, prefix);
    if (!a) this.fail('bad reference');
    return a;
  }

  readCol(at) {
    const s = this.s;
    let i = at;
    if (s.charCodeAt(i) === 36) i++; // $
    let col = 0, n = 0;
    for (;;) {
      const ch = s.charCodeAt(i + n);
      const up = ch >= 97 && ch <= 122 ? ch - 32 : ch;
      if (!(up >= 65 && up <= 90)) break;
      if (++n > 3) return null;
      col = col * 26 + (up - 64);
    }
    if (!n || col > MAX_COL) return null;
    return { col, len: i + n - at };
  }
  readRow(at) {
    const s = this.s;
    let i = at;
    if (s.charCodeAt(i) === 36) i++;
    let row = 0, n = 0;
    for (;;) {
      const ch = s.charCodeAt(i + n);
      if (!(ch >= 48 && ch <= 57)) break;
      if (++n > 7) return null;
      row = row * 10 + (ch - 48);
    }
    if (!n || row < 1 || row > MAX_ROW) return null;
    return { row, len: i + n - at };
  }

  area(sheet, prefix) {
    const s = this.s, i = this.i;
    const col = this.readCol(i);
    if (col) {
      const row = this.readRow(i + col.len);
      const end = i + col.len + (row ? row.len : 0);
      if (row && !isWord(s[end]) && s[end] !== '(' && !isDigit(s[end])) {
        this.i = end;
        return { t: 'ref', sheet, r1: row.row, c1: col.col, r2: row.row, c2: col.col, lines: null, src: prefix + s.slice(i, end) };
      }
      if (!row && s[i + col.len] === ':') {
        const col2 = this.readCol(i + col.len + 1);
        const e2 = i + col.len + 1 + (col2 ? col2.len : 0);
        if (col2 && !isWord(s[e2])) {
          this.i = e2;
          return {
            t: 'ref', sheet, r1: 1, c1: Math.min(col.col, col2.col), r2: MAX_ROW, c2: Math.max(col.col, col2.col),
            lines: 'cols', src: prefix + s.slice(i, e2),
          };
        }
      }
      return null;
    }
    const row = this.readRow(i);
    if (row && s[i + row.len] === ':') {
      const row2 = this.readRow(i + row.len + 1);
      const e2 = i + row.len + 1 + (row2 ? row2.len : 0);
      if (row2 && !isWord(s[e2])) {
        this.i = e2;
        return {
          t: 'ref', sheet, r1: Math.min(row.row, row2.row), c1: 1, r2: Math.max(row.row, row2.row), c2: MAX_COL,
          lines: 'rows', src: prefix + s.slice(i, e2),
        };
      }
    }
    return null;
  }

  word() {
    const ref = this.area(null, '');
    if (ref) return ref;
    const s = this.s;
    const start = this.i;
    let j = start;
    while (isWord(s[j])) j++;
    if (s[j] === '!') {
      const sheet = s.slice(start, j);
      this.i = j + 1;
      return this.areaAfterSheet(sheet, s.slice(start, j + 1));
    }
    const c = s[start];
    if (isDigit(c) || c === '.') return this.number();
    if (c === '$') this.fail('bad reference');
    const word = s.slice(start, j);
    let k = j;
    while (isSpace(s[k])) k++;
    if (s[k] === '(') {
      this.i = k + 1;
      return this.call(word);
    }
    this.i = j;
    const u = word.toUpperCase();
    if (u === 'TRUE' || u === 'FALSE') return { t: 'bool', v: u === 'TRUE' };
    return { t: 'name', name: word };
  }

  call(raw) {
    if (++this.depth > 100) this.fail('too deep', true);
    const args = [];
    this.skip();
    if (this.peek() === ')') {
      this.i++;
    } else {
      for (;;) {
        this.skip();
        const c = this.peek();
        args.push(c === ',' || c === ')' ? { t: 'missing' } : this.expr());
        this.skip();
        if (this.peek() === ',') {
          this.i++;
          continue;
        }
        if (this.peek() === ')') {
          this.i++;
          break;
        }
        this.fail('expected , or )');
      }
    }
    this.depth--;
    return { t: 'call', name: canonicalName(raw), raw, args };
  }

  number() {
    const m = /^(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/.exec(this.s.slice(this.i));
    if (!m) this.fail('bad number');
    this.i += m[0].length;
    if (isWord(this.peek())) this.fail('bad number');
    return { t: 'num', v: Number(m[0]), src: m[0] };
  }

  arrayConstant() {
    this.i++;
    const rows = [[]];
    for (;;) {
      this.skip();
      let sign = 1;
      if (this.peek() === '-' || this.peek() === '+') {
        if (this.peek() === '-') sign = -1;
        this.i++;
      }
      const item = this.primary();
      if (item.t === 'num') rows[rows.length - 1].push(sign * item.v);
      else if (sign === 1 && item.t === 'str') rows[rows.length - 1].push(item.v);
      else if (sign === 1 && item.t === 'bool') rows[rows.length - 1].push(item.v);
      else if (sign === 1 && item.t === 'err') rows[rows.length - 1].push({ error: item.k });
      else this.fail('bad array constant');
      this.skip();
      const c = this.peek();
      this.i++;
      if (c === ',') continue;
      if (c === ';') {
        rows.push([]);
        continue;
      }
      if (c === '}') break;
      this.fail('bad array constant');
    }
    const w = rows[0].length;
    if (rows.some((r) => r.length !== w)) this.fail('ragged array constant');
    return { t: 'array', rows };
  }
}

function sameSheet(a, b) {
  if (a === null || b === null) return a === b;
  return a.toUpperCase() === b.toUpperCase();
}

/** Parses a formula (with or without "="). Throws ParseError. */
export function parseFormula(text) {
  return new Parser(text).run();
}

/** Sheet prefix for a reference in formula text. */
export function sheetPrefix(name) {
  if (!name) return '';
  return `'${name.replace(/'/g, "''")}'!`;
}

export function columnLetters(c) {
  let s = '';
  for (; c > 0; c = Math.floor((c - 1) / 26)) s = String.fromCharCode(65 + ((c - 1) % 26)) + s;
  return s;
}

/** A1 text of an area (a single cell when it is one). */
export function areaText(sheet, r1, c1, r2, c2) {
  const a = columnLetters(c1) + r1;
  return sheetPrefix(sheet) + (r1 === r2 && c1 === c2 ? a : `${a}:${columnLetters(c2)}${r2}`);
}

/** Writes a tree back as formula text (without "="); sub writes the children. */
export function emit(n, sub = emit) {
  switch (n.t) {
    case 'num': return n.src ?? String(n.v);
    case 'str': return n.src ?? `"${n.v.replace(/"/g, '""')}"`;
    case 'bool': return n.v ? 'TRUE' : 'FALSE';
    case 'err': return n.src;
    case 'ref': return n.src ?? areaText(n.sheet, n.r1, n.c1, n.r2, n.c2);
    case 'name': return n.name;
    case 'missing': return '';
    case 'neg': return '-' + sub(n.a);
    case 'pos': return '+' + sub(n.a);
    case 'pct': return sub(n.a) + '%';
    case 'bin': return sub(n.a) + n.op + sub(n.b);
    case 'range': return sub(n.a) + ':' + sub(n.b);
    case 'union': return '(' + n.items.map((x) => sub(x)).join(',') + ')';
    case 'paren': return '(' + sub(n.a) + ')';
    case 'call': return n.raw + '(' + n.args.map((x) => sub(x)).join(',') + ')';
    case 'array':
      return '{' + n.rows.map((r) => r.map((v) => (typeof v === 'string' ? `"${v.replace(/"/g, '""')}"` : typeof v === 'boolean' ? (v ? 'TRUE' : 'FALSE') : v && v.error ? Object.keys(ERRORS).find((k) => ERRORS[k] === v.error) : String(v))).join(',')).join(';') + '}';
    default: throw new Error('cannot write node ' + n.t);
  }
}

