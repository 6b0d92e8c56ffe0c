// Tracked changes: tracked replacement, accepting and rejecting, review lists.
import {
  caret, changeIds, fail, findParagraph, isDeleted, isInserted, isObject, isText, isoNow,
  normalizeRuns, normalizeSelection, paragraphText, paragraphsInOrder, runLength, sliceRuns,
  sumLength, trackAuthor, withBlockAt, without, mapParagraphs, runText, endsSection,
} from './model.js';
import { reanchorComments, sameMarkers, syncComments } from './comments.js';

const TRACKABLE = new Set(['text', 'break', 'tab']);

function charRun(runs, index) {
  let pos = 0;
  for (const r of runs) {
    const len = runLength(r);
    if (len && index >= pos && index < pos + len) return r;
    pos += len;
  }
  return null;
}

/**
 * Runs of one paragraph with from..to replaced under change tracking. `ctx`: {author, date, ids}.
 * Returns {runs, caretOffset}.
 */
export function trackedReplaceRuns(runs, from, to, inserted, ctx) {
  for (const r of inserted) if (!TRACKABLE.has(r?.type)) fail('TRACKED_OBJECT_INSERT');
  if (from > 0 && isDeleted(charRun(runs, from - 1)) && isDeleted(charRun(runs, from))) fail('TRACKED_IN_DELETED');
  const [before, inside, after] = sliceRuns(runs, from, to);
  for (const r of inside) {
    if (!runLength(r)) continue;
    if (!TRACKABLE.has(r.type)) fail('TRACKED_OBJECT_DELETE');
    if (isInserted(r) && r.change.author !== ctx.author) fail('TRACKED_OTHER_AUTHOR');
  }
  // A key typed (or deleted) next to the author's own change of the same kind extends that change,
  // so that a run of typing is one insertion and a run of Backspace one deletion, as Word keeps them.
  const own = (r, kind) => (r?.change?.kind === kind && r.change.author === ctx.author ? r.change : null);
  const needsDelete = inside.some((r) => runLength(r) && !isDeleted(r) && !isInserted(r));
  const delChange = !needsDelete ? null
    : own(charRun(runs, to), 'del') ?? own(charRun(runs, from - 1), 'del') ?? { id: ctx.ids(), kind: 'del', author: ctx.author, date: ctx.date };
  const kept = [];
  for (const r of inside) {
    if (!runLength(r) || isDeleted(r)) kept.push(r);
    else if (isInserted(r)) continue; // the author's own insertion simply goes
    else kept.push({ ...r, change: delChange });
  }
  const ins = inserted.filter((r) => runLength(r) || r.type !== 'text');
  const insChange = !ins.length ? null
    : (from === to && (own(charRun(runs, from - 1), 'ins') ?? own(charRun(runs, from), 'ins'))) || { id: ctx.ids(), kind: 'ins', author: ctx.author, date: ctx.date };
  const added = ins.map((r) => ({ ...without(r, ['sid', 'tn', 'formatChange']), change: insChange }));
  return {
    runs: normalizeRuns([...before, ...kept, ...added, ...after]),
    caretOffset: from + sumLength(kept) + sumLength(added),
  };
}

export function trackContext(model) {
  return { author: trackAuthor(model), date: isoNow(), ids: changeIds(model) };
}

/** Replaces the selection (within one paragraph) as a tracked change. */
export function trackedReplace(model, selection, runs) {
  if (!Array.isArray(runs) || !runs.every(isObject)) throw new TypeError('runs must be an array of run objects');
  const sel = normalizeSelection(model, selection);
  if (sel.start.index !== sel.end.index) fail('TRACKED_MULTI');
  const e = sel.startEntry;
  const from = sel.start.offset;
  const to = sel.end.offset;
  if (from === to && !runs.some((r) => runLength(r))) return { model, selection: caret(e.block.id, from) };
  const r = trackedReplaceRuns(e.block.runs, from, to, runs, trackContext(model));
  const block = { ...e.block, runs: r.runs };
  const m = withBlockAt(model, e.path, block);
  return { model: sameMarkers(e.block, block) ? m : syncComments(m), selection: caret(e.block.id, r.caretOffset) };
}

