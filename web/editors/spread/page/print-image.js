// One printed page of a sheet as a PNG for automation: the page as the preview and the print show it
// (paper, margins, fit, title rows), with the cells' fills, texts and lines, the sheet's pictures and
// charts, and the page header and footer.
import { paintCells } from './capture.js';
import { blockDrawings, pageFurniture, printPlan } from './print.js';

const MAX_SIDE = 4096;

/** Decodes an image URL into an element canvases can draw. */
async function loaded(doc, src) {
  const img = new (doc.defaultView.Image)();
  img.src = src;
  await img.decode();
  return img;
}

/** Rows r0..r1 × columns c0..c1 at (0, y), cut at the block's edges, with the drawings over them. */
async function paintBlock(doc, g, sheet, plan, r0, r1, c0, c1, y, chartSvgOf) {
  const { cols, rows } = plan;
  const x0 = cols.offset(c0);
  const y0 = rows.offset(r0);
  const width = cols.offset(c1 + 1) - x0;
  const height = rows.offset(r1 + 1) - y0;
  g.save();
  g.translate(0, y);
  g.beginPath();
  g.rect(0, 0, width, height);
  g.clip();
  paintCells(g, sheet, cols, rows, { r0, c0, r1, c1 }, { borders: true });
  for (const { kind, item, left, top, w, h } of blockDrawings(sheet, cols, rows, x0, y0, width, height)) {
    let src = null;
    if (kind === 'image' && typeof item.base64 === 'string' && /^image\/(png|jpeg|gif|bmp)$/.test(item.mime ?? '')) src = `data:${item.mime};base64,${item.base64}`;
    if (kind === 'chart') {
      const svg = chartSvgOf?.(item, Math.round(w), Math.round(h));
      if (svg) src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(new (doc.defaultView.XMLSerializer)().serializeToString(svg))}`;
    }
    if (!src) continue;
    try {
      g.drawImage(await loaded(doc, src), left, top, w, h);
    } catch {
      // A picture the engine cannot decode is left out of the page, as the grid leaves it out.
    }
  }
  g.restore();
  return height;
}

/**
 * Page `index` (0-based) of the sheet's print page as {mime, width, height, base64, page, pages,
 * contentScale}, or null when nothing prints. `chartSvgOf(chart, w, h)` draws a chart as an SVG
 * element; `file` names the workbook for the header and footer.
 */
export async function printPageImage(doc, sheet, { scale = 1, index = 0, chartSvgOf, file = '', now = new Date() } = {}) {
  const plan = printPlan(sheet);
  if (!plan) return null;
  const i = Math.max(0, Math.min(plan.pages.length - 1, index));
  const page = plan.pages[i];
  const k = Math.min(scale, MAX_SIDE / plan.paper[0], MAX_SIDE / plan.paper[1]);
  const canvas = doc.createElement('canvas');
  canvas.width = Math.max(1, Math.round(plan.paper[0] * k));
  canvas.height = Math.max(1, Math.round(plan.paper[1] * k));
  const g = canvas.getContext('2d');
  g.scale(k, k);
  g.fillStyle = '#ffffff';
  g.fillRect(0, 0, plan.paper[0], plan.paper[1]);
  const blockW = (plan.cols.offset(page.c1 + 1) - plan.cols.offset(page.c0)) * plan.scale;
  g.save();
  g.translate(plan.margins.left + (plan.centred ? Math.max(0, (plan.roomW - blockW) / 2) : 0), plan.margins.top);
  g.scale(plan.scale, plan.scale);
  let y = 0;
  if (page.titles) y += await paintBlock(doc, g, sheet, plan, plan.titleRows[0], plan.titleRows[1], page.c0, page.c1, 0, chartSvgOf);
  await paintBlock(doc, g, sheet, plan, page.r0, page.r1, page.c0, page.c1, y, chartSvgOf);
  g.restore();
  const { header, footer } = pageFurniture(sheet, plan, i, { file, now });
  g.font = '12px sans-serif';
  g.fillStyle = '#000000';
  const line = (parts, baseline, yAt) => {
    g.textBaseline = baseline;
    for (const [side, align, x] of [['left', 'left', plan.margins.left], ['center', 'center', plan.paper[0] / 2], ['right', 'right', plan.paper[0] - plan.margins.right]]) {
      if (!parts[side]) continue;
      g.textAlign = align;
      g.fillText(parts[side], x, yAt);
    }
  };
  if (header) line(header, 'top', plan.margins.header);
  if (footer) line(footer, 'bottom', plan.paper[1] - plan.margins.footer);
  const base64 = canvas.toDataURL('image/png').split(',')[1] ?? '';
  return { mime: 'image/png', width: canvas.width, height: canvas.height, base64, page: i + 1, pages: plan.pages.length, contentScale: plan.scale };
}
