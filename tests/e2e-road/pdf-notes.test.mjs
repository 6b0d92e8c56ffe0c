// Note mode on a PDF in the real program, with notes turned on for this machine (the suite's one
// switch, which the PDF editor follows): a PDF dropped on the window opens in the PDF editor; 필기 (a real click) starts writing; a pen stroke (pen pointer events
// with changing pressure) is drawn as a filled outline; the eraser (a real click) takes it away and
// the notes' own undo (a real click) brings it back, the PDF untouched; the notebook reaches the notes
// folder; a new note on lined paper from the home's 노트하기, written on with the pen, joins it; after a
// restart, the home's "노트" (a real click) shows both in the note list; the lecture opened from there
// shows its stroke, and finding a letter in it (real keys) marks every hit and steps through them.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { lecturePdf, storedBooks } from './lib/notebooks.mjs';
import { OUT, waitFor, windowWith, withHome } from './lib/road.mjs';
import { HANDLE } from './lib/office-fixtures.mjs';

const VIEW = `const root = document.querySelector('.editor-host:not([inert]) [data-product="pdf"]') || document;`;

/** The first window whose PDF editor answers `check` (a page expression) with a truthy value: [window, value]. */
const pdfWindow = async (road) =>
  (await windowWith(road, 'the PDF in a window', `${VIEW} return !!root.querySelector('.kpdf-page[data-page="0"] canvas')`))[0];

/** A real click in the middle of the element `selector` of the PDF editor. */
async function clickOn(road, win, selector) {
  const at = await road.until(win, selector, `${VIEW}
    const b = root.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
    return b && b.width > 0 ? { x: b.left + b.width / 2, y: b.top + b.height / 2 } : null`, 60000);
  await road.click(win, at.x, at.y);
}

/**
 * Clicks `selector` until `check` holds: a window that has just opened may still be settling its
 * size, so a click can land where the button was a moment before.
 */
async function clickUntil(road, win, selector, what, check) {
  for (let i = 0; ; i++) {
    await clickOn(road, win, selector);
    try {
      return await road.until(win, what, `${VIEW} ${check}`, 20000);
    } catch (e) {
      if (i >= 4) throw e;
    }
  }
}

/** A drag over the first page with a pen: points in page-box pixels, pressure rising along it. */
function drag(road, win, points) {
  return road.eval(win, `${VIEW}
    const box = root.querySelector('.kpdf-page[data-page="0"]');
    const b = box.getBoundingClientRect();
    const pts = ${JSON.stringify(points)};
    const send = (type, [x, y], i) => box.dispatchEvent(new PointerEvent(type, {
      bubbles: true, cancelable: true, pointerId: 1, pointerType: 'pen', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
      buttons: type === 'pointerup' ? 0 : 1, pressure: type === 'pointerup' ? 0 : 0.2 + (0.8 * i) / pts.length,
      clientX: b.left + x, clientY: b.top + y,
    }));
    send('pointerdown', pts[0], 0);
    pts.slice(1).forEach((p, i) => send('pointermove', p, i + 1));
    send('pointerup', pts.at(-1), pts.length);
    return true`);
}

const PRESSED = (key) => `return root.querySelector('button[data-note="${key}"]').getAttribute('aria-pressed') === 'true'`;

const INK = `${VIEW} return root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-note-ink path').length`;

/** The stroke count of every notebook under the home. */
const storedStrokes = (dir) => storedBooks(dir).map((b) => b.strokeCount ?? 0);

