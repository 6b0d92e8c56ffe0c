// A second start of the shipped program hands its document to the running one and exits 0, from a
// graphical session and from a shell with no display alike.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { SHIPPED, runToEnd, waitFor, withProgram } from './lib/road.mjs';

// A window's label and the documents it imported, read in one call: a new window reads its document
// while its page still starts, so two separate reads could see the document but not yet the label.
const importedBy = (road, win) =>
  road.eval(win, `return { label: window.__kovaHost ? window.__kovaHost.window.getCurrent().label : null,
    names: (window.KovaApp?.marks ?? []).filter((m) => m.what === "open:read" || m.what === "open:imported").map((m) => m.name ?? m.what) }`);

const windowThatImported = (road, name) =>
  waitFor(`a window that imported ${name}`, async () => {
    for (const w of await road.request({ op: 'windows' })) {
      const seen = await importedBy(road, w).catch(() => null);
      if (seen?.label && seen.names.includes(name)) return { ...w, label: seen.label };
    }
    return null;
  }, { timeout: 90000 });

test('a second start hands other.md to the running program and exits 0', async (t) => {
  await withProgram(t, 'second', (home, p) => [p.first], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await road.until(main, 'the first document imported', 'return (window.KovaApp?.marks ?? []).some((m) => m.what === "open:imported" && m.name === "first.md")');

    // The shipped binary, started from the documents folder with a relative name, as a file manager would.
    const second = await runToEnd(SHIPPED, ['other.md'], home, { cwd: path.dirname(p.other), timeout: 90000 });
    assert.equal(second.code, 0, `second start: ${second.stderr}`);
    assert.doesNotMatch(second.stderr, /따로 실행/, 'the second start ran on its own instead of handing over');

    // The document reaches a page of the running program: the window that showed first.md is no longer
    // empty, so the host gives other.md a window of its own.
    const opened = await windowThatImported(road, 'other.md');
    assert.equal(opened.label, 'doc-1', 'other.md did not get a window of its own');

    // From a shell without a display (a terminal over ssh, a cron job): still handed over, not refused.
    const bare = await runToEnd(SHIPPED, [p.third], home, { env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined }, timeout: 90000 });
    assert.equal(bare.code, 0, `start without a display: ${bare.stderr}`);
    assert.doesNotMatch(bare.stderr, /따로 실행/);
    await windowThatImported(road, 'third.md');
  }, {
    setup: (home) => {
      const first = path.join(home.docs, 'first.md');
      const other = path.join(home.docs, 'other.md');
      fs.writeFileSync(first, '# First\n\nThe first document.\n');
      const third = path.join(home.docs, 'third.md');
      fs.writeFileSync(other, '# Other\n\nHanded over by a second start.\n');
      fs.writeFileSync(third, '# Third\n\nHanded over from a shell without a display.\n');
      return { first, other, third };
    },
  });
});
