// The translation runtime on real pages: switching and restoring, following the page's own
// changes, lazy catalogs, the start language, the picker, and the events between pages and frames.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildKitPages, frames, page } from './kit-pages.mjs';
import { useSite } from '../support/site.mjs';

const PROBE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'i18n-probe');

const UNSAVED = '"{{0}}" 문서에 저장하지 않은 변경사항이 있습니다. 계속하기 전에 저장하시겠습니까?';
const FIXTURE = `
window.KovaI18nCatalogs = {
  en: { '저장': 'Save', '굵게': 'Bold', '정렬': 'Align', '@data-sort:정렬': 'Sort', '열기': 'Open', '닫기': 'Close' },
  ja: { '저장': '保存', '굵게': '太字' },
};
window.KovaI18nPatterns = { en: { ${JSON.stringify(UNSAVED)}: 'Document "{{0}}" has unsaved changes. Would you like to save before continuing?' } };
window.events = [];
document.addEventListener('kova-locale-change', (e) => window.events.push(e.detail.locale));
`;
const EVENTS = "window.events = [];\ndocument.addEventListener('kova-locale-change', (e) => window.events.push(e.detail.locale));\n";

const BODY = `
<div data-i18n-picker-host id="host"></div>
<p id="plain">  저장  </p>
<p id="latin">Save as is</p>
<button id="btn" title="굵게 (Ctrl+B)" aria-label="저장">굵게</button>
<div data-i18n-context="data-sort"><span id="sort">정렬</span></div>
<span id="align">정렬</span>
<textarea id="ta" placeholder="저장" title="열기">저장</textarea>
<div id="ce" contenteditable title="저장">저장</div>
<div id="ign" data-i18n-ignore title="저장">저장</div>
<svg width="10" height="10"><text id="svgt">저장</text></svg>
<div id="paper"><b id="inpaper">저장</b></div>
<p id="count">3개</p>
<p id="unsaved">${UNSAVED.replace('{{0}}', '보고서 (최종)')}</p>
<img id="img" alt="닫기" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">`;

const site = useSite(() =>
  buildKitPages(({ kit, editors }) => {
    const runtime = `<script src="/i18n-fixture.js"></script><script defer src="${kit}i18n.bundle.js"></script>`;
    return {
      'i18n-fixture.js': FIXTURE,
      'i18n-events.js': EVENTS,
      'i18n-page.html': page({ html: 'data-product="writer"', head: runtime, body: BODY }),
      'i18n-lazy.html': page({
        html: 'data-i18n-pending',
        head: `<script src="/i18n-events.js"></script><script defer src="${kit}i18n.bundle.js"></script>`,
        body: '<p id="s">저장</p><p id="o">열기</p>',
      }),
      'i18n-browser.html': page({
        html: 'data-i18n-default="browser" data-i18n-languages="ko en ja"',
        head: runtime,
        body: '<p id="s">저장</p>',
      }),
      'i18n-scope.js':
        `import * as embed from '${kit}embed.js';\n` +
        `embed.configure({ baseUrl: '${editors}' });\n` +
        "window.handle = await embed.mount('writer', document.getElementById('host'), { locale: 'en' });\n" +
        'await window.handle.ready;\n' +
        "document.documentElement.dataset.ready = '1';\n",
      'i18n-scope.html': page({
        head: `<script type="module" src="/i18n-scope.js"></script>`,
        body: '<p id="outside">저장</p><div id="host"></div>',
      }),
      'i18n-frames.html': page({
        head: runtime,
        body: '<iframe id="child" src="/i18n-page.html"></iframe><iframe id="other" src="/i18n-lazy.html"></iframe>',
      }),
    };
  }, { extraProducts: [{ dir: PROBE, id: 'writer' }] }),
);

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const ready = (p) => p.waitForFunction(() => window.KovaI18n && !document.documentElement.hasAttribute('data-i18n-pending'));
const text = (p, sel) => p.locator(sel).evaluate((el) => el.textContent);
const attrs = (p, sel, names) => p.locator(sel).evaluate((el, n) => n.map((a) => el.getAttribute(a)), names);
const setLocale = async (p, code, persist) => {
  await p.evaluate(([c, keep]) => window.KovaI18n.setLocale(c, keep), [code, persist]);
  await frames(p);
};
const body = (p) => p.evaluate(() => document.body.innerHTML);

