// Moving a tab with unsaved changes to a window of its own: the document is saved first (the same
// question, answered "저장"), whatever editor holds it, then it opens in the new window as saved.
import assert from 'node:assert/strict';

import { waitFor } from './lib/road.mjs';
import { START_MS, STEP_MS, clickShown } from './lib/editors.mjs';
import { answerSave, eachDocument } from './lib/unsaved-docs.mjs';

// Dropped on the suite window, the document has a tab; the tab's own "open in a new window" button is
// clicked with real pointer events.
eachDocument('tab to a new window', 'tab-popout', {
  args: () => [],
  open: async (road, win, doc) => {
    await road.until(win, 'the suite shell', 'return !!window.KovaSuiteTabs');
    assert.equal(await road.drop(win, [doc]), true, 'the host did not take the drop');
  },
  run: async (road, win, name) => {
    await clickShown(road, win, "the tab's new-window button", { name: 'doc', code: 'const doc = document;' },
      `(doc) => doc.querySelector('.dtab[aria-selected="true"] .dtab-pop')`);
    await answerSave(road, win, `${name} — It is saved, then opened in a new window.`);
    const other = await waitFor('a window of its own', async () => (await road.windows()).find((w) => w.label && w.label !== 'main'), { timeout: START_MS });
    await road.until(win, 'the tab gone from the first window', `return !window.KovaSuiteTabs.snapshot().tabs.some((tab) => tab.name === ${JSON.stringify(name)})`, STEP_MS);
    return other;
  },
});
