// Incremental recalculation against a full one: after each edit, every cell of the
// edited workbook must read exactly as a fresh engine's full recalculation reads it.
// The sheets centre on columns of running aggregates, which an edit updates as a group.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { engineWith } from './helpers.mjs';

const ROWS = 40;

/** Column A numbers (row 3 blank), B = A*2, and column C of running `agg` over B. */
function running(agg, extra = {}) {
  const cells = {};
  for (let r = 1; r <= ROWS; r++) {
    if (r !== 3) cells[`A${r}`] = r;
    cells[`B${r}`] = `=A${r}*2`;
    cells[`C${r}`] = `=${agg}($B$1:B${r})`;
  }
  return { ...cells, ...extra };
}

const SHEETS = [
  {
    name: 'running SUM: edits above, inside and below, members replaced and restored',
    cells: running('SUM'),
    edits: [['A20', 7], ['A1', -5], ['A40', 0.1], ['C10', 99], ['C10', '=SUM($B$1:B10)'], ['C12', '=SUM($B$1:B12)*2'],
      ['A3', 4], ['C30', null], ['A25', 0.3]],
  },
  {
    name: 'AVERAGE over a range empty at the top, COUNT, MIN and MAX',
    cells: running('AVERAGE', {
      A1: null, A2: null, B1: '=IF(A1="","",A1)', B2: '=IF(A2="","",A2)',
      D1: '=COUNT($A$1:A1)', D2: '=COUNT($A$1:A2)', D3: '=COUNT($A$1:A3)', D4: '=COUNT($A$1:A4)',
      E1: '=MIN($A$1:A1)', E2: '=MIN($A$1:A2)', E3: '=MIN($A$1:A3)', E4: '=MIN($A$1:A4)',
      F1: '=MAX($A$1:A1)', F2: '=MAX($A$1:A2)', F3: '=MAX($A$1:A3)', F4: '=MAX($A$1:A4)',
    }),
    edits: [['A1', 3], ['A2', 'x'], ['A1', null], ['A4', -9], ['A2', 8]],
  },
  {
    name: 'an error in the range, then mended',
    cells: running('SUM'),
    edits: [['A15', '=1/0'], ['A5', 2], ['A15', 1], ['A15', '=NA()'], ['A15', null]],
  },
  {
    name: 'members read by other formulas: a total, a cell, INDIRECT',
    cells: running('SUM', { D1: '=SUM(C1:C40)', D2: '=C25*2', D3: '=INDIRECT("C"&E1)', E1: 30 }),
    edits: [['A10', 11], ['E1', 5], ['A2', 1.5], ['A30', -30]],
  },
  {
    name: 'a total over the column removed, the column updated alone, the total back',
    cells: running('SUM', { D1: '=SUM(C1:C40)' }),
    edits: [['A10', 11], ['D1', null], ['A10', 12], ['D1', '=SUM(C1:C40)'], ['A20', 1]],
  },
  {
    name: 'a reader added after the column was updated alone, then an edit it sees first',
    cells: running('SUM'),
    edits: [['A5', 3], ['E5', '=B10+C30'], ['A10', 7], ['E5', null], ['A12', 1], ['A30', 2]],
  },
  {
    name: 'a member read only after an edit (INDIRECT pointed at it)',
    cells: running('SUM', { D3: '=INDIRECT(E1)', E1: 'A1' }),
    edits: [['E1', 'C35'], ['A8', 100], ['E1', 'C2'], ['A1', 50]],
  },
  {
    name: 'a cycle through the running column',
    cells: running('SUM'),
    edits: [['A5', '=C20'], ['A7', 1], ['A5', 5], ['A6', 0]],
  },
  {
    name: 'two groups over the same column and one over two columns',
    cells: running('SUM', Object.fromEntries(Array.from({ length: ROWS }, (_, i) => [
      [`D${i + 1}`, `=SUM($B$1:B${i + 1})`], [`E${i + 1}`, `=MAX($A$5:B${i + 5})`],
    ]).flat())),
    edits: [['A12', 1000], ['B6', 3], ['A41', 2], ['B44', '=A1'], ['A1', -1]],
  },
  {
    name: 'volatile and spilling neighbours',
    cells: running('SUM', { D1: '=RAND()*0+C40', D2: '=SEQUENCE(2)', F1: '=SUM(D2:D3)' }),
    edits: [['A3', 3], ['A33', 0], ['D2', '=SEQUENCE(A1)']],
  },
];

/** Every cell of the workbook's used extent, with a little margin, as calc records. */
function snapshot(engine, wb) {
  const out = {};
  const ext = wb.extent(0);
  for (let r = 1; r <= ext.rows + 2; r++)
    for (let c = 1; c <= ext.cols + 1; c++) {
      const v = engine.calc(0, r, c);
      if (v) out[`${r}:${c}`] = v;
    }
  return out;
}

test('edits recalculated incrementally read exactly as a full recalculation', async () => {
  for (const sheet of SHEETS) {
    const { wb, engine } = await engineWith(sheet.cells, { random: () => 0.5 });
    engine.recalculate();
    const applied = { ...sheet.cells };
    for (const [ref, input] of sheet.edits) {
      engine.update([wb.set(ref, input)]);
      applied[ref] = input;
      const fresh = await engineWith(applied, { random: () => 0.5 });
      fresh.engine.recalculate();
      assert.deepEqual(snapshot(engine, wb), snapshot(fresh.engine, fresh.wb), `${sheet.name}: after ${ref} = ${input}`);
    }
  }
});

test('an edit under a long running column is incremental and reaches every member below it', async () => {
  const cells = running('SUM');
  for (let r = ROWS + 1; r <= 2000; r++) {
    cells[`A${r}`] = r % 7;
    cells[`B${r}`] = `=A${r}*2`;
    cells[`C${r}`] = `=SUM($B$1:B${r})`;
  }
  const { wb, engine } = await engineWith(cells);
  engine.recalculate();
  const before = engine.value(0, 2000, 3);
  const stats = engine.update([wb.set('A1000', 1000 % 7 + 10)]);
  assert.equal(stats.mode, 'incremental');
  assert.equal(stats.evaluated, 1 + 1001); // B1000 and C1000..C2000
  assert.equal(engine.value(0, 2000, 3), before + 20);
  assert.equal(engine.value(0, 999, 3), engine.value(0, 998, 3) + engine.value(0, 999, 2));
});
