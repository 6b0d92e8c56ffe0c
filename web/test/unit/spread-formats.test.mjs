// The spreadsheet's file layer: XLSX reading, the preserving save (checked part by part and by
// openpyxl and LibreOffice as independent readers), the audit, CSV/TSV, and the open routes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { readZip, zipDirectory } from '../../kit/zip/read.js';
import {
  auditWorkbookExport, decodeDelimited, openRefusal, openSpreadFile, parseDelimited, readDelimitedWorkbook, readWorkbook, saveExtension, serializeDelimited,
  writeWorkbook, writeWorkbookUnchecked,
} from '../../editors/spread/formats/index.js';
import { SpreadDocument } from '../../editors/spread/worker/document.js';
import { record } from '../../editors/spread/formats/xlsb.js';
import { zip } from '../../kit/formats/package.js';
import { getLastSaveAudit, xlsbValuesCopy } from '../../editors/spread/formats/index.js';
import { headerFooterText } from '../../editors/spread/page/header-footer.js';

const PY = '/usr/bin/python3';
const hasOpenpyxl = (() => {
  try {
    execFileSync(PY, ['-c', 'import openpyxl'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();
const SOFFICE = ['/usr/bin/soffice', '/usr/bin/libreoffice'].find((p) => existsSync(p));
// The kernel: from KOVA_FORMULA_WASM, or a served tree's editors/formula/ folder.
function findKernel() {
  if (process.env.KOVA_FORMULA_WASM && existsSync(process.env.KOVA_FORMULA_WASM)) return readFileSync(process.env.KOVA_FORMULA_WASM);
  const out = process.env.KOVA_WEB_OUT;
  if (!out || !existsSync(path.join(out, 'v'))) return null;
  for (const v of readdirSync(path.join(out, 'v'))) {
    const folder = path.join(out, 'v', v, 'editors', 'formula');
    const f = existsSync(folder) && readdirSync(folder).find((n) => /^formula-kernel\..*\.wasm$/.test(n));
    if (f) return readFileSync(path.join(folder, f));
  }
  return null;
}
const WASM = findKernel();

let dir;
before(() => {
  dir = mkdtempSync(path.join(os.tmpdir(), 'spread-formats-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const py = (script, ...args) => execFileSync(PY, ['-c', script, ...args], { encoding: 'utf8' });
const file = (name) => ({ name, bytes: new Uint8Array(readFileSync(path.join(dir, name))) });
const blobBytes = async (blob) => new Uint8Array(await blob.arrayBuffer());
const same = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

const FIXTURE = `
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws['A1'] = 10; ws['A2'] = 20; ws['A3'] = '=SUM(A1:A2)'; ws['B1'] = '한글'; ws['B2'] = True
ws['C1'] = 0.25; ws['C1'].number_format = '0.00%'; ws['C1'].font = Font(bold=True)
ws['D1'] = 'y'; ws['D1'].fill = PatternFill('solid', fgColor='FFFF00')
ws['E1'] = 'merged'; ws.merge_cells('E1:F2')
ws.column_dimensions['A'].width = 20
other = wb.create_sheet('Other'); other['A1'] = '=Data!A3*2'; other['B5'] = 'x'
hidden = wb.create_sheet('Hidden'); hidden.sheet_state = 'hidden'; hidden['A1'] = 1
wb.save(sys.argv[1])
`;

/** Runs the workbook through the worker (init, the edits) and returns the snapshot. */
async function throughWorker(workbook, edits = [], undos = 0) {
  const doc = new SpreadDocument({ indexedDB: null });
  let answer = await doc.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(workbook) });
  assert.ok(answer.ok, answer.error);
  for (const ops of edits) {
    answer = await doc.handle({ id: 2, type: 'command', ops, baseRevision: doc.revision });
    assert.ok(answer.ok, answer.error);
  }
  for (let i = 0; i < undos; i++) assert.ok((await doc.handle({ id: 3, type: 'undo' })).ok);
  return (await doc.handle({ id: 4, type: 'snapshot' })).result;
}

describe('XLSX', { skip: !hasOpenpyxl && 'python3-openpyxl is missing' }, () => {
  before(() => py(FIXTURE, path.join(dir, 'basic.xlsx')));

  test('reads values, formulas, styles, merges, widths and sheet states', async () => {
    const { workbook, source } = await readWorkbook(file('basic.xlsx'));
    assert.equal(source.format, 'xlsx');
    assert.deepEqual(workbook.sheets.map((s) => [s.name, s.state]), [['Data', 'visible'], ['Other', 'visible'], ['Hidden', 'hidden']]);
    const c = workbook.sheets[0].cells;
    assert.equal(c.A1.v, 10);
    assert.equal(c.A3.f, '=SUM(A1:A2)');
    assert.equal(c.B1.v, '한글');
    assert.equal(c.B2.v, true);
    assert.deepEqual({ bold: c.C1.bold, fmt: c.C1.excelFormat }, { bold: true, fmt: '0.00%' });
    assert.equal(c.D1.fill, '#ffff00');
    assert.deepEqual(workbook.sheets[0].merges, ['E1:F2']);
    // As LibreOffice reads them with Calibri's metrics: 20 widest digits of Calibri 11 (7.43 px) with
    // no padding; other columns 8 digits and 5 px (Excel's 64 px); rows 15 pt.
    assert.deepEqual([workbook.sheets[0].widths[1], workbook.sheets[0].defaultWidth, workbook.sheets[0].defaultHeight], [149, 64, 20]);
    assert.equal(workbook.readOnly, false);
    assert.equal(workbook.imported, true);
  });

  test('saving unchanged, or after undoing every edit, gives the source bytes', { skip: !WASM && 'kernel not built' }, async () => {
    const { workbook, source } = await readWorkbook(file('basic.xlsx'));
    const plain = await blobBytes(await writeWorkbookUnchecked(workbook, source));
    assert.ok(same(plain, source.original));
    const undone = await throughWorker(workbook, [[{ type: 'set', sheet: 's1', cell: 'A1', input: '5' }], [{ type: 'format', sheet: 's1', range: 'B1', style: { italic: true } }]], 2);
    const blob = await writeWorkbook(undone, source);
    assert.ok(same(await blobBytes(blob), source.original));
    const audit = await auditWorkbookExport(blob, undone, source);
    assert.equal(audit.status, 'original-byte-exact');
  });

  test('a value edit rewrites only its sheet and the workbook part; openpyxl reads the new values and caches', { skip: !WASM && 'kernel not built' }, async () => {
    const { workbook, source } = await readWorkbook(file('basic.xlsx'));
    const edited = await throughWorker(workbook, [[{ type: 'set', sheet: 's1', cell: 'A1', input: '15' }]]);
    const bytes = await blobBytes(await writeWorkbook(edited, source));
    const before = source.entries;
    const afterParts = await readZip(bytes);
    assert.deepEqual([...afterParts.keys()], [...before.keys()]);
    const changed = [...before.keys()].filter((k) => !same(before.get(k), afterParts.get(k)));
    // Data holds A1 and A3; Other's formula reads A3, so its cached result moves too.
    assert.deepEqual(changed.sort(), ['xl/workbook.xml', 'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml']);
    const wbXml = new TextDecoder().decode(afterParts.get('xl/workbook.xml'));
    assert.match(wbXml, /<calcPr[^>]*fullCalcOnLoad="1" forceFullCalc="1" calcMode="auto"/);
    writeFileSync(path.join(dir, 'edited.xlsx'), bytes);
    const out = JSON.parse(py(`
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1]); v = openpyxl.load_workbook(sys.argv[1], data_only=True)
print(json.dumps([f['Data']['A1'].value, f['Data']['A3'].value, v['Data']['A3'].value, v['Other']['A1'].value, f['Data']['C1'].number_format, f['Data']['C1'].font.b, [str(r) for r in f['Data'].merged_cells.ranges]]))
`, path.join(dir, 'edited.xlsx')));
    assert.deepEqual(out, [15, '=SUM(A1:A2)', 35, 70, '0.00%', true, ['E1:F2']]);
  });

  test('saved parts are compressed as the source had them; untouched parts keep their deflated bytes', { skip: !WASM && 'kernel not built' }, async () => {
    // The same workbook with its first sheet stored, as some writers leave parts.
    py(`
import sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as a, zipfile.ZipFile(out, 'w') as b:
    for i in a.infolist():
        b.writestr(i.filename, a.read(i.filename), zipfile.ZIP_STORED if i.filename == 'xl/worksheets/sheet1.xml' else zipfile.ZIP_DEFLATED)
`, path.join(dir, 'basic.xlsx'), path.join(dir, 'mixed.xlsx'));
    const raw = (bytes) => new Map(zipDirectory(bytes).map((e) => {
      const start = e.local + 30 + bytes[e.local + 26] + (bytes[e.local + 27] << 8) + bytes[e.local + 28] + (bytes[e.local + 29] << 8);
      return [e.name, { method: e.method, packed: bytes.subarray(start, start + e.packed) }];
    }));
    const { workbook, source } = await readWorkbook(file('mixed.xlsx'));
    const edited = await throughWorker(workbook, [[{ type: 'set', sheet: 's1', cell: 'A1', input: '15' }]]);
    const saved = raw(await blobBytes(await writeWorkbook(edited, source)));
    const was = raw(source.original);
    const rewritten = ['xl/workbook.xml', 'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml'];
    assert.deepEqual([...saved.keys()], [...was.keys()]);
    for (const [name, e] of saved) {
      assert.equal(e.method, was.get(name).method, name);
      assert.equal(same(e.packed, was.get(name).packed), !rewritten.includes(name), name);
    }
    // A workbook without a source file is deflated throughout.
    const fresh = raw(await blobBytes(await writeWorkbook(edited, null)));
    assert.deepEqual([...fresh.values()].filter((e) => e.method !== 8).length, 0);
  });

  test('style, structure and new cells survive a preserving save checked by openpyxl', { skip: !WASM && 'kernel not built' }, async () => {
    const { workbook, source } = await readWorkbook(file('basic.xlsx'));
    const edited = await throughWorker(workbook, [
      [{ type: 'set', sheet: 's1', cell: 'H9', input: '새 값' }, { type: 'format', sheet: 's1', range: 'H9', style: { bold: true, fill: '#00ff00', excelFormat: '0.000' } }],
      [{ type: 'sheet.structure', sheet: 's1', axis: 'row', index: 1, count: 1, mode: 'insert' }],
      [{ type: 'merge', sheet: 's1', range: 'A10:B11' }],
      [{ type: 'sheet.manage', sheet: 's2', action: 'rename', name: '다른 시트' }],
    ]);
    const bytes = await blobBytes(await writeWorkbook(edited, source));
    writeFileSync(path.join(dir, 'structure.xlsx'), bytes);
    const out = JSON.parse(py(`
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1]); v = openpyxl.load_workbook(sys.argv[1], data_only=True)
d = f['Data']
print(json.dumps([f.sheetnames, d['A2'].value, d['A4'].value, v['Data']['A4'].value, d['H10'].value, d['H10'].font.b, d['H10'].fill.fgColor.rgb, d['H10'].number_format,
  sorted(str(r) for r in d.merged_cells.ranges), f['다른 시트']['A1'].value, f['Hidden'].sheet_state]))
`, path.join(dir, 'structure.xlsx')));
    assert.deepEqual(out, [['Data', '다른 시트', 'Hidden'], 10, '=SUM(A2:A3)', 30, '새 값', true, 'FF00FF00', '0.000', ['A10:B11', 'E2:F3'], '=Data!A4*2', 'hidden']);
    const hidden = (await readZip(bytes)).get('xl/worksheets/sheet3.xml');
    assert.ok(same(hidden, source.entries.get('xl/worksheets/sheet3.xml')));
  });

  test('borders: a file\'s lines are read; lines drawn in the editor are saved for openpyxl, a theme-coloured line kept', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, openpyxl
from openpyxl.styles import Border, Side
from openpyxl.styles.colors import Color
wb = openpyxl.Workbook(); ws = wb.active
ws['B2'] = 1; ws['B2'].border = Border(left=Side('thin'), bottom=Side('medium', color='FFFF0000'))
ws['C3'] = 2; ws['C3'].border = Border(top=Side('double', color=Color(theme=4)))
wb.save(sys.argv[1])
`, path.join(dir, 'lines.xlsx'));
    const { workbook, source } = await readWorkbook(file('lines.xlsx'));
    assert.deepEqual(workbook.sheets[0].cells.B2.border, { left: { style: 'thin' }, bottom: { style: 'medium', color: '#ff0000' } });
    assert.deepEqual(workbook.sheets[0].cells.C3.border, { top: { style: 'double' } });
    const edited = await throughWorker(workbook, [
      [{ type: 'range.borders', sheet: 's1', range: 'D4:E5', mode: 'all', style: 'dashed', color: '#0000FF' }],
      [{ type: 'range.borders', sheet: 's1', range: 'A7:C9', mode: 'outside', style: 'medium' }],
      [{ type: 'range.borders', sheet: 's1', range: 'B2', mode: 'none' }],
      [{ type: 'set', sheet: 's1', cell: 'C3', input: '3' }],
    ]);
    const bytes = await blobBytes(await writeWorkbook(edited, source));
    writeFileSync(path.join(dir, 'lines-saved.xlsx'), bytes);
    const out = JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def line(s):
    c = s.color
    return [s.style, None if c is None else c.rgb if c.type == 'rgb' else c.theme if c.type == 'theme' else None]
def sides(ref):
    b = ws[ref].border
    return {k: line(getattr(b, k)) for k in ('left', 'right', 'top', 'bottom') if getattr(b, k) is not None and getattr(b, k).style}
print(json.dumps({r: sides(r) for r in ('B2', 'C3', 'D4', 'E5', 'A7', 'B8', 'C9', 'B9')} | {'C3v': ws['C3'].value}))
`, path.join(dir, 'lines-saved.xlsx')));
    const dash = ['dashed', 'FF0000FF'];
    const med = ['medium', null];
    assert.deepEqual(out, {
      B2: {}, C3: { top: ['double', 4] }, D4: { left: dash, right: dash, top: dash, bottom: dash }, E5: { left: dash, right: dash, top: dash, bottom: dash },
      A7: { left: med, top: med }, B8: {}, C9: { right: med, bottom: med }, B9: { bottom: med }, C3v: 3,
    });
    assert.equal(getLastSaveAudit().status, 'round-trip-verified');
    assert.ok(getLastSaveAudit().checks.includes('borders'));
  });

  test('pictures: a file\'s own are read and kept; one inserted in the editor is saved, reopens editable, moves and goes', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, openpyxl
from openpyxl.drawing.image import Image
from PIL import Image as P
P.new('RGB', (40, 20), (255, 0, 0)).save(sys.argv[2])
P.new('RGB', (10, 10), (0, 0, 255)).save(sys.argv[3])
wb = openpyxl.Workbook(); ws = wb.active; ws['A1'] = 'logo'
ws.add_image(Image(sys.argv[2]), 'C3')
wb.save(sys.argv[1])
`, path.join(dir, 'pics.xlsx'), path.join(dir, 'red.png'), path.join(dir, 'blue.png'));
    const { workbook, source } = await readWorkbook(file('pics.xlsx'));
    const [logo] = workbook.sheets[0].images;
    assert.deepEqual([logo.anchor.cell, logo.anchor.width, logo.anchor.height, logo.mime, logo.editable, logo.base64], ['C3', 40, 20, 'image/png', false, readFileSync(path.join(dir, 'red.png')).toString('base64')]);
    const blue = readFileSync(path.join(dir, 'blue.png')).toString('base64');
    const insert = { type: 'image.create', sheet: 's1', image: { mime: 'image/png', base64: blue, title: '파랑', anchor: { cell: 'E2', xOffset: 5, yOffset: 0, width: 30, height: 30 } } };
    const edited = await throughWorker(workbook, [[insert]]);
    const saved = await blobBytes(await writeWorkbook(edited, source));
    writeFileSync(path.join(dir, 'pics-saved.xlsx'), saved);
    const read = (f) => JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps(sorted([i.anchor._from.col, i.anchor._from.row, i.anchor.ext.cx // 9525, i.anchor.ext.cy // 9525] for i in ws._images)))
`, path.join(dir, f)));
    assert.deepEqual(read('pics-saved.xlsx'), [[2, 2, 40, 20], [4, 1, 30, 30]]);
    // Opened again: the file's picture is still protected, the editor's own can be moved, then deleted.
    const again = await readWorkbook({ name: 'pics-saved.xlsx', bytes: saved });
    assert.deepEqual(again.workbook.sheets[0].images.map((i) => [i.title, i.editable, i.anchor.cell]), [['Picture', false, 'C3'], ['파랑', true, 'E2']]);
    assert.equal(again.workbook.sheets[0].images[1].base64, blue);
    const doc = new SpreadDocument({ indexedDB: null });
    assert.ok((await doc.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(again.workbook) })).ok);
    const locked = await doc.handle({ id: 2, type: 'command', ops: [{ type: 'image.delete', sheet: 's1', id: 'img1' }], baseRevision: 0 });
    assert.match(locked.error, /원본 파일의 그림/);
    const moved = await doc.handle({ id: 3, type: 'command', ops: [{ type: 'image.move', sheet: 's1', id: 'img2', anchor: { cell: 'G9', width: 60 } }], baseRevision: 0 });
    assert.deepEqual(moved.result.operationResult.anchor, { cell: 'G9', xOffset: 5, yOffset: 0, width: 60, height: 30 });
    let snap = (await doc.handle({ id: 4, type: 'snapshot' })).result;
    const movedBytes = await blobBytes(await writeWorkbook(snap, again.source));
    writeFileSync(path.join(dir, 'pics-moved.xlsx'), movedBytes);
    assert.deepEqual(read('pics-moved.xlsx'), [[2, 2, 40, 20], [6, 8, 60, 30]]);
    assert.equal([...(await readZip(movedBytes)).keys()].filter((k) => k.includes('media/')).length, 2, 'the moved picture\'s old media part was dropped');
    assert.ok((await doc.handle({ id: 5, type: 'command', ops: [{ type: 'image.delete', sheet: 's1', id: 'img2' }], baseRevision: 1 })).ok);
    snap = (await doc.handle({ id: 6, type: 'snapshot' })).result;
    writeFileSync(path.join(dir, 'pics-gone.xlsx'), await blobBytes(await writeWorkbook(snap, again.source)));
    assert.deepEqual(read('pics-gone.xlsx'), [[2, 2, 40, 20]]);
  });

  test('charts: kind, title and series are read with the cells they name; LibreOffice\'s saved values too; a save keeps them', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, openpyxl
from openpyxl.chart import BarChart, LineChart, PieChart, Reference
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sales'
for row in [['q', 'east', 'west'], ['Q1', 3, 4], ['Q2', 5, 2], ['Q3', 7, 6]]: ws.append(row)
data = Reference(ws, min_col=2, max_col=3, min_row=1, max_row=4); cats = Reference(ws, min_col=1, min_row=2, max_row=4)
bar = BarChart(); bar.type = 'bar'; bar.title = '분기 매출'; bar.add_data(data, titles_from_data=True); bar.set_categories(cats); ws.add_chart(bar, 'E2')
line = LineChart(); line.add_data(data, titles_from_data=True); line.set_categories(cats); ws.add_chart(line, 'E20')
pie = PieChart(); pie.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True); pie.set_categories(cats); ws.add_chart(pie, 'N2')
wb.save(sys.argv[1])
`, path.join(dir, 'charts.xlsx'));
    const { workbook, source } = await readWorkbook(file('charts.xlsx'));
    const charts = workbook.sheets[0].charts;
    assert.deepEqual(charts.map((c) => [c.type, c.title, c.anchor.cell, c.series.length, c.editable]), [['bar', '분기 매출', 'E2', 2, true], ['line', '', 'E20', 2, true], ['pie', '', 'N2', 1, true]]);
    assert.deepEqual(charts[0].series[1], { name: null, categories: [], values: [], valuesRef: "'Sales'!$C$2:$C$4", categoriesRef: "'Sales'!$A$2:$A$4", nameRef: "'Sales'!C1" });
    if (SOFFICE) {
      const lo = path.join(dir, 'lo-charts');
      execFileSync(SOFFICE, [`-env:UserInstallation=file://${path.join(dir, 'lo-profile')}`, '--headless', '--convert-to', 'xlsx', '--outdir', lo, path.join(dir, 'charts.xlsx')], { stdio: 'ignore', timeout: 300000 });
      const theirs = (await readWorkbook({ name: 'charts.xlsx', bytes: new Uint8Array(readFileSync(path.join(lo, 'charts.xlsx'))) })).workbook.sheets[0].charts;
      assert.deepEqual(theirs[0].series.map((x) => [x.name, x.categories, x.values]), [['east', ['Q1', 'Q2', 'Q3'], [3, 5, 7]], ['west', ['Q1', 'Q2', 'Q3'], [4, 2, 6]]]);
    }
    const edited = await throughWorker(workbook, [[{ type: 'set', sheet: 's1', cell: 'B2', input: '9' }]]);
    const saved = await blobBytes(await writeWorkbook(edited, source));
    const drawing = [...source.entries.keys()].find((k) => /drawings\/drawing\d+\.xml$/.test(k));
    assert.ok(same((await readZip(saved)).get(drawing), source.entries.get(drawing)), 'the drawing part is kept as it was');
    assert.equal((await readWorkbook({ name: 'c.xlsx', bytes: saved })).workbook.sheets[0].charts.length, 3);
  });

  test('rows put in and taken out move a file\'s picture and chart as spreadsheet programs do; openpyxl and LibreOffice read the moved drawing', { skip: !WASM && 'kernel not built' }, async () => {
    // A picture spanning C3:E7 that sizes with its cells, and a column chart of B2:B4 at H2 that only moves.
    py(`
import sys, openpyxl
from openpyxl.drawing.image import Image
from openpyxl.drawing.spreadsheet_drawing import TwoCellAnchor, AnchorMarker
from openpyxl.chart import BarChart, Reference
from PIL import Image as P
P.new('RGB', (40, 20), (255, 0, 0)).save(sys.argv[2])
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sales'
for row in [['q', 'east'], ['Q1', 3], ['Q2', 5], ['Q3', 7]]: ws.append(row)
img = Image(sys.argv[2]); img.anchor = TwoCellAnchor(_from=AnchorMarker(col=2, row=2), to=AnchorMarker(col=4, row=6)); ws.add_image(img)
bar = BarChart(); bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True); bar.set_categories(Reference(ws, min_col=1, min_row=2, max_row=4)); ws.add_chart(bar, 'H2')
wb.save(sys.argv[1])
`, path.join(dir, 'moving.xlsx'), path.join(dir, 'moving.png'));
    const { workbook, source } = await readWorkbook(file('moving.xlsx'));
    const rows = (index, count, mode = 'insert') => [{ type: 'sheet.structure', sheet: 's1', axis: 'row', index, count, mode }];
    const read = (bytes, name) => {
      writeFileSync(path.join(dir, name), bytes);
      return JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Sales']
pic = ws._images[0].anchor; ch = ws._charts[0]
print(json.dumps({'picture': [pic._from.row, pic.to.row], 'chart': ch.anchor._from.row,
  'refs': [ch.series[0].val.numRef.f, ch.series[0].cat.numRef.f if ch.series[0].cat.numRef else ch.series[0].cat.strRef.f], 'A5': ws['A5'].value}))
`, path.join(dir, name)));
    };
    // Two rows above both move both down; a row put in inside the picture makes it taller and the
    // chart's data longer; deleting the rows of the picture's top shortens it and leaves the chart
    // without its data, as Excel does.
    const cases = [
      { ops: [rows(2, 2)], picture: [4, 8], chart: 3, refs: ["'Sales'!$B$4:$B$6", "'Sales'!$A$4:$A$6"], A5: 'Q2' },
      { ops: [rows(2, 2), rows(6, 1)], picture: [4, 9], chart: 3, refs: ["'Sales'!$B$4:$B$7", "'Sales'!$A$4:$A$7"], A5: 'Q2' },
      { ops: [rows(1, 4, 'delete')], picture: [0, 2], chart: 0, refs: ["'Sales'!#REF!", "'Sales'!#REF!"], A5: null },
    ];
    for (const [i, c] of cases.entries()) {
      const edited = await throughWorker(workbook, c.ops);
      const saved = await blobBytes(await writeWorkbook(edited, source));
      const got = read(saved, `moving-${i}.xlsx`);
      assert.deepEqual(got, { picture: c.picture, chart: c.chart, refs: c.refs, A5: c.A5 }, `case ${i}`);
      if (i === 0) {
        // Opened again, the editor puts them where the model had them.
        const again = (await readWorkbook({ name: 'm.xlsx', bytes: saved })).workbook.sheets[0];
        assert.deepEqual([again.images[0].anchor, again.charts[0].anchor.cell], [edited.sheets[0].images[0].anchor, 'H4']);
        if (SOFFICE) {
          const lo = path.join(dir, 'lo-moving');
          execFileSync(SOFFICE, [`-env:UserInstallation=file://${path.join(dir, 'lo-profile')}`, '--headless', '--convert-to', 'xlsx', '--outdir', lo, path.join(dir, 'moving-0.xlsx')], { stdio: 'ignore', timeout: 300000 });
          const theirs = (await readWorkbook({ name: 'x.xlsx', bytes: new Uint8Array(readFileSync(path.join(lo, 'moving-0.xlsx'))) })).workbook.sheets[0];
          assert.deepEqual(theirs.charts[0].series.map((x) => [x.categories, x.values]), [[['Q1', 'Q2', 'Q3'], [3, 5, 7]]], 'LibreOffice finds the chart\'s data in its new rows');
          assert.deepEqual([theirs.images.length, theirs.charts[0].anchor.cell], [1, 'H4']);
        }
      }
    }
  });

  test('a print page is read from the file and saved as its page setup, margins, options and names; openpyxl reads it', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'
for r in range(1, 30): ws.append([r, r * 2, r * 3])
ws.page_setup.orientation = 'landscape'; ws.print_area = 'A1:B10'
other = wb.create_sheet('Other'); other['A1'] = 1
wb.save(sys.argv[1])
`, path.join(dir, 'print.xlsx'));
    const { workbook, source } = await readWorkbook(file('print.xlsx'));
    assert.deepEqual([workbook.sheets[0].printLayout.range, workbook.sheets[0].printLayout.orientation, workbook.sheets[0].printLayout.paper], ['A1:B10', 'landscape', 'A4']);
    const layout = { range: 'A1:C29', titleRows: '1:1', paper: 'A3', orientation: 'portrait', marginsMm: { left: 10, top: 25.4 }, fitToWidth: 1, fitToHeight: 0, horizontalCentered: true };
    const read = (name) => JSON.parse(py(`
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1]); ws = wb.worksheets[int(sys.argv[2])]; p = ws.page_setup
area = ws.print_area if isinstance(ws.print_area, str) else ','.join(ws.print_area)
print(json.dumps([p.orientation, int(p.paperSize), int(p.fitToWidth), int(p.fitToHeight), bool(ws.sheet_properties.pageSetUpPr.fitToPage), area.split('!')[-1], ws.print_title_rows,
  round(ws.page_margins.left * 25.4, 2), round(ws.page_margins.top * 25.4, 2), bool(ws.print_options.horizontalCentered)]))
