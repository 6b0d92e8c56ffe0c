// HML (HWPML 2.x, the XML form of HWP): reader and writer.
import { parseXml, kids, kid, descendants, esc, attrs, keepElement, writeKept, keptRefs } from './xml.js';
import { fail, nestedTable } from './errors.js';
import { charFormat, paraFormat, normalizeRuns, collectFormats, runSpans, allParagraphs, DEFAULT_CHAR, DEFAULT_PARA, DEFAULT_PAGE, DEFAULT_FONT, ALIGNS } from './model.js';
import { colorrefToHex, hexToColorref } from './bytes.js';
import { masterLists, masterParagraphsOf, settleMasterPages } from './master-page.js';
import { formFromFile } from './forms.js';

// The model's form kinds and the HWPML elements that hold them.
const FORM_TAGS = Object.freeze({ checkbox: 'CHECKBUTTON', radio: 'RADIOBUTTON', button: 'BUTTON', combobox: 'COMBOBOX', edit: 'EDIT' });
const FORM_KINDS = Object.fromEntries(Object.entries(FORM_TAGS).map(([k, v]) => [v, k]));

const num = (v, d = 0) => { const n = Number(v); return Number.isFinite(n) ? n : d; };
const ALIGN_NAMES = ['Justify', 'Left', 'Right', 'Center', 'Distribute', 'DistributeSpace'];
const LS = { percent: 'Percent', fixed: 'Fixed', between: 'BetweenLines', atLeast: 'AtLeast' };
const LS_BACK = Object.fromEntries(Object.entries(LS).map(([k, v]) => [v, k]));

export function isHml(text) {
  return /^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*<HWPML[\s>]/.test(text);
}

export function readHml(text) {
  const root = parseXml(text);
  if (root.name !== 'HWPML') throw fail('unknownFormat', 'UNKNOWN_FORMAT');
  const head = kid(root, 'HEAD');
  const fonts = new Map();
  for (const ff of descendants(head || root, 'FONTFACE')) {
    if ((ff.attrs.Lang || '') !== 'Hangul') continue;
    for (const f of kids(ff, 'FONT')) fonts.set(f.attrs.Id, f.attrs.Name);
  }
  const chars = new Map();
  for (const c of descendants(head || root, 'CHARSHAPE')) {
    const ul = kid(c, 'UNDERLINE');
    chars.set(c.attrs.Id, charFormat({
      font: fonts.get(kid(c, 'FONTID')?.attrs.Hangul ?? '0') || DEFAULT_FONT,
      sizePt: num(c.attrs.Height, 1000) / 100,
      bold: !!kid(c, 'BOLD'), italic: !!kid(c, 'ITALIC'),
      underline: !!ul && (ul.attrs.Type || 'Bottom') !== 'None',
      strike: !!kid(c, 'STRIKEOUT') && (kid(c, 'STRIKEOUT').attrs.Type || 'Continuous') !== 'None',
      color: colorrefToHex(num(c.attrs.TextColor, 0)),
    }));
  }
  const paras = new Map();
  for (const p of descendants(head || root, 'PARASHAPE')) {
    const m = kid(p, 'PARAMARGIN')?.attrs || {};
    const ai = ALIGN_NAMES.indexOf(p.attrs.Align || 'Justify');
    paras.set(p.attrs.Id, paraFormat({
      align: ALIGNS[ai < 0 ? 0 : ai], left: num(m.Left), right: num(m.Right), indent: num(m.Indent), before: num(m.Prev), after: num(m.Next),
      lineSpacing: num(m.LineSpacing, 160), lineSpacingType: LS_BACK[m.LineSpacingType] || 'percent',
    }));
  }
  // Embedded pictures: the items of the head's list, their bytes (Base64) in the tail's storage.
  const bins = new Map();
  const formats = new Map();
  for (const item of descendants(head || root, 'BINITEM')) formats.set(item.attrs.BinData, String(item.attrs.Format || '').toLowerCase());
  const tail = kid(root, 'TAIL');
  for (const b of tail ? descendants(tail, 'BINDATA') : []) {
    if ((b.attrs.Encoding || 'Base64') !== 'Base64') continue;
    const data = fromBase64(b.children.filter((x) => typeof x === 'string').join(''));
    if (data) bins.set(b.attrs.Id, { data, format: formats.get(b.attrs.Id) || '' });
  }
  const styles = new Map();
  for (const st of descendants(head || root, 'STYLE')) if (st.attrs.Id !== '0' && st.attrs.Name && (st.attrs.Type || 'Para') === 'Para') styles.set(st.attrs.Id, st.attrs.Name);
  const ctx = { chars, paras, dropped: {}, bins, styles };
  ctx.refs = {
    CharShape: (v) => ({ char: chars.get(v) || DEFAULT_CHAR }),
    ParaShape: (v) => ({ para: paras.get(v) || DEFAULT_PARA }),
    Style: (v) => ({ style: styles.get(v) || null }),
  };
  const body = kid(root, 'BODY');
  const sections = (body ? kids(body, 'SECTION') : []).map((s) => {
    const section = { page: { ...DEFAULT_PAGE }, paragraphs: [] };
    section.paragraphs = kids(s, 'P').map((p) => readP(p, ctx, section));
    if (!section.paragraphs.length) section.paragraphs.push({ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] });
    return section;
  });
  if (!sections.length) throw fail('damaged', 'DAMAGED');
  settleMasterPages(sections);
  return { sections, dropped: ctx.dropped };
}

