// The spreadsheet's document worker core (run in-process over the real formula kernel), the page
// bridge and the patch merge.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { SpreadDocument } from '../../editors/spread/worker/document.js';
import { makeBridge, mergeWorkbookPatch } from '../../editors/spread/worker/index.js';
import { parseInput } from '../../editors/spread/worker/input.js';
import { moveFormula, shiftFormula } from '../../editors/spread/worker/formula-refs.js';
import { cellText } from '../../editors/spread/page/grid.js';

/** The kernel: from KOVA_FORMULA_WASM, or a served tree's editors/formula/ folder. */
function findKernel() {
  if (process.env.KOVA_FORMULA_WASM && existsSync(process.env.KOVA_FORMULA_WASM)) return readFileSync(process.env.KOVA_FORMULA_WASM);
  const out = process.env.KOVA_WEB_OUT;
  if (out && existsSync(path.join(out, 'v'))) {
    for (const v of readdirSync(path.join(out, 'v'))) {
      const dir = path.join(out, 'v', v, 'editors', 'formula');
      if (!existsSync(dir)) continue;
      const f = readdirSync(dir).find((n) => /^formula-kernel\..*\.wasm$/.test(n));
      if (f) return readFileSync(path.join(dir, f));
    }
  }
  return null;
}

const WASM = findKernel();
const skip = WASM ? false : 'the formula kernel is not built (set KOVA_FORMULA_WASM)';

const book = (cells, extra = {}) => ({ name: 't.xlsx', sheets: [{ id: 's1', name: 'Sheet1', cells }], ...extra });

async function open(workbook, opts = {}) {
  const doc = new SpreadDocument({ indexedDB: null, now: () => new Date(Date.UTC(2026, 4, 1)) });
  let id = 0;
  const send = async (type, data = {}) => {
    const answer = await doc.handle({ id: ++id, type, ...data });
    assert.equal(answer.id, id);
    return answer;
  };
  const init = await send('init', { wasm: WASM, workbook, ...opts });
  const ok = async (type, data) => {
    const a = await send(type, data);
    assert.ok(a.ok, `${type} failed: ${a.error}`);
    return a.result;
  };
  const edit = (ops, extra = {}) => send('command', { ops, baseRevision: doc.revision, ...extra });
  return { doc, send, ok, edit, init };
}

