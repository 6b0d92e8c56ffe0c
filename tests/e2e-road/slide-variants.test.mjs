// The presentation family's OOXML names, written by LibreOffice (the shows and macro kinds retyped as
// Office types them) and dropped one after another on the suite window, a tab each: a Hanshow deck (.show, a
// PPTX under Hanshow's name), a macro deck (.pptm), shows (.ppsx, .ppsm) and templates (.potx, .potm).
// Each shows its title on the slide, the title takes a typed word (F2, real keys), Ctrl+S writes it back
// in place as the same kind of package, and LibreOffice reads it with the new word and every original one.
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { officeFor } from './lib/office-fixtures.mjs';
import { DECK, DECK_TITLE, DECK_WORDS, appendToTitle, officeReadsAll } from './lib/slides.mjs';
import { checkKinds, editAndSaveInTabs, holdsEvery, prepareFromOffice } from './lib/variants.mjs';

const office = officeFor('slide-variants');
const MAIN = 'ppt/presentation.xml';
const PT = 'application/vnd.openxmlformats-officedocument.presentationml';

// name; the format LibreOffice writes it as; the main part's type Office gives it.
const CASES = [
  { name: 'deck.show', made: 'pptx' },
  { name: 'deck.pptm' },
  { name: 'deck.ppsx', retype: [`${PT}.presentation.main+xml`, `${PT}.slideshow.main+xml`] },
  { name: 'deck.ppsm', made: 'ppsx', retype: [`${PT}.presentation.main+xml`, 'application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml'] },
  { name: 'deck.potx' },
  { name: 'deck.potm', made: 'potx', retype: [`${PT}.template.main+xml`, 'application/vnd.ms-powerpoint.template.macroEnabled.main+xml'] },
];

test('.show .pptm .ppsx .ppsm .potx .potm (LibreOffice): the title edited with keys, Ctrl+S in place, LibreOffice reads every word', async (t) => {
  await withProgram(t, 'slide-variants', [], async (road, home, p) => {
    const saved = await editAndSaveInTabs(road, home, p, CASES, (win) => appendToTitle(road, win, DECK_TITLE, ' road'));
    checkKinds(CASES, p, saved, MAIN);
    holdsEvery(CASES, officeReadsAll(office, home, saved), `${DECK_TITLE} road`, DECK_WORDS);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => prepareFromOffice(home, CASES, MAIN, office, DECK),
  });
});