test('switching to English translates what it may, and back to Korean restores every node', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await p.goto(`${site.server.origin}/i18n-page.html`);
    await ready(p);
    const korean = await body(p);
    await setLocale(p, 'en');
    assert.equal(await p.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await text(p, '#plain'), '  Save  ');
    assert.equal(await text(p, '#latin'), 'Save as is');
    assert.deepEqual(await attrs(p, '#btn', ['title', 'aria-label']), ['Bold (Ctrl+B)', 'Save']);
    assert.equal(await text(p, '#btn'), 'Bold');
    assert.equal(await text(p, '#sort'), 'Sort');
    assert.equal(await text(p, '#align'), 'Align');
    // Editable areas keep their content; their own attributes are translated.
    assert.deepEqual([await p.inputValue('#ta'), ...(await attrs(p, '#ta', ['placeholder', 'title']))], ['저장', 'Save', 'Open']);
    assert.deepEqual([await text(p, '#ce'), ...(await attrs(p, '#ce', ['title']))], ['저장', 'Save']);
    assert.deepEqual([await text(p, '#ign'), ...(await attrs(p, '#ign', ['title']))], ['저장', '저장']);
    assert.equal(await text(p, '#svgt'), '저장');
    assert.equal(await text(p, '#inpaper'), '저장');
    assert.equal(await text(p, '#count'), '3 items');
    assert.equal(await text(p, '#unsaved'), 'Document "보고서 (최종)" has unsaved changes. Would you like to save before continuing?');
    assert.deepEqual(await attrs(p, '#img', ['alt']), ['Close']);
    assert.equal(await p.locator('.kova-language-picker').getAttribute('aria-label'), 'Interface language');

    await setLocale(p, 'ko');
    assert.equal(await body(p), korean);
    assert.deepEqual(await p.evaluate(() => window.events), ['en', 'ko']);
  });
});

test('a product that rewrites a translated node is followed', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await p.goto(`${site.server.origin}/i18n-page.html`);
    await ready(p);
    await setLocale(p, 'en');
    await p.evaluate(() => {
      document.querySelector('#align').firstChild.data = '굵게';
      document.querySelector('#plain').textContent = '열기';
      document.querySelector('#btn').title = '닫기';
      const added = document.createElement('span');
      added.id = 'added';
      added.textContent = '저장';
      document.body.appendChild(added);
    });
    await frames(p);
    assert.deepEqual(
      [await text(p, '#align'), await text(p, '#plain'), await text(p, '#added'), (await attrs(p, '#btn', ['title']))[0]],
      ['Bold', 'Open', 'Save', 'Close'],
    );
    // Text without Hangul written by the page is its own new source and stays.
    await p.evaluate(() => {
      document.querySelector('#align').firstChild.data = 'Custom';
    });
    await setLocale(p, 'ko');
    assert.deepEqual([await text(p, '#align'), await text(p, '#plain'), await text(p, '#added')], ['Custom', '열기', '저장']);
    assert.deepEqual(await attrs(p, '#btn', ['title']), ['닫기']);
  });
});

test('a missing catalog is loaded once; the page stays pending until it is there', opts, async (t) => {
  await withPage(t, site, async (p) => {
    const catalogs = [];
    p.on('request', (r) => r.url().includes('/i18n/') && catalogs.push(new URL(r.url()).pathname));
    await p.goto(`${site.server.origin}/i18n-lazy.html?lang=en`);
    await ready(p);
    assert.deepEqual([await text(p, '#s'), await text(p, '#o')], ['Save', 'Open']);
    assert.deepEqual(await p.evaluate(() => window.events), ['en']);
    await setLocale(p, 'ko');
    await setLocale(p, 'en');
    assert.deepEqual(catalogs, [`${site.kit}i18n/en.json`]);
    // Not persisted from the URL; the choice is, and the parameter follows it.
    assert.equal(await p.evaluate(() => localStorage.getItem('kova-office-locale')), 'en');
    await p.locator('.kova-language-picker select').selectOption('ja');
    // The Japanese catalog is fetched now; the page follows when it arrives.
    await p.waitForFunction(() => document.querySelector('#s').textContent === '保存');
    assert.equal(new URL(p.url()).searchParams.get('lang'), 'ja');
    assert.equal(await p.evaluate(() => localStorage.getItem('kova-office-locale')), 'ja');
  });
});

