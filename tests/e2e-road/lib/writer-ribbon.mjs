// The word processor driven as a person drives it: text selected as a drag leaves it, ribbon commands
// clicked (their tab first, a folded group opened), dialog fields checked as typed.
import { STEP_MS, clickShown } from './editors.mjs';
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
