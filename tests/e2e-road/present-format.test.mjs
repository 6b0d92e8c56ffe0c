// A deck written by LibreOffice (a title in mixed looks, a rectangle, notes), opened from the command
// line in the presentation editor and formatted with real keys and pointer drags: one word of the title
// selected and made bold, larger and red, the title centred; the rectangle dragged to a new place and
// resized by its corner handle; a picture inserted through the program's file dialog; a table
// inserted; the notes typed into. Ctrl+S saves in place; the saved slide keeps every other run's own
// look, and LibreOffice reads the word's look, the alignment, the moved shape, picture, table and notes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { officeFor, python } from './lib/office-fixtures.mjs';
import { readPng, rgbPng } from './lib/png.mjs';
import {
  SLIDES, button, centreOf, clickIn, clickObject, officeDeck, officeOdp, pick, readSlide, revision, saveDeck, selected, slideShows, tab,
} from './lib/slides.mjs';

const office = officeFor('present-format');

// A 60 × 30 PNG, a flat blue.
const png = () => rgbPng(60, 30, () => [40, 90, 200]);

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" ' +
  'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"';
const DECK = `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic" fo:color="#00a000"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1">
   <draw:frame presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>분기 <text:span text:style-name="B">실적</text:span><text:span text:style-name="I"> 보고</text:span></text:p></draw:text-box></draw:frame>
   <draw:custom-shape draw:name="상자" svg:x="3cm" svg:y="8cm" svg:width="5cm" svg:height="3cm"><draw:enhanced-geometry draw:type="ooxml-rect"/></draw:custom-shape>
   <presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm"><draw:text-box><text:p>발표 메모</text:p></draw:text-box></draw:frame></presentation:notes>
  </draw:page>
 </office:presentation></office:body>
</office:document>
`;

// The first slide of the saved package: every run's properties and text, each paragraph's properties.
const SAVED = `
import sys, zipfile, re, json
z = zipfile.ZipFile(sys.argv[1])
xml = z.read('ppt/slides/slide1.xml').decode('utf-8')
notes = [n for n in z.namelist() if re.match(r'ppt/notesSlides/notesSlide\\d+\\.xml$', n)]
print(json.dumps({
  'runs': [[m.group(1), m.group(2) or '', m.group(3)] for m in re.finditer(r'<a:r><a:rPr([^>]*?)(?:/>|>(.*?)</a:rPr>)<a:t>([^<]*)</a:t></a:r>', xml, re.S)],
  'pPr': re.findall(r'<a:p><a:pPr([^>]*)', xml),
  'pictures': len(re.findall(r'<p:pic[\\s>]', xml)), 'tables': len(re.findall(r'<a:tbl>', xml)),
  'media': [n for n in z.namelist() if n.startswith('ppt/media/')],
  'notes': [''.join(re.findall(r'<a:t>([^<]*)</a:t>', z.read(n).decode('utf-8'))) for n in notes],
}, ensure_ascii=False))
`;
// What LibreOffice reads from the saved deck (converted to ODP): each text span with its look, each
// paragraph's alignment, the shapes' kinds and places, and the notes.
const ODP = `
import sys, zipfile, re, json
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
styles = {}
for m in re.finditer(r'<style:style style:name="([^"]+)"[^>]*>(.*?)</style:style>', xml, re.S):
    props = {}
    for a in re.finditer(r'(fo:[a-z-]+)="([^"]*)"', m.group(2)): props[a.group(1)] = a.group(2)
    styles[m.group(1)] = props
page = re.search(r'<draw:page\\b.*?</draw:page>', xml, re.S).group(0)
notes = ''.join(re.findall(r'<presentation:notes\\b.*?</presentation:notes>', page, re.S))
body = page.replace(notes, '')
spans = [[m.group(2), styles.get(m.group(1), {})] for m in re.finditer(r'<text:span text:style-name="([^"]+)">([^<]*)</text:span>', body)]
paras = [[styles.get(m.group(1), {}).get('fo:text-align'), re.sub(r'<[^>]+>', '', m.group(2))] for m in re.finditer(r'<text:p text:style-name="([^"]+)">(.*?)</text:p>', body, re.S)]
print(json.dumps({'spans': spans, 'paras': paras, 'images': re.findall(r'<draw:image\\b[^>]*xlink:href="([^"]*)"', body), 'tables': len(re.findall(r'<table:table[\\s>]', body)),
  'frames': re.findall(r'<draw:custom-shape\\b[^>]*svg:x="([^"]+)"', body), 'notes': [re.sub(r'<[^>]+>', '', p) for p in re.findall(r'<text:p\\b[^>]*>.*?</text:p>', notes, re.S)]}, ensure_ascii=False))
`;

