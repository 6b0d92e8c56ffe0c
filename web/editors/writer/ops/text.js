// Typing, pasting, deleting, splitting and joining paragraphs.
import {
  DEFAULT_MARKS, blocksAt, caret, clone, cutRuns, deepEqual, endsSection, fail, findParagraph, isCaret,
  isDeleted, isObject, isText, newId, normalizeRuns, normalizeSelection, paragraphText, plainMarks,
  runLength, sliceRuns, sumLength, validateResult, withBlockAt, withBlocks, without,
} from './model.js';
import { reanchorComments, sameMarkers, syncComments } from './comments.js';
import { trackedReplace } from './revisions.js';

export const MAX_PASTE = 1000000;

// ---- run properties ---------------------------------------------------------------------------

/** The nearest non-empty run in front of an offset (zero-length runs skipped). */
function runBefore(runs, offset) {
  let pos = 0;
  let found = null;
  for (const r of runs) {
    const len = runLength(r);
    if (!len) continue;
    if (pos + len <= offset) found = r;
    else if (pos < offset) found = r;
    else break;
    pos += len;
  }
  return found;
}

/** The run holding the character at an offset. */
function runAtChar(runs, offset) {
  let pos = 0;
  for (const r of runs) {
    const len = runLength(r);
    if (len && offset >= pos && offset < pos + len) return r;
    pos += len;
  }
  return null;
}

/** Marks that typing at a caret continues: the text run in front, the paragraph mark, the defaults. */
export function marksAtCaret(paragraph, offset) {
  const r = runBefore(paragraph.runs || [], offset);
  if (r && isText(r) && isObject(r.marks)) return plainMarks(r.marks);
  if (isObject(paragraph.para?.mark)) return paragraph.para.mark;
  return DEFAULT_MARKS;
}

/**
 * Properties of text inserted over from..to: explicit marks win; a non-empty range continues its
 * first replaced character (marks, link, source identity); a caret continues the marks in front.
 */
export function insertionProps(paragraph, from, to, marks) {
  if (isObject(marks)) return { marks: clone(marks) };
  if (to > from) {
    const r = runAtChar(paragraph.runs || [], from);
    if (r && isText(r)) {
      const p = { marks: r.marks === undefined ? {} : r.marks };
      if (r.sid !== undefined) p.sid = r.sid;
      if (r.tn !== undefined) p.tn = r.tn;
      return p;
    }
  }
  return { marks: marksAtCaret(paragraph, from) };
}

/** Runs for one line of text: text runs and tab runs. */
export function lineRuns(line, props) {
  const out = [];
  line.split('\t').forEach((piece, i) => {
    if (i > 0) out.push({ type: 'tab', marks: plainMarks(props.marks) });
    if (piece) out.push({ type: 'text', text: piece, ...clone(props) });
  });
  return out;
}

/** Line ends as LF, control characters other than tab and LF removed. */
export function cleanText(text) {
  const s = String(text ?? '').replace(/\r\n?/g, '\n');
  // eslint-disable-next-line no-control-regex
  return s.replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '');
}

// ---- replacing ----------------------------------------------------------------------------------

function sourceCandidate(r) {
  return r && isText(r) && r.sid !== undefined && !r.change && !r.formatChange ? r : null;
}

/** Inserted text without its own identity takes that of an unchanged source run beside it with equal marks. */
function adoptIdentity(before, after, inserted) {
  const lastOf = (list) => {
    for (let i = list.length - 1; i >= 0; i--) if (runLength(list[i])) return list[i];
    return null;
  };
  const firstOf = (list) => list.find((r) => runLength(r)) || null;
  const candidates = [sourceCandidate(lastOf(before)), sourceCandidate(firstOf(after))].filter(Boolean);
  return inserted.map((r) => {
    if (!isText(r) || r.sid !== undefined || r.change) return r;
    const c = candidates.find((s) => deepEqual(plainMarks(s.marks), plainMarks(r.marks)));
    if (!c) return r;
    // All of the run's members (not only sid and marks), so the pieces join again.
    return { ...c, text: r.text };
  });
}

/** Runs of one paragraph with from..to replaced; zero-length runs of the range stay in front. */
export function replaceRuns(runs, from, to, inserted) {
  const [before, inside, after] = sliceRuns(runs, from, to);
  const zero = inside.filter((r) => runLength(r) === 0);
  return normalizeRuns([...before, ...zero, ...adoptIdentity(before, after, inserted), ...after]);
}

