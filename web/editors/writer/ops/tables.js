// Table structure: new tables, rows, columns, merging and splitting cells, checked forms.
import {
  DEFAULT_MARKS, DEFAULT_PARA, blocksAt, caret, clone, fail, findTable, isObject, newId,
  normalizeSelection, paragraphText, validateResult, withBlockAt, withBlocks,
} from './model.js';
import { markerIdsIn, removeComments } from './comments.js';
import { splitParagraph } from './text.js';

export const MAX_ROWS = 1000;
export const MAX_COLUMNS = 100;
const HEADER_FILL = 'EAF1FA';
const DEFAULT_WIDTH = 451.3; // A4 between one-inch margins, in points

function emptyCellParagraph() {
  return { id: newId('p'), type: 'paragraph', para: { ...clone(DEFAULT_PARA), mark: clone(DEFAULT_MARKS) }, runs: [] };
}

function newCell(props) {
  return { id: newId('cell'), cell: props, blocks: [emptyCellParagraph()] };
}

const round1 = (v) => Math.round(v * 10) / 10;
const span = (cell) => (Number.isInteger(cell?.cell?.gridSpan) && cell.cell.gridSpan > 1 ? cell.cell.gridSpan : 1);

/** A new table block: 1-50 rows, 1-20 columns, single borders, a shaded header row. */
export function newTable(rows, columns, width = DEFAULT_WIDTH) {
  if (!Number.isInteger(rows) || !Number.isInteger(columns) || rows < 1 || rows > 50 || columns < 1 || columns > 20) fail('TABLE_SIZE');
  const total = Number.isFinite(width) && width > 0 ? width : DEFAULT_WIDTH;
  const colWidth = round1(total / columns);
  const border = { style: 'single', size: 0.5, color: 'auto', space: 0 };
  const borders = {};
  for (const side of ['top', 'left', 'bottom', 'right', 'insideH', 'insideV']) borders[side] = { ...border };
  return {
    id: newId('table'),
    type: 'table',
    table: { borders, grid: Array.from({ length: columns }, () => colWidth), width: { type: 'dxa', value: round1(colWidth * columns) } },
    rows: Array.from({ length: rows }, (_, r) => ({
      id: newId('row'),
      row: r === 0 ? { header: true } : {},
      cells: Array.from({ length: columns }, () => newCell({ width: { type: 'dxa', value: colWidth }, ...(r === 0 ? { shading: HEADER_FILL } : {}) })),
    })),
  };
}

function bodyWidth(model) {
  const p = model.page;
  const m = p?.margins;
  const w = Number(p?.width) - Number(m?.left) - Number(m?.right);
  return Number.isFinite(w) && w > 0 ? w : DEFAULT_WIDTH;
}

/** Inserts a new table after the caret's paragraph; the caret goes to its first cell. */
export function insertTable(model, selection, rows, columns) {
  const table = newTable(rows, columns, bodyWidth(model));
  const sel = normalizeSelection(model, selection);
  const e = sel.startEntry;
  const blocks = blocksAt(model, e.container).slice();
  const i = e.path[e.path.length - 1];
  const add = [table];
  // A table is never the last block: there must be a paragraph after it to type into.
  if (i + 1 >= blocks.length) add.push({ id: newId('p'), type: 'paragraph', para: clone(DEFAULT_PARA), runs: [] });
  blocks.splice(i + 1, 0, ...add);
  return { model: validateResult(withBlocks(model, e.container, blocks)), selection: caret(table.rows[0].cells[0].blocks[0].id, 0) };
}

/**
 * Inserts a new table where the caret is: in the middle of a paragraph the paragraph is split
 * there and the table goes between the halves; at the start of a paragraph with text the table
 * goes before it; otherwise after it. A selection is removed first. The caret goes to the first cell.
 */
export function insertTableAtCaret(model, selection, rows, columns) {
  newTable(rows, columns); // refuses a wrong size before anything changes
  let m = model;
  let sel = normalizeSelection(model, selection);
  const collapsed = sel.start.index === sel.end.index && sel.start.offset === sel.end.offset;
  const length = paragraphText(sel.startEntry.block).length;
  if (!collapsed || (sel.start.offset > 0 && sel.start.offset < length)) {
    // Split at the caret (the selection goes with it); the table follows the first half.
    const split = splitParagraph(m, selection);
    m = split.model;
    const after = normalizeSelection(m, split.selection);
    const i = after.startEntry.path[after.startEntry.path.length - 1];
    const head = blocksAt(m, after.startEntry.container)[i - 1];
    return insertTable(m, caret(head.id, 0), rows, columns);
  }
  if (sel.start.offset === 0 && length > 0) {
    const e = sel.startEntry;
    const table = newTable(rows, columns, bodyWidth(m));
    const blocks = blocksAt(m, e.container).slice();
    blocks.splice(e.path[e.path.length - 1], 0, table);
    return { model: validateResult(withBlocks(m, e.container, blocks)), selection: caret(table.rows[0].cells[0].blocks[0].id, 0) };
  }
  return insertTable(m, caret(sel.start.id, sel.start.offset), rows, columns);
}

