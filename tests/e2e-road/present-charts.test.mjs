// A deck written by LibreOffice with one chart per slide (column, bar, line, pie, area and scatter),
// opened from the command line in the presentation editor: each chart is drawn from the values saved
// with it (columns, bars, a line per series, a slice per value, filled areas, a mark per point) with its
// title and words, each slide's screenshot kept beside LibreOffice's image of it in the build folder;
// the deck's Markdown and per-slide JSON exports hold every chart's values as a table and the notes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { officeFor, handle } from './lib/office-fixtures.mjs';
import { officeDeck } from './lib/slides.mjs';

const office = officeFor('present-charts');
const SHOTS = path.join(OUT, 'present-charts');

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" ' +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:xlink="http://www.w3.org/1999/xlink"';

const cell = (v) => (typeof v === 'number' ? `<table:table-cell office:value-type="float" office:value="${v}"><text:p>${v}</text:p></table:table-cell>` : `<table:table-cell office:value-type="string"><text:p>${v}</text:p></table:table-cell>`);

// Per slide: the chart's kind as the editor reads it, LibreOffice's class, its title, and its table
// (a header row of series names, then a category or x value and one value per series per row).
const CHARTS = [
  { type: 'column', cls: 'chart:bar', title: '세로 막대', rows: [['', '2025', '2026'], ['서울', 50, 60], ['부산', 80, 90], ['대구', 100, 70]] },
  { type: 'bar', cls: 'chart:bar', vertical: true, title: '가로 막대', rows: [['', '2025', '2026'], ['서울', 55, 65], ['부산', 85, 95], ['대구', 100, 75]] },
  { type: 'line', cls: 'chart:line', title: '꺾은선', rows: [['', '매출', '비용'], ['1월', 20, 40], ['2월', 60, 35], ['3월', 90, 50]] },
  { type: 'pie', cls: 'chart:circle', title: '원형 비중', rows: [['', '비중'], ['가', 40], ['나', 30], ['다', 20], ['라', 10]] },
  { type: 'area', cls: 'chart:area', title: '영역 추이', rows: [['', '가입', '해지'], ['1분기', 30, 10], ['2분기', 60, 20], ['3분기', 80, 25]] },
  { type: 'scatter', cls: 'chart:scatter', title: '분산 관계', rows: [['', '측정'], [1, 12], [2, 28], [3, 33], [4, 47]] },
];

const col = (i) => String.fromCharCode(65 + i);
function chartObject(c) {
  const last = c.rows.length;
  const series = c.rows[0].slice(1).map((_, k) => {
    const at = col(k + 1);
    const domain = c.type === 'scatter' ? `<chart:domain table:cell-range-address="local-table.$A$2:.$A$${last}"/>` : '';
    return `<chart:series chart:values-cell-range-address="local-table.$${at}$2:.$${at}$${last}" chart:label-cell-address="local-table.$${at}$1">${domain}</chart:series>`;
  }).join('');
  const width = c.rows[0].length;
  return `<draw:frame svg:x="2cm" svg:y="3cm" svg:width="20cm" svg:height="12cm"><draw:object>
    <office:document office:mimetype="application/vnd.oasis.opendocument.chart" office:version="1.3">
     <office:automatic-styles><style:style style:name="pa" style:family="chart"><style:chart-properties chart:vertical="${c.vertical ? 'true' : 'false'}"/></style:style></office:automatic-styles>
     <office:body><office:chart>
     <chart:chart chart:class="${c.cls}" svg:width="20cm" svg:height="12cm">
      <chart:title><text:p>${c.title}</text:p></chart:title>
      <chart:legend chart:legend-position="end"/>
      <chart:plot-area chart:style-name="pa" chart:data-source-has-labels="both" chart:series-source="columns" table:cell-range-address="local-table.$A$1:.$${col(width - 1)}$${last}">
       <chart:axis chart:dimension="x" chart:name="primary-x">${c.type === 'scatter' ? '' : `<chart:categories table:cell-range-address="local-table.$A$2:.$A$${last}"/>`}</chart:axis>
       <chart:axis chart:dimension="y" chart:name="primary-y"/>
       ${series}
      </chart:plot-area>
      <table:table table:name="local-table">
       <table:table-header-columns><table:table-column/></table:table-header-columns>
       <table:table-columns><table:table-column table:number-columns-repeated="${width - 1}"/></table:table-columns>
       <table:table-header-rows><table:table-row>${c.rows[0].map(cell).join('')}</table:table-row></table:table-header-rows>
       <table:table-rows>${c.rows.slice(1).map((r) => `<table:table-row>${r.map(cell).join('')}</table:table-row>`).join('')}</table:table-rows>
      </table:table>
     </chart:chart>
    </office:chart></office:body></office:document>
   </draw:object></draw:frame>`;
}

