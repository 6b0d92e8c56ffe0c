// OpenDocument files written by LibreOffice, each with a table, a picture and its page's header and
// footer, opened from the command line together (a window each), show all of it: the ODT's page with its
// header, footer, table and picture; the ODS's values with the picture on the grid and, in the print
// preview (Ctrl+P), the page header and footer; the ODP's slide with its table, picture and footer. Each
// window is kept as a screenshot in the build folder. The workbook then takes a typed word and Ctrl+S
// asks for a place, proposing an XLSX (OpenDocument's basic export would drop the picture and the
// header), where openpyxl finds the word, the picture and the header and footer.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { GRID, WRITER, askedDialogs, dialogsAnswering, officeFor, python, saveWithKeys, showsCell, typeIntoColumnA } from './lib/office-fixtures.mjs';
import { rgbPng } from './lib/png.mjs';

const office = officeFor('odf-structure');
const SHOTS = path.join(OUT, 'odf-structure');

// A 60 × 40 picture, red to blue, inline in each flat ODF source (LibreOffice moves it into the package).
const PICTURE = rgbPng(60, 40, (x) => [Math.round(255 - (255 * x) / 60), 40, Math.round((255 * x) / 60)]).toString('base64');
const image = (attrs) => `<draw:frame draw:name="그림1" ${attrs}><draw:image><office:binary-data>${PICTURE}</office:binary-data></draw:image></draw:frame>`;

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" ' +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" ' +
  'xmlns:xlink="http://www.w3.org/1999/xlink"';
const cell = (v) => (typeof v === 'number' ? `<table:table-cell office:value-type="float" office:value="${v}"><text:p>${v}</text:p></table:table-cell>` : `<table:table-cell office:value-type="string"><text:p>${v}</text:p></table:table-cell>`);
const rows = (list) => list.map((r) => `<table:table-row>${r.map(cell).join('')}</table:table-row>`).join('');
const TABLE = [['지역', '금액'], ['서울', 120], ['부산', 80]];

const FODT = `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout></office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p>문서 머리말</text:p></style:header><style:footer><text:p>문서 꼬리말</text:p></style:footer></style:master-page></office:master-styles>
 <office:body><office:text>
  <text:p>첫째 문단입니다.</text:p>
  <table:table table:name="표1"><table:table-column table:number-columns-repeated="2"/>${rows(TABLE)}</table:table>
  <text:p>${image('text:anchor-type="as-char" svg:width="3cm" svg:height="2cm"')}</text:p>
  <text:p>끝맺음 문단.</text:p>
 </office:text></office:body>
</office:document>
`;

const FODS = `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:master-styles><style:master-page style:name="Default"><style:header><style:region-left><text:p>머리글 왼쪽</text:p></style:region-left><style:region-center><text:p>보고서 머리글</text:p></style:region-center></style:header><style:footer><text:p>쪽 <text:page-number>1</text:page-number> / <text:page-count>1</text:page-count></text:p></style:footer></style:master-page></office:master-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="매출">${rows(TABLE)}
   <table:table-row><table:table-cell table:number-columns-repeated="3"/><table:table-cell>${image('svg:x="0.2cm" svg:y="0.1cm" svg:width="3cm" svg:height="2cm"')}</table:table-cell></table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
`;

const FODP = `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <presentation:footer-decl presentation:name="ftr1">발표 꼬리말</presentation:footer-decl>
  <draw:page draw:name="page1" presentation:use-footer-name="ftr1">
   <draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="24cm" svg:height="2cm"><draw:text-box><text:p>지역별 매출</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="2cm" svg:y="4cm" svg:width="12cm" svg:height="4cm"><table:table><table:table-column table:number-columns-repeated="2"/>${rows(TABLE)}</table:table></draw:frame>
   ${image('svg:x="16cm" svg:y="4cm" svg:width="6cm" svg:height="4cm"')}
  </draw:page>
 </office:presentation></office:body>
</office:document>
`;

const SLIDES = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const WORDS = ['지역', '금액', '서울', '120', '부산', '80'];

const READ_BOOK = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps({'rows': [[c.value for c in r] for r in ws.iter_rows(max_col=2)], 'pictures': len(ws._images),
  'header': [ws.oddHeader.left.text, ws.oddHeader.center.text], 'footer': ws.oddFooter.center.text}, ensure_ascii=False))
