// OpenDocument text with its structure: paragraphs and headings with their character styles, lists,
// tables, pictures, footnotes, comments, and the page's size, margins, header and footer.
import { packagePicture } from './odf-picture.js';
import { NS, attr, xml } from './xml.js';

const STYLE = 'urn:oasis:names:tc:opendocument:xmlns:style:1.0';
const FO = 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0';
const DC = 'http://purl.org/dc/elements/1.1/';
const MAX_DEPTH = 128;
const TABLE_WIDTH = 9_638; // twips: 17 cm, the text width of an A4 page with 2 cm margins

const isEl = (n, ns, local) => n?.nodeType === 1 && n.namespaceURI === ns && (!local || n.localName === local);
const kids = (n, ns, local) => [...(n?.children ?? [])].filter((c) => isEl(c, ns, local));

/** A length ("2cm", "20mm", "1in", "12pt", "0.5pc") in twips; null when it is none of these. */
export function twips(value) {
  const m = /^(-?[\d.]+)(cm|mm|in|pt|pc|px)?$/.exec(String(value ?? '').trim());
  if (!m) return null;
  const n = Number(m[1]);
  if (!Number.isFinite(n)) return null;
  const per = { cm: 1440 / 2.54, mm: 144 / 2.54, in: 1440, pt: 20, pc: 240, px: 15 }[m[2] ?? 'pt'];
  return Math.round(n * per);
}

// Character marks of the text and paragraph styles (automatic and common), with parents.
function styleMarks(docs) {
  const raw = new Map();
  for (const doc of docs) {
    if (!doc) continue;
    for (const el of doc.getElementsByTagNameNS(STYLE, 'style')) {
      const props = kids(el, STYLE, 'text-properties')[0];
      const marks = {};
      if (props) {
        const weight = attr(props, FO, 'font-weight');
        if (weight) marks.bold = weight === 'bold' || Number(weight) >= 600;
        const style = attr(props, FO, 'font-style');
        if (style) marks.italic = style === 'italic' || style === 'oblique';
        const under = attr(props, STYLE, 'text-underline-style');
        if (under) marks.underline = under !== 'none';
        const strike = attr(props, STYLE, 'text-line-through-style');
        if (strike) marks.strike = strike !== 'none';
        const size = /^([\d.]+)pt$/.exec(attr(props, FO, 'font-size') ?? '');
        if (size) marks.size = Number(size[1]);
        const font = attr(props, STYLE, 'font-name');
        if (font) marks.font = font;
        const fontEA = attr(props, STYLE, 'font-name-asian');
        if (fontEA) marks.fontEA = fontEA;
      }
      raw.set(attr(el, STYLE, 'name'), { parent: attr(el, STYLE, 'parent-style-name'), marks });
    }
  }
  const resolved = new Map();
  const resolve = (name, depth = 0) => {
    if (!name || depth > 32 || !raw.has(name)) return {};
    if (resolved.has(name)) return resolved.get(name);
    const { parent, marks } = raw.get(name);
    const out = { ...resolve(parent, depth + 1), ...marks };
    resolved.set(name, out);
    return out;
  };
  return resolve;
}

/**
 * { blocks, paragraphs, page } of an ODT package's parts: `blocks` for the structured DOCX
 * writer, `paragraphs` (the same text as run lists) for the limits and the plain form.
 */