function checkRuns(runs) {
  if (!Array.isArray(runs) || !runs.every(isObject)) throw new TypeError('runs must be an array of run objects');
}

/** Replaces the selection by runs (untracked; with change tracking on, the tracked form is used). */
export function replaceSelection(model, selection, runs) {
  checkRuns(runs);
  if (model.trackChanges) return trackedReplace(model, selection, runs);
  const sel = normalizeSelection(model, selection);
  return replaceUntracked(model, sel, runs);
}

function replaceUntracked(model, sel, runs) {
  const { startEntry: a, endEntry: b } = sel;
  if (a.container !== b.container) fail('CROSS_CELL');
  const from = sel.start.offset;
  if (a === b) {
    const next = replaceRuns(a.block.runs, from, sel.end.offset, runs);
    if (deepEqual(next, a.block.runs)) return { model, selection: caret(a.block.id, from + sumLength(runs)) };
    const block = { ...a.block, runs: next };
    const m = withBlockAt(model, a.path, block);
    return { model: sameMarkers(a.block, block) ? m : syncComments(m), selection: caret(a.block.id, from + sumLength(runs)) };
  }
  const blocks = blocksAt(model, a.container);
  const i = a.path[a.path.length - 1];
  const j = b.path[b.path.length - 1];
  for (let k = i; k <= j; k++) if (blocks[k]?.type !== 'paragraph') fail('OBJECT_IN_RANGE');
  for (let k = i; k < j; k++) if (endsSection(blocks[k])) fail('SECTION_JOIN_RANGE');
  const [head, firstRest] = cutRuns(a.block.runs, from);
  const [lastHead, tail] = cutRuns(b.block.runs, sel.end.offset);
  const zero = [...firstRest, ...blocks.slice(i + 1, j).flatMap((p) => p.runs || []), ...lastHead].filter((r) => runLength(r) === 0);
  const merged = { ...a.block, runs: normalizeRuns([...head, ...zero, ...adoptIdentity(head, tail, runs), ...tail]) };
  // The joined paragraph ends the section the last one ended.
  if (endsSection(b.block)) merged.section = b.block.section;
  const removed = blocks.slice(i + 1, j + 1).map((p) => p.id);
  const nb = [...blocks.slice(0, i), merged, ...blocks.slice(j + 1)];
  let m = withBlocks(model, a.container, nb);
  m = reanchorComments(m, removed, a.block.id);
  return { model: syncComments(m), selection: caret(a.block.id, from + sumLength(runs)) };
}

// ---- typing and pasting -----------------------------------------------------------------------

/** Inserts text (one or several lines) over the selection; the caret ends after it. */
export function insertMultiline(model, selection, text, marks) {
  const clean = cleanText(text);
  if (clean.length > MAX_PASTE) fail('TEXT_TOO_LONG');
  const sel = normalizeSelection(model, selection);
  const para = sel.startEntry.block;
  const props = insertionProps(para, sel.start.offset, sel.start.index === sel.end.index ? sel.end.offset : paragraphText(para).length, marks);
  const lines = clean.split('\n');
  if (lines.length === 1) return replaceSelection(model, selection, lineRuns(lines[0], props));
  if (model.trackChanges) {
    const runs = [];
    lines.forEach((line, k) => {
      if (k) runs.push({ type: 'break', kind: 'line', marks: plainMarks(props.marks) });
      runs.push(...lineRuns(line, props));
    });
    return trackedReplace(model, selection, runs);
  }
  if (endsSection(para) || (sel.end.index !== sel.start.index && endsSection(sel.endEntry.block))) fail('SECTION_MULTILINE');
  const first = replaceUntracked(model, sel, lineRuns(lines[0], props));
  const entry = normalizeSelection(first.model, first.selection).startEntry;
  const [head, tail] = cutRuns(entry.block.runs, first.selection.start.offset);
  const base = without(entry.block, ['id', 'runs', 'sid', 'section', 'markChange']);
  const newPara = (runs) => ({ ...clone(base), id: newId('p'), type: 'paragraph', para: paraCopy(entry.block.para), runs });
  const added = [];
  // New lines carry no source identity: they are new text.
  const fresh = { marks: clone(props.marks) };
  for (let k = 1; k < lines.length; k++) {
    const runs = lineRuns(lines[k], fresh);
    added.push(newPara(k === lines.length - 1 ? normalizeRuns([...runs, ...tail]) : runs));
  }
  const blocks = blocksAt(first.model, entry.container);
  const i = entry.path[entry.path.length - 1];
  const nb = [...blocks.slice(0, i), { ...entry.block, runs: normalizeRuns(head) }, ...added, ...blocks.slice(i + 1)];
  const last = added[added.length - 1];
  const m = validateResult(withBlocks(first.model, entry.container, nb));
  return { model: syncComments(m), selection: caret(last.id, sumLength(lineRuns(lines[lines.length - 1], fresh))) };
}

