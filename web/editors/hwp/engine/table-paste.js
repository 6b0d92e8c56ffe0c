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

/** The rows and columns a block of cells covers: the smallest rectangle holding both cells whole. */
export function blockBounds(table, a, b) {
  const ca = table.cells[a], cb = table.cells[b];
  if (!ca || !cb) throw fail('badPosition', 'BAD_POSITION');
  const span = (c) => [c.row, c.col, c.row + (c.rowSpan || 1) - 1, c.col + (c.colSpan || 1) - 1];
  const [r1, c1, r2, c2] = span(ca), [r3, c3, r4, c4] = span(cb);
  return { top: Math.min(r1, r3), left: Math.min(c1, c3), bottom: Math.max(r2, r4), right: Math.max(c2, c4) };
}

export const cellPasteMethods = {
  /**
   * Copies the block of cells between two cells of a table (a selection from one cell into another):
   * → its text, rows by line feeds and cells by tabs; a later cell paste puts the same block in.
   */
  kovaCopyCellBlock(section, paragraph, control, fromCell, toCell) {
    const t = this._table(section, paragraph, control).table;
    const { top, left, bottom, right } = blockBounds(t, fromCell, toCell);
    const grid = cellBlock(t).slice(top, bottom + 1).map((row) => row.slice(left, right + 1));
    this._cellBlock = grid;
    return grid.map((row) => row.map((x) => x ?? '').join('\t')).join('\n');
  },
  /** The cells of that block as indexes into the table's cells, in reading order. */
  cellBlockIndexes(section, paragraph, control, fromCell, toCell) {
    const t = this._table(section, paragraph, control).table;
    const { top, left, bottom, right } = blockBounds(t, fromCell, toCell);
    return t.cells.map((c, i) => [c, i]).filter(([c]) => c.row >= top && c.row <= bottom && c.col >= left && c.col <= right)
      .sort(([x], [y]) => x.row - y.row || x.col - y.col).map(([, i]) => i);
  },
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
