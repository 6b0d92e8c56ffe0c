// Saving through a desktop host: downloads name their tab, "save and close" waits for the host's
// word, and a tab counts as saved only for the state the host confirmed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { prepare } from './bridge-site.mjs';
import { makeDirty, openShell, openText, snapshot, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

async function dirtyTab(page, name, text = 'text') {
  const key = await openText(page, name, text);
  await waitReady(page, key);
  await makeDirty(page, key);
  await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty, key);
  return key;
}

const tabOf = async (page, key) => (await snapshot(page)).tabs.find((x) => x.key === key) ?? null;

async function saveAndClose(page, key) {
  await page.evaluate((k) => {
    window.__closed = window.KovaSuiteTabs.close(k);
  }, key);
  await page.locator('dialog#kova-app-ask[open] button[value="save"]').click();
  return page.evaluate(() => window.__closed);
}

test('the page loads the bridge first, and save and close waits for the host to write the file', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page, { plan: { dialog: 'cancel' } });
    await openShell(page, site.server, '/');
    const first = await page.evaluate(() => {
      const s = document.head.querySelector('script');
      return [s.getAttribute('src'), s.hasAttribute('data-optional'), typeof window.KovaApp];
    });
    assert.deepEqual(first, ['/app-bridge.js', false, 'object']);

    // Two tabs of the same name: only the key tells the host which one is saved.
    const a = await dirtyTab(page, 'plan.txt');
    const b = await dirtyTab(page, 'plan.txt', 'other');

    // The save dialog is cancelled: nothing was written, so the tab stays, still unsaved.
    assert.equal(await saveAndClose(page, b), false);
    assert.deepEqual([(await tabOf(page, b))?.dirty, (await tabOf(page, a))?.dirty], [true, true]);

    await page.evaluate(() => {
      window.__hostPlanLive.dialog = 'ok';
      window.__hostPlanLive.dialogUri = '/home/user/saved-b.txt';
    });
    assert.equal(await saveAndClose(page, b), true);
    assert.equal(await tabOf(page, b), null);
    assert.equal(await page.evaluate(() => window.__hostDisk['/home/user/saved-b.txt']), 'other more');
    // Without the tab's key on the download, a name two tabs carry would leave the save unassigned.
    const ends = await page.evaluate(() => window.KovaApp.marks.filter((m) => /^save:(as|cancel)$/.test(m.what)).map((m) => [m.what, m.key]));
    assert.deepEqual(ends, [['save:cancel', b], ['save:as', b]]);
    assert.equal((await tabOf(page, a))?.dirty, true, 'the namesake is untouched');
  });
});

test('a confirmed save marks exactly the exported state saved; a failed one shows the tab unsaved again', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page, { plan: { dialog: 'ok' } });
    await openShell(page, site.server, '/');
    const key = await dirtyTab(page, 'notes.txt');
    const save = () =>
      page.evaluate(async (k) => {
        const shell = await import(document.querySelector('script[type="module"]').src);
        const answered = new Promise((resolve) => document.addEventListener('kova-app-saved', (e) => resolve(e.detail), { once: true }));
        await shell.downloadDocument('writer', shell.handleOfKey(k), 'notes.txt', k);
        const detail = await answered;
        // The acknowledgement runs after the answer: let it finish.
        await new Promise((r) => setTimeout(r, 50));
        return detail.ok;
      }, key);
    assert.equal(await save(), true);
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === false, key);
    assert.equal(await page.evaluate(async (k) => (await import(document.querySelector('script[type="module"]').src)).handleOfKey(k).isDirty(), key), false);

    // The host reports a failed write of a clean tab: it shows unsaved changes again.
    await page.evaluate((k) => document.dispatchEvent(new CustomEvent('kova-app-saved', { detail: { key: k, ok: false } })), key);
    assert.equal((await tabOf(page, key)).dirty, true);

    // A confirmation nobody exported (no revision noted) marks nothing saved.
    await page.evaluate((k) => document.dispatchEvent(new CustomEvent('kova-app-saved', { detail: { key: k, ok: true } })), key);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal((await tabOf(page, key)).dirty, true);
  });
});
