// Hancell and Hanshow names open like the other spreadsheets and presentations: a workbook saved under a
// .cell name (as Hancell saves its OOXML workbooks), started from the command line and dropped on the
// suite window, shows in the spreadsheet.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { python } from './lib/office-fixtures.mjs';

const MAKE = `
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws['A1'] = '한셀'
ws['A2'] = 42
wb.save(sys.argv[1])
`;

const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
const showsCell = (road, win, ref, text) =>
  road.until(win, `${ref} showing ${JSON.stringify(text)}`, `${GRID} return root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent === ${JSON.stringify(text)}`, 60000);

test('kova-suite book.cell opens in the spreadsheet; a dropped .cell does too', async (t) => {
  await withProgram(t, 'cell-open', (home, p) => [p.book], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await showsCell(road, main, 'A1', '한셀');
    await showsCell(road, main, 'A2', '42');

    // Dropped on the window: the host hands it on rather than passing over an unknown type.
    assert.equal(await road.drop(main, [p.dropped]), true, 'the host passed over the dropped .cell');
    const other = await road.window('doc-1', 90000);
    await showsCell(road, other, 'A1', '한셀');
  }, {
    setup: (home) => {
      const book = path.join(home.docs, 'book.cell');
      const dropped = path.join(home.docs, 'dropped.cell');
      python(MAKE, [book]);
      python(MAKE, [dropped]);
      return { book, dropped };
    },
  });
});
