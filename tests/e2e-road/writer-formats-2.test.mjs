// More of the word processor's converted families, each made by another program and opened from the
// command line together (a window each): an HTM page (pandoc) and an OTT template (LibreOffice) save
// back in place in their own format.
// Each shows its text, takes a typed word (real key events), and the tool that made it (or LibreOffice)
// reads the saved file with the new word and every original one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { listFolder } from './lib/md.mjs';
import { officeFor, officeText, saveWithKeys, writerAppend } from './lib/office-fixtures.mjs';

const office = officeFor('writer-formats-2');
const pandoc = (args, input) => execFileSync('/usr/bin/pandoc', args, { input, encoding: 'utf8', timeout: 60000 });

const FIRST = '첫째 문단입니다.';
const WORDS = ['분기 보고서', FIRST, '둘째 문단에는', '기울임이', '있습니다.'];
const MARKDOWN = `# 분기 보고서\n\n${FIRST}\n\n둘째 문단에는 *기울임이* 있습니다.\n`;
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

// A document LibreOffice writes from FODT as `name` in the documents folder.
function fromOffice(home, name) {
  const ext = path.extname(name).slice(1);
  const doc = path.join(home.docs, name);
  fs.copyFileSync(office.made(home, FODT, () => {
    const source = path.join(home.root, 'source.fodt');
    fs.writeFileSync(source, FODT);
    return source;
  }, ext), doc);
  return doc;
}

const hasAll = (text, what) => {
  assert.ok(text.includes(`${FIRST} road`), `${what}: the typed word in ${text}`);
  for (const word of WORDS) assert.ok(text.includes(word), `${what}: ${word} in ${text}`);
};

// name, how it is made, how its own tool reads it back.
const IN_PLACE = [
  ['page.htm', (home, doc) => fs.writeFileSync(doc, pandoc(['-f', 'markdown', '-t', 'html', '-s', '--metadata', 'title=report'], MARKDOWN)),
    (home, doc) => pandoc(['-f', 'html', '-t', 'plain', '--wrap=none', doc])],
  ['minutes.ott', null, (home, doc) => officeText(office, home, doc)],
];

test('page.htm, minutes.ott: text, typing, Ctrl+S in place in their own format, read back', async (t) => {
  await withProgram(t, 'writer-formats-2', (home, p) => p.docs, async (road, home, p) => {
    const labels = ['main', 'doc-1'];
    const wins = [];
    for (const label of labels) wins.push(await road.window(label, 180000));
    for (const [i, [name]] of IN_PLACE.entries()) {
      await writerAppend(road, wins[i], FIRST, ' road');
      const saved = await saveWithKeys(road, wins[i]);
      assert.equal(saved.what, 'save:in-place', `${name}: ${JSON.stringify(saved)}`);
    }
    assert.deepEqual(listFolder(home.docs), IN_PLACE.map(([name]) => name).sort(), 'nothing else was written beside them');
    for (const [i, [name, , read]] of IN_PLACE.entries()) hasAll(read(home, p.docs[i]), name);
  }, {
    setup: (home) => ({
      docs: IN_PLACE.map(([name, make]) => {
        if (!make) return fromOffice(home, name);
        const doc = path.join(home.docs, name);
        make(home, doc);
        return doc;
      }),
    }),
  });
});

