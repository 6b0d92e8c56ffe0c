// A workbook whose column B is one shared formula over B1:B100, as Excel writes a filled-down
// formula (the text once in B1, the other cells naming it): a new formula typed into B1 with real key
// events, Ctrl+S saves in place, and openpyxl reads B1's new formula and every other cell's own.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark } from './lib/md.mjs';
import { START_MS, STEP_MS, dirtyTitle } from './lib/editors.mjs';
import { python } from './lib/office-fixtures.mjs';

// openpyxl writes plain formulas; the sheet part is then rewritten the way Excel stores a fill.
const MAKE = String.raw`
import sys, re, zipfile, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Sheet1'
for r in range(1, 101):
    ws.cell(r, 1, r)
    ws.cell(r, 2, f'=A{r}*2')
wb.save(sys.argv[1])
src = zipfile.ZipFile(sys.argv[1])
parts = {n: src.read(n) for n in src.namelist()}
src.close()
def cell(m):
    r = int(m.group(1))
    f = '<f t="shared" ref="B1:B100" si="0">A1*2</f>' if r == 1 else '<f t="shared" si="0"/>'
    return f'<c r="B{r}"{m.group(2)}>{f}<v>{2 * r}</v></c>'
sheet, n = re.subn(r'<c r="B(\d+)"([^>]*)><f>A\d+\*2</f><v\s*/?>(?:</v>)?</c>', cell, parts['xl/worksheets/sheet1.xml'].decode())
assert n == 100, n
parts['xl/worksheets/sheet1.xml'] = sheet.encode()
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as out:
    for name, data in parts.items():
        out.writestr(name, data)
`;
const READ = `
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1])['Sheet1']
v = openpyxl.load_workbook(sys.argv[1], data_only=True)['Sheet1']
print(json.dumps({'formulas': [f.cell(r, 2).value for r in range(1, 101)], 'B1': v['B1'].value, 'B100': v['B100'].value}))
`;

const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
const showsCell = (road, win, ref, text, timeout = STEP_MS) =>
  road.until(win, `${ref} showing ${JSON.stringify(text)}`, `${GRID} return root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent === ${JSON.stringify(text)}`, timeout);

test('kova-suite fill.xlsx: a new formula in the first cell of a shared formula saves in place; the other cells keep theirs', async (t) => {
  await withProgram(t, 'spread-shared', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await showsCell(road, main, 'B2', '4', START_MS);
    await road.eval(main, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    assert.equal(await road.eval(main, `${GRID} return root.querySelector('.tv-namebox').value`), 'A1');
    await road.keys(main, [{ key: 'Right' }]);
    await road.until(main, 'B1 active', `${GRID} return root.querySelector('.tv-namebox').value === 'B1'`, STEP_MS);
    await road.keys(main, [], '=A1*3');
    await road.keys(main, [{ key: 'Return' }]);
    await showsCell(road, main, 'B1', '3');
    await dirtyTitle(road, main);

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const read = JSON.parse(python(READ, [p.doc]));
    assert.deepEqual(read.formulas, ['=A1*3', ...Array.from({ length: 99 }, (_, i) => `=A${i + 2}*2`)]);
    assert.deepEqual([read.B1, read.B100], [3, 200]);
    assert.deepEqual(listFolder(home.docs), ['fill.xlsx'], 'a temporary file was left beside the workbook');
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'fill.xlsx');
      python(MAKE, [doc]);
      return { doc };
    },
  });
});
