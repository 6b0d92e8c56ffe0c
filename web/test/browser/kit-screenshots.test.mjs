// Pictures for people to look at, written to the test artifacts folder (kit/…png): the icon
// set with the brand marks and file tiles, and the fitted ribbon at three widths, light and dark.
import assert from 'node:assert/strict';
import { mkdir, stat } from 'node:fs/promises';
import { test } from 'node:test';
import { markup } from '../../kit/icons/icons.js';
import { withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { artifactsDir, buildKitPages, frames, page } from './kit-pages.mjs';
import { ribbonMarkup } from './ribbon-fixture.mjs';

const SHEET = `
const icons = window.KovaIcons;
const brand = window.KovaBrand;
const grid = document.getElementById('icons');
for (const name of Object.keys(icons.definitions)) {
  const cell = document.createElement('figure');
  cell.appendChild(icons.create(name, null, 'icon'));
  const label = document.createElement('figcaption');
  label.textContent = name;
  cell.appendChild(label);
  grid.appendChild(cell);
}
const marks = document.getElementById('marks');
for (const id of brand.ids) for (const v of brand.variants(id)) marks.appendChild(brand.create(id, { size: 56, variant: v, title: brand.names[id] }));
const logos = document.getElementById('logos');
logos.insertAdjacentHTML('beforeend', brand.logo({ height: 40 }) + brand.logo({ height: 40, full: false }) + brand.wordmark({ height: 22 }));
const tiles = document.getElementById('tiles');
fetch(document.querySelector('link[rel=preload]').href).then((r) => r.text()).then((svg) => {
  const sprite = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
  document.body.appendChild(document.importNode(sprite, true));
  for (const symbol of sprite.querySelectorAll('symbol')) {
    const [, , w, h] = symbol.getAttribute('viewBox').split(' ').map(Number);
    const use = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    use.setAttribute('height', '40');
    use.setAttribute('width', String((40 * w) / h));
    const ref = document.createElementNS('http://www.w3.org/2000/svg', 'use');
    ref.setAttribute('href', '#' + symbol.id);
    use.appendChild(ref);
    tiles.appendChild(use);
  }
  document.documentElement.dataset.ready = '1';
});
`;
const SHEET_CSS =
  'body{margin:16px;font:11px var(--font-ui);color:var(--text);background:var(--surface)}' +
  '#icons{display:grid;grid-template-columns:repeat(16,1fr);gap:6px}figure{margin:0;text-align:center;overflow:hidden}' +
  'figure svg{width:28px;height:28px}figcaption{white-space:nowrap;overflow:hidden;text-overflow:ellipsis;color:var(--text-2)}' +
  '#marks,#logos,#tiles{display:flex;flex-wrap:wrap;gap:10px;align-items:center;margin:16px 0}';

const site = useSite(async () => {
  await mkdir(artifactsDir('kit'), { recursive: true });
  return buildKitPages(({ kit }) => ({
    'sheet.js': SHEET,
    'sheet.html': page({
      head:
        `<script src="${kit}kova-theme.js"></script><link rel="stylesheet" href="${kit}kova-tokens.css">` +
        `<link rel="preload" as="fetch" crossorigin href="${kit}file-tiles.svg"><style>${SHEET_CSS}</style>` +
        `<script defer src="${kit}kova-icons.js"></script><script defer src="${kit}kova-brand.js"></script><script defer src="/sheet.js"></script>`,
      body: '<div id="marks"></div><div id="logos"></div><div id="icons"></div><div id="tiles"></div>',
    }),
    'shot-ribbon.js':
      "KovaRibbonFit.attach(document.getElementById('ribbon'));\nKovaTitleCenter.attach(document.getElementById('bar'));\ndocument.documentElement.dataset.ready = '1';\n",
    'shot-ribbon.html': page({
      html: 'data-product="writer"',
      head:
        `<script src="${kit}kova-theme.js"></script><link rel="stylesheet" href="${kit}kova-tokens.css">` +
        `<link rel="stylesheet" href="${kit}kova-ribbon-open.css"><style>body{margin:0;background:var(--app-bg)}</style>` +
        `<script defer src="${kit}kova-icons.js"></script><script defer src="${kit}kova-ribbon-fit.js"></script>` +
        `<script defer src="${kit}kova-title-center.js"></script><script defer src="/shot-ribbon.js"></script>`,
      body: ribbonMarkup({ markup }),
    }),
  }));
});

const opts = { timeout: 180_000 };
const setTheme = (p, mode) => p.evaluate((m) => window.KovaTheme.set({ skin: 'simple', mode: m }), mode);

test('the icon set, brand marks and file tiles', opts, async (t) => {
  await withPage(t, site, async (p) => {
    await p.setViewportSize({ width: 1280, height: 800 });
    for (const mode of ['light', 'dark']) {
      await p.goto(`${site.server.origin}/sheet.html`);
      await setTheme(p, mode);
      await p.locator('html[data-ready]').waitFor({ state: 'attached' });
      assert.equal(await p.locator('#icons figure').count(), await p.evaluate(() => Object.keys(window.KovaIcons.definitions).length));
      const file = artifactsDir('kit', `icons-${mode}.png`);
      await p.screenshot({ path: file, fullPage: true });
      assert.ok((await stat(file)).size > 10_000);
      t.diagnostic(`screenshot: ${file}`);
    }
  });
});

test('the fitted ribbon at three widths, light and dark', opts, async (t) => {
  await withPage(t, site, async (p) => {
    for (const mode of ['light', 'dark']) {
      for (const width of [1280, 860, 520]) {
        await p.setViewportSize({ width, height: 200 });
        await p.goto(`${site.server.origin}/shot-ribbon.html`);
        await setTheme(p, mode);
        await p.locator('html[data-ready]').waitFor({ state: 'attached' });
        await frames(p);
        await frames(p);
        const file = artifactsDir('kit', `ribbon-${width}-${mode}.png`);
        await p.screenshot({ path: file, clip: { x: 0, y: 0, width, height: 130 } });
        t.diagnostic(`screenshot: ${file}`);
      }
    }
  });
});
