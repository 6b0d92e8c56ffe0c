// KovaTheme and the design tokens on real pages: a bad stored value, the platform's dark
// preference, another tab's change, and product colours that follow an instance's own theme.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildKitPages, page } from './kit-pages.mjs';
import { useSite } from '../support/site.mjs';

const site = useSite(() =>
  buildKitPages(({ kit }) => ({
    'theme-events.js':
      "window.themeEvents = [];\ndocument.addEventListener('kova-theme-change', (e) => window.themeEvents.push(e.detail));\n",
    'theme.html': page({
      head:
        `<meta name="color-scheme" content="light"><script src="${kit}kova-theme.js"></script><script src="/theme-events.js"></script>` +
        `<link rel="stylesheet" href="${kit}kova-tokens.css">`,
      body:
        '<div id="spread" data-product="spread"></div>' +
        '<div id="inst" data-product="slides" data-theme="light"><i id="inside" data-theme="dark"></i></div>',
    }),
  })),
);

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const rootTheme = (p) =>
  p.evaluate(() => [document.documentElement.dataset.skin, document.documentElement.dataset.theme, document.querySelector('meta[name="color-scheme"]').content]);
const token = (p, sel, name) => p.locator(sel).evaluate((el, n) => getComputedStyle(el).getPropertyValue(n).trim(), name);

test('a bad stored value falls back to simple and light', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await p.goto(`${site.server.origin}/theme.html`);
    await p.evaluate(() => localStorage.setItem('kova-office-theme', '{"skin":"glass","mode":"dim"}'));
    await p.reload();
    assert.deepEqual(await p.evaluate(() => window.KovaTheme.get()), { skin: 'simple', mode: 'light' });
    assert.deepEqual(await rootTheme(p), ['simple', 'light', 'light']);
    // set() keeps the members it is not given.
    assert.deepEqual(await p.evaluate(() => window.KovaTheme.set({ skin: 'soft' })), { skin: 'soft', mode: 'light' });
    assert.equal(await p.evaluate(() => localStorage.getItem('kova-office-theme')), '{"skin":"soft","mode":"light"}');
    // Storage that refuses the write: the setting holds for this window.
    await p.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException('full', 'QuotaExceededError');
      };
    });
    assert.deepEqual(await p.evaluate(() => window.KovaTheme.set({ mode: 'dark' })), { skin: 'soft', mode: 'dark' });
    assert.deepEqual(await p.evaluate(() => window.KovaTheme.get()), { skin: 'soft', mode: 'dark' });
    assert.deepEqual(await rootTheme(p), ['soft', 'dark', 'dark']);
  });
});

test('mode system follows the platform, also when it changes', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await p.emulateMedia({ colorScheme: 'light' });
    await p.goto(`${site.server.origin}/theme.html`);
    await p.evaluate(() => window.KovaTheme.set({ mode: 'system' }));
    assert.deepEqual(await rootTheme(p), ['simple', 'light', 'light']);
    await p.emulateMedia({ colorScheme: 'dark' });
    await p.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    assert.deepEqual(await p.evaluate(() => window.themeEvents.at(-1)), { skin: 'simple', mode: 'system', theme: 'dark' });
    assert.deepEqual(await p.evaluate(() => window.KovaTheme.resolved()), { skin: 'simple', theme: 'dark' });
    assert.equal((await rootTheme(p))[2], 'dark');
    // A fixed mode no longer follows the platform.
    await p.evaluate(() => window.KovaTheme.set({ mode: 'light' }));
    const seen = await p.evaluate(() => window.themeEvents.length);
    await p.emulateMedia({ colorScheme: 'light' });
    await p.emulateMedia({ colorScheme: 'dark' });
    await p.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(await p.evaluate(() => window.themeEvents.length), seen);
  });
});

test('another tab changing the theme switches this one', opts, async (t) => {
  await withPage(t, site, async (a) => {
    const b = await a.context().newPage();
    await a.goto(`${site.server.origin}/theme.html`);
    await b.goto(`${site.server.origin}/theme.html`);
    await a.evaluate(() => window.KovaTheme.set({ skin: 'soft', mode: 'dark' }));
    await b.waitForFunction(() => document.documentElement.dataset.skin === 'soft');
    assert.deepEqual(await rootTheme(b), ['soft', 'dark', 'dark']);
    assert.deepEqual(await b.evaluate(() => window.themeEvents.at(-1)), { skin: 'soft', mode: 'dark', theme: 'dark' });
  });
});

test('the accent follows the product and the nearest theme', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await p.goto(`${site.server.origin}/theme.html`);
    await p.evaluate(() => window.KovaTheme.set({ mode: 'dark' }));
    const cases = [
      ['html', '--accent', '#5c99fe'],
      ['#spread', '--accent', '#23b861'],
      ['#spread', '--tab-on-bg', '#23b861'],
      ['#inst', '--accent', '#c90b7e'],
      ['#inst', '--surface', '#ffffff'],
      ['#inside', '--accent', '#ff51ab'],
      ['#inside', '--accent-ink', '#f84aa5'],
    ];
    for (const [sel, name, want] of cases) assert.equal(await token(p, sel, name), want, `${sel} ${name}`);
  });
});
