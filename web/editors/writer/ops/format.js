// Character formatting, paragraph properties, styles and links.
import {
  caret, clampOffset, clone, deepEqual, fail, findParagraph, isObject, isText, normalizeRuns,
  normalizeSelection, paragraphText, plainMarks, runLength, sliceRuns, withBlockAt, withBlocksAt, blockAtPath, without,
} from './model.js';
import { marksAtCaret } from './text.js';
import { trackContext } from './revisions.js';

const FORMATTABLE = new Set(['text', 'break', 'tab']);

// Word's highlight colours by name; a highlight given as "#rrggbb" becomes the nearest one,
// since the file format only knows these names.
const HIGHLIGHTS = {
  yellow: 'FFFF00', green: '00FF00', cyan: '00FFFF', magenta: 'FF00FF', blue: '0000FF', red: 'FF0000',
  darkBlue: '000080', darkCyan: '008080', darkGreen: '008000', darkMagenta: '800080', darkRed: '800000',
  darkYellow: '808000', darkGray: '808080', lightGray: 'C0C0C0', black: '000000', white: 'FFFFFF',
};

const HEX = /^#?([0-9a-fA-F]{6})$/;

/** A colour as the model keeps it: six hex digits without "#". */
export function modelColor(value) {
  const m = HEX.exec(String(value ?? ''));
  return m ? m[1].toUpperCase() : null;
}

