// The engine over a small workbook with the real kernel: the edge cases the
// worker relies on, cycles and depth, spilling, the prefix-sum path, full and
// incremental recalculation, saved results and the input check.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { engineWith, calcOf, valueOf, edit } from './helpers.mjs';
import { RANGE_LIMIT_REASON, UNSTABLE_SPILL, NO_SAVED_RESULT, K } from '../../js/index.js';

const REASON =
  '이 수식의 함수는 한 범위를 20,000셀까지만 계산합니다. 범위를 나누거나(예: SUM(A1:A20000)+SUM(A20001:A40000)) ' +
  '합계·개수·평균·최소·최대(SUM·COUNT·AVERAGE·MIN·MAX)에 범위 하나만 넣으면 계산됩니다.';

test('edge cases of evaluation', async () => {
  const { wb, engine } = await engineWith({
    A1: 10, A2: 20, B1: '=SUM(A1:A2)', B2: '=IF(1=1,"정상",1/0)', B3: '=IFERROR(1/0,7)', B4: '=ROUND(-1.235,2)',
    C1: '=C1+1', D1: '', D3: '=D1=D2', D4: '=0=D1', D5: '=D2=0',
  });
  const stats = engine.recalculate();
  assert.equal(stats.abi, 3);
  assert.equal(stats.mode, 'full');
  const cases = [
    ['B1', K.NUM, 30], ['B2', K.TEXT, '정상'], ['B3', K.NUM, 7], ['B4', K.NUM, -1.24], ['C1', K.CYCLE, '#CYCLE!'],
    // An empty cell takes the other side's kind; a stored empty text keeps its own.
    ['D3', K.BOOL, true], ['D4', K.BOOL, false], ['D5', K.BOOL, true],
  ];
  for (const [ref, k, v] of cases) {
    const c = calcOf(engine, wb, ref);
    assert.equal(c.k, k, ref);
    assert.equal(c.v, v, ref);
  }
});

test('single-range aggregates use the prefix sums; other functions stop at 20,000 cells', async () => {
  const cells = {};
  for (let r = 1; r <= 50000; r++) cells[`A${r}`] = r % 7;
  cells.B1 = '=SUM(A1:A50000)';
  cells.B2 = '=SUMPRODUCT(A1:A50000)';
  cells.B3 = '=AVERAGE(A1:A50000)+MAX(A:A)';
  cells.B4 = '=COUNT(A2:A50000)';
  const { wb, engine } = await engineWith(cells);
  let kernelCalls = 0;
  const evaluate = engine.kernel.evaluate.bind(engine.kernel);
  engine.kernel.evaluate = (t) => {
    kernelCalls++;
    return evaluate(t);
  };
  engine.recalculate();
  let sum = 0;
  for (let r = 1; r <= 50000; r++) sum += r % 7;
  assert.equal(valueOf(engine, wb, 'B1'), sum);
  const limited = calcOf(engine, wb, 'B2');
  assert.equal(limited.k, K.LIMIT);
  assert.equal(limited.reason, REASON);
  assert.equal(RANGE_LIMIT_REASON, REASON);
  assert.equal(valueOf(engine, wb, 'B3'), sum / 50000 + 6);
  assert.equal(valueOf(engine, wb, 'B4'), 49999);
  // B1 and B4 never reach the kernel; B2 and B3 do once each.
  assert.equal(kernelCalls, 2);
});

test('a running SUM down a long column, with an error stopping the totals', async () => {
  const n = 20000;
  const cells = {};
  for (let r = 1; r <= n; r++) {
    cells[`A${r}`] = r;
    cells[`B${r}`] = `=SUM($A$1:A${r})`;
  }
  // Formulas reading the running totals follow them, whichever way the totals are refreshed.
  cells.C1 = `=B${n}*2`;
  cells.C2 = `=AVERAGE($D$1:D3)`;
  const { wb, engine } = await engineWith(cells);
  engine.recalculate();
  assert.equal(valueOf(engine, wb, `B${n}`), (n * (n + 1)) / 2);
  assert.equal(valueOf(engine, wb, 'B100'), 5050);
  wb.set('A500', '=NA()');
  engine.update([wb.set('A500', '=NA()')]);
  assert.equal(engine.mode, 'incremental');
  assert.equal(valueOf(engine, wb, 'B499'), (499 * 500) / 2);
  assert.equal(calcOf(engine, wb, 'B500').v, '#N/A');
  assert.equal(calcOf(engine, wb, `B${n}`).v, '#N/A');
  assert.equal(calcOf(engine, wb, 'C1').v, '#N/A');
  engine.update([wb.set('A500', 0)]);
  assert.equal(valueOf(engine, wb, `B${n}`), (n * (n + 1)) / 2 - 500);
  assert.equal(valueOf(engine, wb, 'C1'), (n * (n + 1)) - 1000);
  // An average of nothing is the kernel's #DIV/0!, also after an edit in its column.
  assert.equal(calcOf(engine, wb, 'C2').v, '#DIV/0!');
  engine.update([wb.set('D5', 7)]);
  assert.equal(calcOf(engine, wb, 'C2').v, '#DIV/0!');
  engine.update([wb.set('D2', 4)]);
  assert.equal(valueOf(engine, wb, 'C2'), 4);
});

