// The phone view on the suite page: when it is chosen, its two modes per document, the bars and
// the "more" menu, and the user's and the host's decisions.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ACTION_TIMEOUT_MS, PAGE_TEST_TIMEOUT_MS, guardPage } from '../support/browser.mjs';
import { makeDirty, openShell, openText, snapshot, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

const PHONE = { viewport: { width: 390, height: 800 }, isMobile: true, hasTouch: true };
const DESKTOP = { viewport: { width: 500, height: 700 } };
// The probe product has no read-only switch; the shell says so and falls back to the lock.
const allowConsole = [/reading mode fell back/];

async function withDevice(t, device, fn) {
  const context = await site.browser.newContext(device);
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

const state = (page) =>
  page.evaluate(() => {
    const root = document.documentElement;
    const shown = (id) => {
      const el = document.getElementById(id);
      return !!el && !el.hidden && getComputedStyle(el).display !== 'none';
    };
    return {
      on: root.classList.contains('m-on'),
      inEditor: root.classList.contains('m-in-editor'),
      land: root.classList.contains('m-land'),
      mode: root.dataset.mMode ?? null,
      name: document.getElementById('m-name')?.textContent ?? null,
      sub: document.getElementById('m-sub')?.textContent ?? null,
      bar: shown('m-bar') ? [...document.querySelectorAll('#m-bar [data-m]')].filter((b) => !b.hidden).map((b) => b.dataset.m) : [],
      dock: shown('m-dock'),
      fab: shown('m-done-fab'),
      tabbar: getComputedStyle(document.getElementById('tabbar')).display !== 'none',
      api: { active: window.KovaSuiteMobile.active, mode: window.KovaSuiteMobile.mode, choice: window.KovaSuiteMobile.choice },
    };
  });

/** Records kova-mobile-change events in window.__mobileEvents. */
const recordEvents = (page) =>
  page.addInitScript(() => {
    window.__mobileEvents = [];
    document.addEventListener('kova-mobile-change', (e) => window.__mobileEvents.push(e.detail));
  });
const events = (page) => page.evaluate(() => window.__mobileEvents);

async function openReady(page, name, content = 'hello') {
  const key = await openText(page, name, content);
  assert.ok(key, name);
  await waitReady(page, key);
  return key;
}

test('a phone reads a file first, edits a blank document, and keeps each mode per engine', opts, async (t) => {
  await withDevice(t, PHONE, async (page) => {
    await recordEvents(page);
    await openShell(page, site.server, '/');
    assert.equal((await state(page)).on, true);
    assert.deepEqual(await events(page), [{ active: true, by: 'start' }]);

    const key = await openReady(page, 'report.docx');
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');
    let s = await state(page);
    assert.deepEqual([s.inEditor, s.mode, s.name, s.sub, s.dock, s.tabbar, s.fab], [true, 'read', 'report.docx', '읽기 · 화면 맞춤', true, false, false]);
    assert.deepEqual(s.bar, ['back', 'style', 'save', 'more']);
    const host = page.locator('#stage > .is-active');
    assert.match(await host.getAttribute('class'), /\bm-read\b.*\bm-flow\b|\bm-flow\b.*\bm-read\b/);
    assert.equal(await host.getAttribute('data-suite-reading'), '');
    // The stage keeps clear of the 52 px bar and the 64 px dock.
    const box = await page.locator('#stage').boundingBox();
    assert.deepEqual([box.y, box.y + box.height], [52, 800 - 64]);

    await page.click('#m-dock [data-m="edit"]');
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'edit');
    s = await state(page);
    assert.deepEqual([s.sub, s.dock, s.api.mode], ['편집 중', false, 'edit']);
    assert.deepEqual(s.bar, ['done', 'undo', 'redo', 'more']);
    assert.equal(await host.getAttribute('data-suite-reading'), null);
    await makeDirty(page, key);
    await page.waitForFunction(() => document.getElementById('m-sub').textContent === '편집 중 · 저장 안 함');

    const blank = await page.evaluate(() => window.KovaSuiteTabs.newDocument('spread'));
    await waitReady(page, blank);
    await page.waitForFunction(() => document.getElementById('m-name').textContent === '새 통합 문서.xlsx');
    assert.equal((await state(page)).mode, 'edit');

    // Reading again for Writer: back on its tab, the mode it had comes back.
    await page.evaluate((k) => window.KovaSuiteTabs.activate(k), key);
    await page.click('#m-bar [data-m="done"]');
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');
    await page.evaluate((k) => window.KovaSuiteTabs.activate(k), blank);
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'edit');
  });
});

test('with the open preference on editing a file opens straight into editing', opts, async (t) => {
  await withDevice(t, PHONE, async (page) => {
    await page.addInitScript(() => localStorage.setItem('kova-suite-open-mode', 'edit'));
    await openShell(page, site.server, '/');
    await openReady(page, 'notes.docx');
    await page.waitForFunction(() => document.getElementById('m-name')?.textContent === 'notes.docx');
    assert.equal((await state(page)).mode, 'edit');
  });
});

