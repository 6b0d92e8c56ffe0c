// A workbook made by openpyxl with lines, a picture and a chart, laid out as a person would: a column
// chart made from a selection with the ribbon's chart group; a row put in above the file's picture and
// chart from the cell group (a real click) moves them and the charts' data; the page-layout group turns
// the page to landscape, fits it to the page width and sets a print area; Ctrl+S writes the file in place and openpyxl finds the
// picture, the chart and its data in their new rows and the page as set; Ctrl+P shows the pages with
// the lines, the picture and the chart drawn and the file's page header and footer; the file's table on another sheet is drawn, its header
// kept, and a row put in inside it makes it grow, as openpyxl reads after the next save.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { START_MS, STEP_MS } from './lib/editors.mjs';
import { GRID, python } from './lib/office-fixtures.mjs';
import { chooseFromA1, chosen, focusGrid, openSheet, ribbon, saveWithCtrlS } from './lib/spread.mjs';

// A picture of 60 × 30 pixels at E5 and a column chart of B2:B3 at H2.
const MAKE = `
import sys, openpyxl
from openpyxl.drawing.image import Image
from openpyxl.chart import BarChart, Reference
from openpyxl.styles import Border, Side
from PIL import Image as P
P.new('RGB', (60, 30), (0, 90, 200)).save(sys.argv[2])
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
for row in [['품목', '수량'], ['pen', 3], ['ink', 5]]: ws.append(row)
line = Side(style='thin', color='000000')
for r in ws['A1:B3']:
    for c in r: c.border = Border(left=line, right=line, top=line, bottom=line)
ws.add_image(Image(sys.argv[2]), 'E5')
chart = BarChart(); chart.title = '수량'
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)
chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=3))
ws.add_chart(chart, 'H2')
ws.oddHeader.center.text = '&A'; ws.oddFooter.right.text = '&P / &N'
from openpyxl.worksheet.table import Table, TableStyleInfo
stock = wb.create_sheet('Stock')
for row in [['item', 'qty'], ['pen', 3], ['ink', 5], ['cap', 2]]: stock.append(row)
table = Table(displayName='Stock', ref='A1:B4'); table.tableStyleInfo = TableStyleInfo(name='TableStyleMedium2', showRowStripes=True); stock.add_table(table)
wb.save(sys.argv[1])
`;
const READ = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Data']
print(json.dumps({
    'picture': [ws._images[0].anchor._from.col, ws._images[0].anchor._from.row],
    'charts': sorted([type(c).__name__, c.anchor._from.col, c.anchor._from.row, c.series[0].val.numRef.f] for c in ws._charts),
    'A3': ws['A3'].value, 'A2': ws['A2'].value,
    'page': [ws.page_setup.orientation, int(ws.page_setup.fitToWidth), str(ws.print_area).split('!')[-1].strip("[]'")],
}))
`;

// The Stock sheet's table as openpyxl reads it: its range, its filter's range and the items.
const READ_STOCK = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Stock']; t = ws.tables['Stock']
print(json.dumps([t.ref, t.autoFilter.ref if t.autoFilter else None, ws['A2'].value, ws['A4'].value, ws['A5'].value]))
`;

/** Top of the row header `row` and of the drawn picture / chart, in window pixels. */
const tops = (road, win, row) => road.eval(win, `${GRID}
  const head = root.querySelector('.tv-rowhead[data-row="${row}"]')?.getBoundingClientRect();
  const img = root.querySelector('.tv-pictures img')?.getBoundingClientRect();
  return head && img ? { row: Math.round(head.top), picture: Math.round(img.top) } : null`);

