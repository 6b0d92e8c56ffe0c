// The split view in the real program, with notes turned on for this machine: a PDF dropped on the window
// opens in the PDF editor; 나란히 (a real click) opens a notebook of lined paper beside the pages; a
// stroke dragged with the mouse on that paper is drawn there and not on the PDF; 빈 쪽 adds a second
// page; the notebook reaches the notes folder, tied to the PDF's; after a restart the same PDF dropped
// again opens with the notebook beside it, its two pages and its stroke in place.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { lecturePdf, storedBooks } from './lib/notebooks.mjs';
import { PDF_VIEW } from './lib/office-fixtures.mjs';
import { clickOn } from './lib/pdf.mjs';
import { OUT, waitFor, windowWith, withHome } from './lib/road.mjs';

const SHEET = `${PDF_VIEW} const pane = root.querySelector('.kpdf-split');
  const sheet = pane && !pane.hidden ? pane.querySelector('.kpdf-split-page[data-page="0"] svg') : null;`;
const SPLIT_INK = `${SHEET} return sheet ? sheet.querySelectorAll('.kpdf-note-ink path').length : -1`;
const PDF_INK = `${PDF_VIEW} return root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-note-ink path').length`;

/** The first window whose PDF editor shows its first page. */
const pdfWindow = async (road) =>
  (await windowWith(road, 'the PDF in a window', `${PDF_VIEW} return !!root.querySelector('.kpdf-page[data-page="0"] canvas')`))[0];

test('kova-suite: a notebook opened beside a PDF, written on with the mouse, is beside it again after a restart', async (t) => {
  await withHome(t, 'pdf-split', async (home, session) => {
    let road;
    const doc = lecturePdf(home, ['Lecture notes'], { width: 595, height: 842 });

    road = await session.start([]);
    let main = await road.window('main');
    await road.eval(main, `localStorage.setItem('kova-pdf-note', '1'); return true`);
    assert.equal(await road.drop(main, [doc]), true);
    let win = await pdfWindow(road);
    // Clicked once it stands still: the toolbar lays itself out again as the note buttons appear and
    // its labels are translated.
    await clickOn(road, win, 'the split button', `root.querySelector('button[data-action="noteSplit"]')`);
    await road.until(win, 'lined paper beside the PDF', `${SHEET} return !!sheet && sheet.querySelectorAll('.kpdf-note-paper line').length > 30`, 60000);
    assert.equal(await road.eval(win, SPLIT_INK), 0);

    // A stroke dragged across the paper with the mouse (real pointer events).
    const sheet = await road.eval(win, `${SHEET} const b = sheet.getBoundingClientRect(); return { x: b.left, y: b.top, w: b.width }`);
    await road.drag(win, sheet.x + sheet.w * 0.2, sheet.y + 120, sheet.x + sheet.w * 0.7, sheet.y + 150, 12);
    await road.until(win, 'the stroke on the paper', `${SPLIT_INK} === 1`, 60000);
    assert.equal(await road.eval(win, PDF_INK), 0, 'nothing written on the PDF');
    // 빈 쪽 (a real click) adds a second page of the same paper.
    await clickOn(road, win, 'the add-page button', `root.querySelector('.kpdf-split [data-split="add"]')`);
    await road.until(win, 'a second lined page', `${PDF_VIEW}
      return root.querySelectorAll('.kpdf-split .kpdf-split-page[data-page="1"] .kpdf-note-paper line').length > 30`, 60000);
    await road.shot(win, path.join(OUT, 'pdf-split.png')).catch(() => null);

    // The notebook beside is tied to the PDF's, which remembers the mode.
    await waitFor('the notebooks in the notes folder', () => {
      const books = storedBooks(home.root);
      const pdf = books.find((b) => b.kind === 'pdf');
      const beside = books.find((b) => b.kind === 'note');
      return pdf && beside && pdf.companion === beside.id && beside.linkedTo === pdf.id && pdf.lastMode === 'split' &&
        beside.strokeCount === 1 && beside.pageCount === 2;
    }, { timeout: 90000, every: 500 });

    road = await session.start([]);
    main = await road.window('main');
    assert.equal(await road.drop(main, [doc]), true);
    win = await pdfWindow(road);
    await road.until(win, 'the notebook beside the PDF with its stroke', `${SPLIT_INK} === 1`, 90000);
    assert.equal(await road.eval(win, `${PDF_VIEW} return root.querySelectorAll('.kpdf-split .kpdf-split-page').length`), 2);
    await road.shot(win, path.join(OUT, 'pdf-split-again.png')).catch(() => null);
  });
});
