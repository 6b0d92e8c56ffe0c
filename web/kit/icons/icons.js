// KovaIcons: the icon definitions, the product maps, and complete svg markup for a name.
import { DEFINITIONS } from './defs.js';
import { MAPS } from './maps.js';

export const VERSION = '1.0.4';
const STROKE = 'fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"';
// Also as inline style, so that a product's CSS (svg { fill: … }) cannot restyle the icon.
const STYLE = 'fill:none;stroke:currentColor;stroke-width:1.6px;stroke-linecap:round;stroke-linejoin:round';

const esc = (s) => String(s).replace(/[&<>"']/g, (ch) => `&#${ch.charCodeAt(0)};`);

/** The definition a name means in a product: its map first, then the name itself; else null. */
export function resolve(name, product) {
  const n = String(name ?? '');
  const map = product != null && Object.hasOwn(MAPS, product) ? MAPS[product] : null;
  if (map && Object.hasOwn(map, n) && Object.hasOwn(DEFINITIONS, map[n])) return map[n];
  return Object.hasOwn(DEFINITIONS, n) ? n : null;
}

export function body(name, product) {
  const id = resolve(name, product);
  if (id === null) throw new Error(`Unknown KOVA icon: ${product ?? ''}:${name}`);
  return DEFINITIONS[id];
}

export function markup(name, product, className = 'icon') {
  const drawing = body(name, product);
  const classes = ['kova-icon', className].filter(Boolean).join(' ');
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" class="${esc(classes)}" data-kova-icon="${esc(resolve(name, product))}" ` +
    `viewBox="0 0 24 24" ${STROKE} style="${STYLE}" aria-hidden="true" focusable="false">${drawing}</svg>`
  );
}

export function create(name, product, className, doc = document) {
  const parsed = new DOMParser().parseFromString(markup(name, product, className), 'image/svg+xml').documentElement;
  return doc.importNode(parsed, true);
}

const freezeMaps = () => Object.freeze(Object.fromEntries(Object.entries(MAPS).map(([k, v]) => [k, Object.freeze({ ...v })])));

export function makeIcons() {
  return Object.freeze({
    version: VERSION,
    definitions: Object.freeze({ ...DEFINITIONS }),
    maps: freezeMaps(),
    resolve,
    body,
    markup,
    create,
  });
}
