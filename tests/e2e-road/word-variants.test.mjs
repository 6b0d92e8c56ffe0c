// The Word family's other names, each written by LibreOffice and dropped one after another on the suite window
// (a tab each): a template (.dotx), a macro document (.docm) and a macro template (.dotm) save back in
// place as the same kind of package; a Word 97 document (.doc) and template (.dot) open as converted
// copies whose save asks for a place, proposing a DOCX of the document's name, the file itself untouched.
// Each shows its text, takes a typed word (real key events), and LibreOffice reads the saved file with
// the new word and every original one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { officeFor, officeTexts, retype, writerAppend } from './lib/office-fixtures.mjs';
import { checkKinds, editAndSaveInTabs, prepare } from './lib/variants.mjs';

const office = officeFor('word-variants');

const FIRST = '첫째 문단입니다.';
const WORDS = ['분기 보고서', FIRST, '둘째 문단에는', '기울임이', '있습니다.'];
const FODT = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <text:h text:outline-level="1">분기 보고서</text:h>
  <text:p>${FIRST}</text:p>
  <text:p>둘째 문단에는 기울임이 있습니다.</text:p>
 </office:text></office:body>
</office:document>
`;

const TEMPLATE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml';
const MACRO_TEMPLATE = 'application/vnd.ms-word.template.macroEnabledTemplate.main+xml';
const MAIN = 'word/document.xml';

// name; the main part's type Office gives it where LibreOffice writes a plainer one; the converted copy
// its save proposes (none: saved in place).
const CASES = [
  { name: 'report.dotx' },
  { name: 'report.docm' },
  { name: 'report.dotm', retype: [TEMPLATE, MACRO_TEMPLATE] },
  { name: 'letter.doc', copy: 'letter.docx' },
  { name: 'memo.dot', copy: 'memo.docx' },
];

test('.dotx .docm .dotm .doc .dot (LibreOffice): text, typing, Ctrl+S, LibreOffice reads every word', async (t) => {
  await withProgram(t, 'word-variants', [], async (road, home, p) => {
    const saved = await editAndSaveInTabs(road, home, p, CASES, (win) => writerAppend(road, win, FIRST, ' road'));
    checkKinds(CASES, p, saved, MAIN);
    const texts = officeTexts(office, home, saved);
    for (const [i, c] of CASES.entries()) {
      const text = texts[i];
      assert.ok(text.includes(`${FIRST} road`), `${c.name}: the typed word in ${text}`);
      for (const word of WORDS) assert.ok(text.includes(word), `${c.name}: ${word} in ${text}`);
    }
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const source = path.join(home.root, 'source.fodt');
      fs.writeFileSync(source, FODT);
      return prepare(home, CASES, MAIN, (h, c, doc) => {
        fs.copyFileSync(office.made(h, FODT, () => source, path.extname(c.name).slice(1)), doc);
        if (c.retype) retype(doc, ...c.retype);
      });
    },
  });
});