function paragraphIdsIn(blocks, out = new Set()) {
  for (const b of Array.isArray(blocks) ? blocks : []) {
    if (b?.type === 'paragraph') out.add(b.id);
    else if (b?.type === 'table') for (const row of b.rows || []) for (const c of row?.cells || []) paragraphIdsIn(c?.blocks, out);
  }
  return out;
}

/** Comments anchored in the given blocks go, with their replies. */
function dropCommentsIn(model, blocks) {
  const comments = Array.isArray(model.comments) ? model.comments : [];
  if (!comments.length) return model;
  const paras = paragraphIdsIn(blocks);
  const ids = new Set(markerIdsIn(blocks));
  for (const c of comments) if (paras.has(c?.anchor)) ids.add(String(c.id));
  if (!ids.size) return model;
  return removeComments(model, [...ids]).model;
}

/** Deletes a table (a container left empty gets an empty paragraph). */
export function deleteTable(model, tableId) {
  const t = findTable(model, tableId);
  const container = t.path.slice(0, -1).join('/');
  const blocks = blocksAt(model, container).slice();
  blocks.splice(t.path[t.path.length - 1], 1);
  if (!blocks.some((b) => b?.type === 'paragraph')) blocks.push({ id: newId('p'), type: 'paragraph', para: clone(DEFAULT_PARA), runs: [] });
  return { model: dropCommentsIn(withBlocks(model, container, blocks), [t.block]) };
}

function structural(model, tableId) {
  const t = findTable(model, tableId);
  if (t.block.rows.some((row) => (row?.cells || []).some((c) => c?.cell?.vMerge))) fail('TABLE_VMERGE');
  return t;
}

function rowAt(t, rowIndex) {
  const row = Number.isInteger(rowIndex) ? t.block.rows[rowIndex] : undefined;
  if (!row) fail('NO_CELL');
  return row;
}

function cellAt(t, rowIndex, cellIndex) {
  const row = rowAt(t, rowIndex);
  const cell = Number.isInteger(cellIndex) ? row.cells?.[cellIndex] : undefined;
  if (!cell) fail('NO_CELL');
  return cell;
}

const put = (model, t, table) => withBlockAt(model, t.path, table);

/** Adds a row before or after a row, copying its cell spans and widths. */
export function addRow(model, tableId, rowIndex, where = 'after') {
  const t = structural(model, tableId);
  const src = rowAt(t, rowIndex);
  if (t.block.rows.length >= MAX_ROWS) fail('ROW_LIMIT');
  const rows = t.block.rows;
  const at = where === 'before' ? rowIndex : rowIndex + 1;
  const props = { ...(isObject(src.row) ? clone(src.row) : {}) };
  delete props.change;
  // Header rows stay a run from the first row: a row added after the last header row is a body row.
  const header = src.row?.header === true && (where === 'before' || rows[rowIndex + 1]?.row?.header === true);
  if (header) props.header = true;
  else delete props.header;
  const row = {
    id: newId('row'),
    row: props,
    cells: (src.cells || []).map((c) => {
      const p = {};
      if (c?.cell?.width !== undefined) p.width = clone(c.cell.width);
      if (span(c) > 1) p.gridSpan = span(c);
      return newCell(p);
    }),
  };
  const nextRows = rows.slice();
  nextRows.splice(at, 0, row);
  return { model: put(model, t, { ...t.block, rows: nextRows }) };
}

/** Deletes a row (never the last one). */
export function deleteRow(model, tableId, rowIndex) {
  const t = structural(model, tableId);
  const row = rowAt(t, rowIndex);
  if (t.block.rows.length <= 1) fail('LAST_ROW');
  const rows = t.block.rows.filter((_, i) => i !== rowIndex);
  const blocks = (row.cells || []).flatMap((c) => c?.blocks || []);
  return { model: dropCommentsIn(put(model, t, { ...t.block, rows }), blocks) };
}

function columnCount(t) {
  const counts = t.block.rows.map((row) => row.cells?.length ?? 0);
  const merged = t.block.rows.some((row) => (row.cells || []).some((c) => span(c) > 1 || c?.cell?.hMerge));
  if (merged || counts.some((n) => n !== counts[0])) fail('COLUMN_HMERGE');
  return counts[0];
}