function paraCopy(para) {
  const p = isObject(para) ? clone(para) : {};
  delete p.pageBreakBefore;
  return p;
}

// ---- Enter ------------------------------------------------------------------------------------

const HEADING = /^(Heading\d+|Title)$/i;

/** Splits the paragraph at the selection (removed first); the caret goes to the new paragraph. */
export function splitParagraph(model, selection) {
  if (model.trackChanges) fail('TRACKED_SPLIT');
  const sel0 = normalizeSelection(model, selection);
  if (endsSection(sel0.endEntry.block) || endsSection(sel0.startEntry.block)) fail('SECTION_SPLIT');
  const removed = isCaret(sel0) ? { model, selection: caret(sel0.start.id, sel0.start.offset) } : replaceUntracked(model, sel0, []);
  const sel = normalizeSelection(removed.model, removed.selection);
  const entry = sel.startEntry;
  const p = entry.block;
  const offset = sel.start.offset;
  const atEnd = offset === paragraphText(p).length;
  const [head, tail] = cutRuns(p.runs, offset);
  const caretMarks = marksAtCaret(p, offset);
  let para = paraCopy(p.para);
  if (isObject(p.para?.mark)) para.mark = clone(p.para.mark);
  else para.mark = clone(caretMarks);
  const style = typeof p.para?.style === 'string' ? p.para.style : '';
  if (atEnd && HEADING.test(style)) {
    const styles = Array.isArray(removed.model.styles) ? removed.model.styles : [];
    const heading = styles.find((s) => s?.id === style);
    const nextId = typeof heading?.next === 'string' && heading.next ? heading.next : 'Normal';
    const next = styles.find((s) => s?.id === nextId);
    para = { ...(isObject(next?.para) ? clone(next.para) : {}), style: nextId };
    if (isObject(next?.marks) && Object.keys(next.marks).length) para.mark = clone(next.marks);
  }
  const base = without(p, ['id', 'runs', 'sid', 'section', 'markChange', 'para']);
  const fresh = { ...clone(base), id: newId('p'), type: 'paragraph', para, runs: normalizeRuns(tail) };
  const blocks = blocksAt(removed.model, entry.container);
  const i = entry.path[entry.path.length - 1];
  const nb = [...blocks.slice(0, i), { ...p, runs: normalizeRuns(head) }, fresh, ...blocks.slice(i + 1)];
  return { model: syncComments(withBlocks(removed.model, entry.container, nb)), selection: caret(fresh.id, 0) };
}

/** Ctrl+Enter: the paragraph is split at the caret and the second part starts a new page. */
export function insertPageBreak(model, selection) {
  // At the start of a paragraph nothing is split: the paragraph itself starts the new page.
  const sel = normalizeSelection(model, selection);
  if (isCaret(sel) && sel.start.offset === 0) {
    const e = sel.startEntry;
    if (e.block.para?.pageBreakBefore === true) return { model, selection: caret(e.block.id, 0) };
    return { model: withBlockAt(model, e.path, { ...e.block, para: { ...(e.block.para ?? {}), pageBreakBefore: true } }), selection: caret(e.block.id, 0) };
  }
  const out = splitParagraph(model, selection);
  const entry = findParagraph(out.model, out.selection.start.id);
  const para = { ...(entry.block.para ?? {}), pageBreakBefore: true };
  return { model: withBlockAt(out.model, entry.path, { ...entry.block, para }), selection: out.selection };
}

// ---- Backspace and Delete ---------------------------------------------------------------------