`;

test('report.odt, book.ods, deck.odp (LibreOffice): tables, pictures, headers and footers on screen; the workbook saves as XLSX with them', async (t) => {
  await withProgram(t, 'odf-structure', (home, p) => [p.odt, p.ods, p.odp], async (road, home, p) => {
    const wins = [];
    for (const label of ['main', 'doc-1', 'doc-2']) wins.push(await road.window(label, 180000));
    fs.mkdirSync(SHOTS, { recursive: true });

    // The text document: its first page with the header, the footer, the table and the picture drawn.
    const page = await road.until(wins[0], 'the ODT page with its table and picture', `${WRITER}
      const sheet = w?.querySelector('.kw-canvas > .page-sheet');
      const img = sheet?.querySelector('.page-content img');
      const table = sheet?.querySelector('.page-content table');
      if (!img?.complete || !img.naturalWidth || !table) return null;
      return { header: sheet.querySelector('.page-header')?.textContent ?? null, footer: sheet.querySelector('.page-footer')?.textContent ?? null,
        cells: [...table.querySelectorAll('td')].map((c) => c.textContent), picture: img.getBoundingClientRect().width > 0, text: sheet.querySelector('.page-content').textContent }`, 180000);
    assert.equal(page.header, '문서 머리말');
    assert.equal(page.footer, '문서 꼬리말');
    assert.deepEqual(page.cells, WORDS);
    assert.ok(page.picture && page.text.includes('첫째 문단입니다.') && page.text.includes('끝맺음 문단.'), JSON.stringify(page));
    await road.shot(wins[0], path.join(SHOTS, 'odt.png'));

    // The slide: its table's words, the picture and the footer drawn.
    const slide = await road.until(wins[2], 'the ODP slide with its table and picture', `${SLIDES}
      const svg = root.querySelector('#slide-svg');
      const img = svg?.querySelector('image');
      if (!img || !svg.textContent.includes('발표 꼬리말')) return null;
      const box = img.getBoundingClientRect();
      return { text: svg.textContent, picture: box.width > 0 && box.height > 0 }`, 180000);
    assert.ok(slide.picture, 'the picture is drawn');
    for (const word of ['지역별 매출', ...WORDS]) assert.ok(slide.text.includes(word), `${word} on the slide: ${slide.text}`);
    await road.shot(wins[2], path.join(SHOTS, 'odp.png'));

    // The workbook: values, the picture on the grid at D4, the header and footer on the printed page.
    await showsCell(road, wins[1], 'A3', '부산');
    await road.until(wins[1], 'the picture on the grid', `${GRID} const img = root.querySelector('.tv-pictures img'); return !!img?.complete && img.naturalWidth > 0`, 120000);
    await road.shot(wins[1], path.join(SHOTS, 'ods.png'));
    await road.eval(wins[1], `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    await road.keys(wins[1], [{ key: 'p', ctrl: true }]);
    const preview = await road.until(wins[1], 'the print preview', `${GRID}
      const pg = root.querySelector('dialog.tv-preview[open] .tv-page');
      const img = pg?.querySelector('img.tv-page-picture');
      if (!img?.complete) return null;
      const side = (kind, s) => pg.querySelector(\`.tv-page-\${kind} [data-side="\${s}"]\`)?.textContent ?? null;
      return { left: side('header', 'left'), center: side('header', 'center'), footer: side('footer', 'center') }`, 120000);
    assert.deepEqual(preview, { left: '머리글 왼쪽', center: '보고서 머리글', footer: '쪽 1 / 1' });
    await road.shot(wins[1], path.join(SHOTS, 'ods-preview.png'));
    await road.keys(wins[1], [{ key: 'Escape' }]);
    await road.until(wins[1], 'the preview closed', `${GRID} return !root.querySelector('dialog.tv-preview')`, 60000);

    await typeIntoColumnA(road, wins[1], 5, 'road');
    assert.equal((await saveWithKeys(road, wins[1])).what, 'save:as');
    assert.deepEqual(askedDialogs(p.dialogs), [['save', 'book.xlsx', home.docs]]);
    assert.deepEqual(JSON.parse(python(READ_BOOK, [p.copy])), {
      rows: [...TABLE, [null, null], ['road', null]], pictures: 1, header: ['머리글 왼쪽', '보고서 머리글'], footer: '쪽 &P / &N',
    });
    assert.deepEqual(fs.readFileSync(p.ods), p.original, 'the ODS itself is untouched');
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const made = (name, source) => {
        const doc = path.join(home.docs, name);
        const ext = path.extname(name).slice(1);
        fs.copyFileSync(office.made(home, source, () => {
          const file = path.join(home.root, `source.f${ext}`);
          fs.writeFileSync(file, source);
          return file;
        }, ext), doc);
        return doc;
      };
      const ods = made('book.ods', FODS);
      const copy = path.join(home.docs, 'book.xlsx');
      return { odt: made('report.odt', FODT), ods, odp: made('deck.odp', FODP), copy, original: fs.readFileSync(ods), dialogs: dialogsAnswering(home, copy) };
    },
  });
});
