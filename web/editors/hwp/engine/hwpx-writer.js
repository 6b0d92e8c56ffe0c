// HWPX (OWPML) writer: a minimal but complete package that Hangul and our reader both open.
import { writeZip } from './zip.js';
import { esc, escAttr, attrs, writeKept, keptRefs, local } from './xml.js';
import { collectFormats, runSpans, allParagraphs } from './model.js';
import { HWPX_MIME, FORM_TAGS } from './hwpx-reader.js';
import { masterLists, masterParagraphsOf } from './master-page.js';
import { chartXml } from './chart.js';

const NS = {
  'xmlns:ha': 'http://www.hancom.co.kr/hwpml/2011/app',
  'xmlns:hp': 'http://www.hancom.co.kr/hwpml/2011/paragraph',
  'xmlns:hp10': 'http://www.hancom.co.kr/hwpml/2016/paragraph',
  'xmlns:hs': 'http://www.hancom.co.kr/hwpml/2011/section',
  'xmlns:hc': 'http://www.hancom.co.kr/hwpml/2011/core',
  'xmlns:hh': 'http://www.hancom.co.kr/hwpml/2011/head',
  'xmlns:hpf': 'http://www.hancom.co.kr/schema/2011/hpf',
  'xmlns:opf': 'http://www.idpf.org/2007/opf/',
};
const DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>';
const LANGS = ['HANGUL', 'LATIN', 'HANJA', 'JAPANESE', 'OTHER', 'SYMBOL', 'USER'];
const LS = { percent: 'PERCENT', fixed: 'FIXED', between: 'BETWEEN_LINES', atLeast: 'AT_LEAST' };
const langAttrs = (v) => ({ hangul: v, latin: v, hanja: v, japanese: v, other: v, symbol: v, user: v });

