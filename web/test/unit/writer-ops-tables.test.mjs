import test from 'node:test';
import assert from 'node:assert/strict';
import { W, at, doc, freeze, ok, p, refuses, t, table } from './writer-ops-helpers.mjs';

const cellTexts = (tbl) => tbl.rows.map((r) => r.cells.map((c) => c.blocks.map(W.paragraphText).join('|')));

test('new tables: size limits, borders, header row and empty cells', () => {
  for (const [r, c] of [[0, 1], [51, 1], [1, 0], [1, 21], [1.5, 2]]) refuses(() => W.newTable(r, c), 'TABLE_SIZE');
  const tb = W.newTable(2, 3);
  assert.match(tb.id, /^table-t0t0t0-\d+$/);
  assert.equal(tb.table.borders.insideV.style, 'single');
  assert.equal(tb.rows[0].row.header, true);
  assert.ok(tb.rows[0].cells.every((c) => c.cell.shading === 'EAF1FA'));
  assert.equal(tb.rows[1].cells[0].cell.shading, undefined);
  const para = tb.rows[1].cells[2].blocks[0];
  assert.match(para.id, /^p-t0t0t0-\d+$/);
  assert.deepEqual([para.runs, para.para.mark], [[], W.DEFAULT_MARKS]);
  const ins = ok(W.insertTable(doc([p('a', [t('x')])], { page: { width: 600, margins: { left: 50, right: 50 } } }), at('a', 1), 2, 2));
  assert.deepEqual(ins.model.blocks.map((b) => b.type), ['paragraph', 'table', 'paragraph']);
  assert.deepEqual(ins.model.blocks[1].table.grid, [250, 250]);
  assert.equal(ins.selection.start.id, ins.model.blocks[1].rows[0].cells[0].blocks[0].id);
});

test('adding rows copies spans and widths; header rows stay at the top', () => {
  const base = table('t', 2, 2);
  const merged = freeze({ ...base, rows: [{ row: { header: true, height: 20 }, cells: [{ cell: { gridSpan: 2, width: { type: 'dxa', value: 200 }, shading: 'FF0000' }, blocks: [p('h', [t('head')])] }] }, base.rows[1]] });
  const m = doc([merged]);
  const after = ok(W.addRow(m, 't', 0, 'after')).model.blocks[0];
  assert.equal(after.rows.length, 3);
  assert.deepEqual(after.rows[1].cells.map((c) => c.cell), [{ width: { type: 'dxa', value: 200 }, gridSpan: 2 }]);
  assert.deepEqual(after.rows[1].row, { height: 20 });
  assert.match(after.rows[1].id, /^row-/);
  const before = ok(W.addRow(m, 't', 0, 'before')).model.blocks[0];
  assert.equal(before.rows[0].row.header, true);
  assert.deepEqual(cellTexts(before)[1], ['head']);
  const full = doc([{ ...table('t', 1, 1), rows: Array.from({ length: 1000 }, () => table('t', 1, 1).rows[0]) }]);
  refuses(() => W.addRow(full, 't', 0), 'ROW_LIMIT');
  refuses(() => W.addRow(m, 't', 9), 'NO_CELL');
  refuses(() => W.addRow(m, 'nope', 0), 'NO_TABLE');
});

test('deleting rows: never the last one; comments there go with their replies', () => {
  const m = doc([table('t', 2, 1), p('z', [t('end')])], {
    comments: [
      { id: '1', anchor: 'tr1c0', text: 'a', imported: false },
      { id: '2', anchor: 'tr1c0', text: 'b', imported: false, parent: '1' },
      { id: '3', anchor: 'z', text: 'c', imported: false },
    ],
  });
  const r = ok(W.deleteRow(m, 't', 1));
  assert.deepEqual(cellTexts(r.model.blocks[0]), [['r0c0']]);
  assert.deepEqual(r.model.comments.map((c) => c.id), ['3']);
  refuses(() => W.deleteRow(r.model, 't', 0), 'LAST_ROW');
});

