// An HWPX report opened from the command line: the 입력 tab's 미주 button (a real click) puts an endnote at
// the heading's end, typed into its dialog and drawn; the heading selected with real keys is copied
// (Ctrl+C: the clipboard's HTML holds it too) and pasted at the document's end, before the table
// (Ctrl+V), where 각주 puts a footnote; a click in the table's second figure and the 표 tab's 아래로 채우기
// go on with its step in the empty cell below; the 입력 tab's 차트 makes a chart from the table. Ctrl+S
// writes the file in place, and its own XML (unzipped by Python) holds the notes as the format's endnote
// and footnote, the pasted heading, the filled cell and the chart part.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument } from '../../web/editors/hwp/engine/index.js';
import { OUT, withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { STEP_MS, clickInStudio } from './lib/editors.mjs';
import { STUDIO, addNote, pageText, takingKeys } from './lib/hwp.mjs';

// Every part of the saved package by name, as Python's zipfile reads it.
function unzip(file) {
  const script = 'import json, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(json.dumps({n: z.read(n).decode("utf-8", "replace") for n in z.namelist()}))';
  return JSON.parse(execFileSync('python3', ['-c', script, file], { maxBuffer: 64 << 20 }).toString('utf8'));
}

// A real click on the drawn text `text` (the first such run on the page).
async function clickText(road, win, what, text) {
  await clickInStudio(road, win, what, '.hs-page svg text', STEP_MS, { text });
  await road.until(win, 'the studio taking keys', takingKeys, STEP_MS);
}

test('kova-suite report.hwpx: an endnote and a footnote, a copied heading, a filled cell and a chart from the ribbon, saved in place', async (t) => {
  await withProgram(t, 'hwp-notes', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await road.until(main, 'the studio showing the report', `${pageText}.includes('분기 보고')`, STEP_MS);

    await clickText(road, main, 'the heading', '분기 보고');
    await road.keys(main, [{ key: 'End' }]);
    await addNote(road, main, 'endnote', '미주', '출처 통계청');

    // The heading selected by keys, copied, and pasted at the end of the document.
    await road.keys(main, [{ key: 'Home' }, { key: 'End', shift: true }]);
    await road.until(main, 'the heading selected', `${STUDIO} return d.querySelectorAll('.selection-layer > *').length > 0`, STEP_MS);
    // What the copy gives the clipboard as HTML, read once the studio's own handler has written it.
    await road.eval(main, `${STUDIO} f.contentWindow.addEventListener('copy', (e) => { f.contentWindow.__copiedHtml = e.clipboardData.getData('text/html'); }, { once: true }); return true`);
    await road.keys(main, [{ key: 'c', ctrl: true }]);
    const html = await road.until(main, 'the copy\'s HTML', `${STUDIO} return f.contentWindow.__copiedHtml ?? null`, STEP_MS);
    assert.match(html.replace(/<[^>]+>/g, ''), /분기 보고/, html);
    await road.keys(main, [{ key: 'End', ctrl: true }, { key: 'v', ctrl: true }]);
    await road.until(main, 'the heading pasted', `${pageText}.split('분기 보고').length === 3`, STEP_MS);
    await addNote(road, main, 'footnote', '각주', '잠정치');

    await clickText(road, main, 'the second figure', '12');
    await clickInStudio(road, main, 'the 표 tab', '#menu-bar .menu-item[data-menu="table"] .sro-tab');
    await clickInStudio(road, main, 'the 아래로 채우기 button', '[data-cmd="table:fill-down"]:not([disabled])');
    await road.until(main, 'the next figure filled', `${STUDIO} return [...d.querySelectorAll('.hs-page svg text[data-cell]')].some((e) => e.textContent === '16')`, STEP_MS);

    await clickInStudio(road, main, 'the 입력 tab', '#menu-bar .menu-item[data-menu="insert"] .sro-tab');
    await clickInStudio(road, main, 'the 차트 button', '[data-cmd="insert:chart"]:not([disabled])');
    await road.until(main, 'the chart dialog with the table\'s figures', `${STUDIO} return d.getElementById('hs-dialog').open && d.querySelector('#hs-dialog input[name="series"]')?.value === '1분기: 8; 2분기: 12; 3분기: 16'`, STEP_MS);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the chart drawn', `${STUDIO} return !d.getElementById('hs-dialog').open && !!d.querySelector('.hs-page svg image')`, STEP_MS);
    await road.shot(main, path.join(OUT, 'hwp-notes.png'));

    await road.until(main, 'the studio taking keys', takingKeys, STEP_MS);
    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));

    const parts = unzip(p.doc);
    const section = parts['Contents/section0.xml'];
    const noteText = (tag) => [...section.matchAll(new RegExp(`<hp:${tag}\\b[\\s\\S]*?</hp:${tag}>`, 'g'))].map((m) => m[0].replace(/<[^>]+>/g, ''));
    assert.deepEqual(noteText('endNote'), ['출처 통계청']);
    assert.deepEqual(noteText('footNote'), ['잠정치']);
    // The body's text in order, the notes' own text taken out: the heading, the table, the pasted heading.
    const body = section.replace(/<hp:(footNote|endNote)\b[\s\S]*?<\/hp:\1>/g, '');
    const texts = [...body.matchAll(/<hp:t>([^<]*)<\/hp:t>/g)].map((m) => m[1]).join('/');
    assert.ok(texts.startsWith('분기 보고/분기/매출/1분기/8/2분기/12/3분기/16/분기 보고'), texts);
    assert.ok(Object.keys(parts).some((n) => /^Chart\/chart\d+\.xml$/.test(n)), Object.keys(parts).join());
    assert.match(section, /<hp:chart\b/);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'report.hwpx');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '분기 보고');
      made.insertTable(0, 0, 4, 2, { texts: [['분기', '매출'], ['1분기', '8'], ['2분기', '12'], ['3분기', '']] });
      fs.writeFileSync(doc, made.exportHwpx());
      return { doc };
    },
  });
});