function headerXml(doc, f) {
  const out = [DECL, `<hh:head${attrs(NS)} version="1.4" secCnt="${doc.sections.length}">`];
  out.push('<hh:beginNum page="1" footnote="1" endnote="1" pic="1" tbl="1" equation="1"/><hh:refList>');
  out.push(`<hh:fontfaces itemCnt="${LANGS.length}">`);
  for (const lang of LANGS) {
    out.push(`<hh:fontface lang="${lang}" fontCnt="${f.fonts.list.length}">`);
    f.fonts.list.forEach((name, i) => out.push(`<hh:font${attrs({ id: i, face: name, type: 'TTF', isEmbedded: 0 })}/>`));
    out.push('</hh:fontface>');
  }
  out.push('</hh:fontfaces><hh:borderFills itemCnt="2">');
  for (const [id, type] of [[1, 'NONE'], [2, 'SOLID']]) {
    out.push(`<hh:borderFill id="${id}" threeD="0" shadow="0" centerLine="NONE" breakCellSeparateLine="0">`);
    out.push('<hh:slash type="NONE" Crooked="0" isCounter="0"/><hh:backSlash type="NONE" Crooked="0" isCounter="0"/>');
    for (const side of ['left', 'right', 'top', 'bottom']) out.push(`<hh:${side}Border type="${type}" width="0.12 mm" color="#000000"/>`);
    out.push('<hh:diagonal type="SOLID" width="0.1 mm" color="#000000"/></hh:borderFill>');
  }
  out.push(`</hh:borderFills><hh:charProperties itemCnt="${f.chars.list.length}">`);
  f.chars.list.forEach((c, i) => {
    const font = f.fonts.id(c.font);
    out.push(`<hh:charPr${attrs({ id: i, height: Math.round(c.sizePt * 100), textColor: c.color, shadeColor: 'none', useFontSpace: 0, useKerning: 0, symMark: 'NONE', borderFillIDRef: 1 })}>`);
    out.push(`<hh:fontRef${attrs(langAttrs(font))}/><hh:ratio${attrs(langAttrs(100))}/><hh:spacing${attrs(langAttrs(0))}/>`);
    out.push(`<hh:relSz${attrs(langAttrs(100))}/><hh:offset${attrs(langAttrs(0))}/>`);
    if (c.bold) out.push('<hh:bold/>');
    if (c.italic) out.push('<hh:italic/>');
    out.push(`<hh:underline type="${c.underline ? 'BOTTOM' : 'NONE'}" shape="SOLID" color="${c.color}"/>`);
    out.push(`<hh:strikeout shape="${c.strike ? 'SOLID' : 'NONE'}" color="${c.color}"/>`);
    out.push('<hh:outline type="NONE"/><hh:shadow type="NONE" color="#B2B2B2" offsetX="10" offsetY="10"/></hh:charPr>');
  });
  out.push('</hh:charProperties><hh:tabProperties itemCnt="1"><hh:tabPr id="0" autoTabLeft="0" autoTabRight="0"/></hh:tabProperties>');
  out.push(`<hh:paraProperties itemCnt="${f.paras.list.length}">`);
  f.paras.list.forEach((p, i) => {
    out.push(`<hh:paraPr id="${i}" tabPrIDRef="0" condense="0" fontLineHeight="0" snapToGrid="1" suppressLineNumbers="0" checked="0">`);
    out.push(`<hh:align horizontal="${p.align === 'divide' ? 'DISTRIBUTE_SPACE' : p.align.toUpperCase()}" vertical="BASELINE"/><hh:heading type="NONE" idRef="0" level="0"/>`);
    out.push('<hh:breakSetting breakLatinWord="KEEP_WORD" breakNonLatinWord="KEEP_WORD" widowOrphan="0" keepWithNext="0" keepLines="0" pageBreakBefore="0" lineWrap="BREAK"/>');
    out.push('<hh:autoSpacing eAsianEng="0" eAsianNum="0"/><hh:margin>');
    for (const [tag, v] of [['intent', p.indent], ['left', p.left], ['right', p.right], ['prev', p.before], ['next', p.after]]) out.push(`<hc:${tag} value="${v}" unit="HWPUNIT"/>`);
    out.push(`</hh:margin><hh:lineSpacing type="${LS[p.lineSpacingType] || 'PERCENT'}" value="${p.lineSpacing}" unit="HWPUNIT"/>`);
    out.push('<hh:border borderFillIDRef="1" offsetLeft="0" offsetRight="0" offsetTop="0" offsetBottom="0" connect="0" ignoreMargin="0"/></hh:paraPr>');
  });
  out.push(`</hh:paraProperties><hh:styles itemCnt="${f.styles.list.length}">`);
  f.styles.list.forEach((name, i) => {
    out.push(`<hh:style${attrs({ id: i, type: 'PARA', name, engName: i === 0 ? 'Normal' : '', paraPrIDRef: 0, charPrIDRef: 0, nextStyleIDRef: 0, langID: 1042, lockForm: 0 })}/>`);
  });
  out.push('</hh:styles></hh:refList><hh:compatibleDocument targetProgram="HWP201X"><hh:layoutCompatibility/></hh:compatibleDocument>');
  out.push('<hh:docOption><hh:linkinfo path="" pageInherit="0" footnoteInherit="0"/></hh:docOption></hh:head>');
  return out.join('');
}

/** Numbers of formats met in kept elements. */
const numberer = (f) => (ref) => (ref.char ? f.chars.id(ref.char) : ref.para ? f.paras.id(ref.para) : ref.style ? f.styles.id(ref.style) : 0);

