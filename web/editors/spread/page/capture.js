// A picture of a sheet range for automation: cells drawn on a canvas at most 2,048 px wide.
import { borderLook, cellText } from './grid.js';
import { refOf } from './refs.js';
import { DEFAULT_COL_PX, DEFAULT_ROW_PX, makeAxis, sizeMap } from './sizes.js';

const MAX_WIDTH = 2048;
const MAX_HEIGHT = 8192;
const HEX = /^#[0-9a-fA-F]{6}$/;

/** range: {r0, c0, r1, c1}; scale > 0. Returns {mime, width, height, base64}. */
export function captureRange(doc, sheet, range, scale = 1) {
  const cols = makeAxis(sizeMap(sheet.widths), sheet.defaultWidth ?? DEFAULT_COL_PX);
  const rows = makeAxis(sizeMap(sheet.heights), sheet.defaultHeight ?? DEFAULT_ROW_PX);
  const w0 = cols.offset(range.c1 + 1) - cols.offset(range.c0);
  const h0 = rows.offset(range.r1 + 1) - rows.offset(range.r0);
  const k = Math.min(scale, MAX_WIDTH / Math.max(1, w0), MAX_HEIGHT / Math.max(1, h0));
  const width = Math.max(1, Math.round(w0 * k));
  const height = Math.max(1, Math.round(h0 * k));
  const canvas = doc.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext('2d');
  g.scale(k, k);
  g.fillStyle = '#ffffff';
  g.fillRect(0, 0, w0, h0);
  paintCells(g, sheet, cols, rows, range, { gridLines: sheet.gridLines !== false });
  const base64 = canvas.toDataURL('image/png').split(',')[1] ?? '';
  return { mime: 'image/png', width, height, base64 };
}

/**
 * Paints the cells of `range` with their fills, texts and (with `borders`) lines on `g`, the range's
 * top-left corner at (0, 0); `gridLines` draws the sheet's grid too.
 */
export function paintCells(g, sheet, cols, rows, range, { gridLines = false, borders = false } = {}) {
  const x0 = cols.offset(range.c0);
  const y0 = rows.offset(range.r0);
  g.textBaseline = 'middle';
  for (let r = range.r0; r <= range.r1; r++) {
    const h = rows.size(r);
    if (h === 0) continue;
    const y = rows.offset(r) - y0;
    for (let c = range.c0; c <= range.c1; c++) {
      const w = cols.size(c);
      if (w === 0) continue;
      const x = cols.offset(c) - x0;
      const cell = sheet.cells?.[refOf(r, c)];
      const st = cell?.effectiveStyle ?? cell ?? {};
      if (HEX.test(st.fill ?? '')) {
        g.fillStyle = st.fill;
        g.fillRect(x, y, w, h);
      }
      if (gridLines) {
        g.strokeStyle = '#d7d9de';
        g.lineWidth = 1;
        g.strokeRect(x + 0.5, y + 0.5, w, h);
      }
      if (borders) paintLines(g, st.border, x, y, w, h);
      const text = cellText(cell);
      if (!text) continue;
      g.save();
      g.beginPath();
      g.rect(x, y, w, h);
      g.clip();
      g.font = `${st.italic ? 'italic ' : ''}${st.bold ? '700 ' : ''}13px sans-serif`;
      g.fillStyle = HEX.test(st.color ?? '') ? st.color : '#1d1f23';
      const numeric = cell?.calc?.k === 1 || typeof cell?.v === 'number';
      const align = st.align && st.align !== 'general' ? st.align : numeric ? 'right' : 'left';
      g.textAlign = align === 'center' ? 'center' : align === 'right' ? 'right' : 'left';
      const tx = align === 'center' ? x + w / 2 : align === 'right' ? x + w - 3 : x + 3;
      g.fillText(text.split('\n')[0], tx, y + h / 2);
      g.restore();
    }
  }
}

/** A cell's own lines (style and colour as the grid draws them). */
function paintLines(g, border, x, y, w, h) {
  if (!border) return;
  const sides = { top: [x, y, x + w, y], bottom: [x, y + h, x + w, y + h], left: [x, y, x, y + h], right: [x + w, y, x + w, y + h] };
  for (const [side, [ax, ay, bx, by]] of Object.entries(sides)) {
    const m = /^(\d+)px (\w+) (#[0-9a-fA-F]{6})$/.exec(borderLook(border[side]) ?? '');
    if (!m) continue;
    g.save();
    g.strokeStyle = m[3];
    g.lineWidth = Number(m[1]);
    if (m[2] === 'dotted') g.setLineDash([1, 2]);
    else if (m[2] === 'dashed') g.setLineDash([4, 2]);
    g.beginPath();
    g.moveTo(ax, ay);
    g.lineTo(bx, by);
    g.stroke();
    g.restore();
  }
}

const LINE_PX = 16;
const PAD_X = 8;
const PAD_Y = 6;

/**
 * Sizes that show a range's displayed text: columns widened up to `max` px, rows grown for the
 * wrapped lines; nothing shrinks. Returns {columns, rows} of [{index, size}] (changed ones only).
 */
export function fitPlan(doc, sheet, range, max) {
  const g = doc.createElement('canvas').getContext('2d');
  const cols = makeAxis(sizeMap(sheet.widths), sheet.defaultWidth ?? DEFAULT_COL_PX);
  const rows = makeAxis(sizeMap(sheet.heights), sheet.defaultHeight ?? DEFAULT_ROW_PX);
  const fontOf = (st) => {
    const px = Number.isFinite(st.fontSize) ? (st.fontSize * 4) / 3 : 13;
    const family = typeof st.fontName === 'string' && st.fontName && !/[<>;{}"]/.test(st.fontName) ? `"${st.fontName}", sans-serif` : 'sans-serif';
    return `${st.italic ? 'italic ' : ''}${st.bold ? '700 ' : ''}${px}px ${family}`;
  };
  const widths = new Map();
  const texts = [];
  for (let r = range.r0; r <= range.r1; r++) {
    for (let c = range.c0; c <= range.c1; c++) {
      const cell = sheet.cells?.[refOf(r, c)];
      const text = cellText(cell);
      if (!text) continue;
      g.font = fontOf(cell.effectiveStyle ?? cell);
      const parts = text.split('\n').map((line) => g.measureText(line).width);
      texts.push({ r, c, parts });
      widths.set(c, Math.max(widths.get(c) ?? 0, Math.max(...parts) + PAD_X));
    }
  }
  const columns = [];
  const finalWidth = new Map();
  for (let c = range.c0; c <= range.c1; c++) {
    const now = cols.size(c);
    const want = Math.min(max, Math.ceil(widths.get(c) ?? 0));
    finalWidth.set(c, Math.max(now, want));
    if (want > now) columns.push({ index: c, size: want });
  }
  const lines = new Map();
  for (const { r, c, parts } of texts) {
    const room = Math.max(1, finalWidth.get(c) - PAD_X);
    const n = parts.reduce((sum, w) => sum + Math.max(1, Math.ceil(w / room)), 0);
    lines.set(r, Math.max(lines.get(r) ?? 1, n));
  }
  const out = [];
  for (const [r, n] of lines) {
    const want = n * LINE_PX + PAD_Y;
    if (want > rows.size(r)) out.push({ index: r, size: want });
  }
  out.sort((a, b) => a.index - b.index);
  return { columns, rows: out };
}
