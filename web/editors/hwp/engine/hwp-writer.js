// HWP 5 writer: DocInfo and one BodyText section per model section, raw-deflated, in a CFB file.
import { ByteWriter, hexToColorref, utf8 } from './bytes.js';
import { TAG, RecordWriter, ctrlId } from './records.js';
import { writeCfb } from './cfb.js';
import { deflateRawSync } from './deflate.js';
import { collectFormats, allParagraphs, ALIGNS } from './model.js';
import { MASTER_ORDER, masterLists, masterParagraphsOf, keptMasters } from './master-page.js';

const VERSION = 0x05000304; // 5.0.3.4

// What a section definition holds besides its page: footnote and endnote shapes (numbering from 1,
// ")" after the number, a thin separator line) and page borders for both, even and odd pages.
const noteShape = () => new ByteWriter().u32(0).u16(0).u16(0).u16(0x29).u16(1).i32(-1).i16(850).i16(567).i16(283).u8(1).u8(1).u32(0).toBytes();
const pageBorder = () => new ByteWriter().u32(1).i16(1417).i16(1417).i16(1417).i16(1417).u16(1).toBytes();
const DEFAULT_SECD = [
  { tag: TAG.FOOTNOTE_SHAPE, data: noteShape() }, { tag: TAG.FOOTNOTE_SHAPE, data: noteShape() },
  { tag: TAG.PAGE_BORDER_FILL, data: pageBorder() }, { tag: TAG.PAGE_BORDER_FILL, data: pageBorder() }, { tag: TAG.PAGE_BORDER_FILL, data: pageBorder() },
].map((r) => ({ ...r, level: 1 }));
const LS_TYPES = ['percent', 'fixed', 'between', 'atLeast'];

function fileHeader(compressed) {
  const w = new ByteWriter(256);
  const sig = utf8('HWP Document File');
  w.bytes(sig).zeros(32 - sig.length);
  w.u32(VERSION).u32(compressed ? 1 : 0).u32(0).u32(0).u8(0);
  w.zeros(256 - w.length);
  return w.toBytes();
}

function docInfo(doc, fmts) {
  const rw = new RecordWriter();
  const fonts = fmts.fonts.list, chars = fmts.chars.list, paras = fmts.paras.list;
  const props = new ByteWriter();
  props.u16(doc.sections.length);
  for (let i = 0; i < 6; i++) props.u16(1);
  props.u32(0).u32(0).u32(0);
  rw.add(TAG.DOCUMENT_PROPERTIES, 0, props);
  const ids = new ByteWriter();
  [fmts.bins.size, ...Array(7).fill(fonts.length), 2, chars.length, 1, 0, 0, paras.length, fmts.styles.list.length, 0, 0, 0].forEach((v) => ids.i32(v));
  rw.add(TAG.ID_MAPPINGS, 0, ids);
  // Embedded pictures, compressed as the document is.
  for (const { id, ext } of fmts.bins.values()) rw.add(TAG.BIN_DATA, 1, new ByteWriter().u16(1).u16(id).hwpString(ext));
  for (let lang = 0; lang < 7; lang++) {
    for (const f of fonts) rw.add(TAG.FACE_NAME, 1, new ByteWriter().u8(0).hwpString(f));
  }
  for (let b = 0; b < 2; b++) {
    const w = new ByteWriter().u16(0);
    // Fill 1: no borders (paragraphs); fill 2: thin solid borders (table cells).
    for (let i = 0; i < 5; i++) w.u8(b === 1 && i < 4 ? 1 : 0).u8(b === 1 && i < 4 ? 1 : 0).u32(0);
    w.u32(0);
    rw.add(TAG.BORDER_FILL, 1, w);
  }
  for (const c of chars) {
    const w = new ByteWriter();
    const face = fmts.fonts.id(c.font);
    for (let i = 0; i < 7; i++) w.u16(face);
    for (let i = 0; i < 7; i++) w.u8(100);
    for (let i = 0; i < 7; i++) w.u8(0);
    for (let i = 0; i < 7; i++) w.u8(100);
    for (let i = 0; i < 7; i++) w.u8(0);
    w.i32(Math.round(c.sizePt * 100));
    w.u32((c.italic ? 1 : 0) | (c.bold ? 2 : 0) | (c.underline ? 1 << 2 : 0) | (c.strike ? 1 << 18 : 0));
    w.u8(10).u8(10);
    w.u32(hexToColorref(c.color)).u32(hexToColorref(c.color)).u32(0xffffffff).u32(0xb2b2b2);
    w.u16(1).u32(hexToColorref(c.color));
    rw.add(TAG.CHAR_SHAPE, 1, w);
  }
  rw.add(TAG.TAB_DEF, 1, new ByteWriter().u32(0).u32(0));
  for (const p of paras) {
    const w = new ByteWriter();
    const lsType = Math.max(0, LS_TYPES.indexOf(p.lineSpacingType));
    w.u32((lsType & 3) | (Math.max(0, ALIGNS.indexOf(p.align)) << 2));
    w.i32(p.left).i32(p.right).i32(p.indent).i32(p.before).i32(p.after).i32(p.lineSpacing);
    w.u16(0).u16(0).u16(1).zeros(8).u32(0).u32(lsType).u32(p.lineSpacing);
    rw.add(TAG.PARA_SHAPE, 1, w);
  }
  fmts.styles.list.forEach((name, i) => {
    rw.add(TAG.STYLE, 1, new ByteWriter().hwpString(name).hwpString(i === 0 ? 'Normal' : '').u8(0).u8(0).i16(1042).u16(0).u16(0).u16(0));
  });
  return rw.toBytes();
}

