// The site's own pages at build time, the header's address helpers and the device detector.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { test } from 'node:test';
import { SITE_PAGES, siteFooter, siteHeader, sitePageFrom, sitePageMeta } from '../../build/lib/pages.mjs';
import { DOWNLOADS, PUBLISHER, SITE_ORIGIN } from '../../app/routes.js';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const settings = { origin: SITE_ORIGIN, publisher: PUBLISHER, downloads: DOWNLOADS };

// site-head.js reads the page's theme kit when it loads.
globalThis.window ??= {};
const head = await import('../../app/site-head.js');

const ldOf = (html) => JSON.parse(/<script type="application\/ld\+json">([\s\S]*?)<\/script>/.exec(html)[1]);
const metaOf = (html, key) => new RegExp(`<meta (?:name|property)="${key}" content="([^"]*)">`).exec(html)?.[1] ?? null;

test('every site page source is filled into a full page', async () => {
  for (const [file, page] of Object.entries(SITE_PAGES)) {
    const source = await readFile(path.join(WEB, file), 'utf8');
    const html = sitePageFrom(file, source, { settings, has: () => false });
    assert.doesNotMatch(html, /%SITE_/, file);
    assert.match(html, /<html lang="ko" data-product="web-page" data-skin="simple" data-i18n-languages="ko en ja" data-i18n-default="browser">/, file);
    assert.match(html, /<header id="gh" class="gh" data-i18n-context="web-head">/, file);
    assert.match(html, /<footer class="site-foot" data-i18n-context="web-foot">/, file);
    assert.match(html, new RegExp(`<link rel="canonical" href="${SITE_ORIGIN}${page.path}">`), file);
    assert.doesNotMatch(html, /data-optional|favicon\.svg/, `${file}: missing icons are dropped`);
    assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)(?![^>]*application\/ld\+json)[^>]*>/, `${file}: no inline script runs under the page policy`);
  }
});

test('head metadata and structured data of the site pages', () => {
  const dl = sitePageMeta('download.html', settings);
  assert.equal(metaOf(dl, 'robots'), 'index, follow');
  assert.ok(metaOf(dl, 'keywords'));
  assert.ok(metaOf(dl, 'og:description'));
  assert.equal(metaOf(dl, 'og:image'), `${SITE_ORIGIN}/icons/og.png`);
  const graph = ldOf(dl)['@graph'];
  assert.deepEqual(graph.slice(0, 4).map((n) => n['@type']), ['Organization', 'WebSite', 'WebPage', 'BreadcrumbList']);
  assert.deepEqual(graph.slice(4).map((n) => n.operatingSystem), DOWNLOADS.map((d) => d.system));
  assert.deepEqual(graph[3].itemListElement.map((i) => i.item), [`${SITE_ORIGIN}/`, `${SITE_ORIGIN}/download`]);

  const privacy = sitePageMeta('privacy.html', settings);
  assert.equal(metaOf(privacy, 'keywords'), null);
  assert.equal(metaOf(privacy, 'og:description'), null);
  assert.equal(ldOf(privacy)['@graph'].length, 4);
  assert.equal(ldOf(privacy)['@graph'][2].inLanguage, 'ko-KR');
});

test('the header and footer markup', () => {
  const h = siteHeader();
  assert.deepEqual([...h.matchAll(/data-go="(\w+)"/g)].map((m) => m[1]), ['home', 'writer', 'spread', 'present', 'pdf']);
  assert.deepEqual([...h.matchAll(/data-lang="(\w+)"/g)].map((m) => m[1]), ['ko', 'en', 'ja']);
  assert.match(h, /<a class="gh-dl" href="\/download" data-dl-link>다운로드<\/a>/);
  assert.match(h, /data-lang-pop role="listbox"[^>]*hidden/);
  const f = siteFooter({ ...PUBLISHER, legalName: 'A <b>&"' });
  assert.match(f, /A &lt;b&gt;&amp;&quot;/, 'the publisher record is escaped');
  assert.deepEqual([...f.matchAll(/<a href="(\/\w+)"/g)].map((m) => m[1]), ['/terms', '/privacy', '/licenses']);
});

