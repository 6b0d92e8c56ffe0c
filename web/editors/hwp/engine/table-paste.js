// Pasting a copied block of cells into a table: the block's texts go into the cells from a given
// row and column on, clipped at the table's edges; a position that a merged cell covers without
// starting there is skipped.
import { HwpError, fail } from './errors.js';

const isInt = (v) => Number.isSafeInteger(v) && v >= 0;

/** A table as a grid of its cells' texts (null where a merged cell covers the place). */
export function cellBlock(table) {
  const grid = Array.from({ length: table.rows }, () => Array(table.cols).fill(null));
  for (const c of table.cells) if (grid[c.row]) grid[c.row][c.col] = c.paragraphs.map((q) => q.text).join(' ');
  return grid;
}

export const cellPasteMethods = {
  /** Pastes the block that the last copy took into the table from (row, column). → {ok, pasted, rows, cols}. */
  kovaPasteTableCells(section, paragraph, control, row, column) {
    const block = this._cellBlock;
    if (!Array.isArray(block) || !block.length) throw new HwpError('붙일 셀이 없습니다. 먼저 표나 글을 복사하세요.', 'NOTHING_COPIED');
    const t = this._table(section, paragraph, control).table;
    if (!isInt(row) || !isInt(column) || row >= t.rows || column >= t.cols) throw fail('badPosition', 'BAD_POSITION');
    let pasted = 0, rows = 0, cols = 0;
    this.transaction(() => {
      block.forEach((line, r) => line.forEach((text, c) => {
        if (text === null || row + r >= t.rows || column + c >= t.cols) return;
        const index = t.cells.findIndex((x) => x.row === row + r && x.col === column + c);
        if (index < 0) return;
        const target = { section, paragraph, control, cell: index };
        const cell = this._table(section, paragraph, control).table.cells[index];
        if (cell.paragraphs.length > 1) this._editCellParagraphs(target, cell.paragraphs.slice(0, 1));
        this.setCellText({ ...target, cellParagraph: 0 }, String(text).replace(/\n/g, ' '));
        pasted++;
        rows = Math.max(rows, r + 1);
        cols = Math.max(cols, c + 1);
      }));
    });
    return JSON.stringify({ ok: pasted > 0, pasted, rows, cols });
  },
};
