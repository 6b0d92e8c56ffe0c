// Comment threads and their markers in the runs.
import {
  DEFAULT_AUTHOR, cutRuns, fail, findParagraph, newId, normalizeRuns, normalizeSelection,
  mapParagraphs, paragraphIndex, paragraphText, paragraphsInOrder, runLength, withBlockAt,
} from './model.js';

const list = (model) => (Array.isArray(model?.comments) ? model.comments : []);

/** {commentId, kind 'start'|'end'|'ref'} of a comment marker run, else null. */
export function markerOf(run) {
  if (run?.type !== 'anchor') return null;
  if (run.commentId !== undefined && run.anchorKind) return { commentId: String(run.commentId), kind: run.anchorKind };
  const kind = { commentRangeStart: 'start', commentRangeEnd: 'end', commentReference: 'ref' }[run.kind];
  return kind ? { commentId: String(run.id), kind } : null;
}

// Markers made in the editor carry both the engine's form (kind, id) and the editor's.
function marker(id, kind) {
  const engineKind = { start: 'commentRangeStart', end: 'commentRangeEnd', ref: 'commentReference' }[kind];
  return { type: 'anchor', kind: engineKind, id: String(id), commentId: String(id), anchorKind: kind, editor: true };
}

const madeInEditor = (run) => run?.editor === true || (run?.anchorKind && run?.kind === undefined);
export const isImported = (c) => c?.imported === true || (c?.imported === undefined && c?.sid !== undefined);
export const parentOf = (c) => (c?.parent ?? c?.parentId ?? null) === null ? null : String(c.parent ?? c.parentId);

/** The plain text of a comment. */
export function commentText(c) {
  if (typeof c?.text === 'string') return c.text;
  if (!Array.isArray(c?.blocks)) return '';
  return c.blocks.filter((b) => b?.type === 'paragraph').map(paragraphText).join('\n');
}

/** Initials: the first character of each word of the author, at most four. */
export function initialsOf(author) {
  return String(author || '')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .map((w) => String.fromCodePoint(w.codePointAt(0)))
    .slice(0, 4)
    .join('');
}

/** Local wall-clock time written with "Z" (what Word shows), and the real instant. */
export function commentDates(now = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  const local = `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}T${p(now.getHours())}:${p(now.getMinutes())}:${p(now.getSeconds())}Z`;
  return { date: local, dateUtc: now.toISOString() };
}

/** The highest comment id the document has used (comments, marker runs, nextCommentId - 1). */
function maxCommentId(model) {
  let max = -1;
  const note = (v) => {
    const n = Number(v);
    if (Number.isInteger(n) && n > max) max = n;
  };
  for (const c of list(model)) note(c?.id);
  for (const { block } of paragraphsInOrder(model)) for (const m of markersIn(block)) note(m.commentId);
  if (Number.isInteger(model?.nextCommentId)) note(model.nextCommentId - 1);
  return max;
}

function findComment(model, id) {
  const c = list(model).find((x) => String(x?.id) === String(id));
  if (!c) fail('NO_COMMENT');
  return c;
}

function rootOf(model, c) {
  let cur = c;
  const seen = new Set();
  while (parentOf(cur) !== null && !seen.has(cur.id)) {
    seen.add(cur.id);
    const up = list(model).find((x) => String(x?.id) === parentOf(cur));
    if (!up) break;
    cur = up;
  }
  return cur;
}

function commentBlocks(text) {
  return text.split('\n').map((line) => ({
    id: newId('p'),
    type: 'paragraph',
    para: {},
    runs: line ? [{ type: 'text', text: line, marks: {} }] : [],
  }));
}

function insertMarkers(runs, offset, markers, side) {
  const [before, after] = cutRuns(runs, offset, () => side);
  return normalizeRuns([...before, ...markers, ...after]);
}

/**
 * Adds a comment on `anchor` (a paragraph id). `range` is {from, to} in that paragraph or a
 * selection; a caret (or none) ties the comment to the whole paragraph.
 */
