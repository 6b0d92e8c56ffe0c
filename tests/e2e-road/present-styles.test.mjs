// A deck written by LibreOffice (a one-line text box, a box of three lines, a 3 × 3 table, a group of
// two boxes, an ellipse, a box hatched and a box filled with a tiled picture; a second slide on the
// blank layout), opened from the command line in the presentation editor: the hatch and the picture are
// drawn as such (their colours in a picture of the window, the picture repeated at its own size). Then, with real clicks and keys: the one-line box set in Georgia, italic
// and underlined from the Home tab; the three lines numbered; the table's middle row and last column
// deleted (a cell picked by a click each time); the group ungrouped; the ellipse deleted with the Delete
// key; the second slide given the "Title Only" layout and a new slide added with "Title, Content".
// Ctrl+S saves in place; the saved deck holds each change and LibreOffice reads the font, the italic
// and underline, the numbering, the smaller table, the shapes left, both fills and each slide's layout.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { officeFor, handle, python } from './lib/office-fixtures.mjs';
import { readPng, rgbPng } from './lib/png.mjs';
import {
  SLIDES, button, cellPoint, clickIn, clickObject, officeDeck, officeOdp, pick, readSlide, revision, saveDeck, selected, slideShows, tab,
} from './lib/slides.mjs';

const office = officeFor('present-styles');

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" ' +
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"';
const LINE = 'Quarterly 보고';
const row = (...texts) => `<table:table-row>${texts.map((t) => `<table:table-cell><text:p>${t}</text:p></table:table-cell>`).join('')}</table:table-row>`;
const box = (name, x, geometry = 'ooxml-rect') => `<draw:custom-shape draw:name="${name}" svg:x="${x}" svg:y="6cm" svg:width="4cm" svg:height="2cm"><text:p>${name}</text:p><draw:enhanced-geometry draw:type="${geometry}"/></draw:custom-shape>`;
// A 64 × 64 tile of 16-pixel red and blue squares: tiled at its own size over a 5 cm box it gives about
// twelve squares across, stretched only four.
const TILE = rgbPng(64, 64, (x, y) => ((Math.floor(x / 16) + Math.floor(y / 16)) % 2 ? [200, 40, 40] : [40, 40, 200]));
const DECK = `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:styles>
  <draw:hatch draw:name="lines" draw:style="single" draw:color="#C00000" draw:distance="0.2cm" draw:rotation="450"/>
  <draw:fill-image draw:name="tiles"><office:binary-data>${TILE.toString('base64')}</office:binary-data></draw:fill-image>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="hatched" style:family="graphic"><style:graphic-properties draw:fill="hatch" draw:fill-hatch-name="lines" draw:fill-hatch-solid="true" draw:fill-color="#FFFFFF"/></style:style>
  <style:style style:name="tiled" style:family="graphic"><style:graphic-properties draw:fill="bitmap" draw:fill-image-name="tiles" style:repeat="repeat"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1">
   <draw:frame svg:x="1cm" svg:y="1cm" svg:width="12cm" svg:height="2cm"><draw:text-box><text:p>${LINE}</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="1cm" svg:y="4cm" svg:width="8cm" svg:height="4cm"><draw:text-box><text:p>하나</text:p><text:p>둘</text:p><text:p>셋</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="14cm" svg:y="1cm" svg:width="12cm" svg:height="3cm"><table:table><table:table-column table:number-columns-repeated="3"/>
    ${row('가', '나', '다')}${row('라', '마', '바')}${row('사', '아', '자')}
   </table:table></draw:frame>
   <draw:g>${box('왼쪽', '14cm')}${box('오른쪽', '19cm')}</draw:g>
   <draw:custom-shape draw:name="지울 것" svg:x="14cm" svg:y="10cm" svg:width="5cm" svg:height="2cm"><text:p>지울 도형</text:p><draw:enhanced-geometry draw:type="ooxml-ellipse"/></draw:custom-shape>
   <draw:custom-shape draw:style-name="hatched" svg:x="1cm" svg:y="9.5cm" svg:width="5cm" svg:height="4cm"><draw:enhanced-geometry draw:type="ooxml-rect"/></draw:custom-shape>
   <draw:custom-shape draw:style-name="tiled" svg:x="7cm" svg:y="9.5cm" svg:width="5cm" svg:height="4cm"><draw:enhanced-geometry draw:type="ooxml-rect"/></draw:custom-shape>
  </draw:page>
  <draw:page draw:name="page2"><draw:frame svg:x="2cm" svg:y="5cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>둘째 장</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body>
</office:document>
`;

