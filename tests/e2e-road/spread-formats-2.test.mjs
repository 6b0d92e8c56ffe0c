// More of the spreadsheet's families, made by other programs and opened from the command line at once
// (a window each): an XLS written by gnumeric (ssconvert) with a filled cell, an XLTX template
// (openpyxl), an OTS template (LibreOffice) and an ODS written by gnumeric. Each shows its values in the
// grid (the XLS's fill drawn as the file has it, no other cell filled), takes a typed word (real key
// events), and Ctrl+S writes the templates and the ODS back in place in their own format, while the XLS's
// save proposes its converted XLSX ("fills-converted.xlsx"); openpyxl (through LibreOffice for the OTS
// and the ODS) reads the new word and every original value.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { listFolder } from './lib/md.mjs';
import { GRID, askedDialogs, dialogsAnswering, officeFor, python, saveWithKeys, showsCell, typeIntoColumnA } from './lib/office-fixtures.mjs';
import { mainType } from './lib/variants.mjs';

const office = officeFor('spread-formats-2');

const ROWS = [['이름', '점수'], ['홍길동', 90], ['김철수', 85]];
const MAKE = `
import sys, json, openpyxl
from openpyxl.styles import PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '성적'
for row in json.loads(sys.argv[2]):
    ws.append(row)
ws['A1'].fill = PatternFill('solid', fgColor='FFFF00')
wb.template = sys.argv[1].endswith('.xltx')
wb.save(sys.argv[1])
`;
const READ = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
fills = {c.coordinate: c.fill.fgColor.rgb for r in ws.iter_rows() for c in r if c.fill.fill_type}
print(json.dumps({'title': ws.title, 'rows': [[c.value for c in r] for r in ws.iter_rows()], 'fills': fills}, ensure_ascii=False))
`;
const read = (file) => JSON.parse(python(READ, [file]));
const WANT = [...ROWS, ['road', null]];

test('fills.xls (gnumeric), book.xltx (openpyxl), book.ots (LibreOffice), sheet.ods (gnumeric): grid, fill, typing, Ctrl+S, read back', async (t) => {
  await withProgram(t, 'spread-formats-2', (home, p) => [p.xls, p.xltx, p.ots, p.ods], async (road, home, p) => {
    const wins = [];
    for (const label of ['main', 'doc-1', 'doc-2', 'doc-3']) wins.push(await road.window(label, 180000));
    for (const win of wins) await showsCell(road, win, 'A3', '김철수');

    // The gnumeric file's fill is drawn yellow; the cells without one are not filled (not black).
    const looks = await road.eval(wins[0], `${GRID} return ['A1', 'B1', 'A2', 'B3'].map((r) => getComputedStyle(root.querySelector('.tv-cell[data-ref="' + r + '"]')).backgroundColor)`);
    assert.equal(looks[0], 'rgb(255, 255, 0)', JSON.stringify(looks));
    for (const look of looks.slice(1)) assert.ok(!/^rgba?\(0, 0, 0(, 1)?\)$/.test(look), `a cell without fill drawn black: ${JSON.stringify(looks)}`);

    const ended = [];
    for (const win of wins) {
      await typeIntoColumnA(road, win, 4, 'road');
      ended.push((await saveWithKeys(road, win)).what);
    }
    assert.deepEqual(ended, ['save:as', 'save:in-place', 'save:in-place', 'save:in-place']);
    assert.deepEqual(askedDialogs(p.dialogs), [['save', 'fills-converted.xlsx', home.docs]]);
    assert.deepEqual(listFolder(home.docs), ['book.ots', 'book.xltx', 'fills-converted.xlsx', 'fills.xls', 'sheet.ods']);
    assert.deepEqual(fs.readFileSync(p.xls), p.original, 'the XLS itself is untouched');

    const fromXls = read(p.copy);
    assert.deepEqual(fromXls.rows, WANT);
    assert.deepEqual(Object.keys(fromXls.fills), ['A1'], JSON.stringify(fromXls.fills));
    assert.match(fromXls.fills.A1, /FFFF00$/);
    const template = read(p.xltx);
    assert.deepEqual([template.title, template.rows], ['성적', WANT]);
    assert.match(template.fills.A1, /FFFF00$/);
    const [ots, ods] = office.convertAll(home, [p.ots, p.ods], 'xlsx').map(read);
    assert.deepEqual([ots.title, ots.rows], ['성적', WANT]);
    assert.deepEqual([ods.title, ods.rows], ['성적', WANT]);
    assert.equal(mainType(p.ods), 'application/vnd.oasis.opendocument.spreadsheet');
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const xlsx = path.join(home.root, 'made.xlsx');
      python(MAKE, [xlsx, JSON.stringify(ROWS)]);
      const xls = path.join(home.docs, 'fills.xls');
      execFileSync('/usr/bin/ssconvert', [xlsx, xls], { stdio: 'ignore', timeout: 60000 });
      const xltx = path.join(home.docs, 'book.xltx');
      python(MAKE, [xltx, JSON.stringify(ROWS)]);
      const ots = path.join(home.docs, 'book.ots');
      fs.copyFileSync(office.made(home, MAKE + JSON.stringify(ROWS), () => xlsx, 'ots'), ots);
      const ods = path.join(home.docs, 'sheet.ods');
      execFileSync('/usr/bin/ssconvert', [xlsx, ods], { stdio: 'ignore', timeout: 60000 });
      const copy = path.join(home.docs, 'fills-converted.xlsx');
      return { xls, xltx, ots, ods, copy, original: fs.readFileSync(xls), dialogs: dialogsAnswering(home, copy) };
    },
  });
});