let segmenter = null;
function graphemeBounds(text) {
  if (!segmenter && typeof Intl !== 'undefined' && Intl.Segmenter) segmenter = new Intl.Segmenter('ko', { granularity: 'grapheme' });
  const bounds = [0];
  if (segmenter) for (const s of segmenter.segment(text)) bounds.push(s.index + s.segment.length);
  else {
    // Without a segmenter a surrogate pair still stays whole.
    for (let i = 0; i < text.length; ) {
      const c = text.codePointAt(i);
      i += c > 0xffff ? 2 : 1;
      bounds.push(i);
    }
  }
  return bounds;
}

const SPACE = /\s/;

/** The range one Backspace (-1) or Delete (+1) removes at a caret inside the text. */
export function deletionRange(text, offset, direction, byWord) {
  if (byWord) {
    if (direction < 0) {
      let i = offset;
      while (i > 0 && SPACE.test(text[i - 1])) i--;
      while (i > 0 && !SPACE.test(text[i - 1])) i--;
      if (i === offset) i = offset - 1;
      return fixPair(text, [i, offset]);
    }
    let i = offset;
    while (i < text.length && SPACE.test(text[i])) i++;
    while (i < text.length && !SPACE.test(text[i])) i++;
    if (i === offset) i = offset + 1;
    return fixPair(text, [offset, i]);
  }
  const bounds = graphemeBounds(text);
  if (direction < 0) {
    let prev = 0;
    for (const b of bounds) if (b < offset) prev = b;
    return [prev, offset];
  }
  const next = bounds.find((b) => b > offset) ?? text.length;
  return [offset, next];
}

function fixPair(text, [a, b]) {
  const inPair = (o) => o > 0 && o < text.length && /[\uD800-\uDBFF]/.test(text[o - 1]) && /[\uDC00-\uDFFF]/.test(text[o]);
  if (inPair(a)) a -= 1;
  if (inPair(b)) b += 1;
  return [a, b];
}

function charDeleted(runs, index) {
  return isDeleted(runAtChar(runs, index));
}

/** Backspace (direction -1) or Delete (+1), by character or by word. */
export function deleteAt(model, selection, direction, byWord = false) {
  const dir = direction < 0 ? -1 : 1;
  const sel = normalizeSelection(model, selection);
  if (!isCaret(sel)) return replaceSelection(model, selection, []);
  const entry = sel.startEntry;
  const p = entry.block;
  const text = paragraphText(p);
  let offset = sel.start.offset;
  if (model.trackChanges) {
    if (dir < 0) while (offset > 0 && charDeleted(p.runs, offset - 1)) offset--;
    else while (offset < text.length && charDeleted(p.runs, offset)) offset++;
  }
  if ((dir < 0 && offset === 0) || (dir > 0 && offset === text.length)) return joinAt(model, entry, dir, offset);
  const [from, to] = deletionRange(text, offset, dir, byWord);
  const range = { start: { id: p.id, offset: from }, end: { id: p.id, offset: to } };
  if (model.trackChanges) {
    const r = trackedReplace(model, range, []);
    return { model: r.model, selection: caret(p.id, dir < 0 ? from : to) };
  }
  return replaceUntracked(model, normalizeSelection(model, range), []);
}

function joinAt(model, entry, dir, offset) {
  const blocks = blocksAt(model, entry.container);
  const i = entry.path[entry.path.length - 1];
  const k = i + dir;
  const neighbour = blocks[k];
  const unchanged = { model, selection: caret(entry.block.id, offset) };
  if (!neighbour || neighbour.type !== 'paragraph') return unchanged;
  const [first, second] = dir < 0 ? [neighbour, entry.block] : [entry.block, neighbour];
  if (endsSection(first) || endsSection(second)) fail('SECTION_JOIN');
  if (model.trackChanges) fail('TRACKED_JOIN');
  const at = paragraphText(first).length;
  const merged = { ...first, runs: normalizeRuns([...(first.runs || []), ...(second.runs || [])]) };
  const lo = Math.min(i, k);
  const nb = [...blocks.slice(0, lo), merged, ...blocks.slice(lo + 2)];
  let m = withBlocks(model, entry.container, nb);
  m = reanchorComments(m, [second.id], first.id);
  return { model: syncComments(m), selection: caret(first.id, at) };
}

