// Markdown under each of its other names (.markdown .mdown .mkd .mkdn .mdwn
// .mdtxt .mdtext .mdx), written by pandoc and dropped one after another on the suite window (a tab each):
// the Markdown editor shows the text, takes a typed word at the end (real key events), Ctrl+S writes the
// file in place, and pandoc reads it with the new word and every original one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { listFolder, showsText, typeAtEnd } from './lib/md.mjs';
import { saveWithKeys } from './lib/office-fixtures.mjs';
import { dropEach } from './lib/variants.mjs';

const pandoc = (args, input) => execFileSync('/usr/bin/pandoc', args, { input, encoding: 'utf8', timeout: 60000 });

const SOURCE = '# 분기 보고서\n\n첫째 문단입니다.\n\n- 사과\n- 배\n\n둘째 문단에는 *기울임이* 있습니다.\n';
const LAST = '있습니다.';
const words = (text) => text.split(/\s+/).filter(Boolean);
const NAMES = ['markdown', 'mdown', 'mkd', 'mkdn', 'mdwn', 'mdtxt', 'mdtext', 'mdx'].map((ext) => `notes.${ext}`);

test(`${NAMES.map((n) => path.extname(n)).join(' ')} (pandoc): text, typing, Ctrl+S in place, pandoc reads every word`, async (t) => {
  await withProgram(t, 'text-names', [], async (road, home, p) => {
    const ended = [];
    await dropEach(road, p.docs, async (win, i) => {
      await showsText(road, win, LAST);
      await typeAtEnd(road, win, ' road');
      await showsText(road, win, ' road', 90000);
      ended.push([NAMES[i], (await saveWithKeys(road, win)).what]);
    });
    assert.deepEqual(ended, NAMES.map((n) => [n, 'save:in-place']));
    assert.deepEqual(listFolder(home.docs), [...NAMES].sort(), 'nothing else was written beside them');
    const want = words(pandoc(['-f', 'markdown', '-t', 'plain', '--wrap=none'], SOURCE));
    for (const [i, name] of NAMES.entries()) {
      const back = pandoc(['-f', 'markdown', '-t', 'plain', '--wrap=none', p.docs[i]]);
      assert.ok(back.includes('road'), `${name}: the typed word in ${back}`);
      for (const word of want) assert.ok(back.includes(word), `${name}: ${word} in ${back}`);
      assert.ok(fs.readFileSync(p.docs[i], 'utf8').startsWith(p.made), `${name}: the file as pandoc wrote it, then the typed word`);
    }
  }, {
    setup: (home) => {
      const made = pandoc(['-f', 'markdown', '-t', 'markdown'], SOURCE);
      const docs = NAMES.map((name) => {
        const doc = path.join(home.docs, name);
        fs.writeFileSync(doc, made);
        return doc;
      });
      return { docs, made: made.replace(/\n+$/, '') };
    },
  });
});
