// HWP engine: readers (HWP 5, HWPX, HML), writers, layout/SVG and edit history.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openHwpDocument, createBlankDocument } from '../../editors/hwp/engine/index.js';
import { readRecords, recordHeader, RecordWriter, TAG, ctrlId } from '../../editors/hwp/engine/records.js';
import { ByteWriter } from '../../editors/hwp/engine/bytes.js';
import { writeCfb, readCfb } from '../../editors/hwp/engine/cfb.js';
import { writeZip } from '../../editors/hwp/engine/zip.js';
import { deflateRawSync, inflateRaw } from '../../editors/hwp/engine/deflate.js';
import { decodeParaText } from '../../editors/hwp/engine/bodytext.js';
import { HwpDocument } from '../../editors/hwp/engine/document.js';
import { encodePng } from '../../editors/hwp/engine/png.js';
import { readZip } from '../../kit/zip/read.js';
import { paragraph, DEFAULT_PAGE } from '../../editors/hwp/engine/model.js';

const P0 = { section: 0, paragraph: 0, offset: 0 };
const pos = (paragraph, offset, section = 0) => ({ section, paragraph, offset });

// ---- hand-built HWP 5 files (independent of the engine's own writer) -------------------------

function fileHeader({ compressed = false, encrypted = false, distribution = false } = {}) {
  const w = new ByteWriter();
  const sig = 'HWP Document File';
  for (const c of sig) w.u8(c.charCodeAt(0));
  w.zeros(32 - sig.length).u32(0x05000300).u32((compressed ? 1 : 0) | (encrypted ? 2 : 0) | (distribution ? 4 : 0));
  w.zeros(256 - w.length);
  return w.toBytes();
}

function charShape({ face = 0, size = 1000, props = 0, color = 0 }) {
  const w = new ByteWriter();
  for (let i = 0; i < 7; i++) w.u16(face);
  w.zeros(28).i32(size).u32(props).u8(0).u8(0).u32(color).u32(0).u32(0xffffffff).u32(0).u16(0).u32(0);
  return w;
}

function paraShape({ align = 0, left = 0, indent = 0, spacing = 160 }) {
  const w = new ByteWriter().u32(align << 2).i32(left).i32(0).i32(indent).i32(0).i32(0).i32(spacing);
  return w.u16(0).u16(0).u16(0).zeros(8).u32(0).u32(0).u32(spacing);
}

function docInfo(opts = {}) {
  const rw = new RecordWriter();
  rw.add(TAG.DOCUMENT_PROPERTIES, 0, new ByteWriter().u16(1).zeros(24));
  const ids = new ByteWriter();
  [0, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0].forEach((v) => ids.i32(v));
  rw.add(TAG.ID_MAPPINGS, 0, ids);
  for (let lang = 0; lang < 7; lang++) for (const f of ['바탕', 'Courier']) rw.add(TAG.FACE_NAME, 1, new ByteWriter().u8(0).hwpString(f)); // i18n-skip
  rw.add(TAG.CHAR_SHAPE, 1, charShape({}));
  // bold + italic + underline + strike, 14 pt, red (COLORREF 0x0000FF), second face
  rw.add(TAG.CHAR_SHAPE, 1, charShape({ face: 1, size: 1400, props: 1 | 2 | (1 << 2) | (1 << 18), color: 0x0000ff }));
  rw.add(TAG.PARA_SHAPE, 1, paraShape({}));
  rw.add(TAG.PARA_SHAPE, 1, paraShape({ align: 3, left: 2000, indent: -1000, spacing: 200 }));
  if (opts.image) rw.add(TAG.BIN_DATA, 1, new ByteWriter().u16(1).u16(1).hwpString('png'));
  return rw.toBytes();
}

const ext = (ch, id) => { const v = ctrlId(id); return [ch, v & 0xffff, v >>> 16, 0, 0, 0, 0, ch]; };
const units = (s) => [...s].map((c) => c.charCodeAt(0));

function para(rw, level, { text, shapes = [[0, 0]], paraShape: ps = 0, last = false }) {
  rw.add(TAG.PARA_HEADER, level, new ByteWriter().u32((text.length | (last ? 0x80000000 : 0)) >>> 0).u32(0).u16(ps).u8(0).u8(0).u16(shapes.length).u16(0).u16(0).u32(0));
  const t = new ByteWriter();
  text.forEach((u) => t.u16(u));
  rw.add(TAG.PARA_TEXT, level + 1, t);
  const cs = new ByteWriter();
  for (const [a, b] of shapes) cs.u32(a).u32(b);
  rw.add(TAG.PARA_CHAR_SHAPE, level + 1, cs);
}

function section(opts = {}) {
  const rw = new RecordWriter();
  // Paragraph 0: section/column controls, then "Ab" + tab + "c" + line break + "d", char shape 1 from "c".
  const text0 = [...ext(2, 'secd'), ...ext(2, 'cold'), ...units('Ab'), ...ext(9, '\0\0\0\0'), ...units('c'), 10, ...units('d'), 13];
  para(rw, 0, { text: text0, shapes: [[0, 0], [26, 1]], paraShape: 1 });
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('secd')).zeros(26));
  const pd = new ByteWriter();
  // Landscape A5-ish: 148 × 210 mm paper.
  [41952, 59528, 5669, 5669, 4252, 4252, 0, 0, 0, 1].forEach((v) => pd.u32(v));
  rw.add(TAG.PAGE_DEF, 2, pd);
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('cold')).u16(4).u16(0));
  // Paragraph 1: field start/end controls around "link", then a 1 × 2 table.
  const text1 = [...ext(3, '%hlk'), ...units('link'), ...ext(4, '\0\0\0\0'), ...ext(11, 'tbl '), 13];
  para(rw, 0, { text: text1, last: true });
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('%hlk')).zeros(8));
  if (opts.picture) rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('gso ')).zeros(40));
  if (opts.image) {
    // A picture object of 2 × 1 inch showing BinData item 1.
    rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('gso ')).u32(0).i32(0).i32(0).u32(14400).u32(7200).zeros(20));
    rw.add(TAG.SHAPE_COMPONENT, 2, new ByteWriter().u32(ctrlId('$pic')).zeros(40));
    rw.add(TAG.SHAPE_COMPONENT_PICTURE, 3, new ByteWriter().zeros(71).u16(1).zeros(8));
  }
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('tbl ')).zeros(40));
  rw.add(TAG.TABLE, 2, new ByteWriter().u32(0).u16(1).u16(2).u16(0).zeros(8).u16(2).u16(1).u16(0));
  for (const [col, s] of [[0, 'A1'], [1, 'B1 셀']]) { // i18n-skip
    rw.add(TAG.LIST_HEADER, 2, new ByteWriter().u16(1).u16(0).u32(0).u16(col).u16(0).u16(1).u16(1).u32(15000).u32(1000).zeros(10));
    para(rw, 2, { text: [...units(s), 13], last: true });
  }
  return rw.toBytes();
}

function buildHwp(opts = {}) {
  const pack = (b) => (opts.compressed ? deflateRawSync(b) : b);
  const streams = new Map([
    ['FileHeader', fileHeader(opts)],
    ['DocInfo', pack(docInfo(opts))],
    ['BodyText/Section0', pack(section(opts))],
  ]);
  if (opts.viewText) streams.set('ViewText/Section0', new Uint8Array(16));
  if (opts.image) streams.set('BinData/BIN0001.png', pack(PNG));
  return writeCfb(streams);
}

test('records: header packing, extended size and nesting', () => {
  const big = new Uint8Array(5000).fill(7);
  const rw = new RecordWriter();
  rw.add(TAG.PARA_HEADER, 0, new Uint8Array(3));
  rw.add(TAG.PARA_TEXT, 1, big);
  rw.add(TAG.PARA_CHAR_SHAPE, 1, new Uint8Array(0xffe));
  const bytes = rw.toBytes();
  // 0xFFF in the size field means a 32-bit size follows; 0xFFE still fits the header.
  assert.deepEqual([...recordHeader(TAG.PARA_TEXT, 1, 5000)], [0x43, 0x04, 0xf0, 0xff, 0x88, 0x13, 0, 0]);
  const recs = readRecords(bytes);
  assert.deepEqual(recs.map((r) => [r.tag, r.level, r.data.length]), [[TAG.PARA_HEADER, 0, 3], [TAG.PARA_TEXT, 1, 5000], [TAG.PARA_CHAR_SHAPE, 1, 0xffe]]);
  assert.equal(recs[1].data[4999], 7);
  assert.throws(() => readRecords(bytes.subarray(0, bytes.length - 1)), /손상/);
});

test('PARA_TEXT: char controls take one unit, inline and extended controls eight', () => {
  const raw = new ByteWriter();
  [...ext(2, 'secd'), 0x41, 9, 1, 2, 3, 4, 5, 6, 9, 0x42, 10, 0x43, 30, 24, ...ext(11, 'tbl '), 0x44, 13, 0x58].forEach((u) => raw.u16(u));
  const d = decodeParaText(raw.toBytes());
  assert.equal(d.text, 'A\tB\nC\u00a0-D');
  assert.deepEqual(d.controls.map((c) => [c.id, c.at]), [['secd', 0], ['tbl ', 7]]);
});

test('CFB: mini and regular streams, nested storages, damaged input refused', () => {
  const large = new Uint8Array(70000).map((_, i) => i & 0xff);
  const files = new Map([['A', new Uint8Array([1, 2, 3])], ['Dir/B', large], ['Dir/Sub/C', new Uint8Array(4095).fill(9)], ['Empty', new Uint8Array(0)]]);
  const back = readCfb(writeCfb(files));
  assert.deepEqual([...back.keys()].sort(), ['A', 'Dir/B', 'Dir/Sub/C', 'Empty']);
  for (const [k, v] of files) assert.deepEqual(back.get(k), v, k);
  // Past 109 FAT sectors (about 7 MiB) the FAT list continues in DIFAT sectors.
  const huge = new Uint8Array(8 * 1024 * 1024).map((_, i) => (i * 7) & 0xff);
  assert.deepEqual(readCfb(writeCfb(new Map([['H', huge]]))).get('H'), huge);
  const broken = writeCfb(files).slice(0, 1024);
  assert.throws(() => readCfb(broken), /손상/);
});

