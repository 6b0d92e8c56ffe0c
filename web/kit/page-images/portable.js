// An SVG made portable: nothing runs, every picture and font is inside it, and ids are
// renumbered in document order so that an unchanged page gives the same text (and PNG cache hit).
import { disarmHandlers } from '../formats/html-handlers.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const XLINK = 'http://www.w3.org/1999/xlink';
const FAILED = 'SVG 렌더링에 실패했습니다.';

function parse(input) {
  const text = typeof input === 'string' ? input : new XMLSerializer().serializeToString(input);
  // Handlers are renamed before parsing (the parser reports each to the page's policy) and the
  // renamed attributes are removed below with any other "on" attribute.
  const doc = new DOMParser().parseFromString(disarmHandlers(text), 'image/svg+xml');
  const root = doc.documentElement;
  if (doc.getElementsByTagName('parsererror').length > 0 || root.localName !== 'svg' || root.namespaceURI !== SVG_NS) throw new Error(FAILED);
  return doc;
}

function families(doc) {
  const found = new Set();
  const add = (list) => {
    for (const f of String(list).split(',')) {
      const name = f.trim().replace(/^['"]|['"]$/g, '');
      if (name) found.add(name);
    }
  };
  for (const el of doc.getElementsByTagName('*')) {
    if (el.hasAttribute('font-family')) add(el.getAttribute('font-family'));
    const styles = `${el.getAttribute('style') ?? ''}\n${el.localName === 'style' ? el.textContent : ''}`;
    for (const m of styles.matchAll(/font-family\s*:\s*([^;}]+)/gi)) add(m[1]);
  }
  return found;
}

function sourceSize(root) {
  const box = (root.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
  if (box.length === 4 && box.every(Number.isFinite) && box[2] > 0 && box[3] > 0) return { width: box[2], height: box[3], viewBox: false };
  const width = Number.parseFloat(root.getAttribute('width'));
  const height = Number.parseFloat(root.getAttribute('height'));
  if (!(width > 0 && height > 0)) throw new Error(FAILED);
  return { width, height, viewBox: true };
}

/**
 * {doc, root, width, height} of a portable copy of `input` (SVG text or element). ctx:
 * {resources (makeResources), fontCss(families) → CSS text, readyCss(css)}.
 */
export async function portableSvg(input, ctx) {
  const doc = parse(input);
  const root = doc.documentElement;
  const all = () => [root, ...root.getElementsByTagName('*')];
  for (const el of all()) if (el.localName === 'script') el.remove();
  for (const el of all()) {
    for (const a of [...el.attributes]) if (/^(data-kova-)?on/i.test(a.localName)) el.removeAttributeNode(a);
  }
  for (const el of all()) {
    if (el.localName === 'image') {
      const href = el.getAttribute('href') ?? el.getAttributeNS(XLINK, 'href');
      el.removeAttributeNS(XLINK, 'href');
      if (href) el.setAttribute('href', await ctx.resources.load(href));
    } else if (el.localName === 'img' && el.hasAttribute('src')) {
      el.removeAttribute('srcset');
      el.setAttribute('src', await ctx.resources.load(el.getAttribute('src')));
    }
    if (el.hasAttribute('style')) el.setAttribute('style', await ctx.resources.css(el.getAttribute('style')));
    if (el.localName === 'style') el.textContent = await ctx.resources.css(el.textContent);
  }

  const ids = new Map();
  for (const el of all()) {
    if (!el.hasAttribute('id')) continue;
    const next = `kova-image-${ids.size + 1}`;
    if (!ids.has(el.id)) ids.set(el.id, next);
    el.setAttribute('id', next);
  }
  const follow = (text) => text.replace(/url\(\s*(['"]?)#([^'")]+)\1\s*\)/g, (m, q, id) => (ids.has(id) ? `url(#${ids.get(id)})` : m));
  for (const el of all()) {
    for (const a of [...el.attributes]) {
      if ((a.localName === 'href') && a.value.startsWith('#') && ids.has(a.value.slice(1))) a.value = `#${ids.get(a.value.slice(1))}`;
      else if (a.value.includes('url(')) a.value = follow(a.value);
    }
    if (el.localName === 'style') el.textContent = follow(el.textContent);
  }

  const css = (await ctx.fontCss?.(families(doc))) ?? '';
  if (css) {
    const style = doc.createElementNS(SVG_NS, 'style');
    style.textContent = css;
    root.insertBefore(style, root.firstChild);
    await ctx.readyCss?.(css);
  }
  const size = sourceSize(root);
  if (size.viewBox) root.setAttribute('viewBox', `0 0 ${size.width} ${size.height}`);
  return { doc, root, width: size.width, height: size.height };
}
