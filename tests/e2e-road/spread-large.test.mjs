// A workbook past the normal cell allowance, made by openpyxl: 5,000 rows of ten columns (numbers,
// texts, dates and a formula column), opened from the command line. (bench/spread opens 100,000 rows.) The spreadsheet asks before going past its normal
// cell allowance; once the person agrees (real keys) the grid shows the first rows as read (while the
// rest are read and the formulas calculated), a number typed at once into a row the formula reads updates
// that row's result once they are, Ctrl+S writes a workbook openpyxl reads back, and the last row is there to go to.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark, windowTitle } from './lib/md.mjs';
import { python } from './lib/office-fixtures.mjs';

const ROWS = 5_000;
const MAKE = `
import sys, datetime, openpyxl
rows = int(sys.argv[2])
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('Data')
ws.append(['id', 'name', 'date', 'qty', 'price', 'city', 'code', 'ratio', 'note', 'total'])
base = datetime.date(2020, 1, 1)
cities = ['서울', '부산', '대구', '인천', '광주']
for i in range(1, rows):
    r = i + 1
    ws.append([i, f'item {i}', base + datetime.timedelta(days=i % 1500), i % 97, (i % 1000) / 10, cities[i % 5],
               f'C{i:06d}', i / rows, 'n' if i % 3 else 'note text', f'=D{r}*E{r}'])
wb.save(sys.argv[1])
`;
const READ = `
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1], read_only=True)
ws = f['Data']
rows = list(ws.values)
print(json.dumps({'first': [str(v) for v in rows[0]], 'row2': [str(v) for v in rows[1]], 'last': [str(v) for v in rows[-1]], 'count': len(rows)}, ensure_ascii=False))
`;

const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
const cellText = (road, win, ref) => road.eval(win, `${GRID} return root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent ?? null`);
const showsCell = (road, win, ref, text, timeout = 60000) =>
  road.until(win, `${ref} showing ${JSON.stringify(text)}`, `${GRID} return root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent === ${JSON.stringify(text)}`, timeout);

test('kova-suite big.xlsx (5,000 × 10): asks before opening, then shows, edits and saves it', { timeout: 900_000 }, async (t) => {
  await withProgram(t, 'spread-large', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    // The question of the loading dialog: the cell count is past the normal allowance.
    await road.until(main, 'the consent question', `
      const d = document.querySelector('dialog.kova-document-load');
      const b = d?.querySelector('.sdl-continue');
      return !!b && !b.hidden && document.activeElement === b`, 240000);
    const question = await road.eval(main, `return document.querySelector('dialog.kova-document-load .sdl-warn')?.textContent ?? ''`);
    assert.match(question, /50,000/, question);
    // The continue button has the focus: a person presses Enter.
    await road.keys(main, [{ key: 'Return' }]);

    await showsCell(road, main, 'A1', 'id', 240000);
    assert.equal(await cellText(road, main, 'B2'), 'item 1');
    assert.equal(await windowTitle(road, main), 'big.xlsx');

    // D2 holds 1; the total in J2 is D2 × E2 (0.1). Typing 30 shows 3.
    await road.eval(main, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    await road.keys(main, [{ key: 'Down' }, { key: 'Right' }, { key: 'Right' }, { key: 'Right' }]);
    await road.until(main, 'D2 active', `${GRID} return root.querySelector('.tv-namebox').value === 'D2'`);
    await road.keys(main, [], '30');
    await road.keys(main, [{ key: 'Return' }]);
    await showsCell(road, main, 'D2', '30');
    await showsCell(road, main, 'J2', '3');
    await showsCell(road, main, 'J3', '0.4');
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'));

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 600000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const read = JSON.parse(python(READ, [p.doc]));
    assert.deepEqual(read.first, ['id', 'name', 'date', 'qty', 'price', 'city', 'code', 'ratio', 'note', 'total']);
    assert.deepEqual(read.row2.slice(0, 4), ['1', 'item 1', '2020-01-02 00:00:00', '30']);
    assert.equal(read.row2[9], '=D2*E2', 'the formula is kept');
    assert.equal(read.count, ROWS);
    assert.deepEqual(read.last.slice(0, 2), [String(ROWS - 1), `item ${ROWS - 1}`]);

    // The grid showed the first rows first; the rest, read after, are there too: F5, the last cell's name, Enter.
    await road.eval(main, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    await road.keys(main, [{ key: 'F5' }]);
    await road.until(main, 'the name box focused', `${GRID} return document.activeElement === root.querySelector('.tv-namebox')`);
    await road.keys(main, [], `B${ROWS}`);
    await road.keys(main, [{ key: 'Return' }]);
    await showsCell(road, main, `B${ROWS}`, `item ${ROWS - 1}`);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'big.xlsx');
      python(MAKE, [doc, String(ROWS)]);
      return { doc };
    },
  });
});
