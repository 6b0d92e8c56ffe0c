// BodyText/Section<N>: paragraphs with their text, char shape runs, section page setup and tables.
import { ByteReader } from './bytes.js';
import { TAG, ctrlName } from './records.js';
import { nestedTable } from './errors.js';
import { DEFAULT_CHAR, DEFAULT_PARA, DEFAULT_PAGE, normalizeRuns } from './model.js';
import { MASTER_ORDER } from './master-page.js';
import { formFromFile } from './forms.js';

// Control characters of PARA_TEXT that are 8 units wide: extended ones have a CTRL_HEADER record,
// inline ones (field ends, title marks …) carry their data in the text itself.
const INLINE = new Set([4, 5, 6, 7, 8, 19, 20]);


/** Width in UTF-16 units of a control character in PARA_TEXT. */
export function controlWidth(ch) {
  if (ch >= 32) return 1;
  if (ch === 0 || ch === 10 || ch === 13 || ch >= 24) return 1;
  return 8;
}

/**
 * Decodes PARA_TEXT into the editable text plus a map from raw unit positions to text offsets,
 * and the extended controls met in it (with the text offset where they sit).
 */
export function decodeParaText(raw) {
  const n = raw.length >> 1;
  const unit = (i) => raw[2 * i] | (raw[2 * i + 1] << 8);
  let text = '';
  const controls = [];
  const map = []; // [rawPos, textOffset] pairs at every control boundary
  let i = 0;
  let chunk = [];
  const flush = () => { if (chunk.length) { text += String.fromCharCode.apply(null, chunk); chunk = []; } };
  while (i < n) {
    const ch = unit(i);
    if (ch >= 32) { chunk.push(ch); i++; if (chunk.length > 4096) flush(); continue; }
    flush();
    map.push([i, text.length]);
    const w = controlWidth(ch);
    if (ch === 13) { i = n; break; }
    if (ch === 10) text += '\n';
    else if (ch === 9) text += '\t';
    else if (ch === 30 || ch === 31) text += ch === 30 ? '\u00a0' : ' ';
    else if (ch === 24) text += '-';
    else if (w === 8 && i + 7 < n && INLINE.has(ch)) controls.push({ ch, inline: [1, 2, 3, 4, 5, 6].map((k) => unit(i + k)), at: text.length });
    else if (w === 8 && i + 2 < n) controls.push({ ch, id: ctrlName((unit(i + 2) << 16 | unit(i + 1)) >>> 0), at: text.length });
    i += w;
    map.push([i, text.length]);
  }
  flush();
  return { text, controls, map, rawLength: n };
}

function rawToText(map, pos, textLen, rawLen) {
  // Positions between control boundaries advance one unit per character.
  let best = [0, 0];
  for (const m of map) if (m[0] <= pos) best = m; else break;
  return Math.min(textLen, best[1] + (pos - best[0]));
}

export function readSection(tree, ctx) {
  const section = { page: { ...DEFAULT_PAGE }, paragraphs: [] };
  section.paragraphs = readParagraphs(tree, ctx, section);
  if (!section.paragraphs.length) section.paragraphs.push({ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] });
  return section;
}

function readParagraphs(nodes, ctx, section) {
  const out = [];
  for (const n of nodes) if (n.tag === TAG.PARA_HEADER) out.push(readParagraph(n, ctx, section));
  return out;
}

/**
 * A control the model has no structure for (drawn shapes, fields, bookmarks, page numbering …),
 * kept as its records so an HWP save writes it back as it was. Paragraph and character shape ids
 * inside it (text in a drawn box) are kept as formats and numbered again on write.
 */
function rawRecords(node, ctx) {
  const out = [];
  const walk = (n) => {
    const r = { level: n.level - node.level, tag: n.tag, data: n.data.slice() };
    if (n.tag === TAG.PARA_HEADER && n.data.length >= 11) {
      const dv = new DataView(r.data.buffer);
      r.para = ctx.paraShapes[dv.getUint16(8, true)];
      const styleId = r.data[10];
      if (styleId > 0 && ctx.styles?.[styleId]) r.style = ctx.styles[styleId];
    } else if (n.tag === TAG.PARA_CHAR_SHAPE) {
      const dv = new DataView(r.data.buffer);
      r.chars = [];
      for (let k = 0; k + 8 <= r.data.length; k += 8) r.chars.push(ctx.charShapes[dv.getUint32(k + 4, true)]);
    }
    out.push(r);
    n.children.forEach(walk);
  };
  walk(node);
  return out;
}

