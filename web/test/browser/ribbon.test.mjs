// Ribbon fit and title centring on a fixture ribbon in Chromium, across window widths.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { markup } from '../../kit/icons/icons.js';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildKitPages, frames, page } from './kit-pages.mjs';
import { FOLD_ORDER, GROUPS, SHRINK_ORDER, ribbonMarkup } from './ribbon-fixture.mjs';
import { useSite } from '../support/site.mjs';

const SETUP =
  "window.fit = KovaRibbonFit.attach(document.getElementById('ribbon'));\n" +
  "window.title = KovaTitleCenter.attach(document.getElementById('bar'));\n" +
  "document.documentElement.dataset.ready = '1';\n";

const site = useSite(() =>
  buildKitPages(({ kit }) => ({
    'ribbon-setup.js': SETUP,
    'ribbon.html': page({
      html: 'data-product="writer"',
      head:
        `<script src="${kit}kova-theme.js"></script><link rel="stylesheet" href="${kit}kova-tokens.css">` +
        `<link rel="stylesheet" href="${kit}kova-ribbon-open.css">` +
        `<script defer src="${kit}kova-icons.js"></script><script defer src="${kit}kova-ribbon-fit.js"></script>` +
        `<script defer src="${kit}kova-title-center.js"></script><script defer src="/ribbon-setup.js"></script>` +
        '<style>body{margin:0}</style>',
      body: ribbonMarkup({ markup }),
    }),
  })),
);

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

async function open(p) {
  await p.setViewportSize({ width: 1600, height: 420 });
  await p.goto(`${site.server.origin}/ribbon.html`);
  await p.locator('html[data-ready]').waitFor({ state: 'attached' });
  await frames(p);
}

async function at(p, width) {
  await p.setViewportSize({ width, height: 420 });
  await frames(p);
  await frames(p);
  return p.evaluate((ids) => {
    const ribbon = document.getElementById('ribbon');
    const has = (id, c) => document.getElementById(id).classList.contains(c);
    return {
      steps: ['sro-fit-1', 'sro-fit-3'].filter((c) => ribbon.classList.contains(c)),
      shrunk: ids.filter((id) => has(id, 'sro-fit-2')),
      folded: ids.filter((id) => has(id, 'sro-folded')),
      buttons: [...ribbon.querySelectorAll('.sro-fold-btn:not([hidden])')].map((b) => b.nextElementSibling.id),
      overflow: Math.max(...[...ribbon.children].filter((e) => e.getClientRects().length).map((e) => e.getBoundingClientRect().right)) -
        (ribbon.getBoundingClientRect().right - parseFloat(getComputedStyle(ribbon).paddingRight)),
    };
  }, GROUPS);
}

// The window width at which the unfitted ribbon just fits.
const natural = (p) =>
  p.evaluate(() => {
    const r = document.getElementById('ribbon');
    const right = Math.max(...[...r.querySelectorAll('.sro-group')].map((g) => g.getBoundingClientRect().right));
    return Math.ceil(right + parseFloat(getComputedStyle(r).paddingRight));
  });

test('a ribbon a little too narrow only shows fewer gallery tiles', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await open(p);
    const wide = await at(p, 1600);
    assert.deepEqual([wide.steps, wide.shrunk, wide.folded, wide.buttons], [[], [], [], []]);
    const width = await natural(p);
    const state = await at(p, width - 10);
    assert.deepEqual([state.steps, state.shrunk, state.folded], [['sro-fit-1'], [], []]);
    assert.equal(await p.locator('#g-g .sro-gallery-tile:visible').count(), 3);
    assert.ok(state.overflow <= 0.5, `overflow ${state.overflow}`);
  });
});

test('groups shrink in order, then the font box narrows, then groups fold by priority; keep never folds', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await open(p);
    const start = await natural(p);
    const seen = { shrunk: new Set(), folded: new Set(), narrowFont: false };
    for (let width = start; width >= 200; width -= 32) {
      const s = await at(p, width);
      const where = `at ${width}px: ${JSON.stringify(s)}`;
      assert.deepEqual(new Set(s.shrunk), new Set(SHRINK_ORDER.slice(0, s.shrunk.length)), where);
      assert.deepEqual(new Set(s.folded), new Set(FOLD_ORDER.slice(0, s.folded.length)), where);
      assert.deepEqual(s.buttons.sort(), [...s.folded].sort(), where);
      if (s.folded.length > 0) {
        assert.deepEqual([s.steps, s.shrunk.length], [['sro-fit-1', 'sro-fit-3'], SHRINK_ORDER.length], where);
      }
      if (s.folded.length < FOLD_ORDER.length) assert.ok(s.overflow <= 0.5, where);
      if (s.steps.includes('sro-fit-3') && !s.folded.includes('g-b')) {
        assert.equal(await p.locator('#font-box').evaluate((e) => e.getBoundingClientRect().width), 86, where);
        seen.narrowFont = true;
      }
      for (const id of s.shrunk) seen.shrunk.add(id);
      for (const id of s.folded) seen.folded.add(id);
    }
    assert.deepEqual([...seen.folded].sort(), [...FOLD_ORDER].sort());
    assert.ok(!seen.folded.has('g-k') && seen.narrowFont);
  });
});