test('HWP 5 reader: text, formats, page setup and tables, plain and compressed', async () => {
  for (const compressed of [false, true]) {
    const doc = await openHwpDocument(buildHwp({ compressed }), 'a.hwp');
    assert.equal(doc.format, 'hwp');
    assert.equal(doc.paragraphCount(0), 2);
    assert.equal(doc.paragraphText(0, 0), 'Ab\tc\nd');
    assert.equal(doc.paragraphText(0, 1), 'link');
    assert.equal(doc.toText(), 'Ab\tc\nd\nlink\nA1\tB1 셀'); // i18n-skip
    assert.deepEqual(doc.charFormatAt(pos(0, 1)), { bold: false, italic: false, underline: false, strike: false, sizePt: 10, color: '#000000', font: '바탕' }); // i18n-skip
    assert.deepEqual(doc.charFormatAt(pos(0, 4)), { bold: true, italic: true, underline: true, strike: true, sizePt: 14, color: '#ff0000', font: 'Courier' });
    const p0 = doc.model.sections[0].paragraphs[0];
    assert.deepEqual({ align: p0.para.align, left: p0.para.left, indent: p0.para.indent, ls: p0.para.lineSpacing }, { align: 'center', left: 2000, indent: -1000, ls: 200 });
    const page = doc.model.sections[0].page;
    assert.deepEqual([page.width, page.height, page.landscape, page.left], [41952, 59528, true, 5669]);
    const svg = doc.pageSvg(0);
    const [, w, h] = /width="([\d.]+)" height="([\d.]+)"/.exec(svg).map(Number);
    assert.ok(w > h, 'landscape page is wider than tall');
    assert.match(svg, /<rect [^>]*stroke="#000000"/);
    assert.match(svg, />B1 셀</); // i18n-skip
    assert.match(svg, /data-section="0" data-paragraph="1" data-offset="0"[^>]*>link</);
    assert.match(svg, /data-cell="1"[^>]*>A1</);
    assert.deepEqual(doc.sourceBytes.length > 0, true);
  }
});

test('HWP 5 refusals: encrypted, distribution, not HWP, byte limits', async () => {
  await assert.rejects(openHwpDocument(buildHwp({ encrypted: true }), 'x.hwp'), (e) => e.code === 'ENCRYPTED' && /암호/.test(e.message));
  await assert.rejects(openHwpDocument(buildHwp({ distribution: true }), 'x.hwp'), (e) => e.code === 'DISTRIBUTION' && /배포용/.test(e.message));
  await assert.rejects(openHwpDocument(buildHwp({ viewText: true }), 'x.hwp'), (e) => e.code === 'DISTRIBUTION');
  await assert.rejects(openHwpDocument(new TextEncoder().encode('hello'), 'x.hwp'), (e) => e.code === 'UNKNOWN_FORMAT');
  const bytes = buildHwp({ compressed: true });
  await assert.rejects(openHwpDocument(bytes, 'x.hwp', { limits: { document: bytes.length - 1 } }), /byte limit/);
  // A decompressed stream over its limit is refused while inflating.
  await assert.rejects(openHwpDocument(bytes, 'x.hwp', { limits: { stream: 200 } }), /byte limit/);
  await assert.rejects(inflateRaw(deflateRawSync(new Uint8Array(100000)), 1000), /byte limit/);
});

// ---- HWPX ----------------------------------------------------------------------------------

const NS = 'xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph" xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" xmlns:hh="http://www.hancom.co.kr/hwpml/2011/head" xmlns:hc="http://www.hancom.co.kr/hwpml/2011/core"';

// A 1 × 1 PNG.
const PNG = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));

// A rectangle holding a paragraph in char shape 1 and para shape 1, and a bookmark.
const SHAPES_HWPX = '<hp:rect id="3" zOrder="1"><hp:drawText><hp:subList><hp:p paraPrIDRef="1" styleIDRef="0"><hp:run charPrIDRef="1"><hp:t>상자</hp:t></hp:run></hp:p></hp:subList></hp:drawText><hc:pt0 x="0" y="0"/></hp:rect><hp:ctrl><hp:bookmark name="표시"/></hp:ctrl>'; // i18n-skip
const SHAPES_HML = '<RECTANGLE Ratio="0"><DRAWTEXT><PARALIST><P ParaShape="1" Style="0"><TEXT CharShape="1"><CHAR>상자</CHAR></TEXT></P></PARALIST></DRAWTEXT></RECTANGLE><BOOKMARK Name="표시"/>'; // i18n-skip

function handHml() {
  const doc = createBlankDocument();
  doc.insertText(P0, '끝 굵게'); // i18n-skip
  doc.setCharFormat(pos(0, 2), pos(0, 4), { bold: true, sizePt: 20 });
  doc.setParaFormat(pos(0, 0), pos(0, 0), { align: 'right' });
  const xml = new TextDecoder().decode(doc.exportHml());
  return new TextEncoder().encode(xml.replace(/<\/PAGEDEF>/, '</PAGEDEF><FOOTNOTESHAPE><AUTONUMFORMAT Type="RomanSmall" SuffixChar=")"/></FOOTNOTESHAPE><PAGEBORDERFILL Type="Even" BorderFill="1"/>')
    .replace(/(<CHAR>끝 <\/CHAR>)/, `$1${SHAPES_HML}`));
}

function handHwpx({ image = false, picture = false, shapes = false, mimetype = 'application/hwp+zip', manifest = '<odf:manifest xmlns:odf="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>' } = {}) {
  const header = `<?xml version="1.0" encoding="UTF-8"?><hh:head ${NS} version="1.4" secCnt="1"><hh:refList>
<hh:fontfaces itemCnt="2"><hh:fontface lang="HANGUL" fontCnt="2"><hh:font id="0" face="맑은 고딕" type="TTF"/><hh:font id="1" face="Noto Serif KR" type="TTF"/></hh:fontface>
<hh:fontface lang="LATIN" fontCnt="1"><hh:font id="0" face="Arial" type="TTF"/></hh:fontface></hh:fontfaces>
<hh:charProperties itemCnt="2"><hh:charPr id="0" height="1000" textColor="#000000"><hh:fontRef hangul="0" latin="0"/><hh:underline type="NONE" shape="SOLID" color="#000000"/><hh:strikeout shape="NONE" color="#000000"/></hh:charPr>
<hh:charPr id="1" height="2000" textColor="#0000FF"><hh:fontRef hangul="1" latin="0"/><hh:bold/><hh:underline type="BOTTOM" shape="SOLID" color="#000000"/><hh:strikeout shape="NONE" color="#000000"/></hh:charPr></hh:charProperties>
<hh:paraProperties itemCnt="2"><hh:paraPr id="0"><hh:align horizontal="JUSTIFY"/><hh:margin><hc:intent value="0"/><hc:left value="0"/><hc:right value="0"/><hc:prev value="0"/><hc:next value="0"/></hh:margin><hh:lineSpacing type="PERCENT" value="160"/></hh:paraPr>
<hh:paraPr id="1"><hh:align horizontal="RIGHT"/><hp:switch><hp:case hp:required-namespace="http://www.hancom.co.kr/hwpml/2016/HwpUnitChar"><hh:margin><hc:intent value="-500" unit="HWPUNIT"/><hc:left value="1000" unit="HWPUNIT"/><hc:right value="0"/><hc:prev value="0"/><hc:next value="600"/></hh:margin><hh:lineSpacing type="PERCENT" value="130"/></hp:case><hp:default><hh:margin><hc:intent value="-1000"/><hc:left value="2000"/></hh:margin><hh:lineSpacing type="PERCENT" value="130"/></hp:default></hp:switch></hh:paraPr></hh:paraProperties>
</hh:refList></hh:head>`; // i18n-skip
  const sec = `<?xml version="1.0" encoding="UTF-8"?><hs:sec ${NS}>
<hp:p id="0" paraPrIDRef="1" styleIDRef="0"><hp:run charPrIDRef="0"><hp:secPr><hp:pagePr landscape="WIDELY" width="59528" height="84186"><hp:margin header="0" footer="0" gutter="0" left="5000" right="5000" top="4000" bottom="4000"/></hp:pagePr>${shapes ? '<hp:footNotePr><hp:autoNumFormat type="ROMAN_SMALL" suffixChar=")"/></hp:footNotePr><hp:pageBorderFill type="EVEN" borderFillIDRef="1"/>' : ''}</hp:secPr><hp:ctrl><hp:colPr colCount="1"/></hp:ctrl></hp:run><hp:run charPrIDRef="0"><hp:t>가&lt;b&gt;<hp:tab width="4000"/>x<hp:lineBreak/>y</hp:t></hp:run><hp:run charPrIDRef="1"><hp:t>굵게</hp:t></hp:run><hp:linesegarray><hp:lineseg textpos="0"/></hp:linesegarray></hp:p>
<hp:p id="1" paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:tbl rowCnt="2" colCnt="2"><hp:sz width="40000" height="2000"/><hp:tr><hp:tc><hp:subList><hp:p paraPrIDRef="0"><hp:run charPrIDRef="1"><hp:t>머리</hp:t></hp:run></hp:p></hp:subList><hp:cellAddr colAddr="0" rowAddr="0"/><hp:cellSpan colSpan="2" rowSpan="1"/><hp:cellSz width="40000" height="1000"/></hp:tc></hp:tr>
<hp:tr><hp:tc><hp:subList><hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>a</hp:t></hp:run></hp:p></hp:subList><hp:cellAddr colAddr="0" rowAddr="1"/><hp:cellSpan colSpan="1" rowSpan="1"/><hp:cellSz width="20000" height="1000"/></hp:tc><hp:tc><hp:subList><hp:p paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>b</hp:t></hp:run></hp:p></hp:subList><hp:cellAddr colAddr="1" rowAddr="1"/><hp:cellSpan colSpan="1" rowSpan="1"/><hp:cellSz width="20000" height="1000"/></hp:tc></hp:tr></hp:tbl></hp:run></hp:p>
<hp:p id="2" paraPrIDRef="0"><hp:run charPrIDRef="0"><hp:t>끝</hp:t>${shapes ? SHAPES_HWPX : ''}${picture ? '<hp:pic id="9"/><hp:ctrl><hp:footNote/></hp:ctrl>' : ''}${image ? '<hp:t>!</hp:t><hp:pic id="5"><hp:sz width="7200" height="3600"/><hc:img binaryItemIDRef="image7"/></hp:pic><hp:t>?</hp:t>' : ''}</hp:run></hp:p></hs:sec>`; // i18n-skip
  const hpf = '<?xml version="1.0"?><opf:package xmlns:opf="http://www.idpf.org/2007/opf/"><opf:manifest><opf:item id="header" href="Contents/header.xml"/><opf:item id="section0" href="Contents/section0.xml"/></opf:manifest><opf:spine><opf:itemref idref="header"/><opf:itemref idref="section0"/></opf:spine></opf:package>';
  const files = [['mimetype', mimetype, { store: true }], ['META-INF/manifest.xml', manifest], ['Contents/content.hpf', hpf], ['Contents/header.xml', header], ['Contents/section0.xml', sec]];
  if (image) files.push(['BinData/image7.png', PNG]);
  return writeZip(files);
}

function snapshot(doc) {
  return doc.model.sections.map((s) => ({ page: s.page, paragraphs: s.paragraphs.map(snapPara) }));
}
function snapPara(p) {
  return { text: p.text, para: p.para, runs: p.runs, tables: p.tables.map((t) => ({ at: t.at, rows: t.table.rows, cols: t.table.cols, cells: t.table.cells.map((c) => ({ ...c, paragraphs: c.paragraphs.map(snapPara) })) })) };
}

