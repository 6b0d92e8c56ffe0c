import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { fillHome } from './home-formats.mjs';

// Root files name the versioned layers through tokens that the build fills in:
// %KOVA_SITE% → "/v/<site build>/", %KOVA_EDITORS% → "/v/<editors build>/editors/", and the bare
// names %KOVA_SITE_BUILD% and %KOVA_EDITORS_BUILD% (the remote-asset manifest names the latter).

/** Root files that may hold tokens. */
export const TEMPLATED = /^[^/]+\.(html|json|webmanifest)$/;

/** Pages that mount editors and so must tell the shell where the editors are. */
export const EDITOR_PAGES = ['index.html', 'writer.html', 'spread.html', 'present.html', 'pdf.html'];

export function layerPaths(names) {
  return { site: `/v/${names.site}/`, editors: `/v/${names.editors}/editors/` };
}

/** Fills the tokens of one root page; an unknown token is an error. */
export function fillPage(rel, text, names) {
  const paths = layerPaths(names);
  const values = {
    KOVA_SITE: paths.site,
    KOVA_EDITORS: paths.editors,
    KOVA_SITE_BUILD: names.site,
    KOVA_EDITORS_BUILD: names.editors,
  };
  const out = text.replace(/%([A-Z_]+)%/g, (whole, token) => {
    if (!token.startsWith('KOVA_')) return whole;
    if (!Object.hasOwn(values, token)) throw new Error(`${rel}: unknown token ${whole}`);
    return values[token];
  });
  if (EDITOR_PAGES.includes(rel)) {
    const meta = /<meta\s+name="kova-editors"\s+content="([^"]*)"\s*\/?>/i.exec(out);
    if (!meta || meta[1] !== paths.editors) {
      throw new Error(`${rel}: needs <meta name="kova-editors" content="%KOVA_EDITORS%">`);
    }
  }
  return out;
}

// The suite pages: index.html is the one template of all five. Each route of the route table
// fills in its title, head metadata (description, keywords, canonical address, link previews,
// structured data), headline and lead; tags marked data-optional are dropped when the file they
// load is not part of the build (scripts that other layers add later).

/** The template's route tokens; a page with none of them is not the suite template. */
export const SUITE_TEMPLATE = 'index.html';
const ROUTE_TOKEN = /%ROUTE_([A-Z0-9]+)%/g;

const escHtml = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
// JSON inside a script element: "<" can never close the element.
const ldJson = (v) => JSON.stringify(v, null, 1).replace(/</g, '\\u003c');

function structuredData(key, routes, { origin, publisher, faq = [] }) {
  const home = routes.home;
  const r = routes[key];
  const org = {
    '@type': 'Organization',
    '@id': `${origin}/#org`,
    name: publisher.name,
    legalName: publisher.legalName,
    url: `${origin}/`,
    email: publisher.email,
    telephone: publisher.telephone,
    address: publisher.address,
  };
  const site = {
    '@type': 'WebSite',
    '@id': `${origin}/#website`,
    name: 'KOVA Suite',
    url: `${origin}/`,
    inLanguage: ['ko-KR', 'en', 'ja'],
    publisher: { '@id': `${origin}/#org` },
  };
  const app = {
    '@type': 'WebApplication',
    '@id': `${origin}/#app`,
    name: 'KOVA Suite',
    url: `${origin}/`,
    description: home.desc,
    featureList: [...home.features],
    applicationCategory: 'BusinessApplication',
    applicationSubCategory: '오피스 제품군',
    operatingSystem: 'Windows, macOS, Linux, ChromeOS (웹 브라우저)',
    browserRequirements: '최신 Chrome, Edge, Safari 또는 Firefox가 필요합니다.',
    isAccessibleForFree: true,
    offers: { '@type': 'Offer', price: '0', priceCurrency: 'KRW' },
    image: `${origin}/icons/og.png`,
    publisher: { '@id': `${origin}/#org` },
  };
  const graph = [org, site, app];
  if (key === 'home' && faq.length > 0) {
    graph.push({
      '@type': 'FAQPage',
      '@id': `${origin}/#faq`,
      mainEntity: faq.map(({ q, a }) => ({ '@type': 'Question', name: q, acceptedAnswer: { '@type': 'Answer', text: a } })),
    });
  }
  if (key !== 'home') {
    graph.push(
      {
        '@type': 'WebApplication',
        '@id': `${origin}${r.path}#app`,
        name: r.name,
        url: `${origin}${r.path}`,
        description: r.desc,
        featureList: [...r.features],
        applicationCategory: 'BusinessApplication',
        applicationSubCategory: '문서 편집기',
        operatingSystem: 'Windows, macOS, Linux, ChromeOS (웹 브라우저)',
        isAccessibleForFree: true,
        offers: { '@type': 'Offer', price: '0', priceCurrency: 'KRW' },
        isPartOf: { '@id': `${origin}/#app` },
      },
      {
        '@type': 'BreadcrumbList',
        itemListElement: [
          { '@type': 'ListItem', position: 1, name: 'KOVA Suite', item: `${origin}/` },
          { '@type': 'ListItem', position: 2, name: r.name, item: `${origin}${r.path}` },
        ],
      },
    );
  }
  return { '@context': 'https://schema.org', '@graph': graph };
}

