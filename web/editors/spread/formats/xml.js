// A small XML reader for package parts: elements with their attributes, children and source offsets
// (so a writer can replace one element and keep every other byte), text with entities resolved.
// Document type declarations are refused: no entity expansion, nothing external.

const ENTITIES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

export function unescapeXml(text) {
  if (!text.includes('&')) return text;
  return text.replace(/&(#x[0-9a-fA-F]+|#\d+|lt|gt|amp|quot|apos);/g, (m, e) => {
    if (e[0] === '#') {
      const code = e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '';
    }
    return ENTITIES[e];
  });
}

export function escapeXml(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    // Characters XML 1.0 cannot carry are written the way Excel does.
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f]/g, (c) => `_x${c.charCodeAt(0).toString(16).padStart(4, '0').toUpperCase()}_`);
}

/** Excel's _xHHHH_ escapes in cell texts. */
export const unescapeOoxml = (t) => t.replace(/_x([0-9A-Fa-f]{4})_/g, (m, h) => String.fromCharCode(parseInt(h, 16)));

const MAX_DEPTH = 256;

// XML white space (and the other characters \s matched before: form feed, vertical tab, the Unicode spaces).
const isSpace = (ch) => ch === 32 || ch === 10 || ch === 13 || ch === 9 || ch === 11 || ch === 12 || ch === 0xa0 || ch === 0xfeff ||
  (ch >= 0x2000 && ch <= 0x200a) || ch === 0x1680 || ch === 0x2028 || ch === 0x2029 || ch === 0x202f || ch === 0x205f || ch === 0x3000;

/**
 * Parses XML text. Elements: {name, local, attrs, children, start, openEnd, closeStart, end, parent};
 * text nodes: {text, start, end}. Offsets are UTF-16 indexes into `text`.
 */
export function parseXml(text) {
  if (/<!DOCTYPE|<!ENTITY/i.test(text)) throw new Error('DTD/ENTITY is not supported');
  const root = { name: '#document', local: '#document', attrs: {}, children: [], start: 0, end: text.length };
  const stack = [root];
  let i = 0;
  const n = text.length;
  while (i < n) {
    const lt = text.indexOf('<', i);
    if (lt < 0) {
      pushText(stack[stack.length - 1], text, i, n);
      break;
    }
    if (lt > i) pushText(stack[stack.length - 1], text, i, lt);
    if (text.startsWith('<?', lt)) {
      const e = text.indexOf('?>', lt);
      if (e < 0) throw new Error('Malformed XML');
      i = e + 2;
    } else if (text.startsWith('<!--', lt)) {
      const e = text.indexOf('-->', lt);
      if (e < 0) throw new Error('Malformed XML');
      i = e + 3;
    } else if (text.startsWith('<![CDATA[', lt)) {
      const e = text.indexOf(']]>', lt);
      if (e < 0) throw new Error('Malformed XML');
      stack[stack.length - 1].children.push({ text: text.slice(lt + 9, e), start: lt, end: e + 3 });
      i = e + 3;
    } else if (text[lt + 1] === '/') {
      const e = text.indexOf('>', lt);
      if (e < 0) throw new Error('Malformed XML');
      const name = text.slice(lt + 2, e).trim();
      const top = stack.pop();
      if (!top || top === root || top.name !== name) throw new Error('Malformed XML');
      top.closeStart = lt;
      top.end = e + 1;
      i = e + 1;
    } else {
      // Start tag: scan attributes, honouring quotes.
      // Character codes rather than patterns: this loop runs for every tag of a large sheet.
      let j = lt + 1;
      while (j < n) {
        const ch = text.charCodeAt(j);
        if (isSpace(ch) || ch === 47 || ch === 62) break;
        j++;
      }
      const name = text.slice(lt + 1, j);
      if (!name) throw new Error('Malformed XML');
      const attrs = {};
      for (;;) {
        while (j < n && isSpace(text.charCodeAt(j))) j++;
        if (j >= n) throw new Error('Malformed XML');
        const ch = text.charCodeAt(j);
        if (ch === 62 || (ch === 47 && text.charCodeAt(j + 1) === 62)) break;
        const eq = text.indexOf('=', j);
        if (eq < 0) throw new Error('Malformed XML');
        const an = text.slice(j, eq).trim();
        let q = eq + 1;
        while (isSpace(text.charCodeAt(q))) q++;
        const quote = text[q];
        if (quote !== '"' && quote !== "'") throw new Error('Malformed XML');
        const close = text.indexOf(quote, q + 1);
        if (close < 0) throw new Error('Malformed XML');
        attrs[an] = unescapeXml(text.slice(q + 1, close));
        j = close + 1;
      }
      const selfClosing = text.charCodeAt(j) === 47;
      const openEnd = selfClosing ? j + 2 : j + 1;
      const colon = name.indexOf(':');
      const el = { name, local: colon < 0 ? name : name.slice(colon + 1), attrs, children: [], start: lt, openEnd, parent: stack[stack.length - 1] };
      stack[stack.length - 1].children.push(el);
      if (selfClosing) {
        el.closeStart = openEnd;
        el.end = openEnd;
      } else {
        if (stack.length > MAX_DEPTH) throw new Error('XML nesting exceeds bounds');
        stack.push(el);
      }
      i = openEnd;
    }
  }
  if (stack.length !== 1) throw new Error('Malformed XML');
  const top = root.children.find((c) => c.name);
  if (!top) throw new Error('Malformed XML');
  root.root = top;
  return root;
}

function pushText(parent, text, a, b) {
  if (parent.name === '#document') return;
  parent.children.push({ text: unescapeXml(text.slice(a, b)), start: a, end: b });
}

export const kids = (el, local) => (el?.children ?? []).filter((c) => c.name && (local === undefined || c.local === local));
export const kid = (el, local) => (el?.children ?? []).find((c) => c.name && c.local === local) ?? null;

/** Descendants by local name, in document order. */
export function descendants(el, local, out = []) {
  for (const c of el?.children ?? []) {
    if (!c.name) continue;
    if (c.local === local) out.push(c);
    descendants(c, local, out);
  }
  return out;
}

export function textOf(el) {
  if (!el) return '';
  let s = '';
  for (const c of el.children) s += c.name ? textOf(c) : c.text;
  return s;
}

/** Attribute by local name (any prefix). */
export function attr(el, local) {
  if (!el) return undefined;
  if (local in el.attrs) return el.attrs[local];
  for (const [k, v] of Object.entries(el.attrs)) if (k.endsWith(`:${local}`)) return v;
  return undefined;
}

/** Namespace URI of an element's prefix (looked up through its ancestors). */
export function namespaceOf(el) {
  const colon = el.name.indexOf(':');
  const key = colon < 0 ? 'xmlns' : `xmlns:${el.name.slice(0, colon)}`;
  for (let e = el; e; e = e.parent) if (e.attrs && key in e.attrs) return e.attrs[key];
  return '';
}

/**
 * Elements written into a part whose SpreadsheetML elements carry a prefix (x:worksheet) must
 * carry it too; names that already have one are left alone.
 */
export function withPrefix(xml, root) {
  const colon = root.name.indexOf(':');
  if (colon < 0) return xml;
  const p = root.name.slice(0, colon);
  return xml.replace(/<(\/?)([A-Za-z][\w.-]*)(?=[\s/>])/g, `<$1${p}:$2`);
}