`, path.join(dir, name), '1'));
    const want = ['portrait', 8, 1, 0, true, '$A$1:$C$29', '$1:$1', 10, 25.4, true];
    // On a file's sheet (the names of the other sheet untouched) and in a new workbook.
    const edited = await throughWorker(workbook, [[{ type: 'sheet.printLayout', sheet: 's2', layout }]]);
    writeFileSync(path.join(dir, 'print-saved.xlsx'), await blobBytes(await writeWorkbook(edited, source)));
    assert.deepEqual(read('print-saved.xlsx'), want);
    assert.match(py(`
import sys, openpyxl
print(openpyxl.load_workbook(sys.argv[1])['Data'].print_area)`, path.join(dir, 'print-saved.xlsx')), /\$A\$1:\$B\$10/);
    const fresh = await throughWorker({ name: 'n.xlsx', sheets: [{ id: 'a', name: 'One', cells: {} }, { id: 'b', name: 'Other', cells: {} }] }, [[{ type: 'sheet.printLayout', sheet: 'b', layout }]]);
    writeFileSync(path.join(dir, 'print-new.xlsx'), await blobBytes(await writeWorkbook(fresh, null)));
    assert.deepEqual(read('print-new.xlsx'), want);
    // Refused: what a file could not hold.
    for (const bad of [{ paper: 'A0' }, { orientation: 'up' }, { marginsMm: { left: 61 } }, { range: 'A1:' }, { titleRows: '3:1' }]) {
      const doc = new SpreadDocument({ indexedDB: null });
      await doc.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(workbook) });
      const answer = await doc.handle({ id: 2, type: 'command', ops: [{ type: 'sheet.printLayout', sheet: 's1', layout: bad }], baseRevision: 0 });
      assert.equal(answer.ok, false, JSON.stringify(bad));
    }
  });

  test('a page header and footer are read with their codes and give each page its texts', async () => {
    py(`
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'; ws['A1'] = 1
ws.oddHeader.left.text = '&A'; ws.oddHeader.right.text = 'Page &P of &N'; ws.oddFooter.center.text = '&F &D'
ws.oddFooter.center.font = 'Arial,Bold'; ws.oddFooter.center.size = 9
wb.save(sys.argv[1])
`, path.join(dir, 'furniture.xlsx'));
    const { workbook } = await readWorkbook(file('furniture.xlsx'));
    const { header, footer } = workbook.sheets[0].printLayout;
    const now = new Date(2026, 0, 5, 9, 7);
    const at = { page: 2, pages: 3, file: 'book.xlsx', sheet: 'Data', now };
    assert.deepEqual(headerFooterText(header, at), { left: 'Data', center: '', right: 'Page 2 of 3' });
    assert.deepEqual(headerFooterText(footer, at), { left: '', center: 'book.xlsx 2026-01-05', right: '' });
    // [code, what each section shows]
    const cases = [
      ['plain', { left: '', center: 'plain', right: '' }],
      ['&L&B&"Times New Roman,Italic"&12Left&RA && B', { left: 'Left', center: '', right: 'A & B' }],
      ['&C&P+1 / &N&K00FF00 &T', { left: '', center: '3 / 3 09:07', right: '' }],
      ['&Rend&', { left: '', center: '', right: 'end' }],
    ];
    for (const [code, want] of cases) assert.deepEqual(headerFooterText(code, at), want, code);
  });

  test('a chart made in the editor is saved as a chart part other programs read, reopens editable, changes in place and goes', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sales'
for row in [['q', 'east', 'west'], ['Q1', 3, 4], ['Q2', 5, 2]]: ws.append(row)
wb.save(sys.argv[1])
`, path.join(dir, 'made.xlsx'));
    const { workbook, source } = await readWorkbook(file('made.xlsx'));
    const create = { type: 'chart.create', sheet: 's1', chart: { type: 'column', title: '매출', range: 'A1:C3', anchor: { cell: 'E2', width: 480, height: 288 } } };
    const read = (bytes, name) => {
      writeFileSync(path.join(dir, name), bytes);
      return JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Sales']
print(json.dumps([[type(c).__name__, c.anchor._from.col, c.anchor._from.row, [s.val.numRef.f for s in c.series], [s.tx.strRef.f for s in c.series]] for c in ws._charts]))
`, path.join(dir, name)));
    };
    const made = await throughWorker(workbook, [[create]]);
    assert.deepEqual(made.sheets[0].charts.map((c) => [c.id, c.editable, c.series.length]), [['chart1', true, 2]]);
    const saved = await blobBytes(await writeWorkbook(made, source));
    assert.deepEqual(read(saved, 'made-1.xlsx'), [['BarChart', 4, 1, ["'Sales'!$B$2:$B$3", "'Sales'!$C$2:$C$3"], ["'Sales'!$B$1", "'Sales'!$C$1"]]]);
    // A new workbook holds the same chart.
    const fresh = await throughWorker({ name: 'n.xlsx', sheets: [{ id: 's1', name: 'Sales', cells: workbook.sheets[0].cells }] }, [[create]]);
    assert.deepEqual(read(await blobBytes(await writeWorkbook(fresh, null)), 'made-new.xlsx').map((c) => c[0]), ['BarChart']);
    if (SOFFICE) {
      const lo = path.join(dir, 'lo-made');
      execFileSync(SOFFICE, [`-env:UserInstallation=file://${path.join(dir, 'lo-profile')}`, '--headless', '--convert-to', 'xlsx', '--outdir', lo, path.join(dir, 'made-1.xlsx')], { stdio: 'ignore', timeout: 300000 });
      const theirs = (await readWorkbook({ name: 'x.xlsx', bytes: new Uint8Array(readFileSync(path.join(lo, 'made-1.xlsx'))) })).workbook.sheets[0].charts;
      assert.deepEqual(theirs.map((c) => [c.type, c.title, c.series.map((x) => [x.name, x.categories, x.values])]), [['column', '매출', [['east', ['Q1', 'Q2'], [3, 5]], ['west', ['Q1', 'Q2'], [4, 2]]]]]);
    }
    // Opened again the chart is the editor's: a line chart in place, then gone; the package keeps one chart part, then none.
    const again = await readWorkbook({ name: 'made-1.xlsx', bytes: saved });
    assert.deepEqual(again.workbook.sheets[0].charts.map((c) => [c.type, c.title, c.editable]), [['column', '매출', true]]);
    const line = await throughWorker(again.workbook, [[{ type: 'chart.update', sheet: 's1', id: 'chart1', chart: { type: 'line', range: 'A1:B3' } }]]);
    const lineBytes = await blobBytes(await writeWorkbook(line, again.source));
    assert.deepEqual(read(lineBytes, 'made-2.xlsx'), [['LineChart', 4, 1, ["'Sales'!$B$2:$B$3"], ["'Sales'!$B$1"]]]);
    assert.equal([...(await readZip(lineBytes)).keys()].filter((k) => k.includes('charts/')).length, 1);
    const gone = await throughWorker(again.workbook, [[{ type: 'chart.delete', sheet: 's1', id: 'chart1' }]]);
    const goneBytes = await blobBytes(await writeWorkbook(gone, again.source));
    assert.deepEqual(read(goneBytes, 'made-3.xlsx'), []);
    assert.equal([...(await readZip(goneBytes)).keys()].filter((k) => k.includes('charts/')).length, 0);
    assert.doesNotMatch(new TextDecoder().decode((await readZip(goneBytes)).get('[Content_Types].xml')), /chartKova/);
  });

  test('a file\'s own chart is moved, sized, retitled and deleted; openpyxl and LibreOffice read the result', { skip: !WASM && 'kernel not built' }, async () => {
    // Two column charts: openpyxl writes one-cell anchors; LibreOffice's copy of the file has two-cell ones.
    py(`
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sales'
for row in [['q', 'east'], ['Q1', 3], ['Q2', 5]]: ws.append(row)
for at in ('D2', 'D20'):
    bar = BarChart(); bar.title = 'east'; bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True); bar.set_categories(Reference(ws, min_col=1, min_row=2, max_row=3)); ws.add_chart(bar, at)
wb.save(sys.argv[1])
`, path.join(dir, 'own-charts.xlsx'));
    const books = [['openpyxl', file('own-charts.xlsx')]];
    if (SOFFICE) {
      const lo = path.join(dir, 'lo-own');
      execFileSync(SOFFICE, [`-env:UserInstallation=file://${path.join(dir, 'lo-profile')}`, '--headless', '--convert-to', 'xlsx', '--outdir', lo, path.join(dir, 'own-charts.xlsx')], { stdio: 'ignore', timeout: 300000 });
      books.push(['LibreOffice', { name: 'own-charts.xlsx', bytes: new Uint8Array(readFileSync(path.join(lo, 'own-charts.xlsx'))) }]);
    }
    const read = (bytes, name) => {
      writeFileSync(path.join(dir, name), bytes);
      return JSON.parse(py(`
import sys, json, openpyxl
from openpyxl.utils.units import EMU_to_pixels as px
ws = openpyxl.load_workbook(sys.argv[1])['Sales']
def box(a):
    f = a._from
    if type(a).__name__ == 'OneCellAnchor': return [f.col, f.row, px(f.colOff), px(f.rowOff), px(a.ext.width), px(a.ext.height)]
    return [f.col, f.row, px(f.colOff), px(f.rowOff), a.to.col, a.to.row, px(a.to.colOff), px(a.to.rowOff)]
def title(c):
    return ''.join(r.t for p in c.title.tx.rich.p for r in (p.r or [])) if c.title and c.title.tx and c.title.tx.rich else None
print(json.dumps([[box(c.anchor), title(c)] for c in ws._charts]))
`, path.join(dir, name)));
    };
    const update = (chart) => [{ type: 'chart.update', sheet: 's1', id: 'chart1', chart }];
    for (const [who, src] of books) {
      const { workbook, source } = await readWorkbook(src);
      const [first, second] = workbook.sheets[0].charts;
      assert.ok(first.editable && first.imported, `${who}: a file's chart can be edited`);
      const kept = read(source.original, `own-${who}-0.xlsx`)[1];
      // Moved to H5 with 10 px into the cell; then sized to 400 × 240 (72 px columns, 22 px rows: 5.55 columns, 10.9 rows).
      const moved = await throughWorker(workbook, [update({ anchor: { cell: 'H5', xOffset: 10, yOffset: 4 } })]);
      assert.deepEqual(moved.sheets[0].charts[0].anchor.cell, 'H5', who);
      let got = read(await blobBytes(await writeWorkbook(moved, source)), `own-${who}-1.xlsx`);
      assert.deepEqual(got[0][0].slice(0, 4), [7, 4, 10, 4], `${who}: moved`);
      assert.deepEqual(got[1], kept, `${who}: the other chart stays`);
      const sized = await throughWorker(workbook, [update({ anchor: { cell: 'H5', xOffset: 0, yOffset: 0, width: 400, height: 240 } })]);
      const sizedBytes = await blobBytes(await writeWorkbook(sized, source));
      got = read(sizedBytes, `own-${who}-2.xlsx`);
      if (first.frame.kind === 'oneCellAnchor') assert.deepEqual(got[0][0], [7, 4, 0, 0, 400, 240], `${who}: sized`);
      else assert.ok(got[0][0][4] > 7 && got[0][0][5] > 4, `${who}: sized ${JSON.stringify(got[0][0])}`);
      const box = (await readWorkbook({ name: 'x.xlsx', bytes: sizedBytes })).workbook.sheets[0].charts[0].anchor;
      assert.deepEqual([box.cell, Math.round(box.width), Math.round(box.height)], ['H5', 400, 240], who);
      // A new title writes the chart part anew; reopened, the chart is still the file's and still editable.
      const titled = await throughWorker(workbook, [update({ title: '동부 매출' })]);
      const titledBytes = await blobBytes(await writeWorkbook(titled, source));
      got = read(titledBytes, `own-${who}-3.xlsx`);
      assert.deepEqual([got[0][1], got[1]], ['동부 매출', kept], who);
      const again = (await readWorkbook({ name: 'x.xlsx', bytes: titledBytes })).workbook.sheets[0].charts[0];
      assert.deepEqual([again.title, again.type, again.editable, again.series[0].valuesRef], ['동부 매출', 'column', true, first.series[0].valuesRef], who);
      // Deleted: its anchor, relationship and parts leave the package; the other chart stays whole.
      const gone = await throughWorker(workbook, [[{ type: 'chart.delete', sheet: 's1', id: 'chart1' }]]);
      const goneBytes = await blobBytes(await writeWorkbook(gone, source));
      assert.deepEqual(read(goneBytes, `own-${who}-4.xlsx`), [kept], who);
      const parts = await readZip(goneBytes);
      assert.ok(!parts.has(first.part) && parts.has(second.part), who);
      assert.ok(!new TextDecoder().decode(parts.get('[Content_Types].xml')).includes(`/${first.part}"`), who);
      if (SOFFICE && who === 'openpyxl') {
        const lo = path.join(dir, 'lo-own-saved');
        execFileSync(SOFFICE, [`-env:UserInstallation=file://${path.join(dir, 'lo-profile')}`, '--headless', '--convert-to', 'xlsx', '--outdir', lo, path.join(dir, `own-${who}-2.xlsx`), path.join(dir, `own-${who}-4.xlsx`)], { stdio: 'ignore', timeout: 300000 });
        const theirs = (name) => readWorkbook({ name: 'x.xlsx', bytes: new Uint8Array(readFileSync(path.join(lo, name))) }).then((r) => r.workbook.sheets[0].charts);
        // LibreOffice measures with its own column widths: the sized chart is where it was put and
        // smaller than the untouched one (567 × 283 px as openpyxl made it).
        const [sizedThere, untouched] = (await theirs(`own-${who}-2.xlsx`)).map((c) => c.anchor);
        assert.equal(sizedThere.cell, 'H5', 'LibreOffice puts the sized chart where it was put');
        assert.ok(sizedThere.width < untouched.width && sizedThere.height < untouched.height, JSON.stringify([sizedThere, untouched]));
        assert.equal((await theirs(`own-${who}-4.xlsx`)).length, 1, 'LibreOffice finds one chart after the delete');
      }
    }
    // A file's chart keeps its number of series.
    const { workbook } = await readWorkbook(books[0][1]);
    const doc = new SpreadDocument({ indexedDB: null });
    await doc.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(workbook) });
    const refused = await doc.handle({ id: 2, type: 'command', ops: update({ range: 'A1:C3' }), baseRevision: 0 });
    assert.equal(refused.ok, false);
    assert.equal(doc.revision, 0);
  });

  test('tables and pivot tables are read and guarded; a save keeps their parts as they were', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, zipfile, openpyxl
from openpyxl.worksheet.table import Table, TableStyleInfo
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'
for row in [['item', 'qty'], ['pen', 3], ['ink', 5]]: ws.append(row)
t = Table(displayName='Stock', ref='A1:B3'); t.tableStyleInfo = TableStyleInfo(name='TableStyleMedium2', showRowStripes=True); ws.add_table(t)
ws['E1'] = 'item'; ws['F1'] = 'qty'; ws['E2'] = 'ink'; ws['F2'] = 5
wb.save(sys.argv[1])
# A pivot table's output at E1:F2, as its part says (the parts other programs need stay out of this check).
src = zipfile.ZipFile(sys.argv[1]); parts = {n: src.read(n) for n in src.namelist()}
parts['xl/pivotTables/pivotTable1.xml'] = b'<?xml version="1.0" encoding="UTF-8"?><pivotTableDefinition xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" name="Sums" cacheId="1" dataCaption="Values"><location ref="E1:F2" firstHeaderRow="1" firstDataRow="1" firstDataCol="1"/></pivotTableDefinition>'
rels = parts['xl/worksheets/_rels/sheet1.xml.rels'].decode()
parts['xl/worksheets/_rels/sheet1.xml.rels'] = rels.replace('</Relationships>', '<Relationship Id="rIdPivot" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable" Target="../pivotTables/pivotTable1.xml"/></Relationships>').encode()
out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
for n, b in parts.items(): out.writestr(n, b)
out.close()
`, path.join(dir, 'tables.xlsx'));
    const { workbook, source } = await readWorkbook(file('tables.xlsx'));
    const sheet = workbook.sheets[0];
    assert.deepEqual(sheet.tables.map((t) => [t.name, t.ref, t.header, t.style, t.stripes, t.columns]), [['Stock', 'A1:B3', true, 'TableStyleMedium2', true, ['item', 'qty']]]);
    assert.deepEqual(sheet.pivots.map((p) => [p.name, p.output]), [['Sums', 'E1:F2']]);
    const doc = new SpreadDocument({ indexedDB: null });
    assert.ok((await doc.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(workbook) })).ok);
    for (const [cell, message] of [['B1', /표 머리글/], ['F2', /피벗 결과 셀/]]) {
      const refused = await doc.handle({ id: 2, type: 'command', ops: [{ type: 'set', sheet: 's1', cell, input: '9' }], baseRevision: 0 });
      assert.match(refused.error, message);
    }
    assert.ok((await doc.handle({ id: 3, type: 'command', ops: [{ type: 'set', sheet: 's1', cell: 'B2', input: '4' }], baseRevision: 0 })).ok);
    const snap = (await doc.handle({ id: 4, type: 'snapshot' })).result;
    const saved = await readZip(await blobBytes(await writeWorkbook(snap, source)));
    for (const part of ['xl/tables/table1.xml', 'xl/pivotTables/pivotTable1.xml']) assert.ok(same(saved.get(part), source.entries.get(part)), part);
    const back = (await readWorkbook({ name: 't.xlsx', bytes: await blobBytes(await writeWorkbook(snap, source)) })).workbook.sheets[0];
    assert.deepEqual([back.tables[0].ref, back.pivots[0].output, back.cells.B2.v], ['A1:B3', 'E1:F2', 4]);
  });

  test('rows and columns put in or taken out move tables and pivot tables, refusing what would break them; openpyxl reads the moved table', { skip: !WASM && 'kernel not built' }, async () => {
    // A table at A1:B4 and a pivot table at E1:F2 whose cache reads Data!A1:B4.
    py(`
import sys, zipfile, openpyxl
from openpyxl.worksheet.table import Table, TableStyleInfo
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'
for row in [['item', 'qty'], ['pen', 3], ['ink', 5], ['cap', 2]]: ws.append(row)
t = Table(displayName='Stock', ref='A1:B4'); t.tableStyleInfo = TableStyleInfo(name='TableStyleMedium2', showRowStripes=True); ws.add_table(t)
ws['E1'] = 'item'; ws['F1'] = 'qty'; ws['E2'] = 'ink'; ws['F2'] = 5
wb.save(sys.argv[1])
src = zipfile.ZipFile(sys.argv[1]); parts = {n: src.read(n) for n in src.namelist()}
main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'; rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
parts['xl/pivotTables/pivotTable1.xml'] = ('<?xml version="1.0" encoding="UTF-8"?><pivotTableDefinition xmlns="%s" name="Sums" cacheId="1" dataCaption="Values"><location ref="E1:F2" firstHeaderRow="1" firstDataRow="1" firstDataCol="1"/></pivotTableDefinition>' % main).encode()
parts['xl/pivotTables/_rels/pivotTable1.xml.rels'] = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/pivotCacheDefinition" Target="../pivotCache/pivotCacheDefinition1.xml"/></Relationships>' % rel).encode()
parts['xl/pivotCache/pivotCacheDefinition1.xml'] = ('<?xml version="1.0" encoding="UTF-8"?><pivotCacheDefinition xmlns="%s"><cacheSource type="worksheet"><worksheetSource ref="A1:B4" sheet="Data"/></cacheSource><cacheFields count="0"/></pivotCacheDefinition>' % main).encode()
rels = parts['xl/worksheets/_rels/sheet1.xml.rels'].decode()
parts['xl/worksheets/_rels/sheet1.xml.rels'] = rels.replace('</Relationships>', '<Relationship Id="rIdPivot" Type="%s/pivotTable" Target="../pivotTables/pivotTable1.xml"/></Relationships>' % rel).encode()
parts['xl/workbook.xml'] = parts['xl/workbook.xml'].decode().replace('</workbook>', '<pivotCaches><pivotCache xmlns:r="%s" cacheId="1" r:id="rIdCache"/></pivotCaches></workbook>' % rel).encode()
parts['xl/_rels/workbook.xml.rels'] = parts['xl/_rels/workbook.xml.rels'].decode().replace('</Relationships>', '<Relationship Id="rIdCache" Type="%s/pivotCacheDefinition" Target="pivotCache/pivotCacheDefinition1.xml"/></Relationships>' % rel).encode()
ct = 'application/vnd.openxmlformats-officedocument.spreadsheetml.'
parts['[Content_Types].xml'] = parts['[Content_Types].xml'].decode().replace('</Types>', '<Override PartName="/xl/pivotTables/pivotTable1.xml" ContentType="%spivotTable+xml"/><Override PartName="/xl/pivotCache/pivotCacheDefinition1.xml" ContentType="%spivotCacheDefinition+xml"/></Types>' % (ct, ct)).encode()
out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
for n, b in parts.items(): out.writestr(n, b)
out.close()
`, path.join(dir, 'moves.xlsx'));
    const { workbook, source } = await readWorkbook(file('moves.xlsx'));
    assert.deepEqual(workbook.sheets[0].pivots[0].source, { sheet: 'Data', ref: 'A1:B4', part: 'xl/pivotCache/pivotCacheDefinition1.xml' });
    const move = (axis, index, count, mode = 'insert') => ({ type: 'sheet.structure', sheet: 's1', axis, index, count, mode });
    // [what, operation, table, pivot output, pivot source] or [what, operation, refusal].
    const cases = [
      ['two rows above both', move('row', 1, 2), 'A3:B6', 'E3:F4', 'A3:B6'],
      ['a row inside the table, below the pivot', move('row', 3, 1), 'A1:B5', 'E1:F2', 'A1:B5'],
      ['a data row deleted', move('row', 3, 1, 'delete'), 'A1:B3', 'E1:F2', 'A1:B3'],
      ['a column before both', move('column', 1, 1), 'B1:C4', 'F1:G2', 'B1:C4'],
      ['a column after the table, inside the pivot', move('column', 6, 1), /피벗 테이블\(Sums\)/],
      ['a column inside the table', move('column', 2, 1), /표\(Stock\) 안에서는 열을/],
      ['the header row deleted', move('row', 1, 1, 'delete'), /머리글 행/],
      ['every data row deleted', move('row', 2, 3, 'delete'), /마지막 데이터 행/],
      ['a row through the pivot', move('row', 2, 1), /피벗 테이블\(Sums\)/],
    ];
    const read = (name) => JSON.parse(py(`
import sys, json, zipfile, re, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Data']; t = ws.tables['Stock']; z = zipfile.ZipFile(sys.argv[1])
loc = re.search(r'<location ref="([^"]+)"', z.read('xl/pivotTables/pivotTable1.xml').decode()).group(1)
src = re.search(r'<worksheetSource ref="([^"]+)"', z.read('xl/pivotCache/pivotCacheDefinition1.xml').decode()).group(1)
print(json.dumps([t.ref, t.autoFilter.ref if t.autoFilter else None, loc, src, ws['A2'].value]))
`, path.join(dir, name)));
    for (const [what, op, ...want] of cases) {
      const doc = new SpreadDocument({ indexedDB: null });
      assert.ok((await doc.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(workbook) })).ok);
      const answer = await doc.handle({ id: 2, type: 'command', ops: [op], baseRevision: 0 });
      if (want[0] instanceof RegExp) {
        assert.match(answer.error ?? '', want[0], what);
        assert.equal(doc.revision, 0, what);
        continue;
      }
      assert.ok(answer.ok, `${what}: ${answer.error}`);
      const snap = (await doc.handle({ id: 3, type: 'snapshot' })).result;
      const [table, output, from] = want;
      assert.deepEqual([snap.sheets[0].tables[0].ref, snap.sheets[0].pivots[0].output, snap.sheets[0].pivots[0].source.ref], [table, output, from], what);
      const name = `moves-${cases.findIndex((c) => c[0] === what)}.xlsx`;
      writeFileSync(path.join(dir, name), await blobBytes(await writeWorkbook(snap, source)));
      const got = read(name);
      assert.deepEqual(got.slice(0, 4), [table, table, output, from], what);
    }
  });

  test('a picture inserted into a new workbook is saved in a package openpyxl reads', { skip: !WASM && 'kernel not built' }, async () => {
    py("import sys\nfrom PIL import Image\nImage.new('RGB', (10, 10), (0, 0, 255)).save(sys.argv[1])", path.join(dir, 'blue2.png'));
    const blue = readFileSync(path.join(dir, 'blue2.png')).toString('base64');
    const fresh = { name: 'n.xlsx', sheets: [{ id: 's1', name: 'Sheet1', cells: { A1: { v: 1 } } }] };
    const edited = await throughWorker(fresh, [[{ type: 'image.create', sheet: 's1', image: { mime: 'image/png', base64: blue, title: 'b', anchor: { cell: 'B2', width: 10, height: 10 } } }]]);
    writeFileSync(path.join(dir, 'new-pic.xlsx'), await blobBytes(await writeWorkbook(edited, null)));
    assert.equal(py(`
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print([i.anchor._from.col for i in ws._images], ws['A1'].value)
`, path.join(dir, 'new-pic.xlsx')).trim(), '[1] 1');
  });

  test('notes and hyperlinks are written into source and new packages alike', { skip: !WASM && 'kernel not built' }, async () => {
    const ops = [[{ type: 'comment.set', sheet: 's1', cell: 'B2', text: '메모 내용', author: 'Kim' }],
      [{ type: 'hyperlink.set', sheet: 's1', cell: 'A1', target: 'https://example.com/x?a=1&b=2' }],
      [{ type: 'hyperlink.set', sheet: 's1', cell: 'A2', target: '#Other!A1' }]];
    const { workbook, source } = await readWorkbook(file('basic.xlsx'));
    const fresh = { name: 'n.xlsx', sheets: [{ id: 's1', name: 'S', cells: {} }, { id: 's2', name: 'Other', cells: {} }] };
    for (const [name, book, src] of [['notes-source.xlsx', workbook, source], ['notes-new.xlsx', fresh, null]]) {
      const state = await throughWorker(book, ops);
      writeFileSync(path.join(dir, name), await blobBytes(await writeWorkbook(state, src)));
      const out = JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([ws['B2'].comment.text, ws['B2'].comment.author, ws['A1'].hyperlink.target, ws['A2'].hyperlink.location]))
`, path.join(dir, name)));
      assert.deepEqual(out, ['메모 내용', 'Kim', 'https://example.com/x?a=1&b=2', 'Other!A1'], name);
    }
    const unsafe = new SpreadDocument({ indexedDB: null });
    await unsafe.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(fresh) });
    const refused = await unsafe.handle({ id: 2, type: 'command', ops: [{ type: 'hyperlink.set', sheet: 's1', cell: 'A1', target: 'javascript:alert(1)' }], baseRevision: 0 });
    assert.equal(refused.error, '링크는 http(s), mailto, tel 주소나 문서 안의 위치만 쓸 수 있습니다.');
  });

  test('authored conditional formats are written; removing an imported rule drops only that rule', { skip: !WASM && 'kernel not built' }, async () => {
    const cfOps = [[{ type: 'conditionalFormat.add', sheet: 's1', ranges: ['A1:A5'], rule: { type: 'cellIs', operator: 'greaterThan', formulas: ['15'] }, style: { bold: true, fill: '#ff0000' } }],
      [{ type: 'conditionalFormat.add', sheet: 's1', ranges: ['B1:B5'], rule: { type: 'containsText', text: '한' }, style: { color: '#0000ff' } }]];
    const { workbook, source } = await readWorkbook(file('basic.xlsx'));
    const state = await throughWorker(workbook, cfOps);
    assert.deepEqual(state.sheets[0].cells.A2.effectiveStyle, { bold: true, fill: '#ff0000' });
    assert.equal(state.sheets[0].cells.A1.effectiveStyle, undefined);
    const first = await blobBytes(await writeWorkbook(state, source));
    const again = await readWorkbook({ name: 'cf.xlsx', bytes: first });
    assert.deepEqual(again.workbook.sheets[0].conditionalFormats.map((r) => [r.rule.type, r.style, !!r.unsupported]), [['cellIs', { bold: true, fill: '#ff0000' }, false], ['containsText', { color: '#0000ff' }, false]]);
    const removed = await throughWorker(again.workbook, [[{ type: 'conditionalFormat.remove', sheet: 's1', ids: ['imported_0_0'] }]]);
    writeFileSync(path.join(dir, 'cf.xlsx'), await blobBytes(await writeWorkbook(removed, again.source)));
    const rules = JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[str(k.sqref), [[r.type, r.dxf.font.color.rgb] for r in v]] for k, v in ws.conditional_formatting._cf_rules.items()]))