test('structure changes are refused in tables with vertical merges', () => {
  const m = doc([table('t', 2, 2, (r, c) => (c === 0 ? { vMerge: r === 0 ? 'restart' : 'continue' } : {}))]);
  for (const op of [() => W.addRow(m, 't', 0), () => W.deleteRow(m, 't', 0), () => W.addColumn(m, 't', 0), () => W.deleteColumn(m, 't', 0), () => W.mergeRight(m, 't', 0, 0), () => W.splitCell(m, 't', 0, 0)]) {
    refuses(op, 'TABLE_VMERGE');
  }
});

test('columns: rectangular tables without horizontal merges, never the last column', () => {
  const m = doc([table('t', 2, 2)]);
  const added = ok(W.addColumn(m, 't', 0, 'before')).model.blocks[0];
  assert.deepEqual(cellTexts(added), [['', 'r0c0', 'r0c1'], ['', 'r1c0', 'r1c1']]);
  assert.deepEqual(added.table.grid, [100, 100, 100]);
  const gone = ok(W.deleteColumn(m, 't', 1)).model.blocks[0];
  assert.deepEqual(cellTexts(gone), [['r0c0'], ['r1c0']]);
  refuses(() => W.deleteColumn(doc([gone]), 't', 0), 'LAST_COLUMN');
  const hm = doc([table('t', 2, 2, (r, c) => (r === 0 && c === 0 ? { gridSpan: 2 } : {}))]);
  refuses(() => W.addColumn(hm, 't', 0), 'COLUMN_HMERGE');
  const ragged = doc([{ ...table('t', 2, 2), rows: [table('t', 1, 2).rows[0], table('t', 1, 1).rows[0]] }]);
  refuses(() => W.deleteColumn(ragged, 't', 0), 'COLUMN_HMERGE');
  const wide = doc([table('w', 1, 100)]);
  refuses(() => W.addColumn(wide, 'w', 0), 'COLUMN_LIMIT');
});

// A page of 400 pt text width: [name, table grid, grid after a column is added right of the first]
const FIT = [
  ['a table that fits keeps its columns', [100, 100], [100, 100, 100]],
  ['a full-width table narrows its columns to stay inside', [200, 200], [133.3, 133.3, 133.3]],
  ['one wider than the text already keeps its own width', [300, 300], [200, 200, 200]],
];
for (const [name, grid, want] of FIT) {
  test(`a new column: ${name}`, () => {
    const t0 = table('t', 2, grid.length, (r, c) => ({ width: { type: 'dxa', value: grid[c] } }));
    const m = doc([{ ...t0, table: { grid, width: { type: 'dxa', value: grid.reduce((a, v) => a + v) } } }], { page: { width: 600, height: 800, margins: { left: 100, right: 100 } } });
    const out = ok(W.addColumn(m, 't', 0, 'after')).model.blocks[0];
    assert.deepEqual(out.table.grid, want);
    assert.deepEqual(out.rows.map((r) => r.cells.map((c) => c.cell.width.value)), [want, want]);
    assert.equal(out.table.width.value, Math.round(want.reduce((a, v) => a + v) * 10) / 10);
  });
}

test('merging right and splitting again', () => {
  const m = doc([table('t', 1, 3)]);
  const merged = ok(W.mergeRight(m, 't', 0, 0)).model;
  const row = merged.blocks[0].rows[0];
  assert.deepEqual(row.cells[0].cell, { width: { type: 'dxa', value: 200 }, gridSpan: 2 });
  assert.deepEqual(cellTexts(merged.blocks[0]), [['r0c0|r0c1', 'r0c2']]);
  refuses(() => W.mergeRight(merged, 't', 0, 1), 'NO_RIGHT_CELL');
  refuses(() => W.splitCell(merged, 't', 0, 1), 'SPLIT_NOT_MERGED');
  const split = ok(W.splitCell(merged, 't', 0, 0)).model.blocks[0];
  assert.deepEqual(split.rows[0].cells.map((c) => c.cell.width.value), [100, 100, 100]);
  assert.deepEqual(cellTexts(split), [['r0c0|r0c1', '', 'r0c2']]);
});