/** The head metadata of one route's page. */
export function routeMeta(key, routes, settings) {
  const r = routes[key];
  const { origin, publisher } = settings;
  const url = `${origin}${r.path}`;
  const image = `${origin}/icons/og.png`;
  const meta = (attr, name, content) => `<meta ${attr}="${name}" content="${escHtml(content)}">`;
  return [
    meta('name', 'description', r.desc),
    meta('name', 'keywords', r.keywords),
    meta('name', 'application-name', 'KOVA Suite'),
    meta('name', 'author', publisher.name),
    meta('name', 'robots', 'index, follow, max-image-preview:large'),
    '<meta name="theme-color" media="(prefers-color-scheme: light)" content="#ffffff">',
    '<meta name="theme-color" media="(prefers-color-scheme: dark)" content="#141417">',
    `<link rel="canonical" href="${escHtml(url)}">`,
    meta('property', 'og:type', 'website'),
    meta('property', 'og:site_name', 'KOVA Suite'),
    meta('property', 'og:locale', 'ko_KR'),
    meta('property', 'og:title', r.title),
    meta('property', 'og:description', r.desc),
    meta('property', 'og:url', url),
    meta('property', 'og:image', image),
    meta('property', 'og:image:width', '1200'),
    meta('property', 'og:image:height', '630'),
    meta('property', 'og:image:alt', r.name),
    meta('name', 'twitter:card', 'summary_large_image'),
    meta('name', 'twitter:title', r.title),
    meta('name', 'twitter:description', r.desc),
    meta('name', 'twitter:image', image),
    // Icons and the web manifest are linked once the site's files carry them.
    '<link rel="icon" href="/favicon.svg" type="image/svg+xml" data-optional>',
    '<link rel="icon" href="/icons/suite-32.png" sizes="32x32" type="image/png" data-optional>',
    '<link rel="apple-touch-icon" href="/icons/apple-touch-icon.png" data-optional>',
    '<link rel="manifest" href="/site.webmanifest" data-optional>',
    `<script type="application/ld+json">${ldJson(structuredData(key, routes, settings))}</script>`,
  ].join('\n');
}

/** The plan path a tag's address names ("/x.js" → "x.js", "%KOVA_SITE%app/x.js" → "app/x.js"). */
function planPath(address) {
  return address.replace(/^%KOVA_SITE%/, '').replace(/^\//, '');
}

/** Drops data-optional tags whose file is missing, and the marker from the others. */
export function dropMissing(html, has) {
  return html.replace(/<(script|link)\b([^>]*?)\sdata-optional\b([^>]*)>(<\/script>)?(\n?)/g, (whole, tag, before, after, close = '', nl = '') => {
    const attrs = `${before}${after}`;
    const address = /\s(?:src|href)="([^"]*)"/.exec(attrs)?.[1];
    if (!address || !has(planPath(address))) return '';
    return `<${tag}${before}${after}>${close}${nl}`;
  });
}