`, path.join(dir, 'cf.xlsx')));
    assert.deepEqual(rules, [['B1:B5', [['containsText', 'FF0000FF']]]]);
  });

  // B1:B100 as Excel writes a filled-down formula: the text once in B1, the other cells naming it.
  const SHARED = String.raw`
import sys, re, zipfile, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Sheet1'
for r in range(1, 101):
    ws.cell(r, 1, r)
    ws.cell(r, 2, f'=A{r}*2')
wb.save(sys.argv[1])
src = zipfile.ZipFile(sys.argv[1])
parts = {n: src.read(n) for n in src.namelist()}
def cell(m):
    r = int(m.group(2))
    f = f'<f t="shared" ref="B1:B100" si="0">A1*2</f>' if r == 1 else '<f t="shared" si="0"/>'
    return f'<c r="B{r}"{m.group(3)}>{f}<v>{2 * r}</v></c>'
sheet = parts['xl/worksheets/sheet1.xml'].decode()
sheet, n = re.subn(r'<c r="(B)(\d+)"([^>]*)><f>A\d+\*2</f><v\s*/?>(?:</v>)?</c>', cell, sheet)
assert n == 100, n
parts['xl/worksheets/sheet1.xml'] = sheet.encode()
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as out:
    for name, data in parts.items():
        out.writestr(name, data)