test('cycles and nesting: eighty formulas deep, and longer chains through repeated evaluation', async () => {
  const cells = { X1: '=Y1+1', Y1: '=X1+1', Z1: '=X1' };
  // H1 = H2 + 1 ... H2000 = 1: evaluated from the top the chain is 2000 deep.
  for (let r = 1; r < 2000; r++) cells[`H${r}`] = `=H${r + 1}+1`;
  cells.H2000 = '=1';
  for (let r = 1; r < 80; r++) cells[`J${r}`] = `=J${r + 1}+1`;
  cells.J80 = '=1';
  const { wb, engine } = await engineWith(cells);
  engine.recalculate();
  for (const ref of ['X1', 'Y1', 'Z1']) assert.equal(calcOf(engine, wb, ref).v, '#CYCLE!', ref);
  assert.equal(valueOf(engine, wb, 'J1'), 80);
  assert.equal(valueOf(engine, wb, 'H1'), 2000);
  // A cycle makes the next edit a full recalculation.
  engine.update([wb.set('A1', 1)]);
  assert.equal(engine.mode, 'full');
});

test('RAND draws once per call position and formula in a recalculation', async () => {
  const draws = [0.25, 0.5, 0.125, 0.0625];
  let i = 0;
  const { wb, engine } = await engineWith({ A1: '=RAND()+RAND()', A2: '=A1', A3: '=RANDBETWEEN(1,8)' }, {
    random: () => draws[i++ % draws.length],
  });
  engine.recalculate();
  assert.equal(valueOf(engine, wb, 'A1'), 0.75);
  assert.equal(valueOf(engine, wb, 'A2'), 0.75);
  assert.equal(valueOf(engine, wb, 'A3'), 2);
  assert.equal(valueOf(engine, wb, 'A1'), 0.75);
  engine.update([wb.set('B1', 1)]);
  assert.equal(valueOf(engine, wb, 'A1'), 0.0625 + 0.25);
});

test('spilling: ranges, blocking data, merges, overlaps, the sheet edge and the allowance', async () => {
  const { wb, engine } = await engineWith({
    A1: 1, B1: 2, A2: 3, B2: 4,
    D1: '=SEQUENCE(3,2)', G1: '=SUM(E1:E3)', H1: '=A1:B2', K1: '=TRANSPOSE(A1:B1)',
    M1: '=SEQUENCE(3)', M2: 'x', O1: '=SEQUENCE(2)', Q2: '=SEQUENCE(1,3)', R1: '=SEQUENCE(3)',
    T1048570: '=SEQUENCE(10)',
    V1: '=A1:A2*10', W1: '=UPPER(X1:X2)&"!"', X1: 'a', X2: 'b', Y1: '=IF(A1:B1>1,"big","small")',
    AA1: '=FILTER(A1:A2,(A1:A2>1)*(B1:B2>3))', AB1: '=FILTER(A1:A2,B1:B2>3)',
  });
  wb.merge(0, 2, 15); // O2
  engine.recalculate();
  assert.deepEqual(calcOf(engine, wb, 'D1'), { k: K.NUM, v: 1, display: '1', spillRange: 'D1:E3' });
  assert.equal(calcOf(engine, wb, 'E3').v, 6);
  assert.equal(calcOf(engine, wb, 'E3').spillParent, 'D1');
  assert.equal(valueOf(engine, wb, 'G1'), 12);
  assert.equal(valueOf(engine, wb, 'I2'), 4);
  assert.equal(valueOf(engine, wb, 'K2'), 2);
  assert.equal(calcOf(engine, wb, 'M1').v, '#SPILL!');
  assert.equal(calcOf(engine, wb, 'O1').v, '#SPILL!');
  // R1 comes first in row order and takes R2; Q2's row then runs into it.
  assert.equal(valueOf(engine, wb, 'R3'), 3);
  assert.equal(calcOf(engine, wb, 'Q2').v, '#SPILL!');
  assert.equal(calcOf(engine, wb, 'T1048570').v, '#LIMIT!');
  // Expressions over ranges at the top of a formula spill element by element.
  assert.equal(valueOf(engine, wb, 'V2'), 30);
  assert.equal(valueOf(engine, wb, 'W2'), 'B!');
  assert.deepEqual([valueOf(engine, wb, 'Y1'), valueOf(engine, wb, 'Z1')], ['small', 'big']);
  // FILTER by one comparison is built by the kernel, by a product of conditions by the host.
  assert.equal(valueOf(engine, wb, 'AA1'), 3);
  assert.equal(valueOf(engine, wb, 'AB1'), 3);

  const small = await engineWith({ A1: '=SEQUENCE(100)' }, { cellAllowance: 50 });
  small.engine.recalculate();
  assert.equal(calcOf(small.engine, small.wb, 'A1').v, '#LIMIT!');
});