test('HWPX reader: runs, formats (incl. hp:switch margins), page, tables', async () => {
  const doc = await openHwpDocument(handHwpx(), 'a.hwpx');
  assert.equal(doc.format, 'hwpx');
  assert.equal(doc.paragraphText(0, 0), '가<b>\tx\ny굵게'); // i18n-skip
  assert.deepEqual(doc.charFormatAt(pos(0, 9)), { bold: true, italic: false, underline: true, strike: false, sizePt: 20, color: '#0000ff', font: 'Noto Serif KR' });
  assert.equal(doc.charFormatAt(pos(0, 1)).font, '맑은 고딕'); // i18n-skip
  const para0 = doc.model.sections[0].paragraphs[0].para;
  assert.deepEqual([para0.align, para0.left, para0.indent, para0.after, para0.lineSpacing], ['right', 1000, -500, 600, 130]);
  assert.equal(doc.model.sections[0].page.left, 5000);
  assert.equal(doc.toText(), '가<b>\tx\ny굵게\n\n머리\na\tb\n끝'); // i18n-skip
  assert.deepEqual(doc.paragraphs(0, 1, 5).map((p) => p.paragraph), [1, 2]);
});

test('HWPX refusals: wrong mimetype, encrypted package, entry byte limit', async () => {
  await assert.rejects(openHwpDocument(handHwpx({ mimetype: 'application/zip' }), 'a.hwpx'), (e) => e.code === 'UNKNOWN_FORMAT');
  const enc = '<manifest><file-entry full-path="Contents/section0.xml"><encryption-data/></file-entry></manifest>';
  await assert.rejects(openHwpDocument(handHwpx({ manifest: enc }), 'a.hwpx'), (e) => e.code === 'ENCRYPTED');
  await assert.rejects(openHwpDocument(handHwpx(), 'a.hwpx', { limits: { xmlEntry: 500 } }), /byte limit/);
});

test('round trips: HWPX→HWPX, HWP→HWPX/HWP/HML keep text and formats', async () => {
  const fromHwpx = await openHwpDocument(handHwpx(), 'a.hwpx');
  const fromHwp = await openHwpDocument(buildHwp({ compressed: true }), 'a.hwp');
  for (const src of [fromHwpx, fromHwp]) {
    const want = snapshot(src);
    for (const exp of ['exportHwpx', 'exportHwp', 'exportHml']) {
      const bytes = src[exp]();
      assert.ok(bytes instanceof Uint8Array, exp);
      const back = await openHwpDocument(bytes, 'b');
      assert.equal(back.format, { exportHwpx: 'hwpx', exportHwp: 'hwp', exportHml: 'hml' }[exp]);
      assert.equal(back.toText(), src.toText(), `${src.format} → ${exp}`);
      assert.deepEqual(snapshot(back), want, `${src.format} → ${exp}`);
      // Twice through the writer gives the same bytes.
      assert.deepEqual(back[exp](), bytes, `${exp} is stable`);
    }
  }
});

test('content the model does not hold is reported, not silently kept or lost', async () => {
  assert.deepEqual((await openHwpDocument(buildHwp(), 'a.hwp')).droppedContent(), []);
  // A drawn object is kept for an HWP save; other formats would leave it (and the link field) out.
  const shaped = await openHwpDocument(buildHwp({ picture: true }), 'a.hwp');
  assert.deepEqual(shaped.droppedContent(), []);
  assert.deepEqual(shaped.droppedContent('hwpx'), [{ kind: '%hlk', count: 1 }, { kind: 'gso', count: 1 }]);
  const x = await openHwpDocument(handHwpx({ picture: true }), 'a.hwpx');
  assert.deepEqual(x.droppedContent(), [{ kind: 'pic', count: 1 }]);
  assert.equal(x.model.sections[0].paragraphs.flatMap((p) => p.notes ?? []).length, 1, 'the footnote is held');
  assert.equal(x.paragraphText(0, 2), '끝'); // i18n-skip
});

for (const [format, make, at, marks, lost] of [
  ['hwpx', () => handHwpx({ shapes: true }), 3, [/<hp:autoNumFormat type="ROMAN_SMALL"/, /<hp:pageBorderFill type="EVEN"/, /<hp:bookmark name="표시"\/>/], ['bookmark', 'rect']], // i18n-skip
  ['hml', handHml, 4, [/<AUTONUMFORMAT Type="RomanSmall"/, /<PAGEBORDERFILL Type="Even"/, /<BOOKMARK Name="표시"\/>/], ['BOOKMARK', 'RECTANGLE']], // i18n-skip
]) {
  test(`${format}: an edited save keeps drawn shapes, bookmarks and the section's note and border settings`, async () => {
    const doc = await openHwpDocument(make(), `a.${format}`);
    assert.equal(doc.format, format);
    assert.deepEqual(doc.droppedContent(format), []);
    assert.deepEqual(doc.droppedContent('hwp').map((d) => d.kind).sort(), lost);
    const last = doc.paragraphCount(0) - 1;
    doc.insertText(pos(last, 0), '맨 '); // i18n-skip
    const bytes = format === 'hwpx' ? doc.exportHwpx() : doc.exportHml();
    const text = format === 'hwpx' ? await (await import('../../editors/hwp/engine/zip.js')).openZip(bytes).readText('Contents/section0.xml', 1 << 24) : new TextDecoder().decode(bytes);
    for (const re of marks) assert.match(text, re);
    const back = await openHwpDocument(bytes, `b.${format}`);
    const p = back.model.sections[0].paragraphs[last];
    assert.ok(p.text.startsWith('맨 끝')); // i18n-skip
    assert.deepEqual(p.objects.map((o) => [o.kind, o.at]), lost.slice().reverse().map((k) => [k, at]));
    // The shape's own paragraph keeps its formats under the numbers the new file gives them.
    const refs = [];
    const walk = (el) => { for (const v of Object.values(el.attrs)) if (v?.ref) refs.push(v.ref); el.children.forEach((c) => typeof c !== 'string' && walk(c)); };
    walk(p.objects[0].xml);
    assert.equal(refs.find((r) => r.para)?.para.align, 'right');
    assert.deepEqual([refs.find((r) => r.char)?.char.bold, refs.find((r) => r.char)?.char.sizePt], [true, 20]);
    assert.equal(back.model.sections[0].page.width, doc.model.sections[0].page.width);
  });
}

test('several sections keep their own page setup through every writer', async () => {
  const model = { sections: [
    { page: { ...DEFAULT_PAGE }, paragraphs: [paragraph('one'), paragraph('')] },
    { page: { ...DEFAULT_PAGE, width: 72000, height: 36000, left: 3600, right: 3600 }, paragraphs: [paragraph('two', { italic: true }, { align: 'center' })] },
  ] };
  const doc = new HwpDocument(model, 'hwpx');
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) {
    const back = await openHwpDocument(bytes, 's');
    assert.equal(back.sectionCount(), 2);
    assert.deepEqual(snapshot(back), snapshot(doc));
    assert.equal(back.pageCount(), 2);
    assert.match(back.pageSvg(1), /^<svg [^>]*width="960" height="480"/);
  }
});

test('a page break before a paragraph starts a new page and survives every writer', async () => {
  const model = { sections: [{ page: { ...DEFAULT_PAGE }, paragraphs: [paragraph('one'), { ...paragraph('two'), pageBreak: true }] }] };
  const doc = new HwpDocument(model, 'hwpx');
  assert.equal(doc.pageCount(), 2);
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) {
    const back = await openHwpDocument(bytes, 'b');
    assert.equal(back.pageCount(), 2);
    assert.equal(back.caretRect(pos(1, 0)).page, 1);
  }
  doc.splitParagraph(pos(1, 1));
  assert.equal(doc.pageCount(), 2, 'the split-off tail does not break again');
});

test('HWP pictures: BinData items drawn at the object size', async () => {
  for (const compressed of [false, true]) {
    const doc = await openHwpDocument(buildHwp({ image: true, compressed }), 'p.hwp');
    assert.deepEqual(doc.droppedContent(), []);
    const m = /<image [^>]*width="192" height="96" preserveAspectRatio="none" href="data:image\/png;base64,([^"]+)"/.exec(doc.pageSvg(0));
    assert.ok(m);
    assert.equal(m[1], btoa(String.fromCharCode(...PNG)));
    // The HWPX writer carries the picture on.
    const back = await openHwpDocument(doc.exportHwpx(), 'p.hwpx');
    assert.deepEqual(back.model.sections[0].paragraphs[1].images[0].image.data, PNG);
  }
});

test('HWPX pictures: shown on the page, kept by every writer', async () => {
  const doc = await openHwpDocument(handHwpx({ image: true }), 'p.hwpx');
  assert.equal(doc.paragraphText(0, 2), '끝!?'); // i18n-skip
  assert.deepEqual(doc.droppedContent(), []);
  assert.deepEqual(doc.droppedContent('hwp'), []);
  const svg = doc.pageSvg(0);
  const m = /<image x="[\d.]+" y="[\d.]+" width="96" height="48" preserveAspectRatio="none" href="data:image\/png;base64,([^"]+)"\/>/.exec(svg);
  assert.ok(m, 'picture drawn at 1 × 0.5 inch');
  assert.equal(m[1], btoa(String.fromCharCode(...PNG)));
  doc.insertText(pos(2, 0), 'AB');
  const back = await openHwpDocument(doc.exportHwpx(), 'q.hwpx');
  const img = back.model.sections[0].paragraphs[2].images[0];
  assert.deepEqual([img.at, img.image.width, img.image.height, img.image.mime], [4, 7200, 3600, 'image/png']);
  assert.deepEqual(img.image.data, PNG);
  for (const bytes of [doc.exportHwp(), doc.exportHml()]) {
    const other = (await openHwpDocument(bytes, 'r')).model.sections[0].paragraphs[2].images[0];
    assert.deepEqual([other.at, other.image.width, other.image.height, other.image.mime, other.image.data], [4, 7200, 3600, 'image/png', PNG]);
  }
  // Deleting across the picture's anchor keeps it, at the cut.
  doc.deleteRange(pos(2, 3), pos(2, 5));
  assert.equal(doc.model.sections[0].paragraphs[2].images[0].at, 3);
  doc.undo();
  assert.equal(doc.model.sections[0].paragraphs[2].images[0].at, 4);
});