export function highlightName(value) {
  if (typeof value === 'string' && Object.hasOwn(HIGHLIGHTS, value)) return value;
  const hex = modelColor(value);
  if (!hex) return null;
  const rgb = (h) => [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
  const [r, g, b] = rgb(hex);
  let best = 'yellow';
  let dist = Infinity;
  for (const [name, h] of Object.entries(HIGHLIGHTS)) {
    const [x, y, z] = rgb(h);
    const d = (r - x) ** 2 + (g - y) ** 2 + (b - z) ** 2;
    if (d < dist) [best, dist] = [name, d];
  }
  return best;
}

const EA_THEME_KEYS = ['fontEATheme', 'eastAsiaTheme', 'themeFontEA'];

/** Marks merged with a formatting patch (flags sup/sub and colours in the page's form accepted). */
export function patchMarks(marks, patch, styleMarks = {}) {
  const m = { ...(isObject(marks) ? marks : {}) };
  const drop = (v) => v === null || v === undefined || v === '';
  for (const [key, value] of Object.entries(patch || {})) {
    if (key === 'link') continue;
    if (key === 'sup' || key === 'sub') {
      const kind = key === 'sup' ? 'superscript' : 'subscript';
      if (value) m.vertAlign = kind;
      else if (m.vertAlign === kind) delete m.vertAlign;
    } else if (key === 'underline') {
      if (value === true) m.underline = 'single';
      else if (!value || value === 'none') delete m.underline;
      else m.underline = String(value);
    } else if (key === 'color') {
      if (drop(value)) delete m.color;
      else m.color = modelColor(value) ?? String(value);
    } else if (key === 'highlight') {
      const name = drop(value) ? null : highlightName(value);
      if (name) m.highlight = name;
      else delete m.highlight;
    } else if (value === false && !styleMarks?.[key]) delete m[key];
    else if (drop(value)) delete m[key];
    else m[key] = value;
    if (key === 'font' && !drop(value)) delete m.fontHAnsi;
    if ((key === 'font' || key === 'fontEA') && !drop(value)) for (const k of EA_THEME_KEYS) delete m[k];
  }
  return m;
}

/** Per paragraph of a selection: {entry, from, to}. */
function spans(sel) {
  const out = [];
  for (let i = sel.start.index; i <= sel.end.index; i++) {
    const entry = sel.list[i];
    const len = paragraphText(entry.block).length;
    out.push({ entry, from: i === sel.start.index ? sel.start.offset : 0, to: i === sel.end.index ? sel.end.offset : len });
  }
  return out;
}

/**
 * Sets new marks on the text, break and tab runs of the selection; with change tracking each
 * changed run keeps the marks it had before in a format change.
 */
function remark(model, sel, marksFor, { tracked = !!model.trackChanges } = {}) {
  const ctx = tracked ? trackContext(model) : null;
  let fcId = null;
  const updates = [];
  for (const { entry, from, to } of spans(sel)) {
    if (from === to) continue;
    const [before, inside, after] = sliceRuns(entry.block.runs, from, to);
    let changed = false;
    const mapped = inside.map((r) => {
      if (!FORMATTABLE.has(r.type) || !runLength(r)) return r;
      const next = marksFor(r.marks, entry.block);
      if (deepEqual(next, r.marks ?? {})) return r;
      changed = true;
      const out = { ...r, marks: next };
      if (!ctx) return out;
      if (r.change?.kind === 'ins' || r.change?.kind === 'del') fail('FORMAT_PENDING');
      const fc = r.formatChange;
      if (fc) {
        const was = fc.marks ?? fc.before ?? {};
        return deepEqual(plainMarks(next), plainMarks(was)) ? without(out, ['formatChange']) : out;
      }
      fcId = fcId || ctx.ids();
      return { ...out, formatChange: { id: fcId, author: ctx.author, date: ctx.date, marks: plainMarks(r.marks ?? {}) } };
    });
    if (changed) updates.push({ path: entry.path, block: { ...entry.block, runs: normalizeRuns([...before, ...mapped, ...after]) } });
  }
  return withBlocksAt(model, updates);
}

/** Formats the selection; at a caret in an empty paragraph the paragraph mark takes the patch. */
export function formatSelection(model, selection, patch) {
  const sel = normalizeSelection(model, selection);
  if (sel.start.index === sel.end.index && sel.start.offset === sel.end.offset) {
    const e = sel.startEntry;
    if (paragraphText(e.block).length) return { model };
    const mark = patchMarks(e.block.para?.mark ?? marksAtCaret(e.block, 0), patch);
    return { model: withBlockAt(model, e.path, { ...e.block, para: { ...(e.block.para || {}), mark } }) };
  }
  return { model: remark(model, sel, (marks, p) => patchMarks(marks, patch, styleMarksOf(model, p))) };
}

// Marks the paragraph's style gives: turning one of those off must be explicit.
function styleMarksOf(model, paragraph) {
  const id = paragraph?.para?.style;
  const style = Array.isArray(model.styles) ? model.styles.find((s) => s?.id === id) : null;
  return isObject(style?.marks) ? style.marks : {};
}

const FLAGS = ['bold', 'italic', 'underline', 'strike', 'sup', 'sub'];

function checkExactMarks(marks) {
  if (!isObject(marks)) fail('BAD_MARKS');
  for (const [k, v] of Object.entries(marks)) {
    if (k === 'font') {
      if (typeof v !== 'string' || v.length < 1 || v.length > 80) fail('BAD_MARKS');
    } else if (k === 'size') {
      if (typeof v !== 'number' || !Number.isFinite(v) || v < 6 || v > 72) fail('BAD_MARKS');
    } else if (k === 'color') {
      if (typeof v !== 'string' || !/^#[0-9a-fA-F]{6}$/.test(v)) fail('BAD_MARKS');
    } else if (k === 'highlight') {
      if (typeof v !== 'string' || !(v === '' || /^#[0-9a-fA-F]{6}$/.test(v))) fail('BAD_MARKS');
    } else if (FLAGS.includes(k)) {
      if (typeof v !== 'boolean') fail('BAD_MARKS');
    } else fail('BAD_MARKS');
  }
  if (marks.sup === true && marks.sub === true) fail('BAD_MARKS');
}

/**
 * Formats from..to of a paragraph of text only, if its text is still `expectedText`
 * (automation: the caller read the text before).
 */
export function formatTextExact(model, paragraphId, expectedText, marks, from, to) {
  const entry = findParagraph(model, paragraphId);
  if (!entry) fail('TEXT_ONLY');
  if (!(entry.block.runs || []).every((r) => isText(r) || runLength(r) === 0)) fail('TEXT_ONLY');
  const text = paragraphText(entry.block);
  const ok = (o) => Number.isInteger(o) && o >= 0 && o <= text.length && clampOffset(text, o) === o;
  if (!ok(from) || !ok(to) || from > to) fail('TEXT_CHANGED');
  if (text.slice(from, to) !== expectedText) fail('TEXT_CHANGED');
  checkExactMarks(marks);
  if (from === to) return { model, from, to, changed: false };
  const sel = normalizeSelection(model, { start: { id: paragraphId, offset: from }, end: { id: paragraphId, offset: to } });
  const next = remark(model, sel, (m, p) => patchMarks(m, marks, styleMarksOf(model, p)));
  return { model: next, from, to, changed: next !== model };
}

function hasMark(marks, key) {
  if (!isObject(marks)) return false;
  if (key === 'sup') return marks.vertAlign === 'superscript';
  if (key === 'sub') return marks.vertAlign === 'subscript';
  if (key === 'underline') return !!marks.underline && marks.underline !== 'none';
  if (key === 'link') return isObject(marks.link);
  const v = marks[key];
  return v !== undefined && v !== null && v !== false && v !== '';
}

/** Whether a mark is on: at a caret the mark there; over a range on every selected text run. */
export function markIsActive(model, selection, key) {
  const sel = normalizeSelection(model, selection);
  if (sel.start.index === sel.end.index && sel.start.offset === sel.end.offset) {
    const e = sel.startEntry;
    const runs = e.block.runs || [];
    // The link of the run in front counts too (marksAtCaret leaves links out for typing).
    if (key === 'link') {
      let pos = 0;
      let front = null;
      for (const r of runs) {
        const len = runLength(r);
        if (len && pos < sel.start.offset) front = r;
        pos += len;
      }
      return hasMark(front?.marks, 'link');
    }
    return hasMark(marksAtCaret(e.block, sel.start.offset), key);
  }
  let any = false;
  for (const { entry, from, to } of spans(sel)) {
    if (from === to) continue;
    const [, inside] = sliceRuns(entry.block.runs, from, to);
    for (const r of inside) {
      if (!isText(r) || !runLength(r)) continue;
      any = true;
      if (!hasMark(r.marks, key)) return false;
    }
  }
  return any;
}

// ---- paragraphs -------------------------------------------------------------------------------

const SWAP = { left: 'right', right: 'left' };

/** The alignment shown for a paragraph (stored alignment is relative to the reading direction). */
export function shownAlignment(para) {
  const a = para?.align || 'left';
  return para?.bidi ? SWAP[a] || a : a;
}

/** The alignment to store so that `shown` appears. */
export function storedAlignment(para, shown) {
  return para?.bidi ? SWAP[shown] || shown : shown;
}

const SPACING_KEYS = ['before', 'after', 'line', 'lineRule'];

function patchPara(para, patch) {
  const p = { ...(isObject(para) ? para : {}) };
  const spacing = { ...(isObject(p.spacing) ? p.spacing : {}) };
  let spacingTouched = false;
  const setSpacing = (k, v) => {
    spacingTouched = true;
    if (v === null || v === undefined) delete spacing[k];
    else spacing[k] = v;
    // An explicit space before or after replaces automatic spacing.
    if (k === 'before' && v !== null && v !== undefined) spacing.beforeAuto = false;
    if (k === 'after' && v !== null && v !== undefined) spacing.afterAuto = false;
  };
  for (const [k, v] of Object.entries(patch || {})) {
    if (SPACING_KEYS.includes(k)) setSpacing(k, v);
    else if (k === 'spacing' && isObject(v)) for (const [sk, sv] of Object.entries(v)) setSpacing(sk, sv);
    else if (k === 'align') {
      if (v === null || v === undefined) delete p.align;
      else p.align = storedAlignment({ ...p, bidi: patch.bidi ?? p.bidi }, v);
    } else if (k === 'indent' && isObject(v)) {
      const ind = { ...(isObject(p.indent) ? p.indent : {}) };
      for (const [ik, iv] of Object.entries(v)) {
        if (iv === null || iv === undefined) delete ind[ik];
        else ind[ik] = iv;
      }
      p.indent = ind;
    } else if (v === null || v === undefined) delete p[k];
    else p[k] = clone(v);
  }
  if (spacingTouched) p.spacing = spacing;
  return p;
}

/** Merges a patch into the properties of every selected paragraph. */
export function setParagraphs(model, selection, patch) {
  const sel = normalizeSelection(model, selection);
  const updates = [];
  for (let i = sel.start.index; i <= sel.end.index; i++) {
    const e = sel.list[i];
    const para = patchPara(e.block.para, patch);
    if (!deepEqual(para, e.block.para ?? {})) updates.push({ path: e.path, block: { ...e.block, para } });
  }
  return { model: withBlocksAt(model, updates) };
}

/** Applies a paragraph style of the document to the selected paragraphs and their runs. */
export function applyStyle(model, selection, styleID) {
  const styles = Array.isArray(model.styles) ? model.styles : [];
  const style = styles.find((s) => s?.id === styleID);
  if (!style) fail('NO_STYLE');
  const sel = normalizeSelection(model, selection);
  const marks = isObject(style.marks) ? style.marks : {};
  // Whole paragraphs: the style replaces the marks of all their runs.
  const whole = {
    ...sel,
    start: { ...sel.start, offset: 0 },
    end: { ...sel.end, offset: paragraphText(sel.endEntry.block).length },
  };
  const m = remark(model, whole, (old) => (isObject(old?.link) ? { ...clone(marks), link: old.link } : clone(marks)));
  const updates = [];
  for (let i = sel.start.index; i <= sel.end.index; i++) {
    const path = sel.list[i].path;
    const block = blockAtPath(m, path);
    const para = { ...(isObject(style.para) ? clone(style.para) : {}), style: styleID };
    if (Object.keys(marks).length) para.mark = clone(marks);
    else delete para.mark;
    if (!deepEqual(para, block.para ?? {})) updates.push({ path, block: { ...block, para } });
  }
  return { model: withBlocksAt(m, updates) };
}

// ---- links ------------------------------------------------------------------------------------

/** The link object for a target, null to remove, or a refusal. */
export function linkFor(target) {
  if (target === '' || target === null || target === undefined) return null;
  if (typeof target !== 'string' || /[\s\u0000-\u001f\u007f-\u009f]/.test(target)) fail('BAD_LINK');
  const lower = target.toLowerCase();
  if (target.startsWith('#') && target.length > 1) return { anchor: target.slice(1) };
  if ((lower.startsWith('http://') || lower.startsWith('https://') || lower.startsWith('mailto:')) && target.length > lower.indexOf(':') + 1) return { href: target };
  fail('BAD_LINK');
}

/** Sets (or with an empty target removes) the link of the selected text runs. */
export function setLink(model, selection, target) {
  const link = linkFor(target);
  const sel = normalizeSelection(model, selection);
  const updates = [];
  for (const { entry, from, to } of spans(sel)) {
    if (from === to) continue;
    const [before, inside, after] = sliceRuns(entry.block.runs, from, to);
    let changed = false;
    const mapped = inside.map((r) => {
      if (!isText(r) || !runLength(r)) return r;
      const marks = link ? { ...(r.marks || {}), link: { ...link } } : without(r.marks || {}, ['link']);
      if (deepEqual(marks, r.marks ?? {})) return r;
      changed = true;
      return { ...r, marks };
    });
    if (changed) updates.push({ path: entry.path, block: { ...entry.block, runs: normalizeRuns([...before, ...mapped, ...after]) } });
  }
  return { model: withBlocksAt(model, updates), selection: caret(sel.end.id, sel.end.offset) };
}
