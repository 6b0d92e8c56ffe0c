// A deck written by LibreOffice with a title in mixed formats, shapes of 36 preset kinds, a column chart,
// a table, a picture and speaker notes, opened from the command line in the presentation editor: each
// slide is drawn (screenshots kept beside LibreOffice's own images of the same slides in the build
// folder), the presets as their own outlines, the chart from its saved values and the picture in its
// thumbnail too. Then, with real pointer and key events, the title gets a word, a star, a table, a
// chart, a connector and a picture (through the program's file dialog) are inserted from the ribbon,
// each in a place of its own where a click still reaches it, the notes are edited in the notes box,
// and Ctrl+S saves in place; LibreOffice reads the saved deck with every slide's text, the new objects
// and the notes, and its PDF has the text, both pictures and the notes pages. All along the status
// line speaks English, the program's language here.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { windowTitle } from './lib/md.mjs';
import { officeFor, handle, python } from './lib/office-fixtures.mjs';
import { rgbPng } from './lib/png.mjs';
import { clickIn, clickObject, officeDeck, saveDeck } from './lib/slides.mjs';

const office = officeFor('present-edit');
const SHOTS = path.join(OUT, 'present-edit');

// 36 preset kinds; LibreOffice writes each back as its preset.
const PRESETS = [
  'roundRect', 'ellipse', 'triangle', 'rtTriangle', 'parallelogram', 'trapezoid', 'diamond', 'pentagon', 'hexagon',
  'octagon', 'plus', 'donut', 'noSmoking', 'blockArc', 'heart', 'lightningBolt', 'sun', 'moon',
  'smileyFace', 'cloud', 'can', 'cube', 'rightArrow', 'leftRightArrow', 'chevron', 'homePlate', 'star5',
  'star8', 'star24', 'wave', 'frame', 'foldedCorner', 'teardrop', 'wedgeRectCallout', 'flowChartDocument', 'flowChartMagneticDisk',
];

// A small picture: a 48 × 32 PNG, blue to orange.
const png = () => rgbPng(48, 32, (x) => [Math.round((255 * x) / 48), 120, Math.round(255 - (255 * x) / 48)]);

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" ' +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:xlink="http://www.w3.org/1999/xlink"';

const notes = (text) => `<presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm"><draw:text-box><text:p>${text}</text:p></draw:text-box></draw:frame></presentation:notes>`;
const cell = (v) => (typeof v === 'number' ? `<table:table-cell office:value-type="float" office:value="${v}"><text:p>${v}</text:p></table:table-cell>` : `<table:table-cell office:value-type="string"><text:p>${v}</text:p></table:table-cell>`);