const matches = (change, ids) => ids === null || ids.has(String(change?.id));

/** Accepts or rejects every revision (or those with the given id or ids); returns the count. */
export function resolveRevisions(model, action, id) {
  const accept = action !== 'reject';
  const ids = id === undefined || id === null ? null : new Set((Array.isArray(id) ? id : [id]).map(String));
  const done = new Set();
  const m = mapParagraphs(model, (p) => {
    const runs = Array.isArray(p.runs) ? p.runs : [];
    let changed = false;
    const out = [];
    for (const r of runs) {
      let cur = r;
      if (cur.change && (cur.change.kind === 'ins' || cur.change.kind === 'del') && matches(cur.change, ids)) {
        done.add(`c${cur.change.id}`);
        changed = true;
        const drop = accept ? cur.change.kind === 'del' : cur.change.kind === 'ins';
        if (drop) continue;
        cur = without(cur, ['change']);
      }
      if (cur.formatChange && matches(cur.formatChange, ids)) {
        done.add(`f${cur.formatChange.id}`);
        changed = true;
        const before = cur.formatChange.marks ?? cur.formatChange.before;
        cur = without(cur, ['formatChange']);
        if (!accept) cur = { ...cur, marks: isObject(before) ? { ...before, ...(cur.marks?.link ? { link: cur.marks.link } : {}) } : {} };
      }
      out.push(cur);
    }
    return changed ? { ...p, runs: normalizeRuns(out) } : p;
  });
  const joined = [];
  const blocks = resolveMarks(m.blocks, accept, ids, done, joined);
  let result = blocks === m.blocks ? m : { ...m, blocks };
  for (const [from, to] of joined) result = reanchorComments(result, [from], to);
  return { model: syncComments(result), count: done.size };
}

/**
 * Tracked paragraph marks: an accepted deletion or a rejected insertion joins the paragraph with
 * the next one (which gives the joined paragraph its properties, as its mark now ends it); the
 * other outcomes just drop the change.
 */
function resolveMarks(blocks, accept, ids, done, joined) {
  if (!Array.isArray(blocks)) return blocks;
  let out = null;
  const list = blocks.slice();
  for (let i = 0; i < list.length; i++) {
    const b = list[i];
    if (b?.type === 'table' && Array.isArray(b.rows)) {
      let rowsOut = null;
      b.rows.forEach((row, r) => {
        let cellsOut = null;
        (row?.cells || []).forEach((cell, c) => {
          const nb = resolveMarks(cell?.blocks, accept, ids, done, joined);
          if (nb !== cell?.blocks) {
            cellsOut = cellsOut || row.cells.slice();
            cellsOut[c] = { ...cell, blocks: nb };
          }
        });
        if (cellsOut) {
          rowsOut = rowsOut || b.rows.slice();
          rowsOut[r] = { ...row, cells: cellsOut };
        }
      });
      if (rowsOut) {
        list[i] = { ...b, rows: rowsOut };
        out = list;
      }
      continue;
    }
    const mc = b?.type === 'paragraph' ? b.markChange : null;
    if (!mc || (mc.kind !== 'ins' && mc.kind !== 'del') || !matches(mc, ids)) continue;
    done.add(`m${mc.id}`);
    out = list;
    const join = accept ? mc.kind === 'del' : mc.kind === 'ins';
    const next = list[i + 1];
    if (join && next?.type === 'paragraph' && !endsSection(b)) {
      const merged = { ...without(next, ['markChange']), ...(next.markChange ? { markChange: next.markChange } : {}), id: b.id, runs: normalizeRuns([...(b.runs || []), ...(next.runs || [])]) };
      if (b.sid !== undefined) merged.sid = b.sid;
      else delete merged.sid;
      joined.push([next.id, b.id]);
      list.splice(i, 2, merged);
      i -= 1; // the joined paragraph may carry a change of its own
    } else list[i] = without(b, ['markChange']);
  }
  return out || blocks;
}

