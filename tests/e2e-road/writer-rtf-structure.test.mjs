// An RTF written by LibreOffice with a header, a footer, a table, a picture and a footnote, opened from
// the command line: the word processor's page shows all of them (the footnote at the page foot, not
// inlined with its number). A typed word (real keys) and Ctrl+S: the RTF writer would drop the picture,
// so the save asks for a place, proposing a DOCX of the document's name (the RTF itself untouched), which
// LibreOffice reads with the new word, the table, the header, the footer and the footnote.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { WRITER, askedDialogs, dialogsAnswering, officeFor, python, saveWithKeys, writerAppend } from './lib/office-fixtures.mjs';
import { rgbPng } from './lib/png.mjs';

const office = officeFor('writer-rtf-structure');

const PICTURE = rgbPng(60, 40, (x) => [40, Math.round((255 * x) / 60), 200]).toString('base64');
const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" ' +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"';
const CELLS = ['품목', '수량', '사과', '12'];
const FODT = `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout></office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p>주문서 머리말</text:p></style:header><style:footer><text:p>주문서 꼬리말</text:p></style:footer></style:master-page></office:master-styles>
 <office:body><office:text>
  <text:p>첫째 문단입니다.</text:p>
  <table:table table:name="표1"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>품목</text:p></table:table-cell><table:table-cell><text:p>수량</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell><text:p>사과</text:p></table:table-cell><table:table-cell><text:p>12</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p><draw:frame draw:name="그림1" text:anchor-type="as-char" svg:width="3cm" svg:height="2cm"><draw:image><office:binary-data>${PICTURE}</office:binary-data></draw:image></draw:frame></text:p>
  <text:p>끝맺음 문단.<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>각주 내용</text:p></text:note-body></text:note></text:p>
 </office:text></office:body>
</office:document>
`;

// What LibreOffice reads from a saved file, through its own DOCX, by python-docx.
const READ_DOCX = `
import sys, json, docx
d = docx.Document(sys.argv[1])
notes = [p for p in d.part.package.parts if p.partname.endswith('/footnotes.xml')]
print(json.dumps({
  'paragraphs': [p.text for p in d.paragraphs],
  'cells': [c.text for t in d.tables for r in t.rows for c in r.cells],
  'header': [p.text for p in d.sections[0].header.paragraphs],
  'footer': [p.text for p in d.sections[0].footer.paragraphs],
  'footnotes': notes[0].blob.decode('utf-8').count('각주 내용') if notes else 0,
}, ensure_ascii=False))
`;

test('order.rtf (LibreOffice: header, footer, table, picture, footnote): all on the page; typing, Ctrl+S proposes order.docx, LibreOffice reads them', async (t) => {
  await withProgram(t, 'writer-rtf-structure', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 180000);
    const page = await road.until(main, 'the RTF page with its table, picture and footnote', `${WRITER}
      const sheet = w?.querySelector('.kw-canvas > .page-sheet');
      const img = sheet?.querySelector('.page-content img');
      const table = sheet?.querySelector('.page-content table');
      // The editor is drawn before it is revealed: what a person sees is there once it is.
      if (!img?.complete || !img.naturalWidth || !table || w.closest('.kova-embed')?.hasAttribute('data-kova-loading')) return null;
      return { header: sheet.querySelector('.page-header')?.textContent ?? null, footer: sheet.querySelector('.page-footer')?.textContent ?? null,
        notes: sheet.querySelector('.page-footnotes')?.textContent ?? null,
        cells: [...table.querySelectorAll('td')].map((c) => c.textContent), picture: img.getBoundingClientRect().width > 0, text: sheet.querySelector('.page-content').textContent }`, 180000);
    await road.shot(main, path.join(OUT, 'writer-rtf-structure.png'));
    assert.equal(page.header, '주문서 머리말');
    assert.equal(page.footer, '주문서 꼬리말');
    assert.deepEqual(page.cells, CELLS);
    assert.ok(page.picture, 'the picture is drawn');
    assert.ok(page.notes?.includes('각주 내용'), `the footnote at the page foot: ${JSON.stringify(page)}`);
    assert.ok(!page.text.includes('각주 내용'), `the footnote is not inlined: ${page.text}`);

    await writerAppend(road, main, '첫째 문단입니다.', ' road');
    assert.equal((await saveWithKeys(road, main)).what, 'save:as');
    assert.deepEqual(askedDialogs(p.dialogs), [['save', 'order.docx', home.docs]]);
    assert.deepEqual(fs.readFileSync(p.doc), p.original, 'the RTF itself is untouched');
    const back = JSON.parse(python(READ_DOCX, [office.convert(home, p.copy, 'docx')]));
    assert.ok(back.paragraphs.includes('첫째 문단입니다. road'), JSON.stringify(back));
    assert.deepEqual([back.cells, back.header, back.footer, back.footnotes], [CELLS, ['주문서 머리말'], ['주문서 꼬리말'], 1], JSON.stringify(back));
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = path.join(home.docs, 'order.rtf');
      fs.copyFileSync(office.made(home, FODT, () => {
        const source = path.join(home.root, 'order.fodt');
        fs.writeFileSync(source, FODT);
        return source;
      }, 'rtf'), doc);
      const copy = path.join(home.docs, 'order.docx');
      return { doc, copy, original: fs.readFileSync(doc), dialogs: dialogsAnswering(home, copy) };
    },
  });
});
