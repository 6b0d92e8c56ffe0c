import path from 'node:path';
import { pathToFileURL } from 'node:url';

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

function structuredData(key, routes, { origin, publisher }) {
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
    };
    let html = template.replace(ROUTE_TOKEN, (whole, token) => {
      if (!Object.hasOwn(values, token)) throw new Error(`${SUITE_TEMPLATE}: unknown token ${whole}`);
      return values[token];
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
  const template = plan.get(SUITE_TEMPLATE)?.toString('utf8');
  if (!template || !/%ROUTE_[A-Z0-9]+%/.test(template)) return new Map();
  const mod = await import(pathToFileURL(path.join(src, 'app', 'routes.js')).href);
  return suitePagesFrom(template, {
    routes: mod.ROUTES,
    keys: mod.ROUTE_KEYS,
    settings: { origin: mod.SITE_ORIGIN, publisher: mod.PUBLISHER },
    has: (rel) => plan.has(rel),
  });
}
