// Applying the worker's answers to the page's mirror of the workbook.
import { shiftRef } from './refs.js';

/** A cell map with one shift rule applied (a new object). */
export function shiftCells(cells, rule) {
  const out = {};
  for (const [ref, cell] of Object.entries(cells ?? {})) {
    const moved = shiftRef(ref, rule);
    if (moved) out[moved] = cell;
  }
  return out;
}

const STATE_KEYS = ['revision', 'canUndo', 'canRedo', 'stats', 'stateId'];

/**
 * Merges an answer into the mirror. A non-patch answer replaces the mirror. Changed sheets and the
 * workbook come back as new objects; unchanged sheets keep their identity. With `inPlace` the
 * changed sheet's cell map is modified instead of copied.
 */
export function mergeWorkbookPatch(mirror, answer, { inPlace = false } = {}) {
  if (!answer || !answer.patch) return answer;
  const removed = new Set(answer.removed ?? []);
  const changes = new Map((answer.sheets ?? []).map((s) => [s.id, s]));
  const sheets = [];
  for (const sheet of mirror.sheets) {
    if (removed.has(sheet.id)) continue;
    const change = changes.get(sheet.id);
    if (!change) {
      sheets.push(sheet);
      continue;
    }
    let cells = inPlace ? sheet.cells : { ...sheet.cells };
    for (const rule of change.shift ?? []) {
      const next = shiftCells(cells, rule);
      if (inPlace) {
        for (const k of Object.keys(cells)) delete cells[k];
        Object.assign(cells, next);
      } else cells = next;
    }
    const next = change.meta ? { ...change.meta, id: sheet.id } : { ...sheet };
    if (!change.meta && 'filterState' in sheet) next.filterState = sheet.filterState;
    else if (change.meta && !('filterState' in change.meta) && 'filterState' in sheet) next.filterState = sheet.filterState;
    for (const [ref, cell] of Object.entries(change.cells ?? {})) {
      if (cell === null) delete cells[ref];
      else cells[ref] = cell;
    }
    next.cells = cells;
    for (const key of ['merges', 'tables', 'autoFilter', 'filterState', 'pivots']) {
      if (!(key in change)) continue;
      if (change[key] === null) delete next[key];
      else next[key] = change[key];
    }
    sheets.push(next);
  }
  const present = new Set(sheets.map((s) => s.id));
  for (const sheet of answer.added ?? []) if (!present.has(sheet.id)) sheets.push(sheet);
  let ordered = sheets;
  if (Array.isArray(answer.order)) {
    const byId = new Map(sheets.map((s) => [s.id, s]));
    ordered = answer.order.map((id) => byId.get(id)).filter(Boolean);
    for (const s of sheets) if (!answer.order.includes(s.id)) ordered.push(s);
  }
  const book = { ...mirror, ...(answer.bookMeta ?? {}), sheets: ordered };
  for (const key of STATE_KEYS) if (key in answer) book[key] = answer[key];
  if ('operationResult' in answer) book.operationResult = answer.operationResult;
  else delete book.operationResult;
  return book;
}
