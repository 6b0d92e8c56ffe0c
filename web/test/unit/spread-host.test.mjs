// The spreadsheet adapter's automation tools and page helpers: revision checks, argument errors,
// chart and picture preflight, the operations each tool sends, export format rules, clipboard text
// and line geometry. The editor here only records what it is sent; whether the document worker
// carries each tool out is shown on the mounted product (test/browser/spread-tools.test.mjs).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeTools, CHART_LIMIT } from '../../editors/spread/host/tools.js';
import { makeAdapter, markdownConverter } from '../../editors/spread/host/adapter.js';
import { parseTsv, toTsv } from '../../editors/spread/page/clipboard.js';
import { makeAxis, sizeMap } from '../../editors/spread/page/sizes.js';
import { colName, parseCell, parseRange } from '../../editors/spread/page/refs.js';
import { inputOf } from '../../editors/spread/page/editor.js';

function recordingEditor({ readOnly = false, sheets } = {}) {
  const sent = [];
  const e = {
    sent,
    mirror: {
      revision: 4,
      stateId: 0,
      sheets: sheets ?? [
        { id: 's1', name: 'Sheet1', state: 'visible', cells: { A1: { v: 1, calc: { k: 1, v: 1, display: '1' } } }, charts: [] },
        { id: 's2', name: '숨김', state: 'hidden', cells: {} },
      ],
    },
    activeSheetId: 's1',
    name: 'book.xlsx',
    isReadOnly: () => readOnly,
    async command(ops, label, baseRevision, opts) {
      sent.push({ ops, label, baseRevision, opts });
      e.mirror = { ...e.mirror, revision: e.mirror.revision + 1 };
      return { revision: e.mirror.revision };
    },
    select: (r) => `${colName(r.c0)}${r.r0}`,
    activateSheet: (id) => id,
  };
  return e;
}

async function rejects(promise, code, pattern) {
  await assert.rejects(promise, (err) => {
    assert.equal(err.code, code, err.message);
    if (pattern) assert.match(err.message, pattern);
    return true;
  });
}

test('spread.setCells: one set per cell with the current revision; a stale expectation fails with −32030', async () => {
  const ed = recordingEditor();
  const tools = makeTools({ editor: () => ed });
  const out = await tools['spread.setCells'].run({ expectedRevision: 4, cells: [{ cell: 'b2', input: '=A1*2' }, { cell: 'C3', input: null }] });
  assert.equal(out.revision, 5);
  assert.equal(out.changed, 2);
  assert.deepEqual(out.targets, [{ kind: 'cell', sheet: 's1', range: 'B2' }, { kind: 'cell', sheet: 's1', range: 'C3' }]);
  assert.deepEqual(ed.sent[0].ops, [
    { type: 'set', sheet: 's1', cell: 'B2', input: '=A1*2' },
    { type: 'set', sheet: 's1', cell: 'C3', input: null },
  ]);
  assert.equal(ed.sent[0].label, '셀 편집');
  assert.equal(ed.sent[0].baseRevision, 4);
  assert.notEqual(ed.sent[0].opts.limit, 'ask', 'automation never asks for consent');

  await assert.rejects(tools['spread.setCells'].run({ expectedRevision: 4, cells: [{ cell: 'A1', input: 2 }] }), (err) => {
    assert.equal(err.code, -32030);
    assert.deepEqual(err.data, { revision: 5 });
    assert.match(err.message, /revision 이 바뀌었습니다: 5/);
    return true;
  });
  assert.equal(ed.sent.length, 1, 'nothing was sent for the stale call');
});

test('argument errors are −32602 and send nothing', async () => {
  const ed = recordingEditor();
  const tools = makeTools({ editor: () => ed });
  const cases = [
    ['spread.setCells', { cells: [] }],
    ['spread.setCells', { cells: [{ cell: 'A1:B2', input: 1 }] }],
    ['spread.setCells', { cells: [{ cell: '$A$1', input: 1 }] }],
    ['spread.setCells', { cells: [{ cell: 'XFE1', input: 1 }] }],
    ['spread.setCells', { cells: [{ cell: 'A1048577', input: 1 }] }],
    ['spread.setCells', { cells: [{ cell: 'A1', input: Infinity }] }],
    ['spread.setCells', { cells: [{ cell: 'A1', input: {} }] }],
    ['spread.setCells', { cells: Array.from({ length: 1001 }, () => ({ cell: 'A1', input: 1 })) }],
    ['spread.setCells', { sheetId: 'nope', cells: [{ cell: 'A1', input: 1 }] }],
    ['spread.edit', { operation: 'format', range: 'A1-B2', style: { bold: true } }],
    ['spread.edit', { operation: 'resize_columns', sizes: [{ index: 1, size: 3 }] }],
    ['spread.edit', { operation: 'resize_rows', sizes: [{ index: 1, size: 541 }] }],
    ['spread.edit', { operation: 'rename_sheet', name: '' }],
    ['spread.setBorders', { range: 'A1:B2', mode: 'diagonal' }],
    ['spread.setBorders', { range: 'A1:B2', color: 'red' }],
    ['spread.setView', {}],
    ['spread.setView', { freeze: { rows: 1001 } }],
    ['spread.applyLayout', { items: [] }],
    ['spread.applyLayout', { items: [{ kind: 'format', range: 'A1:Z1000', style: {} }] }],
    ['spread.select', { range: 'nowhere' }],
    ['spread.setPrintLayout', { layout: { range: 'A1:C9', paper: 'A3' } }],
  ];
  for (const [name, args] of cases) {
    await rejects(Promise.resolve().then(() => tools[name].run(args)), -32602);
  }
  assert.equal(ed.sent.length, 0);
});

