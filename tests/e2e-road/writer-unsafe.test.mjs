// A DOCX made by python-docx with an entry named "../evil.xml" added by Python's zipfile: the word
// processor refuses it (in the program's language), as the other editors do, so no save can write the name back; the file stays as
// it was.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { listFolder } from './lib/md.mjs';

const PYTHON = '/usr/bin/python3';
const MAKE = "import sys, docx\nd = docx.Document()\nd.add_heading('분기 보고서', 1)\nd.add_paragraph('첫째 문단입니다.')\nd.save(sys.argv[1])";
const WRITER = "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');";
const ADD_UNSAFE = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'a') as z:\n    z.writestr('../evil.xml', '<x/>')";
const UNSAFE = '안전하지 않거나 중복된 ZIP 경로입니다.';
// The refusal as the program shows it: in Korean, or in the system's language through the editors' catalog.
const SHOWN = [UNSAFE, ...['en', 'ja', 'zh-CN'].map((lang) =>
  JSON.parse(fs.readFileSync(new URL(`../../web/editors/i18n/${lang}.json`, import.meta.url), 'utf8')).catalog[UNSAFE])];

test('kova-suite unsafe.docx: a package entry outside the package is refused', async (t) => {
  await withProgram(t, 'writer-unsafe', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the refusal shown', `return ${JSON.stringify(SHOWN)}.some((text) => document.body.innerText.includes(text))`, 180000);
    const shown = await road.eval(main, `${WRITER} return w?.querySelector('.kw-canvas')?.textContent ?? ''`);
    assert.doesNotMatch(shown, /첫째 문단입니다/, 'the refused document was opened');
    assert.deepEqual(fs.readFileSync(p.doc), p.bytes);
    assert.deepEqual(listFolder(home.docs), ['unsafe.docx']);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'unsafe.docx');
      execFileSync(PYTHON, ['-c', MAKE, doc]);
      execFileSync(PYTHON, ['-c', ADD_UNSAFE, doc]);
      return { doc, bytes: fs.readFileSync(doc) };
    },
  });
});
