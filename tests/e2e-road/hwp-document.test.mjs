// An HWP document with a heading, a table, a footnote, a picture and a drawn line, made by our engine as
// HWPX and HWP 5 and opened from the command line: the footnote is drawn, the status bar says one page
// and its zoom box follows the ribbon's zoom, Ctrl+P shows the print page, the studio's find (real keys)
// reaches a word inside the table, typing replaces it there, an endnote goes in from the 입력 tab, the
// Markdown export has the heading and the table, Ctrl+S writes the file back in its own format without a
// question and the HWPML export asks about the line it cannot hold; reading them again finds the edit,
// the heading style, the footnote, the endnote, the picture and the line (and, for HWP 5, every record
// of the source but those of the edited text).
import assert from 'node:assert/strict';
import { inflateRawSync } from 'node:zlib';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { readCfb } from '../../web/editors/hwp/engine/cfb.js';
import { readRecords, TAG, ctrlId } from '../../web/editors/hwp/engine/records.js';
import { ByteWriter } from '../../web/editors/hwp/engine/bytes.js';
import { waitFor, withProgram } from './lib/road.mjs';
import { listFolder, marks, nextMark, windowTitle } from './lib/md.mjs';
import { clickInStudio } from './lib/editors.mjs';
import { addNote, takingKeys } from './lib/hwp.mjs';
import { handle } from './lib/office-fixtures.mjs';
import { rgbPng } from './lib/png.mjs';

const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;";
// A 2×1 PNG: one red, one blue pixel.
const PNG = rgbPng(2, 1, (x) => (x === 0 ? [255, 0, 0] : [0, 0, 255]));

// A drawn line beside the picture, as each format stores it: the editor keeps it without drawing it.
const LINE = {
  hwp: () => ({
    at: 0, kind: 'gso', format: 'hwp', ch: 11, records: [
      { level: 0, tag: TAG.CTRL_HEADER, data: new ByteWriter().u32(ctrlId('gso ')).u32(0x000a0211).zeros(32).toBytes() },
      { level: 1, tag: TAG.SHAPE_COMPONENT, data: new ByteWriter().u32(ctrlId('$lin')).u32(ctrlId('$lin')).zeros(30).toBytes() },
      { level: 2, tag: TAG.SHAPE_COMPONENT + 2, data: new ByteWriter().i32(0).i32(0).i32(7200).i32(0).u16(0).toBytes() },
    ],
  }),
  hwpx: () => ({
    at: 0, kind: 'line', format: 'hwpx',
    xml: { name: 'hp:line', attrs: { id: '77', zOrder: '2' }, children: [{ name: 'hc:startPt', attrs: { x: '0', y: '0' }, children: [] }, { name: 'hc:endPt', attrs: { x: '7200', y: '0' }, children: [] }] },
  }),
};

function makeDocument(format) {
  const doc = createBlankDocument();
  doc.insertText({ section: 0, paragraph: 0, offset: 0 }, '표지');
  const base = doc.model.sections[0].paragraphs[0];
  const para = (text, extra = {}) => ({ text, para: base.para, runs: [{ start: 0, fmt: base.runs[0].fmt }], ...extra });
  doc.spliceParagraphs(0, 0, 1, [
    para('과일 보고', { style: '제목 1' }),
    para('이번 주 주문입니다', { notes: [{ at: 9, kind: 'footnote', paragraphs: [para('각주 내용')] }] }),
    para('', { images: [{ at: 0, image: { width: 14400, height: 7200, mime: 'image/png', data: new Uint8Array(PNG), name: 'fruit.png' } }], objects: [LINE[format]()] }),
  ]);
  doc.insertTable(0, 2, 2, 2, { texts: [['품목', '수량'], ['사과', '12']] });
  return doc;
}

const paragraphs = (doc) => doc.model.sections[0].paragraphs;
// The records of a section other than those of paragraph text, which the edit changes.
const TEXT_RECORDS = new Set([TAG.PARA_HEADER, TAG.PARA_TEXT, TAG.PARA_CHAR_SHAPE, TAG.PARA_LINE_SEG]);
const objectRecords = (bytes) => readRecords(inflateRawSync(readCfb(bytes).get('BodyText/Section0')))
  .filter((r) => !TEXT_RECORDS.has(r.tag)).map((r) => `${r.tag}:${Buffer.from(r.data).toString('hex')}`);