const extUnits = (ch, id) => { const v = typeof id === 'number' ? id : ctrlId(id); return [ch, v & 0xffff, v >>> 16, 0, 0, 0, 0, ch]; };

/** The objects anchored in a paragraph's text, in text order: tables, pictures, notes and kept controls. */
function objectsOf(p) {
  return [
    ...p.tables.map((t) => ({ at: t.at, units: extUnits(11, 'tbl '), write: (rw, level, fmts) => writeTable(rw, t.table, level, fmts) })),
    ...(p.images || []).map((i) => ({ at: i.at, units: extUnits(11, 'gso '), write: (rw, level, fmts) => writePicture(rw, i.image, level, fmts) })),
    ...(p.notes || []).map((n) => ({ at: n.at, units: extUnits(17, n.kind === 'endnote' ? 'en  ' : 'fn  '), write: (rw, level, fmts) => writeNote(rw, n, level, fmts) })),
    ...(p.forms || []).map((f) => ({ at: f.at, units: extUnits(11, 'form'), write: (rw, level) => writeForm(rw, f, level) })),
    ...(p.objects || []).filter((o) => o.format === 'hwp').map((o) => (o.inline
      ? { at: o.at, units: [o.ch, ...o.inline, o.ch], write: () => {} }
      : { at: o.at, units: extUnits(o.ch, new DataView(o.records[0].data.buffer, o.records[0].data.byteOffset).getUint32(0, true)), write: (rw, level, fmts) => writeRaw(rw, o.records, level, fmts) })),
  ].sort((a, b) => a.at - b.at);
}

/** Records kept as read, their paragraph and character shape ids numbered as this file numbers them. */
function writeRaw(rw, records, level, fmts) {
  for (const r of records) {
    let data = r.data;
    if (r.tag === TAG.PARA_HEADER && data.length >= 11) {
      data = data.slice();
      if (r.para) new DataView(data.buffer).setUint16(8, fmts.paras.id(r.para), true);
      data[10] = r.style ? fmts.styles.id(r.style) : 0;
    } else if (r.chars) {
      data = data.slice();
      const dv = new DataView(data.buffer);
      r.chars.forEach((f, k) => { if (f) dv.setUint32(k * 8 + 4, fmts.chars.id(f), true); });
    }
    rw.add(r.tag, level + r.level, data);
  }
}

/** Formats used only inside kept records join the document's tables before DocInfo is written. */
function internRaw(records, fmts) {
  for (const r of records || []) {
    if (r.para) fmts.paras.id(r.para);
    if (r.style) fmts.styles.id(r.style);
    for (const f of r.chars || []) if (f) { fmts.chars.id(f); fmts.fonts.id(f.font); }
  }
}

