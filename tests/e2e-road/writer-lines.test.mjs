// How high lines are and which page they land on. A python-docx table of Korean text in a Latin face:
// the Korean falls back to the system's Korean face, and every row is at least as high as that face's
// lines (ascent and descent), its glyphs clear of the row lines on the page as drawn. A python-docx file
// with a keep-with-next heading at the foot of a page and a paragraph split under widow control: each
// line lands on the page LibreOffice prints it on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { STEP_MS } from './lib/editors.mjs';
import { WRITER, handle, officeFor, python, writerShows } from './lib/office-fixtures.mjs';
import { readPng } from './lib/png.mjs';

const office = officeFor('writer-lines');
const SETTLED = 'return document.fonts.status === "loaded" && !h.native.layoutPending();';

const MAKE_TABLE = `
import sys, docx
from docx.enum.text import WD_BREAK
d = docx.Document()
d.add_heading('분기 보고', 1)
t = d.add_table(rows=5, cols=2)
t.style = 'Table Grid'
rows = [('항목', '내용'), ('매출', '지난 분기보다 늘었습니다'), ('비용', '인건비와 임대료'), ('계획', '새 지점을 엽니다'), ('비고', '없음')]
for r, (a, b) in zip(t.rows, rows):
    r.cells[0].text = a
    r.cells[1].text = b
p = t.rows[3].cells[1].paragraphs[0]
p.add_run().add_break(WD_BREAK.LINE)
p.add_run('둘째 줄입니다')
d.add_paragraph('표 다음 문단입니다.')
d.save(sys.argv[1])
`;

// Page code: per row of the page's table, its cells' content boxes (viewport px), their lines and the
// height of those lines, and the ascent plus descent of the Korean face at the cell's size.
const ROWS = (family) => `${WRITER}
  const table = w.querySelector('.page-content table');
  // The table stands near the top of the first page, in view as the document opens.
  if (!table || table.getBoundingClientRect().bottom > innerHeight || table.getBoundingClientRect().top < 0) return null;
  const ctx = document.createElement('canvas').getContext('2d');
  return [...table.querySelectorAll('tr')].map((tr) => [...tr.cells].map((td) => {
    const s = getComputedStyle(td);
    const r = td.getBoundingClientRect();
    const box = {
      left: r.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft),
      right: r.right - parseFloat(s.borderRightWidth) - parseFloat(s.paddingRight),
      top: r.top + parseFloat(s.borderTopWidth) + parseFloat(s.paddingTop),
      bottom: r.bottom - parseFloat(s.borderBottomWidth) - parseFloat(s.paddingBottom),
      rowTop: tr.getBoundingClientRect().top, rowBottom: tr.getBoundingClientRect().bottom,
    };
    const paras = [...td.querySelectorAll('p.kova-para')];
    const run = td.querySelector('.kova-run');
    ctx.font = getComputedStyle(run).fontSize + ' "${family}"';
    const m = ctx.measureText('항');
    return {
      text: paras.map((p) => p.textContent).join('/'),
      lines: paras.reduce((n, p) => n + p.querySelectorAll('br:not(.kova-mark)').length + 1, 0),
      height: paras.reduce((n, p) => n + p.getBoundingClientRect().height, 0),
      face: m.fontBoundingBoxAscent + m.fontBoundingBoxDescent,
      box,
    };
  }));`;

// Each pixel row of a cell's content box on a shot, from 2 px above its row to 2 px below: a row line
// (dark nearly across), ink (some dark pixels) or clear.
function pixelRows(png, scale, box) {
  const dark = (x, y) => { const [r, g, b] = png.at(x, y); return 0.3 * r + 0.59 * g + 0.11 * b < 160; };
  const x0 = Math.ceil(box.left * scale) + 1, x1 = Math.floor(box.right * scale) - 1;
  const kinds = [];
  for (let y = Math.floor(box.rowTop * scale) - 2; y <= Math.ceil(box.rowBottom * scale) + 2; y++) {
    let n = 0;
    for (let x = x0; x <= x1; x++) if (dark(x, y)) n++;
    kinds.push(n >= 0.8 * (x1 - x0 + 1) ? 'line' : n > 0 ? 'ink' : 'clear');
  }
  return kinds;
}

