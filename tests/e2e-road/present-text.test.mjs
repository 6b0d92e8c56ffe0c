// A PPTX written by LibreOffice whose text box mixes looks (a centred title in two colours and sizes,
// a bulleted line with an italic green word, a right-aligned underlined purple line): one word of it
// is replaced in the editor's text box with real key events, the deck is saved in place, and every
// run and paragraph of the saved box keeps its properties; LibreOffice reads the new word with its
// italic green look.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { START_MS, STEP_MS, dirtyTitle } from './lib/editors.mjs';
import { convertWithOffice, handle, python } from './lib/office-fixtures.mjs';

const FODP = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:style style:name="Pc" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
  <style:style style:name="Pr" style:family="paragraph"><style:paragraph-properties fo:text-align="end"/></style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:color="#c00000" fo:font-size="28pt" fo:font-weight="bold"/></style:style>
  <style:style style:name="T2" style:family="text"><style:text-properties fo:color="#0070c0" fo:font-size="28pt" fo:font-style="italic"/></style:style>
  <style:style style:name="T3" style:family="text"><style:text-properties fo:color="#000000" fo:font-size="18pt"/></style:style>
  <style:style style:name="T4" style:family="text"><style:text-properties fo:color="#00b050" fo:font-size="18pt" fo:font-style="italic"/></style:style>
  <style:style style:name="T5" style:family="text"><style:text-properties fo:color="#7030a0" fo:font-size="12pt" style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style>
  <text:list-style style:name="L1"><text:list-level-style-bullet text:level="1" text:bullet-char="•"><style:list-level-properties text:space-before="0.6cm" text:min-label-width="0.6cm"/></text:list-level-style-bullet></text:list-style>
 </office:automatic-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1">
   <draw:frame svg:x="2cm" svg:y="2cm" svg:width="22cm" svg:height="10cm"><draw:text-box>
    <text:p text:style-name="Pc"><text:span text:style-name="T1">Quarterly </text:span><text:span text:style-name="T2">results</text:span></text:p>
    <text:list text:style-name="L1"><text:list-item><text:p><text:span text:style-name="T3">growth </text:span><text:span text:style-name="T4">fast</text:span></text:p></text:list-item></text:list>
    <text:p text:style-name="Pr"><text:span text:style-name="T5">end note</text:span></text:p>
   </draw:text-box></draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document>
`;
// The text box's paragraphs: their properties and runs as [text, run properties], as XML text.
const RUNS = `
import sys, json, zipfile
import xml.etree.ElementTree as ET
A = '{http://schemas.openxmlformats.org/drawingml/2006/main}'
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('ppt/slides/slide1.xml'))
text = lambda e: ET.tostring(e, encoding='unicode') if e is not None else None
print(json.dumps([{'pPr': text(p.find(A + 'pPr')), 'end': text(p.find(A + 'endParaRPr')),
                   'runs': [[r.findtext(A + 't'), text(r.find(A + 'rPr'))] for r in p.findall(A + 'r')]}
                  for p in root.iter(A + 'p')]))
`;
// LibreOffice's reading of the saved deck: each span's text with its colour and italic.
const SPANS = `
import sys, json
import xml.etree.ElementTree as ET
NS = {'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0', 'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
      'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0'}
root = ET.parse(sys.argv[1]).getroot()
looks = {}
for s in root.iter('{%s}style' % NS['style']):
    tp = s.find('style:text-properties', NS)
    if tp is not None:
        looks[s.get('{%s}name' % NS['style'])] = [tp.get('{%s}color' % NS['fo']), tp.get('{%s}font-style' % NS['fo'])]
print(json.dumps([[''.join(sp.itertext()), looks.get(sp.get('{%s}style-name' % NS['text']))] for sp in root.iter('{%s}span' % NS['text'])]))
`;

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;

test('kova-suite mixed.pptx: one word replaced in a mixed-format text box; every run and paragraph keeps its look after saving', async (t) => {
  await withProgram(t, 'present-text', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the text box drawn', `${EDITOR} return !!root.querySelector('#slide-svg')?.textContent.includes('Quarterly')`, START_MS);
    const before = JSON.parse(python(RUNS, [p.doc]));
    const read = await handle(road, main, 'return h.call("doc.read", { slideIndex: 0 })');
    const box = read.slide.shapes.find((s) => s.text.startsWith('Quarterly'));
    assert.equal(box.text, 'Quarterly results\ngrowth fast\nend note');

    // The box selected (as by a click), F2 opens its text; the caret goes to the end of the second
    // line, Ctrl+Shift+Left takes the word and the new one is typed over it; Ctrl+Enter ends the edit.
    await handle(road, main, `return h.call('slides.select', { slideIndex: 0, shapeIds: [${JSON.stringify(box.id)}] })`);
    await road.eval(main, `${EDITOR} root.querySelector('.sl-app').focus(); return true`);
    await road.keys(main, [{ key: 'F2' }]);
    await road.until(main, 'the text editor', `${EDITOR} return document.activeElement === root.querySelector('textarea.sl-text-editor')`, STEP_MS);
    await road.keys(main, [{ key: 'Home', ctrl: true }, { key: 'Down' }, { key: 'End' }, { key: 'Left', ctrl: true, shift: true }], 'steady');
    await road.until(main, 'the word typed', `${EDITOR} return root.querySelector('textarea.sl-text-editor')?.value === 'Quarterly results\\ngrowth steady\\nend note'`, STEP_MS);
    await road.keys(main, [{ key: 'Return', ctrl: true }]);
    await road.until(main, 'the slide showing the new word', `${EDITOR} return !root.querySelector('textarea.sl-text-editor') && root.querySelector('#slide-svg').textContent.includes('steady')`, STEP_MS);
    await dirtyTitle(road, main);

    // The slide area has the keyboard again (as after a click on the slide), then Ctrl+S.
    await road.eval(main, `${EDITOR} root.querySelector('.sl-app').focus(); return true`);
    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));

    // Every paragraph and run as it was; only the word's text changed, in its own italic green run.
    const after = JSON.parse(python(RUNS, [p.doc]));
    const want = structuredClone(before);
    want[1].runs[1][0] = 'steady';
    assert.deepEqual(after, want);
    const spans = JSON.parse(python(SPANS, [convertWithOffice(home, p.doc, 'fodp')]));
    assert.deepEqual(spans.find(([text]) => text === 'steady')?.[1], ['#00b050', 'italic'], JSON.stringify(spans));
    assert.deepEqual(spans.find(([text]) => text === 'results')?.[1], ['#0070c0', 'italic'], JSON.stringify(spans));
    assert.equal(spans.find(([text]) => text === 'end note')?.[1]?.[0], '#7030a0', JSON.stringify(spans));
  }, {
    setup: (home) => {
      const source = path.join(home.root, 'mixed.fodp');
      fs.writeFileSync(source, FODP);
      const doc = path.join(home.docs, 'mixed.pptx');
      fs.copyFileSync(convertWithOffice(home, source, 'pptx'), doc);
      return { doc };
    },
  });
});
