// A small non-validating XML parser (no DTDs, no external entities) and escaping helpers.
import { fail } from './errors.js';

const ENT = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };
function decode(s) {
  if (s.indexOf('&') < 0) return s;
  return s.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-z]+);/g, (m, e) => {
    if (e[0] === '#') {
      const n = e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return n > 0 && n <= 0x10ffff ? String.fromCodePoint(n) : '';
    }
    return ENT[e] ?? m;
  });
}

/** Parses XML text into {name, attrs, children} elements; text nodes are strings. */
export function parseXml(src) {
  const root = { name: '#root', attrs: {}, children: [] };
  const stack = [root];
  let i = 0;
  const n = src.length;
  const bad = () => fail('damaged', 'DAMAGED');
  while (i < n) {
    const lt = src.indexOf('<', i);
    if (lt < 0) { pushText(src.slice(i)); break; }
    if (lt > i) pushText(src.slice(i, lt));
    if (src.startsWith('<!--', lt)) { const e = src.indexOf('-->', lt + 4); if (e < 0) throw bad(); i = e + 3; continue; }
    if (src.startsWith('<![CDATA[', lt)) {
      const e = src.indexOf(']]>', lt + 9); if (e < 0) throw bad();
      stack[stack.length - 1].children.push(src.slice(lt + 9, e)); i = e + 3; continue;
    }
    if (src.startsWith('<?', lt)) { const e = src.indexOf('?>', lt + 2); if (e < 0) throw bad(); i = e + 2; continue; }
    if (src.startsWith('<!', lt)) throw bad(); // DOCTYPE and friends are refused
    if (src[lt + 1] === '/') {
      const e = src.indexOf('>', lt);
      if (e < 0) throw bad();
      const name = src.slice(lt + 2, e).trim();
      const top = stack.pop();
      if (!top || top.name !== name || !stack.length) throw bad();
      i = e + 1;
      continue;
    }
    // Start tag
    let j = lt + 1;
    while (j < n && !/[\s/>]/.test(src[j])) j++;
    const el = { name: src.slice(lt + 1, j), attrs: {}, children: [] };
    for (;;) {
      while (j < n && /\s/.test(src[j])) j++;
      if (j >= n) throw bad();
      if (src[j] === '>') { j++; stack[stack.length - 1].children.push(el); stack.push(el); break; }
      if (src[j] === '/' && src[j + 1] === '>') { j += 2; stack[stack.length - 1].children.push(el); break; }
      const eq = src.indexOf('=', j);
      if (eq < 0) throw bad();
      const an = src.slice(j, eq).trim();
      let k = eq + 1;
      while (/\s/.test(src[k])) k++;
      const q = src[k];
      if (q !== '"' && q !== "'") throw bad();
      const end = src.indexOf(q, k + 1);
      if (end < 0) throw bad();
      el.attrs[an] = decode(src.slice(k + 1, end));
      j = end + 1;
    }
    i = j;
  }
  if (stack.length !== 1) throw bad();
  const top = root.children.find((c) => typeof c !== 'string');
  if (!top) throw bad();
  return top;

  function pushText(t) {
    if (stack.length > 1) stack[stack.length - 1].children.push(decode(t));
  }
}

export const local = (name) => name.slice(name.indexOf(':') + 1);
export const kids = (el, lname) => el.children.filter((c) => typeof c !== 'string' && (!lname || local(c.name) === lname));
export const kid = (el, lname) => el && el.children.find((c) => typeof c !== 'string' && local(c.name) === lname);
export function* descendants(el, lname) {
  for (const c of el.children) {
    if (typeof c === 'string') continue;
    if (local(c.name) === lname) yield c;
    yield* descendants(c, lname);
  }
}

// XML 1.0 forbids most C0 controls even as references; they are dropped on write.
const INVALID = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g;
export const esc = (s) => String(s).replace(INVALID, '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
export const escAttr = (s) => esc(s).replace(/"/g, '&quot;').replace(/\t/g, '&#9;').replace(/\n/g, '&#10;').replace(/\r/g, '&#13;');
export const attrs = (o) => Object.entries(o).filter(([, v]) => v !== undefined && v !== null).map(([k, v]) => ` ${k}="${escAttr(v)}"`).join('');

/**
 * A copy of an element kept as read, for writing back what the model has no structure for. The
 * attributes named in `refs` point at formats by number; `refs[name](value)` turns the number into
 * the format itself, so the writer can number it as its own file does.
 */
export function keepElement(el, refs = {}) {
  const attrsOut = {};
  for (const [k, v] of Object.entries(el.attrs)) attrsOut[k] = refs[k] ? { ref: refs[k](v), raw: v } : v;
  return { name: el.name, attrs: attrsOut, children: el.children.map((c) => (typeof c === 'string' ? c : keepElement(c, refs))) };
}

/** XML text of a kept element; `number(ref)` gives a format's number, `replace(el)` may stand in for an element. */
export function writeKept(el, number, replace = () => undefined) {
  const stand = replace(el);
  if (stand !== undefined) return stand;
  let out = `<${el.name}`;
  for (const [k, v] of Object.entries(el.attrs)) {
    const value = v && typeof v === 'object' ? (v.ref ? number(v.ref) : v.raw) : v;
    out += ` ${k}="${escAttr(value)}"`;
  }
  if (!el.children.length) return out + '/>';
  out += '>';
  for (const c of el.children) out += typeof c === 'string' ? esc(c) : writeKept(c, number, replace);
  return out + `</${el.name}>`;
}

/** Formats met in a kept element, for interning before a writer numbers them. */
export function* keptRefs(el) {
  for (const v of Object.values(el.attrs)) if (v && typeof v === 'object' && v.ref) yield v.ref;
  for (const c of el.children) if (typeof c !== 'string') yield* keptRefs(c);
}
