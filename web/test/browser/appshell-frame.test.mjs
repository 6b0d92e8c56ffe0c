// The window frame: buttons, drag band, title, and where window.open and links go.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { callCount, homePage, sent, useShellSite } from './appshell-site.mjs';

const site = useShellSite();

const DOC = '/home/u/docs/보고서.docx';
const drags = (page, from) => sent(page, 'plugin:window|start_dragging', from).then((l) => l.length);
const settle = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 50)));

test('the drag band', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await homePage(page, site);
    const { x } = await page.locator('.ah-grow').boundingBox();
    const y = 20;
    let from = await callCount(page);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y);
    await page.mouse.up();
    await settle(page);
    assert.equal(await drags(page, from), 0, 'a press without 4 px of movement does not drag');

    from = await callCount(page);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 2, y + 2);
    await page.mouse.move(x, y + 4);
    await page.mouse.move(x + 30, y + 10);
    await page.mouse.up();
    await settle(page);
    assert.equal(await drags(page, from), 1, '4 px starts one drag');

    from = await callCount(page);
    const button = await page.locator('[data-ah=settings]').boundingBox();
    await page.mouse.move(button.x + 5, button.y + 5);
    await page.mouse.down();
    await page.mouse.move(button.x + 40, button.y + 5);
    await page.mouse.up();
    await page.keyboard.press('Escape');
    await settle(page);
    assert.equal(await drags(page, from), 0, 'a button never drags');

    from = await callCount(page);
    await page.mouse.move(x, 60);
    await page.mouse.down();
    await page.mouse.move(x + 20, 60);
    await page.mouse.up();
    await settle(page);
    assert.equal(await drags(page, from), 0, 'below the band');

    from = await callCount(page);
    await page.mouse.dblclick(x, y);
    await settle(page);
    assert.equal((await sent(page, 'plugin:window|toggle_maximize', from)).length, 1, 'a double click maximises');
    assert.equal(await drags(page, from), 0);
  });
});

test('over the suite tab bar the band reaches its bottom', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await homePage(page, site, { plan: { disk: { [DOC]: 'x' } } });
    await page.evaluate((uri) => window.KovaApp.openUri(uri), DOC);
    const gap = await page.locator('.doc-bar-gap').boundingBox();
    const from = await callCount(page);
    await page.mouse.move(gap.x + 2, 52);
    await page.mouse.down();
    await page.mouse.move(gap.x + 20, 52);
    await page.mouse.up();
    await settle(page);
    assert.equal(await drags(page, from), 1);
  });
});

