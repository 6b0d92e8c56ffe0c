// The spreadsheet's other names, dropped one after another on the suite window (a tab each): a Hancell
// workbook (.cell, an openpyxl workbook under Hancell's name), a macro workbook (.xlsm, LibreOffice's,
// typed as Office types it) and a macro template (.xltm, openpyxl's template retyped) save back in place
// as the same kind of package; an Excel 97 template (.xlt, LibreOffice) opens as a converted copy whose
// save proposes an XLSX, the file itself untouched. Each shows its values in the grid, takes a typed
// word (real key events), and openpyxl reads the saved file with the new word and every original value.
// A binary workbook (.xlsb, SheetJS: no Debian tool writes one) takes only changes of its existing values:
// a score is typed over and saved in place; LibreOffice reads it and writes an XLSX for openpyxl.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { GRID, officeFor, python, retype, showsCell, typeIntoColumnA } from './lib/office-fixtures.mjs';
import { checkKinds, editAndSaveInTabs, prepare } from './lib/variants.mjs';

const office = officeFor('sheet-variants');
const XLSX = createRequire(new URL('../../web/package.json', import.meta.url))('xlsx');

const ROWS = [['이름', '점수'], ['홍길동', 90], ['김철수', 85]];
const MAKE = `
import sys, json, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '성적'
for row in json.loads(sys.argv[2]):
    ws.append(row)
wb.template = sys.argv[3] == 'template'
wb.save(sys.argv[1])
`;
// openpyxl takes only its own extensions: the file is read through a copy under an .xlsx name.
const READ = `
import sys, json, shutil, openpyxl
shutil.copyfile(sys.argv[1], sys.argv[2])
ws = openpyxl.load_workbook(sys.argv[2]).active
print(json.dumps({'title': ws.title, 'rows': [[c.value for c in r] for r in ws.iter_rows()]}, ensure_ascii=False))
`;
const TEMPLATE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml';
const MACRO_TEMPLATE = 'application/vnd.ms-excel.template.macroEnabled.main+xml';
const MAIN = 'xl/workbook.xml';

// name; who makes it (openpyxl, LibreOffice from openpyxl's workbook, or SheetJS); the main part's type
// Office gives it; the converted copy its save proposes (none: saved in place).
const CASES = [
  { name: 'book.cell', by: 'openpyxl' },
  { name: 'book.xlsm', by: 'office', retype: ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml', 'application/vnd.ms-excel.sheet.macroEnabled.main+xml'] },
  { name: 'book.xltm', by: 'openpyxl', template: true, retype: [TEMPLATE, MACRO_TEMPLATE] },
  { name: 'old.xlt', by: 'office', copy: 'old-converted.xlsx' },
  { name: 'book.xlsb', by: 'sheetjs', main: 'xl/workbook.bin' },
];
const WANT = [...ROWS, ['road', null]];
const WANT_XLSB = [ROWS[0], ROWS[1], ['김철수', 95]];

// Types `word` over B3 (the grid takes the keyboard with A1 active, as after a click).
async function typeOverB3(road, win, word) {
  await road.eval(win, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
  await road.until(win, 'A1 active', `${GRID} return root.querySelector('.tv-namebox').value === 'A1'`, 120000);
  await road.keys(win, [{ key: 'Right' }, { key: 'Down' }, { key: 'Down' }]);
  await road.until(win, 'B3 active', `${GRID} return root.querySelector('.tv-namebox').value === 'B3'`, 120000);
  await road.keys(win, [], word);
  await road.keys(win, [{ key: 'Return' }]);
  await showsCell(road, win, 'B3', word);
}

test('.cell .xlsm .xltm .xlt .xlsb: grid, typing, Ctrl+S, openpyxl reads every value', async (t) => {
  await withProgram(t, 'sheet-variants', [], async (road, home, p) => {
    const saved = await editAndSaveInTabs(road, home, p, CASES, async (win, c) => {
      await showsCell(road, win, 'A3', '김철수');
      if (c.by === 'sheetjs') await typeOverB3(road, win, '95');
      else await typeIntoColumnA(road, win, 4, 'road');
    });
    checkKinds(CASES, p, saved, MAIN);
    for (const [i, c] of CASES.entries()) {
      const file = c.by === 'sheetjs' ? office.convert(home, saved[i], 'xlsx') : saved[i];
      const back = JSON.parse(python(READ, [file, path.join(home.root, `read-${i}.xlsx`)]));
      assert.deepEqual([back.title, back.rows], ['성적', c.by === 'sheetjs' ? WANT_XLSB : WANT], c.name);
    }
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const made = path.join(home.root, 'made.xlsx');
      python(MAKE, [made, JSON.stringify(ROWS), 'book']);
      return prepare(home, CASES, MAIN, (h, c, doc) => {
        if (c.by === 'office') fs.copyFileSync(office.made(h, MAKE + JSON.stringify(ROWS), () => made, path.extname(c.name).slice(1)), doc);
        else if (c.by === 'sheetjs') {
          const book = XLSX.utils.book_new();
          XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(ROWS), '성적');
          fs.writeFileSync(doc, XLSX.write(book, { bookType: 'xlsb', type: 'buffer' }));
        } else python(MAKE, [doc, JSON.stringify(ROWS), c.template ? 'template' : 'book']);
        if (c.retype) retype(doc, ...c.retype);
      });
    },
  });
});
