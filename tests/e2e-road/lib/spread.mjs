// The spreadsheet as a person works it in the flows: the grid focused, a cell clicked (with Shift to
// stretch the selection), the active cell or selection read from the name box, a ribbon button clicked
// (through its tab and its fold button when it is out of sight), the file saved with Ctrl+S.
import { STEP_MS, clickShown } from './editors.mjs';
import { marks, nextMark } from './md.mjs';
import { GRID } from './office-fixtures.mjs';

export const SCOPE = { name: 'root', code: GRID };

export const focusGrid = (road, win) => road.eval(win, `${GRID} root.querySelector('.tv-grid').focus(); return true`);

/** Waits for the name box to show `ref` (a cell or a range). */
export const chosen = (road, win, ref) =>
  road.until(win, `${ref} chosen`, `${GRID} return root.querySelector('.tv-namebox').value === '${ref}'`, STEP_MS);

/** A real click on the drawn cell `ref` (one that holds something), with Shift when `shift`. */
export async function clickCell(road, win, ref, { shift = false } = {}) {
  const at = await road.until(win, `cell ${ref} shown`, `${GRID}
    const c = root.querySelector('.tv-cell[data-ref="${ref}"]');
    if (!c) return null;
    const r = c.getBoundingClientRect();
    const x = Math.round(r.left + Math.min(8, r.width / 2)), y = Math.round(r.top + r.height / 2);
    const hit = document.elementFromPoint(x, y);
    return hit && (hit === c || c.contains(hit)) ? { x, y } : null`, STEP_MS);
  await road.click(win, at.x, at.y, 1, { shift });
}

/**
 * Clicks a ribbon button of a group: first the ribbon tab the group sits under when another tab is
 * shown, then the group's own button when a narrow window folded it.
 */
export async function ribbon(road, win, group, button, what) {
  const g = `r.querySelector('.sro-group[data-sro-name="${group}"]')`;
  const tab = await road.eval(win, `${GRID} const r = root; const page = ${g}.closest('[role=tabpanel]'); return page?.hidden ? page.dataset.tab : null`);
  if (tab) {
    await clickShown(road, win, `the ${tab} ribbon tab`, SCOPE, `(r) => r.querySelector('.tv-ribbon-tabs [data-tab="${tab}"]')`);
    // Shown, and the ribbon fitted to it (which may fold the group) over the next frames.
    await road.until(win, `the ${tab} tab's groups`, `${GRID} const r = root;
      if (${g}.closest('[role=tabpanel]').hidden) return false;
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return true`, STEP_MS);
  }
  if (await road.eval(win, `${GRID} const r = root; return ${g}.classList.contains('sro-folded')`)) {
    await clickShown(road, win, `the folded ${group} group`, SCOPE, `(r) => ${g}.previousElementSibling`);
  }
  await clickShown(road, win, what, SCOPE, `(r) => ${g}.querySelector('${button}')`);
}

/** A real click on the sheet tab named `name`, until that sheet is the one shown. */
export async function openSheet(road, win, name) {
  await clickShown(road, win, `the ${name} tab`, SCOPE, `(r) => [...r.querySelectorAll('.tv-sheet-tab')].find((b) => b.textContent === ${JSON.stringify(name)})`);
  await road.until(win, `${name} shown`, `${GRID} return [...root.querySelectorAll('.tv-sheet-tab')].find((b) => b.textContent === ${JSON.stringify(name)})?.getAttribute('aria-current') === 'true'`, STEP_MS);
}

export const SAVE_MARKS = ['save:in-place', 'save:as', 'save:error', 'save:cancel'];

/** Ctrl+S from the grid; answers the program's next save mark (in place, as, error or cancel). */
export async function saveWithCtrlS(road, win, timeout = STEP_MS) {
  await focusGrid(road, win);
  const since = (await marks(road, win)).length;
  await road.keys(win, [{ key: 's', ctrl: true }]);
  return nextMark(road, win, since, SAVE_MARKS, timeout);
}

/** From A1, Shift and the arrow keys `down` rows and `right` columns, until the name box shows `name`. */
export async function chooseFromA1(road, win, down, right, name) {
  await focusGrid(road, win);
  await chosen(road, win, 'A1');
  await road.keys(win, [...Array(down).fill({ key: 'Down', shift: true }), ...Array(right).fill({ key: 'Right', shift: true })]);
  await chosen(road, win, name);
}