test('deck.pptx (LibreOffice): a word made bold, larger and red, the title centred, a shape dragged and resized, a picture, a table and notes added; LibreOffice reads it all', async (t) => {
  await withProgram(t, 'present-format', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, '분기 실적 보고');
    const before = await readSlide(road, main);
    const title = before.shapes.find((s) => s.text === '분기 실적 보고');
    const box = before.shapes.find((s) => s.geometry === 'rect' && !s.text);
    assert.ok(title && box, JSON.stringify(before.shapes.map((s) => [s.id, s.kind, s.geometry, s.text])));

    // The last word of the title, selected with the keyboard in the text box.
    await clickObject(road, main, title.id);
    await selected(road, main, [title.id]);
    await road.keys(main, [{ key: 'F2' }]);
    await road.until(main, 'the text editor', `${SLIDES} return !!root.querySelector('textarea.sl-text-editor')`, 60000);
    await road.keys(main, [{ key: 'End', ctrl: true }, { key: 'Left', ctrl: true, shift: true }]);
    await road.until(main, 'the word selected', `${SLIDES}
      const a = root.querySelector('textarea.sl-text-editor');
      return a && a.value.slice(a.selectionStart, a.selectionEnd) === '보고'`, 30000);
    // Bold, a size larger, red and centred from the Home tab; the box keeps the selection meanwhile.
    await button(road, main, 'bold');
    await button(road, main, 'font-size-up');
    await button(road, main, 'font-color');
    await pick(road, main, '#FF0000');
    await button(road, main, 'align-center');
    await road.until(main, 'four formatting steps with the word still selected', `${SLIDES}
      const a = root.querySelector('textarea.sl-text-editor');
      return a && a.value.slice(a.selectionStart, a.selectionEnd) === '보고' && document.activeElement === a`, 30000);
    await waitFor('four steps', async () => (await revision(road, main)) === 4, { timeout: 60000 });
    await road.keys(main, [{ key: 'Return', ctrl: true }]);
    await road.until(main, 'the red bold word drawn', `${SLIDES}
      return [...root.querySelectorAll('#slide-svg g.slide-object span')].some((s) => s.textContent === '보고' && s.style.fontWeight === '700' && s.style.color === 'rgb(255, 0, 0)')`, 60000);

    // The rectangle: dragged by its middle, then its bottom-right handle pulled out.
    const [cx, cy] = await centreOf(road, main, `#slide-svg g.slide-object[data-id="${box.id}"]`);
    await road.drag(main, cx, cy, cx + 120, cy + 60, 12);
    const rectangle = async () => (await readSlide(road, main)).shapes.find((s) => s.id === box.id);
    await waitFor('the rectangle moved', async () => (await rectangle()).x > box.x + 20, { timeout: 60000 });
    // The handles are the rectangle's once its frame is drawn.
    await road.until(main, 'the rectangle selected', `${SLIDES} return !!root.querySelector('#selection-layer [data-frame="${box.id}"]')`, 60000);
    const [hx, hy] = await centreOf(road, main, '#selection-layer [data-handle="11"]');
    await road.drag(main, hx, hy, hx + 90, hy + 45, 12);
    await waitFor('the rectangle larger', async () => (await rectangle()).w > box.w + 20, { timeout: 60000 });
    const moved = await rectangle();
    assert.ok(moved.y > box.y + 10 && moved.h > box.h + 10, JSON.stringify({ box, moved }));

    // A picture through the program's own file dialog, then a table, from the Insert tab.
    fs.writeFileSync(path.join(p.dialogs, 'open-answer'), `${p.picture}\n`);
    await tab(road, main, 'insert');
    await button(road, main, 'add-picture');
    await waitFor('the picture on the slide', async () => (await readSlide(road, main)).shapes.some((s) => s.kind === 'picture'), { timeout: 60000 });
    const asked = fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(asked.at(-1).kind, 'open');
    await button(road, main, 'add-table');
    await waitFor('the table on the slide', async () => (await readSlide(road, main)).shapes.some((s) => s.kind === 'table'), { timeout: 60000 });

    // The notes: typed at their end, Escape gives the keyboard back.
    await clickIn(road, main, 'the notes box', 'textarea.sl-notes');
    await road.keys(main, [{ key: 'End', ctrl: true }], ' 추가');
    await road.keys(main, [{ key: 'Escape' }]);
    await waitFor('the notes stored', async () => (await readSlide(road, main)).notes === '발표 메모 추가', { timeout: 60000 });

    // The edited slide, kept in the build folder for review.
    fs.mkdirSync(path.join(OUT, 'present-format'), { recursive: true });
    await road.shot(main, path.join(OUT, 'present-format', 'edited-slide.png'));
    // The slide list's thumbnail is painted in the window: a style that skipped painting thumbnails once
    // left them blank in the program while every element was in place.
    const frame = await road.eval(main, `const f = document.querySelector('.editor-host:not([inert]) .sl-thumb[aria-selected="true"] .sl-thumb-frame') ||
      document.querySelector('.sl-thumb[aria-selected="true"] .sl-thumb-frame');
      const r = f.getBoundingClientRect(); return { x: Math.ceil(r.left) + 4, y: Math.ceil(r.top) + 4, x2: Math.floor(r.right) - 4, y2: Math.floor(r.bottom) - 4 }`);
    await waitFor('the thumbnail painted', async () => {
      const file = path.join(OUT, 'present-format', 'thumbnail.png');
      await road.shot(main, file);
      const png = readPng(fs.readFileSync(file));
      let coloured = 0;
      for (let y = frame.y; y < frame.y2; y++) for (let x = frame.x; x < frame.x2; x++) {
        const [r, , b] = png.at(x, y);
        if (b - r > 40) coloured++;
      }
      return coloured > 100;
    }, { timeout: 60000, every: 500 });
    await saveDeck(road, main);

    // The saved slide: the word has its new look over its own (still italic), the other runs kept theirs.
    const out = JSON.parse(python(SAVED, [p.doc]));
    const run = (text) => out.runs.find(([, , t]) => t === text);
    const word = run('보고');
    assert.ok(word, JSON.stringify(out.runs));
    assert.match(word[0], / b="1"/);
    assert.match(word[0], / i="1"/);
    assert.match(word[1], /<a:srgbClr val="FF0000"\/>/);
    const size = (props) => Number(/ sz="(\d+)"/.exec(props)?.[1] ?? 1800);
    const space = run(' ');
    assert.ok(space && / i="1"/.test(space[0]) && /00A000/i.test(space[1]), 'the space before the word keeps italic green');
    assert.ok(size(word[0]) > size(space[0]), `${word[0]} larger than ${space[0]}`);
    assert.ok(/ b="1"/.test(run('실적')[0]) && size(run('실적')[0]) === size(space[0]), 'the bold word keeps its look');
    assert.doesNotMatch(run('분기 ')[0], / b="1"|FF0000/);
    assert.match(out.pPr[0], /algn="ctr"/);
    assert.equal(out.pictures, 1);
    assert.equal(out.tables, 1);
    assert.deepEqual(out.notes, ['발표 메모 추가']);

    // LibreOffice reads the same.
    const odp = officeOdp(office, home, ODP, p.doc);
    const span = (text) => odp.spans.find(([t]) => t === text)?.[1];
    assert.equal(span('보고')?.['fo:font-weight'], 'bold', JSON.stringify(odp.spans));
    assert.equal(span('보고')?.['fo:font-style'], 'italic');
    assert.equal(span('보고')?.['fo:color']?.toLowerCase(), '#ff0000');
    assert.ok(parseFloat(span('보고')['fo:font-size']) > parseFloat(span(' ')?.['fo:font-size'] ?? span('실적')['fo:font-size']), JSON.stringify(odp.spans));
    assert.equal(span('실적')?.['fo:font-weight'], 'bold');
    assert.equal(span(' ')?.['fo:color']?.toLowerCase(), '#00a000');
    assert.deepEqual(odp.paras.find(([, text]) => text === '분기 실적 보고')?.[0], 'center');
    // LibreOffice gives a table a preview picture of its own; the inserted picture is the other one.
    assert.equal(odp.images.filter((href) => !/TablePreview/.test(href)).length, 1, JSON.stringify(odp.images));
    assert.equal(odp.tables, 1);
    assert.ok(odp.frames.some((x) => parseFloat(x) > 3.5), `the rectangle moved right of 3 cm: ${odp.frames}`);
    assert.deepEqual(odp.notes, ['발표 메모 추가']);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = officeDeck(office, home, DECK);
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      const picture = path.join(home.root, 'blue.png');
      fs.writeFileSync(picture, png());
      return { doc, dialogs, picture };
    },
  });
});