export function addComment(model, anchor, text, author, range) {
  const body = String(text ?? '').replace(/\r\n?/g, '\n');
  if (!body.trim()) fail('EMPTY_COMMENT');
  let sel;
  if (range && range.start) sel = normalizeSelection(model, range);
  else {
    const entry = findParagraph(model, anchor);
    if (!entry) fail('NO_PARAGRAPH');
    const from = Number(range?.from ?? 0);
    const to = Number(range?.to ?? from);
    sel = normalizeSelection(model, { start: { id: anchor, offset: from }, end: { id: anchor, offset: to } });
  }
  if (sel.start.index === sel.end.index && sel.start.offset === sel.end.offset) {
    // A caret ties the comment to its whole paragraph; the markers around it give the comment
    // its place in the saved file too.
    const id = sel.start.id;
    sel = normalizeSelection(model, { start: { id, offset: 0 }, end: { id, offset: paragraphText(sel.startEntry.block).length } });
  }
  const id = String(maxCommentId(model) + 1);
  const who = typeof author === 'string' && author.trim() ? author : model.author || DEFAULT_AUTHOR;
  // The end first, so an offset in the same paragraph stays valid; it goes before markers
  // already at its offset.
  const e = sel.endEntry;
  let m = withBlockAt(model, e.path, { ...e.block, runs: insertMarkers(e.block.runs, sel.end.offset, [marker(id, 'end'), marker(id, 'ref')], 'after') });
  const s = findParagraph(m, sel.start.id);
  m = withBlockAt(m, s.path, { ...s.block, runs: insertMarkers(s.block.runs, sel.start.offset, [marker(id, 'start')], 'before') });
  const comment = {
    id,
    anchor: sel.start.id,
    text: body,
    author: who,
    initials: initialsOf(who),
    ...commentDates(),
    imported: false,
    done: false,
    ranged: true,
    blocks: commentBlocks(body),
  };
  m = { ...m, comments: [...list(m), comment], nextCommentId: Number(id) + 1 };
  return { model: m, id };
}

/** Adds a reply to the thread of `commentId`. */
export function replyComment(model, commentId, text, author) {
  const body = String(text ?? '').replace(/\r\n?/g, '\n');
  if (!body.trim()) fail('EMPTY_COMMENT');
  const root = rootOf(model, findComment(model, commentId));
  const place = placeOf(model, root);
  if (!place || !place.inBody) fail('REPLY_OUTSIDE');
  const id = String(maxCommentId(model) + 1);
  const who = typeof author === 'string' && author.trim() ? author : model.author || DEFAULT_AUTHOR;
  const reply = {
    id,
    anchor: place.id,
    text: body,
    author: who,
    initials: initialsOf(who),
    ...commentDates(),
    imported: false,
    parent: String(root.id),
    parentId: String(root.id),
    done: root.done === true,
    blocks: commentBlocks(body),
  };
  const m = withReplyMarkers(model, String(root.id), id);
  if (m !== model) reply.ranged = true;
  return { model: { ...m, comments: [...list(m), reply], nextCommentId: Number(id) + 1 }, id };
}

// Other programs find a reply by markers of its own in the text (a reply without them is dropped):
// each goes right after the thread's first comment's marker of the same kind.
function withReplyMarkers(model, rootId, id) {
  let m = model;
  for (const entry of paragraphsInOrder(model)) {
    if (!markersIn(entry.block).some((x) => x.commentId === rootId)) continue;
    const runs = [];
    for (const r of entry.block.runs ?? []) {
      runs.push(r);
      const at = markerOf(r);
      if (at?.commentId === rootId) runs.push(marker(id, at.kind));
    }
    m = withBlockAt(m, entry.path, { ...entry.block, runs });
  }
  return m;
}

/** Where a comment is placed: the paragraph holding its markers (else its anchor), in the body? */
function placeOf(model, c, index) {
  const where = index || markerIndex(model);
  const hit = where.get(String(c.id));
  if (hit) return { id: hit.id, inBody: hit.inBody };
  // A comment on a range lives only as long as its markers.
  if (c.ranged === true) return null;
  if (c.anchor !== undefined) {
    const e = findParagraph(model, c.anchor);
    if (e) return { id: e.block.id, inBody: true };
  }
  return null;
}

/** comment id → first paragraph holding one of its markers. */
function markerIndex(model) {
  const map = new Map();
  for (const { block } of paragraphsInOrder(model)) {
    for (const m of markersIn(block)) if (!map.has(m.commentId)) map.set(m.commentId, { id: block.id, inBody: true });
  }
  return map;
}