/** Raw PARA_TEXT units of a paragraph plus the raw position of every text offset. */
function rawText(p, leading) {
  const units = [];
  const pos = new Array(p.text.length + 1);
  let mask = 0;
  const ext = (u) => {
    units.push(...u);
    mask |= 1 << u[0];
  };
  for (const [ch, id] of leading) ext(extUnits(ch, id));
  const anchors = objectsOf(p);
  let ai = 0;
  for (let i = 0; i <= p.text.length; i++) {
    while (ai < anchors.length && anchors[ai].at <= i) { ext(anchors[ai].units); ai++; }
    pos[i] = units.length;
    if (i === p.text.length) break;
    const c = p.text.charCodeAt(i);
    if (c === 9) { units.push(9, 0, 0, 0, 0, 0, 0, 9); mask |= 1 << 9; }
    else if (c === 10) { units.push(10); mask |= 1 << 10; }
    else if (c === 0xa0) units.push(30);
    else if (c < 32) units.push(32);
    else units.push(c);
  }
  units.push(13);
  return { units, pos, mask };
}

function writeParagraph(rw, p, level, last, fmts, section) {
  const leading = section ? [[2, 'secd'], [2, 'cold']] : [];
  if (section?.header) leading.push([16, 'head']);
  if (section?.footer) leading.push([16, 'foot']);
  const { units, pos, mask } = rawText(p, leading);
  const spans = p.runs.map((r) => [r.start === 0 ? 0 : pos[r.start], fmts.chars.id(r.fmt)]);
  const h = new ByteWriter();
  h.u32((units.length | (last ? 0x80000000 : 0)) >>> 0).u32(mask).u16(fmts.paras.id(p.para)).u8(p.style ? fmts.styles.id(p.style) : 0).u8(p.pageBreak ? 0x04 : 0);
  h.u16(spans.length).u16(0).u16(1).u32(0).u16(0);
  rw.add(TAG.PARA_HEADER, level, h);
  if (units.length > 1) {
    const t = new ByteWriter(units.length * 2);
    for (const u of units) t.u16(u);
    rw.add(TAG.PARA_TEXT, level + 1, t);
  }
  const cs = new ByteWriter();
  for (const [at, id] of spans) cs.u32(at).u32(id);
  rw.add(TAG.PARA_CHAR_SHAPE, level + 1, cs);
  const size = Math.round((p.runs[0]?.fmt.sizePt ?? 10) * 100);
  const ls = new ByteWriter().u32(0).i32(0).i32(size).i32(size).i32(Math.round(size * 0.85)).i32(Math.round(size * 0.6)).i32(0).i32(0).u32(0x60000);
  rw.add(TAG.PARA_LINE_SEG, level + 1, ls);
  if (section) {
    const pg = section.page;
    const sd = section.secdHeader ?? new ByteWriter().u32(ctrlId('secd')).u32(0).u16(1134).u16(0).u16(0).u32(8000).u16(1).u16(0).u16(0).u16(0).u16(0).u16(0).toBytes();
    rw.add(TAG.CTRL_HEADER, level + 1, sd);
    const pd = new ByteWriter();
    for (const k of ['width', 'height', 'left', 'right', 'top', 'bottom', 'header', 'footer', 'gutter']) pd.u32(pg[k] || 0);
    pd.u32(pg.landscape ? 1 : 0);
    rw.add(TAG.PAGE_DEF, level + 2, pd);
    writeRaw(rw, section.secdRecords ?? DEFAULT_SECD, level + 1, fmts);
    writeMasterPages(rw, section, level + 2, fmts);
    rw.add(TAG.CTRL_HEADER, level + 1, section.coldHeader ?? new ByteWriter().u32(ctrlId('cold')).u16(4).u16(0).u16(0).toBytes());
    for (const [id, paras, height] of [['head', section.header, pg.header], ['foot', section.footer, pg.footer]]) {
      if (!paras) continue;
      rw.add(TAG.CTRL_HEADER, level + 1, new ByteWriter().u32(ctrlId(id)).u32(0));
      const body = (pg.landscape ? pg.height : pg.width) - pg.left - pg.right;
      rw.add(TAG.LIST_HEADER, level + 2, new ByteWriter().u16(paras.length).u16(0).u32(0).u32(body).u32(height || 0).u8(0).u8(0));
      paras.forEach((hp, i) => writeParagraph(rw, hp, level + 2, i === paras.length - 1, fmts, null));
    }
  }
  for (const o of objectsOf(p)) o.write(rw, level + 1, fmts);
}