function secPr(page, kept, f, masters = []) {
  // A section definition read from HWPX keeps its note shapes, page borders and the rest; only the
  // page and the master pages are the model's.
  const masterRefs = masters.map((id) => `<hp:masterPage idRef="${escAttr(id)}"/>`).join('');
  if (kept) {
    const gen = secPr(page);
    const pagePr = gen.slice(gen.indexOf('<hp:pagePr'), gen.indexOf('</hp:pagePr>') + 12);
    const own = { ...kept, attrs: { ...kept.attrs, masterPageCnt: String(masters.length) }, children: kept.children.filter((c) => typeof c === 'string' || local(c.name) !== 'masterPage') };
    own.children.push(...masters.map((id) => ({ name: 'hp:masterPage', attrs: { idRef: id }, children: [] })));
    return writeKept(own, numberer(f), (el) => (local(el.name) === 'pagePr' ? pagePr : undefined)) + gen.slice(gen.indexOf('</hp:secPr>') + 11);
  }
  return `<hp:secPr id="" textDirection="HORIZONTAL" spaceColumns="1134" tabStop="8000" tabStopVal="4000" tabStopUnit="HWPUNIT" outlineShapeIDRef="0" memoShapeIDRef="0" textVerticalWidthHead="0" masterPageCnt="${masters.length}">`
    + '<hp:grid lineGrid="0" charGrid="0" wonggojiFormat="0"/><hp:startNum pageStartsOn="BOTH" page="0" pic="0" tbl="0" equation="0"/>'
    + '<hp:visibility hideFirstHeader="0" hideFirstFooter="0" hideFirstMasterPage="0" border="SHOW_ALL" fill="SHOW_ALL" hideFirstPageNum="0" hideFirstEmptyLine="0" showLineNumber="0"/>'
    + `<hp:pagePr${attrs({ landscape: page.landscape ? 'NARROWLY' : 'WIDELY', width: page.width, height: page.height, gutterType: 'LEFT_ONLY' })}>`
    + `<hp:margin${attrs({ header: page.header, footer: page.footer, gutter: page.gutter || 0, left: page.left, right: page.right, top: page.top, bottom: page.bottom })}/></hp:pagePr>`
    + masterRefs + '</hp:secPr><hp:ctrl><hp:colPr id="" type="NEWSPAPER" layout="LEFT" colCount="1" sameSz="1" sameGap="0"/></hp:ctrl>';
}

function tContent(s) {
  let out = '';
  let buf = '';
  for (const ch of s) {
    const tag = ch === '\t' ? '<hp:tab width="4000" leader="0" type="1"/>' : ch === '\n' ? '<hp:lineBreak/>' : ch === '\u00a0' ? '<hp:nbSpace/>' : null;
    if (tag) { out += esc(buf) + tag; buf = ''; } else buf += ch;
  }
  return out + esc(buf);
}

let pid = 0;
function pXml(p, f, page, section) {
  const out = [`<hp:p id="${pid++ % 2147483647}" paraPrIDRef="${f.paras.id(p.para)}" styleIDRef="${p.style ? f.styles.id(p.style) : 0}" pageBreak="${p.pageBreak ? 1 : 0}" columnBreak="0" merged="0">`];
  const tables = [
    ...p.tables.map((t) => ({ at: t.at, xml: () => tblXml(t.table, f) })),
    ...(p.images || []).map((i) => ({ at: i.at, xml: () => (i.image.chart ? chartObjXml(i.image, f) : picXml(i.image, f)) })),
    ...(p.notes || []).map((n) => ({ at: n.at, xml: () => noteXml(n, f) })),
    ...(p.forms || []).map((x) => ({ at: x.at, xml: () => formXml(x) })),
    ...(p.objects || []).filter((o) => o.format === 'hwpx').map((o) => ({ at: o.at, xml: () => writeKept(o.xml, numberer(f)) })),
  ].sort((a, b) => a.at - b.at);
  let first = true;
  for (const span of runSpans(p)) {
    const cid = f.chars.id(span.fmt);
    // Tables anchored inside this run split it; each table sits in a run of its own.
    let cur = span.start;
    const parts = [];
    for (const t of tables) if (t.at >= span.start && (t.at < span.end || (t.at === span.end && span.end === p.text.length))) {
      parts.push(['t', p.text.slice(cur, t.at)], ['obj', t]);
      cur = t.at;
    }
    parts.push(['t', p.text.slice(cur, span.end)]);
    out.push(`<hp:run charPrIDRef="${cid}">`);
    if (first && page) {
      out.push(secPr(page, section?.secPr, f, section.masterIds));
      for (const [tag, paras, h] of [['header', section.header, page.header], ['footer', section.footer, page.footer]]) {
        if (!paras) continue;
        const body = (page.landscape ? page.height : page.width) - page.left - page.right;
        out.push(`<hp:ctrl><hp:${tag} id="${pid++}" applyPageType="BOTH"><hp:subList id="" textDirection="HORIZONTAL" lineWrap="BREAK" vertAlign="${tag === 'header' ? 'TOP' : 'BOTTOM'}" linkListIDRef="0" linkListNextIDRef="0" textWidth="${body}" textHeight="${h || 0}" hasTextRef="0" hasNumRef="0">`);
        for (const q of paras) out.push(pXml(q, f, null, null));
        out.push(`</hp:subList></hp:${tag}></hp:ctrl>`);
      }
    }
    first = false;
    for (const [k, v] of parts) {
      if (k === 't') { if (v) out.push(`<hp:t>${tContent(v)}</hp:t>`); } else out.push(v.xml());
    }
    if (parts.length === 1 && !parts[0][1] && !page) out.push('<hp:t/>');
    out.push('</hp:run>');
  }
  out.push('</hp:p>');
  return out.join('');
}

