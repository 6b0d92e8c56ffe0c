// Pinch and double-tap zoom on a 390 × 844 touch phone over the real editors, with real touch events
// and files made by independent tools: each editor zooms through its own zoom, the point under the
// fingers stays there, the page itself never scales, and fitting to the width undoes it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ACTION_TIMEOUT_MS, guardPage } from '../support/browser.mjs';
import { servedTree, useSite } from '../support/site.mjs';
import { pptx, textBox } from '../unit/slides-fixture.mjs';
import { PHONE, hwpxBytes, officeFiles, phoneSkip as skip } from './phone-files.mjs';
import { openShell, openText, waitReady } from './shell-site.mjs';
import { doubleTap, frames, pinch } from './touch.mjs';

const site = useSite(async (root) => {
  const tree = await servedTree(root);
  if (skip) return tree;
  return { ...tree, ...(await officeFiles(root)) };
});
const opts = { skip, timeout: 400_000 };

// Per kind: the file, the content that scales (its on-screen width tells the zoom), and the area the
// fingers are on. "iframe >> " reaches into a frame editor. The grid zooms in place, so its point
// under the fingers is not followed.
const KINDS = [
  { kind: 'docx', name: '보고서.docx', bytes: () => site.docx, content: '.kw-canvas .page-sheet', area: '.kw-scroller', anchored: true },
  { kind: 'xlsx', name: '표.xlsx', bytes: () => site.xlsx, content: '.tv-cells > *', area: '.tv-viewport', anchored: false },
  {
    kind: 'pptx',
    name: '발표.pptx',
    bytes: () => [...pptx({ slides: [[textBox(2, '제목', [80, 60, 800, 80], '키위 발표')]] })],
    content: '.sl-canvas',
    area: '.sl-stage',
    anchored: true,
  },
  { kind: 'hwpx', name: '보고서.hwpx', bytes: (hwpx) => hwpx, content: 'iframe >> .hs-page', area: 'iframe >> #scroll-container', anchored: true },
];

/** The on-screen rectangle of a selector of the editor in front (in page coordinates). */
function rectOf(page, sel) {
  return page.evaluate((s) => {
    const [outer, inner] = s.split(' >> ');
    const host = document.querySelector('.editor-host:not([hidden])');
    let el = host?.querySelector(outer);
    let dx = 0;
    let dy = 0;
    if (inner) {
      const f = el?.getBoundingClientRect();
      dx = f?.left ?? 0;
      dy = f?.top ?? 0;
      el = el?.contentDocument?.querySelector(inner);
    }
    const r = el?.getBoundingClientRect();
    return r && r.width > 0 ? { left: r.left + dx, top: r.top + dy, width: r.width, height: r.height } : null;
  }, sel);
}

/** Waits until the content's width has stayed the same over three looks a frame and 100 ms apart. */
async function settled(page, sel) {
  let last = null;
  let same = 0;
  for (let i = 0; i < 200 && same < 3; i++) {
    await page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(true), 100))));
    const r = await rectOf(page, sel);
    same = r && last && Math.abs(r.width - last.width) < 0.5 ? same + 1 : 0;
    last = r;
  }
  return last;
}

/** Waits until the content is `factor` times `base` wide (within 4 %); its rectangle then. */
async function widthBecomes(page, sel, base, factor, what) {
  const want = base.width * factor;
  for (let i = 0; i < 300; i++) {
    const r = await rectOf(page, sel);
    if (r && Math.abs(r.width - want) <= want * 0.04) return settled(page, sel);
    await frames(page);
  }
  assert.fail(`${what}: ${(await rectOf(page, sel))?.width} px, not ${Math.round(want)} px`);
}

/** The share of the content's width and height at which (x, y) lies. */
const share = (r, x, y) => [(x - r.left) / r.width, (y - r.top) / r.height];

