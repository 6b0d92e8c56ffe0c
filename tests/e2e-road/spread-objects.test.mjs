// A workbook LibreOffice made with a pivot table of its sales, worked on in the program by a person and
// by an automation host through the tab's editor handle. The pivot table's output is drawn outlined and
// refuses a number typed into it (real keys). A column chart made from a selection (real clicks, the
// ribbon's chart group) is turned into a line chart with a new title, copied to another place, and a
// second chart of the same data refused (with the chart's id and the proof that nothing ran); a stale
// call is refused too. A picture put in by the host and both charts move up with their data when the
// two rows above them are deleted from the ribbon's cell group. The print page the host sets is
// captured as a picture with both charts and the picture on it; the picture is then dragged to another
// cell. Ctrl+S writes in place: openpyxl reads the charts, the picture and the print area in their new
// rows and the pivot table with its source moved; LibreOffice reads the pivot table and both charts.
// The picture, clicked and deleted with Delete, is gone from the next save.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { START_MS, STEP_MS } from './lib/editors.mjs';
import { GRID, HANDLE, handle, officeFor, python } from './lib/office-fixtures.mjs';
import { chosen, clickCell, focusGrid, openSheet, ribbon } from './lib/spread.mjs';
import { rgbPng } from './lib/png.mjs';

const office = officeFor('spread-objects');

// Sales: a title in A1, the table region/item/qty in A3:C9. Pivot: LibreOffice's pivot table "Sums"
// (qty summed by region) of Sales!A3:C9, its output in A3:B7. A flat ODS with the pivot table's
// definition and output; LibreOffice writes the XLSX with its own pivot table and cache parts.
const MAKE = `
import sys
rows = [('region', 'item', 'qty'), ('north', 'pen', 3), ('south', 'ink', 2), ('north', 'cap', 5), ('east', 'pad', 4), ('south', 'nib', 7), ('east', 'tip', 1)]
def cell(v):
    if isinstance(v, int): return f'<table:table-cell office:value-type="float" office:value="{v}"><text:p>{v}</text:p></table:table-cell>'
    return f'<table:table-cell office:value-type="string"><text:p>{v}</text:p></table:table-cell>'
row = lambda vals: '<table:table-row>' + ''.join(cell(v) for v in vals) + '</table:table-row>'
blank = lambda n: f'<table:table-row table:number-rows-repeated="{n}"><table:table-cell/></table:table-row>'
sales = row(['Sales 2026']) + blank(1) + ''.join(row(r) for r in rows)
sums = blank(2) + ''.join(row(r) for r in [('region', 'Sum - qty'), ('east', 5), ('north', 8), ('south', 9), ('Total Result', 22)])
open(sys.argv[1], 'w').write(f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="Sales"><table:table-column table:number-columns-repeated="3"/>{sales}</table:table>
<table:table table:name="Pivot"><table:table-column table:number-columns-repeated="2"/>{sums}</table:table>
<table:data-pilot-tables><table:data-pilot-table table:name="Sums" table:target-range-address="Pivot.A1:Pivot.B7" table:buttons="Pivot.A1">
<table:source-cell-range table:cell-range-address="Sales.A3:Sales.C9"/>
<table:data-pilot-field table:source-field-name="region" table:orientation="row"><table:data-pilot-level table:show-empty="false"/></table:data-pilot-field>
<table:data-pilot-field table:source-field-name="qty" table:orientation="data" table:function="sum"><table:data-pilot-level table:show-empty="false"/></table:data-pilot-field>
<table:data-pilot-field table:source-field-name="" table:orientation="column" table:is-data-layout-field="true"><table:data-pilot-level table:show-empty="false"/></table:data-pilot-field>
</table:data-pilot-table></table:data-pilot-tables>
</office:spreadsheet></office:body></office:document>''')
`;

// The saved workbook as openpyxl reads it.
const READ = `
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1]); ws = wb['Sales']; pv = wb['Pivot']
p = pv._pivots[0]; src = p.cache.cacheSource.worksheetSource
print(json.dumps({
    'sales': [[c.value for c in r] for r in ws.iter_rows(min_row=1, max_row=7, max_col=3)],
    'charts': sorted([type(c).__name__, c.anchor._from.col, c.anchor._from.row, c.series[0].val.numRef.f] for c in ws._charts),
    'titles': sorted(''.join(r.t for p in c.title.tx.rich.p for r in (p.r or [])) for c in ws._charts),
    'pictures': [[i.anchor._from.col, i.anchor._from.row] for i in ws._images],
    'area': str(ws.print_area).split('!')[-1].strip("[]'"),
    'pivot': [p.name, p.location.ref, src.sheet, src.ref],
    'sums': [[c.value for c in r] for r in pv.iter_rows(min_row=3, max_row=7, max_col=2)],
}))
`;