test('checked forms compare the prior state and validate formats', () => {
  const m = doc([table('t', 2, 2)]);
  const cell = m.blocks[0].rows[0].cells[0];
  const snap = W.tableCellSnapshot(cell);
  assert.equal(snap, W.tableCellSnapshot(JSON.parse(JSON.stringify(cell))));
  const fmt = { fill: '#ff0000', valign: 'center', marginsPt: { top: 1, right: 2, bottom: 3, left: 4 }, borders: { top: { style: 'double', size: 2, color: '#00ff00' }, left: null }, noWrap: true };
  const r = ok(W.formatTableCell(m, 't', 0, 0, snap, fmt));
  assert.deepEqual(r.model.blocks[0].rows[0].cells[0].cell, {
    width: { type: 'dxa', value: 100 }, shading: 'FF0000', vAlign: 'center', margins: { top: 1, right: 2, bottom: 3, left: 4 },
    borders: { top: { style: 'double', size: 2, space: 0, color: '00FF00' } }, noWrap: true,
  });
  refuses(() => W.formatTableCell(r.model, 't', 0, 0, snap, { noWrap: false }), 'TABLE_CHANGED');
  const badCell = [{ fill: 'red' }, { valign: 'middle' }, { marginsPt: { top: 1 } }, { borders: { top: { style: 'wavy' } } }, { borders: { top: { style: 'single', size: 13 } } }, { noWrap: 1 }, { width: 3 }];
  for (const f of badCell) refuses(() => W.formatTableCell(m, 't', 0, 0, snap, f), 'BAD_TABLE_FORMAT');

  const rowSnap = W.tableRowSnapshot(m.blocks[0].rows[0]);
  const h = ok(W.formatTableRow(m, 't', 0, rowSnap, { heightPt: 30, heightRule: 'exact', header: true, cantSplit: true }));
  assert.deepEqual(h.model.blocks[0].rows[0].row, { height: 30, heightRule: 'exact', header: true, cantSplit: true });
  assert.equal(ok(W.formatTableRow(m, 't', 0, rowSnap, { heightPt: 30, heightRule: 'auto' })).model.blocks[0].rows[0].row.height, 0);
  refuses(() => W.formatTableRow(m, 't', 0, rowSnap, { heightRule: 'exact' }), 'BAD_TABLE_FORMAT');
  refuses(() => W.formatTableRow(m, 't', 0, rowSnap, { heightPt: 1001 }), 'BAD_TABLE_FORMAT');
  refuses(() => W.formatTableRow(m, 't', 1, W.tableRowSnapshot(m.blocks[0].rows[1]), { header: true }), 'HEADER_ROWS');

  const [left, right] = m.blocks[0].rows[0].cells.map(W.tableCellSnapshot);
  ok(W.mergeTableCellsRight(m, 't', 0, 0, { left, right }));
  refuses(() => W.mergeTableCellsRight(m, 't', 0, 0, { left: right, right }), 'TABLE_CHANGED');
  const merged = W.mergeRight(m, 't', 0, 0).model;
  const mc = merged.blocks[0].rows[0].cells[0];
  assert.equal(ok(W.splitTableCell(merged, 't', 0, 0, W.tableCellSnapshot(mc))).model.blocks[0].rows[0].cells.length, 2);
});

test('deleting a table leaves a paragraph to type in', () => {
  const m = doc([table('t', 1, 1)], { comments: [{ id: '5', anchor: 'tr0c0', text: 'x', imported: false }] });
  const r = ok(W.deleteTable(m, 't'));
  assert.deepEqual(r.model.blocks.map((b) => b.type), ['paragraph']);
  assert.deepEqual(r.model.comments, []);
});