// Comment markers of a paragraph, remembered per (immutable) paragraph object.
const markerCache = new WeakMap();
const NONE = Object.freeze([]);
function markersIn(block) {
  let found = markerCache.get(block);
  if (!found) {
    found = NONE;
    for (const r of block.runs || []) {
      const m = markerOf(r);
      if (m) found = found === NONE ? [m] : [...found, m];
    }
    markerCache.set(block, found);
  }
  return found;
}

function threadIds(model, ids) {
  const out = new Set(ids.map(String));
  let grew = true;
  while (grew) {
    grew = false;
    for (const c of list(model)) {
      const p = parentOf(c);
      if (p !== null && out.has(p) && !out.has(String(c.id))) {
        out.add(String(c.id));
        grew = true;
      }
    }
  }
  return out;
}

/** Removes markers made in the editor for the given comment ids (markers from the file stay). */
function dropMarkers(model, ids) {
  let m = model;
  for (const entry of paragraphsInOrder(model)) {
    const runs = entry.block.runs || [];
    if (!runs.some((r) => madeInEditor(r) && ids.has(markerOf(r)?.commentId))) continue;
    const cur = findParagraph(m, entry.block.id);
    const kept = cur.block.runs.filter((r) => !(madeInEditor(r) && ids.has(markerOf(r)?.commentId)));
    m = withBlockAt(m, cur.path, { ...cur.block, runs: normalizeRuns(kept) });
  }
  return m;
}

/** Deletes comments; deleting a thread's first comment deletes its replies. */
export function removeComments(model, ids) {
  const wanted = (Array.isArray(ids) ? ids : [ids]).map(String);
  const all = threadIds(model, wanted);
  const keep = list(model).filter((c) => !all.has(String(c.id)));
  if (keep.length === list(model).length) return { model };
  const m = dropMarkers(model, all);
  // Ids of deleted comments are never given again.
  const next = Math.max(Number.isInteger(model.nextCommentId) ? model.nextCommentId : 0, maxCommentId(model) + 1);
  return { model: { ...m, comments: keep, nextCommentId: next } };
}

/** Resolves (done = true) or reopens the whole thread of a comment. */
export function resolveComment(model, commentId, done = true) {
  const root = rootOf(model, findComment(model, commentId));
  const ids = threadIds(model, [String(root.id)]);
  const flag = done !== false;
  let changed = false;
  const comments = list(model).map((c) => {
    if (!ids.has(String(c.id)) || c.done === flag) return c;
    changed = true;
    return { ...c, done: flag };
  });
  return { model: changed ? { ...model, comments } : model };
}

/** Comments whose anchors were in removed paragraphs move to `toId`. */
export function reanchorComments(model, removedIds, toId) {
  const gone = new Set(removedIds);
  let changed = false;
  const comments = list(model).map((c) => {
    if (!gone.has(c?.anchor)) return c;
    changed = true;
    return { ...c, anchor: toId };
  });
  return changed ? { ...model, comments } : model;
}

/** Whether two versions of a paragraph hold the same comment markers. */
export function sameMarkers(before, after) {
  const a = markersIn(before);
  const b = markersIn(after);
  return a.length === b.length && a.every((m, i) => m.commentId === b[i].commentId && m.kind === b[i].kind);
}

/**
 * After an edit: comments made in the editor follow their markers; those left without a place
 * or without a thread go. Returns the same model when nothing changes.
 */
