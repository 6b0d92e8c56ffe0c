// A workbook LibreOffice made, with its own column chart, edited with the pointer as a person would: a
// click selects the chart, a drag moves it, its corner grip makes it larger; Ctrl+S writes the file in
// place and openpyxl and LibreOffice find the chart at its new place and size; then Delete removes it
// and the next save leaves no chart. Rows and the chart are drawn as tall as LibreOffice draws them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark, windowTitle } from './lib/md.mjs';
import { START_MS, STEP_MS } from './lib/editors.mjs';
import { GRID, officeFor, python } from './lib/office-fixtures.mjs';

const office = officeFor('spread-charts');

// A column chart of B2:B4 at C2, written by openpyxl and saved again by LibreOffice (its own chart part).
const MAKE = `
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
for row in [['품목', '수량'], ['pen', 3], ['ink', 5], ['cap', 2]]: ws.append(row)
chart = BarChart(); chart.title = '수량'
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True)
chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=4))
ws.add_chart(chart, 'C2')
wb.save(sys.argv[1])
`;
// The chart's anchor corners (0-based cells) and its first series, as openpyxl reads the file.
const READ = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Data']
def corners(a):
    return [a._from.col, a._from.row, a.to.col, a.to.row] if type(a).__name__ == 'TwoCellAnchor' else [a._from.col, a._from.row, None, None]
print(json.dumps([[corners(c.anchor), c.series[0].val.numRef.f] for c in ws._charts]))
`;
// The charts LibreOffice finds in the file (converted to ODS): each one's cell (0-based column and
// row) and its size in pixels.
const READ_ODS = `
import sys, zipfile, json
import xml.etree.ElementTree as ET
ns = {'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0', 'draw': 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0', 'svg': 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0'}
q = lambda p, n: '{%s}%s' % (ns[p], n)
px = lambda v: round(float(v[:-2]) * 96) if v.endswith('in') else round(float(v[:-2]) * 96 / 2.54)
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('content.xml'))
out = []
for sheet in root.iter(q('table', 'table')):
    r = 0
    for row in sheet.iter(q('table', 'table-row')):
        c = 0
        for cell in row:
            for f in cell.iter(q('draw', 'frame')):
                if f.find(q('draw', 'object')) is not None:
                    out.append([c, r, px(f.get(q('svg', 'width'))), px(f.get(q('svg', 'height')))])
            c += int(cell.get(q('table', 'number-columns-repeated'), '1'))
        r += int(row.get(q('table', 'number-rows-repeated'), '1'))
print(json.dumps(out))
`;

// LibreOffice's width of column A and height of row 1 (pixels at 96 dpi), from the same ODS.
const READ_SIZES = `
import sys, zipfile, json
import xml.etree.ElementTree as ET
T = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'; S = 'urn:oasis:names:tc:opendocument:xmlns:style:1.0'
px = lambda v: float(v[:-2]) * 96 if v.endswith('in') else float(v[:-2]) * 96 / 2.54
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('content.xml'))
size = {}
for st in root.iter('{%s}style' % S):
    for p in st:
        for k in ('column-width', 'row-height'):
            if p.get('{%s}%s' % (S, k)): size[st.get('{%s}name' % S)] = px(p.get('{%s}%s' % (S, k)))
