// An EUC-KR Markdown file with Windows line ends, opened from the command line: typing marks the window
// dirty, Ctrl+S writes it back in place in its own encoding and line ends, and the app home lists it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { STUDIO, decode, encode, listFolder, marks, nextMark, showsText, typeAtEnd, windowTitle } from './lib/md.mjs';

const ORIGINAL = '# 회의 메모\r\n\r\n한국어 본문입니다.\r\n';

test('kova-suite notes.md (EUC-KR, CRLF): edit, Ctrl+S in place, listed on the home', async (t) => {
  await withProgram(t, 'md-save', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await showsText(road, main, '한국어 본문입니다.');
    assert.equal(await windowTitle(road, main), 'notes.md');
    // The editor's save state speaks the window's language (English here) before the first edit.
    await road.until(main, 'the save state in English', `${STUDIO} return d?.getElementById('doc-state')?.textContent === 'Saved'`);

    await typeAtEnd(road, main, '추가 road');
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'));

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel']);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));

    const bytes = fs.readFileSync(p.doc);
    assert.equal(decode(bytes, 'EUC-KR'), ORIGINAL + '추가 road');
    assert.deepEqual(bytes, Buffer.concat([encode(ORIGINAL, 'EUC-KR'), encode('추가 road', 'EUC-KR')]));
    assert.deepEqual(listFolder(home.docs), ['notes.md'], 'a temporary file was left beside the document');
    await waitFor('the clean title', async () => (await windowTitle(road, main)) === 'notes.md');

    await road.eval(main, 'window.KovaSuiteTabs.home(); return true');
    const listed = await road.until(main, 'the recent list on the home',
      `const names = Array.from(document.querySelectorAll('#ah-list .ah-name')).map((b) => b.textContent); return names.length ? names : null`);
    assert.ok(listed.includes('notes.md'), `recent list: ${listed.join(', ')}`);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'notes.md');
      fs.writeFileSync(doc, encode(ORIGINAL, 'EUC-KR'));
      return { doc };
    },
  });
});
