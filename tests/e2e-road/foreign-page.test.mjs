// The main window never leaves the application's own pages: a page that sends it to a blob: document
// (which shares the page's origin) finds it back on its application page, with the interface and its
// commands; the blob document never gets them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';

const FOREIGN = `<p id="foreign">foreign</p><script>document.title = typeof window.__kovaHost;</script>`;

test('the main window refuses a blob: document and keeps working', async (t) => {
  await withProgram(t, 'foreign-page', [], async (road) => {
    const main = await road.window('main', 60000);
    await road.until(main, 'the interface', 'return typeof window.__kovaHost?.invoke === "function"');
    const before = await road.eval(main, 'return location.href');
    assert.match(before, /^kova:\/\/localhost\//);

    // The window itself: sent to a blob: document, it stays where it was.
    await road.eval(main, `
      location.href = URL.createObjectURL(new Blob([${JSON.stringify(FOREIGN)}], { type: 'text/html' }));
      return true;`);
    await waitFor('the refusal', () => road.log.includes('may not leave the application'));
    // Back on the page it showed, with the interface and a command that answers.
    await road.until(main, 'the application page again', `return location.href === ${JSON.stringify(before)} && typeof window.__kovaHost?.invoke === 'function'`);
    const after = await road.eval(main, `return {
      foreign: !!document.getElementById('foreign'),
      status: typeof (await window.__kovaHost.invoke('update_status')),
    }`);
    assert.deepEqual(after, { foreign: false, status: 'object' });
    assert.doesNotMatch(road.log, /command from a page that is not the application's/);
  });
});