test('?mobile=0 on a phone holds for the browser tab and the settings menu offers the way back', opts, async (t) => {
  await withDevice(t, PHONE, async (page) => {
    await recordEvents(page);
    await openShell(page, site.server, '/?mobile=0');
    await openReady(page, 'a.docx');
    let s = await state(page);
    assert.deepEqual([s.on, s.tabbar, s.api.choice], [false, true, false]);
    await page.reload();
    await page.locator('html[data-kova-app="ready"]').waitFor();
    assert.equal(new URL(page.url()).search, '?mobile=0');
    await page.goto(`${site.server.origin}/`);
    await page.locator('html[data-kova-app="ready"]').waitFor();
    await openReady(page, 'a.docx');
    s = await state(page);
    assert.deepEqual([s.on, s.api.choice], [false, false]);

    await page.click('#tab-gear');
    const back = page.locator('#m-back-phone');
    await back.waitFor();
    assert.equal(await back.textContent(), '휴대폰 화면으로 보기');
    await back.click();
    await page.waitForFunction(() => window.KovaSuiteMobile.active);
    s = await state(page);
    assert.deepEqual([s.on, s.api.choice, s.mode], [true, null, 'read']);
    assert.deepEqual((await events(page)).at(-1), { active: true, by: 'user' });
    assert.equal(await back.isHidden(), true);
  });
});

test('"PC 화면으로 보기" leaves the phone view, drops the address parameter and restores the bar', opts, async (t) => {
  await withDevice(t, DESKTOP, async (page) => {
    await recordEvents(page);
    await openShell(page, site.server, '/writer?mobile=1');
    const snap = await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().activeKey).then((h) => h.jsonValue());
    await waitReady(page, snap);
    assert.equal((await state(page)).on, true);

    await page.click('#m-bar [data-m="more"]');
    const items = await page.locator('#m-menu-box [data-m-item]').evaluateAll((els) => els.map((el) => el.dataset.mItem));
    assert.deepEqual(items, ['style', 'save', 'print', 'fit', 'read', 'fold', 'new', 'open', 'theme', 'home', 'pc']);
    // Pressing the veil outside the box closes the menu without acting.
    await page.mouse.click(20, 600);
    await page.locator('#m-menu').waitFor({ state: 'hidden' });
    assert.equal((await state(page)).on, true);

    await page.click('#m-bar [data-m="more"]');
    await page.click('#m-menu-box [data-m-item="pc"]');
    await page.waitForFunction(() => !window.KovaSuiteMobile.active);
    const s = await state(page);
    assert.deepEqual([s.on, s.inEditor, s.mode, s.tabbar, s.api.choice], [false, false, null, true, false]);
    assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/writer');
    assert.deepEqual((await events(page)).at(-1), { active: false, by: 'user' });
    assert.equal(await page.locator('#stage > [class*="m-"]').count(), 0);
    assert.equal(await page.locator('#m-bar').isHidden(), true);
  });
});

test('a desktop window never switches by itself, and a decision from outside holds', opts, async (t) => {
  await withDevice(t, { viewport: { width: 1280, height: 720 } }, async (page) => {
    await openShell(page, site.server, '/');
    await openReady(page, 'wide.docx');
    let s = await state(page);
    assert.deepEqual([s.on, s.tabbar], [false, true]);
    assert.equal(await page.locator('#m-bar').count(), 0);
    await page.setViewportSize({ width: 420, height: 720 });
    await page.waitForTimeout(400);
    assert.equal((await state(page)).on, false);

    assert.equal(await page.evaluate(() => window.KovaSuiteMobile.set(true)), true);
    s = await state(page);
    assert.deepEqual([s.on, s.mode], [true, 'read']);
    await page.setViewportSize({ width: 1200, height: 720 });
    await page.waitForTimeout(400);
    s = await state(page);
    assert.deepEqual([s.on, s.land], [true, true]);
    assert.equal(await page.evaluate(() => window.KovaSuiteMobile.set(false)), false);
    assert.equal((await snapshot(page)).tabs.length, 1);
  });
});

test('turning a phone re-decides the orientation; the keyboard changing the height does not switch', opts, async (t) => {
  await withDevice(t, PHONE, async (page) => {
    await openShell(page, site.server, '/');
    await openReady(page, 'turn.docx');
    await page.setViewportSize({ width: 800, height: 390 });
    await page.waitForFunction(() => document.documentElement.classList.contains('m-land'));
    let s = await state(page);
    assert.deepEqual([s.dock, s.bar.includes('edit')], [false, true]);
    assert.equal((await page.locator('#m-bar').boundingBox()).height, 46);
    await page.click('#m-bar [data-m="edit"]');
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'edit');
    s = await state(page);
    assert.deepEqual([s.bar, s.fab], [[], true]);
    assert.equal((await page.locator('#stage').boundingBox()).y, 0);

    await page.setViewportSize({ width: 800, height: 200 });
    await page.waitForTimeout(400);
    s = await state(page);
    assert.deepEqual([s.on, s.land], [true, true]);
  });
});
