// A workbook made by openpyxl, with a picture and a chart the grid draws, edited as a person would: a range chosen with Shift and the arrow keys
// gets lines from the ribbon's border group (a real click), a long number typed into a narrow column
// shows ####, Ctrl+S writes the file in place compressed, and openpyxl reads the lines and the number;
// the sheet then goes out as CSV from the title bar with the number whole.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark, windowTitle } from './lib/md.mjs';
import { START_MS, STEP_MS } from './lib/editors.mjs';
import { python } from './lib/office-fixtures.mjs';
import { ribbon } from './lib/spread.mjs';

// A red picture of 60 × 30 pixels at E5 and a column chart of B2:B3 at H2.
const MAKE = `
import sys, openpyxl
from openpyxl.drawing.image import Image
from openpyxl.chart import BarChart, Reference
from PIL import Image as P
P.new('RGB', (60, 30), (220, 0, 0)).save(sys.argv[2])
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws['A1'] = '품목'; ws['B1'] = '수량'
ws['A2'] = 'pen'; ws['B2'] = 3
ws['A3'] = 'ink'; ws['B3'] = 5
ws.column_dimensions['C'].width = 4
ws.add_image(Image(sys.argv[2]), 'E5')
chart = BarChart(); chart.title = '수량'
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)
chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=3))
ws.add_chart(chart, 'H2')
wb.save(sys.argv[1])
`;
const READ = `
import sys, json, zipfile, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Data']
def sides(ref):
    b = ws[ref].border
    return [k for k in ('left', 'right', 'top', 'bottom') if getattr(b, k) is not None and getattr(b, k).style == 'thin']
print(json.dumps({
    'lines': {r: sides(r) for r in ('A1', 'B1', 'A3', 'B3', 'C2')},
    'C2': ws['C2'].value, 'B3': ws['B3'].value,
    'pictures': [[i.anchor._from.col, i.anchor._from.row] for i in ws._images],
    'charts': len(ws._charts),
    'methods': sorted({i.compress_type for i in zipfile.ZipFile(sys.argv[1]).infolist()}),
}))
`;
const READ_CSV = `
import sys, csv, json
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f))))
`;

const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
const active = (road, win, ref) => road.until(win, `${ref} active`, `${GRID} return root.querySelector('.tv-namebox').value === '${ref}'`, STEP_MS);
const SAVE_MARKS = ['save:in-place', 'save:as', 'save:error', 'save:cancel'];

test('kova-suite book.xlsx: lines from the border group, #### in a narrow column, Ctrl+S and CSV, read by openpyxl', async (t) => {
  await withProgram(t, 'spread-borders', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the workbook shown', `${GRID} return root.querySelector('.tv-cell[data-ref="B3"]')?.textContent === '5'`, START_MS);
    // The file's picture, drawn at E5 at its own size.
    const picture = await road.until(main, 'the picture drawn', `${GRID} const img = root.querySelector('.tv-pictures img');
      const cell = root.querySelector('.tv-colhead[data-col="5"]')?.getBoundingClientRect();
      const row = root.querySelector('.tv-rowhead[data-row="5"]')?.getBoundingClientRect();
      if (!img?.complete || !img.naturalWidth || !cell || !row) return null;
      const r = img.getBoundingClientRect();
      return { dx: Math.round(r.left - cell.left), dy: Math.round(r.top - row.top), w: Math.round(r.width), h: Math.round(r.height), natural: img.naturalWidth }`, STEP_MS);
    assert.deepEqual(picture, { dx: 0, dy: 0, w: 60, h: 30, natural: 60 });
    // The chart, drawn from the cells it names (openpyxl saves no values with it): its title and one
    // column per quantity, the taller for 5.
    const bars = () => road.eval(main, `${GRID} const svg = root.querySelector('.tv-chart svg');
      return svg && { title: svg.querySelector('.tv-chart-title')?.textContent, heights: [...svg.querySelectorAll('rect.tv-chart-mark')].map((r) => Math.round(Number(r.getAttribute('height')))) }`);
    const chart = await waitFor('the chart drawn', bars, { timeout: STEP_MS });
    assert.equal(chart.title, '수량');
    assert.equal(chart.heights.length, 2);
    assert.ok(chart.heights[1] > chart.heights[0], JSON.stringify(chart));
    await road.eval(main, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    await active(road, main, 'A1');
    await road.keys(main, [{ key: 'Down', shift: true }, { key: 'Down', shift: true }, { key: 'Right', shift: true }]);
    await road.until(main, 'A1:B3 selected', `${GRID} return [...root.querySelectorAll('.tv-rowhead.tv-on')].length === 3 && [...root.querySelectorAll('.tv-colhead.tv-on')].length === 2`, STEP_MS);
    await ribbon(road, main, '테두리', 'button[data-value="all"]', 'the all-borders button');
    // Six cells, four sides each, drawn over the grid lines.
    await road.until(main, 'the lines drawn', `${GRID} return root.querySelectorAll('.tv-borders .tv-edge[data-line="thin"]').length === 24`, STEP_MS);
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: STEP_MS });

    // Back into the grid (as a click into it would), to C2, a column four characters wide, and a number
    // of nine digits.
    await road.eval(main, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    await road.keys(main, [{ key: 'Down' }, { key: 'Right' }, { key: 'Right' }]);
    await active(road, main, 'C2');
    await road.keys(main, [], '123456789');
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'C2 showing ####', `${GRID} return /^#+$/.test(root.querySelector('.tv-cell[data-ref="C2"]')?.textContent ?? '')`, STEP_MS);
    await road.screenshots('spread-borders');

    let since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, SAVE_MARKS, STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const read = JSON.parse(python(READ, [p.doc]));
    const all = ['left', 'right', 'top', 'bottom'];
    assert.deepEqual(read.lines, { A1: all, B1: all, A3: all, B3: all, C2: [] });
    assert.deepEqual([read.C2, read.B3], [123456789, 5]);
    assert.deepEqual(read.pictures, [[4, 4]], 'the picture is kept');
    assert.equal(read.charts, 1, 'the chart is kept');
    assert.deepEqual(read.methods, [8], 'every part is compressed');

    await road.eval(main, `${GRID} const b = root.querySelector('.tv-quick[aria-haspopup="menu"]'); b.focus(); return document.activeElement === b`);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the export menu on CSV', `${GRID} return document.activeElement?.dataset.export === 'csv'`, STEP_MS);
    since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 'Return' }]);
    const exported = await nextMark(road, main, since, SAVE_MARKS, STEP_MS);
    assert.equal(exported.what, 'save:as', JSON.stringify(exported));
    assert.deepEqual(JSON.parse(python(READ_CSV, [p.csv])), [['품목', '수량', ''], ['pen', '3', '123456789'], ['ink', '5', '']]);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = path.join(home.docs, 'book.xlsx');
      python(MAKE, [doc, path.join(home.root, 'red.png')]);
      const dialogs = path.join(home.root, 'dialogs');
      const csv = path.join(home.docs, 'book.csv');
      fs.mkdirSync(dialogs);
      fs.writeFileSync(path.join(dialogs, 'save-answer'), csv + '\n');
      return { doc, csv, dialogs };
    },
  });
});
