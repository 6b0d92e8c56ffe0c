// The format adapters that need no DOM: text decoding, RTF, DOCX writing, formulas, text and
// OpenDocument exports, paper sizes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { paragraphsToDocx } from '../../kit/formats/docx.js';
import { formulaToOdf, odfFormula } from '../../kit/formats/formula.js';
import { odfPackage, odpExport, odsExport, odtExport } from '../../kit/formats/odf-export.js';
import { paperDimensions } from '../../kit/formats/paper.js';
import { rtf } from '../../kit/formats/rtf.js';
import { textExport } from '../../kit/formats/text-export.js';
import { decode } from '../../kit/formats/text.js';
import { readZip } from '../../kit/zip/read.js';

const text = (bytes) => new TextDecoder().decode(bytes);
const plain = (paragraphs) => paragraphs.map((p) => p.map((r) => (r.pageBreak ? '\f' : r.text)).join(''));

test('text decodes by byte-order mark, then as UTF-8, then as EUC-KR', () => {
  const cases = [
    [[0xff, 0xfe, 0x5c, 0xd5, 0x41, 0x00], '한A'],
    [[0xfe, 0xff, 0xd5, 0x5c, 0x00, 0x41], '한A'],
    [[0xef, 0xbb, 0xbf, 0xed, 0x95, 0x9c], '한'],
    [[0xed, 0x95, 0x9c, 0x41], '한A'],
    [[0xc7, 0xd1, 0xb1, 0xdb, 0x20, 0x41], '한글 A'],
  ];
  for (const [bytes, want] of cases) assert.equal(decode(new Uint8Array(bytes)), want);
});

test('OpenFormula converts both ways for local references, and refuses what it cannot carry', () => {
  const both = [
    ['of:=SUM([.A1:.B2];3)', '=SUM(A1:B2,3)'],
    ['of:=[.$A$1]*2', '=$A$1*2'],
    ['of:=IF([.B3]>0;"a;b";"x""y")', '=IF(B3>0,"a;b","x""y")'],
    ['of:=LOG10([.C7])', '=LOG10(C7)'],
  ];
  for (const [odf, a1] of both) {
    assert.equal(odfFormula(odf), a1);
    assert.equal(formulaToOdf(a1), odf);
  }
  // References into other sheets, as LibreOffice and gnumeric write them.
  const sheets = [
    ['of:=[$매출.A1]*2', "='매출'!A1*2", "of:=[$'매출'.A1]*2"],
    ['of:=SUM([$Sheet2.$A$1:.B2])', '=SUM(Sheet2!$A$1:B2)', "of:=SUM([$'Sheet2'.$A$1:.B2])"],
    ["of:=['It''s'.C3]", "='It''s'!C3", "of:=[$'It''s'.C3]"],
  ];
  for (const [odf, a1, back] of sheets) {
    assert.equal(odfFormula(odf), a1);
    assert.equal(formulaToOdf(a1), back);
    assert.equal(odfFormula(back), a1);
  }
  const refusals = [
    [() => odfFormula('=SUM(A1)'), /Unsupported OpenFormula prefix/],
    [() => odfFormula('of:=[$Sheet1.A1:$Sheet2.B2]'), /references within the workbook/],
    [() => odfFormula("of:=['file:///x.ods'#$Sheet1.A1]"), /references within the workbook/],
    [() => odfFormula('of:=[.A1'), /Invalid OpenFormula reference/],
    [() => odfFormula('of:="abc'), /Unterminated OpenFormula string/],
    [() => formulaToOdf('=[Book1]Sheet2!A1'), /within the workbook only/],
  ];
  for (const [fn, message] of refusals) assert.throws(fn, message);
});

