// The route table and the suite pages generated from the one template.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { COMMON_KEYWORDS, PUBLISHER, ROUTES, ROUTE_KEYS, SITE_ORIGIN, routeOfPath } from '../../app/routes.js';
import { dropMissing, fillPage, suitePagesFrom } from '../../build/lib/pages.mjs';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const settings = { origin: SITE_ORIGIN, publisher: PUBLISHER };

test('the route table', () => {
  assert.deepEqual(ROUTE_KEYS, ['home', 'writer', 'spread', 'present', 'pdf']);
  assert.deepEqual(ROUTE_KEYS.map((k) => [ROUTES[k].path, ROUTES[k].file]), [
    ['/', 'index.html'],
    ['/writer', 'writer.html'],
    ['/spread', 'spread.html'],
    ['/present', 'present.html'],
    ['/pdf', 'pdf.html'],
  ]);
  assert.deepEqual(ROUTE_KEYS.map((k) => ROUTES[k].features.length), [9, 6, 5, 5, 6]);
  for (const k of ROUTE_KEYS) assert.ok(ROUTES[k].keywords.endsWith(COMMON_KEYWORDS.join(', ')), k);
  assert.equal(ROUTES.writer.title, 'KOVA Writer — 한글(HWP)·워드(DOCX) 문서 무료 온라인 편집 | KOVA Suite');
  assert.equal(ROUTES.pdf.h1, 'PDF에 서명하고, 합치고, 바로 고치세요');
});

test('the route of a path', () => {
  for (const [p, want] of [
    ['/', 'home'],
    ['/writer', 'writer'],
    ['/writer/', 'writer'],
    ['//present//x', 'present'],
    ['/pdf/deep/path', 'pdf'],
    ['/index.html', 'home'],
    ['/writer.html', 'home'],
    ['/home', 'home'],
    ['/Writer', 'home'],
    ['', 'home'],
  ]) {
    assert.equal(routeOfPath(p), want, p);
  }
});

test('five suite pages from the template, each with its own head and headline', async () => {
  const template = await readFile(path.join(WEB, 'index.html'), 'utf8');
  const present = new Set(['app/app.js', 'app/app.css', 'app-bridge.js']);
  const pages = suitePagesFrom(template, { routes: ROUTES, keys: ROUTE_KEYS, settings, has: (rel) => present.has(rel) });
  assert.deepEqual([...pages.keys()], ['index.html', 'writer.html', 'spread.html', 'present.html', 'pdf.html']);
  const names = { site: 'aaaaaaaaaa', editors: 'bbbbbbbbbb' };
  const bodies = [];
  for (const key of ROUTE_KEYS) {
    const r = ROUTES[key];
    const html = fillPage(r.file, pages.get(r.file).toString('utf8'), names);
    assert.doesNotMatch(html, /%[A-Z_]+%/, key);
    assert.ok(html.includes(`<title>${r.title}</title>`), key);
    assert.ok(html.includes(`<h1 id="hero-h">${r.h1}</h1>`), key);
    assert.ok(html.includes(`<link rel="canonical" href="${SITE_ORIGIN}${r.path}">`), key);
    // The bridge that exists stays first; optional files that do not exist are dropped.
    assert.ok(html.indexOf('<script src="/app-bridge.js"></script>') < html.indexOf('name="kova-editors"'), key);
    assert.doesNotMatch(html, /app-shell|device\.js|home\.css|favicon|data-optional/, key);
    const ld = JSON.parse(/<script type="application\/ld\+json">([\s\S]*?)<\/script>/.exec(html)[1]);
    const types = ld['@graph'].map((n) => n['@type']);
    assert.deepEqual(types, key === 'home' ? ['Organization', 'WebSite', 'WebApplication'] : ['Organization', 'WebSite', 'WebApplication', 'WebApplication', 'BreadcrumbList']);
    bodies.push(html.slice(html.indexOf('<body>')).replace(/<h1[\s\S]*?<\/p>/, ''));
  }
  assert.equal(new Set(bodies).size, 1, 'the pages differ only in head, headline and lead');
});

test('values are escaped where they are placed', () => {
  const routes = {
    home: {
      ...ROUTES.home,
      title: 'a <b> & "c"',
      h1: '<script>x</script>',
      desc: '</script><script>alert(1)</script>',
      features: ['<'],
    },
  };
  const html = suitePagesFrom('<title>%ROUTE_TITLE%</title>%ROUTE_META%<h1>%ROUTE_H1%</h1>', { routes, keys: ['home'], settings })
    .get('index.html')
    .toString();
  assert.ok(html.includes('<title>a &lt;b&gt; &amp; &quot;c&quot;</title>'));
  assert.ok(html.includes('<h1>&lt;script&gt;x&lt;/script&gt;</h1>'));
  assert.equal(html.match(/<script/g).length, 1, 'only the structured-data element is a script');
  assert.throws(() => suitePagesFrom('%ROUTE_NOPE%', { routes, keys: ['home'], settings }), /unknown token %ROUTE_NOPE%/);
});

test('optional tags follow the files of the build', () => {
  const html = '<script src="/x.js" data-optional></script>\n<link rel="stylesheet" href="%KOVA_SITE%app/y.css" data-optional>\n<p>';
  assert.equal(dropMissing(html, () => false), '<p>');
  assert.equal(dropMissing(html, (rel) => rel === 'app/y.css'), '<link rel="stylesheet" href="%KOVA_SITE%app/y.css">\n<p>');
});
