// The format adapters that read markup, in Chromium: HTML, HWPML and OpenDocument imports, the
// ODS importer, XML without document type declarations and Word package variants.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { paragraphsToDocx } from '../../kit/formats/docx.js';
import { zip } from '../../kit/formats/package.js';
import { readZip } from '../../kit/zip/read.js';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { CT, DOCM_MAIN, RELS, VBA_REL, docmFixture } from './office-fixtures.mjs';
import { fromPage, installFakeSession, useOfficeSite } from './office-site.mjs';

const site = useOfficeSite({ 'pic.png': 'not really a picture', 'sheet.css': 'p{}' });

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const text = (b) => new TextDecoder().decode(b);

async function open(t, fn) {
  await withPage(t, site, async (page) => {
    await installFakeSession(page);
    await page.goto(`${site.server.origin}/office.html`);
    await page.waitForFunction(() => window.KovaOfficeFormats && window.__testReadZip);
    await fn(page);
  });
}

/** Converts a file in the page; returns {name, warning, checks, document (text of word/document.xml), parts}. */
async function wordImport(page, name, content) {
  const out = await page.evaluate(
    async ([n, c]) => {
      const session = window.fakeSession('docx', n);
      const file = new File([typeof c === 'string' ? c : new Uint8Array(c)], n);
      const r = await window.KovaOfficeFormats.wordImport(file, session);
      return { name: r.name, warning: r.warning, checks: session.checks, bytes: window.bytesOf(r.bytes) };
    },
    [name, typeof content === 'string' ? content : Array.from(content)],
  );
  const parts = await readZip(fromPage(out.bytes));
  return { ...out, parts, document: text(parts.get('word/document.xml')) };
}

const texts = (xml) => [...xml.matchAll(/<w:p>(.*?)<\/w:p>/g)].map((m) => [...m[1].matchAll(/<w:t xml:space="preserve">(.*?)<\/w:t>|<w:(tab|br)\/>/g)].map((t) => t[1] ?? (t[2] === 'tab' ? '\t' : '\n')).join(''));

test('HTML converts its text and marks; scripts, styles and pictures are neither kept nor loaded', opts, async (t) => {
  await open(t, async (page) => {
    const source =
      '<!doctype html><html><head><link rel="stylesheet" href="/sheet.css"><style>p{color:red}</style><script>window.ran = 1</script></head><body>' +
      '<h2>Title</h2><p>Hello   <b>bold</b> <i>it</i><br>next <u>u</u> <del>gone</del></p><img src="/pic.png" onerror="window.ran = 2">' +
      '<ul><li>one</li></ul><table><tr><td>a</td><td>b</td></tr></table><svg><text>svg text</text></svg><iframe src="/pic.png"></iframe></body></html>';
    const before = site.server.requests.length;
    const out = await wordImport(page, 'page.html', source);
    assert.deepEqual(texts(out.document), ['Title', 'Hello bold it\nnext u gone', '• one', 'a\tb\t']);
    assert.match(out.document, /<w:b\/><w:sz w:val="44"\/><w:szCs w:val="44"\/><\/w:rPr><w:t xml:space="preserve">Title/);
    assert.match(out.document, /<w:i\/><\/w:rPr><w:t xml:space="preserve">it/);
    assert.match(out.document, /<w:strike\/><\/w:rPr><w:t xml:space="preserve">gone/);
    assert.equal(out.name, 'page-converted.docx');
    assert.match(out.warning, /Scripts, external resources and images are not loaded/);
    assert.deepEqual(out.checks, [['blocks', 4]]);
    assert.equal(text(out.parts.get('kova-source/original.bin')), source);
    assert.equal(await page.evaluate(() => window.ran), undefined);
    // The browser's own favicon request may land at any moment; it is not the converter's.
    const fetched = site.server.requests.slice(before).filter((r) => r.path !== '/favicon.ico');
    assert.deepEqual(fetched.map((r) => r.key), [], 'nothing was fetched');
  });
});

