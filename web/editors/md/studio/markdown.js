// The one Markdown parser of the studio: the preview, the HTML export and both exporters read
// the text through it with the same switches, so what is exported is what is shown.
import MarkdownIt from 'markdown-it';
import katex from 'katex';

import { MAX_NESTING_DEPTH, SYNTAXES } from './syntax.js';

export { SYNTAXES, extensionsUsed, flagsFor, headingsOf } from './syntax.js';
export const ADMONITIONS = Object.freeze(['note', 'tip', 'important', 'warning', 'caution', 'info', 'danger']);
export const DIAGRAM_LANGS = Object.freeze({ mermaid: 'mermaid', dot: 'graphviz', graphviz: 'graphviz', abc: 'abc' });

/** Front matter at the very start: { data (flat key: value pairs), body, lines (count) } or null. */
export function frontMatter(text) {
  const m = /^---[ \t]*\n([\s\S]*?)\n(?:---|\.\.\.)[ \t]*(?:\n|$)/.exec(text);
  if (!m) return null;
  const data = {};
  for (const line of m[1].split('\n')) {
    const kv = /^([A-Za-z_][\w-]*)\s*:\s*(.*)$/.exec(line);
    if (!kv) continue;
    let v = kv[2].trim();
    if (/^(['"]).*\1$/.test(v)) v = v.slice(1, -1);
    data[kv[1]] = v === 'true' ? true : v === 'false' ? false : v;
  }
  return { data, body: text.slice(m[0].length), lines: m[0].split('\n').length - (m[0].endsWith('\n') ? 1 : 0) };
}

/** The switches after the front matter had its say (marp turns slides on). */
export function effectiveFlags(text, flags) {
  const fm = flags.frontMatter ? frontMatter(text) : null;
  if (!fm) return { flags, meta: {} };
  const next = { ...flags };
  if (fm.data.marp === true) next.slides = true;
  for (const k of SYNTAXES) if (typeof fm.data[k] === 'boolean') next[k] = fm.data[k];
  return { flags: next, meta: fm.data };
}

/** GitHub-like anchor ids; repeats get -1, -2 … */
export function slugger() {
  const seen = new Map();
  return (text) => {
    const base =
      String(text)
        .trim()
        .toLowerCase()
        .replace(/[^\p{L}\p{N}\s_-]/gu, '')
        .replace(/\s+/g, '-') || 'section';
    const n = seen.get(base) ?? 0;
    seen.set(base, n + 1);
    return n === 0 ? base : `${base}-${n}`;
  };
}

export function renderMath(tex, display, output = 'htmlAndMathml') {
  try {
    return katex.renderToString(tex, { displayMode: display, throwOnError: false, output, strict: 'ignore', trust: false });
  } catch {
    return `<code>${tex.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c])}</code>`;
  }
}

function mathPlugin(md, output = 'htmlAndMathml') {
  md.inline.ruler.after('escape', 'math_inline', (state, silent) => {
    const src = state.src;
    const start = state.pos;
    if (src.charCodeAt(start) !== 0x24 /* $ */) return false;
    const double = src.charCodeAt(start + 1) === 0x24;
    const open = double ? 2 : 1;
    if (!double && /\s/.test(src[start + 1] ?? ' ')) return false;
    let end = start + open;
    while ((end = src.indexOf(double ? '$$' : '$', end)) >= 0) {
      if (src[end - 1] !== '\\') break;
      end++;
    }
    if (end < 0 || end === start + open) return false;
    if (!double && /\s/.test(src[end - 1])) return false;
    if (!silent) {
      const token = state.push('math_inline', 'math', 0);
      token.content = src.slice(start + open, end);
      token.markup = double ? '$$' : '$';
    }
    state.pos = end + open;
    return true;
  });
  md.block.ruler.before('fence', 'math_block', (state, startLine, endLine, silent) => {
    const first = state.src.slice(state.bMarks[startLine] + state.tShift[startLine], state.eMarks[startLine]);
    if (!first.startsWith('$$')) return false;
    let content = first.slice(2);
    let line = startLine;
    let closed = false;
    if (content.trimEnd().endsWith('$$') && content.trim().length > 2) {
      content = content.trimEnd().slice(0, -2);
      closed = true;
    }
    const parts = [content];
    while (!closed && ++line < endLine) {
      const text = state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
      if (text.trimEnd().endsWith('$$')) {
        parts.push(text.trimEnd().slice(0, -2));
        closed = true;
      } else parts.push(text);
    }
    if (!closed) return false;
    if (silent) return true;
    const token = state.push('math_block', 'math', 0);
    token.content = parts.join('\n').trim();
    token.map = [startLine, line + 1];
    token.block = true;
    state.line = line + 1;
    return true;
  });
  md.renderer.rules.math_inline = (tokens, i) => renderMath(tokens[i].content, false, output);
  md.renderer.rules.math_block = (tokens, i) => `<div class="md-math" data-line="${tokens[i].map[0]}">${renderMath(tokens[i].content, true, output)}</div>\n`;
}

function admonitionPlugin(md) {
  const kinds = ADMONITIONS.join('|');
  const opener = new RegExp(`^:::\\s*(${kinds})\\b\\s*(.*)$`, 'i');
  md.block.ruler.before('fence', 'admonition', (state, startLine, endLine, silent) => {
    const first = state.src.slice(state.bMarks[startLine] + state.tShift[startLine], state.eMarks[startLine]);
    const m = opener.exec(first);
    if (!m) return false;
    let line = startLine;
    let depth = 1;
    while (++line < endLine) {
      const text = state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]).trim();
      if (opener.test(text)) depth++;
      else if (text === ':::' && --depth === 0) break;
    }
    if (line >= endLine) return false;
    if (silent) return true;
    const open = state.push('admonition_open', 'div', 1);
    open.info = m[1].toLowerCase();
    open.meta = { title: m[2].trim() };
    open.map = [startLine, line + 1];
    open.block = true;
    const oldMax = state.lineMax;
    state.lineMax = line;
    state.md.block.tokenize(state, startLine + 1, line);
    state.lineMax = oldMax;
    state.push('admonition_close', 'div', -1).block = true;
    state.line = line + 1;
    return true;
  });
  md.renderer.rules.admonition_open = (tokens, i) => {
    const t = tokens[i];
    const title = t.meta.title ? `<p class="md-admonition-title">${md.utils.escapeHtml(t.meta.title)}</p>` : '';
    return `<div class="md-admonition md-admonition-${t.info}" data-line="${t.map[0]}">${title}`;
  };
  md.renderer.rules.admonition_close = () => '</div>\n';
}

function taskPlugin(md) {
  md.core.ruler.after('inline', 'tasks', (state) => {
    const tokens = state.tokens;
    for (let i = 2; i < tokens.length; i++) {
      const t = tokens[i];
      if (t.type !== 'inline' || tokens[i - 1].type !== 'paragraph_open' || tokens[i - 2].type !== 'list_item_open') continue;
      const m = /^\[([ xX])\]\s/.exec(t.content);
      if (!m) continue;
      tokens[i - 2].meta = { ...(tokens[i - 2].meta ?? {}), task: m[1] !== ' ' };
      tokens[i - 2].attrJoin('class', 'md-task');
      const first = t.children[0];
      if (first?.type === 'text') first.content = first.content.slice(4);
      t.content = t.content.slice(4);
      const box = new state.Token('html_inline', '', 0);
      box.content = `<input type="checkbox" disabled${m[1] !== ' ' ? ' checked' : ''}> `;
      box.meta = { task: m[1] !== ' ' };
      t.children.unshift(box);
    }
  });
}

function anchorsAndToc(md, flags) {
  md.core.ruler.push('anchors', (state) => {
    const slug = slugger();
    const headings = [];
    for (let i = 0; i < state.tokens.length; i++) {
      const t = state.tokens[i];
      if (t.type !== 'heading_open') continue;
      const text = state.tokens[i + 1].children.filter((c) => c.type === 'text' || c.type === 'code_inline').map((c) => c.content).join('');
      const id = slug(text);
      t.attrSet('id', id);
      headings.push({ level: Number(t.tag.slice(1)), text, id });
    }
    state.env.headings = headings;
    if (!flags.toc) return;
    for (let i = 0; i < state.tokens.length; i++) {
      const t = state.tokens[i];
      if (t.type === 'inline' && /^\s*\[(?:\[toc\]|TOC)\]\s*$/i.test(t.content) && state.tokens[i - 1]?.type === 'paragraph_open') {
        const toc = new state.Token('toc', '', 0);
        toc.block = true;
        toc.map = state.tokens[i - 1].map;
        state.tokens.splice(i - 1, 3, toc);
      }
    }
  });
  md.renderer.rules.toc = (tokens, i, opts, env) => {
    const items = (env.headings ?? [])
      .filter((h) => h.level <= 3)
      .map((h) => `<li class="md-toc-${h.level}"><a href="#${md.utils.escapeHtml(h.id)}">${md.utils.escapeHtml(h.text)}</a></li>`)
      .join('');
    return `<nav class="md-toc"><ul>${items}</ul></nav>\n`;
  };
}

function lineMarks(md) {
  // Every top-level block carries its source line, for scroll sync and outline jumps.
  md.core.ruler.push('lines', (state) => {
    for (const t of state.tokens) if (t.map && t.nesting === 1 && t.level === 0) t.attrSet('data-line', String(t.map[0]));
  });
}

function fences(md, flags) {
  const base = md.renderer.rules.fence;
  md.renderer.rules.fence = (tokens, i, opts, env, self) => {
    const t = tokens[i];
    const lang = t.info.trim().split(/\s+/)[0].toLowerCase();
    const kind = DIAGRAM_LANGS[lang];
    if (kind && flags[kind]) {
      return `<div class="md-diagram" data-kind="${kind}" data-line="${t.map?.[0] ?? 0}"><pre class="md-diagram-source">${md.utils.escapeHtml(t.content)}</pre></div>\n`;
    }
    return base(tokens, i, opts, env, self);
  };
}

// Raw HTML loses its event-handler attributes before any parser sees it: the sanitiser would
// remove them anyway, but parsing them at all makes the page policy report a blocked handler.
const TAG = /<([a-zA-Z][^\s/>]*)((?:\s+[^\s"'>/=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)*)(\s*\/?>)/g;
const ATTR = /\s+([^\s"'>/=]+)(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?/g;
export const stripHandlers = (html) =>
  html.replace(TAG, (whole, name, attrs, end) => `<${name}${attrs.replace(ATTR, (a, n) => (/^(on|formaction$)/i.test(n) ? '' : a))}${end}`);

function rawHtml(md) {
  for (const rule of ['html_block', 'html_inline']) {
    const base = md.renderer.rules[rule];
    md.renderer.rules[rule] = (tokens, i, opts, env, self) => stripHandlers(base(tokens, i, opts, env, self));
  }
}

/** A parser for these switches. env after render holds { headings }. */
export function createParser(flags) {
  const md = new MarkdownIt({ html: true, linkify: true, typographer: false, breaks: !!flags.breaks });
  if (flags.math) mathPlugin(md, flags.mathOutput);
  if (flags.admonition) admonitionPlugin(md);
  if (flags.tasks) taskPlugin(md);
  anchorsAndToc(md, flags);
  lineMarks(md);
  rawHtml(md);
  fences(md, flags);
  // Every parse, of a whole text or of the part around an edit, meets the nesting limit.
  md.core.ruler.after('normalize', 'nesting_cap', (state) => {
    const capped = capNesting(state.src);
    state.src = capped.text;
    if (capped.cut.length && state.env) state.env.nestingCut = capped.cut;
  });
  // A list level opens two blocks (the list and its item), so the text in the deepest list the cap
  // lets through sits at twice its depth, past the parser's limit, where it would drop the rest of the
  // document. Blocks get that room and some for lists nested by indentation alone; inline parsing
  // keeps the parser's own limit, which bounds the cost of nested brackets.
  const inlineNesting = md.options.maxNesting;
  md.core.ruler.before('block', 'block_nesting', (state) => void (state.md.options.maxNesting = 4 * MAX_NESTING_DEPTH));
  md.core.ruler.after('block', 'inline_nesting', (state) => void (state.md.options.maxNesting = inlineNesting));
  return md;
}

// A line that may open more than MAX_NESTING_DEPTH quotes and list items: markers, each maybe after
// blanks, and more of them than the limit. Cheap to test on the whole text; the scan below decides.
const DEEP_LINE = new RegExp(`^[ \\t]*(?:(?:>|(?:[-+*]|\\d{1,9}[.)])(?=[ \\t]|$))[ \\t]*){${MAX_NESTING_DEPTH + 1},}`, 'm');
const NOTES = {
  quote: '인용이 {{0}}단계를 넘게 겹쳐 있어 이 줄의 나머지 {{1}}자는 미리 보기에 표시하지 않았습니다.',
  list: '목록이 {{0}}단계를 넘게 겹쳐 있어 이 줄의 나머지 {{1}}자는 미리 보기에 표시하지 않았습니다.',
};

const leftOutNote = (kind, chars) => {
  const text = NOTES[kind];
  const i18n = globalThis.window?.KovaI18n;
  const values = [MAX_NESTING_DEPTH, chars];
  return i18n ? i18n.format(text, values) : values.reduce((s, v, n) => s.replaceAll(`{{${n}}}`, String(v)), text);
};

const blank = (c) => c === 32 || c === 9;
const THEMATIC_BREAK = /[ \t]*([-*_])(?:[ \t]*\1){2,}[ \t]*$/y;

/** The quote or list marker at `p`: { kind, size }, or null. */
function markerAt(line, p) {
  const c = line.charCodeAt(p);
  if (c === 62) return { kind: 'quote', size: 1 }; // ">"
  const ends = (q) => q >= line.length || blank(line.charCodeAt(q));
  if (c === 45 || c === 43 || c === 42) return ends(p + 1) ? { kind: 'list', size: 1 } : null; // - + *
  let q = p;
  while (q < line.length && q - p < 9 && line.charCodeAt(q) >= 48 && line.charCodeAt(q) <= 57) q++;
  const d = line[q];
  return q > p && (d === '.' || d === ')') && ends(q + 1) ? { kind: 'list', size: q + 1 - p } : null;
}

/**
 * The quote and list markers that open a line at `p0` (column `cols0`), at most `most` of them: [{ kind,
 * at (its end), col (the column its content starts at) }]. Stops at anything else, at indented code or
 * at a rule of dashes.
 */
function lineMarkers(line, cols0, p0, most) {
  const found = [];
  let p = p0;
  let cols = cols0;
  while (found.length < most) {
    if (found.length) {
      while (p < line.length && blank(line.charCodeAt(p))) cols += line.charCodeAt(p++) === 9 ? 4 : 1;
      if (cols - found[found.length - 1].col > 3) break; // indented code inside the block, not another block
    }
    const marker = markerAt(line, p);
    if (!marker) break;
    if (marker.kind === 'list') {
      // "- - -" is a rule, not lists, however long.
      THEMATIC_BREAK.lastIndex = p;
      if (THEMATIC_BREAK.test(line)) break;
    }
    p += marker.size;
    cols += marker.size;
    found.push({ kind: marker.kind, at: p, col: cols + (marker.kind === 'list' ? 1 : 0) });
  }
  return found;
}

// Lists nest by indentation alone as well: a marker indented to an open item's content opens an item
// inside it. Deep enough for that to matter, the indentation is long.
const INDENTED = /^[ \t]{25,}/m;

/**
 * The text with the quote and list markers past MAX_NESTING_DEPTH left out (counting the list items a
 * line's indentation keeps it inside) and a note in their place; lines keep their numbers. `cut` lists
 * the lines (from 0) that lost something.
 */
export function capNesting(text) {
  if (!DEEP_LINE.test(text) && !INDENTED.test(text)) return { text, cut: [] };
  const cut = [];
  const lines = text.split('\n');
  // Content columns of the list items left open by earlier lines, outermost first.
  const open = [];
  let afterBlank = true;
  for (let n = 0; n < lines.length; n++) {
    const line = lines[n];
    let p = 0;
    let cols = 0;
    while (p < line.length && blank(line.charCodeAt(p))) cols += line.charCodeAt(p++) === 9 ? 4 : 1;
    if (p === line.length) {
      afterBlank = true;
      continue;
    }
    let depth = 0;
    while (depth < open.length && open[depth] <= cols) depth++;
    // One past the room left is enough to know the line goes too deep.
    const room = MAX_NESTING_DEPTH - depth;
    const markers = cols - (depth ? open[depth - 1] : 0) > 3 ? [] : lineMarkers(line, cols, p, room + 1);
    // A line that opens nothing goes on in the items it is indented into, or lazily in all of them.
    if (markers.length || afterBlank) open.length = depth;
    afterBlank = false;
    if (!markers.length) continue;
    const kept = markers.slice(0, Math.max(0, room));
    let quoted = false;
    for (const m of kept) {
      quoted ||= m.kind === 'quote';
      // Past a quote marker, later lines' indentation no longer counts from this line's columns.
      if (m.kind === 'list' && !quoted) open.push(m.col);
    }
    if (kept.length === markers.length) continue;
    const at = kept.length ? kept[kept.length - 1].at : p;
    // Markdown's own characters in the note would start new blocks; it has none but its digits.
    const note = leftOutNote(markers[kept.length].kind, line.length - at).replace(/[\\`*_[\]<>#|~]/g, '\\$&');
    lines[n] = `${line.slice(0, at)} ${note}`;
    cut.push(n);
  }
  return { text: lines.join('\n'), cut };
}

/**
 * Parses a whole document: { tokens, env, flags, meta, offset (lines of front matter), cut (lines of the
 * body whose deepest quotes or lists were left out) }.
 */
export function parseDocument(text, baseFlags) {
  const { flags, meta } = effectiveFlags(text, baseFlags);
  const fm = flags.frontMatter ? frontMatter(text) : null;
  const body = fm ? fm.body : text;
  const md = createParser(flags);
  const env = {};
  const tokens = md.parse(body, env);
  return { md, tokens, env, flags, meta, offset: fm ? fm.lines : 0, body, cut: env.nestingCut ?? [] };
}

