// A second start of the shipped program hands its document to the running one and exits 0.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { SHIPPED, runToEnd, waitFor, withProgram } from './lib/road.mjs';

const importedNames = (road, win) =>
  road.eval(win, 'return (window.KovaApp?.marks ?? []).filter((m) => m.what === "open:read" || m.what === "open:imported").map((m) => m.name ?? m.what)');

test('a second start hands other.md to the running program and exits 0', async (t) => {
  await withProgram(t, 'second', (home, p) => [p.first], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the first document imported', 'return (window.KovaApp?.marks ?? []).some((m) => m.what === "open:imported" && m.name === "first.md")');

    // The shipped binary, started from the documents folder with a relative name, as a file manager would.
    const second = await runToEnd(SHIPPED, ['other.md'], home, { cwd: path.dirname(p.other) });
    assert.equal(second.code, 0, `second start: ${second.stderr}`);
    assert.doesNotMatch(second.stderr, /따로 실행/, 'the second start ran on its own instead of handing over');

    // The document reaches a page of the running program: the window that showed first.md is no longer
    // empty, so the host gives other.md a window of its own.
    const opened = await waitFor('a window that imported other.md', async () => {
      for (const w of await road.windows()) {
        if ((await importedNames(road, w).catch(() => [])).includes('other.md')) return w;
      }
      return null;
    });
    assert.equal(opened.label, 'doc-1', 'other.md did not get a window of its own');
  }, {
    setup: (home) => {
      const first = path.join(home.docs, 'first.md');
      const other = path.join(home.docs, 'other.md');
      fs.writeFileSync(first, '# First\n\nThe first document.\n');
      fs.writeFileSync(other, '# Other\n\nHanded over by a second start.\n');
      return { first, other };
    },
  });
});