test('read-only documents and viewers refuse changing tools; view tools still work', async () => {
  const ro = makeTools({ editor: () => recordingEditor({ readOnly: true }) });
  await rejects(ro['spread.setCells'].run({ cells: [{ cell: 'A1', input: 1 }] }), -32000, /읽기 전용/);
  const viewer = makeTools({ editor: () => recordingEditor(), viewer: true });
  await rejects(viewer['spread.setCells'].run({ cells: [{ cell: 'A1', input: 1 }] }), -32000, /spread\.viewer/);
  assert.deepEqual(await ro['spread.select'].run({ range: 'B3:C4' }), { sheet: 's1', range: 'B3' });
  const none = makeTools({ editor: () => null });
  await rejects(Promise.resolve().then(() => none['spread.select'].run({ range: 'A1' })), -32000);
});

test('rename with a stale expected name fails with SHEET_NAME_CONFLICT; structure edits use one operation', async () => {
  const ed = recordingEditor();
  const tools = makeTools({ editor: () => ed });
  await rejects(tools['spread.edit'].run({ operation: 'rename_sheet', sheetId: 's1', expectedName: 'Old', name: 'New' }), 'SHEET_NAME_CONFLICT');
  const out = await tools['spread.edit'].run({ operation: 'resize_columns', sheetId: 'Sheet1', sizes: [{ index: 2, size: 120 }] });
  assert.equal(out.operation, 'resize_columns');
  assert.deepEqual(ed.sent[0].ops, [{ type: 'sheet.resize', sheet: 's1', axis: 'column', index: 2, size: 120 }]);
  assert.equal(ed.sent[0].label, '문서 구조 편집');
  await tools['spread.edit'].run({ operation: 'resize_rows', sizes: [{ index: 2, size: 30 }, { index: 3, size: 40 }] });
  assert.equal(ed.sent[1].ops.length, 1);
  assert.equal(ed.sent[1].ops[0].type, 'sheet.layoutBatch');
});

test('charts: a duplicate is refused before anything is sent, with its id and the preflight proof', async () => {
  const chart = { id: 'chart_1', type: 'column', range: 'A1:B5', title: '매출' };
  const ed = recordingEditor({ sheets: [{ id: 's1', name: 'Sheet1', state: 'visible', cells: {}, charts: [chart] }] });
  const tools = makeTools({ editor: () => ed });
  await assert.rejects(tools['spread.createChart'].run({ chart: { type: 'column', range: 'a1:b5', title: '다시' } }), (err) => {
    assert.equal(err.code, 'INPUT_INVALID');
    assert.equal(err.data.chartId, 'chart_1');
    assert.deepEqual(err.data.nativeMutationProof, { version: 1, phase: 'preflight', nativeTool: 'spread.createChart', nativeExecutionStarted: false, sideEffects: false });
    return true;
  });
  await rejects(tools['spread.updateChart'].run({ chartId: 'chart_9', chart: { title: 'x' } }), 'INPUT_INVALID', /Chart not found/);
  await rejects(tools['spread.copyChart'].run({ sourceChartId: 'chart_1', anchor: undefined }), 'INPUT_INVALID', /different anchor/);
  assert.equal(ed.sent.length, 0);

  const many = Array.from({ length: CHART_LIMIT }, (_, i) => ({ id: `c${i}`, type: 'line', range: `A1:B${i + 2}` }));
  const full = makeTools({ editor: () => recordingEditor({ sheets: [{ id: 's1', name: 'S', state: 'visible', cells: {}, charts: many }] }) });
  await rejects(full['spread.createChart'].run({ chart: { type: 'pie', range: 'C1:D4', title: 't' } }), 'INPUT_INVALID', /20개/);

  const hidden = makeTools({ editor: () => recordingEditor({ sheets: [{ id: 's1', name: 'S', state: 'hidden', cells: {} }] }) });
  await rejects(hidden['spread.createChart'].run({ sheetId: 's1', chart: { type: 'pie', range: 'C1:D4', title: 't' } }), 'INPUT_INVALID', /표시 시트/);
});

