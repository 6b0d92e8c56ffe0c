// The public site's own pages: the legal pages under the page policy with the site header and
// footer, the download page's order by the visitor's platform and its release log, and the
// legal pages opened from the app home's settings sheet.
import assert from 'node:assert/strict';
import { cp } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { PAGE_POLICY } from '../support/policy.mjs';
import { startServer } from '../support/server.mjs';
import { SERVED as served, servedTree, useSite } from '../support/site.mjs';
import { prepare } from './bridge-site.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));

const LEGAL = [
  ['/privacy.html', '개인정보 처리방침'],
  ['/terms.html', '이용 약관'],
  ['/licenses.html', '오픈 소스 라이선스'],
];

const site = useSite((root) => {
  assert.ok(existsSync(path.join(served, 'privacy.html')), `no built site pages at ${served}: build web_build first`);
  return servedTree(root);
});

// The visitor starts in Korean unless a language was chosen (the browser's own would be English).
const korean = (page) =>
  page.addInitScript(() => {
    if (!localStorage.getItem('kova-office-locale')) localStorage.setItem('kova-office-locale', 'ko');
  });

/** Runs fn in a page whose navigator reports the given user agent, platform and touch points. */
async function withDevice(t, device, fn) {
  await withPage(t, site, async (page) => {
    await korean(page);
    if (device) {
      await page.addInitScript(({ ua, platform, touch }) => {
        Object.defineProperty(Navigator.prototype, 'userAgent', { get: () => ua });
        Object.defineProperty(Navigator.prototype, 'platform', { get: () => platform });
        Object.defineProperty(Navigator.prototype, 'maxTouchPoints', { get: () => touch });
        Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => undefined });
      }, device);
    }
    await fn(page);
  });
}

test('the legal pages load under the page policy with the site header and footer', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await korean(page);
    for (const [address, title] of LEGAL) {
      for (const at of [address, address.replace(/\.html$/, '')]) {
        const res = await page.goto(`${site.server.origin}${at}`);
        assert.equal(res.status(), 200, at);
        assert.equal(res.headers()['content-security-policy'], PAGE_POLICY, at);
        assert.equal(await page.locator('main#content.page h1').textContent(), title, at);
        assert.equal(await page.locator('.crumbs span:last-child').textContent(), title, at);
        await page.locator('#gh [data-lang-code]').filter({ hasText: 'KOR' }).waitFor();
        await page.locator('#gh [data-theme-toggle] .ico svg').waitFor();
        await page.locator('#gh [data-logo] svg').waitFor();
        assert.equal(await page.locator('.site-foot .sf-links a').count(), 3, at);
        assert.equal(await page.locator('#gh [data-dl-link]').isVisible(), true, 'the download link shows on the web');
        const ld = JSON.parse(await page.locator('script[type="application/ld+json"]').textContent());
        assert.deepEqual(ld['@graph'].map((n) => n['@type']), ['Organization', 'WebSite', 'WebPage', 'BreadcrumbList'], at);
      }
    }
    await page.goto(`${site.server.origin}/terms`);
    assert.equal(await page.locator('.page-sections > li').count(), 10, 'the terms have ten articles');
    await page.goto(`${site.server.origin}/privacy`);
    assert.equal(await page.locator('.page-sections > li').count(), 11);

    // Inside the program no link leads to the download page.
    await page.evaluate(() => document.documentElement.classList.add('kova-app'));
    assert.equal(await page.locator('#gh [data-dl-link]').isVisible(), false);
    assert.equal(await page.locator('#gh').isVisible(), true, 'a legal page keeps its header in the program');
  });
});

