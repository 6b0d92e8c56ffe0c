// A file's own charts the user changed: a deleted chart leaves the sheet's drawing with its parts and
// relationships, a chart given a new kind, title or data gets its chart part written anew. Moves and
// sizes are anchor edits of the drawing (xlsx-write's frame edits); every other part stays as it was.
import { readRels, relsPathOf } from './xlsx-read.js';
import { attr, descendants, kid, parseXml } from './xml.js';
import { chartPartXml } from './chart-xml.js';

const utf8 = new TextEncoder();
const text8 = new TextDecoder();
const escapeRe = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Drops a part, its relationships part and its content-type override. */
function dropPart(entries, path) {
  entries.delete(path);
  entries.delete(relsPathOf(path));
  const types = text8.decode(entries.get('[Content_Types].xml'));
  entries.set('[Content_Types].xml', utf8.encode(types.replace(new RegExp(`<Override\\b[^>]*PartName="/${escapeRe(path)}"[^>]*/>`), '')));
}

const sameContent = (a, b) => a.type === b.type && a.title === b.title && JSON.stringify(a.series) === JSON.stringify(b.series);

/**
 * `sheet` and `before` are the sheet now and as read; `shown` reads the cells a reference names (for
 * the caches of a rewritten chart part).
 */
export function fileChartEdits(entries, sheetPath, sheet, before, shown) {
  const now = new Set((sheet.charts ?? []).map((c) => c.part).filter(Boolean));
  for (const chart of sheet.charts ?? []) {
    const was = (before.charts ?? []).find((c) => c.part === chart.part);
    if (chart.imported && chart.rewrite && chart.part && entries.has(chart.part) && !(was && sameContent(was, chart))) {
      entries.set(chart.part, utf8.encode(chartPartXml(chart, shown)));
    }
  }
  const gone = (before.charts ?? []).filter((c) => c.imported && c.part && !now.has(c.part));
  if (!gone.length) return;
  const drawing = readRels(entries, sheetPath).find((r) => /\/drawing$/.test(r.type) && r.path && entries.has(r.path));
  if (!drawing) return;
  const rels = readRels(entries, drawing.path);
  const relsPath = relsPathOf(drawing.path);
  let relsText = entries.has(relsPath) ? text8.decode(entries.get(relsPath)) : '';
  const text = text8.decode(entries.get(drawing.path));
  const root = parseXml(text).root;
  const cut = [];
  for (const chart of gone) {
    const rel = rels.find((r) => r.path === chart.part);
    if (!rel) continue;
    const anchor = root.children.find((a) => a.name && /Anchor$/.test(a.local) && descendants(kid(a, 'graphicFrame'), 'chart').some((c) => attr(c, 'id') === rel.id));
    if (anchor) cut.push(anchor);
    relsText = relsText.replace(new RegExp(`<Relationship\\b[^>]*\\bId="${escapeRe(rel.id)}"[^>]*/>`), '');
    // The chart's own parts (style, colours, embedded data) go with it.
    for (const own of readRels(entries, chart.part)) if (own.path && entries.has(own.path)) dropPart(entries, own.path);
    dropPart(entries, chart.part);
  }
  let out = text;
  for (const a of cut.sort((x, y) => y.start - x.start)) out = out.slice(0, a.start) + out.slice(a.end);
  entries.set(drawing.path, utf8.encode(out));
  if (relsText) entries.set(relsPath, utf8.encode(relsText));
}
