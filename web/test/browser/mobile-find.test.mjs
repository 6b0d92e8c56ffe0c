// The phone view's find bar on the suite page: it replaces the top bar, counts as the user types,
// steps with wrapping, and closes by Escape or the back key. The probe product stands in for the
// spreadsheet; the test gives it the spreadsheet editor's snapshot and selection calls.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ACTION_TIMEOUT_MS, PAGE_TEST_TIMEOUT_MS, guardPage } from '../support/browser.mjs';
import { openShell, openText, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const PHONE = { viewport: { width: 390, height: 800 }, isMobile: true, hasTouch: true };
const allowConsole = [/reading mode fell back/];

async function withPhone(fn) {
  const context = await site.browser.newContext(PHONE);
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  const page = await context.newPage();
  const guard = await guardPage(page, { server: site.server, allowConsole });
  try {
    await fn(page);
    await guard.assertClean();
  } finally {
    await context.close();
  }
}

/** Opens a "spreadsheet" whose snapshot holds `total` in four visible cells (one merged away, one hidden sheet). */
async function openSheet(page) {
  const key = await openText(page, 'budget.xlsx', 'x');
  await waitReady(page, key);
  await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');
  await page.evaluate(async (k) => {
    const shell = await import(document.querySelector('script[type="module"]').src);
    const native = shell.handleOfKey(k).native;
    window.__shown = [];
    native.activeSheetId = 's1';
    native.getSnapshot = async () => ({
      sheets: [
        { id: 's1', merges: ['A5:B6'], cells: { B1: { v: 'Total' }, A2: { v: 'sub total' }, A5: { v: 'total' }, B6: { v: 'total' } } },
        { id: 'h', state: 'hidden', cells: { A1: { v: 'total' } } },
        { id: 's2', cells: { C3: { v: 'grand TOTAL' } } },
      ],
    });
    native.activateSheet = (id) => {
      native.activeSheetId = id;
    };
    native.select = (ref) => window.__shown.push(`${native.activeSheetId}!${ref}`);
  }, key);
  return key;
}

const look = (page) =>
  page.evaluate(() => {
    const shown = (sel) => {
      const el = document.querySelector(sel);
      return !!el && !el.hidden && getComputedStyle(el).display !== 'none';
    };
    return {
      bar: shown('#m-find'),
      top: shown('#m-bar'),
      dock: shown('#m-dock'),
      finding: document.documentElement.classList.contains('m-finding'),
      count: document.getElementById('m-fcount')?.textContent ?? null,
      miss: !!document.getElementById('m-fcount')?.classList.contains('is-miss'),
      disabled: [...document.querySelectorAll('#m-find [data-mf="prev"], #m-find [data-mf="next"]')].map((b) => b.disabled),
      focused: document.activeElement?.id ?? null,
      shown: window.__shown?.at(-1) ?? null,
    };
  });
const countIs = (page, text) => page.waitForFunction((t) => document.getElementById('m-fcount').textContent === t, text);

test('the find bar counts while typing, steps with wrapping and closes back to reading', opts, async () => {
  await withPhone(async (page) => {
    await openShell(page, site.server, '/');
    await openSheet(page);

    await page.click('#m-dock [data-m="find"]');
    let s = await look(page);
    assert.deepEqual([s.bar, s.top, s.dock, s.finding, s.focused, s.count, s.disabled], [true, false, false, true, 'm-fq', '', [true, true]]);
    // The document reaches the bottom of the screen while the bar is open.
    const box = await page.locator('#stage').boundingBox();
    assert.equal(Math.round(box.y + box.height), 800);

    await page.keyboard.type('tot');
    assert.equal((await look(page)).count, '…'); // nothing searched before the pause
    await page.keyboard.type('al');
    await countIs(page, '1 / 4');
    s = await look(page);
    // Sheet order, then rows and columns; the merged-away cell and the hidden sheet do not count.
    assert.deepEqual([s.shown, s.disabled, s.focused], ['s1!B1', [false, false], 'm-fq']);

    await page.click('#m-find [data-mf="prev"]');
    await countIs(page, '4 / 4');
    assert.equal((await look(page)).shown, 's2!C3');
    await page.click('#m-find [data-mf="next"]');
    await countIs(page, '1 / 4');
    await page.click('#m-find [data-mf="next"]');
    await countIs(page, '2 / 4');
    assert.equal((await look(page)).shown, 's1!A2');

    // Enter right after a new query shows its first hit, not the second, and lets the keyboard down.
    await page.fill('#m-fq', 'sub');
    await page.press('#m-fq', 'Enter');
    await countIs(page, '1 / 1');
    s = await look(page);
    assert.deepEqual([s.shown, s.focused === 'm-fq'], ['s1!A2', false]);

    await page.fill('#m-fq', 'nothing here');
    await countIs(page, '0 / 0');
    s = await look(page);
    assert.deepEqual([s.miss, s.disabled], [true, [true, true]]);

    await page.fill('#m-fq', 'grand');
    await countIs(page, '1 / 1');
    await page.press('#m-fq', 'Escape');
    s = await look(page);
    assert.deepEqual([s.bar, s.top, s.dock, s.finding], [false, true, true, false]);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.mMode), 'read');

    // Reopening shows the last query and searches it again; the back key closes only the bar.
    await page.click('#m-dock [data-m="find"]');
    assert.equal(await page.inputValue('#m-fq'), 'grand');
    await countIs(page, '1 / 1');
    await page.goBack();
    await page.waitForFunction(() => !document.documentElement.classList.contains('m-finding'));
    s = await look(page);
    assert.deepEqual([s.bar, s.top], [false, true]);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('m-in-editor')), true);
  });
});

test('editing or another document in front closes the bar', opts, async () => {
  await withPhone(async (page) => {
    await openShell(page, site.server, '/');
    await openSheet(page);
    await page.click('#m-dock [data-m="find"]');
    assert.equal((await look(page)).bar, true);

    // Reading keeps the keyboard down: fields of the document get inputmode "none" when they take
    // the focus; a dialog's field keeps its own; editing restores each one exactly.
    const modes = () =>
      page.evaluate(() => [...document.querySelectorAll('.m-probe-field')].map((el) => el.getAttribute('inputmode')));
    await page.evaluate(() => {
      const host = document.querySelector('#stage > .is-active');
      host.insertAdjacentHTML('beforeend', '<textarea class="m-probe-field"></textarea><input class="m-probe-field" inputmode="numeric"><dialog open><input class="m-probe-field"></dialog>');
      for (const el of host.querySelectorAll('.m-probe-field')) el.focus();
    });
    assert.deepEqual(await modes(), ['none', 'none', null]);
    await page.evaluate(() => window.KovaSuiteMobile.edit());
    await page.waitForFunction(() => document.getElementById('m-find').hidden);
    assert.deepEqual(await modes(), [null, 'numeric', null]);
  });
});