test('the web manifest', async () => {
  const m = JSON.parse(await readFile(path.join(WEB, 'site.webmanifest'), 'utf8'));
  assert.equal(m.name, 'KOVA Suite');
  assert.equal(m.start_url, '/');
  assert.equal(m.display, 'standalone');
  assert.deepEqual(m.icons.filter((i) => i.purpose === 'maskable').map((i) => i.sizes), ['192x192', '512x512']);
  assert.deepEqual(m.icons.at(-1), { src: '/favicon.svg', sizes: 'any', type: 'image/svg+xml' });
});

test('site links and their localised addresses', () => {
  const o = 'https://example.test';
  const cases = [
    ['/', true],
    ['/privacy', true],
    ['/download#win', true],
    ['/writer?new=1', true],
    ['/notices/x.txt', false],
    ['//evil.test/privacy', false],
    ['https://example.test/terms', false],
    ['/terms.html', false],
  ];
  for (const [href, want] of cases) assert.equal(head.isSiteLink(href, o), want, href);
  assert.equal(head.localised('/terms#a', 'ja', o), '/terms?lang=ja#a');
  assert.equal(head.localised('/writer?new=1&lang=en', null, o), '/writer?new=1');
  assert.equal(head.localised('/?lang=en', 'ko', o), '/?lang=ko');
  assert.deepEqual(['ko', 'en-US', 'ja', 'zh-CN', undefined].map(head.codeOf), ['KOR', 'ENG', 'JPN', 'KOR', 'KOR']);
  assert.match(head.modeIcon('dark', 'x'), /^<svg class="x" viewBox="0 0 24 24"[^>]*aria-hidden="true">/);
  assert.equal(head.modeIcon('other'), head.modeIcon('light'));
});

test('the device detector', async () => {
  const code = await readFile(path.join(WEB, 'app/device.js'), 'utf8');
  const run = (navigator) => {
    const attrs = {};
    vm.runInNewContext(code, { navigator, document: { documentElement: { setAttribute: (k, v) => (attrs[k] = v) } } });
    return attrs['data-device'] ?? null;
  };
  const cases = [
    [{ userAgent: 'Mozilla/5.0 (Linux; Android 14)', platform: 'Linux armv8l' }, 'android'],
    [{ userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', platform: 'iPhone' }, 'ios'],
    [{ userAgent: 'Mozilla/5.0 (Macintosh)', platform: 'MacIntel', maxTouchPoints: 5 }, 'ios'],
    [{ userAgent: 'Mozilla/5.0 (Macintosh)', platform: 'MacIntel', maxTouchPoints: 1 }, 'mac'],
    [{ userAgent: 'x', userAgentData: { platform: 'macOS' }, platform: 'Win32' }, 'mac'],
    [{ userAgent: 'Mozilla/5.0 (Windows NT 10.0)', platform: '' }, 'win'],
    [{ userAgent: 'Mozilla/5.0 (X11; Linux x86_64)', platform: 'Linux x86_64' }, null],
  ];
  for (const [nav, want] of cases) assert.equal(run(nav), want, JSON.stringify(nav));
});

test('every icon the manifest and the page heads name is there, at the size it is named with', async () => {
  const { existsSync, readFileSync } = await import('node:fs');
  const m = JSON.parse(await readFile(path.join(WEB, 'site.webmanifest'), 'utf8'));
  const named = m.icons.map((i) => [i.src, i.sizes]);
  const page = sitePageMeta('terms.html', { origin: 'https://example.test', publisher: PUBLISHER });
  const index = await readFile(path.join(WEB, 'index.html'), 'utf8');
  for (const [, src] of `${page}\n${index}`.matchAll(/(?:href|content)="(?:https:\/\/example\.test|%ROUTE_ORIGIN%)?(\/(?:favicon\.svg|icons\/[\w.-]+))"/g)) named.push([src, 'any']);
  named.push(['/icons/og.png', '1200x630']);
  for (const [src, sizes] of named) {
    const file = path.join(WEB, ...src.split('/'));
    assert.ok(existsSync(file), `${src} is missing`);
    if (sizes === 'any') continue;
    const png = readFileSync(file);
    assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, sizes, `${src} is not ${sizes}`);
  }
});

test('the footer\'s copyright line ends the publisher\'s name with one full stop', () => {
  for (const [legalName, want] of [['Veltrima Inc.', '© <span data-i18n-ignore>Veltrima Inc.</span> 모든 권리 보유.'], ['Veltrima', '© <span data-i18n-ignore>Veltrima.</span> 모든 권리 보유.']]) {
    assert.ok(siteFooter({ ...PUBLISHER, legalName }).includes(want), legalName);
  }
});