describe('document worker', { skip }, () => {
  test('an edit answers a patch with the recalculated dependents only', async () => {
    const w = await open(book({ A1: { v: 10 }, A2: { v: 20 }, A3: { f: '=SUM(A1:A2)' }, B9: { v: 'x' } }));
    assert.ok(w.init.ok);
    const state = w.init.result;
    assert.equal(state.sheets[0].cells.A3.calc.v, 30);
    assert.equal(state.stats.abi, 3);
    assert.equal(state.stats.wasm, true);
    const a = await w.edit([{ type: 'set', sheet: 's1', cell: 'A1', input: '15' }]);
    assert.ok(a.ok, a.error);
    const p = a.result;
    assert.equal(p.patch, true);
    assert.equal(p.revision, 1);
    assert.deepEqual(Object.keys(p.sheets[0].cells).sort(), ['A1', 'A3']);
    assert.equal(p.sheets[0].cells.A3.calc.v, 35);
    assert.equal(p.stats.calculationMode, 'incremental');
    const mirror = mergeWorkbookPatch(state, p);
    assert.equal(mirror.sheets[0].cells.A3.calc.display, '35');
    assert.equal(mirror.sheets[0].cells.B9, state.sheets[0].cells.B9);
  });

  test('a lean init answers only what the worker computed; a sheet under conditional formats answers every cell', async () => {
    const plain = { id: 's1', name: 'Data', cells: { A1: { v: 2 }, A2: { v: 45658, excelFormat: 'yyyy-mm-dd' }, A3: { f: '=A1*3' } } };
    const ruled = {
      id: 's2', name: 'Ruled', cells: { A1: { v: 5 } },
      conditionalFormats: [{ id: 'r1', ranges: ['A1'], rule: { type: 'cellIs', operator: 'greaterThan', formulas: ['1'] }, style: { bold: true } }],
    };
    const cases = [
      { lean: true, refs: [['A3'], ['A1']], marks: [true, undefined] },
      { lean: false, refs: [['A1', 'A2', 'A3'], ['A1']], marks: [undefined, undefined] },
    ];
    for (const { lean, refs, marks } of cases) {
      const w = await open({ name: 'big.xlsx', imported: true, sheets: [structuredClone(plain), structuredClone(ruled)] }, { lean });
      assert.ok(w.init.ok, w.init.error);
      const sheets = w.init.result.sheets;
      assert.deepEqual(sheets.map((s) => Object.keys(s.cells).sort()), refs, `lean ${lean}`);
      assert.deepEqual(sheets.map((s) => s.leanCells), marks, `lean ${lean}`);
      assert.equal(sheets[0].cells.A3.calc.v, 6);
      assert.equal(sheets[1].cells.A1.effectiveStyle?.bold, true);
      // What a lean answer leaves out is drawn by the page from the value and its format as the worker would.
      assert.equal(cellText(plain.cells.A2), (await w.ok('snapshot')).sheets[0].cells.A2.calc.display);
    }
  });

  test('kernel edge cases reach the answers', async () => {
    const w = await open(book({
      A1: { f: '=IF(1=1,"정상",1/0)' }, A2: { f: '=IFERROR(1/0,7)' }, A3: { f: '=ROUND(-1.235,2)' }, C1: { f: '=C1+1' },
      D1: { f: '=SEQUENCE(3)' },
    }));
    const cells = w.init.result.sheets[0].cells;
    assert.equal(cells.A1.calc.v, '정상');
    assert.equal(cells.A2.calc.v, 7);
    assert.equal(cells.A3.calc.v, -1.24);
    assert.equal(cells.C1.calc.display, '#CYCLE!');
    assert.equal(cells.D3.spillParent, 'D1');
    assert.equal(cells.D3.calc.v, 3);
    const spilled = await w.edit([{ type: 'set', sheet: 's1', cell: 'D2', input: '5' }]);
    assert.equal(spilled.error, '배열 수식의 확장 셀은 직접 수정할 수 없습니다.');
  });

  test('a command on an outdated revision changes nothing; the next one succeeds', async () => {
    const w = await open(book({ A1: { v: 1 } }));
    const stale = await w.send('command', { ops: [{ type: 'set', sheet: 's1', cell: 'A1', input: '2' }], baseRevision: 5 });
    assert.equal(stale.ok, false);
    assert.equal(stale.error, '문서가 변경되었습니다. 변경안을 다시 생성해주세요.');
    assert.equal(w.doc.revision, 0);
    assert.equal(w.doc.book.sheets[0].cells.A1.v, 1);
    const fine = await w.send('command', { ops: [{ type: 'set', sheet: 's1', cell: 'A1', input: '2' }], baseRevision: 0 });
    assert.ok(fine.ok);
  });

  test('refusals: rules of grouping, limits, formulas, messages', async () => {
    const w = await open(book({ A1: { v: 1 } }));
    const cases = [
      [[{ type: 'filter.set', sheet: 's1', spec: {} }, { type: 'set', sheet: 's1', cell: 'A1', input: 1 }], '필터는 독립된 트랜잭션으로 실행하세요.'],
      [[{ type: 'range.sort', sheet: 's1', range: 'A1:A2' }, { type: 'set', sheet: 's1', cell: 'A1', input: 1 }], '범위·보기 작업은 하나의 트랜잭션으로 실행하세요.'],
      [[{ type: 'conditionalFormat.clear', sheet: 's1' }, { type: 'set', sheet: 's1', cell: 'A1', input: 1 }], '조건부 서식은 독립된 트랜잭션으로 실행하세요.'],
      [[{ type: 'set', sheet: 's1', cell: 'A1', input: '=NOSUCHFN(1)' }], '이 수식의 함수·참조 형식은 아직 지원하지 않습니다. 기존 데이터는 변경하지 않았습니다.'],
      [[{ type: 'set', sheet: 's1', cell: 'A1', input: `=${'1+'.repeat(1100)}1` }], '이 버전의 수식 길이 제한은 2,048바이트입니다.'],
      [[{ type: 'set', sheet: 's1', cell: 'A1', input: 'x'.repeat(32768) }], '셀 입력은 32,767자 이하 문자열이어야 합니다.'],
      [[{ type: 'set', sheet: 's1', cell: 'A1', input: Infinity }], '유한한 숫자만 입력할 수 있습니다.'],
      [[{ type: 'set', sheet: 's1', cell: 'A1', input: '2026-02-30' }], '유효한 YYYY-MM-DD 날짜를 입력하세요.'],
      [[{ type: 'format', sheet: 's1', range: 'A1', style: { glow: true } }], '지원하지 않는 서식: glow'],
      [[{ type: 'set', sheet: 's1', cell: 'A1', input: '=SUMPRODUCT(B1:B50000)' }], /20,000셀까지만/],
      [[], '명령 개수 제한을 초과했습니다.'],
    ];
    for (const [ops, message] of cases) {
      const a = await w.edit(ops);
      assert.equal(a.ok, false, JSON.stringify(ops).slice(0, 80));
      if (message instanceof RegExp) assert.match(a.error, message);
      else assert.equal(a.error, message);
    }
    assert.equal(w.doc.revision, 0);
    assert.equal(w.doc.book.sheets[0].cells.A1.v, 1);
    assert.equal((await w.send('nonsense')).error, '알 수 없는 메시지입니다.');
    const fresh = new SpreadDocument();
    assert.equal((await fresh.handle({ id: 1, type: 'snapshot' })).error, '엔진이 아직 준비되지 않았습니다.');
  });

  test('an edit answers with what it changed: the edited cell and the formulas reading it, with the error count kept', async () => {
    const cells = { A1: { v: 0 }, A2: { v: 5 }, C1: { f: '=A2+1' } };
    for (let r = 1; r <= 50; r++) cells[`B${r}`] = { f: '=1/A1' };
    const w = await open(book(cells));
    assert.equal(w.init.result.stats.errors, 50);
    const first = await w.edit([{ type: 'set', sheet: 's1', cell: 'A1', input: '2' }]);
    assert.ok(first.ok, first.error);
    const changed = first.result.sheets[0].cells;
    assert.deepEqual(Object.keys(changed).sort(), ['A1', ...Array.from({ length: 50 }, (_, i) => `B${i + 1}`)].sort());
    assert.equal(changed.B7.calc.v, 0.5);
    assert.equal(first.result.stats.errors, 0);
    assert.equal(first.result.stats.calculationMode, 'incremental');
    const second = await w.edit([{ type: 'set', sheet: 's1', cell: 'A2', input: '6' }]);
    assert.deepEqual(Object.keys(second.result.sheets[0].cells).sort(), ['A2', 'C1']);
    assert.equal(second.result.sheets[0].cells.C1.calc.v, 7);
    const back = await w.ok('undo');
    assert.equal(back.sheets[0].cells.C1.calc.v, 6);
    const cleared = await w.edit([{ type: 'set', sheet: 's1', cell: 'B3', input: null }, { type: 'set', sheet: 's1', cell: 'A1', input: '0' }]);
    assert.equal(cleared.result.sheets[0].cells.B3, null);
    assert.equal(cleared.result.stats.errors, 49);
    assert.equal(cleared.result.stats.formulaCount, 50);
    // The mirror built from the answers matches a fresh snapshot.
    let mirror = w.init.result;
    for (const a of [first.result, second.result, back, cleared.result]) mirror = mergeWorkbookPatch(mirror, a);
    const snap = await w.ok('snapshot');
    const shown = (sheet) => Object.fromEntries(Object.entries(sheet.cells).map(([ref, c]) => [ref, c.calc?.display]));
    assert.deepEqual(shown(mirror.sheets[0]), shown(snap.sheets[0]));
  });

  test('sixty-one edits leave sixty undo steps, and undo to the saved state gives its stateId back', async () => {
    const w = await open(book({}));
    for (let i = 1; i <= 61; i++) assert.ok((await w.edit([{ type: 'set', sheet: 's1', cell: 'A1', input: String(i) }])).ok);
    let undos = 0;
    while ((await w.send('undo')).ok) undos++;
    assert.equal(undos, 60);
    assert.equal(w.doc.book.sheets[0].cells.A1.v, 1);

    const v = await open(book({}));
    const saved = (await v.edit([{ type: 'set', sheet: 's1', cell: 'A1', input: 'a' }])).result.stateId;
    await v.edit([{ type: 'set', sheet: 's1', cell: 'A1', input: 'b' }]);
    const back = await v.ok('undo');
    assert.equal(back.stateId, saved);
    assert.equal(back.focus.range, 'A1');
    assert.equal((await v.ok('undo')).stateId, 0);
    const redo = await v.ok('redo');
    assert.equal(redo.stateId, saved);
  });

  test('an insert of two rows at row 5 travels as a shift rule and moves formulas', async () => {
    const w = await open(book({ A5: { v: 7 }, A1: { v: 1 }, B1: { f: '=A5*2' } }));
    const mirror0 = w.init.result;
    const a = await w.edit([{ type: 'sheet.structure', sheet: 's1', axis: 'row', index: 5, count: 2, mode: 'insert' }]);
    assert.ok(a.ok, a.error);
    const sheet = a.result.sheets[0];
    assert.deepEqual(sheet.shift, [{ axis: 'row', index: 5, count: 2, mode: 'insert' }]);
    assert.equal(sheet.cells.A7, undefined);
    assert.equal(sheet.cells.B1.f, '=A7*2');
    const mirror = mergeWorkbookPatch(mirror0, a.result);
    assert.equal(mirror.sheets[0].cells.A7.v, 7);
    assert.equal(mirror.sheets[0].cells.A5, undefined);
    assert.equal(mirror.sheets[0].cells.B1.calc.v, 14);
    const undo = await w.ok('undo');
    assert.equal(undo.patch, undefined);
    assert.equal(undo.sheets[0].cells.B1.f, '=A5*2');
    // A file's table moves with a row put in above it; a column put in through it is refused.
    const anchored = await open({ name: 'i.xlsx', imported: true, sheets: [{ id: 's1', name: 'S', cells: { A1: { v: 'k' }, B1: { v: 'v' }, A2: { v: 1 } }, tables: [{ id: 'table1', name: 'T', ref: 'A1:B2', header: true, imported: true }] }] });
    const refused = await anchored.edit([{ type: 'sheet.structure', sheet: 's1', axis: 'column', index: 2, count: 1, mode: 'insert' }]);
    assert.match(refused.error, /^표\(T\) 안에서는 열을/);
    const moved = await anchored.edit([{ type: 'sheet.structure', sheet: 's1', axis: 'row', index: 1, count: 1, mode: 'insert' }]);
    assert.equal(moved.result.sheets[0].tables[0].ref, 'A2:B3');
  });

  test('a joined follow-up undoes with its command; a rename rewrites references', async () => {
    const w = await open(book({ A1: { v: 1 } }, { sheets: [{ id: 's1', name: 'Sheet1', cells: { A1: { v: 1 } } }, { id: 's2', name: 'Two', cells: { A1: { f: '=Sheet1!A1+1' } } }] }));
    assert.ok((await w.edit([{ type: 'format', sheet: 's1', range: 'A1', style: { wrap: true } }])).ok);
    assert.ok((await w.edit([{ type: 'sheet.resize', sheet: 's1', axis: 'row', index: 1, size: 40 }], { join: true })).ok);
    assert.equal(w.doc.undoStack.length, 1);
    const undo = await w.ok('undo');
    assert.equal(w.doc.book.sheets[0].cells.A1.wrap, undefined);
    assert.equal(w.doc.book.sheets[0].heights?.[1], undefined);
    assert.equal(undo.canUndo, false);
    const rename = await w.edit([{ type: 'sheet.manage', sheet: 's1', action: 'rename', name: '첫 시트' }]);
    assert.ok(rename.ok, rename.error);
    assert.equal(rename.result.sheets.find((x) => x.id === 's2').cells.A1.f, "='첫 시트'!A1+1");
    assert.equal(rename.result.sheets.find((x) => x.id === 's1').meta.name, '첫 시트');
    const bad = await w.edit([{ type: 'sheet.manage', sheet: 's2', action: 'rename', name: 'a:b' }]);
    assert.equal(bad.error, '시트 이름에는 \\ / ? * [ ] : 문자를 쓸 수 없습니다.');
  });

  test('a read-only workbook takes view commands only, and they can be undone', async () => {
    const w = await open(book({ A1: { v: 3 }, A2: { v: 1 }, A3: { v: 2 } }), { viewer: true });
    assert.equal(w.init.result.readOnly, true);
    const edit = await w.edit([{ type: 'set', sheet: 's1', cell: 'A1', input: '9' }]);
    assert.equal(edit.error, '읽기 전용 문서입니다. 편집할 수 없으며 원본 그대로 저장됩니다.');
    const notView = await w.edit([{ type: 'range.sort', sheet: 's1', range: 'A1:A3', column: 'A' }]);
    assert.equal(notView.ok, false);
    const sort = await w.edit([{ type: 'range.sort', sheet: 's1', range: 'A1:A3', column: 'A' }], { view: true });
    assert.ok(sort.ok, sort.error);
    assert.deepEqual(['A1', 'A2', 'A3'].map((r) => w.doc.book.sheets[0].cells[r].v), [1, 2, 3]);
    assert.ok((await w.send('undo')).ok);
    assert.deepEqual(['A1', 'A2', 'A3'].map((r) => w.doc.book.sheets[0].cells[r].v), [3, 1, 2]);
  });

  test('a paste over the cell allowance fails with CELL_LIMIT, unchanged, and succeeds once raised', async () => {
    const cells = {};
    for (let r = 1; r <= 39900; r++) cells[`A${r}`] = { v: r };
    const w = await open(book(cells));
    const clip = await w.ok('capture', { sheet: 's1', range: 'A1:A200' });
    assert.deepEqual(clip, { id: 'clip_1', height: 200, width: 1 });
    const fail = await w.edit([{ type: 'range.paste', sheet: 's1', clipId: clip.id, target: 'B1' }]);
    assert.equal(fail.code, 'CELL_LIMIT');
    assert.deepEqual(fail.data, { count: 40100, limit: 40000 });
    assert.equal(fail.error, '실제 셀이 40100개가 되어 이 문서의 셀 허용량(40000개)을 넘습니다.');
    assert.equal(w.doc.model.cellCount(), 39900);
    assert.equal(w.doc.book.sheets[0].cells.B1, undefined);
    assert.equal(w.doc.revision, 0);
    assert.deepEqual(await w.ok('limits', { cellLimit: 160000, sheetLimit: 50 }), { cellLimit: 160000, sheetLimit: 100 });
    const again = await w.edit([{ type: 'range.paste', sheet: 's1', clipId: clip.id, target: 'B1' }]);
    assert.ok(again.ok, again.error);
    assert.equal(w.doc.book.sheets[0].cells.B200.v, 200);
  });

  test('opening refuses too many cells with CELL_LIMIT and imported unsupported formulas make it read-only', async () => {
    const cells = {};
    for (let r = 1; r <= 40001; r++) cells[`A${r}`] = { v: r };
    const big = await open(book(cells));
    assert.equal(big.init.ok, false);
    assert.equal(big.init.code, 'CELL_LIMIT');
    assert.deepEqual(big.init.data, { count: 40001, limit: 40000 });

    const imported = await open(book({ A1: { f: '=NOSUCHFN(1)', cached: 5 } }, { imported: true }));
    const state = imported.init.result;
    assert.equal(state.readOnly, true);
    assert.match(state.warnings.at(-1), /^계산 보존: 아직 지원하지 않는 수식 1개가/);
    assert.equal(state.formulaIssues[0].cell, 'A1');
    assert.equal(state.sheets[0].cells.A1.calc.v, 5);

    const rules = await open({ name: 'v.xlsx', imported: true, sheets: [{ id: 's1', name: 'S', cells: { B2: { v: 1 } }, validations: [{ id: 'dv_1', type: 'custom', ranges: ['B1:B5'], formula1: 'NOSUCHFN(B1)' }] }] });
    assert.ok(rules.init.result.warnings.includes('S: dv_1 미지원 입력 규칙의 셀 내용만 보호'));
    assert.equal((await rules.edit([{ type: 'set', sheet: 's1', cell: 'B2', input: '2' }])).error, 'S: dv_1 미지원 입력 규칙의 셀 내용만 보호');
    assert.ok((await rules.edit([{ type: 'set', sheet: 's1', cell: 'C2', input: '2' }])).ok);

    const forced = await open(book({ A1: { f: '=NOSUCHFN(1)', cached: 5 } }, { imported: true, forcedEdit: true }));
    assert.equal(forced.init.result.readOnly, false);
    assert.equal(forced.init.result.sheets[0].cells.A1.preserved, true);
  });

  test('recovery without IndexedDB fails with the text that sends the page to its own store', async () => {
    const w = await open(book({ A1: { v: 1 } }));
    const a = await w.send('recoverySave', { time: 1, original: null, displayName: 't' });
    assert.equal(a.error, '이 브라우저는 자동 복구 저장소를 지원하지 않습니다.');
    assert.equal((await w.ok('document')).sheets[0].cells.A1.v, 1);
  });

  test('outline, readRange, find and validation lists', async () => {
    const w = await open(book({ A1: { v: 'apple' }, A2: { v: 'Pear' }, B1: { f: '=UPPER(A1)' }, C1: { v: 'x' } }, {}));
    w.doc.book.sheets[0].validations = [{ id: 'dv1', type: 'list', ranges: ['C1:C5'], formula1: '"a,b,c"' }];
    const outline = await w.ok('outline');
    assert.equal(outline.sheets[0].cells, undefined);
    assert.equal(outline.revision, 0);
    const range = await w.ok('readRange', { sheet: 's1', bounds: [1, 2, 1, 2] });
    assert.deepEqual(Object.keys(range.cells), ['B1']);
    assert.equal(range.cells.B1.calc.v, 'APPLE');
    assert.deepEqual((await w.ok('find', { spec: { query: 'apple' } })).map((x) => x.cell), ['A1', 'B1']);
    assert.deepEqual((await w.ok('validation', { sheet: 's1', cell: 'C2' }))[0].items, ['a', 'b', 'c']);
    const replaced = await w.edit([{ type: 'range.replace', sheet: 's1', spec: { query: 'APPLE', replacement: 'kiwi' } }]);
    assert.deepEqual(replaced.result.operationResult, { replaced: 1 });
    assert.equal(replaced.result.sheets[0].cells.B1.calc.v, 'KIWI');
  });

  test('range.fill: a run of numbers counts on, "copy" repeats it, "series" counts on from one number', async () => {
    const cases = [
      [{ source: 'A1:A2', target: 'A1:A5' }, [1, 3, 5, 7, 9]],
      [{ source: 'A1:A2', target: 'A1:A5', mode: 'copy' }, [1, 3, 1, 3, 1]],
      [{ source: 'A1', target: 'A1:A4' }, [1, 1, 1, 1]],
      [{ source: 'A1', target: 'A1:A4', mode: 'series' }, [1, 2, 3, 4]],
      [{ source: 'A1', target: 'A1:A3', mode: 'other' }, [1, 1, 1]],
    ];
    for (const [op, want] of cases) {
      const w = await open(book({ A1: { v: 1 }, A2: { v: 3 } }));
      const a = await w.edit([{ type: 'range.fill', sheet: 's1', ...op }]);
      assert.ok(a.ok, a.error);
      const cells = (await w.ok('document')).sheets[0].cells;
      assert.deepEqual(want.map((_, i) => cells[`A${i + 1}`]?.v), want, JSON.stringify(op));
    }
  });
});

