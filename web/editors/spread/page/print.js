// Printed pages of a sheet: its print page (paper, orientation, margins, fit, print area and title
// rows) cut into pages as a spreadsheet program cuts them, down first and then over, each page drawn
// with the cells' text, fills and lines, the sheet's pictures and charts and its page header and
// footer. The same pages serve the preview, the print and the page picture of automation.
import { PAPERS } from '../formats/print-settings.js';
import { headerFooterText } from './header-footer.js';
import { applyCellStyle, borderLook, cellText } from './grid.js';
import { parseCell, refOf, usedExtent } from './refs.js';
import { DEFAULT_COL_PX, DEFAULT_ROW_PX, makeAxis, sizeMap } from './sizes.js';

export const PX_PER_MM = 96 / 25.4;
// The margins a new sheet prints with ("보통"), and the other two presets the ribbon offers.
export const MARGIN_PRESETS = {
  normal: { left: 17.78, right: 17.78, top: 19.05, bottom: 19.05, header: 7.62, footer: 7.62 },
  narrow: { left: 6.35, right: 6.35, top: 19.05, bottom: 19.05, header: 7.62, footer: 7.62 },
  wide: { left: 25.4, right: 25.4, top: 25.4, bottom: 25.4, header: 12.7, footer: 12.7 },
};
const MAX_PAGES = 500;
const MAX_CELLS_PER_PAGE = 20_000;

const anchorCell = (o) => parseCell(String(o?.anchor?.cell ?? ''));

/**
 * The pictures and charts that reach into the block of `width` × `height` whose top left is at
 * (x0, y0) on the sheet: {kind 'image' or 'chart', item, left, top, w, h} relative to the block.
 */
export function blockDrawings(sheet, cols, rows, x0, y0, width, height) {
  const out = [];
  for (const [kind, item] of [...(sheet.images ?? []).map((x) => ['image', x]), ...(sheet.charts ?? []).map((x) => ['chart', x])]) {
    const at = anchorCell(item);
    if (!at) continue;
    const left = cols.offset(at.col) + (Number(item.anchor.xOffset) || 0) - x0;
    const top = rows.offset(at.row) + (Number(item.anchor.yOffset) || 0) - y0;
    const w = Number(item.anchor.width) || 0;
    const h = Number(item.anchor.height) || 0;
    if (left >= width || top >= height || left + w <= 0 || top + h <= 0 || w < 1 || h < 1) continue;
    out.push({ kind, item, left, top, w, h });
  }
  return out;
}

/** The range a sheet prints: its print area, else every used cell and drawing. */
function printRange(sheet, cols, rows) {
  const area = sheet.printLayout?.range;
  if (typeof area === 'string') {
    const [a, b] = area.replace(/\$/g, '').split(':');
    const p = parseCell(a);
    const q = parseCell(b ?? a);
    if (p && q) return { r0: Math.min(p.row, q.row), c0: Math.min(p.col, q.col), r1: Math.max(p.row, q.row), c1: Math.max(p.col, q.col) };
  }
  const ext = usedExtent(sheet.cells ?? {});
  let r1 = ext.rows;
  let c1 = ext.cols;
  for (const o of [...(sheet.images ?? []), ...(sheet.charts ?? [])]) {
    const at = anchorCell(o);
    if (!at) continue;
    const right = cols.offset(at.col) + (Number(o.anchor.xOffset) || 0) + (Number(o.anchor.width) || 0);
    const bottom = rows.offset(at.row) + (Number(o.anchor.yOffset) || 0) + (Number(o.anchor.height) || 0);
    let c = at.col;
    while (cols.offset(c + 1) < right && c < at.col + 500) c++;
    let r = at.row;
    while (rows.offset(r + 1) < bottom && r < at.row + 2000) r++;
    r1 = Math.max(r1, r);
    c1 = Math.max(c1, c);
  }
  return r1 > 0 && c1 > 0 ? { r0: 1, c0: 1, r1, c1 } : null;
}

/** Lines [from, to] cut so that each span's size (scaled) fits `room`; a line larger than the room is a span alone. */
function cut(axis, from, to, room, scale) {
  const out = [];
  let start = from;
  let used = 0;
  for (let i = from; i <= to; i++) {
    const size = axis.size(i) * scale;
    if (used > 0 && used + size > room + 0.5) {
      out.push([start, i - 1]);
      start = i;
      used = 0;
    }
    used += size;
  }
  out.push([start, to]);
  return out;
}

/**
 * The pages of a sheet: {paper [w, h] px, margins px, scale, pages [{r0, r1, c0, c1, titles}],
 * titleRows [a, b] | null, cols, rows, centred}, or null when there is nothing to print.
 */
