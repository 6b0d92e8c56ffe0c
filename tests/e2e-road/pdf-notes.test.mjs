// Note mode on a PDF in the real program, with notes turned on for this machine: a PDF dropped on the
// window opens in the PDF editor; 필기 (a real click) starts writing; a pen stroke (pen pointer events
// with changing pressure) is drawn as a filled outline; the eraser (a real click) takes it away and
// the notes' own undo (a real click) brings it back, the PDF untouched; the notebook reaches the notes
// folder; after a restart, the home's "노트" (a real click) shows it in the note list.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { tinyPdf } from '../../web/test/unit/pdf-fixtures.mjs';
import { OUT, Road, explainFailure, makeHome, waitFor } from './lib/road.mjs';
import { HANDLE } from './lib/office-fixtures.mjs';

const VIEW = `const root = document.querySelector('.editor-host:not([inert]) [data-product="pdf"]') || document;`;

/** The first window whose PDF editor answers `check` (a page expression) with a truthy value: [window, value]. */
async function windowWith(road, what, check) {
  return waitFor(what, async () => {
    for (const w of await road.windows()) {
      const value = await road.eval(w, `${VIEW} ${check}`).catch(() => null);
      if (value) return [w, value];
    }
    return null;
  }, { timeout: 90000 });
}
const pdfWindow = async (road) =>
  (await windowWith(road, 'the PDF in a window', `return !!root.querySelector('.kpdf-page[data-page="0"] canvas')`))[0];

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

/** The page files of the notebooks under the home, with their stroke counts. */
function storedStrokes(dir) {
  const out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (/[\\/]books[\\/][^\\/]+[\\/]pages[\\/][^\\/]+\.json$/.test(p)) {
        try {
          out.push(JSON.parse(fs.readFileSync(p, 'utf8')).strokes?.length ?? 0);
        } catch {
          // being written
        }
      }
    }
  };
  walk(dir);
  return out;
}

test('kova-suite: a pen stroke on a dropped PDF, erased and undone, is in the note list after a restart', async (t) => {
  const home = makeHome('pdf-notes');
  let road;
  try {
    const source = path.join(home.root, 'lecture-source.pdf');
    fs.writeFileSync(source, tinyPdf(['Lecture notes', 'Second page']));
    const doc = path.join(home.docs, 'lecture.pdf');
    // Written out again by qpdf, a writer that is not ours.
    execFileSync('qpdf', [source, doc]);

    road = await Road.start(home, []);
    let main = await road.window('main');
    // Notes on: for the suite's own entries and in the PDF editor's own storage.
    await road.eval(main, `localStorage.setItem('kova-pdf-note', '1'); localStorage.setItem('kova-web.pdf.kova-pdf-note', '1'); return true`);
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
    await road.stop();
    road = null;

    road = await Road.start(home, []);
    main = await road.window('main');
    await road.until(main, 'the home', `return !!document.querySelector('[data-ah="note-list"]')`, 60000);
    await clickOn(road, main, '[data-ah="note-list"]');
    const [list, row] = await windowWith(road, 'the notebook listed',
      `return root.querySelector('.kpdf-note-list [data-book] [data-do="open"]')?.textContent ?? null`);
    // "lecture · 1획 · …" (in the language of the interface)
    assert.match(row, /^lecture · 1\s*(획|strokes?) /);
    await road.shot(list, path.join(OUT, 'pdf-notes-library.png')).catch(() => null);
  } catch (e) {
    await explainFailure(t, road, e);
    throw e;
  } finally {
    if (road) await road.stop();
    home.remove();
  }
});