test('pictures: base64, size, signature and pixel limits are checked first', async () => {
  const ed = recordingEditor();
  const tools = makeTools({ editor: () => ed });
  const png = (w, h) => {
    const b = new Uint8Array(33);
    b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(b.buffer).setUint32(16, w);
    new DataView(b.buffer).setUint32(20, h);
    return Buffer.from(b).toString('base64');
  };
  const anchor = { cell: 'B2', width: 100, height: 50 };
  const cases = [
    ['@@@', /Invalid image base64/],
    [Buffer.from('GIF89a....').toString('base64'), /PNG or JPEG/],
    [png(12_001, 10), /pixel dimensions/],
    [png(5000, 5000), /pixel dimensions/],
  ];
  for (const [imageBase64, pattern] of cases) {
    await rejects(Promise.resolve().then(() => tools['spread.insertImage'].run({ imageBase64, anchor, title: 't' })), -32602, pattern);
  }
  await tools['spread.insertImage'].run({ imageBase64: png(10, 10), anchor, title: '로고' });
  assert.equal(ed.sent.length, 1);
  assert.equal(ed.sent[0].ops[0].type, 'image.create');
  assert.equal(ed.sent[0].ops[0].image.mime, 'image/png');
});

test('adapter: export must match the source package; acknowledgeSaved passes the native revision and epoch', async () => {
  const calls = [];
  const editor = {
    ready: Promise.resolve(),
    mirror: { revision: 3, sheets: [{ id: 's1', name: 'Sheet1', cells: {} }] },
    name: 'm.xlsm',
    activeSheetId: 's1',
    getFileFormat: () => ({ format: 'xlsm', mime: 'application/vnd.ms-excel.sheet.macroEnabled.12' }),
    exportBlob: async () => 'bytes',
    exportFormat: async (f) => ({ blob: `as-${f}` }),
    getDocumentStatus: () => ({ documentEpoch: 7, revision: 3, dirty: true }),
    isReadOnly: () => false,
    isDirty: () => true,
    acknowledgeSaved: (x) => {
      calls.push(x);
      return true;
    },
  };
  const a = makeAdapter({ editor, win: globalThis });
  await assert.rejects(a.export('xlsx'), /Export format must match source package: xlsm/);
  assert.equal(await a.export('xlsm'), 'bytes');
  assert.equal(await a.export('ods'), 'as-ods');
  assert.deepEqual(a.formats, ['xlsx', 'cell', 'xltx', 'xlsm', 'xltm', 'xlsb', 'ods', 'ots', 'md', 'json-md']);
  assert.equal(a.acknowledgeSaved({ nativeRevision: 3, documentEpoch: 7, revision: 'rev_x' }), true);
  assert.deepEqual(calls, [{ revision: 3, documentEpoch: 7 }]);
  const info = a.info();
  assert.equal(info.product, 'spread');
  assert.equal(info.documentEpoch, 7);
  assert.deepEqual(info.sheets, [{ id: 's1', name: 'Sheet1', state: 'visible', hidden: false, readOnly: false }]);
});

