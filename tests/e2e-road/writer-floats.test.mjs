// A picture anchored in a paragraph with square wrapping, in a DOCX that LibreOffice writes from a flat
// ODF text: the word processor shows it at the left of its paragraph with the paragraph's first lines
// beside it and its later lines back at the margin under it. The page is saved as a screenshot in the
// build folder for review.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { START_MS, STEP_MS, shows } from './lib/editors.mjs';
import { WRITER, officeFor } from './lib/office-fixtures.mjs';
import { rgbPng } from './lib/png.mjs';

const office = officeFor('writer-floats');

const picture = rgbPng(40, 40, () => [200, 40, 40]).toString('base64');
const WORDS = Array(20).fill('Wrapped text flows beside the picture.').join(' ');
const FODT = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="fr1" style:family="graphic"><style:graphic-properties style:wrap="parallel" style:horizontal-pos="left" style:horizontal-rel="paragraph" style:vertical-pos="top" style:vertical-rel="paragraph"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
  <text:p>Before the picture.</text:p>
  <text:p><draw:frame draw:style-name="fr1" draw:name="Red" text:anchor-type="paragraph" svg:width="3cm" svg:height="3cm"><draw:image><office:binary-data>${picture}</office:binary-data></draw:image></draw:frame>${WORDS}</text:p>
  <text:p>After the picture.</text:p>
 </office:text></office:body>
</office:document>
`;

test('kova-suite float.docx (LibreOffice): a square-wrapped picture with the text beside it and then under it', async (t) => {
  await withProgram(t, 'writer-floats', (home, p) => [p.doc], async (road) => {
    const main = await road.window('main');
    await shows(road, main, 'writer', 'After the picture.', START_MS);
    const where = await road.until(main, 'the picture drawn with the text around it', `${WRITER}
      const img = w.querySelector('.kw-canvas .kova-float img');
      if (!img?.complete || !img.naturalWidth) return null;
      const p = img.closest('.kova-para');
      const range = document.createRange();
      range.selectNodeContents(p);
      const lines = [...range.getClientRects()].filter((r) => r.width > 1 && r.height > 4 && !(r.left === img.getBoundingClientRect().left && r.width === img.getBoundingClientRect().width));
      const box = img.getBoundingClientRect();
      const column = p.closest('.page-content').getBoundingClientRect();
      const r = (v) => Math.round(v);
      // Lines that begin within the picture's bottom margin still sit beside it.
      return { wrap: img.closest('.kova-float').dataset.wrap, img: [r(box.left - column.left), r(box.width), r(box.height)],
        beside: lines.filter((l) => l.top < box.bottom - 1).map((l) => r(l.left - box.right)),
        under: lines.filter((l) => l.top >= box.bottom + 12).map((l) => r(l.left - column.left)) };`, STEP_MS);
    assert.equal(where.wrap, 'square');
    assert.equal(where.img[0], 0, 'at the left of the column');
    assert.ok(Math.abs(where.img[1] - 113) <= 2 && Math.abs(where.img[2] - 113) <= 2, `3 cm square: ${where.img}`);
    assert.ok(where.beside.length >= 2 && where.beside.every((gap) => gap >= 0), `lines beside the picture: ${where.beside}`);
    assert.ok(where.under.length >= 1 && where.under.every((x) => x < 5), `lines back at the margin: ${where.under}`);
    await road.until(main, 'no loading dialog', 'return !document.querySelector("dialog.kova-document-load")', STEP_MS);
    const file = path.join(OUT, 'writer-floats-page1.png');
    assert.ok(await road.shot(main, file) && fs.statSync(file).size > 0, 'a screenshot of the page');
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'float.docx');
      fs.copyFileSync(office.made(home, FODT, () => {
        const source = path.join(home.root, 'float.fodt');
        fs.writeFileSync(source, FODT);
        return source;
      }, 'docx'), doc);
      return { doc };
    },
  });
});