`;

  test('editing or clearing any cell of a shared formula keeps the other cells\' formulas; openpyxl reads them', { skip: !WASM && 'kernel not built' }, async () => {
    py(SHARED, path.join(dir, 'shared.xlsx'));
    const read = `
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1])['Sheet1']; v = openpyxl.load_workbook(sys.argv[1], data_only=True)['Sheet1']
print(json.dumps({r: [f[r].value, v[r].value] for r in ('B1', 'B2', 'B3', 'B50', 'B100')}))
`;
    const base = JSON.parse(py(read, path.join(dir, 'shared.xlsx')));
    assert.deepEqual(base.B2, ['=A2*2', 4], 'the fixture is a shared formula openpyxl expands');
    const cases = [
      ['the first cell gets another formula', 'B1', '=A1*3', { B1: ['=A1*3', 3] }],
      ['the first cell is cleared', 'B1', '', { B1: [null, null] }],
      ['a cell inside the block gets a value', 'B50', '7', { B50: [7, 7] }],
    ];
    for (const [name, ref, input, changed] of cases) {
      const { workbook, source } = await readWorkbook(file('shared.xlsx'));
      const edited = await throughWorker(workbook, [[{ type: 'set', sheet: 's1', cell: ref, input }]]);
      const blob = await writeWorkbook(edited, source);
      assert.equal(getLastSaveAudit().status, 'round-trip-verified', name);
      writeFileSync(path.join(dir, 'shared-saved.xlsx'), await blobBytes(blob));
      assert.deepEqual(JSON.parse(py(read, path.join(dir, 'shared-saved.xlsx'))), { ...base, ...changed }, name);
    }
  });

  // A ten-row fill in B (one shared formula) beside an array formula over C1:C3, as Excel writes them.
  const BLOCKS = String.raw`
