// Finds the user-facing Korean texts of front-end sources: string and template literals of
// scripts (comments and regular expressions are not texts), and text and translated attributes
// of markup. Templates become catalog keys with {{n}} slots in order.
import { normalizeKey } from '../../kit/i18n/translate.js';

const HANGUL = /[\uAC00-\uD7A3]/;
const TRANSLATED_ATTRS = new Set(['title', 'aria-label', 'placeholder', 'alt']);

// Marks in comments: "i18n-skip" exempts the texts of its line (and of the next line when the
// comment stands alone); "i18n-skip-begin" … "i18n-skip-end" exempt everything between them.
const SKIP = 'i18n-skip';

function lineIndex(text) {
  const starts = [0];
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
  return (offset) => {
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo + 1;
  };
}

const KEYWORDS_BEFORE_EXPRESSION = new Set([
  'return', 'typeof', 'instanceof', 'in', 'of', 'new', 'delete', 'void', 'throw', 'case', 'do', 'else', 'yield', 'await',
]);

function decodeEscape(code, i) {
  // code[i] is the character after the backslash; returns [text, next index].
  const c = code[i];
  const simple = { n: '\n', t: '\t', r: '\r', b: '\b', f: '\f', v: '\v', 0: '\0' };
  if (c === '\r' && code[i + 1] === '\n') return ['', i + 2];
  if (c === '\n' || c === '\r' || c === '\u2028' || c === '\u2029') return ['', i + 1];
  if (c === 'x') return [String.fromCharCode(parseInt(code.slice(i + 1, i + 3), 16)), i + 3];
  if (c === 'u') {
    if (code[i + 1] === '{') {
      const end = code.indexOf('}', i);
      return [String.fromCodePoint(parseInt(code.slice(i + 2, end), 16)), end + 1];
    }
    return [String.fromCharCode(parseInt(code.slice(i + 1, i + 5), 16)), i + 5];
  }
  if (Object.hasOwn(simple, c) && !(c === '0' && /[0-9]/.test(code[i + 1] ?? ''))) return [simple[c], i + 1];
  return [c, i + 1];
}

/** Korean texts of a script: [{ key, line }]. Throws on an unterminated literal. */
export function extractScript(code) {
  const found = []; // { key, at }
  const comments = []; // { text, at, alone }
  let i = code.startsWith('#!') ? code.indexOf('\n') : 0;
  if (i < 0) i = code.length;
  let prevValue = false; // whether the previous token ends an expression (then "/" divides)
  let lineHasCode = false;

  const fail = (what, at) => {
    throw new Error(`unterminated ${what} at line ${lineIndex(code)(at)}`);
  };

  function readQuoted(quote) {
    const start = i;
    let text = '';
    i++;
    for (;;) {
      if (i >= code.length) fail('string', start);
      const c = code[i];
      if (c === quote) {
        i++;
        break;
      }
      if (c === '\\') {
        const [t, next] = decodeEscape(code, i + 1);
        text += t;
        i = next;
      } else if (c === '\n') {
        fail('string', start);
      } else {
        text += c;
        i++;
      }
    }
    if (HANGUL.test(text)) found.push({ key: normalizeKey(text), at: start });
  }

  function readTemplate() {
    const start = i;
    let text = '';
    let slots = 0;
    i++;
    for (;;) {
      if (i >= code.length) fail('template', start);
      const c = code[i];
      if (c === '`') {
        i++;
        break;
      }
      if (c === '\\') {
        const [t, next] = decodeEscape(code, i + 1);
        text += t;
        i = next;
      } else if (c === '$' && code[i + 1] === '{') {
        i += 2;
        lex(true);
        text += `{{${slots++}}}`;
      } else {
        text += c;
        i++;
      }
    }
    if (HANGUL.test(text)) found.push({ key: normalizeKey(text), at: start });
  }

  function readRegex() {
    const start = i;
    let inClass = false;
    i++;
    for (;;) {
      if (i >= code.length || code[i] === '\n') fail('regular expression', start);
      const c = code[i];
      if (c === '\\') i += 2;
      else {
        if (c === '[') inClass = true;
        else if (c === ']') inClass = false;
        else if (c === '/' && !inClass) break;
        i++;
      }
    }
    i++;
    while (i < code.length && /[a-z]/i.test(code[i])) i++;
  }

  // Lexes until the end, or (inTemplate) until the "}" that closes a substitution.
  function lex(inTemplate) {
    let depth = 0;
    while (i < code.length) {
      const c = code[i];
      if (c === '\n') {
        lineHasCode = false;
        i++;
        continue;
      }
      if (c === ' ' || c === '\t' || c === '\r' || c === '\f' || c === '\v' || c === '\uFEFF' || c === '\u00A0') {
        i++;
        continue;
      }
      if (c === '/' && code[i + 1] === '/') {
        const end = code.indexOf('\n', i);
        const stop = end < 0 ? code.length : end;
        comments.push({ text: code.slice(i, stop), at: i, alone: !lineHasCode });
        i = stop;
        continue;
      }
      if (c === '/' && code[i + 1] === '*') {
        const end = code.indexOf('*/', i + 2);
        if (end < 0) fail('comment', i);
        comments.push({ text: code.slice(i, end + 2), at: i, alone: !lineHasCode });
        i = end + 2;
        continue;
      }
      lineHasCode = true;
      if (c === '"' || c === "'") {
        readQuoted(c);
        prevValue = true;
      } else if (c === '`') {
        readTemplate();
        prevValue = true;
      } else if (c === '/') {
        if (prevValue) {
          i++;
          prevValue = false;
        } else {
          readRegex();
          prevValue = true;
        }
      } else if (/[A-Za-z_$\u0080-\uFFFF]/.test(c)) {
        const m = /^[\w$\u0080-\uFFFF]+/.exec(code.slice(i, i + 256));
        i += m[0].length;
        prevValue = !KEYWORDS_BEFORE_EXPRESSION.has(m[0]);
      } else if (/[0-9]/.test(c) || (c === '.' && /[0-9]/.test(code[i + 1] ?? ''))) {
        const m = /^[0-9a-zA-Z_.]+/.exec(code.slice(i, i + 256));
        i += m[0].length;
        prevValue = true;
      } else if (c === '{') {
        depth++;
        i++;
        prevValue = false;
      } else if (c === '}') {
        if (inTemplate && depth === 0) {
          i++;
          return;
        }
        depth--;
        i++;
        prevValue = true;
      } else {
        i++;
        prevValue = c === ')' || c === ']';
      }
    }
    if (inTemplate) fail('template substitution', i);
  }

  lex(false);
  const lineOf = lineIndex(code);
  const skipped = new Set();
  const blocks = [];
  let open = null;
  for (const cm of comments) {
    if (!cm.text.includes(SKIP)) continue;
    const line = lineOf(cm.at);
    if (cm.text.includes(`${SKIP}-begin`)) open = line;
    else if (cm.text.includes(`${SKIP}-end`)) {
      if (open !== null) blocks.push([open, line]);
      open = null;
    } else {
      skipped.add(line);
      if (cm.alone) skipped.add(lineOf(cm.at + cm.text.length) + 1);
    }
  }
  if (open !== null) blocks.push([open, Infinity]);
  return found
    .map(({ key, at }) => ({ key, line: lineOf(at) }))
    .filter(({ line }) => !skipped.has(line) && !blocks.some(([a, b]) => line >= a && line <= b));
}

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00A0', hellip: '…', middot: '·', mdash: '—', ndash: '–' };
function decodeEntities(text) {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name) => {
    if (name[0] === '#') {
      const n = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return Number.isFinite(n) ? String.fromCodePoint(n) : whole;
    }
    return ENTITIES[name.toLowerCase()] ?? whole;
  });
}

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const RAW = new Set(['script', 'style', 'textarea', 'title']);
const NEVER = new Set(['script', 'style', 'noscript', 'svg', 'canvas', 'textarea']);

