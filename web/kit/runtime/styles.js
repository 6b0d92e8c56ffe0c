// Page-level styles of the embed runtime and the product style-sheet loader.
import { pageState } from './shared.js';

// Elements whose presentational attributes a reset would destroy: SVG drawing, and <font>.
const RESETTABLE = ':where(:not(svg,svg *,font))';
const RESET_PROPS = [
  'box-sizing', 'margin', 'padding', 'border', 'border-radius', 'outline', 'box-shadow', 'background',
  'color', 'font', 'line-height', 'letter-spacing', 'text-transform', 'text-decoration', 'text-align',
  'vertical-align', 'list-style', 'max-width', 'display', 'appearance', 'cursor',
];
const PRINT_RELEASE = [
  'display:block', 'position:static', 'inset:auto', 'width:auto', 'height:auto', 'min-width:0',
  'min-height:0', 'max-width:none', 'max-height:none', 'overflow:visible', 'transform:none',
  'contain:none', 'content-visibility:visible', 'margin:0', 'padding:0', 'border:0',
  'border-radius:0', 'box-shadow:none', 'background:none',
];

export const BASE_CSS = [
  '.kova-embed-host{position:relative;min-height:0}',
  '.kova-embed{position:relative;display:block;width:100%;height:100%;min-height:0;overflow:hidden;isolation:isolate;text-align:start}',
  // Hidden while loading but still laid out, so products (and their frames) can measure.
  '.kova-embed[data-kova-loading]{opacity:0!important;pointer-events:none!important}',
  '.kova-embed[data-kova-loading] dialog:modal{pointer-events:auto!important}',
  '.kova-embed-body{position:relative;display:block;width:100%;height:100%;min-height:0;margin:0}',
  '.kova-embed-head{display:none!important}',
  `@media print{[data-kova-print-hide]{display:none!important}[data-kova-print-path]{${PRINT_RELEASE.map((d) => `${d}!important`).join(';')}}}`,
  // Undoes a host's layered global reset inside the editor; product rules (unlayered) win over it.
  '@layer kova-embed-reset{' +
    `.kova-embed,.kova-embed::before,.kova-embed::after,.kova-embed ${RESETTABLE},.kova-embed ${RESETTABLE}::before,.kova-embed ${RESETTABLE}::after{${RESET_PROPS.map((p) => `${p}:revert`).join(';')}}` +
    '.kova-embed :where(svg){display:revert;vertical-align:revert;max-width:revert;overflow:revert}' +
    '}',
].join('\n');

const WATERMARK = [
  'position:absolute', 'inset:0', 'z-index:2147483000', 'pointer-events:none', 'display:block',
  'visibility:visible', 'opacity:1', 'margin:0', 'padding:0', 'border:0', 'transform:none',
  'filter:none', 'clip-path:none', 'background-color:transparent', 'background-repeat:repeat',
  'background-position:0 0', 'user-select:none',
];

export const CUSTOM_CSS = [
  `.kova-embed>.kova-embed-watermark{${WATERMARK.map((d) => `${d}!important`).join(';')}}`,
  '@media print{.kova-embed>.kova-embed-watermark{position:fixed!important;-webkit-print-color-adjust:exact!important;print-color-adjust:exact!important}}',
  '.kova-embed-loading{position:absolute;inset:0;z-index:2;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:12px;padding:16px;background:#fff;color:#4a5565;font:13px/1.4 system-ui,"Segoe UI","Malgun Gothic",sans-serif;transition:opacity .18s}',
  '.kova-embed-loading[data-mode="dark"]{background:#1e1f22;color:#c9ced6}',
  '.kova-embed-loading[data-leaving]{opacity:0;pointer-events:none}',
  '.kova-embed-loading .kova-embed-spinner{width:26px;height:26px;box-sizing:border-box;border-radius:50%;border:3px solid rgba(127,127,127,.3);border-top-color:currentColor;animation:kova-embed-spin .8s linear infinite}',
  '@media (prefers-reduced-motion:reduce){.kova-embed-loading .kova-embed-spinner{animation-duration:2.4s}}',
  '.kova-embed-loading .kova-embed-loading-label{max-width:100%;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}',
  '@keyframes kova-embed-spin{to{transform:rotate(360deg)}}',
].join('\n');

function ensureStyle(doc, id, css) {
  if (doc.getElementById(id)) return;
  const style = doc.createElement('style');
  style.id = id;
  style.setAttribute('data-kova-scoped', '1');
  style.textContent = css;
  // Last in head, after the host's own styles.
  (doc.head || doc.documentElement).appendChild(style);
}

/** Adds the two page-wide style elements once per document. */
export function ensureBaseCss(doc = document) {
  ensureStyle(doc, 'kova-embed-base', BASE_CSS);
  ensureStyle(doc, 'kova-embed-custom', CUSTOM_CSS);
}

/**
 * Loads a style sheet once per page. A sheet already linked by the page counts as loaded; a
 * failed sheet stays failed (its link stays in the document).
 */
export function loadStylesheet(href, doc = document) {
  const url = new URL(href, doc.baseURI).href;
  const sheets = pageState(doc.defaultView).sheets;
  const known = sheets.get(url);
  if (known) return known.ready;
  for (const link of doc.querySelectorAll('link[rel~="stylesheet"]')) {
    if (link.href === url) {
      const entry = { link, ready: Promise.resolve() };
      sheets.set(url, entry);
      return entry.ready;
    }
  }
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.setAttribute('data-kova-embed', '');
  const ready = new Promise((resolve, reject) => {
    link.addEventListener('load', () => resolve(), { once: true });
    link.addEventListener('error', () => reject(new Error(`편집기 스타일을 불러오지 못했습니다: ${url}`)), {
      once: true,
    });
  });
  link.href = url;
  (doc.head || doc.documentElement).appendChild(link);
  // The registry holds the promise for later callers; this catch only keeps an unawaited
  // failure from being reported as unhandled.
  ready.catch(() => {});
  sheets.set(url, { link, ready });
  return ready;
}