/** Adds a column before or after a column (rectangular tables without horizontal merges). */
export function addColumn(model, tableId, columnIndex, where = 'after') {
  const t = structural(model, tableId);
  const n = columnCount(t);
  if (!Number.isInteger(columnIndex) || columnIndex < 0 || columnIndex >= n) fail('NO_CELL');
  if (n >= MAX_COLUMNS) fail('COLUMN_LIMIT');
  const at = where === 'before' ? columnIndex : columnIndex + 1;
  const rows = t.block.rows.map((row) => {
    const src = row.cells[columnIndex];
    const p = {};
    if (src?.cell?.width !== undefined) p.width = clone(src.cell.width);
    if (src?.cell?.shading !== undefined && row.row?.header) p.shading = src.cell.shading;
    const cells = row.cells.slice();
    cells.splice(at, 0, newCell(p));
    return { ...row, cells };
  });
  const table = { ...(t.block.table || {}) };
  if (Array.isArray(table.grid) && table.grid.length === n) {
    table.grid = table.grid.slice();
    table.grid.splice(at, 0, table.grid[columnIndex]);
    if (table.width?.type === 'dxa' && Number.isFinite(table.width.value)) table.width = { ...table.width, value: round1(table.width.value + table.grid[at]) };
  }
  return { model: put(model, t, fitWidth(model, t, { ...t.block, table, rows })) };
}

// The width a table may take: the text width for a table in the body, its cell's for a nested one.
function roomFor(model, t) {
  if (t.path.length === 1) return bodyWidth(model);
  const outer = t.path.slice(0, -3).reduce((blocks, i, k, all) => (k % 3 === 0 ? blocks?.[i] : k % 3 === 1 ? blocks?.rows?.[i] : blocks?.cells?.[i]?.blocks), model.blocks);
  const [r, c] = t.path.slice(-3, -1);
  const w = outer?.rows?.[r]?.cells?.[c]?.cell?.width;
  return w?.type === 'dxa' && Number.isFinite(w.value) && w.value > 0 ? w.value : Infinity;
}

/**
 * A column added to a table that fitted its room would push it past the margin (the new column
 * copies its neighbour's width): every column narrows in proportion so that the table keeps the
 * room's width. A table already wider than its room keeps its old width.
 */
function fitWidth(model, t, block) {
  const grid = block.table?.grid;
  if (!Array.isArray(grid) || !grid.every((v) => Number.isFinite(v) && v > 0)) return block;
  const before = (t.block.table?.grid ?? []).reduce((a, v) => a + (Number(v) || 0), 0);
  const after = grid.reduce((a, v) => a + v, 0);
  const limit = Math.max(roomFor(model, t), before);
  if (!(after > limit)) return block;
  const k = limit / after;
  const scale = (w) => (w?.type === 'dxa' && Number.isFinite(w.value) ? { ...w, value: round1(w.value * k) } : w);
  const table = { ...block.table, grid: grid.map((v) => round1(v * k)) };
  if (table.width?.type === 'dxa') table.width = { ...table.width, value: round1(table.grid.reduce((a, v) => a + v, 0)) };
  const rows = block.rows.map((row) => ({
    ...row,
    cells: row.cells.map((c) => (c?.cell?.width === undefined ? c : { ...c, cell: { ...c.cell, width: scale(c.cell.width) } })),
  }));
  return { ...block, table, rows };
}

/** Deletes a column (never the last one). */
export function deleteColumn(model, tableId, columnIndex) {
  const t = structural(model, tableId);
  const n = columnCount(t);
  if (!Number.isInteger(columnIndex) || columnIndex < 0 || columnIndex >= n) fail('NO_CELL');
  if (n <= 1) fail('LAST_COLUMN');
  const removed = [];
  const rows = t.block.rows.map((row) => {
    removed.push(...(row.cells[columnIndex]?.blocks || []));
    return { ...row, cells: row.cells.filter((_, i) => i !== columnIndex) };
  });
  const table = { ...(t.block.table || {}) };
  if (Array.isArray(table.grid) && table.grid.length === n) {
    const w = table.grid[columnIndex];
    table.grid = table.grid.filter((_, i) => i !== columnIndex);
    if (table.width?.type === 'dxa' && Number.isFinite(table.width.value) && Number.isFinite(w)) table.width = { ...table.width, value: round1(table.width.value - w) };
  }
  return { model: dropCommentsIn(put(model, t, { ...t.block, table, rows }), removed) };
}