describe('borders, pictures and layout batches', { skip }, () => {
  const T = { style: 'thin' };
  const M = { style: 'medium', color: '#ff0000' };
  const lines = (state, refs) => Object.fromEntries(refs.map((r) => [r, state.sheets[0].cells[r]?.border ?? null]));

  test('each mode draws the sides a user expects; "none" also takes the facing sides of the cells around', async () => {
    const cases = [
      ['all', 'A1:B2', { A1: { left: T, right: T, top: T, bottom: T }, B2: { left: T, right: T, top: T, bottom: T }, C3: null }],
      ['outside', 'A1:C3', { A1: { left: T, top: T }, B1: { top: T }, B2: null, C2: { right: T }, C3: { right: T, bottom: T } }],
      ['bottom', 'A1:B2', { A1: null, A2: { bottom: T }, B2: { bottom: T } }],
    ];
    for (const [mode, range, want] of cases) {
      const w = await open(book({ A1: { v: 7 } }));
      assert.ok((await w.edit([{ type: 'range.borders', sheet: 's1', range, mode, style: 'thin' }])).ok, mode);
      assert.deepEqual(lines(await w.ok('snapshot'), Object.keys(want)), want, mode);
    }
    const w = await open(book({ B2: { v: 5 }, D4: { v: 1 } }));
    assert.ok((await w.edit([{ type: 'range.borders', sheet: 's1', range: 'A1:C3', mode: 'all', style: 'medium', color: '#FF0000' }])).ok);
    const a = await w.edit([{ type: 'range.borders', sheet: 's1', range: 'B2', mode: 'none' }]);
    assert.ok(a.ok, a.error);
    assert.equal(a.result.stats.calculationMode, 'cached');
    const s = await w.ok('snapshot');
    assert.deepEqual(lines(s, ['B2', 'B1', 'A2', 'C2', 'B3', 'A1']), {
      B2: null, B1: { left: M, right: M, top: M }, A2: { left: M, top: M, bottom: M }, C2: { right: M, top: M, bottom: M }, B3: { left: M, right: M, bottom: M }, A1: { left: M, right: M, top: M, bottom: M },
    });
    assert.equal(s.sheets[0].cells.B2.v, 5);
    assert.equal(s.sheets[0].cells.D4.border, undefined);
    assert.ok((await w.send('undo')).ok);
    assert.deepEqual(lines(await w.ok('snapshot'), ['B2']), { B2: { left: M, right: M, top: M, bottom: M } });
  });

  test('bad modes, styles and colours are refused and change nothing', async () => {
    const w = await open(book({ A1: { v: 1 } }));
    for (const [op, message] of [
      [{ mode: 'diagonal' }, /테두리 종류/],
      [{ mode: 'all', style: 'thick' }, /선 스타일/],
      [{ mode: 'all', color: 'red' }, /지원하지 않는 서식: color/],
    ]) {
      const a = await w.edit([{ type: 'range.borders', sheet: 's1', range: 'A1:B2', ...op }]);
      assert.equal(a.ok, false);
      assert.match(a.error, message);
    }
    assert.equal(w.doc.revision, 0);
  });

  test('a picture is checked, moves with inserted rows, and its place comes back with undo', async () => {
    const w = await open(book({ A1: { v: 1 } }));
    const image = { mime: 'image/png', base64: 'iVBORw0KGgo=', title: 'p', anchor: { cell: 'E5', width: 20, height: 10 } };
    for (const [bad, message] of [
      [{ ...image, mime: 'image/gif' }, /PNG 또는 JPEG/],
      [{ ...image, anchor: { cell: 'E5', width: 0, height: 10 } }, /그림 위치나 크기/],
      [{ ...image, anchor: { cell: 'nowhere', width: 5, height: 5 } }, /그림 위치나 크기/],
    ]) assert.match((await w.edit([{ type: 'image.create', sheet: 's1', image: bad }])).error, message);
    const made = await w.edit([{ type: 'image.create', sheet: 's1', image }]);
    assert.deepEqual(made.result.operationResult, { id: 'img1', title: 'p', anchor: { cell: 'E5', xOffset: 0, yOffset: 0, width: 20, height: 10 }, editable: true });
    assert.ok((await w.edit([{ type: 'sheet.structure', sheet: 's1', axis: 'row', index: 2, count: 2, mode: 'insert' }])).ok);
    const cellOf = async () => (await w.ok('snapshot')).sheets[0].images[0].anchor.cell;
    assert.equal(await cellOf(), 'E7');
    assert.ok((await w.edit([{ type: 'sheet.structure', sheet: 's1', axis: 'column', index: 5, count: 1, mode: 'delete' }])).ok);
    assert.equal(await cellOf(), 'E7', 'a deleted anchor column leaves the picture at the deletion\'s edge');
    assert.ok((await w.send('undo')).ok);
    assert.ok((await w.send('undo')).ok);
    assert.equal(await cellOf(), 'E5');
  });

  test('charts made here move with rows and columns put in or taken out, and a later change keeps their data', async () => {
    // A1:B4 a table (item, qty), C2 a note; one chart built from the table, one from series ranges.
    const w = await open(book({ A1: { v: 'item' }, B1: { v: 'qty' }, A2: { v: 'pen' }, B2: { v: 3 }, A3: { v: 'ink' }, B3: { v: 5 }, A4: { v: 'cap' }, B4: { v: 2 } }));
    const make = async (chart) => (await w.edit([{ type: 'chart.create', sheet: 's1', chart }])).result.operationResult.id;
    const table = await make({ type: 'column', range: 'A1:B4', anchor: { cell: 'D3', width: 480, height: 288 } });
    const refs = await make({ type: 'line', seriesRefs: [{ categories: { range: 'A2:A4' }, values: { range: '$B$2:$B$4' }, name: { range: 'B1' } }], anchor: { cell: 'D20', width: 480, height: 288 } });
    const charts = async () => Object.fromEntries((await w.ok('snapshot')).sheets[0].charts.map((c) => [c.id, c]));
    const place = async () => Object.values(await charts()).map((c) => [c.anchor.cell, c.range ?? c.seriesRefs.map((s) => s.values.range).join(), c.series[0].valuesRef]);
    const structure = (axis, index, count, mode) => w.edit([{ type: 'sheet.structure', sheet: 's1', axis, index, count, mode }]);
    for (const [step, want] of [
      [['row', 1, 2, 'insert'], [['D5', 'A3:B6', "'Sheet1'!$B$4:$B$6"], ['D22', 'B4:B6', "'Sheet1'!$B$4:$B$6"]]],
      [['row', 1, 2, 'delete'], [['D3', 'A1:B4', "'Sheet1'!$B$2:$B$4"], ['D20', 'B2:B4', "'Sheet1'!$B$2:$B$4"]]],
      [['column', 1, 1, 'insert'], [['E3', 'B1:C4', "'Sheet1'!$C$2:$C$4"], ['E20', 'C2:C4', "'Sheet1'!$C$2:$C$4"]]],
      // A deleted anchor row leaves the chart at the deletion's edge; rows deleted inside the table shrink it.
      [['row', 3, 1, 'delete'], [['E3', 'B1:C3', "'Sheet1'!$C$2:$C$3"], ['E19', 'C2:C3', "'Sheet1'!$C$2:$C$3"]]],
    ]) {
      assert.ok((await structure(...step)).ok, step.join(' '));
      assert.deepEqual(await place(), want, step.join(' '));
    }
    // A new title rebuilds each chart from its moved data: the same series as before.
    for (const id of [table, refs]) {
      assert.ok((await w.edit([{ type: 'chart.update', sheet: 's1', id, chart: { title: 'moved' } }])).ok);
      const c = (await charts())[id];
      assert.deepEqual([c.title, c.series.map((s) => [s.valuesRef, s.categoriesRef])], ['moved', [["'Sheet1'!$C$2:$C$3", "'Sheet1'!$B$2:$B$3"]]]);
    }
    // Every row of the table gone: the chart keeps the series it had, and can still be changed.
    assert.ok((await structure('row', 1, 3, 'delete')).ok);
    assert.equal((await charts())[table].range, undefined);
    assert.ok((await w.edit([{ type: 'chart.update', sheet: 's1', id: table, chart: { title: 'gone' } }])).ok);
    assert.equal((await charts())[table].series.length, 1);
  });

  test('a layout batch is one revision and one undo step', async () => {
    const w = await open(book({ A1: { v: 'head' }, A2: { v: 1 } }));
    const a = await w.edit([{
      type: 'sheet.layoutBatch', sheet: 's1', items: [
        { type: 'merge', range: 'A1:B1' }, { type: 'format', range: 'A1', style: { bold: true } },
        { type: 'range.borders', range: 'A1:B2', mode: 'outside', style: 'thin' }, { type: 'sheet.resize', axis: 'column', index: 1, size: 120 },
      ],
    }]);
    assert.ok(a.ok, a.error);
    assert.equal(a.result.revision, 1);
    let s = await w.ok('snapshot');
    assert.deepEqual([s.sheets[0].merges, s.sheets[0].cells.A1.bold, s.sheets[0].cells.B2.border, s.sheets[0].widths?.[1] ?? s.sheets[0].widths?.A], [['A1:B1'], true, { right: T, bottom: T }, 120]);
    const bad = await w.edit([{ type: 'sheet.layoutBatch', sheet: 's1', items: [{ type: 'format', range: 'A2', style: { italic: true } }, { type: 'set', cell: 'A2', input: 'x' }] }]);
    assert.match(bad.error, /지원하지 않는 작업입니다: set/);
    assert.ok((await w.send('undo')).ok);
    s = await w.ok('snapshot');
    assert.deepEqual([s.sheets[0].merges ?? [], s.sheets[0].cells.A1.bold, s.sheets[0].cells.B2], [[], undefined, undefined]);
  });
});