function tblXml(t, f) {
  const cells = [...t.cells].sort((a, b) => a.row - b.row || a.col - b.col);
  const width = cells.filter((c) => c.row === 0).reduce((s, c) => s + (c.width || 0), 0);
  const height = cells.filter((c) => c.col === 0).reduce((s, c) => s + (c.height || 0), 0);
  const out = [`<hp:tbl${attrs({ id: pid++, zOrder: 0, numberingType: 'TABLE', textWrap: 'TOP_AND_BOTTOM', textFlow: 'BOTH_SIDES', lock: 0, dropcapstyle: 'None', pageBreak: 'CELL', repeatHeader: 1, rowCnt: t.rows, colCnt: t.cols, cellSpacing: 0, borderFillIDRef: 2, noAdjust: 0 })}>`];
  out.push(`<hp:sz width="${width}" widthRelTo="ABSOLUTE" height="${height}" heightRelTo="ABSOLUTE" protect="0"/>`);
  out.push('<hp:pos treatAsChar="0" affectLSpacing="0" flowWithText="1" allowOverlap="0" holdAnchorAndSO="0" vertRelTo="PARA" horzRelTo="COLUMN" vertAlign="TOP" horzAlign="LEFT" vertOffset="0" horzOffset="0"/>');
  out.push('<hp:outMargin left="283" right="283" top="283" bottom="283"/><hp:inMargin left="510" right="510" top="141" bottom="141"/>');
  for (let r = 0; r < t.rows; r++) {
    out.push('<hp:tr>');
    for (const c of cells.filter((x) => x.row === r)) {
      out.push('<hp:tc name="" header="0" hasMargin="0" protect="0" editable="0" dirty="0" borderFillIDRef="2">');
      out.push('<hp:subList id="" textDirection="HORIZONTAL" lineWrap="BREAK" vertAlign="CENTER" linkListIDRef="0" linkListNextIDRef="0" textWidth="0" textHeight="0" hasTextRef="0" hasNumRef="0">');
      for (const p of c.paragraphs) out.push(pXml(p, f, null, null));
      out.push(`</hp:subList><hp:cellAddr colAddr="${c.col}" rowAddr="${c.row}"/><hp:cellSpan colSpan="${c.colSpan || 1}" rowSpan="${c.rowSpan || 1}"/>`);
      out.push(`<hp:cellSz width="${c.width || 0}" height="${c.height || 0}"/><hp:cellMargin left="510" right="510" top="141" bottom="141"/></hp:tc>`);
    }
    out.push('</hp:tr>');
  }
  out.push('</hp:tbl>');
  return out.join('');
}

