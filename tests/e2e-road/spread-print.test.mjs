// A workbook LibreOffice made, with its own bar chart and picture, finished as a person would: lines from
// the ribbon's border group round the table, a new column chart of it from the chart group, a picture
// put in through the ribbon's picture button and the program's file dialog (real clicks), the page fitted
// to its width with a print area; Ctrl+S writes the file in place. openpyxl reads every value, both
// pictures and both charts; LibreOffice prints the saved file to PDF with the two charts (their axis
// labels, the new chart's columns), the two pictures (at their own sizes) and the lines round the table
// and none below it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { START_MS, STEP_MS } from './lib/editors.mjs';
import { GRID, officeFor, python } from './lib/office-fixtures.mjs';
import { chooseFromA1, chosen, focusGrid, ribbon, saveWithCtrlS } from './lib/spread.mjs';

const office = officeFor('spread-print');

// The table A1:B4, a note under it in A6, a red picture of 60 × 30 pixels at A8 and a bar chart of
// B2:B4 at D17; written by openpyxl and saved again by LibreOffice (its own drawing and chart parts).
const MAKE = `
import sys, openpyxl
from openpyxl.drawing.image import Image
from openpyxl.chart import BarChart, Reference
from PIL import Image as P
P.new('RGB', (60, 30), (220, 0, 0)).save(sys.argv[2])
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
for row in [['item', 'qty'], ['pen', 3], ['ink', 5], ['cap', 2]]: ws.append(row)
ws['A6'] = 'note'
ws.add_image(Image(sys.argv[2]), 'A8')
chart = BarChart(); chart.type = 'bar'; chart.title = 'qty'
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True)
chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=4))
ws.add_chart(chart, 'D17')
wb.save(sys.argv[1])
`;
const BLUE = `
import sys
from PIL import Image as P
P.new('RGB', (40, 40), (0, 60, 220)).save(sys.argv[1])
`;
// Every value, the lines of the table's corners and of the note, the pictures' cells and sizes, the charts.
const READ = `
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1]); ws = wb['Data']
def sides(ref):
    b = ws[ref].border
    return [k for k in ('left', 'right', 'top', 'bottom') if getattr(b, k) is not None and getattr(b, k).style == 'thin']
print(json.dumps({
    'rows': [[c.value for c in r] for r in ws.iter_rows(min_row=1, max_row=6, max_col=2)],
    'lines': {r: sides(r) for r in ('A1', 'B4', 'A6')},
    'pictures': sorted([i.anchor._from.col, i.anchor._from.row] for i in ws._images),
    'charts': sorted([type(c).__name__, c.anchor._from.col, c.anchor._from.row] for c in ws._charts),
    'area': str(ws.print_area).split('!')[-1].strip("[]'"),
}))
`;
// The PDF's first page drawn at 144 dpi: for the words "cap" (in the table) and "note" (under it), the
// darkest pixel in the 8 points left of the word at its middle: the table's left line, or paper; and how
// many pixels the new chart's columns cover.
const LINES = `
import sys, json, re, subprocess
from PIL import Image
pdf, png = sys.argv[1], sys.argv[2]
box = subprocess.run(['pdftotext', '-f', '1', '-l', '1', '-bbox', pdf, '-'], capture_output=True, text=True, check=True).stdout
words = [(m.group(5), float(m.group(1)), float(m.group(2)), float(m.group(4))) for m in re.finditer(r'<word xMin="([\\d.]+)" yMin="([\\d.]+)" xMax="([\\d.]+)" yMax="([\\d.]+)">([^<]*)</word>', box)]
subprocess.run(['pdftoppm', '-f', '1', '-l', '1', '-r', '144', '-png', '-singlefile', pdf, png[:-4]], check=True)
img = Image.open(png).convert('L'); k = 2
def left(word):
    x, y0, y1 = min((w[1], w[2], w[3]) for w in words if w[0] == word)
    y = int((y0 + y1) / 2 * k)
    return min(img.getpixel((px, y)) for px in range(max(0, int((x - 8) * k)), int(x * k) - 1))
# The new chart's columns in the grid's first series colour (LibreOffice draws the file's own chart in its own blue).
near = lambda p: abs(p[0] - 68) <= 6 and abs(p[1] - 114) <= 6 and abs(p[2] - 196) <= 6
bars = sum(1 for p in Image.open(png).convert('RGB').getdata() if near(p))
print(json.dumps({'cap': left('cap'), 'note': left('note'), 'bars': bars}))
`;

