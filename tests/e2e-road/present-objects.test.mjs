// A deck written by LibreOffice (two overlapping boxes, a picture, a table and a text box of three
// lines), opened from the command line in the presentation editor and worked on with real clicks and
// keys only: a box filled, outlined, turned a quarter and brought to the front, then grouped with the
// other (a Shift+click adds it to the selection); the picture flipped, replaced through the program's
// file dialog and cropped from the left; the table given a row and a column, two cells of its
// first row merged (a click and a Shift+click pick them) and a cell filled; the text box's lines
// bulleted, spaced by one and a half and sent to the back. Ctrl+S saves in place; the saved slide holds
// each change and LibreOffice reads the fill, outline, turn, group, crop, mirror, table, list and spacing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { officeFor, handle, python } from './lib/office-fixtures.mjs';
import { rgbPng } from './lib/png.mjs';
import { SLIDES, button, cellPoint, clickObject, officeDeck, officeOdp, pick, readSlide, revision, saveDeck, selected, slideShows, tab } from './lib/slides.mjs';

const office = officeFor('present-objects');

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" ' +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"';
// An 80 × 40 picture: a blue left half and an orange right half, so a crop from the left shows.
const picture = () => rgbPng(80, 40, (x) => (x < 40 ? [40, 90, 200] : [240, 150, 30]));
const cell = (text) => `<table:table-cell><text:p>${text}</text:p></table:table-cell>`;
const deck = () => `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="page1">
   <draw:custom-shape draw:name="가" svg:x="2cm" svg:y="2cm" svg:width="5cm" svg:height="3cm"><text:p>가</text:p><draw:enhanced-geometry draw:type="ooxml-rect"/></draw:custom-shape>
   <draw:custom-shape draw:name="나" svg:x="5cm" svg:y="3.5cm" svg:width="5cm" svg:height="3cm"><text:p>나</text:p><draw:enhanced-geometry draw:type="ooxml-rect"/></draw:custom-shape>
   <draw:frame svg:x="13cm" svg:y="1.5cm" svg:width="8cm" svg:height="4cm"><draw:image><office:binary-data>${picture().toString('base64')}</office:binary-data></draw:image></draw:frame>
   <draw:frame svg:x="13cm" svg:y="7.5cm" svg:width="12cm" svg:height="2cm"><table:table><table:table-column table:number-columns-repeated="2"/>
    <table:table-row>${cell('지역')}${cell('목표')}</table:table-row><table:table-row>${cell('서울')}${cell('160')}</table:table-row>
   </table:table></draw:frame>
   <draw:frame svg:x="2cm" svg:y="9cm" svg:width="9cm" svg:height="4cm"><draw:text-box><text:p>하나</text:p><text:p>둘</text:p><text:p>셋</text:p></draw:text-box></draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document>
`;

const slide = (road, win) => readSlide(road, win, 0);
const change = (road, win, what, fn) => waitFor(what, async () => fn(await slide(road, win)), { timeout: 60000 });