test('the header: theme cycle, language list and links that keep the lang parameter', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await korean(page);
    await page.goto(`${site.server.origin}/terms.html`);
    const theme = page.locator('#gh [data-theme-toggle]');
    await page.waitForFunction(() => document.querySelector('#gh [data-theme-toggle]').title === '라이트 테마');
    const seen = [];
    for (let i = 0; i < 3; i++) {
      await theme.click();
      seen.push([await theme.getAttribute('title'), await page.evaluate(() => JSON.parse(localStorage.getItem('kova-office-theme')).mode)]);
    }
    assert.deepEqual(seen, [['다크 테마', 'dark'], ['시스템 테마', 'system'], ['라이트 테마', 'light']]);

    // Without a lang parameter the site links carry none, even after a change of language.
    await page.locator('#gh [data-lang-btn]').click();
    assert.equal(await page.locator('#gh [data-lang-pop]').isVisible(), true);
    await page.locator('#gh [data-lang="en"]').click();
    await page.locator('#gh [data-lang-code]').filter({ hasText: 'ENG' }).waitFor();
    assert.equal(await page.locator('#gh [data-lang-pop]').isVisible(), false);
    assert.equal(await page.locator('.site-foot a[href^="/privacy"]').getAttribute('href'), '/privacy');
    assert.equal(await page.locator('meta[property="og:locale"]').getAttribute('content'), 'en_US');
    await page.waitForFunction(() => document.querySelector('main h1').textContent === 'Terms of use');
    assert.equal(await page.locator('meta[name="description"]').getAttribute('content'), 'The terms of use of the KOVA Suite web office and apps.');

    // With one, every site link follows the current language.
    await page.goto(`${site.server.origin}/privacy.html?lang=ja`);
    await page.locator('#gh [data-lang-code]').filter({ hasText: 'JPN' }).waitFor();
    assert.equal(await page.locator('.site-foot a[href^="/terms"]').getAttribute('href'), '/terms?lang=ja');
    assert.equal(await page.locator('#gh a[data-go="writer"]').getAttribute('href'), '/writer?lang=ja');
    await page.locator('#gh [data-lang-btn]').click();
    await page.locator('#gh [data-lang="ko"]').click();
    await page.locator('#gh [data-lang-code]').filter({ hasText: 'KOR' }).waitFor();
    assert.equal(await page.locator('.site-foot a[href^="/terms"]').getAttribute('href'), '/terms?lang=ko');
    assert.equal(await page.locator('a[href^="mailto:"]').count(), 1, 'other links are left alone');

    // The search button of a legal page goes to the home's palette.
    await page.locator('#gh [data-search-open]').click();
    await page.waitForURL(/\/\?lang=ko#search$/);
  });
});