const deck = () => `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic" fo:color="#c00000"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1">
   <draw:frame presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>분기 <text:span text:style-name="B">실적</text:span> <text:span text:style-name="I">보고</text:span></text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="2cm" svg:y="6cm" svg:width="24cm" svg:height="6cm"><draw:text-box><text:p>매출이 늘었습니다</text:p><text:p>비용은 줄었습니다</text:p></draw:text-box></draw:frame>
   ${notes('첫 장 발표 메모')}
  </draw:page>
  <draw:page draw:name="page2">
${PRESETS.map((p, i) => `   <draw:custom-shape draw:name="${p}" svg:x="${1 + (i % 9) * 2.9}cm" svg:y="${1 + Math.floor(i / 9) * 3.2}cm" svg:width="2.4cm" svg:height="2.4cm"><draw:enhanced-geometry draw:type="ooxml-${p}"/></draw:custom-shape>`).join('\n')}
   ${notes('도형 서른여섯 가지')}
  </draw:page>
  <draw:page draw:name="page3">
   <draw:frame svg:x="1cm" svg:y="1cm" svg:width="12cm" svg:height="8cm"><draw:object>
    <office:document office:mimetype="application/vnd.oasis.opendocument.chart" office:version="1.3"><office:body><office:chart>
     <chart:chart chart:class="chart:bar" svg:width="12cm" svg:height="8cm">
      <chart:title><text:p>지역별 매출</text:p></chart:title>
      <chart:legend chart:legend-position="end"/>
      <chart:plot-area chart:data-source-has-labels="both" chart:series-source="columns" table:cell-range-address="local-table.$A$1:.$C$4">
       <chart:axis chart:dimension="x" chart:name="primary-x"><chart:categories table:cell-range-address="local-table.$A$2:.$A$4"/></chart:axis>
       <chart:axis chart:dimension="y" chart:name="primary-y"/>
       <chart:series chart:values-cell-range-address="local-table.$B$2:.$B$4" chart:label-cell-address="local-table.$B$1"/>
       <chart:series chart:values-cell-range-address="local-table.$C$2:.$C$4" chart:label-cell-address="local-table.$C$1"/>
      </chart:plot-area>
      <table:table table:name="local-table">
       <table:table-header-columns><table:table-column/></table:table-header-columns>
       <table:table-columns><table:table-column table:number-columns-repeated="2"/></table:table-columns>
       <table:table-header-rows><table:table-row>${['', '2025', '2026'].map(cell).join('')}</table:table-row></table:table-header-rows>
       <table:table-rows>
${[['서울', 120, 150], ['부산', 80, 95], ['대구', 60, 70]].map((r) => `        <table:table-row>${r.map(cell).join('')}</table:table-row>`).join('\n')}
       </table:table-rows>
      </table:table>
     </chart:chart>
    </office:chart></office:body></office:document>
   </draw:object></draw:frame>
   <draw:frame svg:x="14cm" svg:y="1cm" svg:width="12cm" svg:height="3cm"><table:table><table:table-column table:number-columns-repeated="2"/>
    <table:table-row><table:table-cell><text:p>지역</text:p></table:table-cell><table:table-cell><text:p>목표</text:p></table:table-cell></table:table-row>
    <table:table-row><table:table-cell><text:p>서울</text:p></table:table-cell><table:table-cell><text:p>160</text:p></table:table-cell></table:table-row>
   </table:table></draw:frame>
   <draw:frame svg:x="14cm" svg:y="5cm" svg:width="6cm" svg:height="4cm"><draw:image><office:binary-data>${png().toString('base64')}</office:binary-data></draw:image></draw:frame>
   ${notes('차트와 표를 설명합니다')}
  </draw:page>
 </office:presentation></office:body>
</office:document>
`;

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const slideShows = (road, win, text) =>
  road.until(win, `the slide showing ${JSON.stringify(text)}`, `${EDITOR}
    return [...root.querySelectorAll('#slide-svg g.slide-object')].some((g) => {
      const box = g.getBoundingClientRect();
      return g.textContent.includes(${JSON.stringify(text)}) && box.width > 0 && box.height > 0;
    })`, 120000);


const readAll = (road, win) => handle(road, win, 'return h.call("doc.read", { all: true })');
const onSlide = async (road, win, index) => {
  await road.until(win, `slide ${index + 1} on the canvas`, `${EDITOR}
    return root.querySelector('.sl-thumb[aria-selected="true"] .sl-thumb-no')?.textContent === ${JSON.stringify(String(index + 1))}
      && !!root.querySelector('#slide-svg')`, 60000);
};

// Every paragraph's text of the content part of an ODP, page by page, and its notes.
const ODP_PAGES = `
import sys, zipfile, re, json
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
pages = []
for page in re.findall(r'<draw:page\\b.*?</draw:page>', xml, re.S):
    notes = ''.join(re.findall(r'<presentation:notes\\b.*?</presentation:notes>', page, re.S))
    body = page.replace(notes, '')
    text = lambda s: [re.sub(r'<[^>]+>', '', p) for p in re.findall(r'<text:p\\b[^>]*>.*?</text:p>', s, re.S)]
    pages.append({'text': text(body), 'notes': text(notes), 'tables': len(re.findall(r'<table:table[\\s>]', body)),
                  'shapes': re.findall(r'draw:type="([^"]+)"', body), 'objects': len(re.findall(r'<draw:object\\b', body)),
                  'connectors': len(re.findall(r'<draw:(?:connector|line)\\b', body)),
                  'pictures': len([h for h in re.findall(r'<draw:image\\b[^>]*xlink:href="([^"]+)"', body) if 'TablePreview' not in h and 'ObjectReplacements' not in h])})
print(json.dumps(pages, ensure_ascii=False))
`;
// The deck's one picture, as base64.
const MEDIA = `
import sys, zipfile, base64
z = zipfile.ZipFile(sys.argv[1])
print(base64.b64encode(z.read([n for n in z.namelist() if n.startswith('ppt/media/')][0])).decode())
`;
const RUNS = `
import sys, zipfile, re, json
z = zipfile.ZipFile(sys.argv[1])
xml = z.read('ppt/slides/slide1.xml').decode('utf-8')
print(json.dumps([[m.group(1), m.group(2)] for m in re.finditer(r'<a:r><a:rPr([^>]*)>.*?<a:t>([^<]*)</a:t></a:r>', xml, re.S)], ensure_ascii=False))
`;