import sys, re, zipfile, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Sheet1'
for r in range(1, 11):
    ws.cell(r, 1, r)
    ws.cell(r, 2, f'=A{r}*2')
wb.save(sys.argv[1])
src = zipfile.ZipFile(sys.argv[1])
parts = {n: src.read(n) for n in src.namelist()}
def cell(m):
    r = int(m.group(1))
    f = '<f t="shared" ref="B1:B10" si="0">A1*2</f>' if r == 1 else '<f t="shared" si="0"/>'
    arr = ('<c r="C1"><f t="array" ref="C1:C3">A1:A3*2</f><v>2</v></c>' if r == 1 else f'<c r="C{r}"><v>{2 * r}</v></c>') if r <= 3 else ''
    return f'<c r="B{r}"{m.group(2)}>{f}<v>{2 * r}</v></c>{arr}'
sheet, n = re.subn(r'<c r="B(\d+)"([^>]*)><f>A\d+\*2</f><v\s*/?>(?:</v>)?</c>', cell, parts['xl/worksheets/sheet1.xml'].decode())
assert n == 10, n
parts['xl/worksheets/sheet1.xml'] = sheet.encode()
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as out:
    for name, data in parts.items():
        out.writestr(name, data)
`;

  test('shared and array formulas: their ranges follow inserted and deleted rows and edits; openpyxl reads every formula', { skip: !WASM && 'kernel not built' }, async () => {
    py(BLOCKS, path.join(dir, 'blocks.xlsx'));
    const read = `
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1])['Sheet1']
print(json.dumps([f.cell(r, 2).value for r in range(1, 12)]))
`;
    const fill = (rows) => rows.map((r) => (r === null ? null : `=A${r}*2`));
    const cases = [
      // [what, ops, column B as openpyxl reads it, B1's shared range (null: no longer shared), C1's array formula (null: a plain one)]
      ['a row inserted inside the fill', [{ type: 'sheet.structure', sheet: 's1', axis: 'row', index: 5, count: 1, mode: 'insert' }],
        fill([1, 2, 3, 4, null, 6, 7, 8, 9, 10, 11]), 'B1:B4', '<f t="array" ref="C1:C3">A1:A3*2</f>'],
      ['a row deleted inside the fill', [{ type: 'sheet.structure', sheet: 's1', axis: 'row', index: 8, count: 2, mode: 'delete' }],
        fill([1, 2, 3, 4, 5, 6, 7, 8, null, null, null]), 'B1:B7', '<f t="array" ref="C1:C3">A1:A3*2</f>'],
      ['a row inserted above both', [{ type: 'sheet.structure', sheet: 's1', axis: 'row', index: 1, count: 1, mode: 'insert' }],
        fill([null, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]), null, null],
      ['a value the array and the fill read', [{ type: 'set', sheet: 's1', cell: 'A3', input: '5' }],
        fill([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, null]), 'B1:B10', '<f t="array" ref="C1:C3">A1:A3*2</f>'],
      ['a cell inside the array', [{ type: 'set', sheet: 's1', cell: 'C2', input: '7' }],
        fill([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, null]), 'B1:B10', null],
    ];
    for (const [name, ops, column, sharedRef, array] of cases) {
      const { workbook, source } = await readWorkbook(file('blocks.xlsx'));
      const edited = await throughWorker(workbook, [ops]);
      const blob = await writeWorkbook(edited, source);
      assert.equal(getLastSaveAudit().status, 'round-trip-verified', name);
      const bytes = await blobBytes(blob);
      writeFileSync(path.join(dir, 'blocks-saved.xlsx'), bytes);
      assert.deepEqual(JSON.parse(py(read, path.join(dir, 'blocks-saved.xlsx'))), column, name);
      const xml = new TextDecoder().decode((await readZip(bytes)).get('xl/worksheets/sheet1.xml'));
      assert.equal(/<f t="shared" ref="([^"]+)" si="0">/.exec(xml)?.[1] ?? null, sharedRef, name);
      assert.equal(/<f t="array"[^>]*>[^<]*<\/f>/.exec(xml)?.[0] ?? null, array, name);
      if (name === 'a cell inside the array') assert.match(xml, /<c r="C2"[^>]*><v>7<\/v><\/c>/);
    }
  });

  test('a spilling formula is saved as a dynamic array with its spilled values, reopens editable, and an edit rewrites the spill', { skip: !WASM && 'kernel not built' }, async () => {
    const READ_SPILL = `
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1]); v = openpyxl.load_workbook(sys.argv[1], data_only=True)
b1 = f.active['B1'].value
ref = getattr(b1, 'ref', None) or getattr(f.active, 'formula_attributes', {}).get('B1', {}).get('ref')
print(json.dumps([ref, getattr(b1, 'text', b1), [v.active['B%d' % r].value for r in range(1, 5)]]))
`;
    const fresh = { name: 'spill.xlsx', activeSheet: 0, sheets: [{ id: 's1', name: 'Sheet1', state: 'visible', merges: [], cells: {} }] };
    const made = await throughWorker(fresh, [[
      { type: 'set', sheet: 's1', cell: 'A1', input: '30' }, { type: 'set', sheet: 's1', cell: 'A2', input: '10' }, { type: 'set', sheet: 's1', cell: 'A3', input: '20' },
      { type: 'set', sheet: 's1', cell: 'B1', input: '=SORT(A1:A3)' },
    ]]);
    const bytes = await blobBytes(await writeWorkbook(made, null));
    const parts = await readZip(bytes);
    assert.match(new TextDecoder().decode(parts.get('xl/worksheets/sheet1.xml')), /<c r="B1" cm="1"><f t="array" ref="B1:B3">_xlfn\._xlws\.SORT\(A1:A3\)<\/f><v>10<\/v><\/c><\/row><row r="2">.*<c r="B2"><v>20<\/v><\/c>/);
    assert.ok(parts.has('xl/metadata.xml'));
    writeFileSync(path.join(dir, 'spill.xlsx'), bytes);
    assert.deepEqual(JSON.parse(py(READ_SPILL, path.join(dir, 'spill.xlsx'))), ['B1:B3', '=_xlfn._xlws.SORT(A1:A3)', [10, 20, 30, null]]);

    // Opened again: editable, the spill is the formula's again; a new value rewrites it in place.
    const { workbook, source } = await readWorkbook(file('spill.xlsx'));
    assert.equal(workbook.readOnly, false, workbook.restrictions?.join());
    assert.equal(workbook.sheets[0].cells.B2, undefined);
    const edited = await throughWorker(workbook, [[{ type: 'set', sheet: 's1', cell: 'A4', input: '5' }, { type: 'set', sheet: 's1', cell: 'B1', input: '=SORT(A1:A4)' }]]);
    writeFileSync(path.join(dir, 'spill-edited.xlsx'), await blobBytes(await writeWorkbook(edited, source)));
    assert.deepEqual(JSON.parse(py(READ_SPILL, path.join(dir, 'spill-edited.xlsx'))), ['B1:B4', '=_xlfn._xlws.SORT(A1:A4)', [5, 10, 20, 30]]);

    // Another program's saved array results under a formula that would spill over them stay read-only.
    py(`
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws['A1'] = 2; ws['A2'] = 1; ws['B2'] = 2
try:
    from openpyxl.worksheet.formula import ArrayFormula
    ws['B1'] = ArrayFormula('B1:B2', '=_xlfn._xlws.SORT(A1:A2)')
except ImportError:
    ws['B1'] = '=_xlfn._xlws.SORT(A1:A2)'; ws.formula_attributes['B1'] = {'t': 'array', 'ref': 'B1:B2'}