// LibreOffice's own reading of the saved file (as an ODS): its pivot tables (name, output, source) and
// how many charts each sheet holds.
const LO_READ = `
import sys, json, re, zipfile
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
pivots = [[m.group(1), m.group(2), re.search(r'cell-range-address="([^"]+)"', m.group(3)).group(1)]
          for m in re.finditer(r'<table:data-pilot-table table:name="([^"]+)"[^>]*table:target-range-address="([^"]+)"[^>]*>(.*?)</table:data-pilot-table>', xml, re.S)]
sheets = {m.group(1): len(re.findall(r'<draw:object\\b', m.group(2))) for m in re.finditer(r'<table:table table:name="([^"]+)"[^>]*>(.*?)</table:table>', xml, re.S)}
print(json.dumps({'pivots': pivots, 'charts': sheets}))
`;

// The captured print page: its size, and how many pixels show the charts' lines (the grid's first
// series colour), the blue picture and dark text.
const PAGE = `
import sys, json
from PIL import Image
img = Image.open(sys.argv[1]).convert('RGB')
near = lambda p, c, d: all(abs(p[i] - c[i]) <= d for i in range(3))
px = list(img.getdata())
print(json.dumps({'size': list(img.size), 'lines': sum(1 for p in px if near(p, (68, 114, 196), 12)),
    'picture': sum(1 for p in px if near(p, (0, 60, 220), 8)), 'text': sum(1 for p in px if max(p) < 80)}))
`;

// A tool call through the handle; a refusal comes back as {error, code, data}.
const call = (road, win, tool, args) => road.request({ op: 'eval', id: win.id, body: `${HANDLE}
  try { return await h.call(${JSON.stringify(tool)}, ${JSON.stringify(args)}); }
  catch (e) { return { error: e.message, code: e.code, data: e.data }; }` }, 120000);
const SAVE_MARKS = ['save:in-place', 'save:as', 'save:error', 'save:cancel'];
const shown = (ref, text) => `root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent === ${JSON.stringify(text)}`;

