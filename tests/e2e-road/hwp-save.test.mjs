// An HWP document opened from the command line in the HWP editor: its text shows, typing (real key
// events) marks the window dirty, Ctrl+S writes it back in place as HWP that the engine reads with the
// new text, and nothing is left beside it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark } from './lib/md.mjs';
import { STEP_MS, cleanTitle, typeInto } from './lib/editors.mjs';

test('kova-suite report.hwp: text shows, typing, Ctrl+S in place, the engine reads the new text', async (t) => {
  await withProgram(t, 'hwp-save', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    // The caret sits at the start of the document.
    await typeInto(road, main, 'hwp', { opened: '분기 보고서', text: 'road ', typed: /road\s*분기 보고서/ });

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    const reread = await openHwpDocument(new Uint8Array(fs.readFileSync(p.doc)), 'report.hwp');
    assert.equal(reread.format, 'hwp');
    assert.equal(reread.paragraphText(0, 0), 'road 분기 보고서');
    assert.deepEqual(listFolder(home.docs), ['report.hwp'], 'a temporary file was left beside the document');
    await cleanTitle(road, main);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'report.hwp');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '분기 보고서');
      fs.writeFileSync(doc, made.exportHwp());
      return { doc };
    },
  });
});
