// The rows of a worksheet part, indexed for a preserving save without building an element per cell:
// a sheet of a million cells would otherwise become a tree of millions of objects just to replace a
// few of them. Rows become elements (attributes and source offsets, as the general reader makes
// them, without children); a cell becomes one only when the save asks for it or when it holds a
// shared or array formula (a rewrite may need to follow those). Anything unexpected inside the rows
// (comments, CDATA, processing instructions, unknown elements) answers null, and the caller falls
// back to the general reader.
import { parseRef, refText } from '../worker/refs.js';
import { parseXml, unescapeXml } from './xml.js';

const CANONICAL_REF = /^[A-Z]{1,3}[1-9][0-9]{0,6}$/;
const isSpace = (ch) => ch === 32 || ch === 10 || ch === 13 || ch === 9;

function attrsOf(text, from, to) {
  const out = {};
  let j = from;
  for (;;) {
    while (j < to && isSpace(text.charCodeAt(j))) j++;
    if (j >= to) return out;
    const eq = text.indexOf('=', j);
    if (eq < 0 || eq >= to) return null;
    const name = text.slice(j, eq).trim();
    let q = eq + 1;
    while (isSpace(text.charCodeAt(q))) q++;
    const quote = text[q];
    if (quote !== '"' && quote !== "'") return null;
    const close = text.indexOf(quote, q + 1);
    if (close < 0 || close >= to) return null;
    const raw = text.slice(q + 1, close);
    out[name] = raw.includes('&') ? unescapeXml(raw) : raw;
    j = close + 1;
  }
}

/** The tag at `lt`: {name, local, close, self, attrs (unless close), openEnd} or null when not a plain tag. */
function tagAt(text, lt, limit) {
  const c1 = text.charCodeAt(lt + 1);
  if (c1 === 33 || c1 === 63) return null; // <! and <?
  const close = c1 === 47;
  let j = close ? lt + 2 : lt + 1;
  const from = j;
  for (;;) {
    const ch = text.charCodeAt(j);
    if (isSpace(ch) || ch === 47 || ch === 62 || j >= limit) break;
    j++;
  }
  const name = text.slice(from, j);
  const gt = text.indexOf('>', j);
  if (!name || gt < 0 || gt >= limit) return null;
  const colon = name.indexOf(':');
  const local = colon < 0 ? name : name.slice(colon + 1);
  if (close) return { name, local, close, openEnd: gt + 1 };
  const self = text.charCodeAt(gt - 1) === 47;
  const attrs = attrsOf(text, j, self ? gt - 1 : gt);
  if (!attrs) return null;
  return { name, local, close, self, attrs, openEnd: gt + 1 };
}

/** The formula element inside a cell's text [from, to): {attrs, start, openEnd, text} or null. */
function formulaIn(text, from, to, prefix) {
  const open = `<${prefix}f`;
  let at = text.indexOf(open, from);
  while (at >= 0 && at < to) {
    const ch = text.charCodeAt(at + open.length);
    if (isSpace(ch) || ch === 47 || ch === 62) break;
    at = text.indexOf(open, at + 1);
  }
  if (at < 0 || at >= to) return null;
  const tag = tagAt(text, at, to);
  if (!tag) return undefined;
  if (tag.self) return { attrs: tag.attrs, start: at, openEnd: tag.openEnd, text: '' };
  const end = text.indexOf(`</${tag.name}>`, tag.openEnd);
  if (end < 0 || end >= to) return undefined;
  const raw = text.slice(tag.openEnd, end);
  return { attrs: tag.attrs, start: at, openEnd: tag.openEnd, text: raw.includes('&') ? unescapeXml(raw) : raw };
}

/**
 * {doc, ws, data, rows (Map row number → element), cells (Map ref → element with `f`), formulas
 * (every cell element with a shared or array formula)} for the worksheet text, recording the cells
 * whose references `wanted` holds; null when the rows hold something this index does not read.
 */