function readParagraph(node, ctx, section) {
  const rd = new ByteReader(node.data);
  rd.u32(); rd.u32();
  const paraShape = rd.left() >= 2 ? rd.u16() : 0;
  const styleId = rd.left() >= 1 ? rd.u8() : 0;
  const breaks = rd.left() >= 1 ? rd.u8() : 0; // break kind bits
  let decoded = { text: '', controls: [], map: [], rawLength: 0 };
  let shapes = [];
  const ctrls = [];
  for (const c of node.children) {
    if (c.tag === TAG.PARA_TEXT) decoded = decodeParaText(c.data);
    else if (c.tag === TAG.PARA_CHAR_SHAPE) {
      const r = new ByteReader(c.data);
      while (r.left() >= 8) shapes.push([r.u32(), r.u32()]);
    } else if (c.tag === TAG.CTRL_HEADER) ctrls.push(c);
  }
  const text = decoded.text;
  const runs = normalizeRuns(
    shapes.map(([pos, id]) => ({ start: rawToText(decoded.map, pos, text.length, decoded.rawLength), fmt: ctx.charShapes[id] || DEFAULT_CHAR })),
    text.length,
  );
  const p = { text, para: ctx.paraShapes[paraShape] || DEFAULT_PARA, runs, tables: [] };
  if (breaks & 0x04) p.pageBreak = true;
  if (styleId > 0 && ctx.styles?.[styleId]) p.style = ctx.styles[styleId];
  // Controls appear in the same order in the text and as CTRL_HEADER children.
  const anchors = decoded.controls.filter((a) => !a.inline);
  const keep = (o) => (p.objects ??= []).push({ format: 'hwp', ...o });
  let ownsSection = false;
  for (const a of decoded.controls) if (a.inline) keep({ at: a.at, kind: 'inline', ch: a.ch, inline: a.inline });
  for (const c of ctrls) {
    const r = new ByteReader(c.data);
    if (r.left() < 4) continue;
    const id = ctrlName(r.u32());
    const idx = anchors.findIndex((a) => a.id === id);
    const anchor = idx >= 0 ? anchors.splice(idx, 1)[0] : null;
    const at = anchor ? anchor.at : text.length;
    const raw = () => keep({ at, kind: id.trim(), ch: anchor?.ch ?? 11, records: rawRecords(c, ctx) });
    if (id === 'secd' && !section.secdHeader) {
      ownsSection = true;
      section.secdHeader = c.data.slice();
      const pd = c.children.find((x) => x.tag === TAG.PAGE_DEF);
      if (pd) section.page = readPageDef(pd.data);
      // Note shapes and page borders of the section: kept as read, written back as they were.
      // Paragraph lists are its master pages, made into the model's once pictures are attached.
      const kept = [];
      const lists = [];
      for (const x of c.children) {
        if (x.tag === TAG.PAGE_DEF) continue;
        if (x.tag === TAG.LIST_HEADER) lists.push({ head: x.data, nodes: [...x.children] });
        else if (x.tag === TAG.PARA_HEADER && lists.length) lists[lists.length - 1].nodes.push(x);
        else kept.push(x);
      }
      if (kept.length) section.secdRecords = kept.flatMap((x) => rawRecords(x, ctx).map((r) => ({ ...r, level: r.level + 1 })));
      section._masters = lists.map((l, i) => {
        const mark = l.head.length >= 8 ? (new DataView(l.head.buffer, l.head.byteOffset).getUint32(4, true) >>> 28) & 3 : 0;
        return { scope: MASTER_ORDER[mark ? mark - 1 : i], paragraphs: readParagraphs(l.nodes, ctx, section) };
      });
      if (lists.length) {
        const first = c.children.findIndex((x) => x.tag === TAG.LIST_HEADER);
        section._mastersRaw = c.children.filter((x, i) => i >= first && (x.tag === TAG.LIST_HEADER || x.tag === TAG.PARA_HEADER))
          .flatMap((x) => rawRecords(x, ctx).map((r) => ({ ...r, level: r.level + 1 })));
      }
    } else if (id === 'cold' && ownsSection && !section.coldHeader) {
      // The section's first column setup is written with the section definition.
      section.coldHeader = c.data.slice();
    } else if (id === 'tbl ') {
      const table = readTable(c, ctx, section);
      if (table) p.tables.push({ at, table });
    } else if (id === 'gso ' && readPicture(c, at, p, ctx)) {
      // picture data is attached once the BinData streams are read
    } else if (id === 'gso ' && findRecord(c.children, TAG.SHAPE_COMPONENT_PICTURE)) {
      ctx.dropped.gso = (ctx.dropped.gso || 0) + 1; // a picture whose data cannot be found
    } else if (id === 'form' && readForm(c, at, p)) {
      // a form object of ours; another program's form stays as its records
    } else if ((id === 'head' || id === 'foot') && !section[id === 'head' ? 'header' : 'footer']) {
      // The first header/footer of a section is kept (odd/even variants beyond it are not).
      const paras = [];
      for (const x of c.children) {
        if (x.tag === TAG.LIST_HEADER) paras.push(...readParagraphs(x.children, ctx, section));
        else if (x.tag === TAG.PARA_HEADER) paras.push(readParagraph(x, ctx, section));
      }
      if (paras.length) section[id === 'head' ? 'header' : 'footer'] = paras;
    } else if (id === 'fn  ' || id === 'en  ') {
      const paras = [];
      for (const x of c.children) {
        if (x.tag === TAG.LIST_HEADER) paras.push(...readParagraphs(x.children, ctx, section));
        else if (x.tag === TAG.PARA_HEADER) paras.push(readParagraph(x, ctx, section));
      }
      if (!paras.length) paras.push({ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] });
      (p.notes ??= []).push({ at, kind: id === 'fn  ' ? 'footnote' : 'endnote', paragraphs: paras });
    } else {
      raw();
    }
  }
  return p;
}