describe('typed input', () => {
  const cases = [
    ['007', { v: '007' }],
    ['=1+1', { f: '=1+1' }],
    ["'=1+1", { v: '=1+1' }],
    ['1,234', { v: 1234, fmt: '#,##0' }],
    ['1,234.5', { v: 1234.5, fmt: '#,##0.00' }],
    ['50%', { v: 0.5, fmt: '0%' }],
    ['TRUE', { v: true }],
    ['false', { v: false }],
    ['$5', { v: 5, fmt: '$#,##0' }],
    ['-$1,234.50', { v: -1234.5, fmt: '$#,##0.00' }],
    ['₩1,000', { v: 1000, fmt: '"₩"#,##0' }],
    ['(100)', { v: -100 }],
    ['0 1/2', { v: 0.5, fmt: '# ?/?' }],
    ['2026-01-05', { v: 46027, fmt: 'yyyy-mm-dd' }],
    ['2026/11/30', { v: 46356, fmt: 'yyyy-mm-dd' }],
    ['2026/13/45', { v: '2026/13/45' }],
    ['12:30', { v: 0.5208333333333334, fmt: 'hh:mm' }],
    ['1234567890123456', { v: '1234567890123456' }],
    ['1e3', { v: 1000 }],
    ['hello', { v: 'hello' }],
  ];
  for (const [input, want] of cases) {
    test(`"${input}"`, () => {
      const got = parseInput(input, null, { year: 2026 });
      if (want.f) assert.deepEqual(got, { kind: 'formula', f: want.f });
      else {
        assert.equal(got.kind, 'value');
        assert.equal(got.v, want.v);
        assert.equal(got.fmt, want.fmt);
      }
    });
  }
  test('a signed reference becomes a formula candidate; a text-format cell keeps text', () => {
    assert.deepEqual(parseInput('-b5', null), { kind: 'maybeFormula', f: '=-B5', text: '-b5' });
    assert.deepEqual(parseInput('+B5 * 2', null), { kind: 'maybeFormula', f: '=+B5*2', text: '+B5 * 2' });
    assert.equal(parseInput('123', { excelFormat: '@' }).v, '123');
    assert.equal(parseInput('0012', { excelFormat: '0000' }).v, 12);
  });
});

