// OpenDocument presentations (ODP/OTP) read into a plain slide description: page size, and per slide
// its text frames (titles marked), pictures from the package and tables, in EMU. The presentation
// editor writes the description as a PPTX that keeps the source file.
import { ODF_TYPES, archive } from './archive.js';
import { packagePicture } from './odf-picture.js';
import { stem } from './text.js';
import { NS, attr, odfText, xml } from './xml.js';

const PRESENTATION = 'urn:oasis:names:tc:opendocument:xmlns:presentation:1.0';
const STYLE = 'urn:oasis:names:tc:opendocument:xmlns:style:1.0';
const FO = 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0';
const MAX_SLIDES = 4_000;
const MAX_SHAPES = 100_000;
const MAX_EMU = 51_206_400; // 56 inches, the largest slide side
export const ODP_WARNING = 'ODP/OTP content converted to PPTX: text frames, pictures and tables. Styles, animations and master designs require review. Original source retained in package.';

const isEl = (n, ns, local) => n?.nodeType === 1 && n.namespaceURI === ns && (!local || n.localName === local);
const kids = (n, ns, local) => [...(n?.children ?? [])].filter((c) => isEl(c, ns, local));

/** A length ("2cm", "20mm", "1in", "12pt") in EMU; null when it is none of these. */
export function emu(value) {
  const m = /^(-?[\d.]+)(cm|mm|in|pt|pc|px)?$/.exec(String(value ?? '').trim());
  if (!m || !Number.isFinite(Number(m[1]))) return null;
  const per = { cm: 360_000, mm: 36_000, in: 914_400, pt: 12_700, pc: 152_400, px: 9_525 }[m[2] ?? 'pt'];
  return Math.round(Number(m[1]) * per);
}

const clampPos = (v) => Math.max(-MAX_EMU, Math.min(MAX_EMU, v ?? 0));
const clampSize = (v, fallback) => Math.max(1, Math.min(MAX_EMU, v ?? fallback));

// Paragraph texts of a text container (lists flattened, one entry per paragraph).
function paragraphs(node, depth = 0) {
  if (depth > 32) return [];
  const out = [];
  for (const c of node.children) {
    if (isEl(c, NS.text, 'p') || isEl(c, NS.text, 'h')) out.push(odfText(c));
    else if (isEl(c, NS.text, 'list') || isEl(c, NS.text, 'list-item') || isEl(c, NS.text, 'list-header')) out.push(...paragraphs(c, depth + 1));
  }
  return out;
}

function tableOf(table) {
  const rows = [];
  const collect = (n) => {
    for (const c of n.children) {
      if (isEl(c, NS.table, 'table-row')) rows.push(c);
      else if (isEl(c, NS.table) && /^table-(header-rows|rows|row-group)$/.test(c.localName)) collect(c);
    }
  };
  collect(table);
  const grid = rows.slice(0, 1_000).map((tr) => {
    const cells = [];
    for (const tc of tr.children) {
      if (!isEl(tc, NS.table, 'table-cell') && !isEl(tc, NS.table, 'covered-table-cell')) continue;
      const repeat = Math.max(1, Math.min(64, Number(attr(tc, NS.table, 'number-columns-repeated') ?? 1) || 1));
      for (let i = 0; i < repeat; i++) cells.push(paragraphs(tc).join('\n'));
    }
    return cells;
  });
  const columns = Math.min(64, Math.max(0, ...grid.map((r) => r.length)));
  if (columns === 0) return null;
  return grid.map((r) => Array.from({ length: columns }, (_, i) => r[i] ?? ''));
}

/**
 * Reads an ODP/OTP file under a `pptx` loading session: { bytes (the source), name, width, height,
 * slides: [{ shapes: [{ kind: 'text' | 'picture' | 'table', x, y, w, h, title?, paragraphs?,
 * image?: {bytes, type}, rows? }] }], warning }.
 */