test('HML: reads the XML form, refuses DOCTYPE, accepts UTF-16', async () => {
  const doc = createBlankDocument();
  doc.insertText(P0, 'A & B');
  doc.setCharFormat(pos(0, 0), pos(0, 1), { italic: true, color: '#123456' });
  const xml = new TextDecoder().decode(doc.exportHml());
  assert.match(xml, /<HWPML /);
  const back = await openHwpDocument(doc.exportHml(), 'a.hml');
  assert.equal(back.format, 'hml');
  assert.deepEqual(back.charFormatAt(pos(0, 1)), doc.charFormatAt(pos(0, 1)));
  const bom = new Uint8Array(2 + xml.length * 2);
  bom.set([0xff, 0xfe]);
  for (let i = 0; i < xml.length; i++) { bom[2 + 2 * i] = xml.charCodeAt(i) & 0xff; bom[3 + 2 * i] = xml.charCodeAt(i) >> 8; }
  assert.equal((await openHwpDocument(bom, 'w.hml')).paragraphText(0, 0), 'A & B');
  const evil = '<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><HWPML><BODY/></HWPML>';
  await assert.rejects(openHwpDocument(new TextEncoder().encode(evil), 'e.hml'));
});

test('layout: pages, escaped SVG text, hit test and caret agree', async () => {
  const doc = createBlankDocument();
  assert.equal(doc.pageCount(), 1);
  assert.match(doc.pageSvg(0), /width="793.71" height="1122.48"/); // A4 at 96 dpi
  doc.insertText(P0, '<script>alert("x")</script> & ]]>');
  const svg = doc.pageSvg(0);
  assert.ok(!svg.includes('<script>'));
  assert.match(svg, /&lt;script&gt;alert\("x"\)&lt;\/script&gt; &amp; \]\]&gt;/);
  doc.insertParagraphs(0, 0, Array.from({ length: 120 }, (_, i) => `문단 ${i} ` + '가나다라 '.repeat(30))); // i18n-skip
  assert.ok(doc.pageCount() > 3, 'long text flows onto several pages');
  for (const p of [pos(0, 3), pos(60, 17), pos(120, 40)]) {
    const r = doc.caretRect(p);
    assert.ok(r, JSON.stringify(p));
    assert.deepEqual(doc.hitTest(r.page, r.x + 0.1, r.y + r.height / 2), p);
  }
  assert.equal(doc.hitTest(99, 0, 0), null);
  // A click past the end of a wrapped line stays on that line.
  const r0 = doc.caretRect(pos(60, 0));
  const hit = doc.hitTest(r0.page, 790, r0.y + 1);
  assert.equal(doc.caretRect(hit).y, r0.y);
  // Justified lines spread their spaces (and tell the SVG so); the last line stays ragged.
  assert.match(doc.pageSvg(0), /word-spacing="[\d.]+"/);
  const ends = doc.model.sections[0].paragraphs[3].text.length;
  assert.ok(doc.caretRect(pos(3, ends)).x < 600);
  const centred = createBlankDocument();
  centred.insertText(P0, 'mid');
  const leftX = centred.caretRect(P0).x;
  assert.equal(centred.setParaFormat(P0, P0, { align: 'center', indent: 'x', bogus: 1 }), true);
  assert.equal(centred.paraFormatAt(P0).align, 'center');
  assert.equal(centred.paraFormatAt(P0).indent, 0);
  assert.ok(centred.caretRect(P0).x > leftX + 200);
  assert.equal(centred.undo(), true);
  assert.equal(centred.caretRect(P0).x, leftX);
  assert.throws(() => doc.pageSvg(doc.pageCount()), (e) => e.code === 'BAD_POSITION');
});

test('editing: insert, split, delete, formats, paragraphs; undo/redo and changeSeq', () => {
  const doc = createBlankDocument();
  const steps = [];
  const step = (fn) => { fn(); steps.push({ text: doc.toText(), seq: doc.changeSeq }); };
  step(() => assert.deepEqual(doc.insertText(P0, 'Hello world'), pos(0, 11)));
  step(() => assert.equal(doc.setCharFormat(pos(0, 0), pos(0, 5), { bold: true, sizePt: 20, font: 'Arial', bogus: 1 }), true));
  step(() => assert.deepEqual(doc.splitParagraph(pos(0, 5)), pos(1, 0)));
  step(() => assert.deepEqual(doc.insertText(pos(0, 5), '!\r\nnew\nlast'), pos(2, 4)));
  step(() => doc.insertParagraphs(0, -1, ['first']));
  step(() => assert.deepEqual(doc.deleteRange(pos(4, 3), pos(1, 2)), pos(1, 2)));
  step(() => doc.setParagraphText(0, 0, 'replaced\u0001'));
  assert.equal(doc.toText(), 'replaced\nHerld');
  assert.equal(doc.changeSeq, 7);
  assert.deepEqual(doc.charFormatAt(pos(1, 2)), { bold: true, italic: false, underline: false, strike: false, sizePt: 20, color: '#000000', font: 'Arial' });
  assert.equal(doc.charFormatAt(pos(1, 4)).bold, false);
  // Undo walks back through every state, redo forward again; each counts as a change.
  for (let i = steps.length - 2; i >= 0; i--) {
    assert.equal(doc.undo(), true);
    assert.equal(doc.toText(), steps[i].text);
  }
  assert.equal(doc.undo(), true);
  assert.equal(doc.toText(), '');
  assert.equal(doc.undo(), false);
  for (const s of steps) { assert.equal(doc.redo(), true); assert.equal(doc.toText(), s.text); }
  assert.equal(doc.redo(), false);
  assert.equal(doc.changeSeq, 7 + 2 * steps.length);
  // A new change clears the redo list; no-ops do not count.
  doc.undo();
  doc.insertText(pos(0, 0), '');
  assert.equal(doc.setCharFormat(pos(0, 1), pos(0, 1), { bold: true }), false);
  assert.equal(doc.setCharFormat(pos(0, 0), pos(0, 1), { bold: doc.charFormatAt(pos(0, 1)).bold }), false, 'format already there');
  assert.equal(doc.setParaFormat(pos(0, 0), pos(0, 0), { align: doc.paraFormatAt(pos(0, 0)).align }), false);
  const seq = doc.changeSeq;
  doc.insertText(pos(0, 0), 'x');
  assert.equal(doc.changeSeq, seq + 1);
  assert.equal(doc.redo(), false);
  const emoji = createBlankDocument();
  emoji.insertText(P0, 'a😀b');
  assert.throws(() => emoji.insertText(pos(0, 2), 'x'), (e) => e.code === 'BAD_POSITION', 'no offset inside a surrogate pair');
  const r = emoji.caretRect(pos(0, 3));
  assert.deepEqual(emoji.hitTest(r.page, r.x - 0.5, r.y + 1), pos(0, 3));
  for (const badPos of [pos(0, 999), pos(5, 0), { section: 0, paragraph: -1, offset: 0 }, null]) {
    assert.throws(() => doc.insertText(badPos, 'a'), (e) => e.code === 'BAD_POSITION' && /위치/.test(e.message));
  }
});

test('editing keeps tables anchored and formats across paragraphs', async () => {
  const doc = await openHwpDocument(handHwpx(), 'a.hwpx');
  // Text typed into a table's paragraph goes after the table's anchor; deleting around it keeps it.
  doc.insertText(pos(1, 0), 'after the table');
  doc.deleteRange(pos(1, 0), pos(1, 6));
  assert.equal(doc.paragraphText(0, 1), 'the table');
  assert.equal(doc.model.sections[0].paragraphs[1].tables.length, 1);
  doc.setCharFormat(pos(0, 2), pos(2, 1), { strike: true, color: '#00ff00' });
  assert.equal(doc.charFormatAt(pos(0, 2)).strike, false);
  assert.equal(doc.charFormatAt(pos(0, 3)).strike, true);
  assert.equal(doc.charFormatAt(pos(1, 3)).color, '#00ff00');
  assert.equal(doc.charFormatAt(pos(0, 10)).bold, true, 'other attributes stay');
  const back = await openHwpDocument(doc.exportHwpx(), 'b.hwpx');
  assert.deepEqual(snapshot(back), snapshot(doc));
});

test('damaged input fails with the engine\'s own error, never a stray exception', async () => {
  const d = createBlankDocument();
  d.insertText(P0, 'Hello 세계\tx'); // i18n-skip
  d.insertParagraphs(0, 0, ['a', 'b'.repeat(5000)]);
  const seeds = [d.exportHwp(), d.exportHwpx(), d.exportHml(), buildHwp({ compressed: true })];
  let seed = 12345;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000);
  for (let n = 0; n < 200; n++) {
    const s = seeds[n % seeds.length].slice();
    for (let k = 0; k < 1 + Math.floor(rnd() * 6); k++) s[Math.floor(rnd() * s.length)] = Math.floor(rnd() * 256);
    try {
      const doc = await openHwpDocument(s, 'f');
      doc.pageSvg(0);
    } catch (e) {
      assert.equal(e.name, 'HwpError', `case ${n}: ${e.stack}`);
    }
  }
});

test('page setup and tables: read, insert, cell text; all undoable and kept by the writers', async () => {
  const doc = createBlankDocument();
  assert.deepEqual(doc.pageSetup(0), { ...DEFAULT_PAGE });
  // 15/20 mm margins as the blank document of the product asks (1 mm = 7200 / 25.4 HWPUNIT).
  const mm = (v) => Math.round((v * 7200) / 25.4);
  assert.equal(doc.setPageSetup(0, { top: mm(15), bottom: mm(15), left: mm(20), right: mm(20), header: mm(10), footer: mm(10), gutter: 0 }), true);
  assert.equal(doc.setPageSetup(0, { left: mm(20) }), false, 'no change, no history entry');
  assert.throws(() => doc.setPageSetup(0, { left: 40000, right: 40000 }), (e) => e.code === 'BAD_POSITION');
  doc.insertText(P0, 'title');
  assert.deepEqual(doc.insertTable(0, 0, 2, 3, { texts: [['a', 'b', 'c'], ['d']], columnWidths: [10000] }), pos(1, 0));
  assert.equal(doc.tableCount(0, 1), 1);
  const t = doc.table(0, 1, 0);
  assert.deepEqual([t.rows, t.cols, t.cells.length, t.cells[0].width, t.cells[4].paragraphs], [2, 3, 6, 10000, ['']]);
  assert.equal(doc.setCellText({ section: 0, paragraph: 1, control: 0, cell: 4, cellParagraph: 0 }, 'e<>'), true);
  assert.equal(doc.toText(), 'title\n\na\tb\tc\nd\te<>\t');
  assert.match(doc.pageSvg(0), />e&lt;&gt;</);
  assert.throws(() => doc.setCellText({ section: 0, paragraph: 1, control: 0, cell: 6 }, 'x'), (e) => e.code === 'BAD_POSITION');
  const cellAt = { section: 0, paragraph: 1, control: 0, cell: 4, cellParagraph: 0 };
  assert.equal(doc.setCellCharFormat(cellAt, { bold: true }, 1, 3), true);
  assert.equal(doc.setCellParaFormat(cellAt, { align: 'right' }), true);
  assert.equal(doc.setCellParaFormat(cellAt, { align: 'right' }), false);
  assert.deepEqual(doc.cellParagraph(cellAt).runs.map((r) => [r.start, r.end, r.format.bold]), [[0, 1, false], [1, 3, true]]);
  assert.equal(doc.cellParagraph(cellAt).para.align, 'right');
  assert.throws(() => doc.table(0, 0, 0), (e) => e.code === 'BAD_POSITION');
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) {
    const back = await openHwpDocument(bytes, 't');
    assert.deepEqual(back.pageSetup(0), doc.pageSetup(0));
    assert.deepEqual(back.table(0, 1, 0), doc.table(0, 1, 0));
  }
  const seq = doc.changeSeq;
  doc.undo();
  doc.undo();
  assert.equal(doc.changeSeq, seq + 2);
  assert.equal(doc.undo(), true); // cell text
  assert.deepEqual(doc.table(0, 1, 0).cells[4].paragraphs, ['']);
  doc.undo(); // table
  doc.undo(); // text
  doc.undo(); // page
  assert.deepEqual(doc.pageSetup(0), { ...DEFAULT_PAGE });
  assert.equal(doc.changeSeq, seq + 6);
  doc.redo();
  assert.equal(doc.pageSetup(0).left, mm(20));
});