test('clipboard text: tabs, quotes and line ends survive a round trip; markdown escapes pipes', async () => {
  const grid = [['a', 'b\tc', ''], ['"q"', 'line\nbreak', '7']];
  assert.deepEqual(parseTsv(toTsv(grid)), grid);
  assert.deepEqual(parseTsv('1\t2\r\n3\t4\r\n'), [['1', '2'], ['3', '4']]);
  assert.deepEqual(parseTsv('x'), [['x']]);
  assert.deepEqual(parseTsv('\t'), [['', '']]);
  const conv = markdownConverter('book.xlsx', [{ name: 'S', rows: [['a|b', 'c'], ['1', '2']] }, { name: '빈 시트', rows: [] }]);
  const md = await (await conv.export('md')).text();
  assert.match(md, /## S/);
  assert.match(md, /\| a\\\|b \| c \|/);
  assert.match(md, /## 빈 시트/);
  const json = JSON.parse(await (await conv.export('json-md')).text());
  assert.equal(json.format, 'json-md');
  assert.equal(json.product, 'spread');
  assert.equal(json.pageUnit, 'sheet');
  assert.equal(json.pageCount, 2);
});

test('line geometry and references: offsets and hit tests over sizes of their own, hidden lines', () => {
  const axis = makeAxis(sizeMap({ 2: 100, C: 0, 5: 40 }), 72);
  assert.equal(axis.offset(1), 0);
  assert.equal(axis.offset(2), 72);
  assert.equal(axis.offset(3), 172);
  assert.equal(axis.offset(4), 172, 'a hidden line takes no room');
  assert.equal(axis.offset(6), 172 + 72 + 40);
  assert.equal(axis.indexAt(0), 1);
  assert.equal(axis.indexAt(171), 2);
  assert.equal(axis.indexAt(172), 4);
  assert.equal(axis.indexAt(172 + 72 + 39), 5);
  assert.deepEqual(parseRange('c5:a1'), { r0: 1, c0: 1, r1: 5, c1: 3 });
  assert.equal(parseCell('XFD1048576').col, 16384);
  assert.equal(parseCell('XFE1'), null);
  assert.equal(colName(703), 'AAA');
});

test('the text a cell edits as: formulas, literal marks for text that would read as something else', () => {
  assert.equal(inputOf({ f: 'A1+1', v: 2 }), '=A1+1');
  assert.equal(inputOf({ v: 'TRUE' }), "'TRUE");
  assert.equal(inputOf({ v: '007' }), "'007");
  assert.equal(inputOf({ v: '=1+1' }), "'=1+1");
  assert.equal(inputOf({ v: '이름' }), '이름');
  assert.equal(inputOf({ v: false }), 'FALSE');
  assert.equal(inputOf({ v: 12.5 }), '12.5');
  assert.equal(inputOf(undefined), '');
});

test('layout tools: mixable items go as one plain command, overlapping merges and too-tall rows are refused first', async () => {
  const ed = recordingEditor();
  const plans = [];
  const tools = makeTools({
    editor: () => ed,
    measure: (sheet, range, max) => {
      plans.push(max);
      return range.r1 > 5 ? { columns: [], rows: [{ index: 6, size: 600 }] } : { columns: [{ index: 1, size: 150 }], rows: [{ index: 2, size: 38 }] };
    },
  });
  await tools['spread.applyLayout'].run({ items: [{ kind: 'merge', range: 'A1:B1' }, { kind: 'format', range: 'A1:B3', style: { bold: true } }] });
  assert.deepEqual(ed.sent[0].ops.map((o) => o.type), ['merge', 'format']);
  assert.equal(ed.sent[0].label, '문서 레이아웃');
  await tools['spread.applyLayout'].run({ items: [{ kind: 'resize_columns', sizes: [{ index: 1, size: 90 }] }, { kind: 'view', gridlines: false }] });
  assert.equal(ed.sent[1].ops.length, 1);
  assert.equal(ed.sent[1].ops[0].type, 'sheet.layoutBatch');
  await rejects(tools['spread.applyLayout'].run({ items: [{ kind: 'merge', range: 'A1:B2' }, { kind: 'merge', range: 'B2:C3' }] }), -32602, /overlap/);

  const fit = await tools['spread.autoFit'].run({ range: 'A1:B3', maxColumnWidthPx: 200 });
  assert.deepEqual(fit.columns, [{ index: 1, size: 150 }]);
  assert.deepEqual(ed.sent[2].ops.map((o) => o.type), ['sheet.layoutBatch']);
  assert.deepEqual(ed.sent[2].ops[0].items.map((o) => o.type), ['format', 'sheet.resize', 'sheet.resize']);
  await rejects(tools['spread.autoFit'].run({ range: 'A1:A9' }), -32602, /540/);
  await rejects(tools['spread.autoFit'].run({ range: 'A1:A9', maxColumnWidthPx: 20 }), -32602);
  assert.deepEqual(plans, [200, 320]);

  await rejects(tools['spread.composeSheet'].run({ cells: [{ cell: 'A1', input: 1 }] }), -32602, /expectedRevision/);
  await tools['spread.composeSheet'].run({ expectedRevision: ed.mirror.revision, cells: [{ cell: 'A1', input: '제목' }], items: [{ kind: 'merge', range: 'A1:C1' }] });
  assert.deepEqual(ed.sent[3].ops.map((o) => o.type), ['set', 'merge']);
  assert.equal(ed.sent[3].label, '문서 시트 작성');
  await tools['spread.composeSheet'].run({ expectedRevision: ed.mirror.revision, cells: [{ cell: 'A1', input: 1 }], printLayout: { range: 'A1:C9', orientation: 'landscape' } });
  assert.equal(ed.sent[4].ops[0].type, 'sheet.compose');
  assert.deepEqual(ed.sent[4].ops[0].printLayout, { range: 'A1:C9', paper: 'A4', fitToWidth: 1, fitToHeight: 1, orientation: 'landscape' });
  await rejects(Promise.resolve().then(() => tools['spread.capturePrintPage'].run({})), -32602, /No print page/);
  assert.equal(ed.sent.length, 5);
});
