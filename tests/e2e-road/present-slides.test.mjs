// A deck written by LibreOffice (three slides, a title on each), opened from the command line in the
// presentation editor and worked on from the ribbon with real clicks and keys: a text box inserted on
// the first slide and typed into (F2, Ctrl+A, the words, Ctrl+Enter), aligned right and made a size
// smaller; the slide duplicated, the copy moved down and up again; a new slide added and deleted; the
// view zoomed in and out. Ctrl+S saves in place; the saved deck has the slides in their new order and
// LibreOffice reads each slide's text, the box right-aligned and smaller on both slides that hold it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { officeFor, handle, python } from './lib/office-fixtures.mjs';
import { SLIDES, button, officeDeck, officeOdp, readSlide, revision, saveDeck, selected, slideShows, tab } from './lib/slides.mjs';

const office = officeFor('present-slides');

const TITLES = ['첫째 장', '둘째 장', '셋째 장'];
const DECK = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  ${TITLES.map((t, i) => `<draw:page draw:name="page${i + 1}"><draw:frame svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>${t}</text:p></draw:text-box></draw:frame></draw:page>`).join('\n  ')}
 </office:presentation></office:body>
</office:document>
`;
const WORDS = '새 상자 글';

// The saved deck's slides in order, each slide's texts.
const SAVED = `
import sys, zipfile, re, json, posixpath
z = zipfile.ZipFile(sys.argv[1])
pres = z.read('ppt/presentation.xml').decode('utf-8')
rels = z.read('ppt/_rels/presentation.xml.rels').decode('utf-8')
target = lambda rid: re.search(r'<Relationship\\b(?=[^>]*Id="%s")[^>]*Target="([^"]+)"' % rid, rels).group(1)
slides = [posixpath.normpath(posixpath.join('ppt', target(rid))) for rid in re.findall(r'<p:sldId [^>]*r:id="([^"]+)"', pres)]
print(json.dumps([re.findall(r'<a:t>([^<]*)</a:t>', z.read(s).decode('utf-8')) for s in slides], ensure_ascii=False))
`;
// What LibreOffice reads (converted to ODP): each page's paragraphs with their alignment and size.
const ODP = `
import sys, zipfile, re, json
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
styles = {m.group(1): dict(re.findall(r'([a-z]+:[a-z-]+)="([^"]*)"', m.group(2))) for m in re.finditer(r'<style:style style:name="([^"]+)"[^>]*>(.*?)</style:style>', xml, re.S)}
pages = []
for page in re.findall(r'<draw:page\\b.*?</draw:page>', xml, re.S):
    paras = []
    for m in re.finditer(r'<text:p\\b([^>]*)>(.*?)</text:p>', page, re.S):
        p = styles.get((re.search(r'text:style-name="([^"]+)"', m.group(1)) or [None, None])[1], {})
        spans = [styles.get(n, {}) for n in re.findall(r'<text:span text:style-name="([^"]+)"', m.group(2))]
        paras.append({'text': re.sub(r'<[^>]+>', '', m.group(2)), 'align': p.get('fo:text-align'), 'sizes': [s.get('fo:font-size') for s in spans if s.get('fo:font-size')]})
    pages.append(paras)