test('table cells take the caret: hit test, caret, typing, deleting, splitting and formats stay in the cell; undo restores', () => {
  const d = createBlankDocument();
  d.insertText(P0, '위');
  d.insertTable(0, 0, 2, 2, { texts: [['가', '나'], ['다', '']] });
  const page = d._layout()[0];
  const box = page.cells.find((c) => c.cell === 3);
  const at = d.hitTest(0, box.x + box.width / 2, box.y + box.height / 2);
  assert.deepEqual(at, { section: 0, paragraph: 1, control: 0, cell: 3, cellParagraph: 0, offset: 0 });
  const r = d.caretRect(at);
  assert.ok(r.page === 0 && r.x > box.x && r.x < box.x + box.width && r.y >= box.y && r.y < box.y + box.height);
  // A click outside the table still lands in the body.
  assert.deepEqual(d.hitTest(0, 0, 0), pos(0, 0));

  const cells = () => d.table(0, 1).cells.map((c) => c.paragraphs);
  const before = d.changeSeq;
  const next = d.insertText(at, '셀');
  assert.deepEqual(next, { ...at, offset: 1 });
  assert.deepEqual(cells(), [['가'], ['나'], ['다'], ['셀']]);
  assert.equal(d.paragraphText(0, 0), '위');
  assert.equal(d.paragraphText(0, 1), '');
  assert.equal(d.changeSeq, before + 1);
  assert.ok(d.caretRect(next).x > r.x);
  assert.match(d.pageSvg(0), /data-cell="1"[^>]*>셀</);

  // Split and join within the cell, deletes, formats at the caret and over a cell range.
  const second = d.splitParagraph(next);
  assert.deepEqual(second, { ...at, cellParagraph: 1, offset: 0 });
  d.insertText(second, '둘');
  assert.deepEqual(cells()[3], ['셀', '둘']);
  assert.ok(d.caretRect({ ...second, offset: 1 }).y > r.y);
  assert.deepEqual(d.deleteRange(next, second), next);
  assert.deepEqual(cells()[3], ['셀둘']);
  assert.equal(d.setCharFormat(at, { ...at, offset: 1 }, { bold: true }), true);
  assert.equal(d.charFormatAt({ ...at, offset: 1 }).bold, true);
  assert.equal(d.setParaFormat(at, at, { align: 'center' }), true);
  assert.equal(d.paraFormatAt(at).align, 'center');
  assert.notEqual(d.paraFormatAt(pos(1, 0)).align, 'center');
  // Ranges never cross a cell's edge; bad cell positions are refused.
  const badPos = (e) => e.code === 'BAD_POSITION';
  assert.throws(() => d.deleteRange(pos(0, 0), at), badPos);
  assert.throws(() => d.deleteRange({ ...at, cell: 2 }, at), badPos);
  assert.throws(() => d.insertText({ ...at, offset: 9 }, 'x'), badPos);
  assert.throws(() => d.insertText({ ...at, cell: 7 }, 'x'), badPos);
  assert.equal(d.caretRect({ ...at, cellParagraph: 4 }), null);

  // Every edit was one step.
  for (let i = 0; i < 6; i++) assert.equal(d.undo(), true);
  assert.deepEqual(cells(), [['가'], ['나'], ['다'], ['']]);
  assert.equal(d.paragraphText(0, 0), '위');
});

test('every alignment and line spacing kind survives every writer', async () => {
  const kinds = [['justify', 'percent'], ['left', 'fixed'], ['right', 'between'], ['center', 'atLeast'], ['distribute', 'percent'], ['divide', 'fixed']];
  const model = { sections: [{ page: { ...DEFAULT_PAGE }, paragraphs: kinds.map(([align, lineSpacingType], i) => paragraph(`p${i}`, {}, { align, lineSpacingType, lineSpacing: 1200 + i })) }] };
  const doc = new HwpDocument(model, 'hwpx');
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) {
    const back = await openHwpDocument(bytes, 'a');
    assert.deepEqual(kinds.map((_, i) => back.paraFormatAt(pos(i, 0))), kinds.map((_, i) => doc.paraFormatAt(pos(i, 0))));
  }
});

test('tables nested in cells read back; absurd nesting is refused as damaged', async () => {
  const nest = (depth) => {
    let t = null;
    for (let i = 0; i < depth; i++) {
      const p = paragraph(`level ${i}`);
      if (t) p.tables = [{ at: p.text.length, table: t }];
      t = { rows: 1, cols: 1, cells: [{ row: 0, col: 0, rowSpan: 1, colSpan: 1, width: 30000, height: 1000, paragraphs: [p] }] };
    }
    return new HwpDocument({ sections: [{ page: { ...DEFAULT_PAGE }, paragraphs: [{ ...paragraph('top'), tables: [{ at: 3, table: t }] }] }] }, 'hwpx');
  };
  const ok = nest(3);
  for (const bytes of [ok.exportHwpx(), ok.exportHwp(), ok.exportHml()]) {
    const back = await openHwpDocument(bytes, 'n');
    assert.equal(back.toText(), ok.toText());
    assert.match(back.pageSvg(0), />level 0</);
  }
  const deep = nest(40);
  for (const bytes of [deep.exportHwpx(), deep.exportHwp(), deep.exportHml()]) {
    await assert.rejects(openHwpDocument(bytes, 'n'), (e) => e.code === 'DAMAGED');
  }
});

test('headers and footers: drawn on every page of their section, kept by every writer', async () => {
  const model = { sections: [{
    page: { ...DEFAULT_PAGE },
    header: [paragraph('Head & <top>', { bold: true })],
    footer: [paragraph('foot line')],
    paragraphs: Array.from({ length: 80 }, (_, i) => paragraph(`body ${i} ` + 'text '.repeat(40))),
  }] };
  const doc = new HwpDocument(model, 'hwpx');
  assert.ok(doc.pageCount() > 1);
  for (let i = 0; i < doc.pageCount(); i++) {
    const svg = doc.pageSvg(i);
    assert.match(svg, /font-weight="bold"[^>]*xml:space="preserve">Head &amp; &lt;top&gt;</);
    const foot = Number(/y="([\d.]+)"[^>]*>foot line</.exec(svg)[1]);
    const lastBody = Math.max(...[...svg.matchAll(/y="([\d.]+)"[^>]*data-section/g)].map((m) => Number(m[1])));
    assert.ok(foot > lastBody, 'footer below the body');
  }
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) {
    const back = await openHwpDocument(bytes, 'h');
    const s = back.model.sections[0];
    assert.deepEqual([s.header.map(snapPara), s.footer.map(snapPara)], [model.sections[0].header.map(snapPara), model.sections[0].footer.map(snapPara)]);
    assert.deepEqual(back.droppedContent(), []);
    assert.equal(back.toText(), doc.toText(), 'header text stays out of the body text');
  }
});

test('footnotes and endnotes: held in the model, kept by every writer, moved with the text', async () => {
  const note = (text) => [paragraph(text)];
  const model = { sections: [{ page: { ...DEFAULT_PAGE }, paragraphs: [{ ...paragraph('본문 각주 미주'), notes: [{ at: 5, kind: 'footnote', paragraphs: note('각주 글') }, { at: 8, kind: 'endnote', paragraphs: note('미주 글') }] }] }] };
  const doc = new HwpDocument(model, 'hwpx');
  const notesOf = (d) => d.model.sections[0].paragraphs[0].notes.map((n) => [n.at, n.kind, n.paragraphs[0].text]);
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) {
    const back = await openHwpDocument(bytes, 'n');
    assert.deepEqual(notesOf(back), [[5, 'footnote', '각주 글'], [8, 'endnote', '미주 글']]);
    assert.deepEqual(back.droppedContent(), []);
  }
  doc.insertText(pos(0, 0), '앞 ');
  assert.deepEqual(notesOf(doc).map((n) => n[0]), [7, 10]);
  // Drawn: each number right after its anchor (the text after it moved aside), the footnote at the
  // foot of the page and the endnote after the body, each under a rule.
  const texts = [...doc.pageSvg(0).matchAll(/<text x="([\d.]+)" y="([\d.]+)"[^>]*>([^<]*)</g)].map((m) => ({ x: +m[1], y: +m[2], text: m[3] }));
  const at = (t) => texts.find((x) => x.text === t);
  const [mark, after] = [texts.filter((x) => x.text === '1)'), texts.find((x) => x.text.startsWith(' 미주'))];
  assert.equal(mark.length, 4, 'two numbers in the text, one before each note');
  assert.ok(mark[0].x < after.x && mark[0].y < after.y, 'the footnote number is raised, before the text after it');
  const page = doc.pageSize(0);
  assert.ok(at('각주 글').y > page.height * 0.8, 'the footnote sits at the foot of the page');
  assert.ok(at('미주 글').y < page.height * 0.3, 'the endnote follows the body');
  assert.equal((doc.pageSvg(0).match(/height="0.5"/g) || []).length, 2, 'a rule over each');
  const x = (o) => doc.caretRect(pos(0, o)).x;
  assert.ok(x(7) - x(6) > x(6) - x(5) + 5, 'the caret steps over the number with the character before it');
});