function parseAttrs(src) {
  const attrs = new Map();
  const re = /([^\s"'>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;
  for (const m of src.matchAll(re)) attrs.set(m[1].toLowerCase(), decodeEntities(m[2] ?? m[3] ?? m[4] ?? ''));
  return attrs;
}

/**
 * Korean texts of markup: [{ key, line, context }]. `context` is the translation context the
 * runtime would use (data-i18n-context, else data-product, else `defaultContext`).
 * Subtrees the runtime never enters (scripts, styles, drawings, editable areas, data-i18n-ignore)
 * are skipped; an editable area's own attributes are still read.
 */
export function extractMarkup(html, defaultContext = '') {
  const lineOf = lineIndex(html);
  const found = [];
  const stack = []; // { name, ctx, product, excluded }: ctx and product are the nearest above
  const top = () => stack[stack.length - 1];
  let rootContext = defaultContext;
  const contextOf = (e) => e?.ctx ?? e?.product ?? rootContext;
  const add = (raw, at, context) => {
    const text = decodeEntities(raw);
    if (HANGUL.test(text)) found.push({ key: normalizeKey(text), line: lineOf(at), context });
  };
  const re = /<!--[\s\S]*?-->|<![^>]*>|<\/([a-zA-Z][\w:-]*)\s*>|<([a-zA-Z][\w:-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;
  let last = 0;
  for (let m = re.exec(html); m; m = re.exec(html)) {
    const here = top();
    if (m.index > last && !here?.excluded) add(html.slice(last, m.index), last, contextOf(here));
    last = re.lastIndex;
    if (m[1]) {
      const name = m[1].toLowerCase();
      const at = stack.map((e) => e.name).lastIndexOf(name);
      if (at >= 0) stack.length = at;
      continue;
    }
    if (!m[2]) continue;
    const name = m[2].toLowerCase();
    const attrs = parseAttrs(m[3]);
    const parent = top();
    if (name === 'html' && attrs.has('data-product')) rootContext = attrs.get('data-product');
    const ignored = attrs.has('data-i18n-ignore');
    const editable = name === 'textarea' || attrs.has('contenteditable');
    const entry = {
      name,
      ctx: attrs.get('data-i18n-context') ?? parent?.ctx ?? null,
      product: attrs.get('data-product') ?? parent?.product ?? null,
      excluded: !!parent?.excluded || ignored || editable || NEVER.has(name),
    };
    if (!parent?.excluded && (!entry.excluded || (editable && !ignored))) {
      for (const [k, v] of attrs) if (TRANSLATED_ATTRS.has(k)) add(v, m.index, contextOf(entry));
    }
    const selfClosed = /\/\s*$/.test(m[3]);
    if (VOID.has(name) || (selfClosed && name !== 'script')) continue;
    if (RAW.has(name)) {
      const close = new RegExp(`</${name}\\s*>`, 'ig');
      close.lastIndex = re.lastIndex;
      const end = close.exec(html);
      const stop = end ? end.index : html.length;
      if (name === 'title' && !entry.excluded) add(html.slice(re.lastIndex, stop), re.lastIndex, contextOf(entry));
      re.lastIndex = end ? close.lastIndex : html.length;
      last = re.lastIndex;
      continue;
    }
    stack.push(entry);
  }
  if (last < html.length && !top()?.excluded) add(html.slice(last), last, contextOf(top()));
  return found;
}