wb.save(sys.argv[1])
`, path.join(dir, 'legacy-array.xlsx'));
    const legacy = await readWorkbook(file('legacy-array.xlsx'));
    assert.deepEqual(legacy.workbook.restrictions, ['B1: 저장된 배열 결과 셀']);
  });

  test('a copied sheet is added as a new part; moving sheets keeps names local to their sheets', { skip: !WASM && 'kernel not built' }, async () => {
    const { workbook, source } = await readWorkbook(file('basic.xlsx'));
    workbook.definedNames = [];
    const state = await throughWorker(workbook, [
      [{ type: 'sheet.manage', sheet: 's1', action: 'copy' }],
      [{ type: 'sheet.manage', sheet: 's2', action: 'move', to: 0 }],
    ]);
    const bytes = await blobBytes(await writeWorkbook(state, source));
    writeFileSync(path.join(dir, 'copied.xlsx'), bytes);
    const out = JSON.parse(py(`
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
c = wb['Data (2)']
print(json.dumps([wb.sheetnames, c['A3'].value, c['B1'].value, c['C1'].font.b, [str(r) for r in c.merged_cells.ranges], wb['Hidden'].sheet_state]))
`, path.join(dir, 'copied.xlsx')));
    assert.deepEqual(out, [['Other', 'Data', 'Data (2)', 'Hidden'], '=SUM(A1:A2)', '한글', true, ['E1:F2'], 'hidden']);
    const original = await readZip(bytes);
    for (const part of ['xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml', 'xl/worksheets/sheet3.xml']) assert.ok(same(original.get(part), source.entries.get(part)), part);
  });

  test('a new workbook is a package openpyxl and LibreOffice read', { skip: !WASM && 'kernel not built' }, async () => {
    const state = await throughWorker({
      name: 'new.xlsx',
      sheets: [{ id: 'a', name: '첫 시트', cells: {}, merges: [] }, { id: 'b', name: 'Two', state: 'hidden', cells: { A1: { v: 'h' } } }],
    }, [[
      { type: 'set', sheet: 'a', cell: 'A1', input: '3' }, { type: 'set', sheet: 'a', cell: 'A2', input: '4' },
      { type: 'set', sheet: 'a', cell: 'A3', input: '=A1*A2' }, { type: 'set', sheet: 'a', cell: 'B1', input: 'x "q" <&>' },
      { type: 'set', sheet: 'a', cell: 'C1', input: '2026-03-05' }, { type: 'format', sheet: 'a', range: 'B1', style: { italic: true } },
      { type: 'merge', sheet: 'a', range: 'D1:E1' }, { type: 'set', sheet: 'a', cell: 'B3', input: '=CONCAT("a","b")' },
    ]]);
    const blob = await writeWorkbook(state, null);
    const bytes = await blobBytes(blob);
    const parts = await readZip(bytes);
    assert.match(new TextDecoder().decode(parts.get('xl/theme/theme1.xml')), /name="KOVA 2027"/);
    assert.match(new TextDecoder().decode(parts.get('xl/workbook.xml')), /<calcPr calcId="191029" fullCalcOnLoad="1" forceFullCalc="1" calcMode="auto"\/>/);
    const target = path.join(dir, 'new.xlsx');
    writeFileSync(target, bytes);
    const out = JSON.parse(py(`
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1]); v = openpyxl.load_workbook(sys.argv[1], data_only=True)
a = f['첫 시트']
print(json.dumps([f.sheetnames, f['Two'].sheet_state, a['A3'].value, v['첫 시트']['A3'].value, a['B1'].value, a['B1'].font.i, a['C1'].number_format, str(a['C1'].value), [str(r) for r in a.merged_cells.ranges], a['B3'].value]))
`, target));
    assert.deepEqual(out, [['첫 시트', 'Two'], 'hidden', '=A1*A2', 12, 'x "q" <&>', true, 'yyyy-mm-dd', '2026-03-05 00:00:00', ['D1:E1'], '=_xlfn.CONCAT("a","b")']);
    if (SOFFICE) {
      const lo = path.join(dir, 'lo');
      execFileSync(SOFFICE, [`-env:UserInstallation=file://${path.join(dir, 'lo-profile')}`, '--headless', '--convert-to', 'csv', '--outdir', lo, target], { stdio: 'ignore', timeout: 120000 });
      const csv = readFileSync(path.join(lo, 'new.csv'), 'utf8').split(/\r?\n/);
      assert.equal(csv[2].split(',').slice(0, 2).join(','), '12,ab');
      assert.match(csv[0], /^3,/);
    }
  });

  test('macro packages keep their VBA parts byte for byte; a plain XLSX with VBA is refused', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, zipfile
src = zipfile.ZipFile(sys.argv[1])
def build(out, main_type):
    z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)
    for n in src.namelist():
        data = src.read(n)
        if n == '[Content_Types].xml':
            data = data.decode().replace('application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml', main_type)
            data = data.replace('</Types>', '<Override PartName="/xl/vbaProject.bin" ContentType="application/vnd.ms-office.vbaProject"/></Types>').encode()
        if n == 'xl/_rels/workbook.xml.rels':
            data = data.decode().replace('</Relationships>', '<Relationship Id="rIdVba" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="vbaProject.bin"/></Relationships>').encode()
        z.writestr(n, data)
    z.writestr('xl/vbaProject.bin', bytes(range(256)) * 4)
    z.close()
build(sys.argv[2], 'application/vnd.ms-excel.sheet.macroEnabled.main+xml')
build(sys.argv[3], 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml')
`, path.join(dir, 'basic.xlsx'), path.join(dir, 'macro.xlsm'), path.join(dir, 'bad.xlsx'));
    const { workbook, source } = await readWorkbook(file('macro.xlsm'));
    assert.equal(source.format, 'xlsm');
    assert.equal(source.mime, 'application/vnd.ms-excel.sheet.macroEnabled.12');
    assert.match(workbook.warnings.join('\n'), /VBA는 실행하지 않습니다/);
    const edited = await throughWorker(workbook, [[{ type: 'set', sheet: 's1', cell: 'B1', input: 'changed' }]]);
    const blob = await writeWorkbook(edited, source);
    assert.equal(blob.type, 'application/vnd.ms-excel.sheet.macroenabled.12');
    const parts = await readZip(await blobBytes(blob));
    assert.ok(same(parts.get('xl/vbaProject.bin'), source.entries.get('xl/vbaProject.bin')));
    await assert.rejects(readWorkbook(file('bad.xlsx')), /VBA requires a macro-enabled workbook package type/);
  });

  test('shared formulas are expanded per cell with their saved results', async () => {
    py(`
import sys, zipfile
src = zipfile.ZipFile(sys.argv[1]); z = zipfile.ZipFile(sys.argv[2], 'w')
for n in src.namelist():
    data = src.read(n)
    if n == 'xl/worksheets/sheet2.xml':
        data = data.decode()
        start = data.index('<sheetData>'); end = data.index('</sheetData>') + len('</sheetData>')
        rows = ''.join('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d">%s<v>%d</v></c></row>' % (r, r, r, r, '<f t="shared" ref="B1:B3" si="0">A1*2+$A$1</f>' if r == 1 else '<f t="shared" si="0"/>', r * 2 + 1) for r in (1, 2, 3))
        data = (data[:start] + '<sheetData>' + rows + '</sheetData>' + data[end:]).encode()
    z.writestr(n, data)
z.close()
`, path.join(dir, 'basic.xlsx'), path.join(dir, 'shared.xlsx'));
    const { workbook } = await readWorkbook(file('shared.xlsx'));
    const c = workbook.sheets[1].cells;
    assert.deepEqual(['B1', 'B2', 'B3'].map((r) => [c[r].f, c[r].cached]), [['=A1*2+$A$1', 3], ['=A2*2+$A$1', 5], ['=A3*2+$A$1', 7]]);
  });

  test('parts written with a namespace prefix get prefixed elements', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, zipfile, re
src = zipfile.ZipFile(sys.argv[1]); z = zipfile.ZipFile(sys.argv[2], 'w')
for n in src.namelist():
    data = src.read(n)
    if n in ('xl/worksheets/sheet1.xml', 'xl/workbook.xml', 'xl/styles.xml'):
        d = data.decode().replace('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"', 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"')
        data = re.sub(r'<(/?)([A-Za-z][\\w.-]*)(?=[\\s/>])', r'<\\1x:\\2', d).encode()
    z.writestr(n, data)
z.close()
`, path.join(dir, 'basic.xlsx'), path.join(dir, 'prefixed.xlsx'));
    const { workbook, source } = await readWorkbook(file('prefixed.xlsx'));
    assert.equal(workbook.sheets[0].cells.C1.bold, true);
    const state = await throughWorker(workbook, [[{ type: 'set', sheet: 's1', cell: 'H9', input: 'new' }, { type: 'format', sheet: 's1', range: 'H9', style: { italic: true } }, { type: 'merge', sheet: 's1', range: 'A20:B20' }]]);
    const bytes = await blobBytes(await writeWorkbook(state, source));
    const sheet = new TextDecoder().decode((await readZip(bytes)).get('xl/worksheets/sheet1.xml'));
    assert.match(sheet, /<x:row r="9"><x:c r="H9" s="\d+" t="inlineStr"><x:is><x:t xml:space="preserve">new<\/x:t><\/x:is><\/x:c><\/x:row>/);
    assert.match(sheet, /<x:mergeCell ref="A20:B20"\/>/);
    writeFileSync(path.join(dir, 'prefixed-out.xlsx'), bytes);
    const out = JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([ws['H9'].value, ws['H9'].font.i, sorted(str(r) for r in ws.merged_cells.ranges)]))
`, path.join(dir, 'prefixed-out.xlsx')));
    assert.deepEqual(out, ['new', true, ['A20:B20', 'E1:F2']]);
  });

  test('rows and cells without positions are read and edited in place', { skip: !WASM && 'kernel not built' }, async () => {
    py(`
import sys, zipfile
src = zipfile.ZipFile(sys.argv[1]); z = zipfile.ZipFile(sys.argv[2], 'w')
for n in src.namelist():
    data = src.read(n)
    if n == 'xl/worksheets/sheet2.xml':
        d = data.decode(); start = d.index('<sheetData>'); end = d.index('</sheetData>') + len('</sheetData>')
        data = (d[:start] + '<sheetData><row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row></sheetData>' + d[end:]).encode()
    z.writestr(n, data)
z.close()
`, path.join(dir, 'basic.xlsx'), path.join(dir, 'nopos.xlsx'));
    const { workbook, source } = await readWorkbook(file('nopos.xlsx'));
    assert.deepEqual(workbook.sheets[1].cells, { A1: { v: 1 }, B1: { v: 2 }, A2: { v: 3 } });
    const state = await throughWorker(workbook, [[{ type: 'set', sheet: 's2', cell: 'B1', input: '20' }, { type: 'set', sheet: 's2', cell: 'B2', input: '30' }]]);
    writeFileSync(path.join(dir, 'nopos-out.xlsx'), await blobBytes(await writeWorkbook(state, source)));
    const out = JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Other']
print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))
`, path.join(dir, 'nopos-out.xlsx')));
    assert.deepEqual(out, [[1, 20], [3, 30]]);
  });

  test('rows of every shape read the same: runs, phonetic parts, entities, empty values, and markup only the general reader takes', async () => {
    const parts = await readZip(readFileSync(path.join(dir, 'basic.xlsx')));
    const sheetText = new TextDecoder().decode(parts.get('xl/worksheets/sheet2.xml'));
    const start = sheetText.indexOf('<sheetData');
    const end = sheetText.indexOf('</sheetData>') + '</sheetData>'.length;
    const withRows = (rows) => {
      const copy = new Map(parts);
      copy.set('xl/worksheets/sheet2.xml', new TextEncoder().encode(`${sheetText.slice(0, start)}<sheetData>${rows}</sheetData>${sheetText.slice(end)}`));
      return { name: 'rows.xlsx', bytes: zip(copy) };
    };
    const cases = [
      ['inline runs, phonetic part left out', '<row r="1"><c r="A1" t="inlineStr"><is><r><t>가</t></r><r><rPr><b/></rPr><t xml:space="preserve"> 나</t></r><rPh sb="0" eb="1"><t>か</t></rPh></is></c></row>', { A1: { v: '가 나' } }],
      ['entities and the OOXML escape in texts and formulas', '<row r="2"><c r="B2" t="str"><f>"a&amp;b"&amp;"&lt;"</f><v>a&amp;b&lt;_x0009_</v></c><c r="C2" t="inlineStr"><is><t>x &quot;y&quot;</t></is></c></row>', { B2: { f: '="a&b"&"<"', cached: 'a&b<\t' }, C2: { v: 'x "y"' } }],
      ['empty and self-closing values, an error, a boolean', '<row r="3"><c r="A3"/><c r="B3"><v/></c><c r="C3" t="e"><v>#N/A</v></c><c r="D3" t="b"><v>1</v></c></row>', { C3: { error: '#N/A' }, D3: { v: true } }],
      ['a comment inside the rows', '<row r="4"><!-- note --><c r="A4"><v>4</v></c></row>', { A4: { v: 4 } }],
      ['a CDATA value', '<row r="5"><c r="A5" t="str"><v><![CDATA[<5>]]></v></c></row>', { A5: { v: '<5>' } }],
      ['a quoted ">" in an attribute', '<row r="6" spans="1:2" x14ac:dyDescent="0.25" xmlns:x14ac="u"><c r="A6" t="n" cm="a>b"><v>6</v></c></row>', { A6: { v: 6 } }],
      ['prefixed elements and lower-case positions', '<x:row r="7" xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:c r="b7"><x:v>7</x:v></x:c></x:row>', { B7: { v: 7 } }],
    ];
    for (const [what, rows, cells] of cases) {
      const { workbook } = await readWorkbook(withRows(rows));
      assert.deepEqual(workbook.sheets[1].cells, cells, what);
    }
  });

  test('restrictions open read-only and save the source bytes', async () => {
    py(`
import sys, zipfile
src = zipfile.ZipFile(sys.argv[1]); z = zipfile.ZipFile(sys.argv[2], 'w')
for n in src.namelist():
    data = src.read(n)
    if n == 'xl/workbook.xml':
        data = data.decode().replace('<workbookProtection/>', '<workbookProtection lockStructure="1"/>').encode()
    z.writestr(n, data)
z.writestr('xl/activeX/activeX1.xml', '<x/>')
z.close()
`, path.join(dir, 'basic.xlsx'), path.join(dir, 'locked.xlsx'));
    const { workbook, source } = await readWorkbook(file('locked.xlsx'));
    assert.equal(workbook.readOnly, true);
    assert.equal(workbook.warnings[0], '읽기 전용으로 열었습니다. 편집할 수 없는 요소가 있어 원본 그대로 저장됩니다: 미지원 원본 파트: xl/activeX/activeX1.xml, 통합 문서 보호');
    workbook.sheets[0].cells.A1 = { v: 'ignored' };
    assert.ok(same(await blobBytes(await writeWorkbookUnchecked(workbook, source)), source.original));
  });

  test('the audit catches a package that does not say what the model says', async () => {
    const { workbook, source } = await readWorkbook(file('basic.xlsx'));
    const model = structuredClone(workbook);
    model.sheets[0].cells.A1 = { v: 11 };
    const audit = await auditWorkbookExport(new Blob([(await readWorkbook(file('basic.xlsx'))).source.original.slice().reverse()]), model, source);
    assert.equal(audit.status, 'failed');
    const wrong = await auditWorkbookExport(await writeWorkbookUnchecked(workbook, null), model, null);
    assert.equal(wrong.status, 'failed');
    assert.match(wrong.error, /^저장 검증 실패: Data!A1 값 — 다운로드를 중단했습니다\. 원본 파일은 변경되지 않았습니다\.$/);
  });
});


