// A DOCX of more pages than the normal layout allowance (1,000), made by python-docx: one short paragraph
// per page. Opening it shows the first page and then asks through the loading dialog before laying out
// more; agreeing (Enter on the focused continue button) lays out every page, refusing ("열기 취소", a
// real click) shows the rest on one page marked as overflowing, and the document stays open either way.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { clickShown } from './lib/editors.mjs';
import { WRITER, python, writerShows } from './lib/office-fixtures.mjs';

const PAGES = 1_060;
const MAKE = `
import sys, docx
d = docx.Document()
for i in range(1, int(sys.argv[2]) + 1):
    p = d.add_paragraph(f'Page {i}')
    if i > 1:
        p.paragraph_format.page_break_before = True
d.save(sys.argv[1])
`;

const QUESTION = `const d = document.querySelector('dialog.kova-document-load');
  const b = d?.querySelector('.sdl-continue');`;

// Opens the document and waits for the question; answers its text and what the window showed meanwhile.
async function question(road, main) {
  await road.until(main, 'the layout question', `${QUESTION} return !!b && !b.hidden && document.activeElement === b`, 240000);
  return road.eval(main, `${WRITER} ${QUESTION}
    return { text: d.querySelector('.sdl-warn')?.textContent ?? '', first: w.querySelector('.page-sheet')?.textContent ?? null }`);
}

const laidOut = (road, main, what, test) => road.until(main, what, `${WRITER}
  if (document.querySelector('dialog.kova-document-load')) return null;
  const sheets = [...w.querySelectorAll('.kw-canvas .page-sheet')];
  const last = sheets[sheets.length - 1];
  if (!last?.textContent.includes('Page ${PAGES}')) return null;
  const r = { pages: sheets.length, overflowing: sheets.filter((s) => s.classList.contains('layout-overflow')).map((s) => Number(s.dataset.page)) };
  return (${test})(r) ? r : null;`, 240000);

const setup = (home) => {
  const doc = path.join(home.docs, 'long.docx');
  python(MAKE, [doc, String(PAGES)]);
  return { doc };
};

// The first question comes at the page allowance, or at the layout time allowance on a slow machine.
const asksAboutLayout = (text) => assert.match(text, /1,001|\d+\s*(s|초)\b/, text);

test('long.docx (1,060 pages): the first page shows, the layout asks, agreeing lays out every page', { timeout: 900_000 }, async (t) => {
  await withProgram(t, 'writer-budget-agree', (home, p) => [p.doc], async (road) => {
    const main = await road.window('main', 120000);
    const asked = await question(road, main);
    asksAboutLayout(asked.text);
    assert.match(asked.first ?? '', /Page 1\b/, 'the first page is shown while the person is asked');
    await road.keys(main, [{ key: 'Return' }]);
    const done = await laidOut(road, main, 'every page laid out', '(r) => r.pages === ' + PAGES);
    assert.deepEqual(done.overflowing, []);
    await writerShows(road, main, 'Page 1');
  }, { setup });
});

test('long.docx: refusing the layout question shows the rest on one overflowing page', { timeout: 900_000 }, async (t) => {
  await withProgram(t, 'writer-budget-refuse', (home, p) => [p.doc], async (road) => {
    const main = await road.window('main', 120000);
    asksAboutLayout((await question(road, main)).text);
    await clickShown(road, main, 'the cancel button', { code: "const d = document.querySelector('dialog.kova-document-load');", name: 'd' }, '(d) => d?.querySelector(".sdl-cancel")');
    const done = await laidOut(road, main, 'the rest on one page', '(r) => r.overflowing.length > 0');
    assert.ok(done.pages <= 1_001, `stopped at the allowance: ${done.pages} pages`);
    assert.deepEqual(done.overflowing, [done.pages], 'the last page holds the rest');
    await writerShows(road, main, 'Page 1');
  }, { setup });
});
