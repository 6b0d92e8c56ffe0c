// The unsaved-changes question when a tab closes: its three answers, and questions that queue.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { holdRoute, makeDirty, openShell, openText, snapshot, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

async function dirtyTab(page, name) {
  const key = await openText(page, name, 'text');
  await waitReady(page, key);
  await makeDirty(page, key);
  await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty, key);
  return key;
}

/** Starts closing; the result is kept in window.__closed[key]. */
const startClose = (page, key) =>
  page.evaluate((k) => {
    window.__closed ??= {};
    window.__closed[k] = window.KovaSuiteTabs.close(k);
  }, key);
const closeResult = (page, key) => page.evaluate((k) => window.__closed[k], key);
const ASK = 'dialog#kova-app-ask[open]';
const answer = (page, value) => page.locator(`${ASK} button[value="${value}"]`).click();
const question = (page) => page.locator(`${ASK} p`).textContent();
const tabKeys = async (page) => (await snapshot(page)).tabs.map((x) => x.key);

test('the question has three answers: keep, discard and save by download', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const key = await dirtyTab(page, 'plan.txt');

    // The suite's one unsaved-changes question: the same words and buttons as a window's close.
    await startClose(page, key);
    await page.locator(ASK).waitFor();
    assert.equal(await page.locator(`${ASK} > div`).first().textContent(), '저장하지 않은 변경 내용이 있습니다');
    assert.equal(await question(page), 'plan.txt — 닫기 전에 저장할까요?');
    assert.deepEqual(await page.locator(`${ASK} button`).evaluateAll((bs) => bs.map((b) => b.value)), ['save', 'discard', 'cancel']);
    assert.equal(await page.evaluate(() => document.activeElement.value), 'save');
    await answer(page, 'cancel');
    assert.equal(await closeResult(page, key), false);
    assert.deepEqual(await tabKeys(page), [key]);

    // Escape is the same as cancel.
    await startClose(page, key);
    await page.locator(ASK).waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await closeResult(page, key), false);

    await startClose(page, key);
    await answer(page, 'discard');
    assert.equal(await closeResult(page, key), true);
    assert.deepEqual(await tabKeys(page), []);

    const other = await dirtyTab(page, 'budget.txt');
    const download = page.waitForEvent('download');
    await startClose(page, other);
    await answer(page, 'save');
    assert.equal(await closeResult(page, other), true);
    const file = await download;
    assert.equal(file.suggestedFilename(), 'budget.txt');
    assert.deepEqual(await tabKeys(page), []);
  });
});

test('two questions asked at once come one after the other, each with its own answer', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const a = await dirtyTab(page, 'first.txt');
    const b = await dirtyTab(page, 'second.txt');
    await startClose(page, a);
    await startClose(page, b);
    await page.locator(ASK).waitFor();
    assert.match(await question(page), /^first\.txt/);
    await answer(page, 'cancel');
    await page.waitForFunction((sel) => /^second\.txt/.test(document.querySelector(sel)?.querySelector('p')?.textContent ?? ''), ASK);
    await answer(page, 'discard');
    assert.deepEqual([await closeResult(page, a), await closeResult(page, b)], [false, true]);
    assert.deepEqual(await tabKeys(page), [a]);
  });
});

test('a forced close skips the question; leaving the page asks only while a tab is dirty', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const key = await dirtyTab(page, 'draft.txt');
    const asks = await page.evaluate(() => {
      const e = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(asks, true);
    assert.equal(await page.evaluate((k) => window.KovaSuiteTabs.close(k, { force: true }), key), true);
    assert.equal(await page.locator(ASK).count(), 0);
    const calm = await page.evaluate(() => {
      const e = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(calm, false);
  });
});

test('a question asked before the page has its language waits for its words', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.addInitScript(() => localStorage.setItem('kova-office-locale', 'en'));
    // The English catalog is held back, as a busy machine is slow to hand it over at start.
    const hold = await holdRoute(page, /\/kit\/i18n\/en\.json$/);
    await openShell(page, site.server, '/');
    await hold.requested;
    const key = await dirtyTab(page, 'early.txt');
    await startClose(page, key);
    hold.release();
    await page.locator(ASK).waitFor();
    assert.equal(await question(page), 'early.txt — Save before closing?');
    assert.deepEqual(await page.locator(`${ASK} button`).allTextContents(), ['Save', "Don't save", 'Cancel']);
    await answer(page, 'cancel');
    assert.equal(await closeResult(page, key), false);
  });
});