test('RTF text: code pages, Unicode fallbacks, symbols, skipped destinations and marks', () => {
  const doc = String.raw`{\rtf1\ansi\ansicpg949\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\fcharset129 Batang;}{\f2\fcharset0 Times;}}
{\*\generator Hidden;}{\info{\title Hidden}}{\stylesheet{\s1 Hidden;}}
\uc1\u54620?\'b1\'db {\f1\'c7\'d1} {\f2\'e9}\~x\emdash\ldblquote q\rdblquote\line y\tab z\par
{\b bold}{\i it}{\ul u\ulnone n}{\strike s}\fs28 big{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}{\pict 0102}\page next\par}`;
  const out = rtf(doc);
  assert.deepEqual(plain(out), ['한글 한 é\u00a0x\u2014\u201cq\u201d\ny\tz', 'bolditunsbiglink\fnext']);
  const runs = out[1];
  const marks = (t) => runs.find((r) => r.text === t).marks;
  assert.equal(marks('bold').bold, true);
  assert.equal(marks('it').italic, true);
  assert.equal(marks('u').underline, true);
  assert.equal(marks('n').underline, false);
  assert.equal(marks('s').strike, true);
  assert.equal(marks('biglink').size, 14);
  assert.deepEqual([out[0][1].text, out[0][1].marks.font, out[0][1].marks.fontEA], ['한', 'Batang', 'Batang']);
});