// Form objects as OWPML's own controls, treated as characters.
function formXml(x) {
  const tag = FORM_TAGS[x.type];
  const n = pid++;
  const own = {
    checkbox: { caption: x.caption, value: x.checked ? 'CHECKED' : 'UNCHECKED', triState: 0 },
    radio: { caption: x.caption, value: x.checked ? 'CHECKED' : 'UNCHECKED', radioGroupName: x.name },
    button: { caption: x.caption },
    combobox: { selectedValue: x.value, editEnable: 0, listBoxRows: 10, listBoxWidth: 0 },
    edit: { multiLine: 0, maxLength: 2147483647, readOnly: 0 },
  }[x.type];
  const out = [`<hp:${tag}${attrs({ id: n, zOrder: 0, numberingType: 'NONE', textWrap: 'TOP_AND_BOTTOM', textFlow: 'BOTH_SIDES', lock: 0, name: x.name, foreColor: '#000000', backColor: '#FFFFFF', groupName: '', tabStop: 1, editable: 1, tabOrder: 0, enabled: x.enabled ? 1 : 0, borderTypeIDRef: 0, drawFrame: 1, printable: 1, ...own })}>`];
  out.push('<hp:sz width="5669" widthRelTo="ABSOLUTE" height="1417" heightRelTo="ABSOLUTE" protect="0"/>');
  out.push('<hp:pos treatAsChar="1" affectLSpacing="0" flowWithText="1" allowOverlap="0" holdAnchorAndSO="0" vertRelTo="PARA" horzRelTo="PARA" vertAlign="TOP" horzAlign="LEFT" vertOffset="0" horzOffset="0"/>');
  out.push('<hp:outMargin left="0" right="0" top="0" bottom="0"/><hp:formCharPr charPrIDRef="0" followContext="0" autoSz="0" wordWrap="0"/>');
  if (x.type === 'combobox') for (const it of x.items) out.push(`<hp:listItem${attrs({ displayText: it, value: it })}/>`);
  if (x.type === 'edit') out.push(`<hp:text>${esc(x.value)}</hp:text>`);
  out.push(`</hp:${tag}>`);
  return out.join('');
}

function masterXml(id, scope, paragraphs, page, f) {
  pid = 0;
  const width = (page.landscape ? page.height : page.width) - page.left - page.right;
  const height = (page.landscape ? page.width : page.height) - page.top - page.bottom - page.header - page.footer;
  return DECL + `<masterPage${attrs({ ...NS, 'xmlns:hm': 'http://www.hancom.co.kr/hwpml/2011/master-page', id, type: scope.toUpperCase(), pageNumber: 0, pageDuplicate: 0, pageFront: 0 })}>`
    + `<hp:subList${attrs({ id: '', textDirection: 'HORIZONTAL', lineWrap: 'BREAK', vertAlign: 'TOP', linkListIDRef: 0, linkListNextIDRef: 0, textWidth: Math.max(0, width), textHeight: Math.max(0, height), hasTextRef: 0, hasNumRef: 0 })}>`
    + paragraphs.map((q) => pXml(q, f, null, null)).join('') + '</hp:subList></masterPage>';
}

function noteXml(n, f) {
  const tag = n.kind === 'endnote' ? 'endNote' : 'footNote';
  const count = n.kind === 'endnote' ? 'endnotes' : 'footnotes';
  f[count] = (f[count] || 0) + 1;
  const out = [`<hp:ctrl><hp:${tag} number="${f[count]}" suffixChar="41" instId="${pid++}"><hp:subList id="" textDirection="HORIZONTAL" lineWrap="BREAK" vertAlign="TOP" linkListIDRef="0" linkListNextIDRef="0" textWidth="0" textHeight="0" hasTextRef="0" hasNumRef="0">`];
  for (const q of n.paragraphs) out.push(pXml(q, f, null, null));
  out.push(`</hp:subList></hp:${tag}></hp:ctrl>`);
  return out.join('');
}

