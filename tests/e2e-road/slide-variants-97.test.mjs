// The presentation family's PowerPoint 97 names and the OpenDocument template, written by LibreOffice and
// opened from the command line together, a window each: a deck (.ppt), a show (.pps) and a template
// (.pot) open as converted copies whose save asks for a place, proposing a PPTX (the file itself
// untouched); the template (.otp) saves back in place. Each shows its title on the slide, the title takes
// a typed word (F2, real keys), and LibreOffice reads the saved file with the new word and every original one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { officeFor } from './lib/office-fixtures.mjs';
import { DECK, DECK_TITLE, DECK_WORDS, appendToTitle, officeReads } from './lib/slides.mjs';
import { checkKinds, editAndSaveEach, prepare } from './lib/variants.mjs';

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
    for (const [i, c] of CASES.entries()) {
      const text = officeReads(office, home, saved[i]);
      assert.ok(text.includes(`${DECK_TITLE} road`), `${c.name}: the typed word in ${text}`);
      for (const word of DECK_WORDS) assert.ok(text.includes(word), `${c.name}: ${word} in ${text}`);
    }
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const source = path.join(home.root, 'source.fodp');
      fs.writeFileSync(source, DECK);
      return prepare(home, CASES, MAIN, (h, c, doc) => {
        fs.copyFileSync(office.made(h, DECK, () => source, path.extname(c.name).slice(1)), doc);
      });
    },
  });
});