function readP(el, ctx, section) {
  let text = '';
  const runs = [];
  const tables = [];
  const notes = [];
  const pictures = [];
  const objects = [];
  const forms = [];
  let ownsSection = false, columnsSeen = false;
  for (const t of kids(el, 'TEXT')) {
    runs.push({ start: text.length, fmt: ctx.chars.get(t.attrs.CharShape) || DEFAULT_CHAR });
    for (const c of kids(t)) {
      const n = c.name;
      if (n === 'CHAR') text += charText(c);
      else if (n === 'SECDEF' && !section.secDef) {
        section.secDef = keepElement({ ...c, children: c.children.filter((x) => x.name !== 'MASTERPAGE') }, ctx.refs);
        section._masters = kids(c, 'MASTERPAGE').map((m) => {
          const list = kid(m, 'PARALIST');
          return { scope: String(m.attrs.Type || 'Both').toLowerCase(), paragraphs: list ? kids(list, 'P').map((q) => readP(q, ctx, section)) : [] };
        });
        ownsSection = true;
        const pd = kid(c, 'PAGEDEF');
        if (pd) {
          const m = kid(pd, 'PAGEMARGIN')?.attrs || {};
          section.page = { width: num(pd.attrs.Width, DEFAULT_PAGE.width), height: num(pd.attrs.Height, DEFAULT_PAGE.height), landscape: pd.attrs.Landscape === '1' || pd.attrs.Landscape === 'true' };
          for (const k of ['Left', 'Right', 'Top', 'Bottom', 'Header', 'Footer', 'Gutter']) section.page[k.toLowerCase()] = num(m[k], DEFAULT_PAGE[k.toLowerCase()]);
        }
      } else if (n === 'TABLE') tables.push({ at: text.length, table: readTable(c, ctx, section) });
      else if (n === 'FOOTNOTE' || n === 'ENDNOTE') {
        const list = kid(c, 'PARALIST');
        const paras = list ? kids(list, 'P').map((q) => readP(q, ctx, section)) : [];
        notes.push({ at: text.length, kind: n === 'FOOTNOTE' ? 'footnote' : 'endnote', paragraphs: paras.length ? paras : [{ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] }] });
      } else if (n === 'PICTURE') readPicture(c, text.length, ctx, pictures);
      else if ((n === 'HEADER' || n === 'FOOTER') && !section[n.toLowerCase()]) {
        const list = kid(c, 'PARALIST');
        const paras = list ? kids(list, 'P').map((q) => readP(q, ctx, section)) : [];
        if (paras.length) section[n.toLowerCase()] = paras;
      } else if (n === 'COLDEF' && ownsSection && !columnsSeen) columnsSeen = true; // written with the section
      else if (FORM_KINDS[n] && readForm(c, FORM_KINDS[n], text.length, forms)) continue;
      else objects.push({ at: text.length, kind: n, format: 'hml', xml: keepElement(c, ctx.refs) });
    }
  }
  const p = { text, para: ctx.paras.get(el.attrs.ParaShape) || DEFAULT_PARA, runs: normalizeRuns(runs, text.length), tables };
  if (el.attrs.PageBreak === 'true' || el.attrs.PageBreak === '1') p.pageBreak = true;
  if (notes.length) p.notes = notes;
  if (pictures.length) p.images = pictures;
  if (objects.length) p.objects = objects;
  if (forms.length) p.forms = forms;
  const style = ctx.styles.get(el.attrs.Style);
  if (style) p.style = style;
  return p;
}

