// The preview's parse of a changed text: only the blocks around the edit are parsed again when
// that cannot change the rest of the document (the parse then meets the old blocks again), and
// the whole text otherwise. Markdown's block structure is local but for a few constructs that
// reach across the document (references, heading anchors, the table of contents, openers whose
// closer lies further on), and an edit touching those takes the whole parse.
import { parseDocument } from './markdown.js';

/** Top-level token groups: each begins at level 0 and ends where the level returns to 0. */
export function blocksOf(tokens) {
  const blocks = [];
  let start = 0;
  let depth = 0;
  for (let i = 0; i < tokens.length; i++) {
    depth += tokens[i].nesting;
    if (depth === 0) {
      blocks.push(tokens.slice(start, i + 1));
      start = i + 1;
    }
  }
  return blocks;
}

const headingText = (inline) => inline.children.filter((c) => c.type === 'text' || c.type === 'code_inline').map((c) => c.content).join('');

/** Entries { html, line, start, end, heads, toc } of token groups; lines from `shift` on. */
function render(md, env, groups, offset, shift, ids) {
  const out = [];
  let k = 0;
  for (const group of groups) {
    const head = group[0];
    if (!head.map) return null;
    const heads = [];
    let toc = false;
    for (let i = 0; i < group.length; i++) {
      const t = group[i];
      if (t.map && shift) t.map = [t.map[0] + shift, t.map[1] + shift];
      if (t.type === 'toc') toc = true;
      if (t.type !== 'heading_open') continue;
      if (ids) t.attrSet('id', ids[k++]);
      heads.push({ text: headingText(group[i + 1]), id: t.attrGet('id') });
    }
    const line = head.map[0] + offset;
    if (head.attrGet && head.level === 0 && head.nesting >= 0) head.attrSet('data-line', String(line));
    out.push({ html: md.renderer.render(group, md.options, env), line, start: head.map[0], end: head.map[1], heads, toc });
  }
  return out;
}

function full(text, flags) {
  const { md, tokens, env, meta, offset } = parseDocument(text, flags);
  return { entries: render(md, env, blocksOf(tokens), offset, 0, null), env, meta, offset, md };
}

const lineOf = (text, pos) => {
  let n = 0;
  for (let i = text.indexOf('\n'); i >= 0 && i < pos; i = text.indexOf('\n', i + 1)) n++;
  return n;
};
/** Offset of the start of line `n` (from 0) in `text`, or its length. */
const startOf = (text, n) => {
  let at = 0;
  for (let k = 0; k < n; k++) {
    const nl = text.indexOf('\n', at);
    if (nl < 0) return text.length;
    at = nl + 1;
  }
  return at;
};

// Changed lines with these can pair with an opener or closer anywhere in the document.
const REACHING = /^\s{0,3}(:::|\$\$|```|~~~|<|\[[^\]]*\]:)|\$\$\s*$|\[\[?toc\]?\]/im;

/**
 * Parses `text` given the last parse `prev` ({ text, key, entries, env, meta, offset, md }).
 * Returns { doc, from, to } (entries [from, to) of prev replaced by doc.entries[from, from +
 * added)) or { doc } for a whole parse.
 */
export function parseChanged(text, flags, prev) {
  const key = JSON.stringify(flags);
  const whole = () => ({ doc: { ...full(text, flags), text, key } });
  if (!prev || prev.key !== key || !prev.entries || prev.entries.length === 0) return whole();
  const old = prev.text;
  if (old === text) return { doc: prev, from: 0, to: 0, added: 0 };
  const min = Math.min(old.length, text.length);
  let p = 0;
  while (p < min && old.charCodeAt(p) === text.charCodeAt(p)) p++;
  let s = 0;
  while (s < min - p && old.charCodeAt(old.length - 1 - s) === text.charCodeAt(text.length - 1 - s)) s++;
  const first = lineOf(old, p);
  const oldLast = first + lineOf(old.slice(p, old.length - s), Infinity);
  const newLast = first + lineOf(text.slice(p, text.length - s), Infinity);
  const changedOld = old.slice(startOf(old, first), startOf(old, oldLast + 1));
  const changedNew = text.slice(startOf(text, first), startOf(text, newLast + 1));
  if (REACHING.test(changedOld) || REACHING.test(changedNew)) return whole();
  // Lines from here on are those of the body (after the front matter), as in the entries.
  const offset = prev.offset;
  if (first < offset + 1) return whole();
  const bodyFirst = first - offset;
  const bodyLast = oldLast - offset;
  const delta = newLast - oldLast;
  const list = prev.entries;
  const n = list.length;
  let from = list.findIndex((e) => e.end > bodyFirst);
  if (from < 0) from = n - 1;
  from = Math.max(0, from - 1);
  let last = from;
  while (last + 1 < n && list[last + 1].start <= bodyLast) last++;
  const to = Math.min(n, last + 2); // one unchanged block after, where the parse must meet the old one
  const atEnd = to === n;
  const L0 = from === 0 ? 0 : list[from].start;
  const L1 = atEnd ? Infinity : list[to - 1].end + delta;
  if (list.slice(from, to).some((e) => e.toc)) return whole();
  const bodyStart = startOf(text, offset);
  const a = bodyStart + startOf(text.slice(bodyStart), L0);
  const b = atEnd ? text.length : bodyStart + startOf(text.slice(bodyStart), L1);
  const slice = text.slice(a, b);
  const md = prev.md;
  const env = { references: prev.env.references };
  const tokens = md.parse(slice, env);
  const groups = blocksOf(tokens);
  // Heading anchors count repeats across the document: the slice keeps the old ids when its
  // headings read as before, and takes the whole parse when they do not.
  const oldHeads = list.slice(from, to).flatMap((e) => e.heads);
  const newHeads = (env.headings ?? []).map((h) => h.text);
  if (oldHeads.length !== newHeads.length || oldHeads.some((h, i) => h.text !== newHeads[i])) return whole();
  const entries = render(md, prev.env, groups, offset, L0, oldHeads.map((h) => h.id));
  if (!entries || entries.some((e) => e.toc)) return whole();
  if (!atEnd) {
    const meet = entries.at(-1);
    const was = list[to - 1];
    if (!meet || meet.start !== was.start + delta || meet.end !== was.end + delta || strip(meet.html) !== strip(was.html)) return whole();
  }
  const tail = list.slice(to).map((e) => ({ ...e, start: e.start + delta, end: e.end + delta, line: e.line + delta }));
  const doc = { ...prev, text, entries: [...list.slice(0, from), ...entries, ...tail] };
  return { doc, from, to, added: entries.length, delta };
}

/** HTML without its source line marks: the same block moved up or down reads the same. */
export const strip = (html) => html.replace(/ data-line="\d+"/g, '');
