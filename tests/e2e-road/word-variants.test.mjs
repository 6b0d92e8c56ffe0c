// The Word family's other names, each written by LibreOffice and dropped one after another on the suite window
// (a tab each): a template (.dotx), a macro document (.docm) and a macro template (.dotm) save back in
// place as the same kind of package; a Word 97 document (.doc) and template (.dot) open as converted
// copies whose save asks for a place, proposing a DOCX of the document's name, the file itself untouched.
// Each shows its text, takes a typed word (real key events), and LibreOffice reads the saved file with
// the new word and every original one.
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { REPORT, REPORT_FIRST, REPORT_WORDS, officeFor, officeTexts, writerAppend } from './lib/office-fixtures.mjs';
import { checkKinds, editAndSaveInTabs, holdsEvery, prepareFromOffice } from './lib/variants.mjs';

const office = officeFor('word-variants');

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
    const saved = await editAndSaveInTabs(road, home, p, CASES, (win) => writerAppend(road, win, REPORT_FIRST, ' road'));
    checkKinds(CASES, p, saved, MAIN);
    holdsEvery(CASES, officeTexts(office, home, saved), `${REPORT_FIRST} road`, REPORT_WORDS);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => prepareFromOffice(home, CASES, MAIN, office, REPORT),
  });
});