async function onPhone(fn) {
  const context = await site.browser.newContext(PHONE);
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  const page = await context.newPage();
  const guard = await guardPage(page, { server: site.server });
  try {
    await openShell(page, site.server, '/');
    await fn(page, await context.newCDPSession(page));
    await guard.assertClean();
  } finally {
    await context.close();
  }
}

test('each editor zooms 2.5 times with a double tap in reading and back, and by the spread of two fingers', opts, async () => {
  let hwpx;
  await onPhone(async (page) => {
    hwpx = await hwpxBytes(page);
  });
  for (const { kind, name, bytes, content, area, anchored } of KINDS) {
    await onPhone(async (page, cdp) => {
      const key = await openText(page, name, bytes(hwpx));
      await waitReady(page, key);
      await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');
      const base = await settled(page, content);
      assert.ok(base, `${kind}: its content shows`);
      const a = await rectOf(page, area);
      // A point inside the area and, where the content follows the fingers, inside the content too
      // (the grid's row headers widen as it zooms: a point near its edge would land on them).
      const box = anchored
        ? { left: Math.max(a.left, base.left), top: Math.max(a.top, base.top), right: Math.min(a.left + a.width, base.left + base.width), bottom: Math.min(a.top + a.height, base.top + base.height) }
        : { left: a.left, top: a.top, right: a.left + a.width, bottom: a.top + a.height };
      const x = Math.round(box.left + (box.right - box.left) / 3);
      const y = Math.round(box.top + Math.min((box.bottom - box.top) / 2, 150));
      const at = share(base, x, y);

      await doubleTap(cdp, x, y);
      const big = await widthBecomes(page, content, base, 2.5, `${kind} after a double tap`);
      if (anchored) {
        // The tapped point of the document is still under the finger, along each side on which the
        // zoomed content outgrew its area (a slide shorter than the screen cannot scroll up and down).
        const now = share(big, x, y);
        const grown = await rectOf(page, area);
        const off = [big.width > grown.width ? Math.abs(now[0] - at[0]) * big.width : 0, big.height > grown.height ? Math.abs(now[1] - at[1]) * big.height : 0];
        assert.ok(off[0] < 6 && off[1] < 6, `${kind}: the tapped point moved by ${off} px`);
      }
      await doubleTap(cdp, x, y);
      await widthBecomes(page, content, base, 1, `${kind} after the second double tap`);

      await pinch(cdp, [x, y], 60, 120);
      await widthBecomes(page, content, base, 2, `${kind} after two fingers spread twice as far`);
      assert.equal(await page.evaluate(() => visualViewport.scale), 1, `${kind}: the page itself never scales`);

      // "화면 폭에 맞추기" in the menu undoes the pinch.
      await page.click('#m-bar [data-m="more"]');
      await page.click('#m-menu [data-m-item="fit"]');
      await widthBecomes(page, content, base, 1, `${kind} fitted again`);
    });
  }
});

test('Writer: editing leaves double taps to the editor, and a dialog of the editor takes the fingers', opts, async () => {
  await onPhone(async (page, cdp) => {
    const [{ name, bytes, content }] = KINDS;
    const key = await openText(page, name, bytes());
    await waitReady(page, key);
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');
    await page.click('#m-dock [data-m="edit"]');
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'edit');
    const base = await settled(page, content);
    const x = Math.round(base.left + base.width / 2);
    const y = Math.round(base.top + 120);
    await doubleTap(cdp, x, y);
    await frames(page);
    assert.equal((await settled(page, content)).width, base.width, 'no zoom while editing');

    // The editor's shortcut list, a dialog of its own, is open: two fingers zoom nothing.
    await page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      await shell.handleOfKey(k).execute('shortcuts');
    }, key);
    await page.locator('.editor-host:not([hidden]) dialog[open]').waitFor();
    await pinch(cdp, [x, y], 60, 180);
    await frames(page);
    assert.equal((await settled(page, content)).width, base.width, 'no zoom under a dialog');
  });
});