test('HWPML and OpenDocument text convert paragraph by paragraph', opts, async (t) => {
  await open(t, async (page) => {
    const hml = '<?xml version="1.0"?><HWPML><BODY><SECTION><P><TEXT><CHAR>안녕</CHAR><CHAR>하세요</CHAR></TEXT></P><P><TEXT><CHAR>둘</CHAR></TEXT></P></SECTION></BODY></HWPML>';
    const fromHml = await wordImport(page, 'a.hml', hml);
    assert.deepEqual(texts(fromHml.document), ['안녕하세요', '둘']);
    assert.match(fromHml.warning, /^HWPML text converted/);
    await assert.rejects(wordImport(page, 'b.hml', '<html/>'), /Invalid HWPML root/);

    const content =
      '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/">' +
      '<office:body><office:text><text:h text:outline-level="1">Head</text:h><text:p>a<text:s text:c="3"/>b<text:tab/>c<text:line-break/>d' +
      '<office:annotation><dc:creator>x</dc:creator><text:p>hidden note</text:p></office:annotation></text:p><text:p/></office:text></office:body></office:document-content>';
    const odt = (mimetype, xml = content, manifest = '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>') =>
      zip(new Map([['mimetype', mimetype], ['content.xml', xml], ['META-INF/manifest.xml', manifest]]));
    const fromOdt = await wordImport(page, 'c.odt', odt('application/vnd.oasis.opendocument.text'));
    assert.deepEqual(texts(fromOdt.document), ['Head', 'a   b\tc\nd', '']);
    // The annotation is a comment of its own, not text of the paragraph.
    assert.match(text(fromOdt.parts.get('word/comments.xml')), /<w:comment w:id="0" w:author="x"><w:p><w:r><w:t xml:space="preserve">hidden note<\/w:t>/);
    assert.match(fromOdt.document, /<w:b\/><w:sz w:val="32"\/><w:szCs w:val="32"\/><\/w:rPr><w:t xml:space="preserve">Head/);
    // A hostile package is refused with the pre-check's own reason, through the real loading session
    // (whose word-processor kind answers "damaged" rather than failing).
    const hostile = await page.evaluate(async (b) => {
      const session = new window.KovaDocumentLoading.LoadSession('docx', 'z.odt', { headless: true });
      try {
        await window.KovaOfficeFormats.wordImport(new File([new Uint8Array(b)], 'z.odt'), session);
        return 'opened';
      } catch (err) {
        return err.message;
      } finally {
        session.close();
      }
    }, Array.from(unsafeZip()));
    assert.equal(hostile, '안전하지 않거나 중복된 ZIP 경로입니다.');
    const refusals = [
      ['d.ott', odt('application/vnd.oasis.opendocument.spreadsheet'), /Unexpected OpenDocument MIME type: application\/vnd.oasis.opendocument.spreadsheet/],
      ['e.odt', odt('application/vnd.oasis.opendocument.text', content.replace('office:text>', 'office:drawing>').replace('</office:text>', '</office:drawing>')), /Missing ODF text body/],
      ['f.odt', odt('application/vnd.oasis.opendocument.text', content, '<m:manifest xmlns:m="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"><m:file-entry><m:encryption-data/></m:file-entry></m:manifest>'), /Encrypted OpenDocument is not supported/],
      ['g.odt', odt('application/vnd.oasis.opendocument.text', content.replace('<text:s text:c="3"/>', '<text:s text:c="10001"/>')), /ODF space count exceeds bounds/],
      ['h.odt', odt('application/vnd.oasis.opendocument.text', `<!DOCTYPE x [<!ENTITY e "x">]>${content}`), /DTD\/ENTITY is not supported/],
    ];
    for (const [name, bytes, message] of refusals) await assert.rejects(wordImport(page, name, bytes), message, name);
    const malformed = await page.evaluate(() => {
      try {
        window.KovaOfficeFormats.xml('<a><b></a>');
      } catch (err) {
        return err.message;
      }
    });
    assert.equal(malformed, 'Malformed XML');
  });
});