export function printPlan(sheet) {
  const layout = sheet.printLayout ?? {};
  const cols = makeAxis(sizeMap(sheet.widths), sheet.defaultWidth ?? DEFAULT_COL_PX);
  const rows = makeAxis(sizeMap(sheet.heights), sheet.defaultHeight ?? DEFAULT_ROW_PX);
  const range = printRange(sheet, cols, rows);
  if (!range) return null;
  const [pw, ph] = PAPERS[layout.paper]?.mm ?? PAPERS.A4.mm;
  const [w, h] = layout.orientation === 'landscape' ? [ph, pw] : [pw, ph];
  const mm = { ...MARGIN_PRESETS.normal, ...(layout.marginsMm ?? {}) };
  const margins = Object.fromEntries(Object.entries(mm).map(([k, v]) => [k, v * PX_PER_MM]));
  const roomW = Math.max(24, (w - mm.left - mm.right) * PX_PER_MM);
  const roomH = Math.max(24, (h - mm.top - mm.bottom) * PX_PER_MM);
  const totalW = cols.offset(range.c1 + 1) - cols.offset(range.c0);
  const totalH = rows.offset(range.r1 + 1) - rows.offset(range.r0);
  let scale = 1;
  if (layout.fitToWidth > 0) scale = Math.min(scale, (roomW * layout.fitToWidth) / Math.max(1, totalW));
  if (layout.fitToHeight > 0) scale = Math.min(scale, (roomH * layout.fitToHeight) / Math.max(1, totalH));
  scale = Math.max(0.1, scale);
  let titleRows = null;
  const tm = /^(\d+):(\d+)$/.exec(layout.titleRows ?? '');
  if (tm && Number(tm[1]) <= Number(tm[2])) titleRows = [Number(tm[1]), Number(tm[2])];
  const titleH = titleRows ? (rows.offset(titleRows[1] + 1) - rows.offset(titleRows[0])) * scale : 0;
  const colSpans = cut(cols, range.c0, range.c1, roomW, scale);
  // Title rows are printed again above every page that does not already show them.
  const rowSpans = [];
  let start = range.r0;
  while (start <= range.r1 && rowSpans.length < MAX_PAGES) {
    const titled = !!titleRows && start > titleRows[1];
    const [span] = cut(rows, start, range.r1, roomH - (titled ? titleH : 0), scale);
    rowSpans.push({ r0: span[0], r1: span[1], titles: titled });
    start = span[1] + 1;
  }
  const pages = [];
  for (const [c0, c1] of colSpans) for (const s of rowSpans) if (pages.length < MAX_PAGES) pages.push({ r0: s.r0, r1: s.r1, c0, c1, titles: s.titles });
  return { paper: [w * PX_PER_MM, h * PX_PER_MM], paperMm: [w, h], margins, scale, pages, titleRows, cols, rows, range, centred: !!layout.horizontalCentered, roomW };
}

/** Draws rows r0..r1 and columns c0..c1 at (0, y) of `body`; returns the block's height (unscaled). */
function drawBlock(doc, body, sheet, plan, r0, r1, c0, c1, y, chartOf) {
  const { cols, rows } = plan;
  const x0 = cols.offset(c0);
  const y0 = rows.offset(r0);
  const width = cols.offset(c1 + 1) - x0;
  const height = rows.offset(r1 + 1) - y0;
  const block = doc.createElement('div');
  block.className = 'tv-page-block';
  Object.assign(block.style, { top: `${y}px`, width: `${width}px`, height: `${height}px` });
  const merges = (sheet.merges ?? []).map((m) => {
    const [a, b] = String(m).split(':');
    const p = parseCell(a);
    const q = parseCell(b ?? a);
    return p && q ? { r0: p.row, c0: p.col, r1: q.row, c1: q.col } : null;
  }).filter(Boolean);
  const mergeAt = (r, c) => merges.find((m) => r >= m.r0 && r <= m.r1 && c >= m.c0 && c <= m.c1);
  let count = 0;
  for (let r = r0; r <= r1 && count < MAX_CELLS_PER_PAGE; r++) {
    if (rows.size(r) === 0) continue;
    for (let c = c0; c <= c1; c++) {
      const m = mergeAt(r, c);
      if (m && (r !== Math.max(m.r0, r0) || c !== Math.max(m.c0, c0))) continue;
      const cell = sheet.cells?.[refOf(m ? m.r0 : r, m ? m.c0 : c)];
      if (!cell) continue;
      const text = cellText(cell);
      const st = cell.effectiveStyle ?? cell;
      if (!text && !st.fill && !st.border) continue;
      const div = doc.createElement('div');
      div.className = 'tv-pcell';
      const re = m ? Math.min(m.r1, r1) : r;
      const ce = m ? Math.min(m.c1, c1) : c;
      Object.assign(div.style, {
        left: `${cols.offset(c) - x0}px`, top: `${rows.offset(r) - y0}px`,
        width: `${cols.offset(ce + 1) - cols.offset(c)}px`, height: `${rows.offset(re + 1) - rows.offset(r)}px`,
      });
      applyCellStyle(div, cell);
      if (text) {
        const span = doc.createElement('span');
        span.textContent = text;
        div.append(span);
      }
      for (const side of ['top', 'bottom', 'left', 'right']) {
        const look = borderLook(st.border?.[side]);
        if (look) div.style[`border${side[0].toUpperCase()}${side.slice(1)}`] = look;
      }
      block.append(div);
      count++;
    }
  }
  // Pictures and charts over the cells, cut at the block's edges.
  for (const { kind, item, left, top, w, h } of blockDrawings(sheet, cols, rows, x0, y0, width, height)) {
    let node;
    if (kind === 'image') {
      if (typeof item.base64 !== 'string' || !/^image\/(png|jpeg|gif|bmp)$/.test(item.mime ?? '')) continue;
      node = doc.createElement('img');
      node.src = `data:${item.mime};base64,${item.base64}`;
      node.alt = item.title ?? '';
      node.className = 'tv-page-picture';
    } else {
      node = chartOf?.(item, Math.round(w), Math.round(h));
      if (!node) continue;
      node.classList.add('tv-page-chart');
    }
    Object.assign(node.style, { left: `${left}px`, top: `${top}px`, width: `${w}px`, height: `${h}px` });
    block.append(node);
  }
  body.append(block);
  return height;
}