/** The FAQ section's questions, each a disclosure element, the first one open. */
export function faqMarkup(faq) {
  return faq.map(({ q, a }, i) => `<details${i === 0 ? ' open' : ''}><summary>${escHtml(q)}</summary><p>${escHtml(a)}</p></details>`).join('\n');
}

/** One page per route from the template text. */
export function suitePagesFrom(template, { routes, keys = Object.keys(routes), settings, has = () => true }) {
  const pages = new Map();
  for (const key of keys) {
    const r = routes[key];
    const values = {
      TITLE: escHtml(r.title),
      META: routeMeta(key, routes, settings),
      H1: escHtml(r.h1),
      LEAD: escHtml(r.lead),
      FAQ: () => faqMarkup(settings.faq ?? []),
      FOOT: () => siteFooter(settings.publisher),
    };
    let html = template.replace(ROUTE_TOKEN, (whole, token) => {
      if (!Object.hasOwn(values, token)) throw new Error(`${SUITE_TEMPLATE}: unknown token ${whole}`);
      return typeof values[token] === 'function' ? values[token]() : values[token];
    });
    html = dropMissing(html, has);
    pages.set(r.file, Buffer.from(html, 'utf8'));
  }
  return pages;
}

/**
 * The suite pages for the build plan (path → bytes): empty when the plan's index.html has no
 * route tokens. The route table is read from the source tree's app/routes.js.
 */
export async function suitePages(plan, src) {
  const site = await sitePages(plan, src);
  const source = plan.get(SUITE_TEMPLATE)?.toString('utf8');
  if (!source || !/%ROUTE_[A-Z0-9]+%/.test(source)) return site;
  const template = await fillHome(source, src);
  const mod = await import(pathToFileURL(path.join(src, 'app', 'routes.js')).href);
  const pages = suitePagesFrom(template, {
    routes: mod.ROUTES,
    keys: mod.ROUTE_KEYS,
    settings: { origin: mod.SITE_ORIGIN, publisher: mod.PUBLISHER, faq: mod.FAQ ?? [] },
    has: (rel) => plan.has(rel),
  });
  for (const [rel, bytes] of site) pages.set(rel, bytes);
  return pages;
}

// The site's own pages (download and legal pages) share the header, the footer and the head
// metadata with the suite pages; their files hold the tokens %SITE_META%, %SITE_HEAD% and
// %SITE_FOOT%, filled here from the route table's settings.

/** The site pages: file → address path, title and description. */
export const SITE_PAGES = Object.freeze({
  'download.html': { path: '/download', name: '다운로드', title: 'KOVA Suite 다운로드 — Windows·Mac 앱과 휴대폰 앱', desc: 'KOVA Suite를 Windows와 Mac 앱으로 설치하거나 휴대폰과 태블릿에서 받으세요. 문서는 이 기기 안에서만 열고 고칩니다.', keywords: 'KOVA Suite 다운로드, 오피스 앱, 한글 편집 앱, PDF 편집 앱' },
  'privacy.html': { path: '/privacy', name: '개인정보 처리방침', title: '개인정보 처리방침 | KOVA Suite', desc: 'KOVA Suite는 문서를 서버로 보내지 않습니다. 어떤 정보를 어디에 두는지 알려 드립니다.' },
  'terms.html': { path: '/terms', name: '이용 약관', title: '이용 약관 | KOVA Suite', desc: 'KOVA Suite 웹 오피스와 앱의 이용 조건입니다.' },
  'licenses.html': { path: '/licenses', name: '오픈 소스 라이선스', title: '오픈 소스 라이선스 | KOVA Suite', desc: 'KOVA Suite가 쓰는 오픈 소스 구성 요소와 그 라이선스입니다.' },
});