// The saved deck: the one-line box's run looks, the numbered lines, the table, the shapes of the first
// slide, and each slide's layout by name, in the deck's order.
const SAVED = `
import sys, zipfile, re, json, posixpath
z = zipfile.ZipFile(sys.argv[1])
read = lambda n: z.read(n).decode('utf-8')
def target(part, rid):
    rels = read(posixpath.join(posixpath.dirname(part), '_rels', posixpath.basename(part) + '.rels'))
    t = re.search(r'<Relationship\\b[^>]*Id="%s"[^>]*Target="([^"]+)"' % rid, rels) or re.search(r'<Relationship\\b[^>]*Target="([^"]+)"[^>]*Id="%s"' % rid, rels)
    return posixpath.normpath(posixpath.join(posixpath.dirname(part), t.group(1)))
def layout(part):
    rels = read(posixpath.join(posixpath.dirname(part), '_rels', posixpath.basename(part) + '.rels'))
    t = re.search(r'<Relationship\\b[^>]*Target="([^"]*slideLayout[^"]*)"', rels).group(1)
    return re.search(r'<p:cSld name="([^"]*)"', read(posixpath.normpath(posixpath.join(posixpath.dirname(part), t)))).group(1)
slides = [target('ppt/presentation.xml', rid) for rid in re.findall(r'<p:sldId [^>]*r:id="([^"]+)"', read('ppt/presentation.xml'))]
xml = read(slides[0])
sp = lambda text: re.search(r'<p:sp>(?:(?!</p:sp>).)*<a:t>%s.*?</p:sp>' % re.escape(text), xml, re.S).group(0)
line = sp('Quarterly')
tbl = re.search(r'<a:tbl>.*</a:tbl>', xml, re.S).group(0)
print(json.dumps({
  'looks': re.findall(r'<a:rPr\\b([^>]*?)(?:/>|>(.*?)</a:rPr>)', line, re.S),
  'numbers': re.findall(r'<a:buAutoNum type="([^"]+)"', sp('하나')),
  'grid': len(re.findall(r'<a:gridCol\\b', tbl)), 'cells': [re.sub(r'<[^>]+>', '', c) for c in re.findall(r'<a:tc\\b.*?</a:tc>', tbl, re.S)],
  'groups': len(re.findall(r'<p:grpSp>', xml)), 'texts': re.findall(r'<a:t>([^<]*)</a:t>', xml),
  'layouts': [layout(s) for s in slides],
  'fills': re.findall(r'<a:(pattFill|blipFill)\\b', xml),
}, ensure_ascii=False))
`;
// What LibreOffice reads (converted to ODP): the one-line box's span looks, the lists and whether they
// number, the first table's rows, the first page's groups and texts, and each page's master (LibreOffice
// makes a master of each layout a slide uses, named after it).
const ODP = `
import sys, zipfile, re, json
z = zipfile.ZipFile(sys.argv[1])
xml = z.read('content.xml').decode('utf-8')
styles = {m.group(1): dict(re.findall(r'([a-z]+:[a-z-]+)="([^"]*)"', m.group(2))) for m in re.finditer(r'<style:style style:name="([^"]+)"[^>]*>(.*?)</style:style>', xml, re.S)}
lists = {m.group(1): 'number' if '<text:list-level-style-number' in m.group(2).split('</text:list-level-style')[0] else 'other' for m in re.finditer(r'<text:list-style style:name="([^"]+)"[^>]*>(.*?)</text:list-style>', xml, re.S)}
pages = re.findall(r'<draw:page\\b.*?</draw:page>', xml, re.S)
first = pages[0]
decode = lambda name: re.sub(r'_([0-9a-fA-F]{2})_', lambda m: chr(int(m.group(1), 16)), name)
text = lambda s: re.sub(r'<[^>]+>', '', s)
table = re.search(r'<table:table\\b.*?</table:table>', first, re.S).group(0)
print(json.dumps({
  'spans': [[text(m.group(2)), styles.get(m.group(1), {})] for m in re.finditer(r'<text:span text:style-name="([^"]+)">(.*?)</text:span>', first, re.S)],
  'lists': [[lists.get(m.group(1)), [text(p) for p in re.findall(r'<text:p\\b.*?</text:p>', m.group(2), re.S)]] for m in re.finditer(r'<text:list\\b[^>]*?text:style-name="([^"]+)"[^>]*>(.*?)</text:list>', first, re.S)],
  'rows': [[text(c) for c in re.findall(r'<table:table-cell\\b.*?</table:table-cell>', r, re.S)] for r in re.findall(r'<table:table-row\\b.*?</table:table-row>', table, re.S)],
  'groups': len(re.findall(r'<draw:g[\\s>]', first)), 'texts': [text(p) for p in re.findall(r'<text:p\\b.*?</text:p>', first, re.S)],
  'masters': [decode(re.search(r'draw:master-page-name="([^"]+)"', p).group(1)) for p in pages],
  'fills': sorted(styles.get(n, {}).get('draw:fill') for n in re.findall(r'<draw:custom-shape\\b[^>]*draw:style-name="([^"]+)"', first) if styles.get(n, {}).get('draw:fill') in ('hatch', 'bitmap')),
}, ensure_ascii=False))
`;

