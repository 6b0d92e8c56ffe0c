// Text measuring: a canvas 2D context when the platform has one, else a width estimate by
// character class (keeps layout deterministic in tests without a DOM).
export const PX_PER_HU = 96 / 7200;
export const ptToPx = (pt) => (pt * 96) / 72;

export function cssFont(fmt) {
  const family = String(fmt.font).replace(/["\\]/g, '');
  return `${fmt.italic ? 'italic ' : ''}${fmt.bold ? 'bold ' : ''}${ptToPx(fmt.sizePt)}px "${family}", sans-serif`;
}

const isWide = (c) => (c >= 0x1100 && c <= 0x11ff) || (c >= 0x2e80 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7a3)
  || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6);

export function estimateWidth(text, fmt) {
  const size = ptToPx(fmt.sizePt);
  let w = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xdc00 && c <= 0xdfff) continue;
    w += isWide(c) ? size : c === 32 ? size * 0.3 : c >= 0x41 && c <= 0x5a ? size * 0.65 : size * 0.52;
  }
  return fmt.bold ? w * 1.05 : w;
}

export function makeMeasurer() {
  let ctx = null;
  try {
    if (typeof OffscreenCanvas === 'function') ctx = new OffscreenCanvas(1, 1).getContext('2d');
    else if (typeof document !== 'undefined' && document.createElement) ctx = document.createElement('canvas').getContext('2d');
  } catch { ctx = null; }
  if (!ctx || typeof ctx.measureText !== 'function') return estimateWidth;
  const cache = new Map();
  return (text, fmt) => {
    const font = cssFont(fmt);
    const key = font + '\u0000' + text;
    let w = cache.get(key);
    if (w === undefined) {
      ctx.font = font;
      w = ctx.measureText(text).width;
      if (cache.size > 20000) cache.clear();
      cache.set(key, w);
    }
    return w;
  };
}
