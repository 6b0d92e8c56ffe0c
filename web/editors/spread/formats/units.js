// Column widths and row heights between a file's units and pixels, the way LibreOffice reads them:
// a width counts the widest digit of the workbook's Normal font as rendered here (one character is
// that many pixels, no padding); a sheet's base width adds 5 pixels; heights are points at 96 dpi.

const PT_TO_PX = 96 / 72;
const DIGITS = '0123456789';
const SCALE = 100;

// Widest digit per em of common families and their metric twins, for when nothing can measure text.
const DIGIT_EM = [
  [/^(calibri|carlito)$/i, 0.5068],
  [/^(arial|helvetica|liberation sans|nimbus sans|arimo)$/i, 0.5562],
  [/^(times new roman|times|liberation serif|tinos)$/i, 0.5],
  [/^(cambria|caladea)$/i, 0.5547],
  [/^(courier new|courier|liberation mono|cousine|consolas)$/i, 0.6001],
];
const FALLBACK_EM = 0.6362; // DejaVu Sans, what the system offers for an unknown family

let measurer;
function measureContext() {
  if (measurer !== undefined) return measurer;
  measurer = null;
  try {
    if (typeof OffscreenCanvas === 'function') measurer = new OffscreenCanvas(8, 8).getContext('2d');
    else if (typeof document !== 'undefined') measurer = document.createElement('canvas').getContext('2d');
  } catch {
    measurer = null;
  }
  return measurer;
}

const cache = new Map();

/** Pixels of the widest digit of a font {fontName, fontSize (points)}. */
export function digitWidth(font = {}) {
  const name = typeof font.fontName === 'string' && font.fontName.trim() ? font.fontName.trim() : 'Calibri';
  const size = Number(font.fontSize) > 0 ? Number(font.fontSize) : 11;
  const key = `${name}\u0000${size}`;
  if (cache.has(key)) return cache.get(key);
  const px = size * PT_TO_PX;
  let out = 0;
  const ctx = measureContext();
  if (ctx) {
    // Measured a hundred times larger: WebKit gives whole-pixel (hinted) advances at text sizes, so an
    // 11-point digit of 9.33 px measured 10 and every column came out 7 % wider than LibreOffice
    // draws it from the same font.
    ctx.font = `${px * SCALE}px "${name.replace(/["\\]/g, '')}", sans-serif`;
    for (const d of DIGITS) out = Math.max(out, ctx.measureText(d).width / SCALE);
  }
  if (!(out > 0)) out = px * (DIGIT_EM.find(([re]) => re.test(name))?.[1] ?? FALLBACK_EM);
  cache.set(key, out);
  return out;
}

/** Pixels of a column `width` characters wide. */
export const columnPx = (width, digit) => Math.round(width * digit);

/** Pixels of a sheet's columns of no width of their own: its default width, else its base width plus padding. */
export function defaultColumnPx({ defaultColWidth, baseColWidth } = {}, digit) {
  const own = Number(defaultColWidth);
  if (own > 0) return columnPx(own, digit);
  const base = Number(baseColWidth);
  return Math.round((base > 0 ? base : 8) * digit + 5);
}

/** Characters (two decimals) of a column `px` wide. */
export const widthChars = (px, digit) => Math.max(0, Math.round((px / digit) * 100) / 100);

export const pxFromPoints = (pt) => Math.round(pt * PT_TO_PX);
export const pointsFromPx = (px) => Math.round((px / PT_TO_PX) * 100) / 100;