test('notes put in by the editor: at the position, one line a paragraph, kept by every writer, one undo step; a cell or an unknown kind refused', async () => {
  const doc = createBlankDocument();
  doc.insertText(pos(0, 0), '본문 글');
  doc.insertNote(pos(0, 4), 'endnote', '출처\n둘째 줄');
  doc.insertNote(pos(0, 2), 'footnote', '각주\u0007 글');
  const notesOf = (d) => (d.model.sections[0].paragraphs[0].notes ?? []).map((n) => [n.at, n.kind, n.paragraphs.map((q) => q.text)]);
  const want = [[2, 'footnote', ['각주 글']], [4, 'endnote', ['출처', '둘째 줄']]];
  assert.deepEqual(notesOf(doc), want);
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) assert.deepEqual(notesOf(await openHwpDocument(bytes, 'n')), want);
  // A second note at the same place: its number beside the first one's, not over it.
  doc.insertNote(pos(0, 4), 'footnote', '셋째');
  const marks = [...doc.pageSvg(0).matchAll(/<text x="([\d.]+)"[^>]*>(\d\))</g)].map((m) => [m[2], +m[1]]).slice(0, 3);
  assert.deepEqual(marks.map((m) => m[0]), ['1)', '1)', '2)'], JSON.stringify(marks));
  assert.ok(marks[2][1] - marks[1][1] > 3, `the numbers at one place overlap: ${JSON.stringify(marks)}`);
  // One at the paragraph's start: its number and its text are drawn too.
  doc.insertNote(pos(0, 0), 'footnote', '처음 각주');
  assert.ok(doc.pageSvg(0).includes('처음 각주') && (doc.pageSvg(0).match(/>3\)</g) || []).length === 2, doc.pageSvg(0));
  doc.undo();
  doc.undo();
  doc.undo();
  assert.deepEqual(notesOf(doc), want.slice(1));
  doc.insertTable(0, 0, 1, 1);
  const seq = doc.changeSeq;
  for (const [at, kind] of [[{ section: 0, paragraph: 1, offset: 0, control: 0, cell: 0, cellParagraph: 0 }, 'footnote'], [pos(0, 0), 'comment'], [pos(0, 99), 'endnote']]) {
    assert.throws(() => doc.insertNote(at, kind, 'x'), { code: 'BAD_POSITION' });
  }
  assert.equal(doc.changeSeq, seq);
});

test('HWP 5: an edited save writes back every record it read, shapes, fields and section settings included', async () => {
  const recordsOf = async (bytes, name = 'BodyText/Section0') => readRecords(await inflateRaw(readCfb(bytes).get(name), 1 << 24));
  // A section whose definition has its own note shapes, page borders and a master page (a list
  // with a paragraph in char shape 1), then a line, a rectangle holding text, a bookmark and a link.
  const rw = new RecordWriter();
  const text0 = [...ext(2, 'secd'), ...ext(2, 'cold'), ...units('본문'), ...ext(11, 'gso '), ...ext(11, 'gso '), ...ext(22, 'bokm'), ...ext(3, '%hlk'), ...units('링크'), ...ext(4, '\0\0\0\0'), 13]; // i18n-skip
  para(rw, 0, { text: text0, last: true });
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('secd')).u32(0).u16(900).zeros(20));
  const pd = new ByteWriter();
  [59528, 84186, 8504, 8504, 5668, 4252, 4252, 4252, 0, 0].forEach((v) => pd.u32(v));
  rw.add(TAG.PAGE_DEF, 2, pd);
  rw.add(TAG.FOOTNOTE_SHAPE, 2, new ByteWriter().u32(3).u16(0).u16(0).u16(0x2e).u16(5).i32(-1).i16(700).zeros(12));
  rw.add(TAG.FOOTNOTE_SHAPE, 2, new ByteWriter().u32(1).u16(0).u16(0).u16(0x29).u16(1).i32(-1).i16(850).zeros(12));
  for (const k of [1, 2, 3]) rw.add(TAG.PAGE_BORDER_FILL, 2, new ByteWriter().u32(k).i16(100 * k).i16(200).i16(300).i16(400).u16(1));
  rw.add(TAG.LIST_HEADER, 2, new ByteWriter().u16(1).u16(0).u32(0).u32(42520).u32(60000).u8(1).u8(0));
  para(rw, 2, { text: [...units('바탕쪽'), 13], shapes: [[0, 1]], paraShape: 1, last: true }); // i18n-skip
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('cold')).u16(0x1004).u16(850).u16(0));
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('gso ')).u32(0x000a0211).zeros(32));
  rw.add(TAG.SHAPE_COMPONENT, 2, new ByteWriter().u32(ctrlId('$lin')).u32(ctrlId('$lin')).zeros(30));
  rw.add(TAG.SHAPE_COMPONENT + 2, 3, new ByteWriter().i32(0).i32(0).i32(5000).i32(0).u16(0));
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('gso ')).u32(0x000a0211).zeros(32));
  rw.add(TAG.SHAPE_COMPONENT, 2, new ByteWriter().u32(ctrlId('$rec')).u32(ctrlId('$rec')).zeros(30));
  rw.add(TAG.LIST_HEADER, 3, new ByteWriter().u16(1).u16(0).u32(0).zeros(16));
  para(rw, 3, { text: [...units('상자 글'), 13], shapes: [[0, 1]], paraShape: 1, last: true }); // i18n-skip
  rw.add(TAG.SHAPE_COMPONENT + 3, 3, new ByteWriter().u8(0).zeros(32));
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('bokm')));
  rw.add(TAG.CTRL_HEADER, 1, new ByteWriter().u32(ctrlId('%hlk')).zeros(8));
  const source = writeCfb(new Map([['FileHeader', fileHeader()], ['DocInfo', docInfo()], ['BodyText/Section0', rw.toBytes()]]));

  const doc = await openHwpDocument(source, 'a.hwp');
  assert.equal(doc.paragraphText(0, 0), '본문링크'); // i18n-skip
  assert.deepEqual(doc.droppedContent('hwp'), []);
  // Another format cannot hold them: a save as HWPX would say so.
  assert.deepEqual(doc.droppedContent('hwpx').map((d) => d.kind).sort(), ['%hlk', 'bokm', 'gso']);
  doc.insertText(P0, '새 '); // i18n-skip
  const saved = doc.exportHwp();

  // Every control's records, except the paragraphs the writer lays down itself, byte for byte and in order.
  const controls = (records) => {
    const out = [];
    let base = -1;
    for (const r of records) {
      if (r.tag === TAG.CTRL_HEADER && r.level === 1) base = r.level;
      else if (r.level <= base) base = -1;
      if (base >= 0 && ![TAG.PARA_HEADER, TAG.PARA_CHAR_SHAPE].includes(r.tag)) out.push([r.tag, r.level, Buffer.from(r.data).toString('hex')]);
    }
    return out;
  };
  assert.deepEqual(controls(await recordsOf(saved)), controls(readRecords(rw.toBytes())));
  // Text inside the master page and the rectangle keeps its formats, numbered as the new file numbers them.
  const back = await openHwpDocument(saved, 'a.hwp');
  assert.equal(back.paragraphText(0, 0), '새 본문링크'); // i18n-skip
  const box = back.model.sections[0].paragraphs[0].objects.find((o) => o.kind === 'gso' && o.records.length > 3);
  const boxPara = box.records.find((r) => r.tag === TAG.PARA_HEADER);
  const boxChars = box.records.find((r) => r.tag === TAG.PARA_CHAR_SHAPE);
  assert.equal(boxPara.para.align, 'center');
  assert.deepEqual([boxChars.chars[0].bold, boxChars.chars[0].sizePt, boxChars.chars[0].font], [true, 14, 'Courier']);
  const master = back.model.sections[0].masterRaw.raw.find((r) => r.tag === TAG.PARA_CHAR_SHAPE);
  assert.equal(master.chars[0].color, '#ff0000');
  assert.deepEqual(back.model.sections[0].paragraphs[0].objects.map((o) => [o.kind, o.at]), [['inline', 6], ['gso', 4], ['gso', 4], ['bokm', 4], ['%hlk', 4]]);
});

test('the sample document is the one the sample tool makes: heading, footnote, table and picture', async () => {
  const { readFileSync } = await import('node:fs');
  const { makeSample } = await import('../../../scripts/make-hwp-sample.mjs');
  const shipped = new Uint8Array(readFileSync(new URL('../../editors/hwp/sample.hwp', import.meta.url)));
  assert.deepEqual(Buffer.from(makeSample()).equals(Buffer.from(shipped)), true, 'run scripts/make-hwp-sample.mjs again');
  const doc = await openHwpDocument(shipped, 'sample.hwp');
  const paras = doc.model.sections[0].paragraphs;
  assert.equal(paras[0].style, '제목 1'); // i18n-skip
  assert.equal(paras.flatMap((p) => p.notes ?? []).length, 1);
  assert.equal(paras.flatMap((p) => p.images ?? [])[0].image.mime, 'image/png');
  assert.deepEqual(doc.table(0, 3).cells.slice(0, 3).map((c) => c.paragraphs[0]), ['품목', '수량', '단가']); // i18n-skip
  assert.deepEqual(doc.droppedContent('hwpx'), []);
});