// A small XLSB written record by record: numbers, shared and inline strings, a boolean, an error
// and a formula with its saved result.
const cat = (...parts) => { const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0)); let o = 0; for (const p of parts) { out.set(p, o); o += p.length; } return out; };
const u32 = (...v) => { const b = new Uint8Array(v.length * 4); const d = new DataView(b.buffer); v.forEach((x, i) => d.setUint32(i * 4, x, true)); return b; };
const wide = (t) => cat(u32(t.length), new Uint8Array(new Uint16Array([...t].map((c) => c.charCodeAt(0))).buffer));
const f64 = (x) => { const b = new Uint8Array(8); new DataView(b.buffer).setFloat64(0, x, true); return b; };
const cell = (col) => u32(col, 0);
const xlsbRow = (r) => record(0, cat(u32(r, 0), new Uint8Array([0, 0, 0, 0, 0]), u32(0)));
const VALUES_ROWS = () => [
  xlsbRow(0), record(5, cat(cell(0), f64(1.5))), record(7, cat(cell(1), u32(0))), record(4, cat(cell(2), new Uint8Array([1]))),
  xlsbRow(1), record(6, cat(cell(0), wide('inline'))), record(3, cat(cell(1), new Uint8Array([0x07]))), record(9, cat(cell(2), f64(42), new Uint8Array([0, 0]), u32(0))),
];
function makeXlsb(rows = VALUES_ROWS()) {
  const book = cat(record(131, new Uint8Array(0)), record(153, cat(u32(0, 0), wide(''))), record(143, new Uint8Array(0)),
    record(156, cat(u32(0, 1), wide('rId1'), wide('Values'))), record(144, new Uint8Array(0)), record(132, new Uint8Array(0)));
  const sheet = cat(record(129, new Uint8Array(0)), record(145, new Uint8Array(0)), ...rows, record(146, new Uint8Array(0)), record(130, new Uint8Array(0)));
  const sst = cat(record(159, u32(1, 1)), record(19, cat(new Uint8Array([0]), wide('shared'))), record(160, new Uint8Array(0)));
  const parts = new Map([
    ['[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/><Override PartName="/xl/worksheets/sheet1.bin" ContentType="application/vnd.ms-excel.worksheet"/><Override PartName="/xl/sharedStrings.bin" ContentType="application/vnd.ms-excel.sharedStrings"/></Types>'],
    ['_rels/.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>'],
    ['xl/workbook.bin', book],
    ['xl/_rels/workbook.bin.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.bin"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.bin"/></Relationships>'],
    ['xl/worksheets/sheet1.bin', sheet],
    ['xl/sharedStrings.bin', sst],
  ]);
  return zip(parts);
}

describe('XLSB', { skip: !WASM && 'kernel not built' }, () => {
  test('reads values, takes value edits only, and saves a package where only the edited sheet differs', async () => {
    const original = makeXlsb();
    const { workbook, source } = await readWorkbook({ name: 'fix.xlsb', bytes: original });
    assert.equal(source.kind, 'xlsb');
    assert.deepEqual(workbook.sheets[0].cells, {
      A1: { v: 1.5 }, B1: { v: 'shared' }, C1: { v: true }, A2: { v: 'inline' }, B2: { error: '#DIV/0!' }, C2: { v: 42, xlsbFormula: true },
    });
    assert.deepEqual(workbook.warnings, [
      'XLSB: basic values preview. Styles and advanced features may display differently; VBA is never executed.',
      'Only existing value cells can be edited. Formula entry, formatting and structural edits are disabled.',
    ]);
    const doc = new SpreadDocument({ indexedDB: null });
    assert.ok((await doc.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(workbook) })).ok);
    const refused = [
      { type: 'set', sheet: 's1', cell: 'C2', input: '1' },
      { type: 'set', sheet: 's1', cell: 'D9', input: '1' },
      { type: 'set', sheet: 's1', cell: 'A1', input: '=1+1' },
      { type: 'format', sheet: 's1', range: 'A1', style: { bold: true } },
    ];
    for (const op of refused) {
      const a = await doc.handle({ id: 2, type: 'command', ops: [op], baseRevision: doc.revision });
      assert.equal(a.error, 'XLSB supports existing value-cell edits only. Use an explicit XLSX copy for formulas or structure.');
    }
    for (const [cell, input] of [['A1', '7'], ['B1', 'edited']]) {
      assert.ok((await doc.handle({ id: 3, type: 'command', ops: [{ type: 'set', sheet: 's1', cell, input }], baseRevision: doc.revision })).ok);
    }
    const snap = (await doc.handle({ id: 4, type: 'snapshot' })).result;
    const bytes = await blobBytes(await writeWorkbook(snap, source));
    assert.equal(getLastSaveAudit().status, 'xlsb-values-and-source-verified');
    const parts = await readZip(bytes);
    const changed = [...source.entries.keys()].filter((k) => !same(source.entries.get(k), parts.get(k)));
    assert.deepEqual(changed, ['xl/worksheets/sheet1.bin']);
    const back = (await readWorkbook({ name: 'again.xlsb', bytes })).workbook;
    assert.deepEqual([back.sheets[0].cells.A1, back.sheets[0].cells.B1, back.sheets[0].cells.C2], [{ v: 7 }, { v: 'edited' }, { v: 42, xlsbFormula: true }]);
    if (SOFFICE) {
      writeFileSync(path.join(dir, 'edited.xlsb'), bytes);
      execFileSync(SOFFICE, [`-env:UserInstallation=file://${path.join(dir, 'lo-profile')}`, '--headless', '--convert-to', 'csv', '--outdir', path.join(dir, 'lo-xlsb'), path.join(dir, 'edited.xlsb')], { stdio: 'ignore', timeout: 120000 });
      assert.equal(readFileSync(path.join(dir, 'lo-xlsb', 'edited.csv'), 'utf8').split(/\r?\n/)[0], '7,edited,TRUE');
    }
    assert.ok(same(await blobBytes(await writeWorkbookUnchecked(workbook, source)), original));
  });

  // Short cell records carry no column (the one after the row's previous cell) and put the value right
  // after the style; newer writers store most cells of a row so. They were dropped from the grid.
  test('short cell records take the next column, and an edited one is saved whole where LibreOffice reads it', async () => {
    const style = u32(0);
    const original = makeXlsb([
      xlsbRow(0), record(5, cat(cell(0), f64(1.5))), record(13, cat(style, u32((7 << 2) | 2))), record(17, cat(style, wide('short'))),
      xlsbRow(1), record(6, cat(cell(0), wide('first'))), record(16, cat(style, f64(2.5))), record(15, cat(style, new Uint8Array([1]))), record(18, cat(style, u32(0))),
      xlsbRow(2), record(4, cat(cell(0), new Uint8Array([0]))), record(14, cat(style, new Uint8Array([0x07]))), record(12, style), record(6, cat(cell(4), wide('far'))), record(13, cat(style, u32((9 << 2) | 2))),
    ]);
    const { workbook, source } = await readWorkbook({ name: 'short.xlsb', bytes: original });
    assert.deepEqual(workbook.sheets[0].cells, {
      A1: { v: 1.5 }, B1: { v: 7 }, C1: { v: 'short' }, A2: { v: 'first' }, B2: { v: 2.5 }, C2: { v: true }, D2: { v: 'shared' },
      A3: { v: false }, B3: { error: '#DIV/0!' }, E3: { v: 'far' }, F3: { v: 9 },
    });
    assert.equal(workbook.readOnly, false);
    const doc = new SpreadDocument({ indexedDB: null });
    assert.ok((await doc.handle({ id: 1, type: 'init', wasm: WASM, workbook: structuredClone(workbook) })).ok);
    for (const [ref, input] of [['B1', '8'], ['C1', 'edited'], ['F3', '10']]) {
      assert.ok((await doc.handle({ id: 2, type: 'command', ops: [{ type: 'set', sheet: 's1', cell: ref, input }], baseRevision: doc.revision })).ok, ref);
    }
    const snap = (await doc.handle({ id: 3, type: 'snapshot' })).result;
    const bytes = await blobBytes(await writeWorkbook(snap, source));
    assert.equal(getLastSaveAudit().status, 'xlsb-values-and-source-verified');
    const back = (await readWorkbook({ name: 'again.xlsb', bytes })).workbook.sheets[0].cells;
    assert.deepEqual([back.A1, back.B1, back.C1, back.B2, back.C2, back.E3, back.F3], [{ v: 1.5 }, { v: 8 }, { v: 'edited' }, { v: 2.5 }, { v: true }, { v: 'far' }, { v: 10 }]);
    if (SOFFICE) {
      writeFileSync(path.join(dir, 'short.xlsb'), bytes);
      execFileSync(SOFFICE, [`-env:UserInstallation=file://${path.join(dir, 'lo-profile')}`, '--headless', '--convert-to', 'csv', '--outdir', path.join(dir, 'lo-short'), path.join(dir, 'short.xlsb')], { stdio: 'ignore', timeout: 120000 });
      assert.deepEqual(readFileSync(path.join(dir, 'lo-short', 'short.csv'), 'utf8').split(/\r?\n/).slice(0, 3), ['1.5,8,edited,,,', 'first,2.5,TRUE,shared,,', 'FALSE,#DIV/0!,,,far,10']);
    }
  });

  test('the values copy is an XLSX with the source XLSB inside', { skip: !hasOpenpyxl && 'python3-openpyxl is missing' }, async () => {
    const original = makeXlsb();
    const { workbook, source } = await readWorkbook({ name: 'fix.xlsb', bytes: original });
    const copy = await xlsbValuesCopy(workbook, source);
    assert.equal(copy.name, 'fix-values.xlsx');
    assert.equal(copy.warning, 'XLSB 값 복사본입니다. 수식은 저장된 계산값으로 복사하며 원본 XLSB를 패키지 안에 보관했습니다.');
    const bytes = await blobBytes(copy.blob);
    assert.ok(same((await readZip(bytes)).get('kova-source/original.bin'), original));
    writeFileSync(path.join(dir, 'values.xlsx'), bytes);
    const rows = JSON.parse(py(`
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))
`, path.join(dir, 'values.xlsx')));
    assert.deepEqual(rows, [[1.5, 'shared', true], ['inline', '#DIV/0!', 42]]);
  });
});

describe('open routes', { skip: !hasOpenpyxl && 'python3-openpyxl is missing' }, () => {
  test('XLS goes through the legacy converter in best-effort mode and opens as a converted copy', async () => {
    py(FIXTURE, path.join(dir, 'converted.xlsx'));
    const calls = [];
    const legacyClient = {
      async convert(bytes, options) {
        calls.push({ size: bytes.length, options });
        return { bytes: new Uint8Array(readFileSync(path.join(dir, 'converted.xlsx'))), report: { issues: [{ code: 'XLS001', message: 'chart dropped' }] } };
      },
    };
    const opened = await openSpreadFile({ name: '예산.xls', size: 4, bytes: new Uint8Array([1, 2, 3, 4]) }, { legacyClient });
    assert.deepEqual(calls, [{ size: 4, options: { mode: 'best-effort', filename: '예산.xls' } }]);
    assert.equal(opened.workbook.name, '예산-converted.xlsx');
    assert.deepEqual(opened.workbook.warnings.slice(0, 2), [
      'XLS에서 변환한 사본입니다. 변환 보고서에 누락·변경 가능성이 기록되어 있습니다. 원본 XLS를 보관하고 결과를 확인하세요.',
      'XLS001: chart dropped',
    ]);
    assert.equal(opened.workbook.sheets[0].cells.A1.v, 10);
    await assert.rejects(
      openSpreadFile({ name: 'big.xlt', size: 65 * 1024 * 1024 }, { legacyClient }),
      { message: '이 파일(65 MiB)은 구형 Office 파일 변환기가 한 번에 처리할 수 있는 크기(64 MiB)를 넘어 변환할 수 없습니다. Office 에서 새 형식(.xlsx·.pptx)으로 저장한 뒤 열어 주세요.' },
    );
    const empty = { convert: async () => ({ bytes: new Uint8Array(0), report: { inputSHA256: 'x' } }) };
    await assert.rejects(openSpreadFile({ name: 'e.xls', size: 1, bytes: new Uint8Array([1]) }, { legacyClient: empty }), (e) => e.report?.inputSHA256 === 'x');
  });

  test('ODS becomes an XLSX that carries the source file inside', async () => {
    const officeFormats = {
      spreadsheetImport: async (f) => ({ bytes: f.bytes, workbook: { name: 'calc-converted.xlsx', sheets: [{ id: 's1', name: 'Tab', cells: { A1: { v: 'ods' } }, merges: [] }], warnings: ['ODF warning'] } }),
      preserveSource: (parts, bytes, name) => parts.set('kova-source/original.bin', bytes).set('kova-source/provenance.json', JSON.stringify({ sourceName: name })),
      zip: (parts) => zip(parts),
    };
    const source = new Uint8Array([9, 8, 7]);
    const opened = await openSpreadFile({ name: 'calc.ods', bytes: source }, { officeFormats, session: { read: async (f) => f.bytes } });
    assert.equal(opened.workbook.sheets[0].cells.A1.v, 'ods');
    assert.ok(opened.workbook.warnings.includes('ODF warning'));
    assert.ok(same(opened.source.entries.get('kova-source/original.bin'), source));
    assert.match(new TextDecoder().decode(opened.source.entries.get('[Content_Types].xml')), /PartName="\/kova-source\/original.bin" ContentType="application\/octet-stream"/);
  });

  test('an ODS sheet\'s pictures and page header and footer open with it, and send its save to XLSX', async () => {
    const png = new Uint8Array(readFileSync(new URL('../../icons/suite-32.png', import.meta.url)));
    const picture = { id: 'odf-picture-1', title: 'logo', mime: 'image/png', base64: Buffer.from(png).toString('base64'), anchor: { cell: 'C2', xOffset: 4, yOffset: 2, width: 64, height: 32 }, editable: true };
    const sheets = (extra) => [{ id: 's1', name: 'Tab', cells: { A1: { v: 'ods' } }, merges: [], ...extra }];
    const officeFormats = (extra) => ({
      spreadsheetImport: async (f) => ({ bytes: f.bytes, workbook: { name: 'calc-converted.xlsx', sheets: sheets(extra), warnings: [] } }),
      preserveSource: (parts, bytes) => parts.set('kova-source/original.bin', bytes),
      zip: (parts) => zip(parts),
    });
    const open = (extra) => openSpreadFile({ name: 'calc.ods', bytes: new Uint8Array([1]) }, { officeFormats: officeFormats(extra), session: { read: async (f) => f.bytes } });
    const cases = [
      [{}, 'ods'],
      [{ images: [picture] }, 'xlsx'],
      [{ printLayout: { header: '&C머리글 &A' } }, 'xlsx'],
      [{ printLayout: { footer: '&R&P / &N' } }, 'xlsx'],
    ];
    for (const [extra, saved] of cases) {
      const { workbook, source } = await open(extra);
      const sheet = workbook.sheets[0];
      assert.equal(saveExtension(workbook, source), saved, JSON.stringify(extra));
      assert.equal(sheet.printLayout?.header, extra.printLayout?.header);
      assert.equal(sheet.printLayout?.footer, extra.printLayout?.footer);
      assert.deepEqual((sheet.images ?? []).map((i) => [i.anchor.cell, i.anchor.width, i.anchor.height, i.base64 === picture.base64]), extra.images ? [['C2', 64, 32, true]] : []);
    }
  });

  test('a .cell file is an OOXML workbook kept with its own extension and MIME type', async () => {
    const bytes = new Uint8Array(readFileSync(path.join(dir, 'basic.xlsx')));
    const opened = await openSpreadFile({ name: '문서.cell', bytes });
    assert.equal(opened.source.fileExtension, 'cell');
    assert.equal(opened.source.mime, 'application/octet-stream');
  });
});