// A package whose second entry climbs out of it.
function unsafeZip() {
  const bytes = zip(new Map([['mimetype', 'application/vnd.oasis.opendocument.text'], ['content.xml', '<x/>']]));
  const name = new TextEncoder().encode('content.xml');
  const evil = new TextEncoder().encode('../tent.xml');
  for (let i = 0; i + name.length <= bytes.length; i++) if (name.every((b, j) => bytes[i + j] === b)) bytes.set(evil, i);
  return bytes;
}

test('OpenDocument text keeps its tables, pictures, footnotes, header and footer', opts, async (t) => {
  await open(t, async (page) => {
    const NSX = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" ' +
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" ' +
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"';
    const content = `<office:document-content ${NSX}><office:automatic-styles><style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles>` +
      '<office:body><office:text><text:p>Body<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Note text</text:p></text:note-body></text:note> <text:span text:style-name="T1">strong</text:span></text:p>' +
      '<table:table><table:table-column table:number-columns-repeated="2"/><table:table-row><table:table-cell table:number-columns-spanned="2"><text:p>wide</text:p></table:table-cell><table:covered-table-cell/></table:table-row>' +
      '<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell><table:table-cell><text:p>b</text:p></table:table-cell></table:table-row></table:table>' +
      '<text:p><draw:frame draw:name="pic" svg:width="2cm" svg:height="1cm"><draw:image xlink:href="Pictures/p.png"/></draw:frame><draw:frame svg:width="1cm" svg:height="1cm"><draw:image xlink:href="http://example.invalid/x.png"/></draw:frame></text:p>' +
      '</office:text></office:body></office:document-content>';
    const styles = `<office:document-styles ${NSX}><office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout></office:automatic-styles>` +
      '<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p>Top line</text:p></style:header><style:footer><text:p>Bottom line</text:p></style:footer></style:master-page></office:master-styles></office:document-styles>';
    const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    const bytes = zip(new Map([['mimetype', 'application/vnd.oasis.opendocument.text'], ['content.xml', content], ['styles.xml', styles], ['Pictures/p.png', png]]));
    const out = await wordImport(page, 'rich.odt', bytes);
    const doc = out.document;
    assert.deepEqual(texts(doc).filter((x) => x !== ''), ['Body strong', 'wide', 'a', 'b']);
    assert.match(doc, /<w:footnoteReference w:id="1"\/>/);
    assert.doesNotMatch(doc, /Note text|>1</, 'the note is not inlined with its number');
    assert.match(text(out.parts.get('word/footnotes.xml')), /<w:footnote w:id="1"><w:p><w:r><w:t xml:space="preserve">Note text/);
    assert.match(doc, /<w:b\/><\/w:rPr><w:t xml:space="preserve">strong/);
    assert.equal((doc.match(/<w:tr>/g) ?? []).length, 2);
    assert.match(doc, /<w:gridSpan w:val="2"\/>/);
    assert.match(doc, /<w:tcBorders><w:top w:val="single"/);
    // One picture from the package; the outside address is never fetched or kept.
    assert.equal((doc.match(/<a:blip r:embed=/g) ?? []).length, 1);
    assert.match(doc, /<wp:extent cx="720090" cy="360045"\/>/);
    assert.deepEqual([...out.parts.get('word/media/image1.png')], [...png]);
    assert.match(text(out.parts.get('[Content_Types].xml')), /<Default Extension="png" ContentType="image\/png"\/>/);
    assert.match(text(out.parts.get('word/header1.xml')), /Top line/);
    assert.match(text(out.parts.get('word/footer1.xml')), /Bottom line/);
    assert.match(doc, /<w:pgSz w:w="11906" w:h="16838"\/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134"/);
  });
});

const ODS_NS =
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"';
const ods = (tables, mimetype = 'application/vnd.oasis.opendocument.spreadsheet') =>
  zip(new Map([['mimetype', mimetype], ['content.xml', `<office:document-content ${ODS_NS}><office:body><office:spreadsheet>${tables}</office:spreadsheet></office:body></office:document-content>`]]));

async function spreadsheetImport(page, bytes, name = 'book.ods') {
  return page.evaluate(
    async ([b, n]) => {
      const session = window.fakeSession('xlsx', n);
      const r = await window.KovaOfficeFormats.spreadsheetImport(new File([new Uint8Array(b)], n), session);
      return { workbook: r.workbook, checks: session.checks, size: r.bytes.length };
    },
    [Array.from(bytes), name],
  );
}

test('ODS converts values, local formulas, repetitions and merges, within bounds', opts, async (t) => {
  await open(t, async (page) => {
    const sheet =
      '<table:table table:name="Data"><table:table-row>' +
      '<table:table-cell office:value-type="float" office:value="1.5"><text:p>1.5</text:p></table:table-cell>' +
      '<table:table-cell table:formula="of:=SUM([.A1:.B2];3)" office:value-type="float" office:value="7"/>' +
      '<table:table-cell office:value-type="boolean" office:boolean-value="true"/>' +
      '<table:table-cell office:value-type="date" office:date-value="2024-02-29"/>' +
      '<table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="2"><text:p>merged</text:p><text:p>two</text:p></table:table-cell><table:covered-table-cell/>' +
      '</table:table-row><table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="2"><text:p>x</text:p></table:table-cell></table:table-row>' +
      '<table:table-row table:number-rows-repeated="1048572"><table:table-cell table:number-columns-repeated="16384"/></table:table-row></table:table>' +
      '<table:table><table:table-row><table:table-cell/></table:table-row></table:table>';
    const { workbook, checks, size } = await spreadsheetImport(page, ods(sheet));
    assert.equal(workbook.name, 'book-converted.xlsx');
    assert.equal(workbook.readOnly, false);
    assert.match(workbook.warnings[0], /^ODS\/OTS content conversion/);
    assert.deepEqual(workbook.sheets.map((s) => [s.id, s.name]), [['s1', 'Data'], ['s2', 'Sheet2']]);
    assert.deepEqual(workbook.sheets[0].cells, {
      A1: { v: 1.5 }, B1: { f: '=SUM(A1:B2,3)', cached: 7 }, C1: { v: true }, D1: { v: '2024-02-29' }, E1: { v: 'merged\ntwo' },
      A2: { v: 'x' }, B2: { v: 'x' }, A3: { v: 'x' }, B3: { v: 'x' },
    });
    assert.deepEqual(workbook.sheets[0].merges, ['E1:F2']);
    assert.deepEqual(checks, [['cells', 9]]);
    assert.ok(size > 0);

    // A formula into another sheet converts; one into another file keeps its saved value.
    const crossing =
      '<table:table table:name="매출"><table:table-row><table:table-cell office:value-type="float" office:value="5"/></table:table-row></table:table>' +
      '<table:table table:name="요약"><table:table-row><table:table-cell table:formula="of:=[$매출.A1]*2" office:value-type="float" office:value="10"/>' +
      '<table:table-cell table:formula="of:=[\'file:///x.ods\'#$Sheet1.A1]" office:value-type="string" office:string-value="far"/></table:table-row></table:table>';
    const crossed = await spreadsheetImport(page, ods(crossing));
    assert.deepEqual(crossed.workbook.sheets[1].cells, { A1: { f: "='매출'!A1*2", cached: 10 }, B1: { v: 'far' } });
    assert.match(crossed.workbook.warnings[1], /^1 formula\(s\) kept as their saved values/);

    const cell = (attrs, inner = '') => `<table:table><table:table-row><table:table-cell ${attrs}>${inner}</table:table-cell></table:table-row></table:table>`;
    const refusals = [
      [`<table:table><table:table-row><table:table-cell table:number-columns-repeated="16384"/><table:table-cell><text:p>v</text:p></table:table-cell></table:table-row></table:table>`, /OpenDocument sheet bounds exceeded/],
      [`<table:table><table:table-row table:number-rows-repeated="20000"><table:table-cell table:number-columns-repeated="10"><text:p>v</text:p></table:table-cell></table:table-row></table:table>`, /exceeds 160,000 populated cells/],
      [cell('table:number-columns-repeated="0"'), /OpenDocument repetition exceeds bounds/],
      [cell('table:number-columns-repeated="2" table:number-columns-spanned="2"'), /Repeated merged ODF cells require explicit conversion/],
      [cell('table:number-rows-spanned="0"'), /Invalid ODF merge/],
      [cell('office:value-type="float" office:value="abc"'), /Invalid ODF numeric value/],
      [cell('office:value-type="boolean" office:boolean-value="yes"'), /Invalid ODF boolean/],

      ['', /No ODF sheets/],
      ['<table:table/>'.repeat(101), /exceeds 100 sheets/],
    ];
    for (const [tables, message] of refusals) await assert.rejects(spreadsheetImport(page, ods(tables)), message, String(message));
    await assert.rejects(spreadsheetImport(page, ods('<table:table/>', 'application/vnd.oasis.opendocument.text')), /Unexpected OpenDocument MIME type/);
  });
});

// A 2 × 1 PNG, a GIF header: the kinds a package picture is told by.
const PNG = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAHAgEAAAEUPoUAAAAASUVORK5CYII='), (c) => c.charCodeAt(0));
const GIF = new TextEncoder().encode('GIF89a....');
const ODS_PAGE_NS = `${ODS_NS} xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" ` +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink"';

test('ODS pictures in cells and on the page, and each sheet\'s page header and footer as workbook codes', opts, async (t) => {
  await open(t, async (page) => {
    const frame = (href, x = '0.5cm', extra = '') => `<draw:frame draw:name="pic" svg:x="${x}" svg:y="0.25in" svg:width="2.54cm" svg:height="36pt"${extra}><draw:image xlink:href="${href}"/></draw:frame>`;
    const content = `<office:document-content ${ODS_PAGE_NS}><office:automatic-styles>` +
      '<style:style style:name="ta1" style:family="table" style:master-page-name="Default"/><style:style style:name="ta2" style:family="table" style:master-page-name="Report"/></office:automatic-styles>' +
      '<office:body><office:spreadsheet>' +
      '<table:table table:name="One" table:style-name="ta1"><table:shapes>' + frame('Pictures/b.png', '-1cm') + '</table:shapes>' +
      '<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell></table:table-row>' +
      `<table:table-row><table:table-cell table:number-columns-repeated="2"/><table:table-cell>${frame('Pictures/a.png')}${frame('https://example.com/x.png')}${frame('../up.png')}${frame('Pictures/c.gif')}${frame('Pictures/none.png')}</table:table-cell></table:table-row></table:table>` +
      '<table:table table:name="Two" table:style-name="ta2"><table:table-row><table:table-cell><text:p>b</text:p></table:table-cell></table:table-row></table:table>' +
      '<table:table table:name="Three"><table:table-row><table:table-cell><text:p>c</text:p></table:table-cell></table:table-row></table:table>' +
      '</office:spreadsheet></office:body></office:document-content>';
    const styles = `<office:document-styles ${ODS_PAGE_NS}><office:master-styles>` +
      '<style:master-page style:name="Default"><style:header><style:region-left><text:p>Q&amp;A</text:p></style:region-left><style:region-right><text:p><text:sheet-name>?</text:sheet-name> <text:date>1</text:date></text:p></style:region-right></style:header>' +
      '<style:footer><text:p>쪽 <text:page-number>1</text:page-number>/<text:page-count>9</text:page-count></text:p><text:p>둘째<text:s text:c="2"/>줄</text:p></style:footer></style:master-page>' +
      '<style:master-page style:name="Report"><style:header style:display="false"><text:p>hidden</text:p></style:header><style:footer><style:region-center><text:p><text:file-name/> <text:time/></text:p></style:region-center></style:footer></style:master-page>' +
      '</office:master-styles></office:document-styles>';
    const bytes = zip(new Map([['mimetype', 'application/vnd.oasis.opendocument.spreadsheet'], ['content.xml', content], ['styles.xml', styles],
      ['Pictures/a.png', PNG], ['Pictures/b.png', PNG], ['Pictures/c.gif', GIF], ['up.png', PNG]]));
    const { workbook } = await spreadsheetImport(page, bytes);
    const [one, two, three] = workbook.sheets;
    // Offsets and sizes in pixels at 96 per inch; a negative offset stays on the sheet.
    assert.deepEqual(one.images.map((i) => [i.anchor, i.mime, i.editable]), [
      [{ cell: 'C2', xOffset: 18.9, yOffset: 24, width: 96, height: 48 }, 'image/png', true],
      [{ cell: 'A1', xOffset: 0, yOffset: 24, width: 96, height: 48 }, 'image/png', true],
    ]);
    assert.deepEqual(Uint8Array.from(atob(one.images[0].base64), (c) => c.charCodeAt(0)), PNG);
    assert.deepEqual(one.printLayout, { header: '&LQ&&A&R&A &D', footer: '&C쪽 &P/&N\n둘째  줄' });
    assert.deepEqual(two.printLayout, { footer: '&C&F &T' });
    assert.equal(two.images, undefined);
    // A sheet without a master page of its own takes the default one.
    assert.deepEqual(three.printLayout, one.printLayout);
    assert.deepEqual(one.cells, { A1: { v: 'a' } });
  });
});

test('Word package variants: the type from content types, macros carried back, signed sources refused', opts, async (t) => {
  await open(t, async (page) => {
    const saved = paragraphsToDocx([[{ text: 'edited', marks: {} }]], new Uint8Array([1]), 'x.txt');
    const call = (fn, ...args) =>
      page.evaluate(async ([f, a]) => {
        const r = await window.KovaOfficeFormats[f](...a.map((x) => (Array.isArray(x) ? new Uint8Array(x) : x)));
        return r.bytes ? { ...r, bytes: window.bytesOf(r.bytes) } : r;
      }, [fn, args.map((a) => (a instanceof Uint8Array ? Array.from(a) : a))]);

    const docm = await docmFixture();
    assert.deepEqual(await call('wordPackageInfo', docm), { format: 'docm', main: 'word/document.xml', mime: 'application/vnd.ms-word.document.macroEnabled.12' });
    assert.equal((await call('wordPackageInfo', saved)).format, 'docx');
    await assert.rejects(call('wordPackageInfo', zip(new Map([['[Content_Types].xml', CT([])]]))), /Unsupported Word package type/);

    const restored = await call('restoreWordPackage', saved, docm, 'docm');
    assert.equal(restored.mime, 'application/vnd.ms-word.document.macroEnabled.12');
    const parts = await readZip(fromPage(restored.bytes));
    assert.deepEqual(parts.get('word/vbaProject.bin'), new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 1, 2, 3]));
    assert.ok(parts.has('word/vbaData.xml') && parts.has('word/_rels/vbaProject.bin.rels'));
    const types = text(parts.get('[Content_Types].xml'));
    assert.match(types, new RegExp(`PartName="/word/document.xml" ContentType="${DOCM_MAIN.replace(/[.+]/g, '\\$&')}"`));
    assert.match(types, /PartName="\/word\/vbaProject.bin" ContentType="application\/vnd.ms-office.vbaProject"/);
    assert.match(text(parts.get('word/_rels/document.xml.rels')), new RegExp(`Id="rId9" Type="${VBA_REL}" Target="vbaProject.bin"`));
    assert.match(text(parts.get('word/document.xml')), /edited/);

    const dotx = await readZip(fromPage((await call('restoreWordPackage', saved, docm, 'dotx')).bytes));
    assert.ok(!dotx.has('word/vbaProject.bin'), 'a macro-free variant carries no macros');

    const signed = await docmFixture([['_xmlsignatures/sig1.xml', '<Signature/>']]);
    await assert.rejects(call('restoreWordPackage', saved, signed, 'docm'), /Signed Word variants require original-byte export/);
    const clash = await readZip(saved);
    clash.set('word/_rels/document.xml.rels', RELS([['rId9', 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles', 'styles.xml']]));
    await assert.rejects(call('restoreWordPackage', zip(clash), docm, 'docm'), /Macro relationship ID collision/);
    const escape = await docmFixture([['word/_rels/document.xml.rels', RELS([['rId9', VBA_REL, '../../vbaProject.bin']])]]);
    await assert.rejects(call('restoreWordPackage', saved, escape, 'docm'), /Relationship path escape/);
    await assert.rejects(call('restoreWordPackage', saved, docm, 'doc'), /Unsupported Word format/);
  });
});
