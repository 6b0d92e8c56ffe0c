// An XLSX made by openpyxl, opened from the command line in the spreadsheet: the grid shows the values
// and the sum the file leaves uncalculated, a number typed into a cell (real key events) updates the
// sum and marks the window dirty, Ctrl+S writes the workbook in place, and openpyxl reads the new value
// with the formula kept and nothing left beside the file.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark, windowTitle } from './lib/md.mjs';
import { handle, python } from './lib/office-fixtures.mjs';

// openpyxl stores the formula without a cached result: the sum shown is the program's own.
const MAKE = `
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '매출'
ws['A1'] = 10
ws['A2'] = 20
ws['A3'] = 30
ws['A4'] = '=SUM(A1:A3)'
ws['B1'] = '분기'
wb.save(sys.argv[1])
`;
const READ = `
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1])
v = openpyxl.load_workbook(sys.argv[1], data_only=True)
out = {'sheets': f.sheetnames}
for ref in ('A1', 'A2', 'A3', 'A4', 'B1'):
    out[ref] = [f['매출'][ref].value, v['매출'][ref].value]
print(json.dumps(out, ensure_ascii=False))
`;

const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
const cells = (road, win) => road.eval(win, `${GRID}
  return Object.fromEntries([...root.querySelectorAll('.tv-cell[data-ref]')].map((c) => [c.dataset.ref, c.textContent]))`);
const showsCell = (road, win, ref, text) =>
  road.until(win, `${ref} showing ${JSON.stringify(text)}`, `${GRID} return root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent === ${JSON.stringify(text)}`, 60000);

test('kova-suite book.xlsx: values and the sum show, a typed number updates the sum, Ctrl+S in place, openpyxl reads it', async (t) => {
  await withProgram(t, 'spread-save', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await showsCell(road, main, 'A4', '60');
    const shown = await cells(road, main);
    assert.deepEqual([shown.A1, shown.A2, shown.A3, shown.B1], ['10', '20', '30', '분기']);
    assert.equal(await windowTitle(road, main), 'book.xlsx');

    // The grid has the keyboard (as after a click into it) with A1 active; a person moves down to A2,
    // types a number and confirms it.
    await road.eval(main, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    assert.equal(await road.eval(main, `${GRID} return root.querySelector('.tv-namebox').value`), 'A1');
    await road.keys(main, [{ key: 'Down' }]);
    await road.until(main, 'A2 active', `${GRID} return root.querySelector('.tv-namebox').value === 'A2'`);
    await road.keys(main, [], '25');
    await road.keys(main, [{ key: 'Return' }]);
    await showsCell(road, main, 'A2', '25');
    await showsCell(road, main, 'A4', '65');
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'));
    const info = await handle(road, main, 'return h.info()');
    assert.equal(info.dirty, true);

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 60000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const read = JSON.parse(python(READ, [p.doc]));
    assert.deepEqual(read.sheets, ['매출']);
    assert.deepEqual(read.A1, [10, 10]);
    assert.deepEqual(read.A2, [25, 25]);
    assert.deepEqual(read.A3, [30, 30]);
    assert.equal(read.A4[0], '=SUM(A1:A3)', 'the formula is kept');
    assert.equal(read.A4[1], 65, 'the saved result of the formula is the new sum');
    assert.deepEqual(read.B1, ['분기', '분기']);
    assert.deepEqual(listFolder(home.docs), ['book.xlsx'], 'a temporary file was left beside the workbook');
    await waitFor('the clean title', async () => (await windowTitle(road, main)) === 'book.xlsx');
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'book.xlsx');
      python(MAKE, [doc]);
      return { doc };
    },
  });
});