test('the download page puts the visitor\'s platform first', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const cases = [
    ['Windows', { ua: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', platform: 'Win32', touch: 0 }, 'win', ['desktop', 'mobile'], ['win', 'mac']],
    ['Mac', { ua: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', platform: 'MacIntel', touch: 0 }, 'mac', ['desktop', 'mobile'], ['mac', 'win']],
    ['iPad as a Mac', { ua: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', platform: 'MacIntel', touch: 5 }, 'ios', ['mobile', 'desktop'], ['win', 'mac']],
    ['Android', { ua: 'Mozilla/5.0 (Linux; Android 14; Pixel 8)', platform: 'Linux armv8l', touch: 5 }, 'android', ['mobile', 'desktop'], ['win', 'mac']],
    ['unknown', { ua: 'Mozilla/5.0 (X11; Linux x86_64)', platform: 'Linux x86_64', touch: 0 }, null, ['desktop', 'mobile'], ['win', 'mac']],
  ];
  for (const [name, device, os, groups, steps] of cases) {
    await t.test(name, async (tt) => {
      await withDevice(tt, device, async (page) => {
        await page.goto(`${site.server.origin}/download`);
        await page.locator('.rel-new').waitFor();
        assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-device')), os);
        assert.deepEqual(await page.locator('.dl-os-group').evaluateAll((g) => g.map((e) => e.dataset.kind)), groups);
        assert.deepEqual(await page.locator('.dl-steps-col').evaluateAll((c) => c.map((e) => e.dataset.os)), steps);
        const you = await page.locator('.is-you').evaluateAll((els) => els.map((e) => `${e.className.split(' ')[0]}:${e.dataset.os}`));
        if (!os) assert.deepEqual(you, []);
        else {
          assert.equal(await page.locator('.dl-os-group').first().locator('.dl-os-card').first().getAttribute('data-os'), os);
          assert.equal(await page.locator(`.dl-os-card[data-os="${os}"] .dl-you`).isVisible(), true);
          assert.ok(you.includes(`dl-os-card:${os}`), you.join());
        }
      });
    });
  }
});

test('the download page: release log, gallery and sample pictures', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await korean(page);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.goto(`${site.server.origin}/download.html`);
    await page.locator('.rel-new').waitFor();
    // Six releases: the sixth folds, the newest is marked.
    assert.equal(await page.locator('#dl-log .rel').first().locator('.rel-v b + .rel-new').textContent(), '최신');
    assert.equal(await page.locator('#dl-log .rel.is-old').count(), 1);
    assert.equal(await page.locator('#dl-log .rel.is-old').isVisible(), false);
    const more = page.locator('#dl-log > .rel-more');
    assert.equal(await page.locator('#dl-log > :last-child').evaluate((e) => e.classList.contains('rel-more')), true);
    assert.equal(await more.locator('.lbl').textContent(), '이전 버전 1개 더 보기');
    assert.match(await more.locator('.rel-range').textContent(), /^1\.0\.0–1\.0\.0 · 2026년 3월 31일$/);
    await more.locator('.rel-tg').click();
    assert.equal(await page.locator('#dl-log .rel.is-old').isVisible(), true);
    assert.equal(await more.locator('.lbl').textContent(), '이전 버전 접기');
    assert.equal(await more.locator('.rel-tg').getAttribute('aria-expanded'), 'true');

    // The gallery: a button shows its scene and only it is pressed.
    await page.locator('.dlx-list [data-scene="3"]').click();
    assert.deepEqual(await page.locator('.dlx-list [data-scene]').evaluateAll((b) => b.map((e) => e.getAttribute('aria-pressed'))), ['false', 'false', 'false', 'true', 'false', 'false']);
    assert.equal(await page.locator('.dlx-scene img.on').getAttribute('src').then((s) => s.endsWith('dlx-3.svg')), true);
    assert.equal(await page.locator('.dlx-scene .sample-stage.on').getAttribute('data-stage'), 'drop');

    // Korean: pictures; Japanese: the translated mock-ups and the dates in Japanese.
    assert.equal(await page.locator('img.dlh-dev').isVisible(), true);
    assert.equal(await page.locator('.dlh-dev.sample-devices').isVisible(), false);
    await page.evaluate(() => window.KovaI18n.setLocale('ja'));
    await page.waitForFunction(() => document.querySelector('#dl-log time').textContent === '2026年12月1日');
    assert.equal(await page.locator('img.dlh-dev').isVisible(), false);
    assert.equal(await page.locator('.dlh-dev.sample-devices').isVisible(), true);
    await page.waitForFunction(() => document.querySelector('.dlh-dev.sample-devices .sm-list > b').textContent !== '최근 문서');
    // The phone mock-up: its button on one line and nothing past its edge.
    const phone = await page.locator('.dlh-dev.sample-devices .sm-phone').evaluate((box) => {
      const edge = box.getBoundingClientRect().right - parseFloat(getComputedStyle(box).paddingRight);
      const range = document.createRange();
      range.selectNodeContents(box.querySelector('.sm-btn'));
      const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
      const past = [...box.querySelectorAll('.sm-head > *, .sm-tile, .sm-tile > *, .sm-row > *')]
        .filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > edge + 0.5)
        .map((e) => e.textContent);
      return { lines, past };
    });
    assert.deepEqual(phone, { lines: 1, past: [] });
    assert.equal(await more.locator('.lbl').textContent(), '以前のバージョンを折りたたむ');
    await page.evaluate(() => window.KovaI18n.setLocale('ko'));
    await page.waitForFunction(() => document.querySelector('#dl-log time').textContent === '2026년 12월 1일');
  });
});

test('the settings sheet opens the legal pages in the overlay', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  // The app home's test site with the built site pages laid over its fixtures, on a server of its own.
  const root = path.join(site.root, 'home');
  await cp(path.join(HERE, 'bridge-fixtures'), root, { recursive: true });
  await cp(path.join(HERE, 'appshell-fixtures'), root, { recursive: true });
  await cp(served, root, { recursive: true, filter: (src) => !src.includes(`${path.sep}editors${path.sep}`) });
  const shell = await startServer({ root });
  t.after(() => shell.close());
  await withPage(t, { browser: site.browser, server: shell }, async (page) => {
    await korean(page);
    await prepare(page, {});
    await page.goto(`${shell.origin}/home.html`);
    await page.waitForFunction(() => window.KovaAppShell && document.getElementById('kova-wc'));
    for (const [address, title] of LEGAL) {
      await page.locator('[data-ah=settings]').click();
      await page.locator(`[data-ah-page="${address}"]`).click();
      const overlay = page.locator('#kova-app-popup');
      await overlay.waitFor();
      assert.equal(await overlay.getAttribute('src'), `${shell.origin}${address}`);
      const frame = page.frameLocator('#kova-app-popup');
      assert.equal(await frame.locator('main h1').textContent(), title);
      await frame.locator('#gh [data-logo] svg').waitFor();
      const inApp = await frame.locator('html').evaluate((h) => h.classList.contains('kova-app'));
      if (inApp) assert.equal(await frame.locator('#gh [data-dl-link]').isVisible(), false, 'no download link in the program');
      await page.goBack();
      await overlay.waitFor({ state: 'detached' });
    }
  });
});