const isEmptyCell = (c) => (c?.blocks || []).length === 1 && c.blocks[0]?.type === 'paragraph' && !(c.blocks[0].runs || []).length;

function addWidths(a, b) {
  if (isObject(a) && isObject(b) && a.type === b.type && Number.isFinite(a.value) && Number.isFinite(b.value)) return { ...a, value: round1(a.value + b.value) };
  return a;
}

/** Merges a cell with its right neighbour: spans and widths add, the right cell's blocks follow. */
export function mergeRight(model, tableId, rowIndex, cellIndex) {
  const t = structural(model, tableId);
  const left = cellAt(t, rowIndex, cellIndex);
  const right = t.block.rows[rowIndex].cells[cellIndex + 1];
  if (!right) fail('NO_RIGHT_CELL');
  const props = { ...(isObject(left.cell) ? left.cell : {}), gridSpan: span(left) + span(right) };
  delete props.hMerge;
  if (left.cell?.width !== undefined) props.width = addWidths(left.cell.width, right.cell?.width);
  const merged = { ...left, cell: props, blocks: [...(left.blocks || []), ...(isEmptyCell(right) ? [] : right.blocks || [])] };
  const rows = t.block.rows.slice();
  const cells = rows[rowIndex].cells.slice();
  cells.splice(cellIndex, 2, merged);
  rows[rowIndex] = { ...rows[rowIndex], cells };
  return { model: put(model, t, { ...t.block, rows }) };
}

/** Splits a horizontally merged cell into equal cells; the first keeps the content. */
export function splitCell(model, tableId, rowIndex, cellIndex) {
  const t = structural(model, tableId);
  const cell = cellAt(t, rowIndex, cellIndex);
  const n = span(cell);
  if (n < 2) fail('SPLIT_NOT_MERGED');
  const w = cell.cell?.width;
  const part = isObject(w) && Number.isFinite(w.value) ? { ...w, value: round1(w.value / n) } : w;
  const first = { ...cell, cell: { ...cell.cell } };
  delete first.cell.gridSpan;
  if (part !== undefined) first.cell.width = part;
  const others = Array.from({ length: n - 1 }, () => newCell(part !== undefined ? { width: clone(part) } : {}));
  const rows = t.block.rows.slice();
  const cells = rows[rowIndex].cells.slice();
  cells.splice(cellIndex, 1, first, ...others);
  rows[rowIndex] = { ...rows[rowIndex], cells };
  return { model: put(model, t, { ...t.block, rows }) };
}

// ---- checked forms (automation) ---------------------------------------------------------------

