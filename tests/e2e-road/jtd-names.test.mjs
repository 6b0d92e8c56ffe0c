// The Ichitaro family's other names (.jtt .jtdc .jttc) have no editor either: dropped one after another on
// the suite window, each gets the message naming the file and its size, closed with Return on its focused
// close button, and no editor tab is made.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';

const DIALOG = "const dlg = document.getElementById('dlg');";
const NAMES = ['form.jtt', 'letter.jtdc', 'form.jttc'];

test('.jtt .jtdc .jttc dropped on the window: a message with each name and size, no editor', async (t) => {
  await withProgram(t, 'jtd-names', [], async (road, home, p) => {
    const main = await road.window('main', 180000);
    await road.until(main, 'the suite shell', 'return !!window.KovaSuiteTabs', 180000);
    for (const [i, doc] of p.docs.entries()) {
      assert.equal(await road.drop(main, [doc]), true, `the window took ${NAMES[i]}`);
      const shown = await road.until(main, `the message for ${NAMES[i]}`, `${DIALOG}
        return dlg?.open && document.activeElement?.value === 'close' ? dlg.querySelector('.jtd-file')?.textContent ?? null : null`, 120000);
      assert.equal(shown, `${NAMES[i]} · ${(1 + i) * 2}.0 KB`);
      await road.keys(main, [{ key: 'Return' }]);
      await road.until(main, `the message for ${NAMES[i]} closed`, `${DIALOG} return !dlg?.open`, 60000);
    }
    assert.deepEqual(await road.eval(main, 'return [document.querySelectorAll(".editor-host").length, window.KovaSuiteTabs.snapshot().tabs.length]'), [0, 0]);
  }, {
    setup: (home) => ({
      // Not real Ichitaro files (none may be used here): a compound-file signature and filler, of sizes
      // that tell the messages apart.
      docs: NAMES.map((name, i) => {
        const doc = path.join(home.docs, name);
        const bytes = Buffer.alloc((1 + i) * 2048, 0x20);
        Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]).copy(bytes);
        fs.writeFileSync(doc, bytes);
        return doc;
      }),
    }),
  });
});