export function odtDocument(parts) {
  const content = xml(parts.get('content.xml'));
  const styles = parts.has('styles.xml') ? xml(parts.get('styles.xml')) : null;
  const body = content.getElementsByTagNameNS(NS.office, 'text')[0];
  if (!body) throw new Error('Missing ODF text body');
  const marksOf = styleMarks([styles, content]);

  const picture = (frame) => {
    const found = packagePicture(parts, kids(frame, NS.draw, 'image')[0]);
    if (!found) return null;
    const { bytes, type } = found;
    const emu = (v) => (twips(v) ?? 0) * 635;
    return { bytes, type, width: emu(attr(frame, NS.svg, 'width')) || 1_905_000, height: emu(attr(frame, NS.svg, 'height')) || 1_428_750, name: attr(frame, NS.draw, 'name') };
  };

  // The runs of a paragraph-like element; `heading` marks headings.
  const runsOf = (el, base, depth = 0) => {
    const runs = [];
    const add = (text, marks) => {
      if (text === '') return;
      const last = runs.at(-1);
      if (last && last.text !== undefined && !last.footnote && JSON.stringify(last.marks) === JSON.stringify(marks)) last.text += text;
      else runs.push({ text, marks });
    };
    const walk = (n, marks, d) => {
      if (d > MAX_DEPTH) throw new Error('ODF text nesting exceeds bounds');
      for (let c = n.firstChild; c; c = c.nextSibling) {
        if (c.nodeType === 3 || c.nodeType === 4) {
          add(c.nodeValue, marks);
          continue;
        }
        if (c.nodeType !== 1) continue;
        if (isEl(c, NS.office, 'annotation')) {
          const author = kids(c, DC, 'creator')[0]?.textContent ?? '';
          const date = kids(c, DC, 'date')[0]?.textContent ?? '';
          runs.push({ comment: { author, date, paragraphs: kids(c, NS.text, 'p').map((p) => runsOf(p, {}, d + 1)) } });
          continue;
        }
        if (isEl(c, NS.office, 'annotation-end')) continue;
        if (isEl(c, NS.text, 'note')) {
          const noteBody = kids(c, NS.text, 'note-body')[0];
          runs.push({ footnote: noteBody ? blockParagraphs(noteBody, d + 1) : [] });
          continue;
        }
        if (isEl(c, NS.text, 's')) {
          const raw = attr(c, NS.text, 'c');
          const count = raw === null ? 1 : Number(raw);
          if (!/^\d+$/.test(raw ?? '1') || count < 1 || count > 10_000) throw new Error('ODF space count exceeds bounds');
          add(' '.repeat(count), marks);
          continue;
        }
        if (isEl(c, NS.text, 'tab')) {
          add('\t', marks);
          continue;
        }
        if (isEl(c, NS.text, 'line-break')) {
          add('\n', marks);
          continue;
        }
        if (isEl(c, NS.draw, 'frame')) {
          const image = picture(c);
          if (image) runs.push({ image });
          else {
            const box = kids(c, NS.draw, 'text-box')[0];
            if (box) for (const p of blockParagraphs(box, d + 1)) for (const r of p) runs.push(r);
          }
          continue;
        }
        if (isEl(c, NS.text, 'span') || isEl(c, NS.text, 'a')) {
          walk(c, { ...marks, ...marksOf(attr(c, NS.text, 'style-name')) }, d + 1);
          continue;
        }
        if (isEl(c, NS.text, 'bookmark') || isEl(c, NS.text, 'bookmark-start') || isEl(c, NS.text, 'bookmark-end') || isEl(c, NS.text, 'soft-page-break')) continue;
        walk(c, marks, d + 1);
      }
    };
    walk(el, { ...marksOf(attr(el, NS.text, 'style-name')), ...base }, depth);
    return runs;
  };

  // Paragraph run lists of a container (note bodies, text boxes, header and footer).
  function blockParagraphs(node, depth) {
    const out = [];
    for (const b of blocksOf(node, depth)) {
      if (b.type === 'table') for (const row of b.rows) for (const cell of row.cells) for (const p of cell.paragraphs) out.push(p.runs);
      else out.push(b.runs);
    }
    return out;
  }

  function tableOf(el, depth) {
    const rowsXml = [];
    const collect = (n) => {
      for (const c of n.children) {
        if (isEl(c, NS.table, 'table-row')) rowsXml.push(c);
        else if (isEl(c, NS.table) && /^table-(header-rows|rows|row-group)$/.test(c.localName)) collect(c);
      }
    };
    collect(el);
    let columns = 0;
    for (const c of kids(el, NS.table, 'table-column')) columns += Math.min(1024, Number(attr(c, NS.table, 'number-columns-repeated') ?? 1) || 1);
    const grid = [];
    for (const tr of rowsXml) {
      const cells = [];
      for (const tc of tr.children) {
        if (isEl(tc, NS.table, 'covered-table-cell')) {
          cells.push({ covered: true, span: 1 });
          continue;
        }
        if (!isEl(tc, NS.table, 'table-cell')) continue;
        const repeat = Math.min(1024, Number(attr(tc, NS.table, 'number-columns-repeated') ?? 1) || 1);
        const span = Math.max(1, Math.min(1024, Number(attr(tc, NS.table, 'number-columns-spanned') ?? 1) || 1));
        const rowSpan = Math.max(1, Number(attr(tc, NS.table, 'number-rows-spanned') ?? 1) || 1);
        for (let i = 0; i < repeat; i++) cells.push({ span, rowSpan, paragraphs: blocksOf(tc, depth + 1).filter((b) => b.type !== 'table') });
      }
      grid.push(cells);
      columns = Math.max(columns, cells.length);
    }
    if (columns === 0 || grid.length === 0) return null;
    if (columns > 128) return null;
    const width = Math.floor(TABLE_WIDTH / columns);
    const border = { style: 'single', size: 4 };
    const borders = { top: border, left: border, bottom: border, right: border };
    // Every row lists each grid position once: a cell, or a covered cell inside another's span.
    const open = new Map(); // column → { rows still merged below, span }
    const rows = grid.map((cells) => {
      const out = [];
      let col = 0;
      for (let i = 0; i < cells.length && col < columns; ) {
        const cell = cells[i];
        const merged = open.get(col);
        if (cell.covered && merged?.rows > 0) {
          merged.rows--;
          const span = Math.min(merged.span, columns - col);
          out.push({ right: (col + span) * width, vmerge: 'continue', paragraphs: [], borders });
          col += span;
          i += span;
          continue;
        }
        const span = cell.covered ? 1 : Math.min(cell.span, columns - col);
        const entry = { right: (col + span) * width, paragraphs: (cell.paragraphs ?? []).map((p) => ({ runs: p.runs, props: {} })), borders };
        if (!cell.covered && cell.rowSpan > 1) {
          entry.vmerge = 'restart';
          open.set(col, { rows: cell.rowSpan - 1, span });
        }
        out.push(entry);
        col += span;
        i += span;
      }
      while (col < columns) {
        out.push({ right: (col + 1) * width, paragraphs: [], borders });
        col++;
      }
      return { left: 0, gap: 108, cells: out };
    });
    return { type: 'table', rows };
  }

  function blocksOf(node, depth) {
    if (depth > MAX_DEPTH) throw new Error('ODF text nesting exceeds bounds');
    const out = [];
    for (const c of node.children) {
      if (isEl(c, NS.text, 'p')) out.push({ type: 'paragraph', runs: runsOf(c, {}, depth) });
      else if (isEl(c, NS.text, 'h')) out.push({ type: 'paragraph', runs: runsOf(c, { bold: true, size: 16 }, depth) });
      else if (isEl(c, NS.text, 'list')) {
        for (const item of kids(c, NS.text, 'list-item')) {
          const inner = blocksOf(item, depth + 1);
          const first = inner.find((b) => b.type === 'paragraph');
          if (first) first.runs.unshift({ text: '• ', marks: {} });
          out.push(...inner);
        }
      } else if (isEl(c, NS.table, 'table')) {
        // Tables inside tables are read as their cells' paragraphs.
        let nested = false;
        for (let a = c.parentNode; a && !nested; a = a.parentNode) nested = isEl(a, NS.table, 'table-cell');
        const table = nested ? null : tableOf(c, depth);
        if (table) out.push(table);
        else out.push(...blockParagraphs({ children: [...c.getElementsByTagNameNS(NS.text, 'p')].filter((p) => !isEl(p.parentNode, NS.text, 'note-body')) }, depth + 1).map((runs) => ({ type: 'paragraph', runs })));
      } else if (isEl(c, NS.text, 'section') || isEl(c, NS.text, 'index-body') || isEl(c, NS.text, 'soft-page-break')) out.push(...blocksOf(c, depth + 1));
      else if (isEl(c, NS.text) && /-index$|^table-of-content$/.test(c.localName)) {
        const indexBody = kids(c, NS.text, 'index-body')[0];
        if (indexBody) out.push(...blocksOf(indexBody, depth + 1));
      }
    }
    return out;
  }

  const blocks = blocksOf(body, 1);
  const paragraphs = [];
  for (const b of blocks) {
    if (b.type === 'table') for (const row of b.rows) for (const cell of row.cells) for (const p of cell.paragraphs) paragraphs.push(p.runs);
    else paragraphs.push(b.runs);
  }
  return { blocks, paragraphs, page: styles ? pageOf(styles, blockParagraphs) : undefined };
}