test('kova-suite sales.xlsx (LibreOffice): a pivot table shown and kept, charts changed and copied by a host, rows deleted above the drawings, the print page captured, Ctrl+S; openpyxl and LibreOffice read it', async (t) => {
  await withProgram(t, 'spread-objects', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the sales shown', `${GRID} return ${shown('A1', 'Sales 2026')} && ${shown('C9', '1')}`, START_MS);

    // The pivot table's output, outlined over A3:B7; a number typed into it is refused and the cell keeps its sum.
    await openSheet(road, main, 'Pivot');
    const pivot = await road.until(main, 'the pivot table drawn', `${GRID}
      const b = root.querySelector('.tv-pivot');
      const head = (r) => root.querySelector('.tv-rowhead[data-row="' + r + '"]')?.getBoundingClientRect();
      return b && ${shown('A5', 'north')} && ${shown('B7', '22')} && { name: b.dataset.pivot,
        top: Math.round(b.getBoundingClientRect().top) === Math.round(head(3).top), bottom: Math.round(b.getBoundingClientRect().bottom) === Math.round(head(7).bottom) }`, STEP_MS);
    assert.deepEqual(pivot, { name: 'Sums', top: true, bottom: true });
    await clickCell(road, main, 'B5');
    await chosen(road, main, 'B5');
    await road.keys(main, [], '99');
    await road.keys(main, [{ key: 'Return' }]);
    const refused = await road.until(main, 'the refusal shown', `${GRID} const n = root.querySelector('.tv-notice');
      return !n.hidden && /PivotTable|피벗/.test(n.textContent) && n.textContent`, STEP_MS);
    assert.ok(await road.eval(main, `${GRID} return ${shown('B5', '8')}`), refused);
    await road.screenshots('spread-objects-pivot');

    // A column chart of item and qty, chosen with a click and a Shift+click, from the chart group.
    await openSheet(road, main, 'Sales');
    await clickCell(road, main, 'B3');
    await clickCell(road, main, 'C9', { shift: true });
    await chosen(road, main, 'B3:C9');
    await ribbon(road, main, '차트', 'button[data-value="column"]', 'the column-chart button');
    await road.until(main, 'the column chart drawn', `${GRID} return root.querySelectorAll('.tv-chart svg rect.tv-chart-mark').length === 6`, STEP_MS);

    const sheetId = (await handle(road, main, 'return h.info()')).sheets.find((s) => s.name === 'Sales').id;
    const read = () => handle(road, main, `return h.read({ sheetId: ${JSON.stringify(sheetId)}, range: 'A1:C9' })`);
    let sales = await read();
    const [chartId] = sales.charts.map((c) => c.id);
    assert.equal(sales.charts.length, 1);

    // A host changes the chart in place: a call on an old revision is refused, the current one applies.
    const stale = await call(road, main, 'spread.updateChart', { sheetId, chartId, chart: { type: 'line' }, expectedRevision: sales.revision - 1 });
    assert.equal(stale.code, -32030, JSON.stringify(stale));
    const updated = await call(road, main, 'spread.updateChart', { sheetId, chartId, chart: { type: 'line', title: 'qty by item' }, expectedRevision: sales.revision });
    assert.ok(!updated.error, JSON.stringify(updated));
    await road.until(main, 'the line chart drawn', `${GRID} const svg = root.querySelector('.tv-chart svg');
      return !!svg?.querySelector('polyline.tv-chart-mark') && !svg.querySelector('rect.tv-chart-mark') && svg.querySelector('.tv-chart-title')?.textContent === 'qty by item'`, STEP_MS);
    // An explicit copy lower down; then the same chart asked for again is refused before anything runs.
    const copied = await call(road, main, 'spread.copyChart', { sheetId, sourceChartId: chartId, title: 'qty copy', anchor: { cell: 'E20', width: 480, height: 288 } });
    assert.ok(!copied.error, JSON.stringify(copied));
    await road.until(main, 'both line charts drawn', `${GRID} return root.querySelectorAll('.tv-chart svg polyline.tv-chart-mark').length === 2`, STEP_MS);
    sales = await read();
    const again = await call(road, main, 'spread.createChart', { sheetId, chart: { type: 'line', range: 'B3:C9', anchor: { cell: 'M3', width: 320, height: 200 } } });
    assert.equal(again.code, 'INPUT_INVALID', JSON.stringify(again));
    assert.ok(sales.charts.some((c) => c.id === again.data?.chartId), JSON.stringify(again.data));
    assert.deepEqual(again.data?.nativeMutationProof, { version: 1, phase: 'preflight', nativeTool: 'spread.createChart', nativeExecutionStarted: false, sideEffects: false });
    assert.equal((await read()).revision, sales.revision, 'the refused chart changed nothing');

    // A picture from the host at A12.
    const picture = rgbPng(40, 30, () => [0, 60, 220]).toString('base64');
    const put = await call(road, main, 'spread.insertImage', { sheetId, imageBase64: picture, anchor: { cell: 'A12', width: 40, height: 30 }, title: 'blue' });
    assert.ok(!put.error, JSON.stringify(put));
    await road.until(main, 'the picture drawn', `${GRID} const i = root.querySelector('.tv-pictures img'); return !!i?.complete && i.naturalWidth === 40`, STEP_MS);

    // The title and the blank row under it deleted from the cell group: the table, both charts and the
    // picture move up two rows, the charts keep their data.
    await clickCell(road, main, 'A1');
    await chosen(road, main, 'A1');
    await focusGrid(road, main);
    await road.keys(main, [{ key: 'Down', shift: true }]);
    await chosen(road, main, 'A1:A2');
    await ribbon(road, main, '셀', 'button[data-value="row-delete"]', 'the delete-row button');
    await road.until(main, 'the rows deleted', `${GRID} return ${shown('A1', 'region')} && ${shown('C7', '1')}`, STEP_MS);
    await road.until(main, 'the picture at row 10 and the first chart at row 1', `${GRID}
      const top = (r) => Math.round(root.querySelector('.tv-rowhead[data-row="' + r + '"]')?.getBoundingClientRect().top);
      const img = root.querySelector('.tv-pictures img')?.getBoundingClientRect();
      const charts = [...root.querySelectorAll('.tv-chart')].map((c) => Math.round(c.getBoundingClientRect().top));
      return !!img && Math.round(img.top) === top(10) && charts.includes(top(1)) && root.querySelectorAll('.tv-chart svg polyline.tv-chart-mark').length === 2`, STEP_MS);
    sales = await read();
    assert.deepEqual(sales.charts.map((c) => c.anchor.cell).sort(), ['E1', 'E18']);
    assert.deepEqual(sales.images.map((i) => i.anchor.cell), ['A10']);

    // The print page the host sets, captured as it prints: both charts and the picture on an A4 page.
    const layout = await call(road, main, 'spread.setPrintLayout', { sheetId, layout: { range: 'A1:L36', orientation: 'portrait' } });
    assert.ok(!layout.error, JSON.stringify(layout));
    const shot = await call(road, main, 'spread.capturePrintPage', { sheetId, scale: 1 });
    assert.equal(shot.mime, 'image/png', JSON.stringify(shot).slice(0, 300));
    assert.equal(shot.printLayout?.range, 'A1:L36');
    fs.mkdirSync(path.join(OUT, 'spread-objects'), { recursive: true });
    const png = path.join(OUT, 'spread-objects', 'print-page.png');
    fs.writeFileSync(png, Buffer.from(shot.base64, 'base64'));
    const page = JSON.parse(python(PAGE, [png]));
    assert.deepEqual(page.size, [shot.width, shot.height]);
    assert.ok(Math.abs(shot.width / shot.height - 210 / 297) < 0.01, JSON.stringify(page));
    // Two lines of six points, the 40 × 30 picture drawn at the page's scale, the table's words.
    assert.ok(page.lines > 300 && page.picture > 1200 * shot.contentScale ** 2 * 0.8 && page.text > 200, JSON.stringify({ ...page, scale: shot.contentScale }));

    // The picture dragged with the pointer from A10 to a few pixels into C13.
    const drag = await road.eval(main, `${GRID}
      const r = root.querySelector('.tv-pictures img').getBoundingClientRect();
      const col = (c) => root.querySelector('.tv-colhead[data-col="' + c + '"]').getBoundingClientRect().left;
      const row = (n) => root.querySelector('.tv-rowhead[data-row="' + n + '"]').getBoundingClientRect().top;
      const x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);
      return { x, y, x2: x + Math.round(col(3) - r.left) + 5, y2: y + Math.round(row(13) - r.top) + 3 }`);
    await road.drag(main, drag.x, drag.y, drag.x2, drag.y2, 10);
    await waitFor('the picture moved to C13', async () => (await read()).images[0]?.anchor.cell === 'C13', { timeout: STEP_MS, every: 300 }).catch(async (e) => {
      e.message += ` ${JSON.stringify((await read()).images)}`;
      throw e;
    });

    const save = async () => {
      await focusGrid(road, main);
      const since = (await marks(road, main)).length;
      await road.keys(main, [{ key: 's', ctrl: true }]);
      return nextMark(road, main, since, SAVE_MARKS, STEP_MS);
    };
    const saved = await save();
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const series = "'Sales'!$C$2:$C$7";
    assert.deepEqual(JSON.parse(python(READ, [p.doc])), {
      sales: [['region', 'item', 'qty'], ['north', 'pen', 3], ['south', 'ink', 2], ['north', 'cap', 5], ['east', 'pad', 4], ['south', 'nib', 7], ['east', 'tip', 1]],
      charts: [['LineChart', 4, 0, series], ['LineChart', 4, 17, series]],
      titles: ['qty by item', 'qty copy'],
      pictures: [[2, 12]],
      area: '$A$1:$L$36',
      pivot: ['Sums', 'A3:B7', 'Sales', 'A1:C7'],
      sums: [['region', 'Sum - qty'], ['east', 5], ['north', 8], ['south', 9], ['Total Result', 22]],
    });
    const ods = office.convert(home, p.doc, 'ods');
    assert.deepEqual(JSON.parse(python(LO_READ, [ods])), {
      pivots: [['Sums', 'Pivot.A3:Pivot.B7', 'Sales.A1:Sales.C7']],
      charts: { Sales: 2, Pivot: 0 },
    });

    // A click on the picture selects it, Delete removes it; the next save has no picture.
    const at = await road.eval(main, `${GRID} const r = root.querySelector('.tv-pictures img').getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`);
    await road.click(main, at.x, at.y);
    await road.until(main, 'the picture selected', `${GRID} return !!root.querySelector('.tv-pictures img.tv-on')`, STEP_MS);
    await road.keys(main, [{ key: 'Delete' }]);
    await road.until(main, 'the picture gone', `${GRID} return !root.querySelector('.tv-pictures img')`, STEP_MS);
    assert.equal((await save()).what, 'save:in-place');
    assert.deepEqual(JSON.parse(python(READ, [p.doc])).pictures, []);
  }, {
    setup: (home) => {
      const made = office.made(home, MAKE, () => {
        const source = path.join(home.root, 'sales.fods');
        python(MAKE, [source]);
        return source;
      }, 'xlsx');
      const doc = path.join(home.docs, 'sales.xlsx');
      fs.copyFileSync(made, doc);
      return { doc };
    },
  });
});