const deck = () => `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
${CHARTS.map((c, i) => `  <draw:page draw:name="page${i + 1}">
   <draw:frame svg:x="2cm" svg:y="0.5cm" svg:width="20cm" svg:height="2cm"><draw:text-box><text:p>${i + 1}번 차트</text:p></draw:text-box></draw:frame>
   ${chartObject(c)}
   <presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm"><draw:text-box><text:p>${c.title} 설명</text:p></draw:text-box></draw:frame></presentation:notes>
  </draw:page>`).join('\n')}
 </office:presentation></office:body>
</office:document>
`;

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const onSlide = (road, win, index) => road.until(win, `slide ${index + 1} on the canvas`, `${EDITOR}
  return root.querySelector('.sl-thumb[aria-selected="true"] .sl-thumb-no')?.textContent === ${JSON.stringify(String(index + 1))}
    && [...root.querySelectorAll('#slide-svg g.slide-object')].some((g) => g.textContent.includes(${JSON.stringify(`${index + 1}번 차트`)}))`, 60000);

// What the chart on the canvas is drawn with.
const DRAWN = `${EDITOR}
  const g = [...root.querySelectorAll('#slide-svg g.slide-object')].find((x) => x.querySelector('polyline, polygon, circle, path[stroke="#FFFFFF"], rect[width]') && !x.textContent.includes('번 차트'));
  if (!g) return null;
  const n = (el, a) => Number(el.getAttribute(a));
  const filled = [...g.querySelectorAll('rect')].filter((r) => r.getAttribute('fill') && r.getAttribute('fill') !== 'none' && r.getAttribute('fill') !== 'transparent');
  return {
    text: g.textContent,
    columns: filled.filter((r) => n(r, 'height') > n(r, 'width') * 1.5 && n(r, 'width') < 100).length,
    bars: filled.filter((r) => n(r, 'width') > n(r, 'height') * 1.5 && n(r, 'height') < 100).length,
    lines: [...g.querySelectorAll('polyline')].map((p) => p.getAttribute('points').trim().split(/\\s+/).length),
    slices: g.querySelectorAll('path[stroke="#FFFFFF"]').length,
    areas: g.querySelectorAll('polygon').length,
    marks: g.querySelectorAll('circle').length,
  };`;

test('deck.pptx (LibreOffice): column, bar, line, pie, area and scatter charts drawn from their saved values; Markdown and JSON exports hold their values and the notes', async (t) => {
  await withProgram(t, 'present-charts', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await onSlide(road, main, 0);
    const read = await handle(road, main, 'return h.call("doc.read", { all: true })');
    assert.deepEqual(read.slides.map((s) => s.shapes.find((x) => x.kind === 'chart')?.chart?.type), CHARTS.map((c) => c.type));

    fs.mkdirSync(SHOTS, { recursive: true });
    execFileSync('pdftoppm', ['-r', '40', '-png', office.convert(home, p.doc, 'pdf'), path.join(SHOTS, 'libreoffice-slide')]);
    await road.eval(main, `${EDITOR} root.querySelector('.sl-app').focus(); return true`);
    const drawn = [];
    for (let i = 0; i < CHARTS.length; i++) {
      if (i) await road.keys(main, [{ key: 'Page_Down' }]);
      await onSlide(road, main, i);
      drawn.push(await road.until(main, `the chart of slide ${i + 1}`, DRAWN, 60000));
      await road.shot(main, path.join(SHOTS, `kova-slide-${i + 1}.png`));
    }
    CHARTS.forEach((c, i) => {
      const d = drawn[i];
      const what = `${c.type}: ${JSON.stringify(d)}`;
      assert.ok(d.text.includes(c.title), what);
      const series = c.rows[0].length - 1;
      const points = c.rows.length - 1;
      if (c.type !== 'scatter') for (const row of c.rows.slice(1)) assert.ok(d.text.includes(String(row[0])), `${row[0]} in ${what}`);
      if (c.type === 'column') assert.ok(d.columns >= series * points, what);
      if (c.type === 'bar') assert.ok(d.bars >= series * points, what);
      if (c.type === 'line') assert.equal(d.lines.filter((k) => k === points).length, series, what);
      if (c.type === 'pie') assert.equal(d.slices, points, what);
      if (c.type === 'area') assert.equal(d.areas, series, what);
      if (c.type === 'scatter') assert.ok(d.marks >= points, what);
    });

    // The exports: each chart's values as a table, and the notes.
    const md = await handle(road, main, "return await (await h.export('md')).text();");
    for (const c of CHARTS) {
      assert.ok(md.includes(c.title) && md.includes(`${c.title} 설명`), `${c.title} in the Markdown: ${md}`);
      const row = c.rows[2];
      assert.match(md, new RegExp(`\\|\\s*${row[0]}\\s*\\|\\s*${row[1]}\\s*\\|`), `${c.title}'s second row in the Markdown`);
    }
    const json = JSON.parse(await handle(road, main, "return await (await h.export('json-md')).text();"));
    const slides = Array.isArray(json) ? json : json.slides ?? json.pages;
    assert.equal(slides.length, CHARTS.length, JSON.stringify(json).slice(0, 400));
    CHARTS.forEach((c, i) => assert.ok(JSON.stringify(slides[i]).includes(c.title), `${c.title} in slide ${i + 1}'s JSON`));
  }, {
    setup: (home) => {
      const doc = officeDeck(office, home, deck());
      return { doc };
    },
  });
});
