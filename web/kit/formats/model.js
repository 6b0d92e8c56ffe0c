// The word processor's model read as paragraphs of runs: paragraph runs as they are, each table
// row as one paragraph (cells joined by tabs, a cell's paragraphs by line breaks).

function paragraphRuns(block) {
  const runs = [];
  for (const r of block.runs ?? []) {
    if (typeof r.text === 'string' && (r.type === undefined || r.type === 'text')) runs.push({ text: r.text, marks: r.marks ?? {} });
    else if (r.type === 'tab') runs.push({ text: '\t', marks: {} });
    else if (r.type === 'break') runs.push({ text: '\n', marks: {} });
  }
  return runs;
}

function rowRuns(row, depth) {
  const runs = [];
  (row.cells ?? []).forEach((cell, i) => {
    if (i > 0) runs.push({ text: '\t', marks: {} });
    modelParagraphs(cell.blocks ?? [], depth + 1).forEach((p, j) => {
      if (j > 0) runs.push({ text: '\n', marks: {} });
      runs.push(...p);
    });
  });
  return runs;
}

/** Paragraphs (lists of runs {text, marks}) of the model's blocks. */
export function modelParagraphs(blocks, depth = 0) {
  if (depth > 64) throw new Error('Table nesting exceeds bounds');
  const out = [];
  for (const block of blocks ?? []) {
    if (block?.type === 'paragraph') out.push(paragraphRuns(block));
    else if (block?.type === 'table') for (const row of block.rows ?? []) out.push(rowRuns(row, depth));
  }
  return out;
}
