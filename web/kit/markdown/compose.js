// The Markdown of a whole export: page furniture left out, footnotes once, and blocks that a
// page break split (a paragraph, a table) joined again.
import { runsOf } from './inline.js';
import { isTextBlock, render } from './render.js';

const clone = (v) => (v === undefined ? v : structuredClone(v));

function continues(prev, block) {
  return prev && block.sourceId !== undefined && block.sourceId !== null && prev.sourceId === block.sourceId && prev.type === block.type;
}

function mergeText(prev, block) {
  if (!(Number.isFinite(block.start) && block.start === prev.end)) return false;
  prev.inlines = [...runsOf(prev), ...runsOf(block)];
  delete prev.text;
  prev.end = block.end;
  return true;
}

function mergeCell(into, from) {
  if (Array.isArray(into.blocks) || Array.isArray(from.blocks)) {
    const as = (c) => (Array.isArray(c.blocks) ? c.blocks : [{ type: 'paragraph', inlines: runsOf(c) }]);
    into.blocks = [...as(into), ...as(from)];
    delete into.inlines;
    delete into.text;
  } else {
    into.inlines = [...runsOf(into), ...runsOf(from)];
    delete into.text;
  }
}

function mergeTable(prev, block) {
  const repeated = new Set(block.repeatedRows ?? []);
  const continued = new Set(block.rowContinuations ?? []);
  (block.rows ?? []).forEach((row, r) => {
    if (repeated.has(r)) return;
    const last = prev.rows.at(-1);
    if (continued.has(r) && last) {
      for (const cell of row) {
        const match = cell?.sourceId !== undefined ? last.find((c) => c?.sourceId === cell.sourceId) : null;
        if (match) mergeCell(match, cell);
      }
      return;
    }
    prev.rows.push(row);
  });
  return true;
}

/** The Markdown of pages (each with its blocks); `pageUnit` "slide" anchors every slide. */
export function compose(pages, pageUnit = 'page') {
  const out = [];
  const notes = new Set();
  for (const page of pages ?? []) {
    if (pageUnit === 'slide') out.push({ type: 'anchor', id: `slide-${page.number ?? page.index + 1}` });
    for (const original of page.blocks ?? []) {
      if (original?.role === 'header' || original?.role === 'footer') continue;
      if (original?.type === 'footnote') {
        if (notes.has(original.noteId)) continue;
        notes.add(original.noteId);
      }
      // Footnotes and anchors stand between the two parts of a split block.
      const prev = out.findLast((b) => b.type !== 'footnote' && b.type !== 'anchor');
      if (continues(prev, original)) {
        if (original.type === 'table' ? mergeTable(prev, clone(original)) : isTextBlock(original) && mergeText(prev, clone(original))) continue;
      }
      const copy = clone(original);
      if (copy.type === 'table') copy.rows = copy.rows ?? [];
      out.push(copy);
    }
  }
  const text = out.map((b) => render(b)).filter((s) => s !== '').join('\n\n');
  return `${text}\n`;
}