col = next(root.iter('{%s}table-column' % T)); row = next(root.iter('{%s}table-row' % T))
print(json.dumps([size[col.get('{%s}style-name' % T)], size[row.get('{%s}style-name' % T)]]))
`;

const SAVE_MARKS = ['save:in-place', 'save:as', 'save:error', 'save:cancel'];

/** The window box of the first element `selector` finds in the grid. */
const boxOf = (road, win, selector) => road.until(win, `${selector} on screen`, `${GRID}
  const el = root.querySelector(${JSON.stringify(selector)});
  const r = el && el.getBoundingClientRect();
  return r && r.width > 0 ? { x: r.left, y: r.top, w: r.width, h: r.height } : null`, STEP_MS);
const centre = (b) => [Math.round(b.x + b.w / 2), Math.round(b.y + b.h / 2)];

async function save(road, win) {
  const since = (await marks(road, win)).length;
  await road.keys(win, [{ key: 's', ctrl: true }]);
  const saved = await nextMark(road, win, since, SAVE_MARKS, 120000);
  assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
}

test('kova-suite charts.xlsx (LibreOffice): the file\'s chart selected, dragged and sized with the pointer, saved, then deleted; openpyxl and LibreOffice read each save', async (t) => {
  await withProgram(t, 'spread-charts', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the workbook and its chart shown', `${GRID} return root.querySelector('.tv-cell[data-ref="B4"]')?.textContent === '2' && !!root.querySelector('.tv-chart-edit svg')`, START_MS);
    const [[was, series]] = JSON.parse(python(READ, [p.doc]));
    const ods = office.convert(home, p.doc, 'ods');
    const [before] = JSON.parse(python(READ_ODS, [ods]));
    // The grid measures the file's rows and columns as LibreOffice does: column A is as wide, and row 1
    // and the chart as tall, here as there (within a pixel and a hundredth, for rounding), though the
    // Normal font (Calibri) is absent and both fall back to the system's font.
    const [colA, row1] = JSON.parse(python(READ_SIZES, [ods]));
    const heads = await road.eval(main, `${GRID}
      const w = (sel) => root.querySelector(sel).getBoundingClientRect();
      return [w('.tv-colhead[data-col="1"]').width, w('.tv-rowhead[data-row="1"]').height]`);
    const close = (a, b) => Math.abs(a - b) <= 1.5 + 0.01 * b;
    assert.ok(close(heads[0], colA) && close(heads[1], row1), JSON.stringify({ grid: heads, libreoffice: [colA, row1] }));

    // A click on the chart selects it and shows its grip; a drag by its middle moves it right and down.
    const start = await boxOf(road, main, '.tv-chart-edit');
    assert.ok(close(start.h, before[3]), JSON.stringify({ grid: start, libreoffice: before }));
    const [cx, cy] = centre(start);
    await road.drag(main, cx, cy, cx + 160, cy + 90, 12);
    await road.until(main, 'the chart drawn at its new place', `${GRID}
      const r = root.querySelector('.tv-chart-edit.tv-on')?.getBoundingClientRect();
      return !!r && Math.round(r.left) === ${Math.round(start.x) + 160} && Math.round(r.top) === ${Math.round(start.y) + 90}`, STEP_MS);
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: STEP_MS });
    // The grip at the bottom-right corner pulled out: the chart is drawn again at the larger size.
    const grip = await boxOf(road, main, '.tv-chart-edit.tv-on .tv-chart-grip');
    const [gx, gy] = centre(grip);
    await road.drag(main, gx, gy, gx + 120, gy + 60, 12);
    const grown = await road.until(main, 'the chart drawn larger', `${GRID}
      const svg = root.querySelector('.tv-chart-edit svg');
      return svg && Number(svg.getAttribute('width')) === ${Math.round(start.w) + 120} ? { w: Number(svg.getAttribute('width')), h: Number(svg.getAttribute('height')) } : null`, STEP_MS);
    assert.equal(grown.h, Math.round(start.h) + 60);
    await road.screenshots('spread-charts-moved');

    await save(road, main);
    const [[now, nowSeries]] = JSON.parse(python(READ, [p.doc]));
    assert.equal(nowSeries, series, 'the chart keeps its data');
    assert.ok(now[0] > was[0] && now[1] > was[1], `moved: ${JSON.stringify([was, now])}`);
    assert.ok(now[2] - now[0] > was[2] - was[0] && now[3] - now[1] > was[3] - was[1], `larger: ${JSON.stringify([was, now])}`);
    // LibreOffice puts the chart in the cell it was dragged to, as tall as it was drawn here and grown
    // as much as it was pulled (widths are compared as ratios, see above).
    const [there, ...more] = JSON.parse(python(READ_ODS, [office.convert(home, p.doc, 'ods')]));
    assert.deepEqual([more.length, there[0], there[1]], [0, now[0], now[1]], JSON.stringify(there));
    const near = (a, b) => Math.abs(a - b) <= 0.03 * b;
    assert.ok(near(there[2] / before[2], grown.w / start.w) && close(there[3], grown.h), JSON.stringify({ before, there, start, grown }));

    // Selected (still), Delete removes it; the next save leaves no chart.
    await road.keys(main, [{ key: 'Delete' }]);
    await road.until(main, 'the chart gone', `${GRID} return !root.querySelector('.tv-chart')`, STEP_MS);
    await save(road, main);
    assert.deepEqual(JSON.parse(python(READ, [p.doc])), []);
    assert.deepEqual(JSON.parse(python(READ_ODS, [office.convert(home, p.doc, 'ods')])), []);
  }, {
    setup: (home) => {
      const made = office.made(home, MAKE, () => {
        const source = path.join(home.root, 'charts-source.xlsx');
        python(MAKE, [source]);
        return source;
      }, 'xlsx');
      const doc = path.join(home.docs, 'charts.xlsx');
      fs.copyFileSync(made, doc);
      return { doc };
    },
  });
});