/**
 * The page header and footer of page `i` (0-based) as {header, footer}, each {left, center, right}
 * texts, or null where the sheet has none; `file` names the workbook for &F.
 */
export function pageFurniture(sheet, plan, i, { file = '', now = new Date() } = {}) {
  const at = { page: i + 1, pages: plan.pages.length, file, sheet: sheet.name ?? '', now };
  const layout = sheet.printLayout ?? {};
  return {
    header: layout.header ? headerFooterText(layout.header, at) : null,
    footer: layout.footer ? headerFooterText(layout.footer, at) : null,
  };
}

/** The header or footer line of a page: three sections across the room between the side margins. */
function furnitureLine(doc, parts, plan, kind) {
  const line = doc.createElement('div');
  line.className = `tv-page-${kind}`;
  const inset = kind === 'header' ? plan.margins.header : plan.margins.footer;
  Object.assign(line.style, { left: `${plan.margins.left}px`, right: `${plan.margins.right}px`, [kind === 'header' ? 'top' : 'bottom']: `${inset}px` });
  for (const side of ['left', 'center', 'right']) {
    const span = doc.createElement('span');
    span.dataset.side = side;
    span.textContent = parts[side];
    line.append(span);
  }
  return line;
}

/**
 * The sheet's pages as elements appended to `host` (each a `.tv-page` of the paper's size, with its
 * header and footer); `chartOf(chart, w, h)` draws a chart and `file` names the workbook. Returns
 * the plan, or null when nothing prints.
 */
export function renderPages(doc, host, sheet, { chartOf, file = '', now = new Date() } = {}) {
  const plan = printPlan(sheet);
  if (!plan) return null;
  plan.pages.forEach((page, i) => {
    const el = doc.createElement('div');
    el.className = 'tv-page';
    el.dataset.page = String(i + 1);
    Object.assign(el.style, { width: `${plan.paper[0]}px`, height: `${plan.paper[1]}px` });
    const body = doc.createElement('div');
    body.className = 'tv-page-body';
    const blockW = (plan.cols.offset(page.c1 + 1) - plan.cols.offset(page.c0)) * plan.scale;
    const left = plan.margins.left + (plan.centred ? Math.max(0, (plan.roomW - blockW) / 2) : 0);
    Object.assign(body.style, { left: `${left}px`, top: `${plan.margins.top}px`, transform: `scale(${plan.scale})` });
    let y = 0;
    if (page.titles) y += drawBlock(doc, body, sheet, plan, plan.titleRows[0], plan.titleRows[1], page.c0, page.c1, 0, chartOf);
    drawBlock(doc, body, sheet, plan, page.r0, page.r1, page.c0, page.c1, y, chartOf);
    el.append(body);
    const { header, footer } = pageFurniture(sheet, plan, i, { file, now });
    if (header) el.append(furnitureLine(doc, header, plan, 'header'));
    if (footer) el.append(furnitureLine(doc, footer, plan, 'footer'));
    host.append(el);
  });
  return plan;
}

/** The print stylesheet's page rule for a plan's paper (no printer margins: the page draws its own). */
export const pageRule = (plan) => `@page { size: ${plan.paperMm[0]}mm ${plan.paperMm[1]}mm; margin: 0; }`;
