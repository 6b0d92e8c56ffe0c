// Pinch and double-tap zoom on a phone, driven by real touch events through the editor's own
// zoom slider (a Writer-shaped fixture inside the probe editor's scope).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ACTION_TIMEOUT_MS, PAGE_TEST_TIMEOUT_MS, guardPage } from '../support/browser.mjs';
import { openShell, openText, useSuiteSite, waitReady } from './shell-site.mjs';
import { doubleTap, frames, pinch } from './touch.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const PHONE = { viewport: { width: 390, height: 800 }, isMobile: true, hasTouch: true };

async function withPhone(t, fn) {
  const context = await site.browser.newContext(PHONE);
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  const page = await context.newPage();
  const guard = await guardPage(page, { server: site.server, allowConsole: [/reading mode fell back/] });
  try {
    await fn(page, await context.newCDPSession(page));
    await guard.assertClean();
  } finally {
    await context.close();
  }
}

/** Opens a document and gives its editor a Writer zoom slider (10–500 %) over a 600 px page. */
async function openZoomable(page) {
  await openShell(page, site.server, '/');
  const key = await openText(page, 'zoom.docx', 'hello');
  await waitReady(page, key);
  await page.evaluate((k) => {
    const host = document.querySelector('#stage > .is-active');
    const root = host.querySelector('.kova-embed') ?? host;
    const canvas = document.createElement('div');
    canvas.id = 'canvas';
    Object.assign(canvas.style, { position: 'fixed', left: '20px', top: '120px', width: '300px', height: '300px', overflow: 'auto' });
    const editor = document.createElement('div');
    editor.id = 'editor';
    Object.assign(editor.style, { width: '600px', height: '600px', background: 'linear-gradient(45deg, #ccc, #336)' });
    canvas.append(editor);
    const label = document.createElement('span');
    label.id = 'zoom-label';
    label.textContent = '100%';
    const slider = document.createElement('input');
    Object.assign(slider, { id: 'zoom', type: 'range', min: '0', max: '200', step: 'any', value: '100' });
    slider.addEventListener('input', () => {
      const pos = Number(slider.value);
      const p = pos <= 100 ? pos * 0.9 + 10 : 100 + (pos - 100) * 4;
      label.textContent = `${Math.round(p)}%`;
      editor.style.width = editor.style.height = `${6 * p}px`;
    });
    root.append(canvas, label, slider);
    window.__pinchStarts = 0;
    document.addEventListener('kova-pinch-start', () => window.__pinchStarts++);
    // Coming forward binds an editor whose scroll area appeared late.
    window.KovaSuiteTabs.activate(null);
    window.KovaSuiteTabs.activate(k);
  }, key);
  await page.locator('#canvas[data-suite-pinch]').waitFor({ state: 'attached' });
  return key;
}

const zoom = (page) => page.locator('#zoom-label').textContent();

test('a double tap in reading zooms 2.5 times around the tapped point and a second one returns', opts, async (t) => {
  await withPhone(t, async (page, cdp) => {
    await openZoomable(page);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.mMode), 'read');
    await doubleTap(cdp, 120, 220);
    await page.waitForFunction(() => document.getElementById('zoom-label').textContent === '250%');
    // The point 100 px into the page stays under the finger: 100 × 2.5 − 100 scrolled away, once the
    // zoomed page has been laid out (a frame after the zoom).
    await page.waitForFunction(() => {
      const c = document.getElementById('canvas');
      return Math.abs(c.scrollLeft - 150) <= 2 && Math.abs(c.scrollTop - 150) <= 2;
    });
    await doubleTap(cdp, 120, 220);
    await page.waitForFunction(() => document.getElementById('zoom-label').textContent === '100%');

    // Editing leaves double taps to the editor.
    await page.click('#m-dock [data-m="edit"]');
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'edit');
    await doubleTap(cdp, 120, 220);
    await frames(page);
    assert.equal(await zoom(page), '100%');
    assert.equal(await page.evaluate(() => window.__pinchStarts), 0);
  });
});

test('two fingers zoom through the editor, within the flow-reading range, and the page never scales', opts, async (t) => {
  await withPhone(t, async (page, cdp) => {
    await openZoomable(page);
    // Each gesture starts once its fingers are down and ends with the zoom applied.
    const gestures = [
      [60, 120, '200%'],
      [40, 240, '300%'],
      [240, 10, '50%'],
    ];
    for (const [i, [from, to, label]] of gestures.entries()) {
      await pinch(cdp, [170, 270], from, to);
      await page.waitForFunction((l) => document.getElementById('zoom-label').textContent === l, label);
      assert.equal(await page.evaluate(() => window.__pinchStarts), i + 1);
    }
    assert.equal(await page.evaluate(() => visualViewport.scale), 1);

    // An open dialog of the editor takes the touches: nothing zooms.
    await page.evaluate(() => {
      const dlg = document.createElement('dialog');
      dlg.textContent = 'dialog';
      (document.querySelector('#stage > .is-active .kova-embed') ?? document.querySelector('#stage > .is-active')).append(dlg);
      dlg.show();
    });
    // The touches are delivered when the pinch returns, and a gesture announces itself as its
    // fingers come down: no new start means nothing was zoomed.
    await pinch(cdp, [170, 270], 60, 180);
    await frames(page);
    assert.equal(await page.evaluate(() => window.__pinchStarts), gestures.length);
    assert.equal(await zoom(page), '50%');
  });
});