// The saved slide: the boxes' fill, outline and turn and their group, the picture's crop, the table's
// grid and merged cells and fills, the text box's bullets.
const SAVED = `
import sys, zipfile, re, json, base64
z = zipfile.ZipFile(sys.argv[1])
xml = z.read('ppt/slides/slide1.xml').decode('utf-8')
group = re.search(r'<p:grpSp\\b.*</p:grpSp>', xml, re.S)
box = re.search(r'<p:sp>(?:(?!</p:sp>).)*<a:t>가</a:t>.*?</p:sp>', xml, re.S).group(0)
tbl = re.search(r'<a:tbl>.*</a:tbl>', xml, re.S).group(0)
lines = re.search(r'<p:sp>(?:(?!</p:sp>).)*<a:t>하나</a:t>.*?</p:sp>', xml, re.S).group(0)
print(json.dumps({
  'group': bool(group) and '<a:t>가</a:t>' in group.group(0) and '<a:t>나</a:t>' in group.group(0),
  'order': [t for t in re.findall(r'<a:t>(가|나)</a:t>', group.group(0) if group else '')],
  'fill': re.findall(r'<a:solidFill><a:srgbClr val="([0-9A-F]{6})"', re.sub(r'<a:ln\\b.*?</a:ln>', '', re.sub(r'<p:txBody>.*</p:txBody>', '', box, flags=re.S), flags=re.S)),
  'line': re.findall(r'<a:ln\\b[^>]*>\\s*<a:solidFill><a:srgbClr val="([0-9A-F]{6})"', box),
  'rot': re.findall(r'<a:xfrm[^>]*\\brot="(\\d+)"', box),
  'crop': re.findall(r'<a:srcRect([^/]*)/>', xml),
  'grid': len(re.findall(r'<a:gridCol\\b', tbl)), 'rows': len(re.findall(r'<a:tr\\b', tbl)),
  'tableRight': (lambda f: int(re.search(r'<a:off x="(\\d+)"', f).group(1)) + int(re.search(r'<a:ext cx="(\\d+)"', f).group(1)))(re.search(r'<p:graphicFrame\\b.*?</p:graphicFrame>', xml, re.S).group(0)),
  'slideWidth': int(re.search(r'<p:sldSz cx="(\\d+)"', z.read('ppt/presentation.xml').decode('utf-8')).group(1)),
  'span': re.findall(r'<a:tc gridSpan="(\\d+)"', tbl), 'hMerge': len(re.findall(r'<a:tc hMerge="1"', tbl)),
  'cellFills': re.findall(r'<a:tcPr[^>]*>(?:(?!</a:tcPr>).)*<a:solidFill><a:srgbClr val="([0-9A-F]{6})"', tbl, re.S),
  'bullets': len(re.findall(r'<a:buChar\\b', lines)), 'spacing': re.findall(r'<a:lnSpc><a:spcPct val="(\\d+)"', lines),
  'first': re.search(r'<p:spTree>.*?<p:(?:sp|pic|grpSp|graphicFrame)\\b.*?<a:t>([^<]*)</a:t>', xml, re.S).group(1),
  'flipped': bool(re.search(r'<p:pic>.*?<a:xfrm[^>]*flipH="1"', xml, re.S)),
  'media': [base64.b64encode(z.read(n)).decode() for n in z.namelist() if n.startswith('ppt/media/')],
}, ensure_ascii=False))
`;
// What LibreOffice reads (converted to ODP): per shape with text its graphic style's fill and stroke and
// its turn, the group, the picture's clip, the table's rows, columns and spans, and the lists.
const ODP = `
import sys, zipfile, re, json
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
styles = {m.group(1): dict(re.findall(r'([a-z]+:[a-z-]+)="([^"]*)"', m.group(2))) for m in re.finditer(r'<style:style style:name="([^"]+)"[^>]*>(.*?)</style:style>', xml, re.S)}
page = re.search(r'<draw:page\\b.*?</draw:page>', xml, re.S).group(0)
shapes = {}
for m in re.finditer(r'<draw:custom-shape\\b([^>]*)>(.*?)</draw:custom-shape>', page, re.S):
    a = dict(re.findall(r'([a-z]+:[a-z-]+)="([^"]*)"', m.group(1)))
    text = re.sub(r'<[^>]+>', '', ''.join(re.findall(r'<text:p\\b.*?</text:p>', m.group(2), re.S)))
    s = styles.get(a.get('draw:style-name'), {})
    shapes[text] = {'fill': s.get('draw:fill-color'), 'stroke': s.get('svg:stroke-color'), 'transform': a.get('draw:transform', '')}
group = re.search(r'<draw:g\\b.*?</draw:g>', page, re.S)
image = re.search(r'<draw:frame\\b([^>]*)>\\s*<draw:image\\b', page)
clip = styles.get(dict(re.findall(r'([a-z]+:[a-z-]+)="([^"]*)"', image.group(1))).get('draw:style-name'), {}).get('fo:clip') if image else None
table = re.search(r'<table:table\\b.*?</table:table>', page, re.S).group(0)
print(json.dumps({'shapes': shapes, 'group': [re.sub(r'<[^>]+>', '', t) for t in re.findall(r'<text:p\\b.*?</text:p>', group.group(0), re.S)] if group else [], 'clip': clip,
  'rows': len(re.findall(r'<table:table-row\\b', table)), 'spans': re.findall(r'table:number-columns-spanned="(\\d+)"', table),
  'lists': [re.sub(r'<[^>]+>', '', p) for l in re.findall(r'<text:list\\b.*?</text:list>', page, re.S) for p in re.findall(r'<text:p\\b.*?</text:p>', l, re.S)],
  'heights': [styles.get(n, {}).get('fo:line-height') for l in re.findall(r'<text:list\\b.*?</text:list>', page, re.S) for n in re.findall(r'<text:p\\b[^>]*text:style-name="([^"]+)"', l)],
  'mirror': styles.get(dict(re.findall(r'([a-z]+:[a-z-]+)="([^"]*)"', image.group(1))).get('draw:style-name'), {}).get('style:mirror') if image else None}, ensure_ascii=False))
`;

