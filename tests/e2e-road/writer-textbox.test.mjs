// A text box in a DOCX that LibreOffice writes from a flat ODF text (a DrawingML shape with its VML copy
// for older readers): the word processor shows the box with its two lines; a real click into it opens the
// box's editor, where real keys change the first line; an automation host changes the second line through
// writer.replaceTextBoxText. Ctrl+S writes the file in place with only those texts changed (in both copies
// of the box), and python-docx and LibreOffice read the new text in the box.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { START_MS, STEP_MS, cleanTitle, clickShown, dirtyTitle, shows } from './lib/editors.mjs';
import { HANDLE, WRITER, officeFor, python } from './lib/office-fixtures.mjs';

const office = officeFor('writer-textbox');

const FODT = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <text:p>Before the box.</text:p>
  <text:p><draw:frame draw:name="Box" text:anchor-type="paragraph" svg:width="8cm" svg:height="2.5cm"><draw:text-box><text:p>Box first line</text:p><text:p>상자 둘째 줄</text:p></draw:text-box></draw:frame>Text beside the box.</text:p>
  <text:p>After the box.</text:p>
 </office:text></office:body>
</office:document>
`;

// Every copy of the text box in the saved file (python-docx's XML), and the rest of the document's XML
// against the original with the box texts put back.
const READ = `
import sys, json, zipfile, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
boxes = [[''.join(t.text or '' for t in p.iter(qn('w:t'))) for p in box.findall(qn('w:p'))] for box in d.element.body.iter(qn('w:txbxContent'))]
before = zipfile.ZipFile(sys.argv[2]).read('word/document.xml').decode()
after = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()
print(json.dumps({'boxes': boxes, 'body': [p.text for p in d.paragraphs],
  'restRestored': after.replace('Edited first line', 'Box first line').replace('Tool second line', '상자 둘째 줄') == before}, ensure_ascii=False))
`;

test('kova-suite box.docx (LibreOffice): a text box edited by a click and by the automation tool, saved in place', async (t) => {
  await withProgram(t, 'writer-textbox', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await shows(road, main, 'writer', 'After the box.', START_MS);
    await road.until(main, 'no loading dialog', 'return !document.querySelector("dialog.kova-document-load")', STEP_MS);
    const boxText = `${WRITER} const box = w.querySelector('.kw-canvas .kova-textbox[data-editable]');
      return box ? [...box.querySelectorAll('.kova-textbox-para')].map((l) => l.textContent) : null;`;
    assert.deepEqual(await road.until(main, 'the text box with its lines', boxText, STEP_MS), ['Box first line', '상자 둘째 줄']);

    // A click into the box opens its editor with the first line selected; real keys replace it.
    const page = { code: WRITER, name: 'w' };
    await clickShown(road, main, 'the text box', page, '(w) => w.querySelector(".kw-canvas .kova-textbox[data-editable]")');
    await road.until(main, 'the box editor with the first line selected', `${WRITER}
      const i = w.querySelector('dialog.kw-form input[name="line0"]');
      return !!i && i.value === 'Box first line' && i.selectionStart === 0 && i.selectionEnd === i.value.length && i.getRootNode().activeElement === i`, STEP_MS);
    await road.keys(main, [], 'Edited first line');
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the box showing the typed line', `const lines = await (async () => { ${boxText} })();
      return !!lines && lines[0] === 'Edited first line' && !document.querySelector('dialog.kw-form')`, STEP_MS);
    await dirtyTitle(road, main);

    // The automation tool reads the box and changes its second line.
    const tool = await road.eval(main, `${HANDLE}
      const read = await h.call('doc.read', {});
      const box = read.textBoxes[0];
      const out = await h.call('writer.replaceTextBoxText', { paragraphId: box.paragraphId, runIndex: box.runIndex,
        expectedText: '상자 둘째 줄', replacement: 'Tool second line', from: 'Edited first line\\n'.length, to: box.text.length });
      return { listed: read.textBoxes.length, editable: box.editable, before: box.text, changed: out.changed, after: out.text };`);
    assert.deepEqual(tool, { listed: 1, editable: true, before: 'Edited first line\n상자 둘째 줄', changed: true, after: 'Edited first line\nTool second line' });
    assert.deepEqual(await road.until(main, 'the box showing the tool\'s line', `const lines = await (async () => { ${boxText} })();
      return lines?.[1] === 'Tool second line' ? lines : null`, STEP_MS), ['Edited first line', 'Tool second line']);

    const since = (await marks(road, main)).length;
    await road.eval(main, `${WRITER} w.querySelector('.kw-canvas').focus(); return true`);
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    await cleanTitle(road, main);

    const read = JSON.parse(python(READ, [p.doc, p.original]));
    assert.deepEqual(read.boxes, [['Edited first line', 'Tool second line'], ['Edited first line', 'Tool second line']], 'both copies of the box');
    assert.ok(read.restRestored, 'only the box texts changed');
    assert.deepEqual(read.body.filter(Boolean), ['Before the box.', 'Text beside the box.', 'After the box.']);
    // LibreOffice reads the saved box: its own flat text holds the new lines inside the shape named Box.
    const fodt = fs.readFileSync(office.convert(home, p.doc, 'fodt'), 'utf8');
    const frame = /<draw:(custom-shape|frame)[^>]*draw:name="Box"[^>]*>([\s\S]*?)<\/draw:\1>/.exec(fodt)?.[2] ?? '';
    assert.ok(frame.includes('Edited first line') && frame.includes('Tool second line') && !frame.includes('Box first line'), frame);
  }, {
    setup: (home) => {
      const original = office.made(home, FODT, () => {
        const source = path.join(home.root, 'box.fodt');
        fs.writeFileSync(source, FODT);
        return source;
      }, 'docx');
      const doc = path.join(home.docs, 'box.docx');
      fs.copyFileSync(original, doc);
      return { doc, original };
    },
  });
});