// Master pages follow the note shapes and page borders inside the section definition, each a
// paragraph list whose header carries the text area and, in bits 28-29, which pages it is for.
function writeMasterPages(rw, section, level, fmts) {
  const kept = keptMasters(section);
  if (kept) { writeRaw(rw, kept, level - 1, fmts); return; }
  const pg = section.page;
  const width = (pg.landscape ? pg.height : pg.width) - pg.left - pg.right;
  const height = (pg.landscape ? pg.width : pg.height) - pg.top - pg.bottom - pg.header - pg.footer;
  for (const { scope, paragraphs } of masterLists(section)) {
    const prop = (MASTER_ORDER.indexOf(scope) + 1) << 28;
    rw.add(TAG.LIST_HEADER, level, new ByteWriter().u16(paragraphs.length).u16(0).u32(prop).u32(Math.max(0, width)).u32(Math.max(0, height)).u8(0).u8(0));
    paragraphs.forEach((q, i) => writeParagraph(rw, q, level, i === paragraphs.length - 1, fmts, null));
  }
}

/** A form object treated as a character: the object header, then its properties as one string. */
function writeForm(rw, f, level) {
  const c = new ByteWriter().u32(ctrlId('form')).u32(0x000a0211).i32(0).i32(0).u32(5669).u32(1417).i32(0);
  for (let i = 0; i < 4; i++) c.i16(0);
  c.u32(0).i32(0).u16(0);
  rw.add(TAG.CTRL_HEADER, level, c);
  const props = { type: f.type, name: f.name, caption: f.caption, value: f.value, checked: f.checked, enabled: f.enabled, items: f.items };
  rw.add(TAG.FORM_OBJECT, level + 1, new ByteWriter().u32(ctrlId('form')).hwpString(JSON.stringify(props)));
}

function writeNote(rw, n, level, fmts) {
  const key = n.kind === 'endnote' ? 'endnotes' : 'footnotes';
  fmts[key] = (fmts[key] || 0) + 1;
  const id = n.kind === 'endnote' ? 'en  ' : 'fn  ';
  rw.add(TAG.CTRL_HEADER, level, new ByteWriter().u32(ctrlId(id)).u32(fmts[key]).u16(0).u16(0x29).u32(0).u32(fmts[key]));
  rw.add(TAG.LIST_HEADER, level + 1, new ByteWriter().u16(n.paragraphs.length).u16(0).u32(0).zeros(8));
  n.paragraphs.forEach((q, i) => writeParagraph(rw, q, level + 1, i === n.paragraphs.length - 1, fmts, null));
}

/** A picture as a drawing object treated as a character, showing its BinData item. */
function writePicture(rw, img, level, fmts) {
  const bin = fmts.bins.get(img);
  const w = Math.max(1, Math.round(img.width)), h = Math.max(1, Math.round(img.height));
  const c = new ByteWriter().u32(ctrlId('gso ')).u32(0x000a0211).i32(0).i32(0).u32(w).u32(h).i32(0);
  for (let i = 0; i < 4; i++) c.i16(0);
  c.u32(bin.id).i32(0).u16(0);
  rw.add(TAG.CTRL_HEADER, level, c);
  const sc = new ByteWriter().u32(ctrlId('$pic')).u32(ctrlId('$pic')).i32(0).i32(0).u16(0).u16(1).u32(w).u32(h).u32(w).u32(h).u32(0).i16(0).i32(w >> 1).i32(h >> 1).u16(1);
  const identity = [1, 0, 0, 0, 1, 0];
  for (let m = 0; m < 3; m++) for (const v of identity) sc.f64(v);
  rw.add(TAG.SHAPE_COMPONENT, level + 1, sc);
  const pic = new ByteWriter().u32(0).i32(0).u32(0);
  for (const [x, y] of [[0, 0], [w, 0], [w, h], [0, h]]) pic.i32(x).i32(y);
  pic.i32(0).i32(0).i32(w).i32(h);
  for (let i = 0; i < 4; i++) pic.i16(0);
  pic.u8(0).u8(0).u8(0).u16(bin.id).u8(0).u32(bin.id).u32(0);
  rw.add(TAG.SHAPE_COMPONENT_PICTURE, level + 2, pic);
}