function readForm(el, type, at, forms) {
  const fo = kid(el, 'FORMOBJECT')?.attrs || {};
  const bs = kid(kid(el, 'FORMOBJECT') || { children: [] }, 'BUTTONSET')?.attrs || {};
  const items = kids(el, 'LISTITEM').map((x) => x.attrs.Text ?? x.attrs.Value ?? '');
  const edit = kid(el, 'EDITTEXT');
  const value = type === 'edit' ? (edit ? edit.children.filter((x) => typeof x === 'string').join('') : '') : type === 'combobox' ? el.attrs.Text ?? '' : '';
  const form = formFromFile({ type, name: fo.Name ?? '', caption: bs.Caption ?? '', value, checked: bs.Value === 'Checked', enabled: fo.Enabled !== 'false', items }, at);
  if (form) forms.push(form);
  return !!form;
}

/** A form object treated as a character, with HWPML's form properties and button settings. */
function formXml(x) {
  const tag = FORM_TAGS[x.type];
  const own = x.type === 'combobox' ? { ListBoxRows: 10, ListBoxWidth: 0, Text: x.value, EditEnable: 'false' }
    : x.type === 'edit' ? { MultiLine: 'false', MaxLength: 2147483647, ReadOnly: 'false' } : {};
  const out = [`<${tag}${attrs(own)}><SHAPEOBJECT TextWrap="TopAndBottom" TextFlow="BothSides"><SIZE Width="5669" Height="1417" WidthRelTo="Absolute" HeightRelTo="Absolute" Protect="false"/>`];
  out.push('<POSITION TreatAsChar="true" AffectLSpacing="false" VertRelTo="Para" VertAlign="Top" HorzRelTo="Para" HorzAlign="Left" VertOffset="0" HorzOffset="0" FlowWithText="true" AllowOverlap="false" HoldAnchorAndSO="false"/></SHAPEOBJECT>');
  out.push(`<FORMOBJECT${attrs({ Name: x.name, ForeColor: 0, BackColor: 16777215, GroupName: '', TabStop: 'true', TabOrder: 0, Enabled: x.enabled ? 'true' : 'false', BorderType: 0, DrawFrame: 'true', Printable: 'true' })}>`);
  out.push('<FORMCHARSHAPE CharShape="0" FollowContext="false" AutoSize="false" WordWrap="false"/>');
  if (x.type === 'checkbox' || x.type === 'radio' || x.type === 'button') {
    out.push(`<BUTTONSET${attrs({ Caption: x.caption, Value: x.checked ? 'Checked' : 'Unchecked', RadioGroupName: x.type === 'radio' ? x.name : '', TriState: 'false', BackStyle: 'Opaque' })}/>`);
  }
  out.push('</FORMOBJECT>');
  if (x.type === 'combobox') for (const it of x.items) out.push(`<LISTITEM${attrs({ Text: it, Value: it })}/>`);
  if (x.type === 'edit') out.push(`<EDITTEXT>${esc(x.value)}</EDITTEXT>`);
  out.push(`</${tag}>`);
  return out.join('');
}

