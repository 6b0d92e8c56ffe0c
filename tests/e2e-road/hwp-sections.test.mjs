// An HWPX opened from the command line: a click in the table's header cell and the 표 tab's 정렬하기 (real
// clicks) put the rows below the header in Korean order; a click in the heading and Alt+Shift+Enter break
// the section there. Ctrl+S writes the file in place, which the engine reads with two sections and the
// sorted rows.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { STEP_MS, clickInStudio } from './lib/editors.mjs';

const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;";
// The first column's texts as drawn, top to bottom.
const column = `${STUDIO} const cells = [...(d?.querySelectorAll('.hs-page svg text[data-cell]') ?? [])];
  const xs = cells.map((e) => Number(e.getAttribute('x'))); const left = Math.min(...xs);
  return cells.filter((e, i) => xs[i] === left).map((e) => e.textContent)`;

test('kova-suite stock.hwpx: the table sorted from the 표 tab, a section break by Alt+Shift+Enter, saved in place', async (t) => {
  await withProgram(t, 'hwp-sections', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the table', `const c = (() => { ${column} })(); return c.length === 4 && c.join() === '품목,배,사과,귤'`, STEP_MS);

    await clickInStudio(road, main, 'the header cell', '.hs-page svg text[data-cell]');
    await clickInStudio(road, main, 'the 표 tab', '#menu-bar .menu-item[data-menu="table"] .sro-tab');
    await clickInStudio(road, main, 'the 정렬하기 button', '[data-cmd="table:sort"]:not([disabled])');
    await road.until(main, 'the rows in Korean order', `const c = (() => { ${column} })(); return c.join() === '품목,귤,배,사과'`, STEP_MS);

    await clickInStudio(road, main, 'the heading', '.hs-page svg text[data-paragraph="0"]');
    await road.until(main, 'the studio taking keys', `${STUDIO} return d.hasFocus() && d.activeElement?.id === 'hs-input'`, STEP_MS);
    const since = (await marks(road, main)).length;
    // The studio takes keys in order: the break is made before Ctrl+S saves.
    await road.keys(main, [{ key: 'Return', alt: true, shift: true }]);
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));

    const back = await openHwpDocument(new Uint8Array(fs.readFileSync(p.doc)), 'stock.hwpx');
    assert.equal(back.sectionCount(), 2, 'the break made a second section');
    const texts = [0, 1].flatMap((s) => back.paragraphs(s).map((q) => q.text));
    assert.equal(texts.join('').startsWith('재고 현황'), true, JSON.stringify(texts));
    const tables = [0, 1].flatMap((s) => back.paragraphs(s).flatMap((q) => Array.from({ length: back.tableCount(s, q.paragraph) }, (_, k) => back.table(s, q.paragraph, k))));
    assert.equal(tables.length, 1);
    const rows = [0, 1, 2, 3].map((r) => tables[0].cells.filter((c) => c.row === r).sort((a, b) => a.col - b.col).map((c) => c.paragraphs.join('')));
    assert.deepEqual(rows, [['품목', '수량'], ['귤', '30'], ['배', '8'], ['사과', '12']]);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'stock.hwpx');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '재고 현황');
      made.insertTable(0, 0, 4, 2, { texts: [['품목', '수량'], ['배', '8'], ['사과', '12'], ['귤', '30']] });
      fs.writeFileSync(doc, made.exportHwpx());
      return { doc };
    },
  });
});