test('RTF footnotes, comments and pictures become notes, comments and pictures of the DOCX', async () => {
  const doc = String.raw`{\rtf1\ansi Body{\super\chftn}{\footnote\pard\plain{\super\chftn} Note text\par} more{\*\atnid a}{\*\annotation{\*\atnref 0}\pard comment body\par} end\par
{\*\shppict{\pict\pngblip\picwgoal1440\pichgoal720 89504e470d0a1a0a00000000}}{\nonshppict{\pict\wmetafile8 0102030405060708}}\par}`;
  const out = rtf(doc, true);
  const parts = await readZip(paragraphsToDocx(out.paragraphs, new TextEncoder().encode(doc), 'n.rtf', out.page, out.blocks));
  const body = text(parts.get('word/document.xml'));
  assert.doesNotMatch(body, /Note text|comment body/);
  assert.match(body, /Body<\/w:t><\/w:r><w:r><w:rPr><w:vertAlign w:val="superscript"\/><\/w:rPr><w:footnoteReference w:id="1"\/><\/w:r><w:r>.*? more</);
  assert.match(body, /<w:commentRangeStart w:id="0"\/><w:commentRangeEnd w:id="0"\/><w:r><w:commentReference w:id="0"\/><\/w:r>/);
  assert.match(text(parts.get('word/footnotes.xml')), /<w:footnote w:id="1"><w:p>.*? Note text<\/w:t>/);
  assert.match(text(parts.get('word/comments.xml')), /<w:comment w:id="0" w:author="">.*comment body/);
  assert.equal((body.match(/<a:blip r:embed=/g) ?? []).length, 1, 'the PNG once; its metafile stand-in not at all');
  assert.match(body, /<wp:extent cx="914400" cy="457200"\/>/);
  assert.deepEqual([...parts.get('word/media/image1.png')], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0]);
  const rels = text(parts.get('word/_rels/document.xml.rels'));
  assert.match(rels, /relationships\/footnotes" Target="footnotes.xml"/);
  assert.match(rels, /relationships\/comments" Target="comments.xml"/);
});

test('RTF input is bounded and malformed input fails with its reason', () => {
  const cases = [
    ['{\\rtf x}', /Invalid RTF header/],
    ['hello', /Invalid RTF header/],
    ['{\\rtf1 {a}', /Unbalanced RTF/],
    ['{\\rtf1 a}}', null],
    ['{\\rtf1 a\\', /Truncated RTF escape/],
    ["{\\rtf1 \\'zz}", /Malformed RTF hex escape/],
    ['{\\rtf1 \\u70000?}', /Invalid RTF Unicode/],
    ['{\\rtf1 \\uc17 a}', /Invalid RTF Unicode fallback/],
    ['{\\rtf1 \\fs900 a}', /Invalid RTF font size/],
    ['{\\rtf1 \\bin99 ab}', /Invalid RTF binary length/],
    [`{\\rtf1 ${'{'.repeat(128)}${'}'.repeat(128)}}`, /RTF nesting limit exceeded/],
    [`{\\rtf1 ${'\\par '.repeat(100_001)}}`, /Paragraph limit exceeded/],
    [`{\\rtf1 ${'\\b'.repeat(2_000_001)}}`, /RTF token limit exceeded/],
  ];
  for (const [input, message] of cases) {
    if (message) assert.throws(() => rtf(input), message, input.slice(0, 30));
    else assert.doesNotThrow(() => rtf(input));
  }
  assert.deepEqual(plain(rtf('{\\rtf1 a\\bin2 }}b\\par}')), ['ab']);
});

const TABLE = String.raw`\trowd\trgaph108\trleft-108\clbrdrt\brdrs\brdrw10\brdrcf1\cellx2000\clvmgf\cellx4000
\pard\intbl A1\cell B1\cell\row
\trowd\trgaph108\trleft-108\cellx2000\clvmrg\cellx4000\cellx6000
\pard\intbl A2\cell \cell C2\cell\row`;

test('RTF with layout: paragraph properties, a flat table, page settings, header and grid', () => {
  const doc = String.raw`{\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}
{\header\pard Head {\field{\*\fldinst PAGE}{\fldrslt 7}}\par}
\paperw16838\paperh11906\margl1000\margr1000\headery500\sectspecifycl\sectlinegrid360\sectexpand20
\pard\qc\sb120\sl-300\li400\fi-200 Title\par
${TABLE}
\pard after\par}`;
  const { paragraphs, blocks, page } = rtf(doc, true);
  assert.deepEqual(plain(paragraphs), ['Title', 'A1\tB1\t', 'A2\t\tC2\t', 'after']);
  assert.deepEqual(blocks[0].props, { align: 'center', before: 120, line: -300, left: 400, firstLine: -200 });
  const table = blocks[1];
  assert.equal(table.type, 'table');
  assert.deepEqual(table.rows.map((r) => r.cells.map((c) => c.right)), [[2000, 4000], [2000, 4000, 6000]]);
  assert.deepEqual(table.rows[0].cells[0].borders.top, { style: 'single', size: 4, color: 'FF0000' });
  assert.deepEqual(table.rows.map((r) => r.cells[1].vmerge), ['restart', 'continue']);
  assert.deepEqual(page, {
    width: 16838, height: 11906, margins: { left: 1000, right: 1000 }, grid: { type: 'linesAndChars', linePitch: 360, charSpace: 20 },
    header: [[{ text: 'Head ', marks: page.header[0][0].marks }]], headerDistance: 500,
  });

  const sectioned = rtf(doc.replace('\\pard after\\par', '\\sect\\pard after\\par'), true).page;
  assert.deepEqual([sectioned.grid, sectioned.header, sectioned.headerDistance], [undefined, undefined, undefined]);
});

test('RTF tables that do not add up fall back to plain paragraphs', () => {
  const cases = {
    nested: String.raw`\trowd\cellx2000\cellx4000\pard\intbl A\cell \itap2 inner\nestcell\nestrow \itap1 B\cell\row`,
    cellCount: String.raw`\trowd\cellx2000\cellx4000\pard\intbl A\cell\row`,
    edges: String.raw`\trowd\cellx4000\cellx2000\pard\intbl A\cell B\cell\row`,
  };
  for (const [what, body] of Object.entries(cases)) {
    const read = rtf(`{\\rtf1 ${body}}`, true);
    assert.equal(read.blocks, null, what);
    assert.ok(read.paragraphs.length > 0, what);
  }
});

test('a DOCX from paragraphs holds the text, the page and the source with its provenance', async () => {
  const source = new TextEncoder().encode('{\\rtf1 x}');
  const read = rtf(`{\\rtf1\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw16838\\paperh11906\\margl9000\\margr9000 {\\b x & <y>}\\tab z\\line w\\par ${TABLE}}`, true);
  const parts = await readZip(paragraphsToDocx(read.paragraphs, source, 'note.rtf', read.page, read.blocks));
  assert.deepEqual([...parts.keys()], ['[Content_Types].xml', '_rels/.rels', 'word/document.xml', 'word/_rels/document.xml.rels', 'kova-source/original.bin', 'kova-source/provenance.json']);
  const doc = text(parts.get('word/document.xml'));
  assert.match(doc, /<w:r><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial"\/><w:b\/><\/w:rPr><w:t xml:space="preserve">x &amp; &lt;y&gt;<\/w:t><\/w:r>/);
  assert.match(doc, /<w:tab\/><w:t xml:space="preserve">z<\/w:t><w:br\/>/);
  // Margins that leave no room give way to a quarter of the page at most.
  assert.match(doc, /<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"\/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/);
  assert.match(doc, /<w:tblGrid><w:gridCol w:w="2108"\/><w:gridCol w:w="2000"\/><w:gridCol w:w="2000"\/><\/w:tblGrid>/);
  assert.match(doc, /<w:tblInd w:w="0" w:type="dxa"\/>/);
  assert.match(doc, /<w:vMerge w:val="restart"\/>/);
  assert.deepEqual(parts.get('kova-source/original.bin'), source);
  assert.deepEqual(JSON.parse(text(parts.get('kova-source/provenance.json'))), {
    sourceName: 'note.rtf', sourceExtension: 'rtf', rtfLayoutVersion: 1,
    conversion: 'content conversion; original source retained; layout and unsupported features may differ',
  });
  assert.throws(() => paragraphsToDocx(Array.from({ length: 100_001 }, () => []), source, 'a.txt'), /Paragraph limit exceeded/);
});

const MODEL = {
  blocks: [
    { id: 'p1', type: 'paragraph', runs: [{ text: 'A {b}\\ ', marks: { bold: true } }, { text: '한', marks: { italic: true } }, { type: 'tab' }, { text: 'x', marks: { underline: true, strike: true } }] },
    { id: 't1', type: 'table', rows: [{ cells: [{ blocks: [{ type: 'paragraph', runs: [{ text: 'c1' }] }, { type: 'paragraph', runs: [{ text: 'c2' }] }] }, { blocks: [{ type: 'paragraph', runs: [{ text: 'd' }] }] }] }] },
  ],
};

test('text exports write the model as text, HTML and RTF', async () => {
  const txt = textExport(MODEL, 'txt');
  assert.equal(txt.type, 'text/plain;charset=utf-8');
  assert.equal(await txt.text(), 'A {b}\\ 한\tx\nc1\nc2\td');
  const htmlText = await textExport(MODEL, 'htm').text();
  assert.match(htmlText, /<title>Document<\/title>/);
  assert.match(htmlText, /<p><b>A \{b\}\\ <\/b><i>한<\/i>\t<u><s>x<\/s><\/u><\/p>\n<p>c1<br>c2\td<\/p>/);
  const rtfText = await textExport(MODEL, 'rtf').text();
  assert.equal(rtfText, '{\\rtf1\\ansi\\uc1 {\\b A \\{b\\}\\\\ }{\\i \\u-10916\\\'3f}{\\tab }{\\ul\\strike x}\\par\n{c1}{\\line }{c2}{\\tab }{d}}');
  assert.deepEqual(plain(rtf(rtfText)), ['A {b}\\ 한\tx', 'c1\nc2\td']);
  assert.throws(() => textExport(MODEL, 'pdf'), /Unsupported text export format/);
});

test('OpenDocument packages: media type first, manifest of every part, backup kept', async () => {
  const kinds = { odt: 'text', ott: 'text-template', ods: 'spreadsheet', ots: 'spreadsheet-template', odp: 'presentation', otp: 'presentation-template' };
  for (const [kind, type] of Object.entries(kinds)) {
    const out = odfPackage(kind, '<office:text/>', new Uint8Array([9]));
    assert.equal(out.mime, `application/vnd.oasis.opendocument.${type}`);
    const parts = await readZip(out.bytes);
    assert.deepEqual([...parts.keys()], ['mimetype', 'content.xml', 'styles.xml', 'kova-source/editable-ooxml.bin', 'META-INF/manifest.xml']);
    assert.equal(text(parts.get('mimetype')), out.mime);
    const manifest = text(parts.get('META-INF/manifest.xml'));
    for (const p of ['content.xml', 'styles.xml']) assert.match(manifest, new RegExp(`full-path="${p}" manifest:media-type="text/xml"`));
    assert.match(manifest, /full-path="kova-source\/editable-ooxml.bin" manifest:media-type="application\/octet-stream"/);
  }
  assert.throws(() => odfPackage('doc', ''), /Unknown ODF format/);

  const odt = text((await readZip(odtExport(MODEL, null).bytes)).get('content.xml'));
  assert.match(odt, /<text:span text:style-name="T1">A<text:s\/>\{b\}\\<text:s\/><\/text:span>/);
  assert.match(odt, /style:name="T4" style:family="text"><style:text-properties style:text-underline-style="solid"/);
  assert.match(odt, /<text:p><text:span text:style-name="T5">c1<\/text:span><text:span text:style-name="T6"><text:line-break\/><\/text:span>/);
});

test('ODS export writes full rectangles with converted formulas and refuses what it cannot keep', async () => {
  const book = {
    sheets: [{ name: 'S&1', cells: { A1: { v: 1 }, B2: { f: '=SUM(A1:A3,2)', calc: { v: 3 } }, C1: { v: true }, A3: { v: 'a  b' }, B1: { f: '=1/0', error: '#DIV/0!' } } }],
  };
  const content = text((await readZip(odsExport(book, null).bytes)).get('content.xml'));
  assert.match(content, /<table:table table:name="S&amp;1"><table:table-column table:number-columns-repeated="3"\/>/);
  assert.equal(content.match(/<table:table-row>/g).length, 3);
  assert.match(content, /table:formula="of:=SUM\(\[\.A1:\.A3\];2\)" office:value-type="float" office:value="3"/);
  assert.match(content, /office:value-type="boolean" office:boolean-value="true"/);
  assert.match(content, /table:formula="of:=1\/0" office:value-type="string"><text:p>#DIV\/0!/);
  assert.match(content, /<text:p>a<text:s text:c="2"\/>b<\/text:p>/);
  assert.throws(() => odsExport({ definedNames: [{ name: 'x' }], sheets: [] }), /cannot preserve workbook defined names/);
  assert.throws(() => odsExport({ sheets: [{ name: 'a', cells: { A1: { f: '=[1]Other!A1' } } }] }), /within the workbook only/);
  assert.throws(() => odsExport({ sheets: [{ name: 'a', cells: { A1: { v: 1 }, CV1601: { v: 2 } } }] }), /exceeds 160,000 cells/);
});

test('ODP export places text frames in centimetres on pages of the slide size', async () => {
  const out = odpExport([{ shapes: [{ text: 'Hello\nWorld', x: 96, y: 48, w: 0 }, { image: 'x' }] }, { shapes: [] }], 960, 540, null);
  const parts = await readZip(out.bytes);
  const content = text(parts.get('content.xml'));
  assert.match(content, /<draw:page draw:name="Slide1" draw:master-page-name="Default"><draw:frame svg:x="2.54cm" svg:y="1.27cm" svg:width="0.026cm" svg:height="2.646cm"><draw:text-box><text:p>Hello<\/text:p><text:p>World<\/text:p>/);
  assert.match(content, /<draw:page draw:name="Slide2" draw:master-page-name="Default"><\/draw:page>/);
  assert.match(text(parts.get('styles.xml')), /fo:page-width="25.4cm" fo:page-height="14.288cm"/);
});

test('paper dimensions follow the orientation and refuse sizes out of range', () => {
  assert.deepEqual(paperDimensions('a4'), [210, 297]);
  assert.deepEqual(paperDimensions('letter', 'landscape'), [279.4, 215.9]);
  assert.deepEqual(paperDimensions('custom', 'portrait', [300, 200]), [200, 300]);
  for (const bad of [[25, 100], [100, 1500], [NaN, 100], ['100', 100]]) assert.throws(() => paperDimensions('custom', 'portrait', bad), /용지 너비·높이를 확인하세요/);
  assert.throws(() => paperDimensions('nope'), /용지 너비·높이를 확인하세요/);
  assert.throws(() => paperDimensions('a4', 'sideways'), /용지 방향을 확인하세요/);
});
