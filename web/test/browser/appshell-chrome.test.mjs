// Title-bar fit, product colours in editor frames, the print preview, the phone bar and the
// window-shape classes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { prepare } from './bridge-site.mjs';
import { homePage, useShellSite } from './appshell-site.mjs';

const site = useShellSite();

async function editorPage(page, { width = 1280, solo = true } = {}) {
  await page.setViewportSize({ width, height: 700 });
  await prepare(page, { win: { solo } });
  await page.goto(`${site.server.origin}/editor.html`);
  await page.waitForFunction(() => window.KovaAppShell && document.getElementById('kova-wc'));
}
const level = (page) => page.locator('header.titlebar').getAttribute('data-kova-fit');

test('title-bar fit levels follow the window width', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  // Items: 150 + 150 + 100 + 300 = 700 px, plus the row and its margin on the right in a document window.
  await withPage(t, site, async (page) => {
    await editorPage(page, { width: 1000 });
    await page.waitForTimeout(800);
    assert.equal(await level(page), null, 'everything fits');
    await page.setViewportSize({ width: 800, height: 700 });
    await page.waitForFunction(() => document.querySelector('header.titlebar').getAttribute('data-kova-fit') === '1');
    await page.setViewportSize({ width: 500, height: 700 });
    await page.waitForFunction(() => document.querySelector('header.titlebar').getAttribute('data-kova-fit') === '2');
    await page.setViewportSize({ width: 1100, height: 700 });
    await page.waitForFunction(() => !document.querySelector('header.titlebar').hasAttribute('data-kova-fit'));
  });
});

test('a document window: product colour, white buttons, room on the right', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await editorPage(page);
    const bar = page.locator('header.titlebar');
    assert.equal(await bar.evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(167, 1, 104)');
    assert.equal(await bar.evaluate((b) => getComputedStyle(b).paddingRight), '146px');
    await page.waitForFunction(() => document.getElementById('kova-wc').classList.contains('kova-wc-light'));
    // The HWP studio's frame gets the colour and the room through style elements of its own.
    const frame = page.frameLocator('#hwp');
    await page.waitForFunction(() => document.getElementById('hwp').contentDocument?.getElementById('kova-wc-space'));
    assert.equal(await frame.locator('#menu-bar').evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(0, 79, 192)');
    assert.equal(await frame.locator('#menu-bar').evaluate((b) => getComputedStyle(b).paddingRight), '146px');
    // The Markdown studio's title row is the tab row of its header.
    await page.evaluate(() => {
      const f = document.createElement('iframe');
      f.id = 'md';
      f.srcdoc = '<header class="md-head"><div class="sro-titletabs"><button class="sro-tab" aria-selected="true">홈</button><button class="sro-tab">삽입</button><label class="md-find"><input></label></div><div class="sro-ribbon">ribbon</div></header>';
      document.body.append(f);
    });
    await page.waitForFunction(() => document.getElementById('md').contentDocument?.getElementById('kova-wc-space'));
    const row = page.frameLocator('#md').locator('.md-head > .sro-titletabs');
    assert.deepEqual(
      await row.evaluate((b) => [getComputedStyle(b).backgroundColor, getComputedStyle(b).paddingRight]),
      ['rgb(0, 79, 192)', '146px'],
    );
    assert.deepEqual(
      await row.locator('.sro-tab').evaluateAll((ts) => ts.map((b) => getComputedStyle(b).color)),
      ['rgb(0, 79, 192)', 'rgb(255, 255, 255)'],
      'the selected tab is a white plate, the others white text',
    );
    assert.equal(await page.frameLocator('#md').locator('.sro-ribbon').evaluate((b) => getComputedStyle(b).backgroundColor), 'rgba(0, 0, 0, 0)', 'the ribbon keeps its colours');
    await page.evaluate(() => document.documentElement.classList.add('m-on'));
    await page.evaluate(() => window.KovaAppShell.refreshChrome());
    assert.equal(await page.evaluate(() => document.getElementById('hwp').contentDocument.getElementById('kova-app-chrome').disabled), true, 'off in the phone layout');
  });
});

test('the phone bar gets a share button', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await editorPage(page);
    await page.locator('#m-bar [data-ah=share]').waitFor({ state: 'attached' });
    assert.deepEqual(await page.locator('#m-bar button').evaluateAll((bs) => bs.map((b) => b.getAttribute('data-m') ?? b.getAttribute('data-ah'))), ['save', 'share', 'more']);
    assert.equal(await page.locator('#m-bar [data-m=save]').getAttribute('title'), '저장');
  });
});

test('the HWP print preview fits the overlay', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  for (const [width, zoom] of [
    [800, '0.97'],
    [1000, '1'],
  ]) {
    await t.test(`${width} px`, async (tt) => {
      await withPage(tt, site, async (page) => {
        await page.setViewportSize({ width, height: 700 });
        await homePage(page, site);
        await page.evaluate(() => window.KovaApp.openPage('/studio/print.html'));
        await page.waitForFunction(() => document.getElementById('kova-app-popup')?.contentDocument?.getElementById('kova-app-fit'));
        const got = await page.frameLocator('#kova-app-popup').locator('.page').first().evaluate((p) => getComputedStyle(p).zoom);
        assert.equal(got, zoom);
      });
    });
  }
});

test('window-shape classes', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 1000, height: 700 });
    await homePage(page, site);
    const classes = () => page.evaluate(() => ['ah-port', 'ah-kb'].filter((c) => document.documentElement.classList.contains(c)));
    assert.deepEqual(await classes(), []);
    await page.setViewportSize({ width: 900, height: 1200 });
    await page.waitForFunction(() => document.documentElement.classList.contains('ah-port'));
    await page.setViewportSize({ width: 900, height: 1000 });
    await page.waitForFunction(() => document.documentElement.classList.contains('ah-kb'));
    assert.deepEqual(await classes(), ['ah-port', 'ah-kb'], 'a height drop alone keeps portrait and marks the keyboard');
    await page.setViewportSize({ width: 1300, height: 1000 });
    await page.waitForFunction(() => !document.documentElement.classList.contains('ah-port'));
    assert.deepEqual(await classes(), []);
  });
});