describe('formula references', () => {
  test('moves and shifts leave strings and function names alone', () => {
    const rule = { axis: 'row', index: 5, count: 2, mode: 'insert' };
    assert.equal(shiftFormula('=SUM(A1:A10)+B5*"A5"+Other!A7+LOG10(4)', 'Sheet1', 'Sheet1', rule), '=SUM(A1:A12)+B7*"A5"+Other!A7+LOG10(4)');
    assert.equal(shiftFormula('=A5+SUM(A4:A8)', 'S', 'S', { ...rule, mode: 'delete' }), '=#REF!+SUM(A4:A6)');
    assert.equal(moveFormula('=A1+$B$2+C$3+\'My Sheet\'!$A1', 1, 1), '=B2+$B$2+D$3+\'My Sheet\'!$A2');
    assert.equal(moveFormula('=A1', -1, 0), '=#REF!');
  });
});

describe('bridge', () => {
  function fakeWorker() {
    const listeners = { message: [], error: [] };
    return {
      sent: [],
      terminated: false,
      postMessage(m) {
        this.sent.push(m);
      },
      addEventListener(type, fn) {
        listeners[type].push(fn);
      },
      terminate() {
        this.terminated = true;
      },
      emit(type, event) {
        for (const fn of listeners[type]) fn(event);
      },
    };
  }

  test('ids count from 1; answers resolve or reject with error, code and data', async () => {
    const w = fakeWorker();
    const bridge = makeBridge(w);
    const one = bridge.rpc('snapshot');
    const two = bridge.rpc('command', { ops: [] });
    assert.deepEqual(w.sent, [{ id: 1, type: 'snapshot' }, { id: 2, type: 'command', ops: [] }]);
    w.emit('message', { data: { id: 2, ok: false, error: 'no', code: 'CELL_LIMIT', data: { count: 1 } } });
    w.emit('message', { data: { id: 1, ok: true, result: 'state' } });
    assert.equal(await one, 'state');
    await assert.rejects(two, (e) => e.message === 'no' && e.code === 'CELL_LIMIT' && e.data.count === 1);
  });

  test('time-out, worker error and close reject what is pending', async () => {
    const w = fakeWorker();
    const bridge = makeBridge(w);
    await assert.rejects(bridge.rpc('snapshot', {}, 5), /작업 제한 시간을 초과했습니다/);
    const p = bridge.rpc('snapshot');
    w.emit('error', { message: '' });
    await assert.rejects(p, /Worker 실행 실패/);
    const q = bridge.rpc('snapshot');
    bridge.close();
    await assert.rejects(q, /편집기가 종료되었습니다\./);
    assert.equal(w.terminated, true);
  });

  test('a large workbook crosses as text both ways and arrives as it was sent; a small one as it is', async () => {
    const w = fakeWorker();
    const bridge = makeBridge(w);
    const cells = {};
    for (let r = 1; r <= 2500; r++) for (let c = 0; c < 10; c++) cells[`${'ABCDEFGHIJ'[c]}${r}`] = c === 9 ? { f: `=A${r}*2`, bold: true } : { v: c % 2 ? `t${r}` : r, richText: c === 3 ? [{ text: 'x' }] : undefined };
    const big = { name: 'b.xlsx', sheets: [{ id: 's1', name: 'S', cells, merges: ['A1:B1'] }] };
    const sent = structuredClone(big);
    const pending = [bridge.rpc('init', { workbook: sent })];
    const posted = w.sent[0].workbook;
    assert.equal(posted.sheets[0].cells, undefined);
    assert.equal(typeof posted.sheets[0].cellsText, 'string');
    assert.deepEqual(posted.sheets[0].merges, ['A1:B1']);
    assert.deepEqual(sent, big, 'the caller\'s workbook is left as it was');
    // The worker side takes the same packed form back as an answer.
    const answer = bridge.rpc('snapshot');
    w.emit('message', { data: { id: 2, ok: true, result: structuredClone(posted) } });
    assert.deepEqual(await answer, JSON.parse(JSON.stringify(big)));
    const small = { name: 's.xlsx', sheets: [{ id: 's1', name: 'S', cells: { A1: { v: 1 } } }] };
    pending.push(bridge.rpc('init', { workbook: small }));
    assert.deepEqual(w.sent[2].workbook, small);
    bridge.close();
    for (const p of pending) await assert.rejects(p, /편집기가 종료되었습니다/);
  });
});