export function syncComments(model) {
  const comments = list(model);
  if (!comments.length) return model;
  const index = markerIndex(model);
  let changed = false;
  let out = [];
  for (const c of comments) {
    if (isImported(c)) {
      out.push(c);
      continue;
    }
    const place = placeOf(model, c, index);
    if (!place && parentOf(c) === null) {
      changed = true;
      continue;
    }
    if (place && place.id !== c.anchor) {
      changed = true;
      out.push({ ...c, anchor: place.id });
    } else out.push(c);
  }
  // Replies without their thread go, and replies follow the first comment's place.
  const byId = new Map(out.map((c) => [String(c.id), c]));
  const rootId = (c) => {
    let cur = c;
    const seen = new Set();
    while (parentOf(cur) !== null) {
      if (seen.has(cur.id)) return null;
      seen.add(cur.id);
      cur = byId.get(parentOf(cur));
      if (!cur) return null;
    }
    return cur;
  };
  out = out.filter((c) => {
    if (parentOf(c) === null || isImported(c)) return true;
    const root = rootId(c);
    if (!root) {
      changed = true;
      return false;
    }
    return true;
  });
  out = out.map((c) => {
    if (parentOf(c) === null || isImported(c)) return c;
    const root = rootId(c);
    if (root && root.anchor !== undefined && root.anchor !== c.anchor) {
      changed = true;
      return { ...c, anchor: root.anchor };
    }
    return c;
  });
  const next = Math.max(Number.isInteger(model.nextCommentId) ? model.nextCommentId : 0, maxCommentId(model) + 1);
  if (!changed && next === model.nextCommentId) return model;
  return { ...model, comments: changed ? out : comments, nextCommentId: next };
}

/** Threads in document order of their first comments: [{root, replies}]. */
export function commentThreads(model) {
  const comments = list(model);
  const roots = comments.filter((c) => parentOf(c) === null);
  const order = new Map();
  paragraphsInOrder(model).forEach(({ block }, i) => {
    for (const r of block.runs || []) {
      const m = markerOf(r);
      if (m && !order.has(m.commentId)) order.set(m.commentId, i);
    }
    for (const c of roots) if (c.anchor === block.id && !order.has(String(c.id))) order.set(String(c.id), i);
  });
  const threads = roots.map((root) => {
    const ids = threadIds(model, [String(root.id)]);
    return { root, replies: comments.filter((c) => c !== root && ids.has(String(c.id))) };
  });
  const rank = (t) => order.get(String(t.root.id)) ?? Infinity;
  return threads.map((t, i) => ({ t, i })).sort((a, b) => rank(a.t) - rank(b.t) || a.i - b.i).map((x) => x.t);
}

/** First comments whose range holds the caret or touches the selection. */
export function commentsAt(model, selection) {
  if (!list(model).length) return [];
  const sel = normalizeSelection(model, selection);
  const open = new Map();
  const ranges = new Map();
  const paras = paragraphsInOrder(model);
  paras.forEach(({ block }, i) => {
    let pos = 0;
    for (const r of block.runs || []) {
      const m = markerOf(r);
      if (m?.kind === 'start') open.set(m.commentId, [i, pos]);
      else if (m?.kind === 'end') ranges.set(m.commentId, [open.get(m.commentId) || [i, 0], [i, pos]]);
      pos += runLength(r);
    }
  });
  const le = (a, b) => a[0] < b[0] || (a[0] === b[0] && a[1] <= b[1]);
  const a = [paragraphIndex(model, sel.start.id), sel.start.offset];
  const b = [paragraphIndex(model, sel.end.id), sel.end.offset];
  return list(model).filter((c) => {
    if (parentOf(c) !== null) return false;
    const r = ranges.get(String(c.id));
    if (r) return le(r[0], b) && le(a, r[1]);
    const i = paras.findIndex((e) => e.block.id === c.anchor);
    return i >= 0 && i >= a[0] && i <= b[0];
  });
}


/** Ids of comments with markers in the given blocks (tables included). */
export function markerIdsIn(blocks, out = []) {
  for (const b of Array.isArray(blocks) ? blocks : []) {
    if (b?.type === 'paragraph') for (const r of b.runs || []) {
      const m = markerOf(r);
      if (m) out.push(m.commentId);
    } else if (b?.type === 'table') for (const row of b.rows || []) for (const c of row?.cells || []) markerIdsIn(c?.blocks, out);
  }
  return out;
}

/**
 * The model to save: comment markers whose comment no longer exists are left out (markers read
 * from the file stay in the editing model until then, but a saved reference to a missing comment
 * makes a broken package). Returns the same model when there are none.
 */
export function pruneCommentMarkers(model) {
  const ids = new Set(list(model).map((c) => String(c?.id)));
  return mapParagraphs(model, (p) => {
    const runs = p.runs || [];
    if (!markersIn(p).some((m) => !ids.has(m.commentId))) return p;
    return { ...p, runs: normalizeRuns(runs.filter((r) => {
      const m = markerOf(r);
      return !m || ids.has(m.commentId);
    })) };
  });
}