test('a page following the browser starts in its language; one offering ko en ja does not start in Chinese', opts, async () => {
  for (const [locale, want, word] of [['ja-JP', 'ja', '保存'], ['zh-CN', 'en', 'Save']]) {
    const context = await site.browser.newContext({ locale });
    try {
      const p = await context.newPage();
      await p.goto(`${site.server.origin}/i18n-page.html`);
      await ready(p);
      await p.evaluate(() => localStorage.setItem('kova-office-locale', 'zh-CN'));
      await p.goto(`${site.server.origin}/i18n-browser.html`);
      await ready(p);
      await frames(p);
      assert.deepEqual([await p.evaluate(() => window.KovaI18n.locale), await text(p, '#s')], [want, word], locale);
      assert.deepEqual(Object.keys(await p.evaluate(() => window.KovaI18n.languages)), ['ko', 'en', 'ja']);
    } finally {
      await context.close();
    }
  }
});

test('another tab switching the language switches this one too', opts, async (t) => {
  await withPage(t, site, async (a) => {
    const b = await a.context().newPage();
    await a.goto(`${site.server.origin}/i18n-page.html`);
    await b.goto(`${site.server.origin}/i18n-page.html`);
    await ready(a);
    await ready(b);
    await setLocale(a, 'ja');
    await b.waitForFunction(() => window.KovaI18n.locale === 'ja');
    await frames(b);
    assert.equal(await text(b, '#btn'), '太字');
  });
});

test('frames follow their parent only; only the top window has a picker', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await p.goto(`${site.server.origin}/i18n-frames.html`);
    await ready(p);
    const child = p.frameLocator('#child');
    await child.locator('html:not([data-i18n-pending])').waitFor({ state: 'attached' });
    const childFrame = p.frames().find((f) => f.url().endsWith('/i18n-page.html'));
    const otherFrame = p.frames().find((f) => f.url().endsWith('/i18n-lazy.html'));
    await childFrame.waitForFunction(() => window.KovaI18n);
    await otherFrame.waitForFunction(() => window.KovaI18n);

    await otherFrame.evaluate(() => parent.frames[0].postMessage({ type: 'kova-office-locale', locale: 'en' }, '*'));
    await p.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.equal(await childFrame.evaluate(() => window.KovaI18n.locale), 'ko');

    await setLocale(p, 'ja');
    await childFrame.waitForFunction(() => window.KovaI18n.locale === 'ja');
    assert.equal(await childFrame.evaluate(() => document.querySelectorAll('.kova-language-picker').length), 0);
    assert.equal(await p.locator('body > .kova-language-picker.kova-language-floating').count(), 1);
  });
});

test('inside a mounted editor the runtime works on the instance only, with the editors\' catalogs', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await p.goto(`${site.server.origin}/i18n-scope.html`);
    await p.locator('html[data-ready]').waitFor({ state: 'attached' });
    await frames(p);
    const words = () => Promise.all(['#t-title', '#t-open', '#t-count', '#t-doc', '#outside'].map((s) => text(p, s)));
    assert.deepEqual(await words(), ['Save', 'Open', '3 items', '저장', '저장']);
    assert.equal(await p.locator('#t-title').getAttribute('title'), 'Save');
    assert.equal(await p.locator('.kova-language-picker').count(), 0);
    assert.equal(await p.evaluate(() => document.documentElement.lang), 'ko');
    await p.evaluate(() => window.handle.setLocale('ja'));
    await frames(p);
    assert.deepEqual(await words(), ['保存', '開く', '3 個', '저장', '저장']);
    assert.equal(await p.evaluate(() => window.handle.locale), 'ja');
  });
});