test('kova-suite: a pen stroke on a dropped PDF, erased and undone, and a new lined note are in the note list after a restart; found text is marked', async (t) => {
  await withHome(t, 'pdf-notes', async (home, session) => {
    let road;
    const doc = lecturePdf(home, ['Lecture notes', 'Second page']);

    road = await session.start([]);
    let main = await road.window('main');
    // Notes on for this machine: the suite's one switch, which the PDF editor reads too.
    await road.eval(main, `localStorage.setItem('kova-pdf-note', '1'); return true`);
    assert.equal(await road.drop(main, [doc]), true);
    const win = await pdfWindow(road);
    await road.until(win, 'the note button', `${VIEW} return root.querySelector('button[data-action="noteEnter"]')?.hidden === false`, 60000);
    await clickUntil(road, win, 'button[data-action="noteEnter"]', 'the pens', `return root.querySelector('.kpdf-notebar')?.hidden === false`);
    await clickUntil(road, win, 'button[data-note="fountain"]', 'the fountain pen', PRESSED('fountain'));

    await drag(road, win, Array.from({ length: 24 }, (_, i) => [60 + i * 10, 120 + i * 2]));
    await road.until(win, 'the stroke drawn', `${INK} === 1`, 60000);
    // A filled outline whose width follows the pressure: wider at the end pressed harder.
    const d = await road.eval(win, `${VIEW} return root.querySelector('.kpdf-note-ink path').getAttribute('d')`);
    assert.match(d, /^M[\d. L-]+Z$/);
    await road.shot(win, path.join(OUT, 'pdf-notes-stroke.png')).catch(() => null);

    await clickUntil(road, win, 'button[data-note="eraser"]', 'the eraser', PRESSED('eraser'));
    await drag(road, win, Array.from({ length: 10 }, (_, i) => [150, 80 + i * 10]));
    await road.until(win, 'the stroke erased', `${INK} === 0`, 60000);
    // Once only: a second undo would take the stroke itself away.
    await clickOn(road, win, 'button[data-note="undo"]');
    await road.until(win, 'the stroke back', `${INK} === 1`, 60000);
    const info = await road.eval(win, `${HANDLE} const i = await h.info(); return [i.dirty, i.canUndo]`);
    assert.deepEqual(info, [false, false], 'the PDF itself is untouched');
    await waitFor('the notebook in the notes folder', () => storedStrokes(home.root).some((n) => n === 1), { timeout: 90000, every: 500 });

    // A new note on lined paper from the home's 노트하기 (the home shows it once it has read the switch).
    await road.eval(main, `location.reload(); return true`);
    await road.until(main, 'the home with notes', `return document.documentElement.classList.contains('note-ok') && !!document.querySelector('[data-ah="note-new"]')`, 60000);
    // A click that lands while the reloaded window still settles does nothing: click again (unless the
    // first one has put the PDF tab, and so the new-note window, in front of the home meanwhile).
    let paper = null;
    for (let i = 0; !paper; i++) {
      await clickOn(road, main, '[data-ah="note-new"]').catch(() => null);
      try {
        [paper] = await windowWith(road, 'the new-note window', `${VIEW} return !!root.querySelector('.kpdf-newnote [data-template="lined"]')`, 45000);
      } catch (e) {
        if (i >= 3) throw e;
      }
    }
    await clickUntil(road, paper, '.kpdf-newnote [data-template="lined"]', 'lined chosen', `return root.querySelector('.kpdf-newnote [data-template="lined"] input').checked`);
    // Left unnamed (keys typed here could reach the other window, which may hold the focus).
    await clickOn(road, paper, '.kpdf-newnote [data-answer="ok"]');
    await road.until(paper, 'the lined paper', `${VIEW} return root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-note-paper line').length > 30`, 60000);
    await drag(road, paper, Array.from({ length: 20 }, (_, i) => [80 + i * 10, 100 + i]));
    await road.until(paper, 'the stroke on the paper', `${INK} === 1`, 60000);
    await road.shot(paper, path.join(OUT, 'pdf-notes-lined.png')).catch(() => null);
    await waitFor('both notebooks in the notes folder', () => storedStrokes(home.root).filter((n) => n === 1).length === 2, { timeout: 90000, every: 500 });

    road = await session.start([]);
    main = await road.window('main');
    await road.until(main, 'the home', `return !!document.querySelector('[data-ah="note-list"]')`, 60000);
    await clickOn(road, main, '[data-ah="note-list"]');
    const [list, rows] = await windowWith(road, 'the notebooks listed', `${VIEW}
      const rows = [...root.querySelectorAll('.kpdf-note-list [data-book] [data-do="open"]')].map((b) => b.textContent);
      return rows.length === 2 ? rows.sort() : null`);
    // "lecture · 1획 · …" (in the language of the interface)
    assert.match(rows[0], /^lecture · 1\s*(획|strokes?) /);
    assert.match(rows[1], /^노트 · 1\s*(획|strokes?) /);
    await road.shot(list, path.join(OUT, 'pdf-notes-library.png')).catch(() => null);

    // Opened from the list, the lecture comes back with its stroke.
    const at = await road.eval(list, `${VIEW}
      const b = [...root.querySelectorAll('.kpdf-note-list [data-do="open"]')].find((x) => x.textContent.startsWith('lecture'));
      const r = b.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }`);
    await road.click(list, at.x, at.y);
    await road.until(list, 'the lecture with its stroke', `${INK} === 1`, 90000);
    // Finding a letter marks every hit on the pages; Enter (real keys) moves the one shown to the next.
    await clickOn(road, list, '.kpdf-query');
    await road.until(list, 'the find box focused', `${VIEW} return root.querySelector('.kpdf-query') === document.activeElement`, 30000);
    // A key that reaches the web view before it knows a text field has the focus can be lost: type again.
    for (let i = 0; ; i++) {
      await road.keys(list, [], 'e');
      try {
        await road.until(list, 'the letter typed', `${VIEW} return root.querySelector('.kpdf-query').value === 'e'`, 10000);
        break;
      } catch (e) {
        if (i >= 4) throw e;
        await road.eval(list, `${VIEW} root.querySelector('.kpdf-query').value = ''; return true`);
      }
    }
    await road.keys(list, [{ key: 'Return' }]);
    const CURRENT = `${VIEW} return [...root.querySelectorAll('.kpdf-hit')].findIndex((m) => m.classList.contains('is-cur'))`;
    await road.until(list, 'the first hit shown', `${CURRENT} === 0`, 60000);
    assert.equal(await road.eval(list, `${VIEW} return root.querySelectorAll('.kpdf-hit').length`), 5, 'Lecture notes · Second page');
    await road.keys(list, [{ key: 'Return' }]);
    await road.until(list, 'the second hit shown', `${CURRENT} === 1`, 60000);
    await road.shot(list, path.join(OUT, 'pdf-find-marks.png')).catch(() => null);
  });
});