test('spill layouts settle over rounds or the recalculation fails', async () => {
  const settle = await engineWith({ A1: '=SEQUENCE(2)', B1: '=SEQUENCE(COUNT(A1:A5))', C1: '=SUM(B1:B5)' });
  settle.engine.recalculate();
  assert.equal(valueOf(settle.engine, settle.wb, 'C1'), 3);
  const flip = await engineWith({
    A1: '=SEQUENCE(IF(COUNT(B2:B5)>0,1,3))',
    B1: '=SEQUENCE(IF(COUNT(A2:A5)>0,3,1))',
  });
  assert.throws(() => flip.engine.recalculate(), { message: UNSTABLE_SPILL });
});

test('incremental recalculation follows cells and ranges and falls back when it must', async () => {
  const cells = { A1: 1, A2: 2, A3: 3, B1: '=A1*2', B2: '=B1+A2', C1: '=SUM(A1:A3)', D1: '=1+1', E1: '=SUMPRODUCT(F1:F20)' };
  for (let r = 1; r <= 20; r++) cells[`F${r}`] = r;
  cells.G1 = '=SEQUENCE(A1)';
  const { wb, engine } = await engineWith(cells);
  engine.recalculate();
  let stats = engine.update([wb.set('A2', 10)]);
  assert.equal(stats.mode, 'incremental');
  assert.equal(stats.evaluated, 2); // B2 and C1
  assert.equal(valueOf(engine, wb, 'B2'), 12);
  assert.equal(valueOf(engine, wb, 'C1'), 14);
  stats = engine.update([wb.set('F15', 100)]); // read as a run of 20 cells: one range
  assert.equal(stats.evaluated, 1);
  assert.equal(valueOf(engine, wb, 'E1'), 210 - 15 + 100);
  // A1 feeds the spill size of G1: its layout changes, so everything is recalculated.
  stats = engine.update([wb.set('A1', 3)]);
  assert.equal(stats.mode, 'full');
  assert.equal(valueOf(engine, wb, 'G3'), 3);
  assert.equal(valueOf(engine, wb, 'B1'), 6);
  // A new formula is evaluated with its dependents.
  stats = engine.update([wb.set('H1', '=C1*10')]);
  assert.equal(stats.mode, 'incremental');
  assert.equal(valueOf(engine, wb, 'H1'), 160);
  stats = engine.update([wb.set('A3', 4)]);
  assert.equal(valueOf(engine, wb, 'H1'), 170);
});