describe('patch merge', () => {
  test('shift first, then meta and cells; removed, added and order', () => {
    const s1 = { id: 's1', name: 'A', cells: { A5: { v: 1 }, A6: { v: 2 }, A9: { v: 3 } }, filterState: { hiddenRows: [3] } };
    const s2 = { id: 's2', name: 'B', cells: {} };
    const s3 = { id: 's3', name: 'C', cells: {} };
    const mirror = { name: 'w', sheets: [s1, s2, s3], revision: 1, operationResult: 'old' };
    const next = mergeWorkbookPatch(mirror, {
      patch: true, revision: 2, canUndo: true, canRedo: false, stateId: 4, stats: {},
      sheets: [{ id: 's1', shift: [{ axis: 'row', index: 5, count: 1, mode: 'delete' }], meta: { id: 's1', name: 'A2' }, cells: { A1: { v: 'n' } } }],
      removed: ['s3'], added: [{ id: 's4', name: 'D', cells: {} }], order: ['s4', 's1', 's2'],
    });
    assert.deepEqual(next.sheets.map((s) => s.id), ['s4', 's1', 's2']);
    assert.deepEqual(next.sheets[1].cells, { A5: { v: 2 }, A8: { v: 3 }, A1: { v: 'n' } });
    assert.equal(next.sheets[1].name, 'A2');
    assert.deepEqual(next.sheets[1].filterState, { hiddenRows: [3] });
    assert.equal(next.sheets[2], s2);
    assert.equal(next.operationResult, undefined);
    assert.equal(next.revision, 2);
    assert.equal(mergeWorkbookPatch(mirror, { name: 'full', sheets: [] }).name, 'full');
  });
});
