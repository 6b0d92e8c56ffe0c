// A DOCX made by python-docx, opened from the command line in the word processor: its text shows,
// typing (real key events) marks the window dirty, Ctrl+S writes it back in place as a DOCX that
// python-docx reads with the new text and leaves nothing beside it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark } from './lib/md.mjs';
import { STEP_MS, cleanTitle, typeInto } from './lib/editors.mjs';

const PYTHON = '/usr/bin/python3';
const MAKE = "import sys, docx\nd = docx.Document()\nd.add_heading('분기 보고서', 1)\nd.add_paragraph('첫째 문단입니다.')\nd.save(sys.argv[1])";
const READ = "import sys, json, docx\nprint(json.dumps([p.text for p in docx.Document(sys.argv[1]).paragraphs], ensure_ascii=False))";

test('kova-suite report.docx: text shows, typing, Ctrl+S in place, python-docx reads the new text', async (t) => {
  await withProgram(t, 'writer-save', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    // The caret at the end of the first body paragraph, then real key events.
    await typeInto(road, main, 'writer', { opened: '첫째 문단입니다.', at: '첫째 문단입니다.', text: ' road', typed: '첫째 문단입니다. road' });

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const paragraphs = JSON.parse(execFileSync(PYTHON, ['-c', READ, p.doc], { encoding: 'utf8' }));
    assert.deepEqual(paragraphs, ['분기 보고서', '첫째 문단입니다. road']);
    assert.deepEqual(listFolder(home.docs), ['report.docx'], 'a temporary file was left beside the document');
    await cleanTitle(road, main);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'report.docx');
      execFileSync(PYTHON, ['-c', MAKE, doc]);
      return { doc };
    },
  });
});