for (const [format, name, write] of [
  ['hwpx', 'report.hwpx', (d) => d.exportHwpx()],
  ['hwp', 'report.hwp', (d) => d.exportHwp()],
]) {
  test(`kova-suite ${name}: find in a table cell, Markdown with heading and table, Ctrl+S keeps footnote and picture`, async (t) => {
    await withProgram(t, `hwp-document-${format}`, (home, p) => [p.doc], async (road, home, p) => {
      const main = await road.window('main', 90000);
      await road.until(main, 'the studio showing the table', `${STUDIO} return !!d && /사과/.test(d.querySelector('#scroll-content')?.textContent ?? '')`, 90000);
      assert.equal(await road.eval(main, `${STUDIO} return d.querySelectorAll('#scroll-content image').length`), 1, 'the picture is drawn');
      await road.until(main, 'the footnote drawn at the foot of the page', `${STUDIO} return [...d.querySelectorAll('#scroll-content text')].some((x) => x.textContent === '각주 내용')`, 30000);
      // The status bar: one page, said once; a zoom typed into its box draws the page at that size
      // and moves its slider along.
      await road.until(main, 'the page count in the status bar', `${STUDIO} return /— 1 ?(page|페이지)$/.test(d.getElementById('sb-message').textContent)`, 30000);
      const width = () => road.eval(main, `${STUDIO} return d.querySelector('#scroll-content svg').getBoundingClientRect().width`);
      const before = await width();
      const slider = () => road.eval(main, `${STUDIO} return Number(d.getElementById('sb-zoom-range').value)`);
      const slider100 = await slider();
      assert.equal(await road.eval(main, `${STUDIO} return d.getElementById('sb-zoom-val').value`), '100%');
      await clickInStudio(road, main, 'the zoom box', '#sb-zoom-val');
      await road.until(main, 'the zoom box focused', `${STUDIO} return d.activeElement?.id === 'sb-zoom-val'`, 30000);
      await road.keys(main, [{ key: 'a', ctrl: true }], '150');
      await road.keys(main, [{ key: 'Return' }]);
      await road.until(main, 'the zoom box at 150%', `${STUDIO} return d.getElementById('sb-zoom-val').value === '150%'`, 30000);
      await waitFor('the page drawn at 150%', async () => Math.abs((await width()) / before - 1.5) < 0.01, { timeout: 30000 });
      assert.ok((await slider()) > slider100, 'the slider moved up with the zoom');

      // Ctrl+P: the print page shows the document's page; Escape closes it.
      await road.eval(main, `${STUDIO} d.querySelector('textarea').focus(); return true`);
      await road.keys(main, [{ key: 'p', ctrl: true }]);
      await road.until(main, 'the print page with the page', `${STUDIO} const p = d.querySelector('.hs-print-frame')?.contentDocument; return p?.documentElement.dataset.printReady === '1' && /과일 보고/.test(p.querySelector('.print-sheet').textContent)`, 60000);
      await road.keys(main, [{ key: 'Escape' }]);
      await road.until(main, 'the print preview closed', `${STUDIO} return !d.querySelector('.hs-print')`, 30000);

      // Find (Ctrl+F), the word, Enter: the selection lands in the cell; Escape, then typing replaces it.
      await road.eval(main, `${STUDIO} d.querySelector('textarea').focus(); return true`);
      await road.keys(main, [{ key: 'f', ctrl: true }]);
      await road.until(main, 'the find field', `${STUDIO} return d.activeElement?.type === 'search'`, 30000);
      await road.keys(main, [], '사과');
      await road.until(main, 'the word in the find field', `${STUDIO} return d.querySelector('.hs-findbar input')?.value === '사과'`, 30000);
      // As a person would click back into the field if the focus left it.
      await road.eval(main, `${STUDIO} d.querySelector('.hs-findbar input').focus(); return true`);
      await road.keys(main, [{ key: 'Return' }]);
      // Showing the hit may take the focus from the find field; Escape closes the bar wherever it is.
      await road.until(main, 'a selection', `${STUDIO} return d.querySelectorAll('.selection-layer > *').length > 0`, 30000);
      await road.keys(main, [{ key: 'Escape' }]);
      await road.until(main, 'the find bar closed', `${STUDIO} return !d.querySelector('.hs-findbar')`, 30000);
      await road.keys(main, [], '배');
      await road.until(main, 'the cell edited', `${STUDIO} const text = d.querySelector('#scroll-content').textContent; return /배/.test(text) && !/사과/.test(text)`, 60000);
      // An endnote put in from the 입력 tab at the end of the footnote's paragraph: each format saves it as its own.
      await clickInStudio(road, main, 'the footnote\'s paragraph', '.hs-page svg text', 30000, { text: '이번 주 주문입니' });
      await road.until(main, 'the studio taking keys', takingKeys, 30000);
      await road.keys(main, [{ key: 'End' }]);
      await addNote(road, main, 'endnote', '미주', '출처 농협');
      await waitFor('the dirty title', async () => (await windowTitle(road, main))?.includes('●'), { timeout: 60000 });

      const md = await handle(road, main, "return await (await h.export('md')).text();");
      // Saved as HWPML from the edited document, as a save under an .hml name does: HWPML cannot
      // hold the other format's drawn line, so the studio asks first (its own format never does).
      await handle(road, main, "h.export('hml').then((b) => b.text()).then((x) => { window.__hml = x; }, (e) => { window.__hml = String(e); }); return true;");
      await road.until(main, 'the question naming the drawn line', `${STUDIO} const q = d.getElementById('hs-dialog'); const i18n = f.contentWindow.KovaI18n; return q.open && q.textContent.includes(i18n ? i18n.t('그림·도형') : '그림·도형')`, 30000);
      await road.keys(main, [{ key: 'Return' }]);
      const hml = await road.until(main, 'the HWPML export', 'return window.__hml ?? null', 60000);
      assert.match(md, /^# 과일 보고$/m, md);
      assert.match(md, /^\|\s*품목\s*\|\s*수량\s*\|$/m, md);
      assert.match(md, /^\|\s*배\s*\|\s*12\s*\|$/m, md);

      const since = (await marks(road, main)).length;
      await road.keys(main, [{ key: 's', ctrl: true }]);
      const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 60000);
      assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
      await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 60000 });

      const bytes = new Uint8Array(fs.readFileSync(p.doc));
      for (const [kind, data] of [[format, bytes], ['hml', new TextEncoder().encode(hml)]]) {
        const back = await openHwpDocument(data, name);
        assert.equal(back.format, kind);
        const list = paragraphs(back);
        assert.equal(list[0].style, '제목 1', kind);
        assert.deepEqual(list[1].notes.map((n) => [n.kind, n.paragraphs[0].text]).sort(), [['endnote', '출처 농협'], ['footnote', '각주 내용']], kind);
        assert.deepEqual([...list[2].images[0].image.data], [...PNG], kind);
        assert.deepEqual(back.table(0, 3).cells.map((c) => c.paragraphs[0]), ['품목', '수량', '배', '12'], kind);
        assert.deepEqual(back.droppedContent(), [], kind);
      }
      // The drawn line comes back in its own format; the HWPML export could not hold it.
      assert.deepEqual(paragraphs(await openHwpDocument(bytes, name))[2].objects.map((o) => [o.kind, o.format]), [[LINE[format]().kind, format]]);
      if (format === 'hwp') {
        const saved = new Set(objectRecords(bytes));
        for (const r of objectRecords(p.source)) assert.ok(saved.has(r), `record ${r.slice(0, 40)}… of the source was dropped`);
      }
      assert.deepEqual(listFolder(home.docs), [name], 'a temporary file was left beside the document');
    }, {
      setup: (home) => {
        const doc = path.join(home.docs, name);
        const source = write(makeDocument(format));
        fs.writeFileSync(doc, source);
        return { doc, source };
      },
    });
  });
}
