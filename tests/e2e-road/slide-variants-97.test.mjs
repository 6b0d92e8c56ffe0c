// The presentation family's PowerPoint 97 names and the OpenDocument template, written by LibreOffice and
// opened from the command line together, a window each: a deck (.ppt), a show (.pps) and a template
// (.pot) open as converted copies whose save asks for a place, proposing a PPTX (the file itself
// untouched); the template (.otp) saves back in place. Each shows its title on the slide, the title takes
// a typed word (F2, real keys), and LibreOffice reads the saved file with the new word and every original one.
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { officeFor } from './lib/office-fixtures.mjs';
import { DECK, DECK_TITLE, DECK_WORDS, appendToTitle, officeReadsAll } from './lib/slides.mjs';
import { checkKinds, editAndSaveEach, holdsEvery, prepareFromOffice } from './lib/variants.mjs';

const office = officeFor('slide-variants-97');
// The OpenDocument template's own type is checked after its save; the others are converted copies.
const MAIN = 'ppt/presentation.xml';

// name; the converted copy its save proposes (none: saved in place).
const CASES = [
  { name: 'old.ppt', copy: 'old-converted.pptx' },
  { name: 'show.pps', copy: 'show-converted.pptx' },
  { name: 'plan.pot', copy: 'plan-converted.pptx' },
  { name: 'deck.otp' },
];

test('.ppt .pps .pot .otp (LibreOffice): the title edited with keys, Ctrl+S, LibreOffice reads every word', async (t) => {
  await withProgram(t, 'slide-variants-97', (home, p) => p.docs, async (road, home, p) => {
    const saved = await editAndSaveEach(road, home, p, CASES, (win) => appendToTitle(road, win, DECK_TITLE, ' road'));
    checkKinds(CASES, p, saved, MAIN);
    holdsEvery(CASES, officeReadsAll(office, home, saved), `${DECK_TITLE} road`, DECK_WORDS);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => prepareFromOffice(home, CASES, MAIN, office, DECK),
  });
});