/** Every revision: runs of one change id in a paragraph, in reading order. */
export function revisions(model) {
  const out = [];
  for (const { block } of paragraphsInOrder(model)) {
    let pos = 0;
    let last = null;
    for (const r of block.runs || []) {
      const len = runLength(r);
      const c = r.change?.kind === 'ins' || r.change?.kind === 'del' ? r.change : r.formatChange ? { ...r.formatChange, kind: 'format' } : null;
      if (c) {
        if (last && last.id === String(c.id) && last.kind === c.kind && last.to === pos) {
          last.to += len;
          last.text += runText(r);
        } else {
          last = { id: String(c.id), kind: c.kind, author: c.author || '', date: c.date || '', paragraphId: block.id, from: pos, to: pos + len, text: runText(r) };
          out.push(last);
        }
      } else if (len) last = null;
      pos += len;
    }
    const mc = block.markChange;
    if (mc && (mc.kind === 'ins' || mc.kind === 'del')) {
      // The paragraph mark itself: zero width at the paragraph's end.
      out.push({ id: String(mc.id), kind: mc.kind, author: mc.author || '', date: mc.date || '', paragraphId: block.id, from: pos, to: pos, text: '', mark: true });
    }
  }
  return out;
}

/** Revisions joined where runs of the same kind and author touch within a paragraph. */
export function revisionGroups(model) {
  const groups = [];
  for (const rev of revisions(model)) {
    const g = groups[groups.length - 1];
    if (g && g.paragraphId === rev.paragraphId && g.kind === rev.kind && g.author === rev.author && g.to === rev.from) {
      g.ids.push(rev.id);
      g.to = rev.to;
      g.text += rev.text;
    } else groups.push({ ids: [rev.id], kind: rev.kind, author: rev.author, date: rev.date, paragraphId: rev.paragraphId, from: rev.from, to: rev.to, text: rev.text });
  }
  return groups;
}

function pairSafe(text, i) {
  // Never cut between the halves of a surrogate pair.
  return i > 0 && /[\uD800-\uDBFF]/.test(text[i - 1]) && /[\uDC00-\uDFFF]/.test(text[i] || '') ? i - 1 : i;
}

/**
 * Tracks a composition that the page already shows: only the committed difference between the
 * paragraph's text and the runs now shown becomes one tracked replacement.
 */
export function trackDOMChange(model, block, afterRuns) {
  const id = typeof block === 'string' ? block : block?.id;
  const entry = findParagraph(model, id);
  if (!entry) return { model, selection: null };
  const runs = Array.isArray(afterRuns) ? afterRuns.filter(isObject) : [];
  const oldText = paragraphText(entry.block);
  const newText = paragraphText({ runs });
  let p = 0;
  const max = Math.min(oldText.length, newText.length);
  while (p < max && oldText[p] === newText[p]) p++;
  p = Math.min(pairSafe(oldText, p), pairSafe(newText, p));
  let s = 0;
  while (s < max - p && oldText[oldText.length - 1 - s] === newText[newText.length - 1 - s]) s++;
  while (s > 0 && (pairSafe(oldText, oldText.length - s) !== oldText.length - s || pairSafe(newText, newText.length - s) !== newText.length - s)) s--;
  if (p === oldText.length - s && p === newText.length - s) return { model, selection: caret(id, p) };
  const [, middle] = sliceRuns(runs, p, newText.length - s);
  const inserted = middle.filter((r) => runLength(r)).map((r) => (isText(r) ? without(r, ['change']) : r));
  return trackedReplace(model, { start: { id, offset: p }, end: { id, offset: oldText.length - s } }, inserted);
}