/** A chart as the package's own chart object; its data is a chart part of the package. */
function chartObjXml(img, f) {
  const { href } = f.charts.get(img);
  const w = Math.max(1, Math.round(img.width)), h = Math.max(1, Math.round(img.height));
  return `<hp:chart${attrs({ id: pid++, zOrder: 0, numberingType: 'PICTURE', textWrap: 'TOP_AND_BOTTOM', textFlow: 'BOTH_SIDES', lock: 0, dropcapstyle: 'None', chartIDRef: href })}>`
    + `<hp:sz width="${w}" widthRelTo="ABSOLUTE" height="${h}" heightRelTo="ABSOLUTE" protect="0"/>`
    + '<hp:pos treatAsChar="1" affectLSpacing="0" flowWithText="1" allowOverlap="0" holdAnchorAndSO="0" vertRelTo="PARA" horzRelTo="PARA" vertAlign="TOP" horzAlign="LEFT" vertOffset="0" horzOffset="0"/>'
    + '<hp:outMargin left="0" right="0" top="0" bottom="0"/></hp:chart>';
}

function picXml(img, f) {
  const { id } = f.images.get(img);
  const w = Math.max(1, Math.round(img.width)), h = Math.max(1, Math.round(img.height));
  const n = pid++;
  return `<hp:pic id="${n}" zOrder="0" numberingType="PICTURE" textWrap="TOP_AND_BOTTOM" textFlow="BOTH_SIDES" lock="0" dropcapstyle="None" href="" groupLevel="0" instid="${n}" reverse="0">`
    + `<hp:offset x="0" y="0"/><hp:orgSz width="${w}" height="${h}"/><hp:curSz width="${w}" height="${h}"/><hp:flip horizontal="0" vertical="0"/>`
    + `<hp:rotationInfo angle="0" centerX="${w >> 1}" centerY="${h >> 1}" rotateimage="1"/>`
    + '<hp:renderingInfo><hc:transMatrix e1="1" e2="0" e3="0" e4="0" e5="1" e6="0"/><hc:scaMatrix e1="1" e2="0" e3="0" e4="0" e5="1" e6="0"/><hc:rotMatrix e1="1" e2="0" e3="0" e4="0" e5="1" e6="0"/></hp:renderingInfo>'
    + `<hc:img binaryItemIDRef="${escAttr(id)}" bright="0" contrast="0" effect="REAL_PIC" alpha="0"/>`
    + `<hp:imgRect><hc:pt0 x="0" y="0"/><hc:pt1 x="${w}" y="0"/><hc:pt2 x="${w}" y="${h}"/><hc:pt3 x="0" y="${h}"/></hp:imgRect>`
    + `<hp:imgClip left="0" right="${w}" top="0" bottom="${h}"/><hp:inMargin left="0" right="0" top="0" bottom="0"/><hp:imgDim dimwidth="${w}" dimheight="${h}"/><hp:effects/>`
    + `<hp:sz width="${w}" widthRelTo="ABSOLUTE" height="${h}" heightRelTo="ABSOLUTE" protect="0"/>`
    + '<hp:pos treatAsChar="1" affectLSpacing="0" flowWithText="1" allowOverlap="0" holdAnchorAndSO="0" vertRelTo="PARA" horzRelTo="PARA" vertAlign="TOP" horzAlign="LEFT" vertOffset="0" horzOffset="0"/>'
    + '<hp:outMargin left="0" right="0" top="0" bottom="0"/></hp:pic>';
}

const EXT = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/bmp': 'bmp', 'image/webp': 'webp', 'image/x-wmf': 'wmf', 'image/x-emf': 'emf', 'image/tiff': 'tif' };

function sectionXml(s, f) {
  pid = 0;
  return DECL + `<hs:sec${attrs(NS)}>` + s.paragraphs.map((p, i) => pXml(p, f, i === 0 ? s.page : null, s)).join('') + '</hs:sec>';
}

