// The word processor driven as a person drives it: text selected as a drag leaves it, ribbon commands
// clicked (their tab first, a folded group opened), dialog fields checked as typed.
import assert from 'node:assert/strict';

import { STEP_MS, cleanTitle, clickShown } from './editors.mjs';
import { marks, nextMark } from './md.mjs';
import { WRITER } from './office-fixtures.mjs';

// Page code: the laid-out paragraph whose text (its runs, list labels left out) is `text`.
export const PARA = `const runsText = (p) => [...p.querySelectorAll('.kova-run')].map((r) => r.textContent).join('');
  const para = (text) => [...w.querySelectorAll('.page-content p.kova-para')].find((p) => runsText(p) === text);`;

// Selects from `from` in paragraph `a` to `to` in paragraph `b`, as a drag over the text leaves it.
export async function select(road, win, [a, from, b, to]) {
  await road.until(win, `the paragraph ${a}`, `${WRITER} ${PARA}
    const point = (p, offset) => {
      for (const run of p.querySelectorAll('.kova-run')) {
        const t = run.firstChild;
        if (t && offset <= t.length) return [t, offset];
        offset -= t ? t.length : 0;
      }
      return null;
    };
    const pa = para(${JSON.stringify(a)});
    const pb = para(${JSON.stringify(b)});
    if (!pa || !pb) return false;
    w.querySelector('.kw-canvas').focus();
    const range = document.createRange();
    range.setStart(...point(pa, ${from}));
    range.setEnd(...point(pb, ${to}));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return true`, STEP_MS);
}

// A real click on what `find` ((w) => element) answers in the word processor.
export const click = (road, win, what, find) => clickShown(road, win, what, { code: WRITER, name: 'w' }, find);

// A ribbon command: its tab first, then the folded group's button when the window is too narrow
// to show the group, then the command itself.
export async function press(road, win, tab, action) {
  const shownTab = await road.eval(win, `${WRITER} return !w.querySelector('.kw-panel[data-panel="${tab}"]').hidden`);
  if (!shownTab) await click(road, win, `the ${tab} tab`, `(w) => w.querySelector('.kw-tab[data-tab="${tab}"]')`);
  await road.until(win, `the ${tab} panel`, `${WRITER} return !w.querySelector('.kw-panel[data-panel="${tab}"]').hidden`);
  const folded = await road.eval(win, `${WRITER} return !!w.querySelector('.kw-panel[data-panel="${tab}"] [data-action="${action}"]').closest('.sro-group.sro-folded')`);
  if (folded) {
    await click(road, win, `the folded group of ${action}`, `(w) => w.querySelector('.kw-panel[data-panel="${tab}"] [data-action="${action}"]').closest('.sro-group').previousElementSibling`);
  }
  await click(road, win, `the ${action} button`, `(w) => w.querySelector('.kw-panel[data-panel="${tab}"] [data-action="${action}"]')`);
}

// Page code: the dialog's field `name` focused and holding `value`.
export const dialogInput = (name, value) => `${WRITER} const i = w.querySelector('dialog.kw-form [name="${name}"]'); return !!i && document.activeElement === i && i.value === ${JSON.stringify(value)}`;

// A dialog's field `name` focused (reached with Tab from the field `from` when given), its text
// replaced by `text` with real keys and checked as typed.
export async function fillField(road, win, name, text, { from } = {}) {
  const focused = (field) => `${WRITER} return document.activeElement === w.querySelector('dialog.kw-form [name="${field}"]')`;
  if (from) {
    await road.until(win, `the ${from} field`, focused(from), STEP_MS);
    await road.keys(win, [{ key: 'Tab' }]);
  }
  await road.until(win, `the ${name} field`, focused(name), STEP_MS);
  await road.keys(win, [{ key: 'a', ctrl: true }], text);
  await road.until(win, `${text} typed`, dialogInput(name, text), STEP_MS);
}

// Ctrl+S, the rewrite agreed to with Return on the focused save button; the file is written in place
// and the title shows no unsaved changes.
export async function saveInPlace(road, win) {
  const since = (await marks(road, win)).length;
  await road.keys(win, [{ key: 's', ctrl: true }]);
  await road.until(win, 'the save button focused', `return document.activeElement?.getAttribute('data-dialog-button') === 'save'`, STEP_MS);
  await road.keys(win, [{ key: 'Return' }]);
  const saved = await nextMark(road, win, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
  assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
  await cleanTitle(road, win);
}
