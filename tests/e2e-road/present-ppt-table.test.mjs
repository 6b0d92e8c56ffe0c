// A PowerPoint 97 deck with a table, written by LibreOffice (from the converter's interop PPTX: seven
// slides, the fifth a table of three rows whose middle row is twice as high, a thin border on every cell
// side), opened from the command line. With Page Down (real keys) the table's slide shows every cell,
// its rows one under another at their own heights, each cell framed; the first slide's title then takes
// a typed word and Ctrl+S asks for a place, proposing a converted PPTX, whose table holds the rows'
// heights, every border and every cell's text, and whose title holds the new word.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { answerSaves, askedDialogs, dialogsAnswering, officeFor, python, saveWithKeys } from './lib/office-fixtures.mjs';
import { SLIDES, appendToTitle, slideShows } from './lib/slides.mjs';

const office = officeFor('present-ppt-table');
const FIXTURE = path.resolve(import.meta.dirname, '../../engines/legacy/tests/ppt_fixture.py');
const WRITE = `
import sys
sys.path.insert(0, sys.argv[1])
import ppt_fixture
ppt_fixture.write_pptx(sys.argv[2])
`;
const TITLE = 'Quarterly Review 2026';
const CELLS = [['Region', 'Q1', 'Q2'], ['Seoul', '120', '130'], ['Busan', '80', '95']];

// The table of the saved deck's slide 5: each row's height and cells' text, and whether every cell has
// its four borders; and the first slide's text.
const READ = `
import sys, json, re, zipfile
z = zipfile.ZipFile(sys.argv[1])
slide = z.read('ppt/slides/slide5.xml').decode('utf-8')
tbl = re.search(r'<a:tbl>.*?</a:tbl>', slide, re.S).group(0)
rows = re.findall(r'<a:tr h="(\\d+)".*?</a:tr>', tbl, re.S)
cells = [[''.join(re.findall(r'<a:t>([^<]*)</a:t>', tc)) for tc in re.findall(r'<a:tc[ >].*?</a:tc>', tr, re.S)]
         for tr in re.findall(r'<a:tr .*?</a:tr>', tbl, re.S)]
framed = all(all(('<a:%s ' % s) in tc or ('<a:%s>' % s) in tc for s in ('lnL', 'lnR', 'lnT', 'lnB'))
             for tc in re.findall(r'<a:tc[ >].*?</a:tc>', tbl, re.S))
first = ''.join(re.findall(r'<a:t>([^<]*)</a:t>', z.read('ppt/slides/slide1.xml').decode('utf-8')))
print(json.dumps({'heights': [int(h) for h in rows], 'cells': cells, 'framed': framed, 'first': first}))
`;

test('deck.ppt with a table (LibreOffice): rows drawn at their heights with a frame per cell; the converted PPTX keeps them', async (t) => {
  await withProgram(t, 'present-ppt-table', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 180000);
    await slideShows(road, main, TITLE);
    await road.eval(main, `${SLIDES} root.querySelector('.sl-app').focus(); return true`);
    for (let i = 0; i < 4; i++) await road.keys(main, [{ key: 'Page_Down' }]);
    await road.until(main, 'slide 5 on the canvas', `${SLIDES}
      return root.querySelector('.sl-thumb[aria-selected="true"] .sl-thumb-no')?.textContent === '5'`, 60000);
    await slideShows(road, main, 'Seoul');
    // Each row's cells as drawn: their frames' screen boxes and text.
    const drawn = await road.eval(main, `${SLIDES}
      const cells = [...root.querySelectorAll('#slide-svg g[data-cell]')];
      const rows = [];
      for (const g of cells) {
        const [r, c] = g.getAttribute('data-cell').split(',').map(Number);
        const frame = g.querySelector('rect');
        const box = frame.getBoundingClientRect();
        (rows[r] ??= [])[c] = { text: g.textContent.trim(), top: box.top, height: box.height, framed: frame.getAttribute('stroke') !== 'none' };
      }
      return rows`);
    assert.deepEqual(drawn.map((row) => row.map((c) => c.text)), CELLS);
    assert.ok(drawn.flat().every((c) => c.framed && c.height > 0), JSON.stringify(drawn));
    const [a, b, c] = drawn.map((row) => row[0]);
    assert.ok(a.top + a.height <= b.top + 1 && b.top + b.height <= c.top + 1, `rows one under another: ${JSON.stringify([a, b, c])}`);
    assert.ok(Math.abs(b.height / a.height - 2) < 0.3, `the middle row twice as high: ${a.height}, ${b.height}`);

    for (let i = 0; i < 4; i++) await road.keys(main, [{ key: 'Page_Up' }]);
    await appendToTitle(road, main, TITLE, ' road');
    answerSaves(p.dialogs, p.copy);
    assert.equal((await saveWithKeys(road, main)).what, 'save:as');
    assert.deepEqual(askedDialogs(p.dialogs), [['save', path.basename(p.copy), home.docs]]);
    assert.deepEqual(fs.readFileSync(p.doc), p.original, 'the PPT itself is untouched');
    const back = JSON.parse(python(READ, [p.copy]));
    assert.deepEqual(back.cells, CELLS);
    assert.ok(back.framed, 'every cell keeps its four borders');
    assert.equal(back.heights.length, 3);
    assert.ok(Math.abs(back.heights[1] / back.heights[0] - 2) < 0.1 && Math.abs(back.heights[2] / back.heights[0] - 1) < 0.1, `row heights ${back.heights}`);
    assert.ok(back.first.includes(`${TITLE} road`), back.first);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const source = path.join(home.root, 'deck.pptx');
      const key = crypto.createHash('sha256').update(fs.readFileSync(FIXTURE)).digest('hex');
      const doc = path.join(home.docs, 'deck.ppt');
      fs.copyFileSync(office.made(home, key, () => {
        python(WRITE, [path.dirname(FIXTURE), source]);
        return source;
      }, 'ppt'), doc);
      return { doc, original: fs.readFileSync(doc), copy: path.join(home.docs, 'deck-converted.pptx'), dialogs: dialogsAnswering(home, path.join(home.docs, 'unused')) };
    },
  });
});
