// The low PC view of landscape phones and the phone view's fading ribbon edges, over editor
// markup placed in the tab's host (the probe product stands in for the editors).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openShell, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

function fakeScreen(page, width, height, fold) {
  return page.addInitScript(
    ([w, h, f]) => {
      Object.defineProperty(Screen.prototype, 'width', { get: () => w });
      Object.defineProperty(Screen.prototype, 'height', { get: () => h });
      localStorage.setItem('kova-suite-ribbon-fold', f);
    },
    [width, height, fold],
  );
}

/** Puts a Writer-like ribbon into the tab's host. */
async function writerRibbon(page) {
  const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('writer'));
  await waitReady(page, key);
  await page.evaluate((k) => {
    const host = document.querySelector(`.editor-host[data-doc-tab="${k}"]`);
    const scope = document.createElement('div');
    scope.className = 'kova-embed kova-embed-writer';
    scope.style.cssText = 'position:relative;z-index:50;background:#fff';
    scope.innerHTML =
      '<nav class="kw-ribbon"><div class="kw-tabs"><button type="button" class="kw-tab">홈</button></div>' +
      '<div class="kw-groups"><div class="kw-panel"><button type="button">굵게</button></div></div></nav>' +
      '<div class="kw-doc" style="height:200px">문서</div>';
    host.prepend(scope);
  }, key);
  return key;
}

const shown = (page) => page.locator('.kw-groups').isVisible();

test('a landscape phone in the PC layout folds the Writer ribbon until a tab is tapped', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await fakeScreen(page, 390, 844, 'on');
    await page.setViewportSize({ width: 844, height: 390 });
    await openShell(page, site.server, '/?mobile=0');
    if (await page.evaluate(() => document.documentElement.classList.contains('m-on'))) {
      t.skip('the phone view took this window');
      return;
    }
    await writerRibbon(page);
    await page.waitForFunction(() => document.documentElement.classList.contains('pc-short'));
    assert.equal(await shown(page), false);
    await page.locator('.kw-tab').click();
    assert.equal(await shown(page), true, 'a ribbon tab peeks');
    await page.locator('.kw-groups button').click();
    assert.equal(await shown(page), true, 'the ribbon itself keeps it open');
    await page.locator('.kw-doc').click();
    assert.equal(await shown(page), false, 'a tap in the document folds it');
  });
});

test('with ribbon folding off, or on a laptop with a low window, the ribbon stays', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await fakeScreen(page, 390, 844, 'off');
    await page.setViewportSize({ width: 844, height: 390 });
    await openShell(page, site.server, '/?mobile=0');
    await writerRibbon(page);
    assert.equal(await shown(page), true);
  });
  await withPage(t, site, async (page) => {
    await fakeScreen(page, 1440, 900, 'on');
    await page.setViewportSize({ width: 1200, height: 500 });
    await openShell(page, site.server, '/');
    await writerRibbon(page);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('pc-short')), false);
    assert.equal(await shown(page), true);
  });
});

test('phone view: a sideways ribbon fades on the side where more commands lie', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 390, height: 844 });
    await openShell(page, site.server, '/?mobile=1');
    await page.waitForFunction(() => document.documentElement.classList.contains('m-on'));
    const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('slides'));
    await waitReady(page, key);
    await page.evaluate((k) => {
      const host = document.querySelector(`.editor-host[data-doc-tab="${k}"]`);
      const scope = document.createElement('div');
      scope.className = 'kova-embed kova-embed-slides';
      scope.style.cssText = 'position:relative;z-index:50;background:#fff';
      const row = document.createElement('div');
      row.className = 'sl-ribbon';
      row.style.cssText = 'display:flex;flex-wrap:nowrap;overflow-x:auto;width:300px;background:rgb(250, 240, 200)';
      for (let i = 0; i < 20; i++) {
        const b = document.createElement('button');
        b.textContent = `도구 ${i}`;
        b.style.flex = 'none';
        row.append(b);
      }
      scope.append(row);
      host.prepend(scope);
      window.dispatchEvent(new Event('resize'));
    }, key);
    const edge = page.locator('kova-edge.m-rb-edge');
    await page.waitForFunction(() => document.querySelector('kova-edge.m-rb-edge.is-r:not([hidden])'));
    assert.equal(await edge.getAttribute('aria-hidden'), 'true');
    assert.equal(await edge.evaluate((e) => e.classList.contains('is-l')), false);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#m-rb-edge-css').length), 1);
    assert.equal(await edge.evaluate((e) => e.style.getPropertyValue('--m-rb-bg')), 'rgb(250, 240, 200)');
    await page.evaluate(() => {
      const row = document.querySelector('.sl-ribbon');
      row.scrollLeft = row.scrollWidth;
    });
    await page.waitForFunction(() => document.querySelector('kova-edge.m-rb-edge.is-l:not(.is-r)'));
  });
});

test('phone view: the spreadsheet ribbon scrolls sideways instead of wrapping', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 390, height: 844 });
    await openShell(page, site.server, '/?mobile=1');
    await page.waitForFunction(() => document.documentElement.classList.contains('m-on'));
    const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('spread'));
    await waitReady(page, key);
    const style = await page.evaluate((k) => {
      const host = document.querySelector(`.editor-host[data-doc-tab="${k}"]`);
      const row = document.createElement('div');
      row.className = 'tv-ribbon-content';
      row.style.display = 'flex';
      host.prepend(row);
      const cs = getComputedStyle(row);
      return [cs.flexWrap, cs.overflowX];
    }, key);
    assert.deepEqual(style, ['nowrap', 'auto']);
  });
});

test('a frame editor folds its ribbon in the low PC view and peeks from its own tabs', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await fakeScreen(page, 390, 844, 'on');
    await page.setViewportSize({ width: 844, height: 390 });
    await openShell(page, site.server, '/?mobile=0');
    const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('md'));
    await waitReady(page, key);
    await page.evaluate((k) => {
      const host = document.querySelector(`.editor-host[data-doc-tab="${k}"]`);
      const frame = document.createElement('iframe');
      frame.className = 'fake-md';
      frame.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;z-index:60;border:0;background:#fff';
      frame.srcdoc =
        '<header class="md-head"><div class="sro-titletabs" role="tablist"><button type="button" role="tab">홈</button></div>' +
        '<div id="ribbon"><button type="button">굵게</button></div></header><main style="height:200px">문서</main>';
      host.append(frame);
    }, key);
    const inner = page.frameLocator('iframe.fake-md');
    await page.waitForFunction(() => document.querySelector('iframe.fake-md')?.contentDocument?.documentElement?.classList.contains('pc-tabs'));
    assert.equal(await inner.locator('#ribbon').isVisible(), false);
    await inner.locator('[role=tab]').click();
    assert.equal(await inner.locator('#ribbon').isVisible(), true, 'its tab peeks');
    await inner.locator('#ribbon button').click();
    assert.equal(await inner.locator('#ribbon').isVisible(), true);
    await inner.locator('main').click();
    assert.equal(await inner.locator('#ribbon').isVisible(), false);
  });
});