test('studio extensions: split a section, insert documents, copy across sections, fill, sort and picture cells, find a link', async () => {
  const make = () => {
    const d = createBlankDocument();
    d.insertText(P0, '첫째 둘째'); // i18n-skip
    d.insertTable(0, 0, 3, 2, { texts: [['이름', '값'], ['나', '2'], ['가', '1']], columnWidths: [20000, 20000] }); // i18n-skip
    d.insertParagraphs(0, 1, ['끝 문단']); // i18n-skip
    return d;
  };
  const doc = make();
  doc.setPageSetup(0, { landscape: true });
  // Split: what follows the caret is a new section with the same page setup; one undo step.
  assert.equal(JSON.parse(doc.kovaSplitSection(0, 0, 3)).sectionIndex, 1);
  assert.deepEqual(doc.model.sections.map((s) => [s.paragraphs[0].text, s.page.landscape]), [['첫째 ', true], ['둘째', true]]); // i18n-skip
  const back = await openHwpDocument(doc.exportHwp(), 'a.hwp');
  assert.deepEqual(back.model.sections.map((s) => s.paragraphs.length), [1, 3], 'the sections survive a save');
  // Across both sections: text with the table's rows, and HTML with formats and the table.
  assert.equal(doc.kovaCopySelectionRange(0, 0, 1, 1, 2, 2), '째 \n둘째\n\n이름\t값\n나\t2\n가\t1\n끝 '); // i18n-skip
  doc.setCharFormat(pos(0, 0, 1), pos(0, 2, 1), { bold: true, color: '#ff0000' });
  const html = doc.kovaExportSelectionRangeHtml(1, 2, 0, 1, 0, 0);
  assert.match(html, /<b>둘째<\/b>/); // i18n-skip
  assert.match(html, /color:#ff0000/);
  assert.match(html, /<table[^>]*>.*<td><p[^>]*><span[^>]*>가<\/span><\/p><\/td>/); // i18n-skip
  assert.equal(doc.undo() && doc.undo() && doc.sectionCount(), 1, 'undoing the format, then the split, gives one section back');
  assert.equal(doc.paragraphText(0, 0), '첫째 둘째'); // i18n-skip
  assert.ok(doc.redo() && doc.sectionCount() === 2);

  // Fill cells, then sort the body rows by the first column (row 2 before row 1); one undo step each.
  const t = (d) => d.table(1, 1).cells.map((c) => c.paragraphs[0]);
  assert.deepEqual(JSON.parse(doc.kovaFillTableCells(1, 1, 0, JSON.stringify([{ index: 3, text: '20' }, { index: 5, text: '10' }]))), { ok: true, filled: 2 });
  assert.deepEqual(t(doc), ['이름', '값', '나', '20', '가', '10']); // i18n-skip
  doc.kovaReorderTableRows(1, 1, 0, JSON.stringify({ firstRow: 1, firstColumn: 0, lastColumn: 1, rows: [2, 1] }));
  assert.deepEqual(t(doc), ['이름', '값', '가', '10', '나', '20']); // i18n-skip
  doc.undo();
  assert.deepEqual(t(doc), ['이름', '값', '나', '20', '가', '10']); // i18n-skip
  assert.throws(() => doc.kovaReorderTableRows(1, 1, 0, { firstRow: 1, firstColumn: 0, lastColumn: 1, rows: [1, 1] }), /위치/);

  // A picture in a cell is kept no wider than the cell, one in the body no wider than the text area,
  // and both are written by every writer.
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0]);
  assert.deepEqual(JSON.parse(doc.kovaInsertCellInlinePicture(1, 1, 0, 0, 0, 2, png, 40000, 20000)), { ok: true, width: 18980, height: 9490 });
  assert.throws(() => doc.kovaInsertCellInlinePicture(1, 1, 0, 0, 0, 0, new Uint8Array([1, 2, 3]), 100, 100), /그림 파일/);
  // This section's page is landscape: 84186 wide, margins 8504 each side.
  assert.deepEqual(JSON.parse(doc.insertPicture(pos(0, 0, 1), png, 200000, 20000)), { ok: true, width: 67178, height: 6718 });
  assert.throws(() => doc.insertPicture(pos(0, 99, 1), png, 100, 100), /위치/);
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) {
    const again = await openHwpDocument(bytes, 'x');
    assert.equal(again.model.sections[1].paragraphs[1].tables[0].table.cells[0].paragraphs[0].images[0].image.width, 18980);
    assert.equal(again.model.sections[1].paragraphs[0].images[0].image.width, 67178);
  }

  // Insert a document: its sections come in between, with their own page; the rest follows.
  const other = createBlankDocument();
  other.insertText(P0, '끼운 글'); // i18n-skip
  other.setPageSetup(0, { width: 41952, height: 59528 });
  const into = make();
  assert.equal(JSON.parse(await into.kovaInsertDocuments(0, 0, 2, [other.exportHwpx()])).sectionIndex, 1);
  assert.deepEqual(into.model.sections.map((s) => [s.paragraphs[0].text, s.page.width]), [['첫째', 59528], ['끼운 글', 41952], [' 둘째', 59528]]); // i18n-skip
  into.undo();
  assert.equal(into.sectionCount(), 1);
  await assert.rejects(into.kovaInsertDocuments(0, 0, 0, [new Uint8Array([1, 2, 3])]), /한글 문서/);
  assert.equal(into.sectionCount(), 1);

  // A kept hyperlink field answers for the text between its start and end.
  const linked = await openHwpDocument(buildHwp(), 'a.hwp');
  assert.equal(linked.kovaLinkAt(0, 1, 0), 'null', 'no address in this field');
});