print(json.dumps(pages, ensure_ascii=False))
`;

test('deck.pptx (LibreOffice): a text box inserted, typed, aligned and made smaller; a slide duplicated, moved down and up, one added and deleted, the view zoomed — from the ribbon; LibreOffice reads the order and the box', async (t) => {
  await withProgram(t, 'present-slides', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, TITLES[0]);
    const titles = async () => (await handle(road, main, 'return h.call("doc.read", { all: true })')).slides.map((s) => s.shapes.map((x) => x.text).filter(Boolean).join(' | '));
    const current = async () => (await handle(road, main, 'return h.info()')).slideIndex;
    let steps = await revision(road, main);
    const step = (what) => waitFor(what, async () => (await revision(road, main)) === steps + 1, { timeout: 60000 }).then(() => steps++);

    // A text box from the Home tab, its words typed in place of the default ones.
    await tab(road, main, 'home');
    await button(road, main, 'add-text');
    await step('a text box');
    const box = await waitFor('the new box selected', async () => {
      const ids = (await handle(road, main, 'return h.getSelection()'))?.shapeIds ?? [];
      return ids.length === 1 && ids[0];
    }, { timeout: 60000 });
    await road.eval(main, `${SLIDES} root.querySelector('.sl-app').focus(); return true`);
    await road.keys(main, [{ key: 'F2' }]);
    await road.until(main, 'the text editor', `${SLIDES} return !!root.querySelector('textarea.sl-text-editor')`, 60000);
    await road.keys(main, [{ key: 'a', ctrl: true }], WORDS);
    await road.keys(main, [{ key: 'Return', ctrl: true }]);
    await step('the words typed');
    await slideShows(road, main, WORDS);
    await selected(road, main, [box]);
    const before = (await readSlide(road, main, 0)).shapes.find((x) => x.id === box);
    await button(road, main, 'align-right');
    await step('aligned right');
    await button(road, main, 'font-size-down');
    await step('a size smaller');
    const after = (await readSlide(road, main, 0)).shapes.find((x) => x.id === box);
    assert.equal(after.text, WORDS);
    assert.ok(before.fontSizesPx?.length && after.fontSizesPx?.length, JSON.stringify([before, after]).slice(0, 300));
    assert.ok(Math.max(...after.fontSizesPx) < Math.min(...before.fontSizesPx), `smaller: ${before.fontSizesPx} → ${after.fontSizesPx}`);

    // The slide duplicated (the copy follows it and is shown), moved down past the second and up again.
    const first = `${TITLES[0]} | ${WORDS}`;
    await button(road, main, 'duplicate-slide');
    await step('the slide duplicated');
    assert.deepEqual(await titles(), [first, first, TITLES[1], TITLES[2]]);
    assert.equal(await current(), 1);
    await button(road, main, 'move-slide-down');
    await step('the copy moved down');
    assert.equal(await current(), 2);
    assert.deepEqual(await titles(), [first, TITLES[1], first, TITLES[2]]);
    await button(road, main, 'move-slide-up');
    await step('the copy moved up');
    assert.equal(await current(), 1);
    // A new slide after the copy (its layout's placeholders empty), then deleted.
    await button(road, main, 'add-slide');
    await step('a slide added');
    assert.equal(await current(), 2);
    assert.deepEqual(await titles(), [first, first, '', TITLES[1], TITLES[2]]);
    await button(road, main, 'delete-slide');
    await step('the slide deleted');
    assert.deepEqual(await titles(), [first, first, TITLES[1], TITLES[2]]);

    // The View tab's zoom: the slide drawn larger, then back.
    const width = () => road.eval(main, `${SLIDES} return root.querySelector('#slide-svg').getBoundingClientRect().width`);
    const shown = await width();
    await tab(road, main, 'view');
    await button(road, main, 'zoom-in');
    await waitFor('the slide larger', async () => (await width()) > shown * 1.2, { timeout: 60000 });
    await button(road, main, 'zoom-out');
    await waitFor('the slide back to its size', async () => Math.abs((await width()) - shown) < 2, { timeout: 60000 });
    assert.equal(await revision(road, main), steps, 'zooming is no edit');

    await saveDeck(road, main);
    assert.deepEqual(JSON.parse(python(SAVED, [p.doc])), [[TITLES[0], WORDS], [TITLES[0], WORDS], [TITLES[1]], [TITLES[2]]]);
    const pages = officeOdp(office, home, ODP, p.doc);
    assert.deepEqual(pages.map((paras) => paras.map((x) => x.text)), [[TITLES[0], WORDS], [TITLES[0], WORDS], [TITLES[1]], [TITLES[2]]]);
    for (const page of pages.slice(0, 2)) {
      const words = page.find((x) => x.text === WORDS);
      const title = page.find((x) => x.text === TITLES[0]);
      assert.equal(words.align, 'end', JSON.stringify(page));
      assert.ok(words.sizes.length && parseFloat(words.sizes[0]) < parseFloat(title.sizes[0] ?? '18'), JSON.stringify(page));
    }
  }, {
    setup: (home) => ({ doc: officeDeck(office, home, DECK) }),
  });
});