test('host functions are computed by the host and handed to the kernel as values', async () => {
  const { wb, engine } = await engineWith({
    A1: 1, A2: 2, A3: 3, B1: 'one', B2: 'two', B3: 'three',
    C1: '=VLOOKUP(2,A1:B3,2,FALSE)&"!"', C2: '=VLOOKUP(VLOOKUP(3,A1:A3,1)-1,A1:B3,2)', C3: '=SUM(OFFSET(A1,1,0,2,1))',
    C4: '=SUM(CHOOSE(2,A1:A2,A2:A3))', C5: '=INDIRECT("A"&A3)*2', C6: '=SUM(CHOOSE(1,TRUE),XOR(TRUE,FALSE))',
    C7: '=IF(A1>0,"yes",VLOOKUP(9,A1:B3,2,FALSE))', C8: '=CHOOSE(1,7,Z1)', C9: '=NOSUCH(1)',
  });
  wb.set('C9', { f: '=NOSUCH(1)', cached: 42 });
  const seen = [];
  const getCell = wb.getCell.bind(wb);
  wb.getCell = (s, r, c) => {
    if (r === 1 && c === 26) seen.push('Z1');
    return getCell(s, r, c);
  };
  engine.recalculate();
  assert.equal(valueOf(engine, wb, 'C1'), 'two!');
  assert.equal(valueOf(engine, wb, 'C2'), 'two');
  assert.equal(valueOf(engine, wb, 'C3'), 5);
  assert.equal(valueOf(engine, wb, 'C4'), 5);
  assert.equal(valueOf(engine, wb, 'C5'), 6);
  assert.equal(valueOf(engine, wb, 'C6'), 2);
  assert.equal(valueOf(engine, wb, 'C7'), 'yes');
  assert.equal(valueOf(engine, wb, 'C8'), 7);
  assert.deepEqual(seen, []);
  assert.deepEqual(calcOf(engine, wb, 'C9'), { k: K.UNSUPPORTED, v: '#UNSUPPORTED!', display: '#UNSUPPORTED!', saved: 42 });
  // INDIRECT is volatile: its target's edits reach it.
  engine.update([wb.set('A3', 2)]);
  assert.equal(valueOf(engine, wb, 'C5'), 4);
});

test('defined names are resolved when formulas are prepared', async () => {
  const { wb, engine } = await engineWith({ A1: 1, A2: 2, A3: 3, B1: '=SUM(Amounts)*Rate', B2: '=Missing+1' });
  wb.define('Amounts', 'Sheet1!$A$1:$A$3');
  wb.define('Rate', '0.5');
  engine.recalculate();
  assert.equal(valueOf(engine, wb, 'B1'), 3);
  assert.equal(calcOf(engine, wb, 'B2').v, '#UNSUPPORTED!');
  wb.define('Rate', '2');
  engine.namesChanged();
  engine.update([]);
  assert.equal(engine.mode, 'full');
  assert.equal(valueOf(engine, wb, 'B1'), 12);
});

test('saved results: read-only imported workbooks and pinned formulas', async () => {
  const { wb, engine } = await engineWith({ A1: 5 });
  wb.set('B1', { f: '=A1*2', cached: 99 });
  wb.set('B2', { f: '=A1/0', cachedError: '#DIV/0!' });
  wb.set('B3', { f: '=A1' });
  wb.set('C1', { f: '=A1+1', preserved: true, cached: 'kept' });
  wb.set('C2', '=A1+1');
  engine.recalculate();
  assert.equal(valueOf(engine, wb, 'B1'), 10);
  assert.equal(valueOf(engine, wb, 'C1'), 'kept');
  assert.equal(valueOf(engine, wb, 'C2'), 6);
  wb.readOnly = true;
  wb.imported = true;
  engine.recalculate();
  assert.equal(valueOf(engine, wb, 'B1'), 99);
  assert.deepEqual(calcOf(engine, wb, 'B2'), { k: K.VALUE, v: '#DIV/0!', display: '#DIV/0!' });
  assert.deepEqual(calcOf(engine, wb, 'B3'), { k: K.LIMIT, v: NO_SAVED_RESULT, display: NO_SAVED_RESULT });
});

test('checking formulas for input', async () => {
  const { engine } = await engineWith({ A1: 1 });
  const cases = [
    ['=A1/0', true, K.DIV0], ['=SUM(A1:A50000)', true, 0], ['=VLOOKUP(A1,B:C,2,FALSE)', true, 0],
    ['=SUMIF(A:A,">1")', true, 0], ['=NOSUCH(1)', false, K.NAME], ['=VLOOKUP(NOSUCH(),B:C,2)', false, K.NAME],
    ['=SUM(', false, K.UNSUPPORTED], ['=SUMPRODUCT(A1:A50000)', false, K.LIMIT],
    ['=1' + '+1'.repeat(1024), false, K.LIMIT], ['=LET(x,2,x*NA())', true, 0], ['=OFFSET(A1,1,1):B5', true, 0],
  ];
  for (const [f, ok, kind] of cases) {
    const r = engine.check(f);
    assert.equal(r.ok, ok, f);
    assert.equal(r.kind, kind, f);
  }
  assert.equal(engine.check('=SUMPRODUCT(A1:A50000)').reason, REASON);
});
