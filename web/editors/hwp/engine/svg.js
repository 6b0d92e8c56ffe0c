// One laid out page as SVG text. Every document string goes through escaping.
import { escAttr, esc } from './xml.js';
import { ptToPx } from './measure.js';

// Only raster types a browser shows safely inside an SVG image; anything else is a placeholder.
const IMAGE_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/bmp', 'image/webp']);
const urls = new WeakMap();
function dataUrl(image) {
  if (!IMAGE_TYPES.has(image.mime) || !image.data?.length) return null;
  let url = urls.get(image);
  if (!url) {
    let bin = '';
    for (let i = 0; i < image.data.length; i += 0x8000) bin += String.fromCharCode.apply(null, image.data.subarray(i, i + 0x8000));
    url = `data:${image.mime};base64,${btoa(bin)}`;
    urls.set(image, url);
  }
  return url;
}

const n = (v) => (Math.round(v * 100) / 100).toString();

export function pageToSvg(page, index) {
  return pageSvgParts(page, index).join('');
}

/**
 * The page's SVG in pieces: the opening tag, one element per drawn item (the white sheet first)
 * and the closing tag, so that a view can redraw only the elements an edit changed.
 */
export function pageSvgParts(page, index) {
  const out = [`<svg xmlns="http://www.w3.org/2000/svg" width="${n(page.width)}" height="${n(page.height)}" viewBox="0 0 ${n(page.width)} ${n(page.height)}" data-page="${index}">`];
  out.push(`<rect x="0" y="0" width="${n(page.width)}" height="${n(page.height)}" fill="#ffffff"/>`);
  for (const it of page.items) {
    if (it.kind === 'image') {
      const href = dataUrl(it.image);
      const box = `x="${n(it.x)}" y="${n(it.y)}" width="${n(it.width)}" height="${n(it.height)}"`;
      out.push(href ? `<image ${box} preserveAspectRatio="none" href="${href}"/>` : `<rect ${box} fill="#eeeeee" stroke="#999999" stroke-width="0.5"/>`);
      continue;
    }
    if (it.kind === 'rect') {
      out.push(`<rect x="${n(it.x)}" y="${n(it.y)}" width="${n(it.width)}" height="${n(it.height)}" fill="none" stroke="#000000" stroke-width="0.5"/>`);
      continue;
    }
    const f = it.fmt;
    const deco = [f.underline && 'underline', f.strike && 'line-through'].filter(Boolean).join(' ');
    const a = [
      `x="${n(it.x)}"`, `y="${n(it.y)}"`,
      `font-family="${escAttr(`'${String(f.font).replace(/'/g, '')}', sans-serif`)}"`,
      `font-size="${n(ptToPx(f.sizePt))}"`,
      `fill="${escAttr(/^#[0-9a-f]{6}$/i.test(f.color) ? f.color : '#000000')}"`,
    ];
    if (f.bold) a.push('font-weight="bold"');
    if (f.italic) a.push('font-style="italic"');
    if (deco) a.push(`text-decoration="${deco}"`);
    if (it.letterSpacing) a.push(`letter-spacing="${n(it.letterSpacing)}"`);
    if (it.wordSpacing) a.push(`word-spacing="${n(it.wordSpacing)}"`);
    // The advance the layout gave the piece: what the layout audit measures overlaps with.
    if (it.width > 0) a.push(`data-advance="${n(it.width)}"`);
    // Body text says where it comes from; table cell text is marked, header/footer text is bare.
    if (it.where) a.push(`data-section="${it.where.section}" data-paragraph="${it.where.paragraph}" data-offset="${it.start}"`);
    else if (it.cell) a.push('data-cell="1"');
    out.push(`<text ${a.join(' ')} xml:space="preserve">${esc(it.text)}</text>`);
  }
  out.push('</svg>');
  return out;
}