function siteStructuredData(page, { origin, publisher, downloads = [] }) {
  const url = `${origin}${page.path}`;
  const graph = [
    { '@type': 'Organization', '@id': `${origin}/#org`, name: publisher.name, legalName: publisher.legalName, url: `${origin}/`, email: publisher.email, telephone: publisher.telephone, address: publisher.address },
    { '@type': 'WebSite', '@id': `${origin}/#website`, name: 'KOVA Suite', url: `${origin}/`, inLanguage: ['ko-KR', 'en', 'ja'], publisher: { '@id': `${origin}/#org` } },
    { '@type': 'WebPage', '@id': `${url}#page`, name: page.name, url, inLanguage: 'ko-KR', isPartOf: { '@id': `${origin}/#website` } },
    {
      '@type': 'BreadcrumbList',
      itemListElement: [
        { '@type': 'ListItem', position: 1, name: 'KOVA Suite', item: `${origin}/` },
        { '@type': 'ListItem', position: 2, name: page.name, item: url },
      ],
    },
  ];
  if (page.path === '/download') {
    for (const d of downloads) {
      graph.push({
        '@type': 'SoftwareApplication',
        name: `KOVA Suite for ${d.system}`,
        operatingSystem: d.system,
        applicationCategory: 'BusinessApplication',
        softwareVersion: d.version,
        datePublished: d.date,
        downloadUrl: d.url,
        offers: { '@type': 'Offer', price: '0', priceCurrency: 'KRW' },
        publisher: { '@id': `${origin}/#org` },
      });
    }
  }
  return { '@context': 'https://schema.org', '@graph': graph };
}

/** The head metadata of one site page. */
export function sitePageMeta(file, settings) {
  const page = SITE_PAGES[file];
  const url = `${settings.origin}${page.path}`;
  const meta = (attr, name, content) => `<meta ${attr}="${name}" content="${escHtml(content)}">`;
  const lines = [`<title>${escHtml(page.title)}</title>`, meta('name', 'description', page.desc)];
  if (page.keywords) lines.push(meta('name', 'keywords', page.keywords));
  lines.push(
    meta('name', 'robots', 'index, follow'),
    `<link rel="canonical" href="${escHtml(url)}">`,
    meta('property', 'og:type', 'website'),
    meta('property', 'og:site_name', 'KOVA Suite'),
    meta('property', 'og:locale', 'ko_KR'),
    meta('property', 'og:title', page.title),
  );
  if (page.keywords) lines.push(meta('property', 'og:description', page.desc));
  lines.push(
    meta('property', 'og:url', url),
    meta('property', 'og:image', `${settings.origin}/icons/og.png`),
    '<link rel="icon" href="/favicon.svg" type="image/svg+xml" data-optional>',
    '<link rel="apple-touch-icon" href="/icons/apple-touch-icon.png" data-optional>',
    `<script type="application/ld+json">${ldJson(siteStructuredData(page, settings))}</script>`,
  );
  return lines.join('\n');
}

const APPS = [
  ['writer', 'Writer'],
  ['spread', 'Spread'],
  ['present', 'Present'],
  ['pdf', 'PDF'],
];