test('hyperlinks made in the editor: kept by every writer in the document\'s own format, found, readdressed, removed; unsafe addresses refused', async () => {
  const exporters = { hwpx: (d) => d.exportHwpx(), hwp: (d) => d.exportHwp(), hml: (d) => d.exportHml() };
  for (const format of Object.keys(exporters)) {
    const base = createBlankDocument();
    base.insertText(P0, '누리집 바로 가기'); // i18n-skip
    const doc = await openHwpDocument(await exporters[format](base), `a.${format}`);
    const link = (request) => JSON.parse(doc.kovaEditReferences(JSON.stringify({ section: 0, paragraph: 0, ...request })));
    for (const url of ['javascript:alert(1)', 'data:text/html,x', 'https://a b']) assert.equal(link({ action: 'link', start: 0, end: 3, url }).ok, false, url);
    assert.equal(link({ action: 'link', start: 3, end: 3, url: 'https://e.kr' }).ok, false, 'nothing to link');
    assert.deepEqual(link({ action: 'link', start: 0, end: 3, url: 'https://example.com/a?b=1' }), { ok: true, updated: 1, paragraph: 0, offset: 3, message: '' });
    doc.insertText(pos(0, 9), '!');
    const back = await openHwpDocument(await exporters[format](doc), `b.${format}`);
    assert.deepEqual(JSON.parse(back.kovaLinkAt(0, 0, 1)), { url: 'https://example.com/a?b=1', start: 0, end: 3 }, format);
    assert.equal(back.kovaLinkAt(0, 0, 5), 'null', format);
    assert.equal(back.paragraphText(0, 0), '누리집 바로 가기!'); // i18n-skip
    assert.ok(JSON.parse(back.kovaEditReferences({ action: 'update', section: 0, paragraph: 0, offset: 2, url: 'mailto:a@b.kr' })).ok);
    assert.equal(JSON.parse(back.kovaLinkAt(0, 0, 2)).url, 'mailto:a@b.kr');
    assert.ok(JSON.parse(back.kovaEditReferences({ action: 'unlink', section: 0, paragraph: 0, offset: 2 })).ok);
    assert.equal(back.kovaLinkAt(0, 0, 2), 'null');
    assert.ok(back.undo() && JSON.parse(back.kovaLinkAt(0, 0, 2)).url === 'mailto:a@b.kr', 'removing is one undo step');
    // Linking inside a link replaces it: fields never nest.
    link({ action: 'link', start: 1, end: 2, url: 'https://b.kr' });
    assert.equal(doc.model.sections[0].paragraphs[0].objects.length, 2, format);
    assert.equal(doc.kovaLinkAt(0, 0, 0), 'null', format);
  }
  // HWPX holds the link as the format's hyperlink field around the text.
  const d = createBlankDocument();
  d.insertText(P0, '링크'); // i18n-skip
  d.kovaEditReferences({ action: 'link', section: 0, paragraph: 0, start: 0, end: 2, url: 'https://example.com' });
  const xml = new TextDecoder().decode((await readZip(d.exportHwpx())).get('Contents/section0.xml'));
  assert.match(xml, /<hp:fieldBegin[^>]*type="HYPERLINK"[\s\S]*Command">https\\:\/\/example\.com;1;0;0;<[\s\S]*<hp:t>링크<\/hp:t>[\s\S]*<hp:fieldEnd/); // i18n-skip
});

test('bookmarks and cross-references: set, pointed at, kept by every writer in its own format, given another bookmark, removed; a missing bookmark refused', async () => {
  const edit = (d, r) => JSON.parse(d.kovaEditReferences(JSON.stringify(r)));
  for (const [format, exp] of [['hwp', 'exportHwp'], ['hwpx', 'exportHwpx'], ['hml', 'exportHml']]) {
    const doc = await openHwpDocument(createBlankDocument()[exp](), `a.${format}`);
    doc.insertText(P0, '제1장 개요'); // i18n-skip
    doc.splitParagraph(pos(0, 6));
    doc.insertText({ section: 0, paragraph: 1, offset: 0 }, '자세한 것은 참조'); // i18n-skip
    assert.deepEqual(edit(doc, { action: 'bookmark', section: 0, paragraph: 0, offset: 0, name: '개요' }).ok, true); // i18n-skip
    for (const [r, message] of [
      [{ action: 'bookmark', section: 0, paragraph: 1, offset: 0, name: '개요' }, /이미/], // i18n-skip
      [{ action: 'crossref', section: 0, paragraph: 1, start: 7, end: 9, bookmark: '없음' }, /책갈피가 없습니다/], // i18n-skip
      [{ action: 'unlink', section: 0, paragraph: 1, offset: 2 }, /없습니다/],
    ]) assert.match(edit(doc, r).message, message, `${format} ${r.action}`);
    assert.equal(edit(doc, { action: 'crossref', section: 0, paragraph: 1, start: 7, end: 9, bookmark: '개요' }).ok, true); // i18n-skip
    const back = await openHwpDocument(doc[exp](), `b.${format}`);
    assert.deepEqual(back.droppedContent(format), [], format);
    assert.deepEqual(back.bookmarkNames(), ['개요'], format); // i18n-skip
    assert.deepEqual(back.referenceAt(0, 1, 8), { type: 'crossref', target: '개요', start: 7, end: 9 }, format); // i18n-skip
    assert.equal(back.referenceAt(0, 1, 3), null);
    edit(back, { action: 'bookmark', section: 0, paragraph: 1, offset: 0, name: '둘째' }); // i18n-skip
    edit(back, { action: 'update', section: 0, paragraph: 1, offset: 8, bookmark: '둘째' }); // i18n-skip
    const again = await openHwpDocument(back[exp](), `c.${format}`);
    assert.deepEqual(again.referenceAt(0, 1, 8), { type: 'crossref', target: '둘째', start: 7, end: 9 }, format); // i18n-skip
    assert.equal(again.paragraphText(0, 1), '자세한 것은 참조', format); // i18n-skip
    again.kovaEditReferences({ action: 'unlink', section: 0, paragraph: 1, offset: 8 });
    assert.equal(again.referenceAt(0, 1, 8), null);
    assert.ok(again.undo() && again.referenceAt(0, 1, 8), 'removing is one undo step');
  }
});

test('master pages: per scope, drawn behind the body of their pages, one undo step each, kept by every writer', async () => {
  const doc = createBlankDocument();
  doc.insertText(P0, '본문'); // i18n-skip
  doc.insertParagraphs(0, 0, Array(80).fill('줄')); // i18n-skip: two pages
  const get = (scope) => JSON.parse(doc.kovaGetMasterPage(0, scope));
  assert.deepEqual(get('both'), { text: '', exists: false });
  doc.kovaSetMasterPage(0, 'both', '대외비'); // i18n-skip
  doc.kovaSetMasterPage(0, 'even', '짝수 바탕'); // i18n-skip
  const png = encodePng(4, 2, new Uint8Array(24).fill(90));
  doc.kovaAddMasterLogo(0, 'both', png, 7200, 3600, 'png');
  assert.deepEqual(get('both'), { text: '대외비', exists: true }); // i18n-skip
  // Page 1 shows "both" with its logo, page 2 the even one; the body text stays on top of it.
  assert.match(doc.pageSvg(0), /<image[\s\S]*대외비[\s\S]*본문/); // i18n-skip
  assert.ok(doc.pageSvg(1).includes('짝수 바탕') && !doc.pageSvg(1).includes('대외비')); // i18n-skip
  // The master text sits in the top margin: its baseline above the body's first line, not on it.
  const baseline = (svg, text) => Number(new RegExp(`<text x="[\\d.]+" y="([\\d.]+)"[^>]*>${text}<`).exec(svg)[1]);
  for (const [page, text] of [[0, '대외비'], [1, '짝수 바탕']]) { // i18n-skip
    const body = doc.caretRect({ section: 0, paragraph: page ? doc.hitTest(1, 300, 300).paragraph : 0, offset: 0 });
    assert.ok(baseline(doc.pageSvg(page), text) + 3 < doc.caretRect(P0).y && body.y >= doc.caretRect(P0).y - 0.5, `page ${page + 1}: master text above the body`);
  }
  assert.deepEqual(doc.pageContent(0).filter((b) => b.kind === 'image'), [], 'a master logo is no picture of the text');
  assert.deepEqual(doc.droppedContent(), []);
  for (const [format, bytes] of [['hwp', doc.exportHwp()], ['hwpx', doc.exportHwpx()], ['hml', doc.exportHml()]]) {
    const back = await openHwpDocument(bytes, `m.${format}`);
    const pages = back.model.sections[0].masterPages;
    assert.deepEqual([pages.both.text, pages.even.text, pages.odd], ['대외비', '짝수 바탕', undefined], format); // i18n-skip
    assert.deepEqual([pages.both.logo.width, pages.both.logo.height, Buffer.from(pages.both.logo.data).equals(Buffer.from(png))], [7200, 3600, true], format);
    assert.ok(back.pageSvg(1).includes('짝수 바탕') && !back.pageSvg(1).includes('대외비'), format); // i18n-skip
    // Changed after reopening: the new text replaces the old, never beside it.
    back.kovaSetMasterPage(0, 'even', '바뀐 바탕'); // i18n-skip
    const again = await openHwpDocument(back[{ hwp: 'exportHwp', hwpx: 'exportHwpx', hml: 'exportHml' }[format]](), `n.${format}`);
    assert.deepEqual(Object.entries(again.model.sections[0].masterPages).map(([k, v]) => [k, v.text]), [['both', '대외비'], ['even', '바뀐 바탕']], format); // i18n-skip
  }
  for (const [args, message] of [
    [['every', '글'], /both, odd, even/], // i18n-skip
    [['both', png, 7200, 3600, 'jpg'], /그림 파일/],
    [['both', new Uint8Array([1, 2, 3]), 7200, 3600, 'png'], /그림 파일/],
  ]) assert.throws(() => (args.length === 2 ? doc.kovaSetMasterPage(0, ...args) : doc.kovaAddMasterLogo(0, ...args)), message);
  doc.kovaSetMasterPage(0, 'even', null);
  assert.equal(get('even').exists, false);
  assert.ok(doc.undo() && get('even').exists, 'removing is one undo step');
});

test('form objects: put in the body or a cell, listed, edited, drawn, undone and kept by every writer; unknown kinds refused', async () => {
  const doc = createBlankDocument();
  doc.insertText(P0, '신청서'); // i18n-skip
  doc.insertTable(0, 0, 1, 2, { texts: [['이름', '']] }); // i18n-skip
  const cell = JSON.stringify([{ control: 0, cell: 1, cellParagraph: 0 }]);
  doc.kovaSetForm(0, 0, 3, null, JSON.stringify({ type: 'checkbox', caption: '동의함', checked: true })); // i18n-skip
  doc.kovaSetForm(0, 1, 0, cell, { type: 'edit', value: '홍길동' }); // i18n-skip
  const body = JSON.parse(doc.kovaListForms(0, 0, ''));
  assert.deepEqual(body.map((f) => [f.index, f.type, f.caption, f.checked, f.offset]), [[0, 'checkbox', '동의함', true, 3]]); // i18n-skip
  assert.deepEqual(JSON.parse(doc.kovaListForms(0, 1, cell)).map((f) => [f.type, f.value]), [['edit', '홍길동']]); // i18n-skip
  assert.ok(doc.pageSvg(0).includes('☑ 동의함') && doc.pageSvg(0).includes('>홍길동<')); // i18n-skip
  doc.kovaSetForm(0, 0, 0, null, { index: 0, checked: false });
  assert.ok(doc.pageSvg(0).includes('☐ 동의함')); // i18n-skip
  doc.insertText(pos(0, 0), '새 '); // i18n-skip
  assert.equal(JSON.parse(doc.kovaListForms(0, 0, null))[0].offset, 5, 'the form moves with the text');
  assert.deepEqual(doc.droppedContent(), []);
  doc.kovaSetForm(0, 0, 0, null, { type: 'combobox', name: '지역', items: ['서울', '부산'], value: '부산', enabled: false }); // i18n-skip
  doc.kovaSetForm(0, 0, 2, null, { type: 'radio', name: '성별', caption: '여' }); // i18n-skip
  doc.kovaSetForm(0, 0, 5, null, { type: 'button', caption: '보내기' }); // i18n-skip
  const shape = (d, p, c) => JSON.parse(d.kovaListForms(0, p, c)).map(({ index, ...f }) => f);
  for (const [format, bytes] of [['hwp', doc.exportHwp()], ['hwpx', doc.exportHwpx()], ['hml', doc.exportHml()]]) {
    const back = await openHwpDocument(bytes, `f.${format}`);
    assert.deepEqual(shape(back, 0, null), shape(doc, 0, null), format);
    assert.deepEqual(shape(back, 1, cell), shape(doc, 1, cell), format);
    assert.equal(back.paragraphText(0, 0), '새 신청서', format); // i18n-skip
  }
  doc.undo();
  doc.undo();
  doc.undo();
  for (const [props, message] of [[{ type: 'slider' }, /slider/], [{ index: 4 }, /위치/]]) assert.throws(() => doc.kovaSetForm(0, 0, 0, null, props), message);
  assert.throws(() => doc.kovaSetForm(0, 0, 99, null, { type: 'button' }), /위치/);
  doc.undo();
  doc.undo();
  assert.equal(JSON.parse(doc.kovaListForms(0, 0, null))[0].checked, true, 'each change is one undo step');
});

test('pasting copied cells: a copied table or tab-separated lines fill a table from the caret\'s cell, clipped at its edges, as one undo step', () => {
  const doc = createBlankDocument();
  doc.insertText(P0, '가\t나\n다\t라'); // i18n-skip
  doc.insertTable(0, 1, 3, 3);
  const texts = () => doc.table(0, 2, 0).cells.map((c) => c.paragraphs[0]).join('|');
  assert.throws(() => doc.kovaPasteTableCells(0, 2, 0, 0, 0), /복사/);
  doc.kovaCopySelectionRange(0, 0, 0, 0, 1, 3);
  assert.deepEqual(JSON.parse(doc.kovaPasteTableCells(0, 2, 0, 1, 2)), { ok: true, pasted: 2, rows: 2, cols: 1 });
  assert.deepEqual(doc.table(0, 2, 0).cells.filter((c) => c.paragraphs[0]).map((c) => [c.row, c.col, c.paragraphs[0]]), [[1, 2, '가'], [2, 2, '다']]); // i18n-skip
  doc.undo();
  assert.equal(texts(), '||||||||', 'one undo step');
  // A copied table keeps its grid.
  doc.insertTable(0, 2, 2, 2, { texts: [['품목', '수량'], ['배', '8']] }); // i18n-skip
  doc.kovaCopySelectionRange(0, 3, 0, 0, 3, 0);
  doc.kovaPasteTableCells(0, 2, 0, 0, 0);
  assert.equal(texts(), '품목|수량||배|8||||'); // i18n-skip
  assert.throws(() => doc.kovaPasteTableCells(0, 2, 0, 3, 0), /위치/);
});

test('charts from data: drawn with a caption in the series\' colours; HWPX keeps a chart part with the data, HWP and HWPML the picture; data that cannot be drawn changes nothing', async () => {
  const doc = createBlankDocument();
  doc.insertText(P0, '판매 현황'); // i18n-skip
  for (const bad of [
    { kind: 'radar', labels: ['a'], series: [{ name: 's', values: [1] }] },
    { kind: 'bar', labels: ['a', 'b'], series: [{ name: 's', values: [1] }] },
    { kind: 'line', labels: ['a'], series: [{ name: 's', values: ['x'] }] },
    { kind: 'pie', labels: ['a', 'b'], series: [{ name: 's', values: [-1, 2] }] },
  ]) assert.equal(JSON.parse(doc.kovaInsertNativeChart(0, 0, 0, JSON.stringify(bad))).ok, false, bad.kind);
  assert.equal(doc.paragraphCount(0), 1);
  const made = JSON.parse(doc.kovaInsertNativeChart(0, 0, 2, JSON.stringify({ kind: 'bar', title: '분기별', labels: ['1분기', '2분기'], series: [{ name: '사과', values: [3, 5] }, { name: '배', values: [4, -2] }] }))); // i18n-skip
  assert.deepEqual(made, { ok: true, paraIdx: 1, logicalOffset: 0 });
  for (const bytes of [doc.exportHwpx(), doc.exportHwp(), doc.exportHml()]) {
    const back = await openHwpDocument(bytes, 'c');
    const [, chart, caption] = back.model.sections[0].paragraphs;
    const png = chart.images[0].image;
    assert.equal(png.mime, 'image/png');
    // The PNG's own header: 480 × 300.
    const dv = new DataView(png.data.buffer, png.data.byteOffset);
    assert.deepEqual([dv.getUint32(16), dv.getUint32(20)], [480, 300]);
    assert.equal(caption.text, '분기별  ■ 사과  ■ 배'); // i18n-skip
    assert.deepEqual(caption.runs.map((r) => r.fmt.color).filter((c) => c !== '#000000'), ['#4472c4', '#ed7d31']);
  }
  // HWPX: the package's own chart object and a chart part holding the data, read back as data.
  const parts = await readZip(doc.exportHwpx());
  const section = new TextDecoder().decode(parts.get('Contents/section0.xml'));
  assert.match(section, /<hp:chart [^>]*chartIDRef="Chart\/chart1\.xml"/);
  assert.doesNotMatch(section, /<hp:pic /);
  const part = new TextDecoder().decode(parts.get('Chart/chart1.xml'));
  assert.match(part, /<c:barChart>.*<c:tx><c:v>사과<\/c:v><\/c:tx>.*<c:pt idx="1"><c:v>2분기<\/c:v><\/c:pt>.*<c:pt idx="1"><c:v>-2<\/c:v>/s); // i18n-skip
  const back = await openHwpDocument(doc.exportHwpx(), 'c.hwpx');
  assert.deepEqual(back.model.sections[0].paragraphs[1].images[0].image.chart, { kind: 'bar', title: '분기별', labels: ['1분기', '2분기'], series: [{ name: '사과', values: [3, 5] }, { name: '배', values: [4, -2] }] }); // i18n-skip
  assert.deepEqual(back.droppedContent('hwpx'), []);
  doc.undo();
  assert.equal(doc.paragraphCount(0), 1, 'one undo step');
});