function readForm(ctrl, at, p) {
  const rec = ctrl.children.find((x) => x.tag === TAG.FORM_OBJECT);
  if (!rec || rec.data.length < 6) return false;
  let form = null;
  try {
    const r = new ByteReader(rec.data);
    r.u32();
    form = formFromFile(JSON.parse(r.hwpString()), at);
  } catch {
    return false;
  }
  if (!form) return false;
  (p.forms ??= []).push(form);
  return true;
}

function findRecord(nodes, tag) {
  for (const n of nodes) {
    if (n.tag === tag) return n;
    const hit = findRecord(n.children, tag);
    if (hit) return hit;
  }
  return null;
}

/** A drawing object that is a picture: its size and the BinData item it shows. */
function readPicture(ctrl, at, p, ctx) {
  const pic = findRecord(ctrl.children, TAG.SHAPE_COMPONENT_PICTURE);
  if (!pic || pic.data.length < 73 || ctrl.data.length < 24) return false;
  const cr = new ByteReader(ctrl.data);
  cr.skip(16);
  const width = cr.u32(), height = cr.u32();
  const binId = pic.data[71] | (pic.data[72] << 8);
  if (!(width > 0 && height > 0) || !ctx.binData[binId - 1]) return false;
  if (!p.images) p.images = [];
  ctx.pictures.push({ holder: p, at, binId, width, height });
  return true;
}

function readPageDef(data) {
  const r = new ByteReader(data);
  try {
    const v = {
      width: r.u32(), height: r.u32(), left: r.u32(), right: r.u32(), top: r.u32(), bottom: r.u32(),
      header: r.u32(), footer: r.u32(), gutter: r.u32(),
    };
    v.landscape = !!(r.u32() & 1);
    if (!(v.width > 0 && v.height > 0)) return { ...DEFAULT_PAGE };
    return v;
  } catch {
    return { ...DEFAULT_PAGE };
  }
}

function readTable(el, ctx, section) {
  return nestedTable(ctx, () => readTableBody(el, ctx, section));
}

function readTableBody(ctrl, ctx, section) {
  const tnode = ctrl.children.find((x) => x.tag === TAG.TABLE);
  if (!tnode) return null;
  const tr = new ByteReader(tnode.data);
  if (tr.left() < 8) return null;
  tr.u32();
  const rows = tr.u16(), cols = tr.u16();
  const cells = [];
  let cur = null;
  for (const c of ctrl.children) {
    if (c.tag === TAG.LIST_HEADER) {
      const r = new ByteReader(c.data);
      try {
        r.skip(8);
        cur = { col: r.u16(), row: r.u16(), colSpan: r.u16() || 1, rowSpan: r.u16() || 1, width: r.u32(), height: r.u32(), paragraphs: [] };
      } catch {
        cur = { col: cells.length % Math.max(1, cols), row: Math.floor(cells.length / Math.max(1, cols)), colSpan: 1, rowSpan: 1, width: 0, height: 0, paragraphs: [] };
      }
      cells.push(cur);
      // Some writers nest the cell's paragraphs under the list header.
      cur.paragraphs.push(...readParagraphs(c.children, ctx, section));
    } else if (c.tag === TAG.PARA_HEADER && cur) {
      cur.paragraphs.push(readParagraph(c, ctx, section));
    }
  }
  for (const c of cells) if (!c.paragraphs.length) c.paragraphs.push({ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] });
  return { rows, cols, cells };
}