function writeTable(rw, t, level, fmts) {
  const width = colTotal(t);
  const height = t.cells.filter((c) => c.col === 0).reduce((s, c) => s + (c.height || 1000), 0);
  const c = new ByteWriter().u32(ctrlId('tbl ')).u32(0x082a2210).i32(0).i32(0).u32(width).u32(height).i32(0);
  for (let i = 0; i < 4; i++) c.i16(283);
  c.u32(0).i32(0).u16(0);
  rw.add(TAG.CTRL_HEADER, level, c);
  const cells = [...t.cells].sort((a, b) => a.row - b.row || a.col - b.col);
  const tw = new ByteWriter().u32(0).u16(t.rows).u16(t.cols).u16(0).i16(510).i16(510).i16(141).i16(141);
  for (let r = 0; r < t.rows; r++) tw.u16(cells.filter((x) => x.row === r).length);
  tw.u16(2).u16(0);
  rw.add(TAG.TABLE, level + 1, tw);
  for (const cell of cells) {
    const lh = new ByteWriter().u16(cell.paragraphs.length).u16(0).u32(0);
    lh.u16(cell.col).u16(cell.row).u16(cell.colSpan || 1).u16(cell.rowSpan || 1).u32(cell.width || 0).u32(cell.height || 0);
    lh.u16(510).u16(510).u16(141).u16(141).u16(2);
    rw.add(TAG.LIST_HEADER, level + 1, lh);
    cell.paragraphs.forEach((p, i) => writeParagraph(rw, p, level + 1, i === cell.paragraphs.length - 1, fmts, null));
  }
}

function colTotal(t) {
  return t.cells.filter((c) => c.row === 0).reduce((s, c) => s + (c.width || 0), 0) || 42520;
}

const EXT = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/bmp': 'bmp', 'image/webp': 'webp', 'image/x-wmf': 'wmf', 'image/x-emf': 'emf', 'image/tiff': 'tif' };

export function writeHwp(doc, { compress = true } = {}) {
  const masters = [...masterParagraphsOf(doc)];
  const fmts = collectFormats(doc, masters);
  fmts.bins = new Map();
  for (const s of doc.sections) { internRaw(s.secdRecords, fmts); internRaw(keptMasters(s), fmts); }
  for (const p of allParagraphs(doc)) for (const o of p.objects || []) if (o.format === 'hwp') internRaw(o.records, fmts);
  for (const p of [...allParagraphs(doc), ...masters]) {
    for (const { image } of p.images || []) {
      if (fmts.bins.has(image)) continue;
      const ext = EXT[image.mime] || /\.([a-z0-9]+)$/i.exec(image.name || '')?.[1]?.toLowerCase() || 'bin';
      fmts.bins.set(image, { id: fmts.bins.size + 1, ext, image });
    }
  }
  const maybe = (b) => (compress ? deflateRawSync(b) : b);
  const streams = new Map();
  streams.set('FileHeader', fileHeader(compress));
  streams.set('DocInfo', maybe(docInfo(doc, fmts)));
  for (let s = 0; s < doc.sections.length; s++) {
    const rw = new RecordWriter();
    const paras = doc.sections[s].paragraphs;
    paras.forEach((p, i) => writeParagraph(rw, p, 0, i === paras.length - 1, fmts, i === 0 ? doc.sections[s] : null));
    streams.set(`BodyText/Section${s}`, maybe(rw.toBytes()));
  }
  for (const { id, ext, image } of fmts.bins.values()) streams.set(`BinData/BIN${id.toString(16).toUpperCase().padStart(4, '0')}.${ext}`, maybe(image.data));
  const preview = doc.sections.flatMap((s) => s.paragraphs.map((p) => p.text)).join('\r\n').slice(0, 1024);
  streams.set('PrvText', new ByteWriter().utf16(preview).toBytes());
  return writeCfb(streams);
}