test('a python-docx table of Korean text: each row as high as the Korean face it draws, glyphs clear of the row lines', async (t) => {
  const family = execFileSync('fc-match', ['-f', '%{family[0]}', ':lang=ko'], { encoding: 'utf8' }).trim();
  await withProgram(t, 'writer-lines-table', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await writerShows(road, main, '표 다음 문단입니다.');
    await waitFor('the layout settled', () => handle(road, main, SETTLED), { timeout: STEP_MS });
    const rows = await road.until(main, 'the table', ROWS(family), STEP_MS);
    assert.equal(rows.length, 5);
    for (const cell of rows.flat()) {
      assert.ok(cell.face > 0, `no ${family} metrics`);
      assert.ok(cell.height >= cell.lines * cell.face - 0.5, `${cell.text}: ${cell.lines} lines in ${cell.height} px, ${family} lines ${cell.face} px`);
    }
    assert.equal(rows[3][1].lines, 2);

    // As drawn: between a row's lines and its text at least one clear pixel row, in every cell. A window
    // just opened may still be unpainted, and the page may still move (a face arriving lays it out
    // again): shots are taken until the title bar is drawn and each row's lines show at the row's edges.
    const file = path.join(OUT, 'writer-lines-table.png');
    let scans = null;
    await waitFor('the shot showing the rows where the page has them', async () => {
      const cells = (await road.eval(main, ROWS(family)))?.flat();
      if (!cells || !await road.shot(main, file)) return false;
      const png = readPng(fs.readFileSync(file));
      const [r, , b] = png.at(Math.floor(png.width / 2), 18);
      if (b - r <= 60) return false;
      const scale = png.width / await road.eval(main, 'return innerWidth');
      scans = cells.map((cell) => ({ text: cell.text, kinds: pixelRows(png, scale, cell.box) }));
      return scans.every(({ kinds }) => kinds.slice(0, 5).includes('line') && kinds.slice(-5).includes('line'));
    }, { timeout: STEP_MS, every: 500 });
    for (const { text, kinds } of scans) {
      const ink = kinds.flatMap((k, i) => (k === 'ink' ? [i] : []));
      assert.ok(ink.length > 0, `${text}: no text drawn`);
      const above = kinds.slice(0, ink[0]).lastIndexOf('line');
      const below = kinds.indexOf('line', ink[ink.length - 1]);
      assert.ok(above >= 0 && below > 0 && ink[0] - above >= 2 && below - ink[ink.length - 1] >= 2, `${text}: text touches its row lines (${kinds.join(' ')})`);
    }
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'table.docx');
      python(MAKE_TABLE, [doc]);
      return { doc };
    },
  });
});

// Exact 12 pt lines of a face both programs have, 54 to a page: 53 fillers, then a heading kept with
// the three lines after it; on the next page 46 fillers after those, then five lines under widow control.
const MAKE_KEEP = `
import sys, docx
from docx.shared import Pt
from docx.enum.text import WD_LINE_SPACING, WD_BREAK
d = docx.Document()
for name in ('Normal', 'Heading 1'):
    pf = d.styles[name].paragraph_format
    d.styles[name].font.name = 'DejaVu Sans'
    d.styles[name].font.size = Pt(10)
    pf.line_spacing_rule = WD_LINE_SPACING.EXACTLY
    pf.line_spacing = Pt(12)
    pf.space_before = Pt(0)
    pf.space_after = Pt(0)
def lines(prefix, n):
    p = d.add_paragraph(f'{prefix}1')
    for i in range(2, n + 1):
        p.add_run().add_break(WD_BREAK.LINE)
        p.add_run(f'{prefix}{i}')
    p.paragraph_format.widow_control = True
fill = iter(range(1, 1000))
for _ in range(53):
    d.add_paragraph(f'Filler {next(fill)}')
d.add_heading('Kept heading', 1).paragraph_format.keep_with_next = True
lines('Body line ', 3)
for _ in range(46):
    d.add_paragraph(f'Filler {next(fill)}')
lines('Widow line ', 5)
d.add_paragraph('Closing paragraph')
d.save(sys.argv[1])
`;

const LINES = ['Filler 53', 'Kept heading', 'Body line 1', 'Body line 3', 'Filler 99', 'Widow line 1', 'Widow line 3', 'Widow line 4', 'Widow line 5', 'Closing paragraph'];

// Page code: per page sheet, the text of its lines (paragraph text split at its line breaks).
const PAGE_LINES = `${WRITER}
  return [...w.querySelectorAll('.kw-canvas > .page-sheet')].map((s) =>
    [...s.querySelectorAll('.page-content p.kova-para')].flatMap((p) => p.innerText.split('\\n')).map((x) => x.trim()).filter(Boolean));`;

test('a keep-with-next heading at a page foot and a paragraph split under widow control land on LibreOffice\'s pages', async (t) => {
  await withProgram(t, 'writer-lines-keep', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await writerShows(road, main, 'Closing paragraph');
    await waitFor('the layout settled', () => handle(road, main, SETTLED), { timeout: STEP_MS });
    const pages = await road.eval(main, PAGE_LINES);
    const ours = Object.fromEntries(LINES.map((line) => [line, pages.findIndex((pg) => pg.includes(line)) + 1]));
    const theirs = Object.fromEntries(LINES.map((line) => [line, p.office.findIndex((pg) => pg.includes(line)) + 1]));
    // What LibreOffice does: the heading goes over with its paragraph, and the widow takes a line with it.
    assert.deepEqual([theirs['Filler 53'], theirs['Kept heading'], theirs['Widow line 3'], theirs['Widow line 4']], [1, 2, 2, 3]);
    assert.deepEqual(ours, theirs);
    assert.equal(pages.length, p.office.length);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'keep.docx');
      python(MAKE_KEEP, [doc]);
      const pdf = office.made(home, MAKE_KEEP, () => doc, 'pdf');
      const count = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);
      const text = (n) => execFileSync('pdftotext', ['-f', String(n), '-l', String(n), pdf, '-'], { encoding: 'utf8' });
      const lines = Array.from({ length: count }, (_, i) => text(i + 1).split('\n').map((x) => x.trim()).filter(Boolean));
      return { doc, office: lines };
    },
  });
});