describe('a large package read in two turns', { skip: (!hasOpenpyxl || !WASM) && 'python3-openpyxl or the kernel is missing' }, () => {
  // 300 rows: a shared (filled-down) formula, a row height and a hidden row past the first rows, and
  // empty rows with heights only at the end (no cells left, but rows left).
  const TALL = `
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'
for r in range(1, 301): ws.append([r, f'item {r}', f'=A{r}*2'])
ws.row_dimensions[250].height = 40; ws.row_dimensions[260].hidden = True
other = wb.create_sheet('Other')
other['A1'] = 'x'
for r in range(2, 400): other.row_dimensions[r].height = 30
wb.save(sys.argv[1])
`;
  test('the first rows, then all with pauses, read as one read does; the worker reads the cells from the bytes alike', async () => {
    py(TALL, path.join(dir, 'tall.xlsx'));
    const plain = await openSpreadFile(file('tall.xlsx'));
    const kept = new Map();
    const first = await openSpreadFile(file('tall.xlsx'), { reading: { lastRow: 100, kept } });
    assert.deepEqual(first.workbook.sheets.map((s) => [Object.keys(s.cells).length, s.cellsLeft]), [[300, 600], [1, 0]]);
    let pauses = 0;
    const all = await openSpreadFile(file('tall.xlsx'), { reading: { entries: first.source.entries, kept, turn: 7, pause: async () => pauses++ } });
    assert.deepEqual(all.workbook, plain.workbook);
    assert.ok(pauses > 100, `${pauses} pauses`);
    assert.equal(plain.workbook.sheets[0].cells.C300.f, '=A300*2');
    assert.equal(plain.workbook.sheets[1].heights[399], 40);
    assert.ok(all.source.cellsInPackage);

    // The worker given the workbook without its cells and the package's bytes answers as if given the cells.
    const init = async (extra) => {
      const doc = new SpreadDocument({ indexedDB: null, now: () => new Date(0) });
      const answer = await doc.handle({ id: 1, type: 'init', wasm: WASM, lean: true, cellLimit: Infinity, ...structuredClone(extra) });
      if (answer.result?.stats) answer.result.stats.calcMs = 0;
      return answer;
    };
    const bare = { ...plain.workbook, sheets: plain.workbook.sheets.map(({ cells, ...rest }) => rest) };
    const given = await init({ workbook: plain.workbook });
    assert.ok(given.ok, given.error);
    assert.deepEqual(await init({ workbook: bare, cellsFrom: { name: 'tall.xlsx', bytes: plain.source.original } }), given);
    // Bytes it cannot read: the page is told to send the cells itself.
    const unread = await init({ workbook: bare, cellsFrom: { name: 'tall.xlsx', bytes: new Uint8Array([80, 75, 3, 4, 0]) } });
    assert.equal(unread.code, 'CELLS_UNREAD');
  });
});

describe('package refusals', () => {
  const cases = [
    ['not a ZIP', new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 1, 2, 3, 4]), '일반 XLSX ZIP 파일이 아닙니다. XLS/XLSM·암호화 파일은 지원하지 않습니다.'],
  ];
  for (const [name, bytes, message] of cases) {
    test(name, () => assert.rejects(readWorkbook({ name: 'x.xlsx', bytes }), (e) => e.message === message));
  }
  test('names without a supported extension', () => {
    assert.equal(openRefusal('book'), '확장자가 없는 파일은 열 수 없습니다. Excel 통합 문서(.xlsx)를 선택해 주세요.');
    assert.equal(openRefusal('a.fods'), 'OpenDocument 스프레드시트 형식(.fods)은 아직 열 수 없습니다. Excel 통합 문서(.xlsx)로 저장한 뒤 열어 주세요.');
    assert.equal(openRefusal('a.numbers'), '이 형식 형식(.numbers)은 아직 열 수 없습니다. Excel 통합 문서(.xlsx)로 저장한 뒤 열어 주세요.');
    for (const ok of ['a.XLSX', 'b.cell', 'c.csv', 'd.tsv', 'e.ods', 'f.xls', 'g.xlsb', 'h.xltm']) assert.equal(openRefusal(ok), null, ok);
  });
});

describe('CSV and TSV', () => {
  test('fields stay literal text; quotes, delimiters and line ends per RFC 4180', async () => {
    const text = '\ufeffid,formula,quote\r\n007,=1+1,"a ""b"", c"\n"multi\nline",,x\r';
    const bytes = new TextEncoder().encode(text);
    const { workbook, source } = await readDelimitedWorkbook({ name: 'data.csv', bytes });
    assert.deepEqual([source.kind, source.encoding, source.bom, source.delimiter], ['delimited', 'UTF-8', true, ',']);
    assert.equal(workbook.name, 'data.csv');
    const c = workbook.sheets[0].cells;
    assert.deepEqual([c.A1.v, c.A2.v, c.B2.v, c.C2.v, c.A3.v, c.B3, c.C3.v], ['id', '007', '=1+1', 'a "b", c', 'multi\nline', undefined, 'x']);
    const tsv = await readDelimitedWorkbook({ name: 'data.tsv', bytes: new TextEncoder().encode('a\tb,c\n') });
    assert.deepEqual(Object.values(tsv.workbook.sheets[0].cells).map((x) => x.v), ['a', 'b,c']);
  });

  test('malformed quoting fails with its reason', () => {
    const cases = [
      ['a,b"c', 'Unexpected quote in unquoted field'],
      ['"a"b,c', 'Unexpected characters after closing quote'],
      ['"abc', 'Unterminated quoted field'],
    ];
    for (const [text, message] of cases) assert.throws(() => parseDelimited(text), { message });
  });

  test('encodings: UTF-16 by mark, UTF-8, then EUC-KR, Shift_JIS or Windows-1252; binary bytes fail', () => {
    const cases = [
      [[0xff, 0xfe, 0x5c, 0xd5, 0x2c, 0x00], '한,'],
      [[0xfe, 0xff, 0xd5, 0x5c, 0x00, 0x2c], '한,'],
      [[0xef, 0xbb, 0xbf, 0xed, 0x95, 0x9c], '한'],
      [[0xc7, 0xd1, 0xb1, 0xdb, 0x2c, 0x41], '한글,A'],
      [[0x47, 0x72, 0xfc, 0xdf, 0x65, 0x2c, 0xc4, 0x72, 0x67, 0x65, 0x72], 'Grüße,Ärger'],
    ];
    for (const [bytes, want] of cases) assert.equal(decodeDelimited(new Uint8Array(bytes)), want);
    assert.throws(() => decodeDelimited(new Uint8Array([0xc7, 0xff, 0x01, 0x41])), /인코딩/);
  });

  test('an edited file saves back as it came: encoding, mark, record ends, and a quoted CRLF kept', async () => {
    const { encodeText } = await import('../../kit/text/decoding.js');
    const cases = [
      ['EUC-KR with CRLF', 'data.csv', '이름,메모\r\n홍길동,"첫 줄\r\n둘째 줄"\r\n', { encoding: 'EUC-KR' }],
      ['UTF-8 with mark, LF', 'data.csv', '\ufeffa,b\n"x,y",z\n', { encoding: 'UTF-8' }],
      ['TSV in Windows-1252', 'data.tsv', 'Grüße\tcafé\n', { encoding: 'windows-1252' }],
    ];
    for (const [what, name, text, { encoding }] of cases) {
      const bytes = encodeText(text, { encoding });
      const { workbook, source } = await readDelimitedWorkbook({ name, bytes });
      assert.equal(source.encoding, encoding, what);
      // Unchanged: the very bytes of the file.
      assert.deepEqual(new Uint8Array(await (await writeWorkbook(workbook, source)).arrayBuffer()), bytes, what);
      // A new cell in column A below the rest: every line of the file as it was, then the new one.
      const rows = Object.keys(workbook.sheets[0].cells).map((r) => Number(r.slice(1)));
      const added = encoding === 'windows-1252' ? 'neu' : '새 값';
      workbook.sheets[0].cells[`A${Math.max(...rows) + 1}`] = { v: added };
      const saved = new Uint8Array(await (await writeWorkbook(workbook, source)).arrayBuffer());
      const sep = text.includes('\r\n') ? '\r\n' : '\n';
      const delimiter = name.endsWith('.tsv') ? '\t' : ',';
      const width = Math.max(...Object.keys(workbook.sheets[0].cells).map((r) => r.charCodeAt(0) - 64));
      assert.deepEqual(saved, encodeText(`${text}${added}${delimiter.repeat(width - 1)}${sep}`, { encoding }), what);
    }
  });

  test('a workbook that grew a second sheet saves as XLSX, not as text', async () => {
    const { saveExtension } = await import('../../editors/spread/formats/index.js');
    const { workbook, source } = await readDelimitedWorkbook({ name: 'data.csv', bytes: new TextEncoder().encode('a,b\n') });
    assert.equal(saveExtension(workbook, source), 'csv');
    workbook.sheets.push({ id: 's2', name: 'Sheet2', state: 'visible', cells: { A1: { v: 'more' } }, merges: [] });
    assert.equal(saveExtension(workbook, source), 'xlsx');
    const back = await readWorkbook({ name: 'data.xlsx', bytes: new Uint8Array(await (await writeWorkbook(workbook, source)).arrayBuffer()) }, null);
    assert.deepEqual(back.workbook.sheets.map((s) => s.name), ['data', 'Sheet2']);
  });

  test('export: A1 to the last used cell, displayed texts quoted, CRLF, BOM first', () => {
    const text = serializeDelimited({ cells: { A1: { v: 'a"b' }, C1: { v: 1, calc: { display: '1.00' } }, B2: { v: true }, A3: { f: '=1/0', calc: { display: '#DIV/0!' } } } });
    assert.equal(text, '\ufeff"a""b","","1.00"\r\n"","TRUE",""\r\n"#DIV/0!","",""\r\n');
    assert.equal(serializeDelimited({ cells: { B1: { v: 'x' } } }, '\t'), '\ufeff""\t"x"\r\n');
  });

  test('export: text a spreadsheet program would run as a formula goes out inert; numbers keep their sign', () => {
    const cases = [
      [{ v: '=1+1' }, "'=1+1"],
      [{ v: '+82 10' }, "'+82 10"],
      [{ v: '-x' }, "'-x"],
      [{ v: '@SUM(A1)' }, "'@SUM(A1)"],
      [{ v: '\t=cmd' }, "'\t=cmd"],
      [{ f: '="=HYPERLINK(1)"', calc: { k: 2, v: '=HYPERLINK(1)', display: '=HYPERLINK(1)' } }, "'=HYPERLINK(1)"],
      [{ v: -5 }, '-5'],
      [{ f: '=0-3', calc: { k: 1, v: -3, display: '-3.0' } }, '-3.0'],
      [{ v: 'a=b' }, 'a=b'],
    ];
    const cells = Object.fromEntries(cases.map(([cell], i) => [`A${i + 1}`, cell]));
    const rows = parseDelimited(serializeDelimited({ cells }).slice(1));
    assert.deepEqual(rows.map((r) => r[0]), cases.map(([, out]) => out));
  });
});