export function writeHwpx(doc) {
  const masters = [...masterParagraphsOf(doc)];
  const f = collectFormats(doc, masters);
  const intern = (el) => { for (const r of keptRefs(el)) numberer(f)(r); };
  for (const s of doc.sections) if (s.secPr) intern(s.secPr);
  for (const p of allParagraphs(doc)) for (const o of p.objects || []) if (o.format === 'hwpx') intern(o.xml);
  for (const r of f.chars.list) f.fonts.id(r.font);
  f.images = new Map();
  f.charts = new Map();
  for (const p of [...allParagraphs(doc), ...masters]) {
    for (const { image } of p.images || []) {
      if (image.chart && !f.charts.has(image)) f.charts.set(image, { href: `Chart/chart${f.charts.size + 1}.xml`, image });
      if (image.chart || f.images.has(image)) continue;
      const id = `image${f.images.size + 1}`;
      const ext = EXT[image.mime] || /\.([a-z0-9]+)$/i.exec(image.name || '')?.[1]?.toLowerCase() || 'bin';
      f.images.set(image, { id, href: `BinData/${id}.${ext}`, image });
    }
  }
  const n = doc.sections.length;
  const items = ['<opf:item id="header" href="Contents/header.xml" media-type="application/xml"/>'];
  const spine = ['<opf:itemref idref="header" linear="yes"/>'];
  for (let i = 0; i < n; i++) {
    items.push(`<opf:item id="section${i}" href="Contents/section${i}.xml" media-type="application/xml"/>`);
    spine.push(`<opf:itemref idref="section${i}" linear="yes"/>`);
  }
  // Master pages are files of their own, named by the section definition that uses them.
  const masterFiles = [];
  const sections = doc.sections.map((s) => {
    const lists = masterLists(s);
    if (!lists.length) return s;
    const ids = lists.map(({ scope, paragraphs }) => {
      const id = `masterpage${masterFiles.length}`;
      masterFiles.push([id, () => masterXml(id, scope, paragraphs, s.page, f)]);
      return id;
    });
    return { ...s, masterIds: ids };
  });
  for (const [id] of masterFiles) items.push(`<opf:item id="${id}" href="Contents/${id}.xml" media-type="application/xml"/>`);
  [...f.charts.values()].forEach(({ href }, i) => items.push(`<opf:item id="chart${i + 1}" href="${href}" media-type="application/xml"/>`));
  for (const { id, href, image } of f.images.values()) items.push(`<opf:item id="${id}" href="${href}" media-type="${escAttr(image.mime)}" isEmbeded="1"/>`);
  items.push('<opf:item id="settings" href="settings.xml" media-type="application/xml"/>');
  const hpf = DECL + `<opf:package${attrs(NS)} version="" unique-identifier="" id=""><opf:metadata><opf:title/><opf:language>ko</opf:language></opf:metadata>`
    + `<opf:manifest>${items.join('')}</opf:manifest><opf:spine>${spine.join('')}</opf:spine></opf:package>`;
  const files = [
    ['mimetype', HWPX_MIME, { store: true }],
    ['version.xml', DECL + '<hv:HCFVersion xmlns:hv="http://www.hancom.co.kr/hwpml/2011/version" tagetApplication="WORDPROCESSOR" major="5" minor="1" micro="0" buildNumber="1" os="1" xmlVersion="1.4" application="KOVA Suite" appVersion="1.0"/>'],
    ['Contents/header.xml', headerXml(doc, f)],
  ];
  sections.forEach((s, i) => files.push([`Contents/section${i}.xml`, sectionXml(s, f)]));
  for (const [id, xml] of masterFiles) files.push([`Contents/${id}.xml`, xml()]);
  for (const { href, image } of f.charts.values()) files.push([href, chartXml(image.chart)]);
  // Pictures are already compressed; stored as they are.
  for (const { href, image } of f.images.values()) files.push([href, image.data, { store: true }]);
  files.push(
    ['settings.xml', DECL + '<ha:HWPApplicationSetting xmlns:ha="http://www.hancom.co.kr/hwpml/2011/app" xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"><ha:CaretPosition listIDRef="0" paraIDRef="0" pos="0"/></ha:HWPApplicationSetting>'],
    ['META-INF/container.xml', DECL + '<ocf:container xmlns:ocf="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:hpf="http://www.hancom.co.kr/schema/2011/hpf"><ocf:rootfiles><ocf:rootfile full-path="Contents/content.hpf" media-type="application/hwpml-package+xml"/></ocf:rootfiles></ocf:container>'],
    ['META-INF/manifest.xml', DECL + '<odf:manifest xmlns:odf="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>'],
    ['Contents/content.hpf', hpf],
  );
  return writeZip(files);
}
