// A document opened through a symbolic link is saved into the file the link names, the link stays a
// link, and the save leaves nothing behind: no temporary file beside either, no copy under out/ (a copy
// an earlier run left there is gone at start, one a killed save left beside the document goes when it
// opens).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark, showsText, typeAtEnd, windowTitle } from './lib/md.mjs';

const ORIGINAL = '# Linked\n\nThe real file.\n';

test('kova-suite desk/link.md → ../real/real.md: Ctrl+S writes real.md, keeps the link, leaves nothing', async (t) => {
  await withProgram(t, 'md-link-save', (home, p) => [p.link], async (road, home, p) => {
    const main = await road.window('main');
    await showsText(road, main, 'The real file.');
    assert.deepEqual(listFolder(p.out), [], 'an earlier run\'s copy was left under out/');
    assert.deepEqual(listFolder(p.realDir), ['real.md'], 'the killed save\'s copy was left beside the document');

    await typeAtEnd(road, main, 'more');
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'));
    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel']);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));

    assert.equal(fs.readFileSync(p.real, 'utf8'), ORIGINAL + 'more');
    assert.ok(fs.lstatSync(p.link).isSymbolicLink(), 'the link was replaced by a file');
    assert.equal(fs.readlinkSync(p.link), '../real/real.md');
    assert.deepEqual(listFolder(p.deskDir), ['link.md']);
    assert.deepEqual(listFolder(p.realDir), ['real.md']);
    assert.deepEqual(listFolder(p.out), [], 'the save\'s copy stayed under out/');
  }, {
    setup: (home) => {
      const realDir = path.join(home.docs, 'real');
      const deskDir = path.join(home.docs, 'desk');
      fs.mkdirSync(realDir);
      fs.mkdirSync(deskDir);
      const real = path.join(realDir, 'real.md');
      fs.writeFileSync(real, ORIGINAL);
      fs.writeFileSync(path.join(realDir, '.~real.md.kova-saving'), '# Linked\n\nhalf');
      const link = path.join(deskDir, 'link.md');
      fs.symlinkSync('../real/real.md', link);
      const out = path.join(home.env.XDG_DATA_HOME, 'com.veltrima.suite', 'out');
      fs.mkdirSync(path.join(out, '1700000000000'), { recursive: true });
      fs.writeFileSync(path.join(out, '1700000000000', 'old.md'), 'an earlier run');
      return { real, link, realDir, deskDir, out };
    },
  });
});
