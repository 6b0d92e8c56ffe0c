// Editing operations of the word processor on the engine's JSON document model.
//
// Every operation is pure: it never changes the model it is given and returns a new model
// (unchanged members are shared by identity, so save signatures and undo snapshots stay cheap).
// An operation either completes or throws a `WriterOpError` (message: the user-facing text,
// `code`: a stable short code) and the caller's model is untouched.
//
// Offsets are UTF-16 code units into a paragraph's logical text (see `paragraphText`).
// Selection: {start: {id, offset}, end: {id, offset}} over paragraph ids (cells included).
// Mutating operations return {model, selection?, ...}.
//
// The model is the engine's: a run's source identity is `sid` (and `tn`, its source text node,
// kept on one run only), links live in `marks.link` ({href} or {anchor}), colours are six hex
// digits without "#", paragraph spacing is `para.spacing`, a format change keeps the marks
// before in `formatChange.marks`, comment markers are anchor runs of kind commentRangeStart,
// commentRangeEnd and commentReference (markers made here also carry commentId and anchorKind).
// With `model.trackChanges` on, the text and formatting operations track their changes.

// Shared pieces: errors (ERR: code → text), defaults in the engine's form (colours as hex digits
// without "#", spacing under `para.spacing`), ids "<prefix>-<session>-<serial>", logical text
// (`runLength`, `paragraphText`, `plainText`), the paragraph walk and selection normalisation.
export {
  WriterOpError, ERR, DEFAULT_MARKS, DEFAULT_PARA, newId, setIdSession,
  runLength, paragraphText, plainText, findParagraph, paragraphsInOrder, normalizeSelection,
  normalizeRuns, validateResult, newParagraph,
} from './model.js';

export {
  /** replaceSelection(model, selection, runs) → {model, selection: caret after the inserted runs} */
  replaceSelection,
  /** insertMultiline(model, selection, text, marks?) → {model, selection: caret} */
  insertMultiline,
  /** splitParagraph(model, selection) → {model, selection: caret at the new paragraph} */
  splitParagraph,
  /** deleteAt(model, selection, direction (-1|1), byWord?) → {model, selection} */
  deleteAt,
  /** insertPageBreak(model, selection) → {model, selection}: split, the second part on a new page */
  insertPageBreak,
} from './text.js';

export {
  /** toggleList(model, selection, 'bullet'|'number') → {model} */
  toggleList,
  /** listKind(model, para) → 'bullet' | 'number' | null */
  listKind,
} from './lists.js';

export {
  /** formatSelection(model, selection, patch) → {model} */
  formatSelection,
  /** formatTextExact(model, paragraphId, expectedText, marks, from, to) → {model, from, to, changed} */
  formatTextExact,
  /** markIsActive(model, selection, key) → boolean */
  markIsActive,
  /** setParagraphs(model, selection, patch) → {model} */
  setParagraphs,
  /** applyStyle(model, selection, styleID) → {model} */
  applyStyle,
  /** setLink(model, selection, target) → {model} */
  setLink,
  /** shownAlignment(para) / storedAlignment(para, shown): alignment relative to reading direction */
  shownAlignment, storedAlignment,
} from './format.js';

export {
  /** searchDocument(model, query, caseSensitive?, limit?=5000, wholeWord?) → hits [{id, from, to, excerpt, textBox?}] */
  searchDocument,
  /** replaceAll(model, query, replacement, caseSensitive?, wholeWord?) → {model, count} */
  replaceAll,
  /** replaceTextBoxText(model, paragraphId, runIndex, expectedText, replacement, from?, to?) → {model, changed, text} */
  replaceTextBoxText,
} from './find.js';

export {
  /** newTable(rows, columns) → table block */
  newTable,
  /** insertTable(model, selection, rows, columns) → {model, selection} (table after the caret's paragraph) */
  insertTable,
  /** insertTableAtCaret(model, selection, rows, columns) → {model, selection}: the paragraph split at the caret */
  insertTableAtCaret,
  /** deleteTable(model, tableId) → {model} */
  deleteTable,
  /** addRow(model, tableId, rowIndex, where 'before'|'after') → {model} */
  addRow,
  /** deleteRow(model, tableId, rowIndex) → {model} */
  deleteRow,
  /** addColumn(model, tableId, columnIndex, where 'before'|'after') → {model} */
  addColumn,
  /** deleteColumn(model, tableId, columnIndex) → {model} */
  deleteColumn,
  /** mergeRight(model, tableId, rowIndex, cellIndex) → {model} */
  mergeRight,
  /** splitCell(model, tableId, rowIndex, cellIndex) → {model} */
  splitCell,
  /** tableCellSnapshot(cell) / tableRowSnapshot(row) → canonical JSON text (keys sorted) */
  tableCellSnapshot, tableRowSnapshot,
  /** formatTableCell(model, tableId, rowIndex, cellIndex, expected, format) → {model} */
  formatTableCell,
  /** formatTableRow(model, tableId, rowIndex, expected, format) → {model} */
  formatTableRow,
  /** mergeTableCellsRight(model, tableId, rowIndex, cellIndex, expected) → {model} */
  mergeTableCellsRight,
  /** splitTableCell(model, tableId, rowIndex, cellIndex, expected) → {model} */
  splitTableCell,
} from './tables.js';

export {
  /**
   * addComment(model, anchor (paragraph id), text, author?, range? ({from,to} or a selection)) → {model, id};
   * without a range (or with a caret) the markers span the whole paragraph
   */
  addComment,
  /** replyComment(model, commentId, text, author?) → {model, id} */
  replyComment,
  /** removeComments(model, ids) → {model} */
  removeComments,
  /** resolveComment(model, commentId, done = true) → {model} */
  resolveComment,
  /** syncComments(model) → model (after every edit) */
  syncComments,
  /** commentThreads(model) → [{root, replies}] */
  commentThreads,
  /** commentsAt(model, selection) → comments whose range holds the caret or touches the selection */
  commentsAt,
  /** commentText(comment) → its plain text */
  commentText,
  /** pruneCommentMarkers(model) → model for saving, without markers of comments that no longer exist */
  pruneCommentMarkers,
} from './comments.js';

export {
  /** trackedReplace(model, selection, runs) → {model, selection} */
  trackedReplace,
  /** resolveRevisions(model, action 'accept'|'reject', id?) → {model, count} */
  resolveRevisions,
  /** revisions(model) → [{id, kind 'ins'|'del'|'format', author, date, paragraphId, from, to, text}] */
  revisions,
  /** revisionGroups(model) → [{ids, kind, author, date, paragraphId, from, to, text}] */
  revisionGroups,
  /** trackDOMChange(model, block (paragraph id or block), afterRuns) → {model, selection} */
  trackDOMChange,
} from './revisions.js';

export {
  /** stats(model) → {words, characters, paragraphs, tables, images} */
  stats,
  /** modelSize(model) → {bytes, assets} */
  modelSize,
} from './stats.js';
