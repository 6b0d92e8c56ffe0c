// Two PDFs written by LibreOffice that bear the same name in two folders, in the real program: with
// docs/letter.pdf open, the toolbar's 열기 (a real click) takes other/letter.pdf through the program's
// file dialog and opens it in a tab of its own, leaving the first as it was; the toolbar's PDF 병합 (a
// real click) takes docs/letter.pdf through the same dialog and puts its pages at the end; Ctrl+S
// writes other/letter.pdf in place. qpdf finds it sound, pdfinfo counts its pages, pdftotext reads them
// in order, and docs/letter.pdf keeps its bytes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { handle, pdf, PDF_VIEW, savePdfInPlace } from './lib/office-fixtures.mjs';
import { clickOn, revision } from './lib/pdf.mjs';

const FIRST = ['Alpha walrus on the first page.', 'Alpha walrus on the second page.'];
const OTHER = ['Bravo pelican stands alone.'];

/** The active tab's PDF shows `text` on page `index`, its picture drawn. */
const pageShows = (road, win, index, text) => road.until(win, `page ${index + 1} showing ${JSON.stringify(text)}`, `${PDF_VIEW}
  const page = root.querySelector('.kpdf-page[data-page="${index}"]');
  return !!page?.querySelector('canvas')?.width && [...page.querySelectorAll('.kpdf-run')].some((r) => r.textContent.includes(${JSON.stringify(text)}))`, 90000);

const tabs = (road, win) => road.eval(win, `return window.KovaSuiteTabs.snapshot().tabs.map((t) => t.name)`);
const asked = (p) => fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
const sha = (file) => execFileSync('sha256sum', [file], { encoding: 'utf8' }).split(' ')[0];

test('kova-suite letter.pdf: 열기 opens a namesake from another folder in its own tab, PDF 병합 adds the first one\'s pages, saved in place', async (t) => {
  await withProgram(t, 'pdf-open-merge', (home, p) => [p.first], async (road, home, p) => {
    const main = await road.window('main');
    await pageShows(road, main, 0, 'Alpha walrus on the first');
    const before = sha(p.first);

    await clickOn(road, main, 'the open button', `root.querySelector('button[data-action="open"]')`);
    await road.until(main, 'a second tab', `return window.KovaSuiteTabs.snapshot().tabs.length === 2`, 90000);
    await pageShows(road, main, 0, 'Bravo pelican');
    assert.deepEqual(asked(p).map((a) => a.kind), ['open']);
    assert.deepEqual(await tabs(road, main), ['letter.pdf', 'letter.pdf']);

    fs.writeFileSync(path.join(p.dialogs, 'open-answer'), `${p.first}\n`);
    await clickOn(road, main, 'the merge button', `root.querySelector('button[data-action="merge"]')`);
    await revision(road, main, 1);
    assert.equal(await handle(road, main, 'return (await h.info()).pageCount'), 3);
    // The view goes to the first page put in.
    await pageShows(road, main, 1, 'Alpha walrus on the first');
    await road.shot(main, path.join(OUT, 'pdf-open-merge.png')).catch(() => null);

    await savePdfInPlace(road, main, p.other);
    assert.match(execFileSync('pdfinfo', [p.other], { encoding: 'utf8' }), /^Pages:\s+3$/m);
    const text = execFileSync('pdftotext', [p.other, '-'], { encoding: 'utf8' }).split('\f').map((s) => s.trim()).filter(Boolean);
    assert.deepEqual(text, [...OTHER, ...FIRST]);
    // The first tab's file is untouched, and so is its document.
    assert.equal(sha(p.first), before);
    await road.eval(main, `window.KovaSuiteTabs.activate(window.KovaSuiteTabs.snapshot().tabs[0].key); return true`);
    await pageShows(road, main, 0, 'Alpha walrus on the first');
    assert.deepEqual(await handle(road, main, 'const i = await h.info(); return [i.pageCount, i.dirty]'), [2, false]);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const first = pdf(home, FIRST, path.join(home.docs, 'letter.pdf'));
      const folder = path.join(home.root, 'other');
      fs.mkdirSync(folder);
      const other = pdf(home, OTHER, path.join(folder, 'letter.pdf'));
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      fs.writeFileSync(path.join(dialogs, 'open-answer'), `${other}\n`);
      return { first, other, dialogs };
    },
  });
});