test('kova-suite layout.xlsx: a chart from a selection, a row put in above a picture and a chart moves them, a landscape page with a print area, Ctrl+S read by openpyxl, Ctrl+P pages with lines, picture and chart', async (t) => {
  await withProgram(t, 'spread-layout', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the workbook shown', `${GRID} return root.querySelector('.tv-cell[data-ref="B3"]')?.textContent === '5' && !!root.querySelector('.tv-pictures img')?.complete && !!root.querySelector('.tv-chart svg')`, START_MS);
    const before = await tops(road, main, 5);
    assert.equal(before.picture, before.row, 'the picture starts at row 5');

    // A column chart of A1:B3, chosen with Shift and the arrow keys, from the chart group.
    await chooseFromA1(road, main, 2, 1, 'A1:B3');
    await ribbon(road, main, '차트', 'button[data-value="column"]', 'the column-chart button');
    await road.until(main, 'the new chart drawn', `${GRID} const c = root.querySelector('.tv-chart-edit svg'); return !!c && c.querySelectorAll('rect.tv-chart-mark').length === 2`, STEP_MS);

    await focusGrid(road, main);
    await road.keys(main, [{ key: 'Down' }]);
    await chosen(road, main, 'A2');
    await ribbon(road, main, '셀', 'button[data-value="row-insert"]', 'the insert-row button');
    // The rows below move down one: pen is in A3, and the picture is drawn at row 6.
    await road.until(main, 'the row put in', `${GRID} return root.querySelector('.tv-cell[data-ref="A3"]')?.textContent === 'pen' && !root.querySelector('.tv-cell[data-ref="A2"]')?.textContent`, STEP_MS);
    await road.until(main, 'the picture at row 6', `${GRID}
      const head = root.querySelector('.tv-rowhead[data-row="6"]')?.getBoundingClientRect();
      const img = root.querySelector('.tv-pictures img')?.getBoundingClientRect();
      return !!head && !!img && Math.round(img.top) === Math.round(head.top)`, STEP_MS);

    // The page turned to landscape from the page-layout group.
    await ribbon(road, main, '페이지 레이아웃', 'button[data-value="landscape"]', 'the landscape button');
    await road.until(main, 'the page in landscape', `${GRID} return root.querySelector('button[data-value="landscape"]').getAttribute('aria-pressed') === 'true'`, STEP_MS);
    // Sixteen columns are wider than the page: fitted to its width they print on one.
    await ribbon(road, main, '페이지 레이아웃', 'button[data-action="page-fit"]', 'the fit-to-width button');
    await road.until(main, 'the page fitted to its width', `${GRID} return root.querySelector('button[data-action="page-fit"]').getAttribute('aria-pressed') === 'true'`, STEP_MS);
    // A print area of A1:P16 (the lines, the picture and the chart), chosen with Shift and the arrow keys.
    await focusGrid(road, main);
    await road.keys(main, [{ key: 'Up' }]);
    await chooseFromA1(road, main, 15, 15, 'A1:P16');
    await ribbon(road, main, '페이지 레이아웃', 'button[data-action="page-area"]', 'the print-area button');

    // Back into the grid, as a click into it would, for the save key.
    const saved = await saveWithCtrlS(road, main);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    assert.deepEqual(JSON.parse(python(READ, [p.doc])), {
      picture: [4, 5], charts: [['BarChart', 3, 0, "'Data'!$B$3:$B$4"], ['BarChart', 7, 2, "'Data'!$B$3:$B$4"]], A3: 'pen', A2: null, page: ['landscape', 1, '$A$1:$P$16'],
    });

    // Ctrl+P: the pages as they print, landscape, with the lines, the picture and the chart.
    await road.keys(main, [{ key: 'p', ctrl: true }]);
    const preview = await road.until(main, 'the print preview', `${GRID}
      const d = root.querySelector('dialog.tv-preview[open]');
      const page = d?.querySelector('.tv-page');
      const img = page?.querySelector('img.tv-page-picture');
      if (!page || !img?.complete || page.querySelectorAll('.tv-page-chart svg').length !== 2) return null;
      const cells = [...page.querySelectorAll('.tv-pcell')];
      const side = (kind, s) => page.querySelector(\`.tv-page-\${kind} [data-side="\${s}"]\`)?.textContent ?? null;
      return { pages: d.querySelectorAll('.tv-page').length, wide: page.offsetWidth > page.offsetHeight,
        lined: cells.filter((c) => c.style.borderTop.startsWith('1px solid')).length, pen: cells.some((c) => c.textContent === 'pen'),
        header: side('header', 'center'), footer: side('footer', 'right') }`, STEP_MS);
    assert.deepEqual(preview, { pages: 1, wide: true, lined: 6, pen: true, header: 'Data', footer: '1 / 1' });
    await road.screenshots('spread-layout-preview');
    await road.keys(main, [{ key: 'Escape' }]);
    await road.until(main, 'the preview closed', `${GRID} return !root.querySelector('dialog.tv-preview')`, STEP_MS);

    // The file's table on its own sheet: its header row and every other row tinted; its header stays as it is.
    await openSheet(road, main, 'Stock');
    const table = await road.until(main, 'the table drawn', `${GRID}
      const t = root.querySelector('.tv-table');
      return t && { name: t.dataset.table, heads: root.querySelectorAll('.tv-table-head').length, bands: root.querySelectorAll('.tv-table-band').length }`, STEP_MS);
    assert.deepEqual(table, { name: 'Stock', heads: 1, bands: 2 });
    await focusGrid(road, main);
    await chosen(road, main, 'A1');
    await road.keys(main, [], 'x');
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the header kept, with a notice', `${GRID} const n = root.querySelector('.tv-notice'); return !n.hidden && n.textContent.length > 0 && root.querySelector('.tv-cell[data-ref="A1"]')?.textContent === 'item'`, STEP_MS);
    // A row put in inside the table (above ink): the table grows with it, and the save says so.
    await focusGrid(road, main);
    await chosen(road, main, 'A2');
    await road.keys(main, [{ key: 'Down' }]);
    await chosen(road, main, 'A3');
    await ribbon(road, main, '셀', 'button[data-value="row-insert"]', 'the insert-row button');
    await road.until(main, 'the row put in the table', `${GRID} return root.querySelector('.tv-cell[data-ref="A4"]')?.textContent === 'ink' && !root.querySelector('.tv-cell[data-ref="A3"]')?.textContent`, STEP_MS);
    assert.equal((await saveWithCtrlS(road, main, 120000)).what, 'save:in-place');
    assert.deepEqual(JSON.parse(python(READ_STOCK, [p.doc])), ['A1:B5', 'A1:B5', 'pen', 'ink', 'cap']);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'layout.xlsx');
      python(MAKE, [doc, path.join(home.root, 'blue.png')]);
      return { doc };
    },
  });
});