test('kova-suite print.xlsx (LibreOffice): lines, a new chart and a picture from the ribbon, a print area, Ctrl+S; openpyxl reads it and LibreOffice prints it with both', async (t) => {
  await withProgram(t, 'spread-print', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    // The file's picture and its bar chart (bars across, one per item) are drawn.
    await road.until(main, 'the workbook, its picture and its chart shown', `${GRID}
      const img = root.querySelector('.tv-pictures img');
      return root.querySelector('.tv-cell[data-ref="A4"]')?.textContent === 'cap' && !!img?.complete && img.naturalWidth === 60 &&
        root.querySelectorAll('.tv-chart svg rect.tv-chart-mark').length === 3`, START_MS);

    // Lines round and inside the table, chosen with Shift and the arrow keys.
    await chooseFromA1(road, main, 3, 1, 'A1:B4');
    await ribbon(road, main, '테두리', 'button[data-value="all"]', 'the all-borders button');
    await road.until(main, 'the lines drawn', `${GRID} return root.querySelectorAll('.tv-borders .tv-edge[data-line="thin"]').length === 32`, STEP_MS);
    // A column chart of the same table, from the chart group: a second chart, three more bars.
    await ribbon(road, main, '차트', 'button[data-value="column"]', 'the column-chart button');
    await road.until(main, 'the new chart drawn', `${GRID} return root.querySelectorAll('.tv-chart svg').length === 2 && root.querySelectorAll('.tv-chart svg rect.tv-chart-mark').length === 6`, STEP_MS);

    // A picture at A12 through the picture button and the program's own file dialog.
    await focusGrid(road, main);
    await road.keys(main, Array(11).fill({ key: 'Down' }));
    await chosen(road, main, 'A12');
    fs.writeFileSync(path.join(p.dialogs, 'open-answer'), `${p.picture}\n`);
    await ribbon(road, main, '그림', 'button[data-action="picture"]', 'the picture button');
    await road.until(main, 'the new picture drawn', `${GRID} const imgs = [...root.querySelectorAll('.tv-pictures img')];
      return imgs.length === 2 && imgs.every((i) => i.complete) && imgs.some((i) => i.naturalWidth === 40)`, STEP_MS);
    const asked = fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(asked.at(-1).kind, 'open');

    // The page fitted to its width, and a print area over the table, the pictures and both charts.
    await ribbon(road, main, '페이지 레이아웃', 'button[data-action="page-fit"]', 'the fit-to-width button');
    await road.until(main, 'the page fitted to its width', `${GRID} return root.querySelector('button[data-action="page-fit"]').getAttribute('aria-pressed') === 'true'`, STEP_MS);
    await focusGrid(road, main);
    await road.keys(main, Array(11).fill({ key: 'Up' }));
    await chooseFromA1(road, main, 33, 12, 'A1:M34');
    await ribbon(road, main, '페이지 레이아웃', 'button[data-action="page-area"]', 'the print-area button');
    await road.screenshots('spread-print');

    const saved = await saveWithCtrlS(road, main);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const all = ['left', 'right', 'top', 'bottom'];
    assert.deepEqual(JSON.parse(python(READ, [p.doc])), {
      rows: [['item', 'qty'], ['pen', 3], ['ink', 5], ['cap', 2], [null, null], ['note', null]],
      lines: { A1: all, B4: all, A6: [] },
      pictures: [[0, 7], [0, 11]],
      charts: [['BarChart', 3, 0], ['BarChart', 3, 16]],
      area: '$A$1:$M$34',
    });

    // LibreOffice's PDF of the saved file: each item in the table and on both charts' axes, both
    // pictures at their own sizes, and the table's left line beside "cap" but none beside "note".
    const pdf = office.convert(home, p.doc, 'pdf');
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    for (const item of ['pen', 'ink', 'cap']) assert.equal(text.split(item).length - 1, 3, `${item} in ${text}`);
    const images = execFileSync('pdfimages', ['-list', pdf], { encoding: 'utf8' }).trim().split('\n').slice(2)
      .map((l) => l.trim().split(/\s+/)).filter((c) => c[2] === 'image').map((c) => `${c[3]}x${c[4]}`);
    assert.deepEqual(images.sort(), ['40x40', '60x30'], JSON.stringify(images));
    fs.mkdirSync(path.join(OUT, 'spread-print'), { recursive: true });
    const dark = JSON.parse(python(LINES, [pdf, path.join(OUT, 'spread-print', 'libreoffice-page1.png')]));
    assert.ok(dark.cap < 128 && dark.note > 200, JSON.stringify(dark));
    // A chart part without colours of its own printed its axes but no columns.
    assert.ok(dark.bars > 5000, JSON.stringify(dark));
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const made = office.made(home, MAKE, () => {
        const source = path.join(home.root, 'print-source.xlsx');
        python(MAKE, [source, path.join(home.root, 'red.png')]);
        return source;
      }, 'xlsx');
      const doc = path.join(home.docs, 'print.xlsx');
      fs.copyFileSync(made, doc);
      const picture = path.join(home.root, 'blue.png');
      python(BLUE, [picture]);
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      return { doc, picture, dialogs };
    },
  });
});
