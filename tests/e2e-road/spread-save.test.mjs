// An XLSX made by openpyxl, opened from the command line in the spreadsheet: the grid shows the values
// and the sum the file leaves uncalculated, a number typed into a cell (real key events) updates the
// sum and marks the window dirty, Ctrl+S writes the workbook in place, and openpyxl reads the new value
// with the formula kept and nothing left beside the file. A workbook LibreOffice wrote shows a number
// too wide for its column as ####, lets long text run on over empty cells, saves compressed (no larger
// than LibreOffice's own save of it) and exports CSV from the title bar with formula-like text inert.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark, windowTitle } from './lib/md.mjs';
import { handle, officeFor, python } from './lib/office-fixtures.mjs';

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
    // The program wrote the file in place: the notice says saved, not downloaded.
    // (The program speaks the system's language: English under C, Korean under ko_KR.)
    await road.until(main, 'the saved notice', `${GRID} return /^(Saved 'book\\.xlsx'\\.|'book\\.xlsx'을\\(를\\) 저장했습니다\\.)$/.test(root.querySelector('.tv-notice-text')?.textContent)`);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'book.xlsx');
      python(MAKE, [doc]);
      return { doc };
    },
  });
});

// 300 rows of numbers, dates and text, a long text in A1 beside an empty B1 (and, aligned right and
// centred, in J3 and N3 between empty cells), a number too wide for the narrow column C, text that
// looks like a formula and a negative number.
const MAKE_DATA = `
import sys, datetime, openpyxl, openpyxl.styles
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws['A1'] = 'A long heading that runs on over the empty cells beside it'
ws.column_dimensions['C'].width = 4
ws['C2'] = 123456789
ws['D2'] = '=1+1'
ws['D2'].data_type = 's'
ws['E2'] = -5
ws['J3'] = 'Right-aligned text runs on to the left'
ws['J3'].alignment = openpyxl.styles.Alignment(horizontal='right')
ws['N3'] = 'Centred text runs on both ways'
ws['N3'].alignment = openpyxl.styles.Alignment(horizontal='center')
for r in range(3, 303):
    ws.cell(r, 1, r * 1.5); ws.cell(r, 2, 'item %d' % r); ws.cell(r, 4, datetime.date(2024, 1, 1) + datetime.timedelta(days=r)); ws.cell(r, 5, r % 7)
wb.save(sys.argv[1])
`;
const READ_DATA = `
import sys, json, zipfile, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Data']
rows = [[c if not hasattr(c, 'isoformat') else c.isoformat()[:10] for c in row] for row in ws.iter_rows(values_only=True)]
methods = sorted({i.compress_type for i in zipfile.ZipFile(sys.argv[1]).infolist()})
print(json.dumps({'rows': rows, 'methods': methods}))
`;
const READ_CSV = `
import sys, csv, json
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f))))
`;

const office = officeFor('spread-save');

test('kova-suite book.xlsx by LibreOffice: ####, text running on, a compressed save, CSV export from the title bar', async (t) => {
  await withProgram(t, 'spread-save-lo', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await showsCell(road, main, 'B3', 'item 3');
    const before = JSON.parse(python(READ_DATA, [p.doc]));
    const box = (ref) => road.eval(main, `${GRID} const b = root.querySelector('.tv-cell[data-ref="${ref}"]');
      return b && { text: b.textContent, width: b.getBoundingClientRect().width, col: root.querySelector('.tv-colhead[data-col="1"]').getBoundingClientRect().width }`);
    assert.match((await box('C2')).text, /^#+$/, 'a number too wide for its column shows ####');
    const heading = await box('A1');
    assert.ok(heading.width > heading.col * 1.5, `the long text runs on over B1 (${heading.width} px in a ${heading.col} px column)`);
    // Right-aligned text runs on to the left and ends at its cell's right edge; centred text runs on
    // to both sides alike, staying centred on its cell.
    const flow = (ref, col) => road.eval(main, `${GRID} const b = root.querySelector('.tv-cell[data-ref="${ref}"]').getBoundingClientRect();
      const h = root.querySelector('.tv-colhead[data-col="${col}"]').getBoundingClientRect();
      return { left: b.left - h.left, right: b.right - h.right, width: b.width, col: h.width }`);
    const right = await flow('J3', 10);
    assert.ok(right.left < -right.col / 2 && Math.abs(right.right) < 1, `J3 runs on to the left: ${JSON.stringify(right)}`);
    const centred = await flow('N3', 14);
    assert.ok(centred.width > centred.col * 1.5 && Math.abs(centred.left + centred.right) < 1, `N3 runs on both ways alike: ${JSON.stringify(centred)}`);

    await road.eval(main, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    await road.until(main, 'A1 active', `${GRID} return root.querySelector('.tv-namebox').value === 'A1'`);
    await road.keys(main, [{ key: 'Down' }, { key: 'Right' }]);
    await road.until(main, 'B2 active', `${GRID} return root.querySelector('.tv-namebox').value === 'B2'`);
    await road.keys(main, [], 'road');
    await road.keys(main, [{ key: 'Return' }]);
    await showsCell(road, main, 'B2', 'road');
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'));
    let since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 60000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));

    const after = JSON.parse(python(READ_DATA, [p.doc]));
    before.rows[1][1] = 'road';
    assert.deepEqual(after.rows, before.rows, 'openpyxl reads every value');
    assert.deepEqual(after.methods, [8], 'every part is compressed');
    const theirs = fs.statSync(office.convert(home, p.doc, 'xlsx')).size;
    const ours = fs.statSync(p.doc).size;
    assert.ok(ours <= theirs * 1.2, `saved ${ours} bytes; LibreOffice writes ${theirs}`);

    // The title bar's export menu, from the keyboard: Return opens it on its first entry (CSV), Return
    // takes that; the host asks where to put the file.
    await road.eval(main, `${GRID} const b = root.querySelector('.tv-quick[aria-haspopup="menu"]'); b.focus(); return document.activeElement === b`);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the export menu on CSV', `${GRID} return document.activeElement?.dataset.export === 'csv'`);
    since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 'Return' }]);
    const exported = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 60000);
    assert.equal(exported.what, 'save:as', JSON.stringify(exported));
    const rows = JSON.parse(python(READ_CSV, [p.csv]));
    assert.deepEqual(rows[1].slice(1, 5), ['road', '123456789', "'=1+1", '-5']);
    assert.equal(rows.length, 302);
    assert.equal(await windowTitle(road, main), 'book.xlsx', 'the workbook keeps its own file');
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const made = office.made(home, MAKE_DATA, () => {
        const src = path.join(home.root, 'book.xlsx');
        python(MAKE_DATA, [src]);
        return src;
      }, 'xlsx');
      const doc = path.join(home.docs, 'book.xlsx');
      fs.copyFileSync(made, doc);
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      const csv = path.join(home.docs, 'book.csv');
      fs.writeFileSync(path.join(dialogs, 'save-answer'), csv + '\n');
      return { doc, csv, dialogs };
    },
  });
});