test('deck.pptx (LibreOffice): a font, italic, underline, numbering, table rows and columns deleted, a group ungrouped, a shape deleted, slide layouts — with clicks and keys; LibreOffice reads it all', async (t) => {
  await withProgram(t, 'present-styles', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, LINE);
    const start = await readSlide(road, main, 0);
    const by = (s, text) => s.shapes.find((x) => x.text === text);
    const [line, lines, ellipse] = [LINE, '하나\n둘\n셋', '지울 도형'].map((text) => by(start, text));
    const table = start.shapes.find((x) => x.kind === 'table');
    const group = start.shapes.find((x) => x.kind === 'group');
    assert.ok(line && lines && ellipse && table && group, JSON.stringify(start.shapes.map((s) => [s.kind, s.text])));

    // The hatch drawn in its dark red lines over white, the picture fill in the tile's red and blue.
    const [hatched, tiled] = start.shapes.filter((x) => x.kind === 'shape' && !x.text && x.w > 100).sort((a, b) => a.x - b.x);
    assert.ok(hatched && tiled, JSON.stringify(start.shapes.map((s) => [s.kind, s.text, s.x])));
    const shot = path.join(OUT, 'present-styles', 'fills.png');
    fs.mkdirSync(path.dirname(shot), { recursive: true });
    const boxes = await road.until(main, 'the filled boxes on screen', `${SLIDES}
      const box = (id) => { const r = root.querySelector('#slide-svg g.slide-object[data-id="' + id + '"]')?.getBoundingClientRect();
        return r && r.width > 20 ? { x: Math.ceil(r.left) + 4, y: Math.ceil(r.top) + 4, x2: Math.floor(r.right) - 4, y2: Math.floor(r.bottom) - 4, scale: r.width / ${tiled.w} } : null; };
      const a = box(${JSON.stringify(hatched.id)}), b = box(${JSON.stringify(tiled.id)});
      return a && b ? [a, b] : null`, 60000);
    const colours = (png, f) => {
      const seen = { red: 0, blue: 0, white: 0 };
      for (let y = f.y; y < f.y2; y++) for (let x = f.x; x < f.x2; x++) {
        const [r, g, b] = png.at(x, y);
        if (r > 150 && g < 90 && b < 90) seen.red++;
        else if (b > 150 && r < 90 && g < 90) seen.blue++;
        else if (r > 230 && g > 230 && b > 230) seen.white++;
      }
      return seen;
    };
    // The squares' widths along the tiled box's middle row, the partly shown ones at its ends left out.
    const squares = (png, f) => {
      const y = Math.round((f.y + f.y2) / 2);
      const runs = [];
      let colour = null;
      for (let x = f.x; x < f.x2; x++) {
        const [r, , b] = png.at(x, y);
        const c = r > 150 && b < 90 ? 'red' : b > 150 && r < 90 ? 'blue' : null;
        if (!c) continue;
        if (c === colour) runs.at(-1).to = x;
        else runs.push({ from: x, to: x });
        colour = c;
      }
      return runs.slice(1, -1).map((run) => run.to - run.from + 1);
    };
    let widths = [];
    await waitFor('both fills drawn', async () => {
      await road.shot(main, shot);
      const png = readPng(fs.readFileSync(shot));
      const [h, p2] = boxes.map((f) => colours(png, f));
      const area = (f) => (f.x2 - f.x) * (f.y2 - f.y);
      widths = squares(png, boxes[1]);
      return h.red > area(boxes[0]) * 0.03 && h.white > area(boxes[0]) * 0.3 && h.blue === 0 && p2.red > area(boxes[1]) * 0.2 && p2.blue > area(boxes[1]) * 0.2 &&
        widths.length >= 6;
    }, { timeout: 60000, every: 500 });
    // Every whole square as wide as 16 of the picture's pixels at 96 per inch, on the slide's scale.
    const square = 16 * boxes[1].scale;
    assert.ok(widths.every((w) => Math.abs(w - square) <= Math.max(2, square * 0.2)), `squares of ${square.toFixed(1)} px: ${widths}`);
    // Each command is one undo step.
    let steps = await revision(road, main);
    const step = (what) => waitFor(what, async () => (await revision(road, main)) === steps + 1, { timeout: 60000 }).then(() => steps++);

    // The one-line box: Georgia, italic, underlined.
    await clickObject(road, main, line.id);
    await selected(road, main, [line.id]);
    await tab(road, main, 'home');
    await button(road, main, 'font-family');
    await pick(road, main, 'Georgia');
    await step('the font set');
    await button(road, main, 'italic');
    await step('italic');
    await button(road, main, 'underline');
    await step('underlined');
    // The three lines numbered.
    await clickObject(road, main, lines.id);
    await selected(road, main, [lines.id]);
    await button(road, main, 'numbering');
    await step('the lines numbered');

    // The table: a cell of the middle row picked, its row deleted; a cell of the last column, its column.
    const tableNow = async () => (await readSlide(road, main, 0)).shapes.find((x) => x.id === table.id);
    await clickObject(road, main, table.id);
    await selected(road, main, [table.id]);
    await road.click(main, ...(await cellPoint(road, main, table, 1, 0)));
    await road.until(main, 'a middle-row cell picked', `${SLIDES} return !!root.querySelector('#selection-layer [data-cells="1,0,1,0"]')`, 30000);
    await tab(road, main, 'insert');
    await button(road, main, 'table-delete-row');
    await step('the middle row deleted');
    const twoRows = await tableNow();
    assert.deepEqual(twoRows.rows.map((r) => r.cells?.map((c) => c.text) ?? r), [['가', '나', '다'], ['사', '아', '자']]);
    await road.click(main, ...(await cellPoint(road, main, twoRows, 0, 2)));
    await road.until(main, 'a last-column cell picked', `${SLIDES} return !!root.querySelector('#selection-layer [data-cells="0,2,0,2"]')`, 30000);
    await button(road, main, 'table-delete-column');
    await step('the last column deleted');
    assert.equal((await tableNow()).columns.length, 2);

    // The group taken apart; the ellipse deleted with the Delete key.
    await clickObject(road, main, group.id);
    await selected(road, main, [group.id]);
    await tab(road, main, 'format');
    await button(road, main, 'ungroup');
    await step('the group taken apart');
    await clickObject(road, main, ellipse.id);
    await selected(road, main, [ellipse.id]);
    await road.keys(main, [{ key: 'Delete' }]);
    await step('the ellipse deleted');
    const after = await readSlide(road, main, 0);
    assert.ok(!after.shapes.some((x) => x.kind === 'group' || x.text === '지울 도형'), JSON.stringify(after.shapes.map((s) => [s.kind, s.text])));
    assert.ok(by(after, '왼쪽') && by(after, '오른쪽'), 'the group\'s boxes on the slide');
    fs.mkdirSync(path.join(OUT, 'present-styles'), { recursive: true });
    await road.shot(main, path.join(OUT, 'present-styles', 'first-slide.png'));

    // The second slide (Page Down): the "Title Only" layout; then a new slide with "Title, Content".
    await road.eval(main, `${SLIDES} root.querySelector('.sl-app').focus(); return true`);
    await road.keys(main, [{ key: 'Page_Down' }]);
    await slideShows(road, main, '둘째 장');
    await tab(road, main, 'home');
    await button(road, main, 'slide-layout');
    await clickIn(road, main, 'Title Only in the menu', '.sl-menu button[title="Title Only"]');
    await step('the layout applied');
    await button(road, main, 'new-slide-layout');
    await clickIn(road, main, 'Title, Content in the menu', '.sl-menu button[title="Title, Content"]');
    await step('a slide added');
    assert.equal((await handle(road, main, 'return h.info()')).slideCount, 3);
    await road.shot(main, path.join(OUT, 'present-styles', 'new-slide.png'));

    await saveDeck(road, main);
    const out = JSON.parse(python(SAVED, [p.doc]));
    assert.ok(out.looks.length > 0, JSON.stringify(out));
    for (const [attrs, inner] of out.looks) {
      assert.match(attrs, / i="1"/, JSON.stringify(out.looks));
      assert.match(attrs, / u="sng"/);
      assert.match(inner, /<a:latin typeface="Georgia"/);
    }
    assert.deepEqual(out.numbers.length, 3, JSON.stringify(out.numbers));
    assert.equal(out.grid, 2);
    assert.deepEqual(out.cells, ['가', '나', '사', '아']);
    assert.equal(out.groups, 0);
    assert.ok(!out.texts.includes('지울 도형') && out.texts.includes('왼쪽') && out.texts.includes('오른쪽'), JSON.stringify(out.texts));
    assert.deepEqual(out.layouts.slice(1), ['Title Only', 'Title, Content']);
    assert.deepEqual(out.fills.sort(), ['blipFill', 'pattFill']);

    const odp = officeOdp(office, home, ODP, p.doc);
    const looks = odp.spans.filter(([text]) => LINE.includes(text) && text.trim());
    assert.ok(looks.length > 0, JSON.stringify(odp.spans));
    for (const [, s] of looks) {
      assert.equal(s['fo:font-style'], 'italic', JSON.stringify(looks));
      assert.equal(s['style:text-underline-style'], 'solid');
      assert.match(s['style:font-name'] ?? s['fo:font-family'] ?? '', /Georgia/);
    }
    assert.deepEqual(odp.lists, [['number', ['하나', '둘', '셋']]], JSON.stringify(odp.lists));
    assert.deepEqual(odp.rows, [['가', '나'], ['사', '아']]);
    assert.equal(odp.groups, 0);
    assert.ok(!odp.texts.includes('지울 도형') && odp.texts.includes('왼쪽'), JSON.stringify(odp.texts));
    assert.deepEqual(odp.masters.slice(1), ['Title Only', 'Title, Content'], JSON.stringify(odp.masters));
    assert.deepEqual(odp.fills, ['bitmap', 'hatch']);
  }, {
    setup: (home) => ({ doc: officeDeck(office, home, DECK) }),
  });
});
