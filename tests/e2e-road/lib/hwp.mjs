// Steps of the HWP studio flows: its document text, its dialog, and a note put in from the 입력 tab.
import { STEP_MS, clickInStudio } from './editors.mjs';

export const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;";
export const pageText = `${STUDIO} return (d?.querySelector('#scroll-content')?.textContent ?? '')`;
export const dialogOpen = `${STUDIO} return d.getElementById('hs-dialog').open && d.activeElement?.classList.contains('hs-field')`;
export const takingKeys = `${STUDIO} return !d.getElementById('hs-dialog').open && d.hasFocus() && d.activeElement?.id === 'hs-input'`;

/** A footnote or endnote at the caret (`kind` "footnote" or "endnote", its button's `label`): the button clicked, `text` typed into its dialog, drawn. */
export async function addNote(road, win, kind, label, text) {
  await clickInStudio(road, win, 'the 입력 tab', '#menu-bar .menu-item[data-menu="insert"] .sro-tab');
  await clickInStudio(road, win, `the ${label} button`, `[data-cmd="insert:${kind}"]:not([disabled])`);
  await road.until(win, `the ${label} dialog`, dialogOpen, STEP_MS);
  await road.keys(win, [], text);
  await road.until(win, `the ${label} typed`, `${STUDIO} return d.activeElement?.value === ${JSON.stringify(text)}`, STEP_MS);
  await road.keys(win, [{ key: 'Return' }]);
  await road.until(win, `the ${label} drawn`, `${pageText}.includes(${JSON.stringify(text)})`, STEP_MS);
  await road.until(win, 'the studio taking keys', takingKeys, STEP_MS);
}