// Size, margins, header and footer of the first master page.
function pageOf(styles, blockParagraphs) {
  const master = styles.getElementsByTagNameNS(STYLE, 'master-page')[0];
  if (!master) return undefined;
  const layoutName = attr(master, STYLE, 'page-layout-name');
  const layout = [...styles.getElementsByTagNameNS(STYLE, 'page-layout')].find((l) => attr(l, STYLE, 'name') === layoutName);
  const props = layout ? kids(layout, STYLE, 'page-layout-properties')[0] : null;
  const page = {};
  const inRange = (v) => (v !== null && v >= 0 && v <= 31_680 ? v : null);
  if (props) {
    const width = inRange(twips(attr(props, FO, 'page-width')));
    const height = inRange(twips(attr(props, FO, 'page-height')));
    if (width) page.width = width;
    if (height) page.height = height;
    const margins = {};
    for (const side of ['top', 'bottom', 'left', 'right']) {
      const v = inRange(twips(attr(props, FO, `margin-${side}`)));
      if (v !== null) margins[side] = v;
    }
    page.margins = margins;
  }
  const header = kids(master, STYLE, 'header')[0];
  const footer = kids(master, STYLE, 'footer')[0];
  if (header && attr(header, STYLE, 'display') !== 'false') page.header = blockParagraphs(header, 2);
  if (footer && attr(footer, STYLE, 'display') !== 'false') page.footer = blockParagraphs(footer, 2);
  return page;
}
