// KovaBrand: product and suite marks, the logo and the wordmark as SVG text, elements and
// favicons.
import { letterPath } from './letters.js';
import { BLEED, COLORS, NAMES, VARIANTS, drawMark } from './marks.js';

export const VERSION = '2.0.0';
export const IDS = Object.freeze(Object.keys(VARIANTS));

const ALIASES = {
  slides: 'present', slide: 'present',
  hwp: 'writer', hwpx: 'writer', docx: 'writer', md: 'writer', markdown: 'writer', jtd: 'writer',
  legacy: 'convert', agent: 'assist', ai: 'assist', sdk: 'embed', home: 'suite', office: 'suite',
};
const VARIANT_ALIASES = { action: 'tile', white: 'tile', black: 'dark' };
const SVG_NS = 'http://www.w3.org/2000/svg';

const esc = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

export function resolve(name) {
  let n = String(name ?? '').trim().toLowerCase();
  if (!Object.hasOwn(VARIANTS, n) && !Object.hasOwn(ALIASES, n) && n.startsWith('m-')) n = n.slice(2);
  if (Object.hasOwn(VARIANTS, n)) return n;
  if (Object.hasOwn(ALIASES, n)) return ALIASES[n];
  throw new Error(`Unknown KOVA brand mark: ${name}`);
}

export function variants(name) {
  return [...VARIANTS[resolve(name)]];
}

/** The variant a request gives for a mark: aliases resolved, unknown or unfit → the first. */
export function variantOf(id, requested) {
  const list = VARIANTS[id];
  let v = String(requested ?? 'default').toLowerCase();
  v = VARIANT_ALIASES[v] ?? v;
  return list.includes(v) ? v : list[0];
}

let drawings = 0;
const nextUid = () => `k${(++drawings).toString(36)}`;

function labelAttrs(title) {
  return title ? ` role="img" aria-label="${esc(title)}"` : ' aria-hidden="true" focusable="false"';
}

function svgOpen({ viewBox, width, height, classes, title }) {
  return (
    `<svg xmlns="${SVG_NS}" viewBox="${viewBox}" width="${width}" height="${height}" class="${esc(classes)}"${labelAttrs(title)}>` +
    (title ? `<title>${esc(title)}</title>` : '')
  );
}

export function svg(name, { size = 24, title, bleed = false, className, variant, uid } = {}) {
  const id = resolve(name);
  const v = variantOf(id, variant);
  const gid = `kova-mark-${id}-${uid ?? nextUid()}`;
  const classes = ['kova-mark', `kova-mark--${id}`, `kova-mark--${v}`, className].filter(Boolean).join(' ');
  const viewBox = bleed ? BLEED[v] : '0 0 48 48';
  return `${svgOpen({ viewBox, width: size, height: size, classes, title })}${drawMark(id, v, gid)}</svg>`;
}

function parse(text, doc) {
  const parsed = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
  return doc.importNode(parsed, true);
}

export function create(name, opts = {}, doc = document) {
  return parse(svg(name, opts), doc);
}

export function mount(el, name, opts = {}) {
  el.replaceChildren(create(name, opts, el.ownerDocument));
  return el;
}

const WORD_STROKE = 2;
// The wordmark in letter units: cap height 10, its stroke kept inside the box.
function wordPath(full) {
  return letterPath(full ? 'KOVA Suite' : 'KOVA', 2.6);
}
const r2 = (n) => Math.round(n * 100) / 100;

export function wordmark({ height = 20, full = true, title = 'KOVA Suite', className } = {}) {
  const { d, width } = wordPath(full);
  const pad = WORD_STROKE / 2;
  const w = width + WORD_STROKE;
  const h = 10 + WORD_STROKE;
  const classes = ['kova-wordmark', className].filter(Boolean).join(' ');
  return (
    `${svgOpen({ viewBox: `${-pad} ${-pad} ${r2(w)} ${h}`, width: r2((height * w) / h), height, classes, title })}` +
    `<path d="${d}" fill="none" stroke="currentColor" stroke-width="${WORD_STROKE}" stroke-linecap="round" stroke-linejoin="round"/></svg>`
  );
}

export function logo({ height = 32, full = true, variant, title = 'KOVA Suite', className, uid } = {}) {
  const v = variantOf('suite', variant);
  const { d, width } = wordPath(full);
  // Symbol 48 × 48; the lettering's cap height is 18 units, centred, 10 units after the symbol.
  const scale = 1.8;
  const x = 58;
  const w = x + width * scale + WORD_STROKE * scale;
  const classes = ['kova-logo', `kova-logo--${v}`, className].filter(Boolean).join(' ');
  return (
    `${svgOpen({ viewBox: `0 0 ${r2(w)} 48`, width: r2((height * w) / 48), height, classes, title })}` +
    drawMark('suite', v, `kova-logo-${uid ?? nextUid()}`) +
    `<path transform="translate(${x + WORD_STROKE * scale * 0.5} 15) scale(${scale})" d="${d}" fill="none" stroke="currentColor" ` +
    `stroke-width="${WORD_STROKE}" stroke-linecap="round" stroke-linejoin="round"/></svg>`
  );
}

/** The mark as a data: URL, cropped to its bleed box unless `bleed` is false. */
export function dataUrl(name, { bleed = true, variant } = {}) {
  return `data:image/svg+xml,${encodeURIComponent(svg(name, { bleed, variant, size: 48, uid: 'favicon' }))}`;
}

/** Makes or updates the page's icon link with the mark. */
export function setFavicon(name, doc = document, opts = {}) {
  let link = doc.querySelector('link[rel~="icon"][data-kova-favicon]');
  if (!link) {
    link = doc.createElement('link');
    link.rel = 'icon';
    link.type = 'image/svg+xml';
    link.setAttribute('data-kova-favicon', '');
    (doc.head || doc.documentElement).appendChild(link);
  }
  link.href = dataUrl(name, opts);
  return link;
}

export function makeBrand() {
  return Object.freeze({
    version: VERSION,
    ids: IDS,
    colors: COLORS,
    names: NAMES,
    variants,
    resolve,
    svg,
    create,
    mount,
    logo,
    wordmark,
    dataUrl,
    setFavicon,
  });
}
