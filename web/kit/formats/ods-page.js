// What an ODS sheet carries beside its cells: the pictures anchored in its cells or on its page, and
// the page header and footer of its master page, written as the header and footer codes of a workbook.
import { packagePicture } from './odf-picture.js';
import { NS, attr, xml } from './xml.js';

const STYLE = 'urn:oasis:names:tc:opendocument:xmlns:style:1.0';
const MAX_PICTURES = 1_000;
const MAX_PX = 100_000;

const isEl = (n, ns, local) => n?.nodeType === 1 && n.namespaceURI === ns && (!local || n.localName === local);
const kids = (n, ns, local) => [...(n?.children ?? [])].filter((c) => isEl(c, ns, local));

/** A length ("2cm", "0.8in", "12pt") in CSS pixels at 96 per inch; null when it is none of these. */
export function pixels(value) {
  const m = /^(-?[\d.]+)(cm|mm|in|pt|pc|px)?$/.exec(String(value ?? '').trim());
  if (!m || !Number.isFinite(Number(m[1]))) return null;
  const per = { cm: 96 / 2.54, mm: 9.6 / 2.54, in: 96, pt: 96 / 72, pc: 16, px: 1 }[m[2] ?? 'pt'];
  return Math.round(Number(m[1]) * per * 100) / 100;
}

const size = (v, fallback) => Math.max(1, Math.min(MAX_PX, pixels(v) ?? fallback));
const offset = (v) => Math.max(0, Math.min(MAX_PX, pixels(v) ?? 0));

function base64(bytes) {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

/**
 * A picture of a sheet from a `draw:frame` holding a `draw:image` of the package (PNG or JPEG, the
 * kinds a workbook carries), anchored at `cell` with the frame's offsets; null for anything else.
 */
export function framePicture(parts, frame, cell, n) {
  const image = kids(frame, NS.draw, 'image')[0];
  const found = image && packagePicture(parts, image);
  if (!found || found.type === 'image/gif') return null;
  const title = attr(frame, NS.draw, 'name') ?? '';
  return {
    id: `odf-picture-${n}`,
    title,
    mime: found.type,
    base64: base64(found.bytes),
    anchor: { cell, xOffset: offset(attr(frame, NS.svg, 'x')), yOffset: offset(attr(frame, NS.svg, 'y')), width: size(attr(frame, NS.svg, 'width'), 96), height: size(attr(frame, NS.svg, 'height'), 72) },
    editable: true,
  };
}

/** Collects pictures: `add(frame, cell)` for frames in a cell and for those on the sheet's page. */
export function picturesOf(parts) {
  const list = [];
  return {
    list,
    cell(tc, cell) {
      for (const frame of kids(tc, NS.draw, 'frame')) {
        if (list.length >= MAX_PICTURES) return;
        const picture = framePicture(parts, frame, cell, list.length + 1);
        if (picture) list.push(picture);
      }
    },
    // Page-anchored shapes (table:shapes) sit at their offsets from the sheet's top-left corner.
    page(table) {
      for (const shapes of kids(table, NS.table, 'shapes')) this.cell(shapes, 'A1');
    },
  };
}

// Header and footer codes of the text fields a page header shows.
const FIELDS = { 'page-number': '&P', 'page-count': '&N', 'sheet-name': '&A', 'file-name': '&F', date: '&D', time: '&T' };

function codes(node) {
  let out = '';
  const walk = (n, depth) => {
    if (depth > 32) return;
    for (let c = n.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3 || c.nodeType === 4) out += c.nodeValue.replace(/&/g, '&&');
      else if (isEl(c, NS.text) && FIELDS[c.localName]) out += FIELDS[c.localName];
      else if (isEl(c, NS.text, 's')) out += ' '.repeat(Math.max(1, Math.min(100, Number(attr(c, NS.text, 'c') ?? 1) || 1)));
      else if (isEl(c, NS.text, 'tab')) out += ' ';
      else if (isEl(c, NS.text, 'line-break')) out += '\n';
      else if (c.nodeType === 1 && !isEl(c, NS.office, 'annotation')) walk(c, depth + 1);
    }
  };
  walk(node, 0);
  return out;
}

function regionText(region) {
  return kids(region, NS.text).filter((p) => p.localName === 'p' || p.localName === 'h').map((p) => codes(p)).join('\n');
}

/** A header or footer element as workbook codes ("&Lleft&Ccentre&Rright"); null when it shows nothing. */
export function headerCodes(el) {
  if (!el || attr(el, STYLE, 'display') === 'false') return null;
  const side = (local) => kids(el, STYLE, local)[0];
  let text;
  if (side('region-left') || side('region-center') || side('region-right')) {
    text = [['&L', 'region-left'], ['&C', 'region-center'], ['&R', 'region-right']]
      .map(([code, local]) => {
        const t = side(local) ? regionText(side(local)) : '';
        return t ? code + t : '';
      })
      .join('');
  } else {
    // A header without regions is one centred text.
    const t = regionText(el);
    text = t ? `&C${t}` : '';
  }
  return text || null;
}

/**
 * {sheet table name → {header, footer}} from the table styles of content.xml and the master pages of
 * styles.xml; a table without a master page of its own uses "Default".
 */
export function pageFurniture(parts, content, tables) {
  if (!parts.has('styles.xml')) return new Map();
  const styles = xml(parts.get('styles.xml'));
  const masters = new Map([...styles.getElementsByTagNameNS(STYLE, 'master-page')].map((m) => [attr(m, STYLE, 'name'), m]));
  const tableMaster = new Map();
  for (const s of content.getElementsByTagNameNS(STYLE, 'style')) {
    if (attr(s, STYLE, 'family') === 'table') tableMaster.set(attr(s, STYLE, 'name'), attr(s, STYLE, 'master-page-name'));
  }
  const out = new Map();
  for (const table of tables) {
    const master = masters.get(tableMaster.get(attr(table, NS.table, 'style-name')) || 'Default') ?? masters.get('Default');
    if (!master) continue;
    const header = headerCodes(kids(master, STYLE, 'header')[0]);
    const footer = headerCodes(kids(master, STYLE, 'footer')[0]);
    if (header || footer) out.set(table, { ...(header ? { header } : {}), ...(footer ? { footer } : {}) });
  }
  return out;
}