export async function presentationImport(file, session) {
  const bytes = await session.read(file);
  const name = file?.name ?? session.name ?? 'presentation.odp';
  const parts = await archive(bytes, session, ODF_TYPES.presentation);
  const content = xml(parts.get('content.xml'));
  const styles = parts.has('styles.xml') ? xml(parts.get('styles.xml')) : null;
  const body = content.getElementsByTagNameNS(NS.office, 'presentation')[0];
  if (!body) throw new Error('Missing ODF presentation body');
  const pages = kids(body, NS.draw, 'page');
  if (pages.length > MAX_SLIDES) throw new Error('ODF presentation exceeds 4,000 slides');
  await session.check?.('slides', pages.length);

  // Page size from the first master page's layout; 28 × 15.75 cm (16:9) when none is given.
  let width = 10_080_000;
  let height = 5_670_000;
  const master = styles?.getElementsByTagNameNS(STYLE, 'master-page')[0];
  const layoutName = attr(master, STYLE, 'page-layout-name');
  const layout = layoutName ? [...styles.getElementsByTagNameNS(STYLE, 'page-layout')].find((l) => attr(l, STYLE, 'name') === layoutName) : null;
  const props = layout ? kids(layout, STYLE, 'page-layout-properties')[0] : null;
  const pw = emu(attr(props, FO, 'page-width'));
  const ph = emu(attr(props, FO, 'page-height'));
  if (pw > 0 && pw <= MAX_EMU) width = pw;
  if (ph > 0 && ph <= MAX_EMU) height = ph;

  // Footer texts declared once and used by name on the pages.
  const footers = new Map(
    [...content.getElementsByTagNameNS(PRESENTATION, 'footer-decl')].map((d) => [attr(d, PRESENTATION, 'name'), d.textContent]),
  );

  let count = 0;
  const slides = pages.map((page) => {
    const shapes = [];
    const box = (el) => ({
      x: clampPos(emu(attr(el, NS.svg, 'x'))),
      y: clampPos(emu(attr(el, NS.svg, 'y'))),
      w: clampSize(emu(attr(el, NS.svg, 'width')), 3_600_000),
      h: clampSize(emu(attr(el, NS.svg, 'height')), 900_000),
    });
    const walk = (node, depth) => {
      if (depth > 16) return;
      for (const el of node.children) {
        if (++count > MAX_SHAPES) throw new Error('ODF presentation exceeds 100,000 shapes');
        if (isEl(el, NS.draw, 'g')) {
          walk(el, depth + 1);
          continue;
        }
        if (isEl(el, NS.draw, 'frame')) {
          const cls = attr(el, PRESENTATION, 'class');
          const textBox = kids(el, NS.draw, 'text-box')[0];
          const image = kids(el, NS.draw, 'image')[0];
          const table = kids(el, NS.table, 'table')[0];
          if (textBox) {
            const list = paragraphs(textBox);
            if (list.some((p) => p !== '')) shapes.push({ kind: 'text', ...box(el), title: cls === 'title', paragraphs: list });
          } else if (table) {
            const rows = tableOf(table);
            if (rows) shapes.push({ kind: 'table', ...box(el), rows });
          } else if (image) {
            const found = packagePicture(parts, image);
            // The slide writer takes PNG and JPEG.
            if (found && found.type !== 'image/gif') shapes.push({ kind: 'picture', ...box(el), image: found });
          }
          continue;
        }
        // Drawn shapes with text (rectangles, custom shapes) keep their text as a text frame.
        if (isEl(el, NS.draw) && ['rect', 'custom-shape', 'ellipse', 'polygon'].includes(el.localName)) {
          const list = paragraphs(el);
          if (list.some((p) => p !== '')) shapes.push({ kind: 'text', ...box(el), title: false, paragraphs: list });
        }
      }
    };
    walk(page, 0);
    const footer = footers.get(attr(page, PRESENTATION, 'use-footer-name'));
    if (footer) shapes.push({ kind: 'text', x: Math.round(width * 0.3), y: Math.round(height * 0.9), w: Math.round(width * 0.4), h: Math.round(height * 0.07), title: false, paragraphs: [footer], footer: true });
    return { shapes };
  });
  if (slides.length === 0) throw new Error('No ODF slides');
  return { bytes, name: `${stem(name)}.pptx`, width, height, slides, warning: ODP_WARNING };
}
