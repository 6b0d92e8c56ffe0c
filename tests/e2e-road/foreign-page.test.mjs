// The main window never leaves the application's own pages: a page that sends it to a blob: document
// (which shares the page's origin), a data: document or about:blank finds it back on its application
// page, with the interface and its commands; the other document never gets them. A frame of the page
// may still load a blob: document.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';

const FOREIGN = '<p id="foreign">foreign</p>';
const REFUSAL = 'may not leave the application';
const refusals = (log) => log.split(REFUSAL).length - 1;

test('the main window refuses a blob:, data: or blank document and keeps working', async (t) => {
  await withProgram(t, 'foreign-page', [], async (road) => {
    const main = await road.window('main');
    // The app page is ready (on a loaded machine it can take minutes), its interface in place.
    const READY = `return location.href.startsWith('kova://localhost/') && typeof window.__kovaHost?.invoke === 'function' && document.documentElement.dataset.kovaApp === 'ready'`;
    await road.until(main, 'the application page', READY, 180000);
    const APP = /^kova:\/\/localhost\//;

    const targets = {
      blob: `URL.createObjectURL(new Blob([${JSON.stringify(FOREIGN)}], { type: 'text/html' }))`,
      data: JSON.stringify(`data:text/html,${encodeURIComponent(FOREIGN)}`),
      blank: JSON.stringify('about:blank'),
    };
    for (const [kind, target] of Object.entries(targets)) {
      const before = refusals(road.log);
      await road.eval(main, `location.href = ${target}; return true;`);
      await waitFor(`the refusal of ${kind}`, () => refusals(road.log) > before);
      // On an application page, with the interface and a command that answers.
      await road.until(main, `the application page after ${kind}`, READY, 180000);
      const after = await road.eval(main, `return {
        foreign: !!document.getElementById('foreign'),
        status: typeof (await window.__kovaHost.invoke('update_status')),
      }`);
      assert.deepEqual(after, { foreign: false, status: 'object' }, kind);
    }
    assert.doesNotMatch(road.log, /command from a page that is not the application's/);

    // A frame is not the window: its blob: document is not refused, and the window stays.
    const before = refusals(road.log);
    await road.eval(main, `
      const frame = document.createElement('iframe');
      frame.src = URL.createObjectURL(new Blob([${JSON.stringify(FOREIGN)}], { type: 'text/html' }));
      const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
      document.body.append(frame);
      await loaded;
      return true;`);
    assert.equal(refusals(road.log), before);
    assert.match(await road.eval(main, 'return location.href'), APP);
  });
});