function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (isObject(value)) {
    return `{${Object.keys(value).filter((k) => value[k] !== undefined).sort().map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value ?? null);
}

/** Canonical snapshot of a cell (JSON text, keys sorted). */
export function tableCellSnapshot(cell) {
  return canonical(cell);
}

/** Canonical snapshot of a row (JSON text, keys sorted). */
export function tableRowSnapshot(row) {
  return canonical(row);
}

function expectSame(current, expected) {
  const want = typeof expected === 'string' ? expected : canonical(expected);
  let normalised = want;
  if (typeof expected === 'string') {
    try {
      normalised = canonical(JSON.parse(expected));
    } catch {
      normalised = want;
    }
  }
  if (canonical(current) !== normalised) fail('TABLE_CHANGED');
}

const HEXCOLOR = /^#[0-9a-fA-F]{6}$/;
const BORDER_STYLES = new Set(['single', 'double', 'dotted', 'dashed', 'none', 'nil']);
const SIDES = ['top', 'left', 'bottom', 'right', 'insideH', 'insideV'];
const num = (v, lo, hi) => typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi;

function cellProps(props, format) {
  if (!isObject(format)) fail('BAD_TABLE_FORMAT');
  const p = { ...(isObject(props) ? props : {}) };
  for (const [k, v] of Object.entries(format)) {
    if (k === 'fill') {
      if (v === '' || v === null) delete p.shading;
      else if (typeof v === 'string' && HEXCOLOR.test(v)) p.shading = v.slice(1).toUpperCase();
      else fail('BAD_TABLE_FORMAT');
    } else if (k === 'valign') {
      if (!['top', 'center', 'bottom'].includes(v)) fail('BAD_TABLE_FORMAT');
      p.vAlign = v;
    } else if (k === 'marginsPt') {
      if (!isObject(v) || !['top', 'right', 'bottom', 'left'].every((s) => num(v[s], 0, 1000))) fail('BAD_TABLE_FORMAT');
      p.margins = { top: v.top, right: v.right, bottom: v.bottom, left: v.left };
    } else if (k === 'borders') {
      if (!isObject(v)) fail('BAD_TABLE_FORMAT');
      const b = { ...(isObject(p.borders) ? p.borders : {}) };
      for (const [side, want] of Object.entries(v)) {
        if (!SIDES.includes(side)) fail('BAD_TABLE_FORMAT');
        if (want === null) {
          delete b[side];
          continue;
        }
        if (!isObject(want) || !BORDER_STYLES.has(want.style)) fail('BAD_TABLE_FORMAT');
        if (want.size !== undefined && !num(want.size, 0, 12)) fail('BAD_TABLE_FORMAT');
        if (want.color !== undefined && !(typeof want.color === 'string' && HEXCOLOR.test(want.color))) fail('BAD_TABLE_FORMAT');
        const out = { style: want.style, size: want.size ?? 0.5, space: 0 };
        out.color = want.color ? want.color.slice(1).toUpperCase() : 'auto';
        b[side] = out;
      }
      p.borders = b;
    } else if (k === 'noWrap') {
      if (typeof v !== 'boolean') fail('BAD_TABLE_FORMAT');
      p.noWrap = v;
    } else fail('BAD_TABLE_FORMAT');
  }
  return p;
}

/** Formats a cell whose current state is `expected`. */
export function formatTableCell(model, tableId, rowIndex, cellIndex, expected, format) {
  const t = findTable(model, tableId);
  const cell = cellAt(t, rowIndex, cellIndex);
  expectSame(cell, expected);
  const next = { ...cell, cell: cellProps(cell.cell, format) };
  const rows = t.block.rows.slice();
  const cells = rows[rowIndex].cells.slice();
  cells[cellIndex] = next;
  rows[rowIndex] = { ...rows[rowIndex], cells };
  return { model: put(model, t, { ...t.block, rows }) };
}

/** Formats a row whose current state is `expected`. */
export function formatTableRow(model, tableId, rowIndex, expected, format) {
  const t = findTable(model, tableId);
  const row = rowAt(t, rowIndex);
  expectSame(row, expected);
  if (!isObject(format)) fail('BAD_TABLE_FORMAT');
  const p = { ...(isObject(row.row) ? row.row : {}) };
  for (const [k, v] of Object.entries(format)) {
    if (k === 'heightPt') {
      if (!num(v, 0, 1000)) fail('BAD_TABLE_FORMAT');
      p.height = v;
    } else if (k === 'heightRule') {
      if (!['auto', 'atLeast', 'exact'].includes(v)) fail('BAD_TABLE_FORMAT');
      p.heightRule = v;
    } else if (k === 'header' || k === 'cantSplit') {
      if (typeof v !== 'boolean') fail('BAD_TABLE_FORMAT');
      p[k] = v;
    } else fail('BAD_TABLE_FORMAT');
  }
  if (p.heightRule === 'auto') p.height = 0;
  else if ((p.heightRule === 'exact' || p.heightRule === 'atLeast') && (format.heightRule !== undefined || format.heightPt !== undefined) && !(p.height > 0)) fail('BAD_TABLE_FORMAT');
  const rows = t.block.rows.slice();
  rows[rowIndex] = { ...row, row: p };
  // Header rows must remain a contiguous run from the first row.
  const flags = rows.map((r) => r?.row?.header === true);
  const firstBody = flags.indexOf(false);
  if (firstBody >= 0 && flags.slice(firstBody).some(Boolean)) fail('HEADER_ROWS');
  return { model: put(model, t, { ...t.block, rows }) };
}

/**
 * Merges a cell rightwards if the two cells are still `expected` ({left, right} cell snapshots)
 * or, given one snapshot, if the row is.
 */
export function mergeTableCellsRight(model, tableId, rowIndex, cellIndex, expected) {
  const t = findTable(model, tableId);
  if (isObject(expected) && 'left' in expected && 'right' in expected && Object.keys(expected).length === 2) {
    expectSame(cellAt(t, rowIndex, cellIndex), expected.left);
    const right = t.block.rows[rowIndex].cells[cellIndex + 1];
    if (!right) fail('NO_RIGHT_CELL');
    expectSame(right, expected.right);
  } else expectSame(rowAt(t, rowIndex), expected);
  return mergeRight(model, tableId, rowIndex, cellIndex);
}

/** Splits a merged cell if it is still `expected`. */
export function splitTableCell(model, tableId, rowIndex, cellIndex, expected) {
  const t = findTable(model, tableId);
  expectSame(cellAt(t, rowIndex, cellIndex), expected);
  return splitCell(model, tableId, rowIndex, cellIndex);
}
