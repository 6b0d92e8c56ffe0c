// HWPX (OWPML) packages: header.xml formats, section XML paragraphs, runs, tables and page setup.
import { openZip } from './zip.js';
import { parseXml, kids, kid, local, descendants, keepElement } from './xml.js';
const XML = { kids, kid, local, descendants };
import { fail, limitError, nestedTable } from './errors.js';
import { charFormat, paraFormat, normalizeRuns, DEFAULT_CHAR, DEFAULT_PARA, DEFAULT_PAGE, DEFAULT_FONT } from './model.js';
import { normalizeColor } from './bytes.js';
import { settleMasterPages } from './master-page.js';
import { formFromFile } from './forms.js';
import { chartFromXml, chartImage } from './chart.js';

export const HWPX_MIME = 'application/hwp+zip';
// The model's form kinds and the OWPML elements that hold them.
export const FORM_TAGS = Object.freeze({ checkbox: 'checkBtn', radio: 'radioBtn', button: 'btn', combobox: 'comboBox', edit: 'edit' });
const FORM_KINDS = Object.fromEntries(Object.entries(FORM_TAGS).map(([k, v]) => [v, k]));

const num = (v, d = 0) => { const n = Number(v); return Number.isFinite(n) ? n : d; };

export async function readHwpx(bytes, limits) {
  const zip = openZip(bytes);
  const mime = zip.entries.has('mimetype') ? (await zip.readText('mimetype', 1024)).trim() : null;
  if (mime !== null && mime !== HWPX_MIME) throw fail('unknownFormat', 'UNKNOWN_FORMAT');
  const manifest = await zip.readText('META-INF/manifest.xml', limits.xmlEntry);
  if (manifest && /encryption-data/.test(manifest)) throw fail('encrypted', 'ENCRYPTED');
  let total = 0;
  const readXml = async (name) => {
    const text = await zip.readText(name, limits.xmlEntry);
    // Entries may share compressed data; the sum inflated is capped as well.
    if (text && (total += text.length) > limits.document) throw limitError(limits.document);
    return text == null ? null : parseXml(text);
  };
  let sectionNames = [];
  let headerName = 'Contents/header.xml';
  const hpf = await readXml('Contents/content.hpf');
  const binItems = new Map(); // manifest id → {href, mime}
  if (hpf) {
    const items = new Map();
    for (const it of descendants(hpf, 'item')) {
      items.set(it.attrs.id, it.attrs.href);
      binItems.set(it.attrs.id, { href: it.attrs.href, mime: it.attrs['media-type'] });
    }
    for (const it of descendants(hpf, 'item')) if (/header/i.test(it.attrs.id || '')) headerName = it.attrs.href;
    for (const ref of descendants(hpf, 'itemref')) {
      const href = items.get(ref.attrs.idref);
      if (href && /section\d*\.xml$/i.test(href)) sectionNames.push(href);
    }
  }
  if (!sectionNames.length) {
    sectionNames = [...zip.entries.keys()].filter((k) => /^Contents\/section\d+\.xml$/.test(k))
      .sort((a, b) => Number(a.match(/\d+/)[0]) - Number(b.match(/\d+/)[0]));
  }
  const header = await readXml(headerName);
  if (!header || !sectionNames.length) throw fail('damaged', 'DAMAGED');
  const ctx = readHeader(header);
  ctx.dropped = {};
  ctx.pictures = [];
  ctx.charts = [];
  ctx.refs = {
    charPrIDRef: (v) => ({ char: ctx.chars.get(v) || DEFAULT_CHAR }),
    paraPrIDRef: (v) => ({ para: ctx.paras.get(v) || DEFAULT_PARA }),
    styleIDRef: (v) => ({ style: ctx.styles?.get(v) || null }),
  };
  const sections = [];
  for (const name of sectionNames) {
    const sec = await readXml(name);
    if (!sec) throw fail('damaged', 'DAMAGED');
    sections.push(readSectionXml(sec, ctx));
  }
  // Master pages named by a section definition, each a file of its own.
  for (const section of sections) {
    const found = [];
    for (const ref of section._masterRefs || []) {
      const href = binItems.get(ref)?.href || `Contents/${ref}.xml`;
      const root = zip.entries.has(href) ? await readXml(href) : null;
      const sub = root && kid(root, 'subList');
      if (!sub) continue;
      found.push({ scope: String(root.attrs.type || 'BOTH').toLowerCase(), paragraphs: kids(sub, 'p').map((q) => readP(q, ctx, section)) });
    }
    delete section._masterRefs;
    section._masters = found;
  }
  // Charts: drawn again from the data of their chart part; one whose part cannot be read is kept as read.
  for (const ch of ctx.charts) {
    const root = zip.entries.has(ch.href) ? await readXml(ch.href) : null;
    const data = root ? chartFromXml(root, XML) : null;
    if (data) {
      (ch.holder.images ??= []).push({ at: ch.at, image: { ...chartImage(data), width: ch.width || chartImage(data).width, height: ch.height || chartImage(data).height } });
      ch.holder.images.sort((a, b) => a.at - b.at);
    } else ctx.dropped.chart = (ctx.dropped.chart || 0) + 1;
  }
  // Picture data comes last: pictures whose data is missing are reported, not invented.
  for (const pic of ctx.pictures) {
    const item = binItems.get(pic.ref) || { href: `BinData/${pic.ref}` };
    const name = zip.entries.has(item.href) ? item.href : [...zip.entries.keys()].find((k) => k.startsWith(`BinData/${pic.ref}.`));
    const data = name ? await zip.read(name, limits.xmlEntry) : null;
    if (data && (total += data.length) > limits.document) throw limitError(limits.document);
    if (data) {
      pic.holder.images.push({ at: pic.at, image: { width: pic.width, height: pic.height, mime: item.mime || mimeOf(name), data, name: name.replace(/^.*\//, '') } });
    } else ctx.dropped.pic = (ctx.dropped.pic || 0) + 1;
  }
  settleMasterPages(sections);
  return { sections, dropped: ctx.dropped };
}

const MIME = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', webp: 'image/webp', wmf: 'image/x-wmf', emf: 'image/x-emf', tif: 'image/tiff', tiff: 'image/tiff' };
export function mimeOf(name) {
  const ext = /\.([a-z0-9]+)$/i.exec(name || '')?.[1]?.toLowerCase();
  return MIME[ext] || 'application/octet-stream';
}

export function readHeader(head) {
  const fonts = new Map();
  for (const ff of descendants(head, 'fontface')) {
    if ((ff.attrs.lang || '').toUpperCase() !== 'HANGUL') continue;
    for (const f of kids(ff, 'font')) fonts.set(f.attrs.id, f.attrs.face);
  }
  const chars = new Map();
  for (const c of descendants(head, 'charPr')) {
    const ref = kid(c, 'fontRef');
    const ul = kid(c, 'underline');
    const so = kid(c, 'strikeout');
    chars.set(c.attrs.id, charFormat({
      font: fonts.get(ref?.attrs.hangul ?? '0') || DEFAULT_FONT,
      sizePt: num(c.attrs.height, 1000) / 100,
      bold: !!kid(c, 'bold'),
      italic: !!kid(c, 'italic'),
      underline: !!ul && (ul.attrs.type || 'NONE') !== 'NONE',
      strike: !!so && (so.attrs.shape || 'NONE') !== 'NONE',
      color: normalizeColor(c.attrs.textColor),
    }));
  }
  const paras = new Map();
  for (const p of descendants(head, 'paraPr')) {
    const h = (kid(p, 'align')?.attrs.horizontal || 'JUSTIFY').toUpperCase();
    const align = h === 'DISTRIBUTE_SPACE' ? 'divide' : h.toLowerCase();
    // Prefer the HWPUNIT form inside hp:switch/hp:case when present.
    const sw = kid(p, 'switch');
    const scope = (sw && kid(sw, 'case')) || p;
    const margin = kid(scope, 'margin') || kid(p, 'margin');
    const ls = kid(scope, 'lineSpacing') || kid(p, 'lineSpacing');
    const mv = (n) => num(kid(margin || { children: [] }, n)?.attrs.value, 0);
    const lsType = { PERCENT: 'percent', FIXED: 'fixed', BETWEEN_LINES: 'between', AT_LEAST: 'atLeast' }[ls?.attrs.type] || 'percent';
    paras.set(p.attrs.id, paraFormat({
      align, left: mv('left'), right: mv('right'), indent: mv('intent') || mv('indent'), before: mv('prev'), after: mv('next'),
      lineSpacing: num(ls?.attrs.value, 160), lineSpacingType: lsType,
    }));
  }
  // Paragraph styles by id; the first (the normal style) is left implicit in the model.
  const styles = new Map();
  for (const st of descendants(head, 'style')) {
    if ((st.attrs.type || 'PARA').toUpperCase() === 'PARA' && st.attrs.id !== '0' && st.attrs.name) styles.set(st.attrs.id, st.attrs.name);
  }
  return { chars, paras, styles };
}

export function readSectionXml(sec, ctx) {
  const section = { page: { ...DEFAULT_PAGE }, paragraphs: [] };
  section.paragraphs = kids(sec, 'p').map((p) => readP(p, ctx, section));
  if (!section.paragraphs.length) section.paragraphs.push({ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] });
  return section;
}

function readP(el, ctx, section) {
  let text = '';
  const runs = [];
  const tables = [];
  const pending = [];
  const notes = [];
  const objects = [];
  const forms = [];
  const charts = [];
  // Shapes, fields, bookmarks … are kept as read and written back into HWPX.
  const keep = (kind, node) => objects.push({ at: text.length, kind, format: 'hwpx', xml: keepElement(node, ctx.refs) });
  let ownsSection = false, columnsSeen = false;
  for (const run of kids(el, 'run')) {
    const fmt = ctx.chars.get(run.attrs.charPrIDRef) || DEFAULT_CHAR;
    runs.push({ start: text.length, fmt });
    for (const c of kids(run)) {
      const n = local(c.name);
      if (n === 't') text += tText(c);
      else if (n === 'secPr' && !section.secPr) {
        section.page = readPagePr(c);
        section.secPr = keepElement(c, ctx.refs);
        section._masterRefs = kids(c, 'masterPage').map((m) => m.attrs.idRef).filter(Boolean);
        ownsSection = true;
      } else if (n === 'tbl') tables.push({ at: text.length, table: readTbl(c, ctx, section) });
      else if (n === 'pic' && readPic(c, text.length, ctx, pending)) {
        // picture data is attached once the package's items are read
      } else if (n === 'ctrl') {
        const rest = [];
        for (const x of kids(c)) {
          const kind = local(x.name);
          const key = kind === 'header' ? 'header' : kind === 'footer' ? 'footer' : null;
          if (key && !section[key]) {
            const sub = kid(x, 'subList');
            const paras = sub ? kids(sub, 'p').map((q) => readP(q, ctx, section)) : [];
            if (paras.length) section[key] = paras;
          } else if (kind === 'footNote' || kind === 'endNote') {
            const sub = kid(x, 'subList');
            const paras = sub ? kids(sub, 'p').map((q) => readP(q, ctx, section)) : [];
            notes.push({ at: text.length, kind: kind === 'footNote' ? 'footnote' : 'endnote', paragraphs: paras.length ? paras : [emptyParagraph()] });
          } else if (kind === 'colPr' && ownsSection && !columnsSeen) {
            columnsSeen = true; // written with the section definition
          } else rest.push(x);
        }
        if (rest.length) keep(local(rest[0].name), { ...c, children: rest });
      } else if (n === 'chart' && c.attrs.chartIDRef) {
        const sz = kid(c, 'sz')?.attrs || {};
        charts.push({ at: text.length, href: c.attrs.chartIDRef.replace(/^\//, ''), width: num(sz.width), height: num(sz.height) });
      } else if (FORM_KINDS[n] && readForm(c, FORM_KINDS[n], text.length, forms)) {
        // a form object
      } else if (n !== 'linesegarray') keep(n, c);
    }
  }
  const p = { text, para: ctx.paras.get(el.attrs.paraPrIDRef) || DEFAULT_PARA, runs: normalizeRuns(runs, text.length), tables };
  if (el.attrs.pageBreak === '1') p.pageBreak = true;
  if (notes.length) p.notes = notes;
  if (objects.length) p.objects = objects;
  if (forms.length) p.forms = forms;
  for (const ch of charts) ctx.charts.push({ ...ch, holder: p });
  const style = ctx.styles?.get(el.attrs.styleIDRef);
  if (style) p.style = style;
  if (pending.length) {
    p.images = [];
    for (const pic of pending) ctx.pictures.push({ ...pic, holder: p });
  }
  return p;
}

function readForm(el, type, at, forms) {
  const a = el.attrs;
  const items = kids(el, 'listItem').map((x) => x.attrs.displayText ?? x.attrs.value ?? '');
  const value = type === 'edit' ? tText(kid(el, 'text') || { children: [] }) : type === 'combobox' ? a.selectedValue ?? '' : '';
  const form = formFromFile({ type, name: a.name ?? a.radioGroupName ?? '', caption: a.caption ?? '', value, checked: a.value === 'CHECKED', enabled: a.enabled !== '0', items }, at);
  if (form) forms.push(form);
  return !!form;
}

const emptyParagraph = () => ({ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] });

function readPic(el, at, ctx, pending) {
  const img = [...descendants(el, 'img')][0];
  const sz = kid(el, 'sz') || kid(el, 'curSz') || kid(el, 'orgSz');
  const width = num(sz?.attrs.width), height = num(sz?.attrs.height);
  if (!img?.attrs.binaryItemIDRef || !(width > 0 && height > 0)) {
    ctx.dropped.pic = (ctx.dropped.pic || 0) + 1;
    return true;
  }
  pending.push({ at, ref: img.attrs.binaryItemIDRef, width, height });
  return true;
}

function tText(t) {
  let s = '';
  for (const c of t.children) {
    if (typeof c === 'string') { s += c.replace(/[\r\n]/g, ''); continue; }
    const n = local(c.name);
    if (n === 'tab') s += '\t';
    else if (n === 'lineBreak') s += '\n';
    else if (n === 'nbSpace') s += '\u00a0';
    else if (n === 'fwSpace') s += ' ';
    else if (n === 'hyphen') s += '-';
    else s += tText(c);
  }
  return s;
}

function readPagePr(secPr) {
  const pp = kid(secPr, 'pagePr');
  if (!pp) return { ...DEFAULT_PAGE };
  const m = kid(pp, 'margin')?.attrs || {};
  const page = {
    width: num(pp.attrs.width, DEFAULT_PAGE.width), height: num(pp.attrs.height, DEFAULT_PAGE.height),
    landscape: pp.attrs.landscape === 'NARROWLY',
  };
  for (const k of ['left', 'right', 'top', 'bottom', 'header', 'footer', 'gutter']) page[k] = num(m[k], DEFAULT_PAGE[k]);
  if (!(page.width > 0 && page.height > 0)) return { ...DEFAULT_PAGE };
  return page;
}

function readTbl(el, ctx, section) {
  return nestedTable(ctx, () => readTblBody(el, ctx, section));
}

function readTblBody(el, ctx, section) {
  const cells = [];
  for (const tr of kids(el, 'tr')) {
    for (const tc of kids(tr, 'tc')) {
      const addr = kid(tc, 'cellAddr')?.attrs || {};
      const span = kid(tc, 'cellSpan')?.attrs || {};
      const sz = kid(tc, 'cellSz')?.attrs || {};
      const sub = kid(tc, 'subList');
      const paragraphs = sub ? kids(sub, 'p').map((p) => readP(p, ctx, section)) : [];
      if (!paragraphs.length) paragraphs.push({ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] });
      cells.push({
        row: num(addr.rowAddr), col: num(addr.colAddr), rowSpan: num(span.rowSpan, 1) || 1, colSpan: num(span.colSpan, 1) || 1,
        width: num(sz.width), height: num(sz.height), paragraphs,
      });
    }
  }
  return { rows: num(el.attrs.rowCnt, kids(el, 'tr').length), cols: num(el.attrs.colCnt, 1), cells };
}
