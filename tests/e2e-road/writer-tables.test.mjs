// A DOCX with a table, made by python-docx, saved three times in a row with the whole document
// written anew (a new paragraph each time, the rewrite agreed to in the editor's dialog with a real
// key): every table cell keeps exactly one set of cell properties, python-docx reads the same table,
// and LibreOffice prints it with the same rows and cells.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { STEP_MS, cleanTitle, shows, typeInto } from './lib/editors.mjs';
import { convertWithOffice, python } from './lib/office-fixtures.mjs';

const MAKE = `
import sys, docx
d = docx.Document()
d.add_heading('Quarterly report', 1)
d.add_paragraph('Body paragraph.')
t = d.add_table(rows=3, cols=3)
t.style = 'Table Grid'
for r, row in enumerate(t.rows):
    for c, cell in enumerate(row.cells):
        cell.text = f'R{r + 1}C{c + 1}'
d.add_paragraph('After the table.')
d.save(sys.argv[1])
`;
// Per table cell how many w:tcPr it holds, python-docx's paragraphs and table cells.
const READ = `
import sys, json, zipfile, docx
import xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
props = [len(tc.findall(W + 'tcPr')) for tc in root.iter(W + 'tc')]
d = docx.Document(sys.argv[1])
print(json.dumps({'props': props, 'paragraphs': [p.text for p in d.paragraphs],
                  'tables': [[[c.text for c in row.cells] for row in t.rows] for t in d.tables]}))
`;
const WRITER = "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');";

test('kova-suite tables.docx: three full rewrites in a row keep one cell-property set per cell; python-docx and LibreOffice read the same table', async (t) => {
  await withProgram(t, 'writer-tables', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await shows(road, main, 'writer', 'After the table.');
    const table = [['R1C1', 'R1C2', 'R1C3'], ['R2C1', 'R2C2', 'R2C3'], ['R3C1', 'R3C2', 'R3C3']];
    for (let round = 1; round <= 3; round++) {
      // The caret at the end of the last paragraph; Enter and new text add a paragraph, which the
      // editor can only save by writing the whole document.
      await typeInto(road, main, 'writer', { opened: 'After the table.', keys: [{ key: 'Return' }], text: `Line ${round}`, typed: `Line ${round}` });
      const since = (await marks(road, main)).length;
      await road.keys(main, [{ key: 's', ctrl: true }]);
      await road.until(main, 'the whole-document save question', `${WRITER} return !!w.querySelector('dialog.kw-dialog [data-dialog-button="save"]')`, STEP_MS);
      // The question's default button has the keyboard.
      await road.until(main, 'the save button focused', `return document.activeElement?.getAttribute('data-dialog-button') === 'save'`, STEP_MS);
      await road.keys(main, [{ key: 'Return' }]);
      const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
      assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
      await cleanTitle(road, main);
      const read = JSON.parse(python(READ, [p.doc]));
      assert.deepEqual(read.props, Array(9).fill(1), `save ${round}: one w:tcPr per cell`);
      assert.deepEqual(read.tables, [table], `save ${round}`);
      assert.deepEqual(read.paragraphs.slice(-round), Array.from({ length: round }, (_, i) => `Line ${i + 1}`));
    }
    // LibreOffice prints the table with its three rows of three cells.
    const pdf = convertWithOffice(home, p.doc, 'pdf');
    const printed = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    for (const row of table) assert.match(printed, new RegExp(`^\\s*${row.join('\\s+')}\\s*$`, 'm'), `row ${row[0]} printed as one line`);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'tables.docx');
      python(MAKE, [doc]);
      return { doc };
    },
  });
});
