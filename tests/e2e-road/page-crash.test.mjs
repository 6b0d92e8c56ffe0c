// The page process of a window with an open document is killed: the window loads its page again, the
// document comes back in it and the page tells the user.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { descendants, waitFor, withProgram } from './lib/road.mjs';
import { showsText } from './lib/md.mjs';

const pageProcesses = (pid) =>
  descendants(pid).filter((p) => {
    try {
      return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('WebKitWebProcess');
    } catch {
      return false;
    }
  });

test('kill -9 of the page process: the window comes back with its document and a notice', async (t) => {
  await withProgram(t, 'page-crash', (home, p) => [p.doc], async (road) => {
    const main = await road.window('main');
    await showsText(road, main, 'Still here after the crash.');
    assert.equal(await road.eval(main, 'return window.__KOVA_WIN__.crashed === true'), false);

    const before = pageProcesses(road.child.pid);
    assert.ok(before.length >= 1, 'no page process found');
    for (const pid of before) process.kill(pid, 'SIGKILL');
    await waitFor('a new page process', () => pageProcesses(road.child.pid).some((pid) => !before.includes(pid)));
    await road.until(main, 'the notice of the ended page',
      `return window.__KOVA_WIN__?.crashed === true && (window.KovaApp?.marks ?? []).some((m) => m.what === 'window:page-ended')`,
      90000);  // the whole page starts again: slow on a busy machine
    await showsText(road, main, 'Still here after the crash.', 90000);
    // The window is the same one, still registered under its label.
    assert.deepEqual((await road.windows()).map((w) => w.label), ['main']);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'crash.md');
      fs.writeFileSync(doc, '# Crash\n\nStill here after the crash.\n');
      return { doc };
    },
  });
});