/** The site header, the same on every root page that shows it. */
export function siteHeader() {
  const nav = APPS.map(([id, label]) => `<a href="/${id}" data-go="${id}" data-app="${id}"><span data-mark="${id}" data-size="20"></span><span data-i18n-ignore>${label}</span></a>`).join('');
  return `<header id="gh" class="gh" data-i18n-context="web-head">
<a class="gh-logo" href="/" data-go="home" aria-label="KOVA Suite"><span class="gh-full" data-logo="full" data-height="28"></span><span class="gh-sym" data-mark="suite" data-size="32"></span></a>
<nav class="gh-nav" aria-label="편집기">${nav}<button type="button" class="gh-open" data-action="pick">파일 열기</button></nav>
<div class="gh-right">
<button type="button" class="gh-ico" data-search-open aria-label="할 일 찾기" title="할 일 찾기 (/)"><svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.8" aria-hidden="true"><circle cx="11" cy="11" r="6"/><path d="m20 20-4.5-4.5"/></svg></button>
<a class="gh-dl" href="/download" data-dl-link>다운로드</a>
<div class="gh-lang"><button type="button" class="gh-ico" data-lang-btn aria-label="화면 언어" aria-haspopup="listbox" aria-expanded="false"><span data-lang-code data-i18n-ignore>KOR</span></button>
<ul class="gh-lang-pop" data-lang-pop role="listbox" aria-label="화면 언어" hidden data-i18n-ignore><li><button type="button" role="option" data-lang="ko" lang="ko">한국어</button></li><li><button type="button" role="option" data-lang="en" lang="en">English</button></li><li><button type="button" role="option" data-lang="ja" lang="ja">日本語</button></li></ul></div>
<button type="button" class="gh-ico" data-theme-toggle aria-label="화면 밝기"><span class="ico"></span></button>
</div>
<div data-i18n-picker-host hidden></div>
</header>`;
}

// "Veltrima Inc." already ends its sentence; other names get their full stop.
const legalNameWithStop = (name) => (/[.。]$/.test(String(name)) ? String(name) : `${name}.`);

/** The site footer with the publisher's record. */
export function siteFooter(publisher) {
  return `<footer class="site-foot" data-i18n-context="web-foot">
<div class="sf-brand"><span data-logo="full" data-height="24"></span><p>설치 없이 브라우저에서 쓰는 문서 도구.<br>문서·표 계산·발표·PDF를 한 곳에서.</p></div>
<div class="sf-pub" data-i18n-ignore><b>${escHtml(publisher.legalName)}</b><span>${escHtml(publisher.address)}</span><span>${escHtml(publisher.registration)}</span><a href="mailto:${escHtml(publisher.email)}">${escHtml(publisher.email)}</a><a href="tel:${escHtml(publisher.telephone)}">${escHtml(publisher.telephone)}</a></div>
<nav class="sf-links" aria-label="정책"><a href="/terms">이용 약관</a><a href="/privacy"><b>개인정보 처리방침</b></a><a href="/licenses">오픈 소스 라이선스</a></nav>
<p class="sf-notes"><span>© <span data-i18n-ignore>${escHtml(legalNameWithStop(publisher.legalName))}</span> 모든 권리 보유.</span> <span>한글, 워드, 엑셀, 파워포인트와 이치타로는 각 소유자의 상표입니다.</span></p>
</footer>`;
}

const SITE_TOKEN = /%SITE_(META|HEAD|FOOT)%/g;

/** One site page from its source text. */
export function sitePageFrom(file, text, { settings, has = () => true }) {
  const values = { META: () => sitePageMeta(file, settings), HEAD: () => siteHeader(), FOOT: () => siteFooter(settings.publisher) };
  return dropMissing(text.replace(SITE_TOKEN, (whole, token) => values[token]()), has);
}

/** The site pages of the plan (path → bytes), their tokens filled from app/routes.js. */
export async function sitePages(plan, src) {
  const pages = new Map();
  const sources = Object.keys(SITE_PAGES)
    .map((file) => [file, plan.get(file)?.toString('utf8')])
    .filter(([, text]) => text && /%SITE_(META|HEAD|FOOT)%/.test(text));
  if (sources.length === 0) return pages;
  const mod = await import(pathToFileURL(path.join(src, 'app', 'routes.js')).href);
  const settings = { origin: mod.SITE_ORIGIN, publisher: mod.PUBLISHER, downloads: mod.DOWNLOADS ?? [] };
  for (const [file, text] of sources) {
    pages.set(file, Buffer.from(sitePageFrom(file, text, { settings, has: (rel) => plan.has(rel) }), 'utf8'));
  }
  return pages;
}