test('the home\'s questions, app links and footer, hidden inside the program', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await korean(page);
    await page.goto(`${site.server.origin}/`);
    await page.locator('html[data-kova-app="ready"]').waitFor();
    assert.equal(await page.locator('#faq details').count(), 7);
    assert.deepEqual(await page.locator('#faq details').evaluateAll((d) => d.map((e) => e.open)), [true, false, false, false, false, false, false]);
    const ld = JSON.parse(await page.locator('script[type="application/ld+json"]').textContent());
    const faq = ld['@graph'].find((n) => n['@type'] === 'FAQPage');
    assert.equal(faq.mainEntity.length, 7);
    assert.equal(faq.mainEntity[0].name, await page.locator('#faq summary').first().textContent());
    assert.deepEqual(await page.locator('.cta [data-os]').evaluateAll((a) => a.map((e) => e.dataset.os)), ['win mac', 'android', 'ios']);
    assert.equal(await page.locator('.site-foot').isVisible(), true);
    await page.evaluate(() => document.documentElement.classList.add('kova-app'));
    for (const sel of ['#faq', '.cta', '.go-apps', '.site-foot']) assert.equal(await page.locator(sel).isVisible(), false, sel);
  });
});

// At a phone's width the home's editor window and its tab row fit, and no short label (the drop
// box's "설치 없음", "No sign-up") breaks inside a word: they used to run 50 px past the edge.
test('the home fits a phone\'s width in Korean and English', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  for (const lang of ['ko', 'en']) {
    await withPage(t, site, async (page) => {
      await page.addInitScript((l) => localStorage.setItem('kova-office-locale', l), lang);
      await page.setViewportSize({ width: 390, height: 844 });
      await page.goto(`${site.server.origin}/`);
      await page.locator('html[data-kova-app="ready"]').waitFor();
      await page.waitForFunction((l) => document.documentElement.lang === l, lang);
      const seen = await page.evaluate(() => {
        const past = [...document.querySelectorAll('body *')]
          .filter((e) => e.getClientRects().length && !e.closest('[aria-hidden="true"].hero-art') && e.getBoundingClientRect().right > innerWidth + 1)
          .map((e) => `${e.tagName}.${e.className} ${Math.round(e.getBoundingClientRect().right)}`);
        const broken = [];
        for (const li of document.querySelectorAll('.drop-checks li, .ed-bar button, .ed-tabs button')) {
          for (const m of li.textContent.matchAll(/\S+/g)) {
            const walker = document.createTreeWalker(li, NodeFilter.SHOW_TEXT);
            for (let n = walker.nextNode(); n; n = walker.nextNode()) {
              const at = n.textContent.indexOf(m[0]);
              if (at < 0) continue;
              const range = document.createRange();
              range.setStart(n, at);
              range.setEnd(n, at + m[0].length);
              if (new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size > 1) broken.push(m[0]);
            }
          }
        }
        return { wide: document.scrollingElement.scrollWidth, past, broken };
      });
      assert.deepEqual(seen, { wide: 390, past: [], broken: [] }, lang);
    });
  }
});