test('deck.pptx (LibreOffice): a box filled, outlined, turned, brought forward and grouped, a picture cropped, a table grown, merged and filled, lines bulleted — with clicks and keys; LibreOffice reads it all', async (t) => {
  await withProgram(t, 'present-objects', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, '하나');
    const start = await slide(road, main);
    const by = (s, text) => s.shapes.find((x) => x.text === text);
    const [ga, na, lines] = ['가', '나', '하나\n둘\n셋'].map((text) => by(start, text));
    const pic = start.shapes.find((x) => x.kind === 'picture');
    const table = start.shapes.find((x) => x.kind === 'table');
    assert.ok(ga && na && lines && pic && table, JSON.stringify(start.shapes.map((s) => [s.kind, s.text])));
    assert.deepEqual(start.shapeOrder.slice(0, 2), [ga.id, na.id]);

    // The first box: filled orange, outlined dark red, turned a quarter, brought in front of the other.
    await clickObject(road, main, ga.id);
    await selected(road, main, [ga.id]);
    await tab(road, main, 'format');
    await button(road, main, 'shape-fill');
    await pick(road, main, '#FFC000');
    await change(road, main, 'the box filled', (s) => by(s, '가').fillColor?.toUpperCase() === '#FFC000');
    await button(road, main, 'shape-line');
    await pick(road, main, '#C00000');
    await change(road, main, 'the box outlined', (s) => by(s, '가').shapeStyle.stroke?.color?.toUpperCase() === '#C00000');
    await button(road, main, 'rotate-right');
    await change(road, main, 'the box turned', (s) => by(s, '가').rotation === 90);
    await button(road, main, 'bring-to-front');
    await change(road, main, 'the box in front', (s) => s.shapeOrder.indexOf(ga.id) > s.shapeOrder.indexOf(na.id));
    // Shift+click adds the other box; the two become one group.
    await clickObject(road, main, na.id, { shift: true });
    await selected(road, main, [ga.id, na.id]);
    await button(road, main, 'group');
    const grouped = await change(road, main, 'the boxes grouped', (s) => s.shapes.find((x) => x.kind === 'group'));
    assert.deepEqual(grouped.children.map((c) => c.text), ['나', '가'], 'the group keeps the new order');

    // The picture, selected by a click.
    await clickObject(road, main, pic.id);
    await selected(road, main, [pic.id]);
    // Flipped, another picture put in its place through the program's own file dialog, then cropped by a
    // fifth from the left in the crop box, Enter applying it.
    await button(road, main, 'flip-horizontal');
    await change(road, main, 'the picture flipped', (s) => s.shapes.find((o) => o.id === pic.id).flipH === true);
    fs.writeFileSync(path.join(p.dialogs, 'open-answer'), `${p.green}\n`);
    await button(road, main, 'replace-picture');
    await change(road, main, 'the picture replaced', (s) => s.shapes.find((o) => o.id === pic.id).mediaPath !== pic.mediaPath);
    await button(road, main, 'crop-picture');
    await road.until(main, 'the crop box', `${SLIDES}
      const input = root.querySelector('.sl-crop input[name="l"]');
      return input && document.activeElement === input`, 30000);
    await road.keys(main, [{ key: 'a', ctrl: true }], '20');
    await road.keys(main, [{ key: 'Return' }]);
    await change(road, main, 'the picture cropped', (s) => {
      const x = s.shapes.find((o) => o.id === pic.id);
      return Math.abs(x.w - pic.w * 0.8) < 0.5 && Math.abs(x.x - (pic.x + pic.w * 0.2)) < 0.5;
    });
    // The table: a row and a column added, the first row's first two cells merged, the last cell filled.
    await clickObject(road, main, table.id);
    await selected(road, main, [table.id]);
    await tab(road, main, 'insert');
    await button(road, main, 'table-add-row');
    await change(road, main, 'a third row', (s) => s.shapes.find((o) => o.id === table.id).rows.length === 3);
    // A third column as wide as the others would end past the slide's right edge: the columns share
    // the room up to the edge instead.
    await button(road, main, 'table-add-column');
    const grown = await change(road, main, 'a third column', (s) => {
      const x = s.shapes.find((o) => o.id === table.id);
      return x.columns.length === 3 && x;
    });
    const { canvas } = await handle(road, main, 'return h.info()');
    assert.ok(table.x + table.w * 1.5 > canvas.width + 10, `the fixture's table would pass the edge: ${JSON.stringify([table.x, table.w, canvas])}`);
    assert.ok(Math.abs(grown.x + grown.w - canvas.width) < 1, `the table ends at the slide's edge: ${JSON.stringify([grown.x, grown.w, canvas])}`);
    assert.ok(Math.abs(grown.columns.reduce((a, b) => a + b, 0) - grown.w) < 1 && grown.columns.every((w) => Math.abs(w - grown.w / 3) < 1), JSON.stringify(grown.columns));
    const [x0, y0] = await cellPoint(road, main, grown, 0, 0);
    const [x1, y1] = await cellPoint(road, main, grown, 0, 1);
    await road.click(main, x0, y0);
    await road.click(main, x1, y1, 1, { shift: true });
    await road.until(main, 'two cells picked', `${SLIDES} return !!root.querySelector('#selection-layer [data-cells="0,0,0,1"]')`, 30000);
    const merging = await revision(road, main);
    await button(road, main, 'table-merge');
    await waitFor('two cells merged', async () => (await revision(road, main)) === merging + 1, { timeout: 60000 });
    const [x2, y2] = await cellPoint(road, main, grown, 2, 2);
    await road.click(main, x2, y2);
    await button(road, main, 'table-cell-fill');
    await pick(road, main, '#92D050');
    await change(road, main, 'the last cell filled', (s) => s.shapes.find((o) => o.id === table.id).tableCells[2][2].fill?.toUpperCase() === '#92D050');

    // The text box's three lines bulleted from the Home tab.
    await clickObject(road, main, lines.id);
    await selected(road, main, [lines.id]);
    await tab(road, main, 'home');
    const bulleting = await revision(road, main);
    await button(road, main, 'bullets');
    await waitFor('the lines bulleted', async () => (await revision(road, main)) === bulleting + 1, { timeout: 60000 });
    await button(road, main, 'line-spacing');
    await pick(road, main, '150');
    await waitFor('the lines spaced', async () => (await revision(road, main)) === bulleting + 2, { timeout: 60000 });
    await tab(road, main, 'format');
    await button(road, main, 'send-to-back');
    await change(road, main, 'the text box at the back', (s) => s.shapeOrder[0] === lines.id);
    fs.mkdirSync(path.join(OUT, 'present-objects'), { recursive: true });
    await road.shot(main, path.join(OUT, 'present-objects', 'edited-slide.png'));

    await saveDeck(road, main);

    const out = JSON.parse(python(SAVED, [p.doc]));
    assert.ok(out.group, JSON.stringify(out));
    assert.deepEqual(out.order, ['나', '가']);
    assert.deepEqual(out.fill, ['FFC000'], JSON.stringify(out));
    assert.deepEqual(out.line, ['C00000'], JSON.stringify(out));
    assert.deepEqual(out.rot, ['5400000']);
    assert.equal(out.crop.length, 1);
    assert.match(out.crop[0], /l="20000"/);
    assert.equal(out.grid, 3);
    assert.ok(out.tableRight <= out.slideWidth, `the table on the slide: ${out.tableRight} of ${out.slideWidth}`);
    assert.equal(out.rows, 3);
    assert.deepEqual(out.span, ['2']);
    assert.equal(out.hMerge, 1);
    assert.deepEqual(out.cellFills, ['92D050']);
    assert.equal(out.bullets, 3);
    assert.deepEqual(out.spacing, ['150000', '150000', '150000']);
    assert.equal(out.first, '하나', 'the text box drawn first');
    assert.ok(out.flipped, 'the picture flipped');
    assert.ok(out.media.includes(fs.readFileSync(p.green).toString('base64')), 'the new picture saved');

    const odp = officeOdp(office, home, ODP, p.doc);
    assert.equal(odp.shapes['가']?.fill?.toLowerCase(), '#ffc000', JSON.stringify(odp.shapes));
    assert.equal(odp.shapes['가']?.stroke?.toLowerCase(), '#c00000');
    assert.match(odp.shapes['가']?.transform ?? '', /rotate/);
    assert.doesNotMatch(odp.shapes['나']?.transform ?? '', /rotate/);
    assert.deepEqual(odp.group, ['나', '가']);
    assert.match(odp.clip ?? '', /^rect\(/, 'the crop');
    assert.equal(odp.rows, 3);
    assert.deepEqual(odp.spans, ['2']);
    assert.deepEqual(odp.lists, ['하나', '둘', '셋']);
    assert.deepEqual(odp.heights, ['150%', '150%', '150%'], JSON.stringify(odp.heights));
    assert.equal(odp.mirror, 'horizontal');
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = officeDeck(office, home, deck());
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      const green = path.join(home.root, 'green.png');
      fs.writeFileSync(green, rgbPng(80, 40, (x, y) => [30, 150 + y, 60 + x]));
      return { doc, dialogs, green };
    },
  });
});
