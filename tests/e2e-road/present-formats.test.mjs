// An ODP written by LibreOffice (two titled slides, a table on the second), opened from the command line
// in the presentation editor: the title shows on the slide, both slides are listed and the table's text
// is on the second; the title is edited with real key events (F2, typing, Ctrl+Enter), and Ctrl+S asks
// for a place proposing a PPTX of the document's name; LibreOffice reads the saved deck with the new
// word and every original one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark, windowTitle } from './lib/md.mjs';
import { officeFor, handle, python } from './lib/office-fixtures.mjs';

const office = officeFor('present-formats');

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const slideShows = (road, win, text) =>
  road.until(win, `the slide showing ${JSON.stringify(text)}`, `${EDITOR}
    return [...root.querySelectorAll('#slide-svg g.slide-object')].some((g) => {
      const box = g.getBoundingClientRect();
      return g.textContent.includes(${JSON.stringify(text)}) && box.width > 0 && box.height > 0;
    })`, 120000);

// An ODP that LibreOffice writes from the flat ODF `fodp`, as `name` in the documents folder.
function odpDoc(home, name, fodp) {
  const doc = path.join(home.docs, name);
  fs.copyFileSync(office.made(home, fodp, () => {
    const source = path.join(home.root, name.replace(/\.odp$/, '.fodp'));
    fs.writeFileSync(source, fodp);
    return source;
  }, 'odp'), doc);
  return doc;
}

// The slide's first shape (its title) selected as after a click, then F2 to edit, End, the words typed
// and Ctrl+Enter to commit; the slide then shows the longer title.
async function appendToTitle(road, main, read, title, words) {
  const id = read.slides[0].shapes[0].id;
  await handle(road, main, `return h.call("slides.select", { slideIndex: 0, shapeIds: [${JSON.stringify(id)}] })`);
  await road.eval(main, `${EDITOR} root.querySelector('.sl-app').focus(); return true`);
  await road.keys(main, [{ key: 'F2' }]);
  await road.until(main, 'the text editor', `${EDITOR} return !!root.querySelector('textarea.sl-text-editor')`, 120000);
  await road.keys(main, [{ key: 'End' }], words);
  await road.keys(main, [{ key: 'Return', ctrl: true }]);
  await slideShows(road, main, title + words);
}

const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"';
const FODP = `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="page1"><draw:frame presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>분기 실적 보고</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="page2"><draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="24cm" svg:height="2cm"><draw:text-box><text:p>지역별 매출</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="2cm" svg:y="4cm" svg:width="16cm" svg:height="4cm"><table:table><table:table-column table:number-columns-repeated="2"/>
    <table:table-row><table:table-cell><text:p>서울</text:p></table:table-cell><table:table-cell><text:p>120</text:p></table:table-cell></table:table-row>
    <table:table-row><table:table-cell><text:p>부산</text:p></table:table-cell><table:table-cell><text:p>80</text:p></table:table-cell></table:table-row>
   </table:table></draw:frame></draw:page>
 </office:presentation></office:body>
</office:document>
`;

const ODP_TEXT = `
import sys, zipfile, re
xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode('utf-8')
print('\\n'.join(re.sub(r'<[^>]+>', '', p) for p in re.findall(r'<text:p[^>]*>.*?</text:p>', xml)))
`;

test('deck.odp (LibreOffice): slides show, the title is edited with keys, Ctrl+S proposes deck.pptx, LibreOffice reads it', async (t) => {
  await withProgram(t, 'present-odp', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, '분기 실적 보고');
    assert.equal(await road.eval(main, 'return !document.querySelector("dialog.kova-document-load")'), true);
    const read = await handle(road, main, 'return h.call("doc.read", { all: true })');
    assert.equal(read.slideCount, 2);
    const texts = read.slides.map((s) => s.shapes.map((x) => x.text ?? null));
    assert.deepEqual(texts[0], ['분기 실적 보고']);
    assert.equal(texts[1][0], '지역별 매출');

    await appendToTitle(road, main, read, '분기 실적 보고', ' road');
    await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: 120000 });

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
    assert.equal(saved.what, 'save:as', JSON.stringify(saved));
    const asked = fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(asked.map((a) => [a.kind, a.fileName, a.startFolder]), [['save', 'deck.pptx', home.docs]]);
    // LibreOffice opens the saved PPTX (converting it back to ODP); its text holds every word.
    const back = python(ODP_TEXT, [office.convert(home, p.copy, 'odp')]);
    for (const word of ['분기 실적 보고 road', '지역별 매출', '서울', '120', '부산', '80']) assert.ok(back.includes(word), `${word} in ${back}`);
    assert.deepEqual(fs.readFileSync(p.doc), p.original, 'the ODP itself is untouched');
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = odpDoc(home, 'deck.odp', FODP);
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      const copy = path.join(home.docs, 'deck.pptx');
      fs.writeFileSync(path.join(dialogs, 'save-answer'), copy + '\n');
      return { doc, copy, dialogs, original: fs.readFileSync(doc) };
    },
  });
});

const PPTX_TEXT = `
import sys, zipfile, re
z = zipfile.ZipFile(sys.argv[1])
print('\\n'.join(''.join(re.findall(r'<a:t>([^<]*)</a:t>', p)) for n in sorted(z.namelist()) if re.match(r'ppt/slides/slide\\d+\\.xml$', n)
                  for p in re.findall(r'<a:p(?:\\s[^>]*)?>.*?</a:p>', z.read(n).decode('utf-8'))))
`;

// Text frames only: the deck goes back to its own file as ODP.
const TALK = `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="page1"><draw:frame presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>발표 개요</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="2cm" svg:y="6cm" svg:width="24cm" svg:height="6cm"><draw:text-box><text:p>첫째 요점</text:p><text:p>둘째 요점</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body>
</office:document>
`;

test('talk.odp (LibreOffice, text frames only): the title is edited with keys, Ctrl+S saves in place as ODP, LibreOffice reads it', async (t) => {
  await withProgram(t, 'present-odp-back', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await slideShows(road, main, '발표 개요');
    const read = await handle(road, main, 'return h.call("doc.read", { all: true })');
    await appendToTitle(road, main, read, '발표 개요', ' road');

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 120000 });
    assert.deepEqual(fs.readdirSync(home.docs), ['talk.odp'], 'nothing else was written beside it');
    // LibreOffice opens the saved ODP (converting it to PPTX); every word is there.
    const back = python(PPTX_TEXT, [office.convert(home, p.doc, 'pptx')]);
    for (const word of ['발표 개요 road', '첫째 요점', '둘째 요점']) assert.ok(back.includes(word), `${word} in ${back}`);
  }, {
    setup: (home) => ({ doc: odpDoc(home, 'talk.odp', TALK) }),
  });
});
