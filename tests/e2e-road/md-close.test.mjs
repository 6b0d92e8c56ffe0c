// Closing a window with unsaved changes asks first: "취소" keeps the window, "저장" writes and closes,
// "저장 안 함" closes without writing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { sleep, withProgram } from './lib/road.mjs';
import { showsText, typeAtEnd } from './lib/md.mjs';

const ORIGINAL = '# Minutes\n\nFirst line.\n';
const setup = (home) => {
  const doc = path.join(home.docs, 'minutes.md');
  fs.writeFileSync(doc, ORIGINAL);
  return { doc };
};

// Asks the window manager to close the window and answers the question with `value`.
async function closeAnswering(road, win, value) {
  await road.close(win);
  await road.until(win, 'the unsaved-changes question', `return !!document.querySelector('dialog#kova-app-ask[open]')`, 15000);
  const clicked = await road.eval(win, `
    const b = document.querySelector('dialog#kova-app-ask button[value="${value}"]');
    if (!b) return false;
    setTimeout(() => b.click(), 50);  // after this answer: the click may end the program
    return true;`);
  assert.ok(clicked, `no "${value}" button in the question`);
}

test('close with unsaved changes: 취소 keeps the window, 저장 writes and closes', async (t) => {
  await withProgram(t, 'md-close-save', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await showsText(road, main, 'First line.');
    await typeAtEnd(road, main, 'more');
    await road.until(main, 'the dirty tab', 'return window.KovaSuiteTabs.snapshot().tabs.some((tab) => tab.dirty)');

    await closeAnswering(road, main, 'cancel');
    await sleep(1000);
    assert.ok((await road.windows()).some((w) => w.label === 'main'), 'the window closed after 취소');
    assert.equal(fs.readFileSync(p.doc, 'utf8'), ORIGINAL);

    await closeAnswering(road, main, 'save');
    const ended = await road.ended(20000);  // the last window closed: the program ends
    assert.equal(ended.code, 0);
    assert.equal(fs.readFileSync(p.doc, 'utf8'), ORIGINAL + 'more');
  }, { setup });
});

test('close with unsaved changes: 저장 안 함 closes without writing', async (t) => {
  await withProgram(t, 'md-close-discard', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await showsText(road, main, 'First line.');
    await typeAtEnd(road, main, 'more');
    await road.until(main, 'the dirty tab', 'return window.KovaSuiteTabs.snapshot().tabs.some((tab) => tab.dirty)');
    await closeAnswering(road, main, 'discard');
    const ended = await road.ended(30000);
    assert.equal(ended.code, 0);
    assert.equal(fs.readFileSync(p.doc, 'utf8'), ORIGINAL);
    assert.deepEqual(fs.readdirSync(home.docs), ['minutes.md']);
  }, { setup });
});