test('the home\'s formats list follows the format table; what\'s new scrolls to it and opens the picker', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const { RAILS, FAMILIES, acceptFor } = await import('../../app/formats.js');
  const extsOf = (rail) => FAMILIES.filter((f) => rail === undefined || f.rail === rail).flatMap((f) => [...f.keep, ...f.convert]);
  await withPage(t, site, async (page) => {
    await korean(page);
    await page.goto(`${site.server.origin}/`);
    await page.locator('html[data-kova-app="ready"]').waitFor();
    const list = page.locator('#formats .fmt-groups');
    assert.equal(await page.locator('#formats [data-home-total]').textContent(), String(extsOf().length));
    assert.deepEqual(
      await list.locator('.fmt-group').evaluateAll((g) => g.map((e) => [e.dataset.rail, e.querySelector('.fmt-count').textContent, e.querySelectorAll('.fmt-chip').length])),
      RAILS.map((r) => [r.id, String(extsOf(r.id).length), extsOf(r.id).length]),
    );
    const converted = new Set(FAMILIES.flatMap((f) => f.convert));
    const chips = await list.locator('.fmt-chip').evaluateAll((c) => c.map((e) => [e.dataset.ext, e.classList.contains('cv')]));
    assert.deepEqual(chips, extsOf().map((e) => [e, converted.has(e)]));
    assert.equal(await list.locator('.fmt-chip.cv[data-ext="doc"]').count(), 1, 'doc opens as a converted copy');
    assert.equal(await list.locator('.fmt-chip.cv[data-ext="docx"]').count(), 0);

    // The news link scrolls the formats list into view without changing the address.
    const link = page.locator('#whats-new a[data-scroll][href="#formats"]');
    await link.scrollIntoViewIfNeeded();
    const offset = () => page.evaluate(() => {
      const el = document.getElementById('formats');
      return el.getBoundingClientRect().top - parseFloat(getComputedStyle(el).scrollMarginTop || '0');
    });
    assert.ok(Math.abs(await offset()) > 50, 'the list starts away from the top');
    await link.click();
    await page.waitForFunction(() => {
      const el = document.getElementById('formats');
      return Math.abs(el.getBoundingClientRect().top - parseFloat(getComputedStyle(el).scrollMarginTop || '0')) < 4;
    });
    assert.equal(new URL(page.url()).hash, '');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'formats');

    // A news button opens the picker filtered to its engine.
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('#whats-new [data-pick="md"]').click()]);
    assert.equal(chooser.isMultiple(), true);
    assert.equal(await page.locator('#file-input').getAttribute('accept'), acceptFor('md'));

    // Nothing of it is seen inside the program.
    await page.evaluate(() => document.documentElement.classList.add('kova-app'));
    for (const sel of ['#formats', '#whats-new']) assert.equal(await page.locator(sel).isVisible(), false, sel);
  });
});
