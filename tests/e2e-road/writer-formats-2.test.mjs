// More of the word processor's converted families, each made by another program and opened from the
// command line together (a window each): an HTM page (pandoc), an ODT and an OTT template (LibreOffice)
// save back in place in their own format.
// Each shows its text, takes a typed word (real key events), and the tool that made it (or LibreOffice)
// reads the saved file with the new word and every original one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { listFolder } from './lib/md.mjs';
import { REPORT, REPORT_FIRST, REPORT_WORDS, officeFor, officeText, saveWithKeys, writerAppend } from './lib/office-fixtures.mjs';
import { fromOffice, holdsEvery, mainType } from './lib/variants.mjs';

const office = officeFor('writer-formats-2');
const pandoc = (args, input) => execFileSync('/usr/bin/pandoc', args, { input, encoding: 'utf8', timeout: 60000 });

const MARKDOWN = `# 분기 보고서\n\n${REPORT_FIRST}\n\n둘째 문단에는 *기울임이* 있습니다.\n`;

// name, how it is made, how its own tool reads it back.
const CASES = [
  { name: 'page.htm', make: (home, doc) => fs.writeFileSync(doc, pandoc(['-f', 'markdown', '-t', 'html', '-s', '--metadata', 'title=report'], MARKDOWN)),
    read: (home, doc) => pandoc(['-f', 'html', '-t', 'plain', '--wrap=none', doc]) },
  { name: 'report.odt', make: (home, doc) => fromOffice(office, home, REPORT, 'odt', doc), read: (home, doc) => officeText(office, home, doc),
    type: 'application/vnd.oasis.opendocument.text' },
  { name: 'minutes.ott', make: (home, doc) => fromOffice(office, home, REPORT, 'ott', doc), read: (home, doc) => officeText(office, home, doc),
    type: 'application/vnd.oasis.opendocument.text-template' },
];

test('page.htm, report.odt, minutes.ott: text, typing, Ctrl+S in place in their own format, read back', async (t) => {
  await withProgram(t, 'writer-formats-2', (home, p) => p.docs, async (road, home, p) => {
    const wins = [];
    for (const label of ['main', 'doc-1', 'doc-2']) wins.push(await road.window(label, 180000));
    for (const [i, c] of CASES.entries()) {
      await writerAppend(road, wins[i], REPORT_FIRST, ' road');
      const saved = await saveWithKeys(road, wins[i]);
      assert.equal(saved.what, 'save:in-place', `${c.name}: ${JSON.stringify(saved)}`);
    }
    assert.deepEqual(listFolder(home.docs), CASES.map((c) => c.name).sort(), 'nothing else was written beside them');
    for (const [i, c] of CASES.entries()) if (c.type) assert.equal(mainType(p.docs[i]), c.type, `${c.name} stays the same kind of file`);
    holdsEvery(CASES, CASES.map((c, i) => c.read(home, p.docs[i])), `${REPORT_FIRST} road`, REPORT_WORDS);
  }, {
    setup: (home) => ({
      docs: CASES.map((c) => {
        const doc = path.join(home.docs, c.name);
        c.make(home, doc);
        return doc;
      }),
    }),
  });
});