test('the window buttons', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  const names = (page) => page.locator('#kova-wc button:not([hidden])').evaluateAll((bs) => bs.map((b) => b.getAttribute('aria-label')));
  const width = (page) => page.evaluate(() => document.documentElement.style.getPropertyValue('--kova-wc-w'));

  await t.test('on the home, then over a document from disk', async (tt) => {
    await withPage(tt, site, async (page) => {
      await homePage(page, site, { plan: { disk: { [DOC]: 'x' } } });
      assert.deepEqual(await names(page), ['최소화', '최대화', '닫기']);
      assert.equal(await width(page), '138px');
      await page.evaluate((uri) => window.KovaApp.openUri(uri), DOC);
      await page.waitForFunction(() => !document.querySelector('#kova-wc [data-wc=where]').hidden);
      assert.deepEqual(await names(page), ['파일 위치 열기', '최소화', '최대화', '닫기']);
      assert.equal(await width(page), '184px');
      assert.equal(await page.locator('[data-wc=where]').getAttribute('title'), `파일 위치 열기\n${DOC}`);
      assert.equal(await page.locator('#kova-wc').evaluate((r) => r.classList.contains('kova-wc-light')), false, 'the suite window keeps the text colour');
      await page.evaluate(() => (document.body.style.color = 'rgb(20, 20, 23)'));
      assert.equal(await page.locator('#kova-wc').evaluate((r) => getComputedStyle(r).color), 'rgb(20, 20, 23)', "the row takes the body's text colour");
      // The suite's tab bar also carries an id rule with its own padding; the room must still win.
      await page.evaluate(() => {
        document.querySelector('.doc-bar').id = 'tabbar';
        document.head.insertAdjacentHTML('beforeend', '<style>#tabbar { padding-right: 8px; }</style>');
      });
      assert.equal(await page.locator('.doc-bar').evaluate((b) => getComputedStyle(b).paddingRight), '192px', 'the tab bar keeps the row free');

      let from = await callCount(page);
      for (const b of ['where', 'min', 'max', 'close']) await page.locator(`[data-wc=${b}]`).click();
      await page.waitForFunction((n) => window.__hostCalls.slice(n).some((c) => c.cmd === 'plugin:window|close'), from);
      const cmds = (await page.evaluate((n) => window.__hostCalls.slice(n).map((c) => c.cmd), from)).filter((c) => !['window_state', 'default_apps', 'plugin:window|set_title', 'plugin:kova-native|set_bars'].includes(c)); // background calls (bar colours follow the page on a timer)
      assert.deepEqual(cmds.filter((c) => c !== 'plugin:window|is_maximized'), [
        'plugin:kova-native|reveal',
        'plugin:window|minimize',
        'plugin:window|toggle_maximize',
        'plugin:window|close',
      ]);
      await page.waitForFunction(() => document.querySelector('[data-wc=max]').getAttribute('aria-label') === '이전 크기로');

      from = await callCount(page);
      await page.evaluate(() => window.KovaSuiteTabs.home());
      await page.waitForFunction(() => document.querySelector('#kova-wc [data-wc=where]').hidden);
      assert.equal(await width(page), '138px');
    });
  });

  await t.test('a document window shows them white over the title bar', async (tt) => {
    await withPage(tt, site, async (page) => {
      await homePage(page, site, { plan: { disk: { [DOC]: 'x' } }, win: { solo: true } });
      await page.evaluate((uri) => window.KovaApp.openUri(uri), DOC);
      await page.waitForFunction(() => document.getElementById('kova-wc').classList.contains('kova-wc-light'));
    });
  });
});

test('the window title follows the page title', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await homePage(page, site);
    const titles = () => sent(page, 'plugin:window|set_title').then((l) => l.map((a) => a.value));
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.cmd === 'plugin:window|set_title'));
    assert.deepEqual(await titles(page), ['KOVA Suite']);
    for (const [title, want] of [
      ['● 보고서.docx ●', '● 보고서.docx'],
      ['보고서.docx ●', '보고서.docx ●'],
      ['', 'KOVA Suite'],
    ]) {
      await page.evaluate((title) => {
        document.title = title;
      }, title);
      await page.waitForFunction((want) => window.__hostCalls.filter((c) => c.cmd === 'plugin:window|set_title').at(-1).args.value === want, want);
    }
    const n = (await titles(page)).length;
    await page.evaluate(() => {
      document.title = '';
    });
    await settle(page);
    assert.equal((await titles(page)).length, n, 'an unchanged title is not sent again');
  });
});

test('window.open and links', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await homePage(page, site);
    const from = await callCount(page);
    const answers = await page.evaluate(() => [
      window.open('https://example.com/x') === null,
      window.open('ftp://example.com/x') === null,
      window.open('/licenses.html') === document.getElementById('kova-app-popup').contentWindow,
    ]);
    assert.deepEqual(answers, [true, true, true]);
    assert.deepEqual(await sent(page, 'plugin:kova-native|open_url', from), [{ payload: { url: 'https://example.com/x' } }]);
    const overlay = page.locator('#kova-app-popup');
    assert.equal(await overlay.evaluate((f) => getComputedStyle(f).top), '44px', 'below the window buttons');
    const frame = page.frameLocator('#kova-app-popup');
    await frame.locator('#to-writer').click();
    await overlay.waitFor({ state: 'detached' });
    assert.equal(new URL(page.url()).pathname, '/home.html', 'the suite never loads inside its overlay');
  });
});
