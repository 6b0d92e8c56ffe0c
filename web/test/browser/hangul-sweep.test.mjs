// The interface in English and Japanese, walked as a new user sees it: the app home, its palette and
// menus, a new document in each editor, the question a tab with unsaved changes asks, and the site's
// own pages. Korean left on screen outside a document's content and the language names is a text that
// has no translation.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { servedTree, useSite } from '../support/site.mjs';

const site = useSite((root) => servedTree(root));

// What the page shows of a document, and the native names of the languages: Korean there is right.
const CONTENT = [
  '[contenteditable]', 'textarea', 'script', 'style', 'noscript', 'svg', 'canvas', 'option', '#paper', '#stage',
  '#slide-list', '#presentation-slide', '#editor-area', '.tv-grid', '.tv-cell', '.tv-sheet-tabs', '.tv-docname',
  '#layers', '#filename', '#object-name', '#text-layer', '.kw-canvas', '.kova-page', '[data-i18n-ignore]',
  '.layout-measure', '.cm-editor', '#scroll-content', '.kova-language-picker', 'body [lang="ko"]',
].join(',');

// A new document's name in the editors' title bars: the editor's own name for it, in the user's language.
const NAMES = '.sro-docname-base, .kw-title, .tv-docname, #filename';

// Hangul shown in this document and its frames: [text, where], or with `gone` whether there is
// none. Runs in the page as it is (the page policy forbids evaluating text). `names`: document names
// count (only new documents are shown).
function koreanOnScreen({ content, names = '', gone = false }) {
  const found = [];
  const walk = (doc, where) => {
    const view = doc.defaultView;
    const it = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
    for (let n = it.nextNode(); n; n = it.nextNode()) {
      if (!/[\uAC00-\uD7A3]/.test(n.data)) continue;
      const el = n.parentElement;
      if (!el || (!(names && el.closest(names)) && el.closest(content))) continue;
      if (!el.getClientRects().length || view.getComputedStyle(el).visibility === 'hidden') continue;
      if (el.closest('[hidden], [inert], [aria-hidden="true"]')) continue;
      found.push([n.data.trim().slice(0, 80), `${where} ${el.id ? `#${el.id}` : el.className || el.tagName}`]);
    }
    // A hint shown in an empty field.
    for (const el of doc.querySelectorAll('input[placeholder], textarea[placeholder]')) {
      if (el.value || !/[\uAC00-\uD7A3]/.test(el.placeholder) || !el.getClientRects().length) continue;
      if (el.closest('[hidden], [inert], [aria-hidden="true"]') || view.getComputedStyle(el).visibility === 'hidden') continue;
      found.push([el.placeholder.slice(0, 80), `${where} placeholder ${el.className || el.tagName}`]);
    }
    for (const f of doc.querySelectorAll('iframe')) {
      try {
        if (f.contentDocument?.body && f.getClientRects().length) walk(f.contentDocument, `${where} iframe`);
      } catch {
        // another origin's frame: not ours to read
      }
    }
  };
  walk(document, '');
  return gone ? found.length === 0 : found;
}

async function noKorean(page, what, { names = false } = {}) {
  const args = { content: CONTENT, names: names ? NAMES : '' };
  try {
    await page.waitForFunction(koreanOnScreen, { ...args, gone: true }, { timeout: 20_000 });
  } catch {
    const left = await page.evaluate(koreanOnScreen, args);
    assert.deepEqual(left, [], `Korean on screen in ${what}`);
  }
}

const inLanguage = (page, lang) =>
  page.addInitScript((l) => localStorage.setItem('kova-office-locale', l), lang);

for (const lang of ['en', 'ja']) {
  test(`${lang}: the app home and a new document in each editor`, { timeout: PAGE_TEST_TIMEOUT_MS * 4 }, async (t) => {
    await withPage(t, site, async (page) => {
      await inLanguage(page, lang);
      await page.goto(`${site.server.origin}/`);
      await page.locator('html[data-kova-app="ready"]:not([data-i18n-pending])').waitFor();
      await noKorean(page, 'the app home');

      // The palette (Ctrl+K); with a tab open, the tab bar's new-tab menu and settings menu with its lists.
      await page.keyboard.press('Control+k');
      await page.locator('#palette:not([hidden]) #q').waitFor();
      await noKorean(page, 'the palette');
      await page.keyboard.press('Escape');
      await page.locator('#palette').waitFor({ state: 'hidden' });

      for (const id of ['writer', 'spread', 'slides', 'pdf', 'md', 'hwp']) {
        const key = await page.evaluate((e) => window.KovaSuiteTabs.newDocument(e), id);
        await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.some((x) => x.key === k && !x.loading), key, { timeout: 90_000 });
        await noKorean(page, `a new ${id} document`, { names: true });
        if (id === 'writer') {
          await page.locator('#tab-add').click();
          await page.locator('#add-menu:not([hidden])').waitFor();
          await noKorean(page, 'the new-tab menu');
          await page.keyboard.press('Escape');
          await page.locator('#add-menu').waitFor({ state: 'hidden' });
          await page.locator('#tab-gear').click();
          await page.locator('#rail-menu:not([hidden])').waitFor();
          await noKorean(page, 'the settings menu');
          for (const sel of await page.locator('#rail-menu .sel-btn').evaluateAll((bs) => bs.map((b) => b.dataset.sel))) {
            await page.locator(`#rail-menu .sel-btn[data-sel="${sel}"]`).click();
            await page.locator(`#rail-menu .sel-list[data-sel="${sel}"]:not([hidden])`).waitFor();
            await noKorean(page, `the settings menu's ${sel} list`);
            await page.locator(`#rail-menu .sel-btn[data-sel="${sel}"]`).click();
          }
          await page.keyboard.press('Escape');
          await page.locator('#rail-menu').waitFor({ state: 'hidden' });
        }
        if (id !== 'md') continue;
        // Typed into and closed by its tab's button: the unsaved-changes question.
        const studio = await (await page.waitForSelector('.editor-host:not([inert]) iframe[data-kova-md-studio]')).contentFrame();
        await studio.click('.cm-content');
        await page.keyboard.type('x');
        await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty, key);
        await page.locator(`.dtab[data-key="${key}"] .dtab-x`).click();
        await page.locator('dialog#kova-app-ask[open]').waitFor();
        await noKorean(page, 'the unsaved-changes question');
        await page.locator('dialog#kova-app-ask[open] button[value="cancel"]').click();
        await page.locator('dialog#kova-app-ask').waitFor({ state: 'detached' });
      }
    });
  });

  test(`${lang}: the site's own pages`, { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
    await withPage(t, site, async (page) => {
      await inLanguage(page, lang);
      for (const address of ['/download.html', '/privacy.html', '/terms.html', '/licenses.html']) {
        await page.goto(`${site.server.origin}${address}`);
        await page.locator('html:not([data-i18n-pending])').waitFor();
        await noKorean(page, address);
      }
    });
  });
}