test('deck.pptx (LibreOffice): presets, a chart, a table, a picture and notes drawn; a word, a star, a table, a chart, a connector, a picture and notes added with real events, saved in place, LibreOffice reads it and prints it with its notes', async (t) => {
  await withProgram(t, 'present-edit', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, '분기 실적 보고');
    // Every text the status line holds when the page first hears of it (as a screen reader does).
    await road.eval(main, `${EDITOR}
      const status = root.querySelector('.sl-status');
      window.__statusHeard = [];
      new MutationObserver(() => window.__statusHeard.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
      return true`);
    const read = await readAll(road, main);
    assert.equal(read.slideCount, 3);
    assert.deepEqual(read.slides.map((s) => s.notes), ['첫 장 발표 메모', '도형 서른여섯 가지', '차트와 표를 설명합니다']);
    assert.deepEqual(read.slides[1].shapes.map((s) => s.geometry).sort(), [...PRESETS].sort());
    assert.deepEqual(read.slides[2].shapes.map((s) => s.kind).sort(), ['chart', 'picture', 'table']);

    // Each slide drawn, its screenshot kept beside LibreOffice's image of the same slide.
    fs.mkdirSync(SHOTS, { recursive: true });
    const pdf = office.convert(home, p.doc, 'pdf');
    execFileSync('pdftoppm', ['-r', '50', '-png', pdf, path.join(SHOTS, 'libreoffice-slide')]);
    await road.eval(main, `${EDITOR} root.querySelector('.sl-app').focus(); return true`);
    for (let i = 0; i < 3; i++) {
      if (i) await road.keys(main, [{ key: 'Page_Down' }]);
      await onSlide(road, main, i);
      await road.shot(main, path.join(SHOTS, `kova-slide-${i + 1}.png`));
    }
    // On the second slide every preset has its own outline (none fell back to a rectangle).
    await road.keys(main, [{ key: 'Page_Up' }]);
    await onSlide(road, main, 1);
    const outlines = await road.eval(main, `${EDITOR}
      return [...root.querySelectorAll('#slide-svg g.slide-object')].map((g) => [...g.querySelectorAll('path')].map((x) => x.getAttribute('d')).join(' '))`);
    assert.equal(outlines.length, PRESETS.length);
    assert.equal(new Set(outlines).size, PRESETS.length, 'every preset draws a different outline');
    assert.ok(outlines.every((d) => !/NaN/.test(d) && !/^M0,0 L[\d.]+,0 L[\d.]+,[\d.]+ L0,[\d.]+ Z$/.test(d)), 'no preset drawn as a plain rectangle');
    // On the third the chart shows its columns, categories and title from the saved values.
    await road.keys(main, [{ key: 'Page_Down' }]);
    await onSlide(road, main, 2);
    const chart = await road.eval(main, `${EDITOR}
      const g = [...root.querySelectorAll('#slide-svg g.slide-object')].find((x) => x.textContent.includes('지역별 매출'));
      if (!g) return null;
      const bars = [...g.querySelectorAll('rect')].filter((r) => r.getAttribute('fill') && r.getAttribute('fill') !== 'transparent' && r.getAttribute('height') > 1 && r.getAttribute('width') > 4);
      const wide = [...g.querySelectorAll('rect')].filter((r) => Number(r.getAttribute('width')) > 100).map((r) => r.getAttribute('fill'));
      return { text: g.textContent, bars: bars.map((r) => Math.round(Number(r.getAttribute('height')))), wide, image: !!root.querySelector('#slide-svg image') }`);
    assert.ok(chart, 'the chart is drawn');
    for (const word of ['서울', '부산', '대구', '2025', '2026']) assert.ok(chart.text.includes(word), `${word} in the chart`);
    // Six columns plus two legend keys; the tallest column (150) is the second series' first.
    assert.ok(chart.bars.length >= 6, JSON.stringify(chart.bars));
    // LibreOffice's grey plot area behind the columns.
    assert.ok(chart.wide.some((fill) => /^#([0-9a-f]{2})\1\1$/i.test(fill) && !/^#ffffff$/i.test(fill)), JSON.stringify(chart.wide));
    assert.ok(chart.image, 'the picture is drawn');
    // The third slide's thumbnail shows the deck's picture, byte for byte.
    const thumbPicture = await road.eval(main, `${EDITOR}
      const image = root.querySelector('.sl-thumb[data-index="2"] .sl-thumb-frame svg image');
      if (!image) return null;
      const bytes = new Uint8Array(await (await fetch(image.getAttribute('href'))).arrayBuffer());
      let text = '';
      for (const b of bytes) text += String.fromCharCode(b);
      return btoa(text)`);
    assert.ok(thumbPicture, 'a picture in the third thumbnail');
    assert.equal(thumbPicture, python(MEDIA, [p.doc]).trim());

    // The title: a click selects it, F2 edits it, the word goes at its end, Ctrl+Enter commits.
    await road.keys(main, [{ key: 'Page_Up' }, { key: 'Page_Up' }]);
    await onSlide(road, main, 0);
    const titleId = read.slides[0].shapes.find((s) => s.text === '분기 실적 보고').id;
    await clickObject(road, main, titleId);
    await road.until(main, 'the title selected', `${EDITOR} return !!root.querySelector('#selection-layer [data-handle]')`, 30000);
    await road.keys(main, [{ key: 'F2' }]);
    await road.until(main, 'the text editor', `${EDITOR} return !!root.querySelector('textarea.sl-text-editor')`, 60000);
    await road.keys(main, [{ key: 'End', ctrl: true }], ' road');
    await road.keys(main, [{ key: 'Return', ctrl: true }]);
    await slideShows(road, main, '분기 실적 보고 road');

    // On the third slide, from the Insert tab: a five-pointed star from the shape gallery, then a table.
    await road.keys(main, [{ key: 'Page_Down' }, { key: 'Page_Down' }]);
    await onSlide(road, main, 2);
    await clickIn(road, main, 'the Insert tab', '[data-tab="insert"]');
    // The Home tab has a shape button too: the next click waits for the Insert tab's ribbon.
    await road.until(main, 'the Insert tab shown', `${EDITOR} return root.querySelector('.sl-ribbon')?.getAttribute('data-tab') === 'insert'`, 30000);
    await clickIn(road, main, 'the shape button', '.sl-ribbon button[data-action="add-shape"]');
    await road.until(main, 'the shape gallery', `${EDITOR} return !!root.querySelector('.sl-gallery')`, 30000);
    await clickIn(road, main, 'the star in the gallery', '.sl-gallery button[data-geometry="star5"]');
    await waitFor('the star on slide 3', async () => (await readAll(road, main)).slides[2].shapes.some((s) => s.geometry === 'star5'), { timeout: 60000 });
    await clickIn(road, main, 'the table button', '.sl-ribbon button[data-action="add-table"]');
    await waitFor('a second table on slide 3', async () => (await readAll(road, main)).slides[2].shapes.filter((s) => s.kind === 'table').length === 2, { timeout: 60000 });
    // A chart and a connector line, from the same tab.
    await clickIn(road, main, 'the chart button', '.sl-ribbon button[data-action="add-chart"]');
    await waitFor('a second chart on slide 3', async () => (await readAll(road, main)).slides[2].shapes.filter((s) => s.kind === 'chart').length === 2, { timeout: 60000 });
    await slideShows(road, main, '차트 제목');
    await clickIn(road, main, 'the connector button', '.sl-ribbon button[data-action="add-connector"]');
    await waitFor('a connector on slide 3', async () => (await readAll(road, main)).slides[2].shapes.some((s) => s.kind === 'connector'), { timeout: 60000 });
    // A picture through the program's own file dialog.
    fs.writeFileSync(path.join(p.dialogs, 'open-answer'), `${p.picture}\n`);
    await clickIn(road, main, 'the picture button', '.sl-ribbon button[data-action="add-picture"]');
    await waitFor('a second picture on slide 3', async () => (await readAll(road, main)).slides[2].shapes.filter((s) => s.kind === 'picture').length === 2, { timeout: 60000 });
    await road.shot(main, path.join(SHOTS, 'kova-slide-3-edited.png'));
    // Each inserted object has a place of its own (no two share a corner or a centre) and is clicked
    // where it shows: none lies hidden under the ones inserted after it.
    const added = (await readAll(road, main)).slides[2].shapes.filter((s) => !read.slides[2].shapes.some((o) => o.id === s.id));
    assert.equal(added.length, 5, JSON.stringify(added.map((s) => s.kind)));
    const rect = ({ kind, x, y, w, h }) => ({ kind, x, y, w, h });
    const samePlace = (a, b) => (Math.abs(a.x - b.x) < 1 && Math.abs(a.y - b.y) < 1)
      || (Math.abs(a.x + a.w / 2 - b.x - b.w / 2) < 1 && Math.abs(a.y + a.h / 2 - b.y - b.h / 2) < 1);
    added.forEach((a, i) => added.slice(i + 1).forEach((b) => assert.ok(!samePlace(a, b), JSON.stringify([rect(a), rect(b)]))));
    for (const s of added) {
      await clickObject(road, main, s.id);
      await waitFor(`the ${s.kind} selected by a click`, async () => (await handle(road, main, 'return h.getSelection()'))?.shapeIds?.join() === s.id, { timeout: 60000 });
    }

    // The notes box: a click in it, the words typed at the end, Escape hands the keyboard back.
    await clickIn(road, main, 'the notes box', 'textarea.sl-notes');
    await road.keys(main, [{ key: 'End', ctrl: true }], ' 수정함');
    await road.keys(main, [{ key: 'Escape' }]);
    await waitFor('the notes stored', async () => (await readAll(road, main)).slides[2].notes === '차트와 표를 설명합니다 수정함', { timeout: 60000 });
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: 60000 });

    await saveDeck(road, main);

    // The title's runs keep their own formats, the new word in the last run's.
    const runs = JSON.parse(python(RUNS, [p.doc]));
    const bold = runs.find(([, text]) => text === '실적');
    assert.ok(bold && / b="1"/.test(bold[0]), JSON.stringify(runs));
    assert.ok(runs.some(([props, text]) => text.endsWith('보고 road') && / i="1"/.test(props)), JSON.stringify(runs));
    // LibreOffice reads the saved deck: every slide's text, the star, both tables, the chart and the notes.
    const pages = JSON.parse(python(ODP_PAGES, [office.convert(home, p.doc, 'odp')]));
    assert.equal(pages.length, 3);
    assert.deepEqual(pages[0].text, ['분기 실적 보고 road', '매출이 늘었습니다', '비용은 줄었습니다']);
    assert.equal(pages[1].shapes.length, PRESETS.length);
    assert.ok(pages[2].shapes.some((s) => /star5$/.test(s)), JSON.stringify(pages[2].shapes));
    assert.equal(pages[2].tables, 2);
    assert.equal(pages[2].objects, 2, 'the chart is kept and the new one written');
    assert.equal(pages[2].connectors, 1, 'the connector');
    assert.deepEqual(pages.map((pg) => pg.notes.join('\n')), ['첫 장 발표 메모', '도형 서른여섯 가지', '차트와 표를 설명합니다 수정함']);
    assert.equal(pages[2].pictures, 2, 'the picture is kept and the new one written');
    // Its PDF, with the notes pages after the slides: every slide's text and both charts' words
    // (pdftotext may space a word's syllables apart), both pictures on the third slide, every note.
    const printedPdf = office.convert(home, p.doc, 'pdf:impress_pdf_Export:{"ExportNotesPages":{"type":"boolean","value":"true"}}');
    const pageText = (n) => execFileSync('pdftotext', ['-f', String(n), '-l', String(n), printedPdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, '');
    const printed = [1, 2, 3].map(pageText).join('');
    for (const word of ['분기 실적 보고 road', '매출이 늘었습니다', '비용은 줄었습니다', '지역별 매출', '차트 제목', '1분기', '계열 2', '지역', '목표']) {
      assert.ok(printed.includes(word.replace(/\s+/g, '')), `${word} in the PDF: ${printed}`);
    }
    const images = execFileSync('pdfimages', ['-list', '-f', '3', '-l', '3', printedPdf], { encoding: 'utf8' }).trim().split('\n').slice(2);
    assert.equal(images.length, 2, `both pictures on the third page: ${images.join('\n')}`);
    ['첫 장 발표 메모', '도형 서른여섯 가지', '차트와 표를 설명합니다 수정함'].forEach((note, i) => {
      assert.ok(pageText(4 + i).includes(note.replace(/\s+/g, '')), `${note} on notes page ${i + 1}: ${pageText(4 + i)}`);
    });

    // The status line never held Korean (autosave, insertions, the save).
    const heard = await road.eval(main, 'return window.__statusHeard');
    assert.ok(heard.length > 0, 'the status line spoke');
    assert.deepEqual(heard.filter((text) => /[\uAC00-\uD7A3]/.test(text)), [], JSON.stringify(heard));
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = officeDeck(office, home, deck());
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      const picture = path.join(home.root, 'green.png');
      fs.writeFileSync(picture, rgbPng(40, 30, (x, y) => [30, 150 + y * 2, 60 + x]));
      return { doc, dialogs, picture };
    },
  });
});
