// Writer page layout: renders model blocks into DOM and places them on page sheets by measuring.
//
// The layout never changes the model. Every rendered piece keeps enough data attributes for the
// host to map a DOM selection back to model offsets:
//
//   paragraph element (`p.kova-para`, also `.paragraph-fragment` when placed on a page)
//     data-block-id     paragraph id (model `block.id`)
//     data-start-offset UTF-16 offset of the fragment's first character in the paragraph text
//     data-end-offset   UTF-16 offset just past its last character
//     class `continuation` when the fragment does not start at offset 0 (no list marker then)
//   run element (`span.kova-run` for text and tabs, `a.kova-run` for a text run with a safe link,
//   `span.kova-obj` for object runs, contenteditable=false except breaks)
//     data-run          run index in `block.runs`
//     data-offset       UTF-16 offset of the first character this element shows
//     data-length       number of UTF-16 units it shows (an object, tab or break run shows 1)
//   zero-length runs (comment and bookmark anchors) render nothing; a list marker
//   (`span.kova-list-marker`) and the mark of an empty paragraph (`br.kova-mark`) carry no offsets.
//   table element (`table.kova-table`)  data-block-id, data-row-start, data-row-end (rows shown)
//     row `tr`  data-row (row index)     cell `td`  data-row, data-cell (cell index)
//   other blocks (`div.kova-block`)     data-block-id, data-block-type
//   page sheet `section.page-sheet`      data-page (from 1), data-section (section index),
//     aria-label "<n>쪽"; inside: .page-body > .page-columns > .page-content (one per column),
//     .page-header, .page-footer, .page-footnotes, .page-badge; class `layout-overflow` when an
//     oversized object or the layout budget overfilled it
//   placed elements also carry data-layout-top / -bottom / -height / -width (px in their column)
//
// Paragraph text = the concatenation of its runs: a text run its `text`, anchors and bare opaque
// runs nothing, any other run (tab, break, image, field, note, …) one unit.

// Calling forms:
//   renderBlock(block, renderContext(model, document), options)               → Element | null
//     options: {start, end} for a paragraph fragment; {rows, parts} for a table fragment (rows: row
//     indices; parts: Map row index → per cell {from: {bi, offset}, to: {bi, offset} | null} for a
//     row cut inside its cells)
//   renderBlock(document, block, model)                                        → Element | null
//   paginate(editor, model, renderBlock | null, {enabled, budget, resume})     → info
//     editor: the element that receives the page sheets, or {root: element}; a custom renderBlock
//     is called as (block, context, options) like the first form.
//   repaginate(editor, previousModel, model, renderBlock | null)  after an edit: paragraph patch,
//     else a 12 ms resume, else a full run; while info.pending, call planContinuation + paginate
//     (or flushLayout before reading the layout); scheduleContinuation does that in the background.

export {
  PT_TO_PX, px, pt, FIT_TOLERANCE_PX, fits,
  LAYOUT_SLICE_MS, CONTINUE_IDLE_MS, FLUSH_LIMIT,
} from './units.js';
export {
  renderBlock, renderParagraph, renderTable, renderContext, paragraphText, runLength, safeHref,
  numberingLabels, noteNumbers, effectivePara,
} from './render.js';
export { measuringHost, installLayoutStyles, LAYOUT_CSS } from './measure.js';
export {
  paginate, paginateAsync, layoutAllowance, planLayout, planContinuation,
  patchParagraph, patchTable, fragmentFor, elementsOf, forgetLayout, adoptLayout,
  fillPagePlaceholders, retryRowBudget, flushLayout, verifyLayout, repaginate, scheduleContinuation,
  sectionGeometry, sectionRanges,
} from './paginate.js'
;
