// A read-only document: Ctrl+S cannot write in place, so the save dialog (the test build's answering
// provider) proposes the same name in the document's folder; the user keeps the name in a writable
// folder, the copy is written there, the read-only original stays as it was, and the next save goes to
// the copy in place.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { marks, nextMark, showsText, typeAtEnd } from './lib/md.mjs';

const ORIGINAL = '# Locked\n\nRead only.\n';

async function save(road, win) {
  const since = (await marks(road, win)).length;
  await road.keys(win, [{ key: 's', ctrl: true }]);
  return nextMark(road, win, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel']);
}

test('a read-only file saves through the save-as dialog, then in place', async (t) => {
  await withProgram(t, 'md-readonly', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await showsText(road, main, 'Read only.');
    await typeAtEnd(road, main, 'x');

    const first = await save(road, main);
    assert.equal(first.what, 'save:as', JSON.stringify(first));
    const asked = fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(asked.length, 1);
    assert.equal(asked[0].kind, 'save');
    assert.equal(asked[0].fileName, 'locked.md');
    assert.equal(asked[0].startFolder, home.docs);
    assert.equal(fs.readFileSync(p.copy, 'utf8'), ORIGINAL + 'x');
    assert.equal(fs.readFileSync(p.doc, 'utf8'), ORIGINAL);

    await typeAtEnd(road, main, 'y');
    const second = await save(road, main);
    assert.equal(second.what, 'save:in-place', JSON.stringify(second));
    assert.equal(fs.readFileSync(p.copy, 'utf8'), ORIGINAL + 'xy');
    assert.equal(fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').length, 1, 'the dialog was asked again');
    assert.deepEqual(fs.readdirSync(home.docs).sort(), ['locked.md', 'mine']);
    assert.deepEqual(fs.readdirSync(path.dirname(p.copy)), ['locked.md']);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = path.join(home.docs, 'locked.md');
      fs.writeFileSync(doc, ORIGINAL);
      fs.chmodSync(doc, 0o444);
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      fs.mkdirSync(path.join(home.docs, 'mine'));
      const copy = path.join(home.docs, 'mine', 'locked.md');
      fs.writeFileSync(path.join(dialogs, 'save-answer'), copy + '\n');
      return { doc, copy, dialogs };
    },
  });
});
