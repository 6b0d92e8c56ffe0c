// Ichitaro files have no editor: `kova-suite letter.jtd` shows a message naming the file and its size,
// whose button shows the file in the file manager (here a stand-in xdg-open on PATH records what it was
// asked, as no file manager answers on the bus); a file named .jtd that is really RTF opens as text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';

const DIALOG = "const dlg = document.getElementById('dlg');";

test('kova-suite letter.jtd: a message with its name and size; its button shows the folder', async (t) => {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'kova-jtd-bin-'));
  t.after(() => fs.rmSync(bin, { recursive: true, force: true }));
  const asked = path.join(bin, 'asked');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${asked}'\n`, { mode: 0o755 });
  const env = { PATH: `${bin}:${process.env.PATH}`, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' };

  await withProgram(t, 'jtd-open', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await road.until(main, 'the message', `${DIALOG} return !!dlg?.open && !!dlg.querySelector('.jtd-file')`, 90000);
    const shown = await road.eval(main, `${DIALOG} return { file: dlg.querySelector('.jtd-file').textContent, buttons: [...dlg.querySelectorAll('#dlg-acts button')].map((b) => b.value) }`);
    assert.equal(shown.file, 'letter.jtd · 1.5 KB');
    assert.deepEqual(shown.buttons, ['reveal', 'close']);
    // No editor tab was made for it.
    assert.equal(await road.eval(main, 'return document.querySelectorAll(".editor-host").length'), 0);

    // Focus starts on the close button; Shift+Tab and Enter press the other one.
    await road.keys(main, [{ key: 'Tab', shift: true }]);
    await road.until(main, 'the reveal button focused', 'return document.activeElement?.value === "reveal"', 30000);
    await road.keys(main, [{ key: 'Return' }]);
    await waitFor('the file manager asked', () => fs.existsSync(asked), { timeout: 30000 });
    assert.equal(fs.readFileSync(asked, 'utf8').trim(), home.docs);
    assert.equal(await road.eval(main, `${DIALOG} return !!dlg?.open`), false);
  }, {
    env,
    setup: (home) => {
      const doc = path.join(home.docs, 'letter.jtd');
      // Not a real Ichitaro file (none may be used here): a compound-file signature and filler.
      const bytes = Buffer.alloc(1536, 0x20);
      Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]).copy(bytes);
      fs.writeFileSync(doc, bytes);
      return { doc };
    },
  });
});

const WRITER = "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');";

test('kova-suite memo.jtd holding RTF opens in the word processor', async (t) => {
  await withProgram(t, 'jtd-rtf', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await road.until(main, 'the writer showing the text', `${WRITER} return !!w && w.querySelector('.kw-canvas')?.textContent.includes('첫째 문단입니다.')`, 120000);
    assert.equal(await road.eval(main, 'return !!document.getElementById("dlg")?.open'), false);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'memo.jtd');
      const rtf = execFileSync('/usr/bin/pandoc', ['-f', 'markdown', '-t', 'rtf', '-s'], { input: '# 메모\n\n첫째 문단입니다.\n', encoding: 'utf8' });
      fs.writeFileSync(doc, rtf);
      return { doc };
    },
  });
});
