// An HWPML file (.hml, written with Python's XML writer: no Debian tool writes HWPML), opened from the
// command line, shows in the word processor as a converted copy; a typed word (real keys), and Ctrl+S asks
// for a place proposing a DOCX of its name, which python-docx reads with the new word and every original
// one; the HWPML file itself is untouched.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { askedDialogs, dialogsAnswering, python, saveWithKeys, writerAppend } from './lib/office-fixtures.mjs';

const HWPML = `
import sys
import xml.etree.ElementTree as ET
root = ET.Element('HWPML', Version='2.8', SubVersion='8.0.0.0', Style2='embed')
ET.SubElement(root, 'HEAD', SecCnt='1')
section = ET.SubElement(ET.SubElement(root, 'BODY'), 'SECTION', Id='0')
for line in sys.argv[2:]:
    ET.SubElement(ET.SubElement(ET.SubElement(section, 'P', ParaShape='0', Style='0'), 'TEXT', CharShape='0'), 'CHAR').text = line
ET.ElementTree(root).write(sys.argv[1], encoding='UTF-8', xml_declaration=True)
`;
const READ_DOCX = `
import sys, json, docx
print(json.dumps([p.text for p in docx.Document(sys.argv[1]).paragraphs], ensure_ascii=False))
`;
const LINES = ['회의록', '첫째 문단입니다.', '끝맺음 문단.'];

test('minutes.hml (HWPML): text, typing, Ctrl+S proposes minutes.docx, python-docx reads every word', async (t) => {
  await withProgram(t, 'hml-save', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 180000);
    await writerAppend(road, main, LINES[1], ' road');
    assert.equal((await saveWithKeys(road, main)).what, 'save:as');
    assert.deepEqual(askedDialogs(p.dialogs), [['save', 'minutes.docx', home.docs]]);
    assert.deepEqual(JSON.parse(python(READ_DOCX, [p.copy])), [LINES[0], `${LINES[1]} road`, LINES[2]]);
    assert.deepEqual(fs.readFileSync(p.doc), p.original, 'the HWPML file itself is untouched');
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = path.join(home.docs, 'minutes.hml');
      python(HWPML, [doc, ...LINES]);
      const copy = path.join(home.docs, 'minutes.docx');
      return { doc, copy, original: fs.readFileSync(doc), dialogs: dialogsAnswering(home, copy) };
    },
  });
});