/** The section's master pages inside its definition, each a paragraph list for both, even or odd pages. */
function masterXml(section, f) {
  const pg = section.page;
  const width = Math.max(0, (pg.landscape ? pg.height : pg.width) - pg.left - pg.right);
  const height = Math.max(0, (pg.landscape ? pg.width : pg.height) - pg.top - pg.bottom - pg.header - pg.footer);
  return masterLists(section).map(({ scope, paragraphs }) => `<MASTERPAGE${attrs({ Type: scope[0].toUpperCase() + scope.slice(1), TextWidth: width, TextHeight: height, HasTextRef: 'false', HasNumRef: 'false' })}>`
    + '<PARALIST LineWrap="Break" TextDirection="0" VertAlign="Top">' + paragraphs.map((q) => pXml(q, f, null, null)).join('') + '</PARALIST></MASTERPAGE>').join('');
}

const MIME = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', webp: 'image/webp', wmf: 'image/x-wmf', emf: 'image/x-emf', tif: 'image/tiff', tiff: 'image/tiff' };
const EXT = Object.fromEntries(Object.entries(MIME).filter(([k]) => k !== 'jpeg' && k !== 'tiff').map(([k, v]) => [v, k]));

function fromBase64(text) {
  try {
    const bin = atob(String(text).replace(/\s+/g, ''));
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}
function toBase64(bytes) {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

/** A picture: its size and the embedded item it shows; one whose bytes are missing is reported. */
function readPicture(el, at, ctx, pictures) {
  const img = [...descendants(el, 'IMAGE')][0];
  const size = [...descendants(el, 'SIZE')][0];
  const bin = img ? ctx.bins.get(img.attrs.BinItem) : null;
  const width = num(size?.attrs.Width), height = num(size?.attrs.Height);
  if (!bin || !(width > 0 && height > 0)) {
    ctx.dropped.PICTURE = (ctx.dropped.PICTURE || 0) + 1;
    return;
  }
  pictures.push({ at, image: { width, height, mime: MIME[bin.format] || 'application/octet-stream', data: bin.data, name: `BIN${String(img.attrs.BinItem).padStart(4, '0')}.${bin.format || 'bin'}` } });
}

function charText(c) {
  let s = '';
  for (const x of c.children) {
    if (typeof x === 'string') s += x.replace(/[\r\n]/g, '');
    else if (x.name === 'TAB') s += '\t';
    else if (x.name === 'LINEBREAK') s += '\n';
    else if (x.name === 'NBSPACE') s += '\u00a0';
    else if (x.name === 'FWSPACE') s += ' ';
    else if (x.name === 'HYPEN' || x.name === 'HYPHEN') s += '-';
  }
  return s;
}

function readTable(el, ctx, section) {
  return nestedTable(ctx, () => readTableBody(el, ctx, section));
}

function readTableBody(el, ctx, section) {
  const cells = [];
  for (const row of kids(el, 'ROW')) {
    for (const c of kids(row, 'CELL')) {
      const list = kid(c, 'PARALIST');
      const paragraphs = list ? kids(list, 'P').map((p) => readP(p, ctx, section)) : [];
      if (!paragraphs.length) paragraphs.push({ text: '', para: DEFAULT_PARA, runs: [{ start: 0, fmt: DEFAULT_CHAR }], tables: [] });
      cells.push({ row: num(c.attrs.RowAddr), col: num(c.attrs.ColAddr), rowSpan: num(c.attrs.RowSpan, 1) || 1, colSpan: num(c.attrs.ColSpan, 1) || 1, width: num(c.attrs.Width), height: num(c.attrs.Height), paragraphs });
    }
  }
  return { rows: num(el.attrs.RowCount, kids(el, 'ROW').length), cols: num(el.attrs.ColCount, 1), cells };
}

const LANGS = ['Hangul', 'Latin', 'Hanja', 'Japanese', 'Other', 'Symbol', 'User'];
const langAttrs = (v) => Object.fromEntries(LANGS.map((l) => [l, v]));

function charXml(s) {
  let out = '';
  let buf = '';
  for (const ch of s) {
    const tag = ch === '\t' ? '<TAB/>' : ch === '\n' ? '<LINEBREAK/>' : ch === '\u00a0' ? '<NBSPACE/>' : null;
    if (tag) { out += esc(buf) + tag; buf = ''; } else buf += ch;
  }
  return out + esc(buf);
}

function pXml(p, f, page, section) {
  const out = [`<P ParaShape="${f.paras.id(p.para)}" Style="${p.style ? f.styles.id(p.style) : 0}"${p.pageBreak ? ' PageBreak="true"' : ''}>`];
  const tables = [
    ...p.tables.map((t) => ({ at: t.at, xml: () => tableXml(t.table, f) })),
    ...(p.images || []).map((i) => ({ at: i.at, xml: () => pictureXml(i.image, f) })),
    ...(p.notes || []).map((n) => ({ at: n.at, xml: () => noteXml(n, f) })),
    ...(p.forms || []).map((x) => ({ at: x.at, xml: () => formXml(x) })),
    ...(p.objects || []).filter((o) => o.format === 'hml').map((o) => ({ at: o.at, xml: () => writeKept(o.xml, numberer(f)) })),
  ].sort((a, b) => a.at - b.at);
  runSpans(p).forEach((span, i) => {
    out.push(`<TEXT CharShape="${f.chars.id(span.fmt)}">`);
    if (i === 0 && page) {
      const pageDef = `<PAGEDEF${attrs({ Landscape: page.landscape ? 1 : 0, Width: page.width, Height: page.height, GutterType: 'LeftOnly' })}>`
        + `<PAGEMARGIN${attrs({ Left: page.left, Right: page.right, Top: page.top, Bottom: page.bottom, Header: page.header, Footer: page.footer, Gutter: page.gutter || 0 })}/></PAGEDEF>`;
      // A section definition read from HWPML keeps everything but the page, which is the model's.
      const masters = masterXml(section, f);
      const kept = section.secDef && { ...section.secDef, children: [...section.secDef.children.filter((x) => x.name !== 'MASTERPAGE'), { name: 'MASTERPAGE', attrs: {}, children: [] }] };
      out.push(kept
        ? writeKept(kept, numberer(f), (el) => (el.name === 'PAGEDEF' ? pageDef : el.name === 'MASTERPAGE' ? masters : undefined))
        : `<SECDEF SpaceColumns="1134" TabStop="8000" OutlineShape="1">${pageDef}${masters}</SECDEF>`);
      out.push('<COLDEF Count="1" SameGap="0" SameSize="true" Type="Newspaper" Layout="Left"/>');
      for (const [tag, paras] of [['HEADER', section.header], ['FOOTER', section.footer]]) {
        if (!paras) continue;
        out.push(`<${tag} ApplyPageType="Both" SeriesNum="1"><PARALIST LineWrap="Break" TextDirection="0" VertAlign="${tag === 'HEADER' ? 'Top' : 'Bottom'}">`);
        for (const q of paras) out.push(pXml(q, f, null, null));
        out.push(`</PARALIST></${tag}>`);
      }
    }
    let cur = span.start;
    for (const t of tables) if (t.at >= span.start && (t.at < span.end || (t.at === span.end && span.end === p.text.length))) {
      if (t.at > cur) out.push(`<CHAR>${charXml(p.text.slice(cur, t.at))}</CHAR>`);
      out.push(t.xml());
      cur = t.at;
    }
    if (span.end > cur) out.push(`<CHAR>${charXml(p.text.slice(cur, span.end))}</CHAR>`);
    out.push('</TEXT>');
  });
  out.push('</P>');
  return out.join('');
}

function noteXml(n, f) {
  const tag = n.kind === 'endnote' ? 'ENDNOTE' : 'FOOTNOTE';
  const out = [`<${tag}><PARALIST LineWrap="Break" TextDirection="0" VertAlign="Top">`];
  for (const q of n.paragraphs) out.push(pXml(q, f, null, null));
  out.push(`</PARALIST></${tag}>`);
  return out.join('');
}

function pictureXml(img, f) {
  const { id } = f.bins.get(img);
  const w = Math.max(1, Math.round(img.width)), h = Math.max(1, Math.round(img.height));
  return `<PICTURE Reverse="false"><SHAPEOBJECT InstId="${id}" TextWrap="TopAndBottom" TextFlow="BothSides" NumberingType="Figure"><SIZE${attrs({ Width: w, Height: h, WidthRelTo: 'Absolute', HeightRelTo: 'Absolute', Protect: 'false' })}/>`
    + '<POSITION TreatAsChar="true" AffectLSpacing="false" VertRelTo="Para" VertAlign="Top" HorzRelTo="Para" HorzAlign="Left" VertOffset="0" HorzOffset="0" FlowWithText="true" AllowOverlap="false" HoldAnchorAndSO="false"/>'
    + `<OUTSIDEMARGIN Left="0" Right="0" Top="0" Bottom="0"/></SHAPEOBJECT><SHAPECOMPONENT${attrs({ OriWidth: w, OriHeight: h, CurWidth: w, CurHeight: h, XPos: 0, YPos: 0, GroupLevel: 0, InstID: id })}/>`
    + `<IMAGERECT X0="0" Y0="0" X1="${w}" Y1="0" X2="${w}" Y2="${h}" X3="0" Y3="${h}"/><IMAGECLIP Left="0" Top="0" Right="${w}" Bottom="${h}"/><INSIDEMARGIN Left="0" Right="0" Top="0" Bottom="0"/>`
    + `<IMAGE Bright="0" Contrast="0" Effect="RealPic" BinItem="${id}"/></PICTURE>`;
}

function tableXml(t, f) {
  const cells = [...t.cells].sort((a, b) => a.row - b.row || a.col - b.col);
  const out = [`<TABLE RowCount="${t.rows}" ColCount="${t.cols}" CellSpacing="0" BorderFill="2" PageBreak="Cell" RepeatHeader="true">`];
  out.push('<SHAPEOBJECT TextWrap="TopAndBottom"><POSITION TreatAsChar="false" VertRelTo="Para" HorzRelTo="Column"/></SHAPEOBJECT><INSIDEMARGIN Left="510" Right="510" Top="141" Bottom="141"/>');
  for (let r = 0; r < t.rows; r++) {
    out.push('<ROW>');
    for (const c of cells.filter((x) => x.row === r)) {
      out.push(`<CELL${attrs({ ColAddr: c.col, RowAddr: c.row, ColSpan: c.colSpan || 1, RowSpan: c.rowSpan || 1, Width: c.width || 0, Height: c.height || 0, BorderFill: 2 })}>`);
      out.push('<PARALIST LineWrap="Break" TextDirection="0" VertAlign="Center">');
      for (const p of c.paragraphs) out.push(pXml(p, f, null, null));
      out.push('</PARALIST></CELL>');
    }
    out.push('</ROW>');
  }
  out.push('</TABLE>');
  return out.join('');
}

const numberer = (f) => (ref) => (ref.char ? f.chars.id(ref.char) : ref.para ? f.paras.id(ref.para) : ref.style ? f.styles.id(ref.style) : 0);

export function writeHml(doc) {
  const masterParas = [...masterParagraphsOf(doc)];
  const f = collectFormats(doc, masterParas);
  const intern = (el) => { for (const r of keptRefs(el)) numberer(f)(r); };
  for (const s of doc.sections) if (s.secDef) intern(s.secDef);
  for (const p of allParagraphs(doc)) for (const o of p.objects || []) if (o.format === 'hml') intern(o.xml);
  for (const r of f.chars.list) f.fonts.id(r.font);
  f.bins = new Map();
  for (const p of [...allParagraphs(doc), ...masterParas]) {
    for (const { image } of p.images || []) if (!f.bins.has(image)) f.bins.set(image, { id: f.bins.size + 1, image });
  }
  const out = ['<?xml version="1.0" encoding="UTF-8" standalone="no" ?>', `<HWPML Version="2.8" SubVersion="8.0.0.0" Style2="embed"><HEAD SecCnt="${doc.sections.length}">`];
  out.push('<MAPPINGTABLE>');
  if (f.bins.size) {
    out.push(`<BINDATALIST Count="${f.bins.size}">`);
    for (const { id, image } of f.bins.values()) out.push(`<BINITEM${attrs({ BinData: id, Format: EXT[image.mime] || /\.([a-z0-9]+)$/i.exec(image.name || '')?.[1]?.toLowerCase() || 'bin', Type: 'Embedding' })}/>`);
    out.push('</BINDATALIST>');
  }
  out.push('<FACENAMELIST>');
  for (const lang of LANGS) {
    out.push(`<FONTFACE Lang="${lang}" Count="${f.fonts.list.length}">`);
    f.fonts.list.forEach((name, i) => out.push(`<FONT${attrs({ Id: i, Type: 'ttf', Name: name })}/>`));
    out.push('</FONTFACE>');
  }
  out.push('</FACENAMELIST><BORDERFILLLIST Count="2"><BORDERFILL Id="1"/><BORDERFILL Id="2"><LEFTBORDER Type="Solid" Width="0.12mm" Color="0"/><RIGHTBORDER Type="Solid" Width="0.12mm" Color="0"/><TOPBORDER Type="Solid" Width="0.12mm" Color="0"/><BOTTOMBORDER Type="Solid" Width="0.12mm" Color="0"/></BORDERFILL></BORDERFILLLIST>');
  out.push(`<CHARSHAPELIST Count="${f.chars.list.length}">`);
  f.chars.list.forEach((c, i) => {
    const font = f.fonts.id(c.font);
    out.push(`<CHARSHAPE${attrs({ Id: i, Height: Math.round(c.sizePt * 100), TextColor: hexToColorref(c.color), ShadeColor: 4294967295, UseFontSpace: 'false', UseKerning: 'false', SymMark: 0, BorderFillId: 0 })}>`);
    out.push(`<FONTID${attrs(langAttrs(font))}/><RATIO${attrs(langAttrs(100))}/><CHARSPACING${attrs(langAttrs(0))}/><RELSIZE${attrs(langAttrs(100))}/><CHAROFFSET${attrs(langAttrs(0))}/>`);
    if (c.bold) out.push('<BOLD/>');
    if (c.italic) out.push('<ITALIC/>');
    if (c.underline) out.push(`<UNDERLINE Type="Bottom" Shape="Solid" Color="${hexToColorref(c.color)}"/>`);
    if (c.strike) out.push(`<STRIKEOUT Type="Continuous" Shape="Solid" Color="${hexToColorref(c.color)}"/>`);
    out.push('</CHARSHAPE>');
  });
  out.push(`</CHARSHAPELIST><TABDEFLIST Count="1"><TABDEF Id="0" AutoTabLeft="false" AutoTabRight="false"/></TABDEFLIST><PARASHAPELIST Count="${f.paras.list.length}">`);
  f.paras.list.forEach((p, i) => {
    out.push(`<PARASHAPE Id="${i}" Align="${ALIGN_NAMES[ALIGNS.indexOf(p.align)] || 'Justify'}" VerAlign="Baseline" HeadingType="None" TabDef="0">`);
    out.push(`<PARAMARGIN${attrs({ Indent: p.indent, Left: p.left, Right: p.right, Prev: p.before, Next: p.after, LineSpacingType: LS[p.lineSpacingType] || 'Percent', LineSpacing: p.lineSpacing })}/></PARASHAPE>`);
  });
  out.push(`</PARASHAPELIST><STYLELIST Count="${f.styles.list.length}">`);
  f.styles.list.forEach((name, i) => out.push(`<STYLE${attrs({ Id: i, Type: 'Para', Name: name, EngName: i === 0 ? 'Normal' : '', ParaShape: 0, CharShape: 0, NextStyle: 0, LangId: 1042, LockForm: 0 })}/>`));
  out.push('</STYLELIST>');
  out.push('</MAPPINGTABLE></HEAD><BODY>');
  doc.sections.forEach((s, i) => {
    out.push(`<SECTION Id="${i}">`);
    s.paragraphs.forEach((p, j) => out.push(pXml(p, f, j === 0 ? s.page : null, s)));
    out.push('</SECTION>');
  });
  out.push('</BODY>');
  if (f.bins.size) {
    out.push('<TAIL><BINDATASTORAGE>');
    for (const { id, image } of f.bins.values()) out.push(`<BINDATA${attrs({ Encoding: 'Base64', Id: id, Size: image.data.length })}>${toBase64(image.data)}</BINDATA>`);
    out.push('</BINDATASTORAGE></TAIL>');
  } else out.push('<TAIL/>');
  out.push('</HWPML>');
  return out.join('');
}