test('a folded group opens below its button, kept 8 px inside the window, and closes as it should', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await open(p);
    // The narrowest width at which the paragraph group (second from the right) is folded.
    let width = await natural(p);
    while (!(await at(p, width)).folded.includes('g-c')) width -= 24;
    const button = p.locator('#g-c').locator('xpath=preceding-sibling::*[1]');
    assert.deepEqual(await button.evaluate((b) => [b.className, b.getAttribute('aria-haspopup'), b.title]), ['sro-fold-btn', 'true', '단락']);
    assert.equal(await button.locator('svg.kova-icon').getAttribute('data-kova-icon'), 'paragraph');

    await button.click();
    const box = await p.evaluate(() => {
      const g = document.getElementById('g-c').getBoundingClientRect();
      const b = document.getElementById('g-c').previousElementSibling.getBoundingClientRect();
      return { left: g.left, right: g.right, top: g.top, buttonBottom: b.bottom, inner: innerWidth, focus: document.activeElement.closest('.sro-group')?.id };
    });
    assert.ok(box.right <= box.inner - 8 + 0.5 && box.left >= 8 - 0.5, JSON.stringify(box));
    assert.ok(Math.abs(box.top - (box.buttonBottom + 6)) <= 1, JSON.stringify(box));
    assert.equal(box.focus, 'g-c');
    assert.equal(await button.getAttribute('aria-expanded'), 'true');

    // A control that opens a popup keeps it open; Escape closes and returns focus to the button.
    await p.locator('#popup-c').click();
    assert.equal(await p.locator('#g-c.sro-fold-open').count(), 1);
    const escapes = await p.evaluate(() => {
      window.escapes = 0;
      document.addEventListener('keydown', (e) => e.key === 'Escape' && window.escapes++);
      return window.escapes;
    });
    await p.keyboard.press('Escape');
    assert.equal(await p.evaluate(() => window.escapes), escapes);
    assert.deepEqual(await p.evaluate(() => [document.getElementById('g-c').className, document.activeElement === document.getElementById('g-c').previousElementSibling]), ['sro-group sro-fit-2 sro-folded', true]);
    assert.equal(await button.getAttribute('aria-expanded'), 'false');

    // A plain button inside closes it; so does a press outside.
    await button.click();
    await p.locator('#first-c').click();
    assert.equal(await p.locator('#g-c.sro-fold-open').count(), 0);
    await button.click();
    await p.mouse.click(5, 400);
    assert.equal(await p.locator('#g-c.sro-fold-open').count(), 0);
    assert.equal(await p.locator('#g-c.sro-folded').count(), 1);
  });
});

test('renaming a group renames its fold button at the next fit', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await open(p);
    let width = await natural(p);
    while (!(await at(p, width)).folded.includes('g-b')) width -= 24;
    await p.evaluate(() => document.getElementById('g-b').setAttribute('data-sro-name', 'Font'));
    await frames(p);
    await frames(p);
    const button = p.locator('#g-b').locator('xpath=preceding-sibling::*[1]');
    assert.deepEqual([await button.getAttribute('title'), await button.locator('.sro-fold-name').textContent()], ['Font', 'Font']);
  });
});

test('a narrow title bar drops the search label, then the save state, and keeps the name centred', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await open(p);
    const title = async (width) => {
      await p.setViewportSize({ width, height: 420 });
      await frames(p);
      await frames(p);
      return p.evaluate(() => {
        const bar = document.getElementById('bar');
        const mid = bar.querySelector('.sro-titlemid').getBoundingClientRect();
        const name = bar.querySelector('.sro-docname').getBoundingClientRect();
        const whole = bar.getBoundingClientRect();
        return {
          steps: ['sro-title-n1', 'sro-title-n2'].filter((c) => bar.classList.contains(c)),
          offCentre: name.left + name.width / 2 - (whole.left + whole.width / 2),
          inside: name.left >= mid.left - 0.5 && name.right <= mid.right + 0.5,
          roomToCentre: Math.min(whole.left + whole.width / 2 - name.width / 2 - mid.left, mid.right - (whole.left + whole.width / 2 + name.width / 2)) >= 0,
        };
      });
    };
    const seen = [];
    for (let width = 1400; width >= 380; width -= 40) {
      const s = await title(width);
      const where = `at ${width}px: ${JSON.stringify(s)}`;
      assert.ok(s.inside, where);
      if (s.roomToCentre) assert.ok(Math.abs(s.offCentre) <= 1, where);
      if (s.steps.includes('sro-title-n2')) assert.ok(s.steps.includes('sro-title-n1'), where);
      seen.push(s.steps.length);
    }
    assert.deepEqual([seen[0], seen.at(-1)], [0, 2]);
    assert.deepEqual(seen, [...seen].sort((a, b) => a - b));
  });
});