export function indexSheet(text, wanted) {
  const open = /<(?:[A-Za-z_][\w.-]*:)?sheetData(?=[\s/>])/.exec(text);
  if (!open) return null;
  const gt = text.indexOf('>', open.index);
  if (gt < 0) return null;
  if (text.charCodeAt(gt - 1) === 47) {
    const doc = parseXml(text);
    return { doc, ws: doc.root, rows: new Map(), cells: new Map(), formulas: [] };
  }
  const prefix = /^<([A-Za-z_][\w.-]*:)?/.exec(open[0])[1] ?? '';
  const from = gt + 1;
  const to = text.indexOf(`</${prefix}sheetData>`, from);
  if (to < 0) return null;
  // The rest of the part through the general reader, the rows blanked out so every offset stays.
  const doc = parseXml(text.slice(0, from) + ' '.repeat(to - from) + text.slice(to));
  const ws = doc.root;
  const data = ws.children.find((c) => c.name && c.local === 'sheetData');
  if (!data) return null;
  data.children = [];
  const rows = new Map();
  const cells = new Map();
  const formulas = [];
  let i = from;
  let row = null;
  let rn = 0;
  let col = 0;
  let last = null;
  for (;;) {
    const lt = text.indexOf('<', i);
    if (lt < 0 || lt >= to) {
      if (text.slice(i, to).trim() || row) return null;
      break;
    }
    const tag = tagAt(text, lt, to);
    if (!tag) return null;
    if (tag.close) {
      if (tag.local !== 'row' || !row) return null;
      row.closeStart = lt;
      row.end = tag.openEnd;
      row = null;
      i = tag.openEnd;
      continue;
    }
    if (tag.local === 'row') {
      if (row) return null;
      rn = tag.attrs.r ? Number(tag.attrs.r) : rn + 1;
      col = 0;
      last = null;
      const el = { name: tag.name, local: 'row', attrs: tag.attrs, children: [], start: lt, openEnd: tag.openEnd, parent: data };
      if (tag.self) Object.assign(el, { closeStart: tag.openEnd, end: tag.openEnd });
      else row = el;
      rows.set(rn, el);
      data.children.push(el);
      i = tag.openEnd;
      continue;
    }
    if (tag.local !== 'c' || !row) return null;
    let end = tag.openEnd;
    if (!tag.self) {
      const close = text.indexOf(`</${tag.name}>`, tag.openEnd);
      if (close < 0 || close >= to) return null;
      end = close + tag.name.length + 3;
    }
    i = end;
    // Most cells name themselves canonically; only the others are parsed here (a cell without a
    // position follows the one before it).
    const r = tag.attrs.r;
    let ref = r && CANONICAL_REF.test(r) ? r : null;
    if (!ref) {
      if (col < 0) col = parseRef(last)[1];
      const p = r ? parseRef(r) : [rn, col + 1];
      if (!p) continue;
      ref = refText(p[0], p[1]);
      col = p[1];
    } else col = -1;
    last = ref;
    const f = tag.self ? null : formulaIn(text, tag.openEnd, end, tag.name.slice(0, tag.name.length - 1));
    if (f === undefined) return null;
    const grouped = f && (f.attrs.t === 'shared' || f.attrs.t === 'array');
    if (!grouped && !wanted(ref)) continue;
    const p = parseRef(ref);
    if (!p) continue;
    const el = { name: tag.name, local: 'c', attrs: tag.attrs, start: lt, openEnd: tag.openEnd, end, ref, row: p[0], col: p[1], f };
    cells.set(ref, el);
    if (grouped) formulas.push(el);
  }
  return { doc, ws, rows, cells, formulas };
}

/** The cells of one indexed row: [[column, {start}]] in order (for placing new cells among them). */
export function cellsOfRow(text, row) {
  const out = [];
  let i = row.openEnd;
  let col = 0;
  const stop = row.closeStart;
  while (i < stop) {
    const lt = text.indexOf('<', i);
    if (lt < 0 || lt >= stop) break;
    const tag = tagAt(text, lt, stop);
    if (!tag || tag.close) break;
    let end = tag.openEnd;
    if (!tag.self) {
      const close = text.indexOf(`</${tag.name}>`, tag.openEnd);
      end = close < 0 ? stop : close + tag.name.length + 3;
    }
    if (tag.local === 'c') {
      col = tag.attrs.r ? parseRef(tag.attrs.r)?.[1] ?? col + 1 : col + 1;
      out.push([col, { start: lt }]);
    }
    i = end;
  }
  return out;
}
