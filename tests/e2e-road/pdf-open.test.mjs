// A two-page PDF written by LibreOffice, opened from the command line in the PDF editor: the first
// page's text shows, and a word of the second page typed into the find box (real key events) is found
// there, marked, and brought into view.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { windowTitle } from './lib/md.mjs';
import { handle, pdf } from './lib/office-fixtures.mjs';

const PAGES = ['The first page speaks of apples and pears.', 'The second page names the walrus.'];

const VIEW = `const root = document.querySelector('.editor-host:not([inert]) [data-product="pdf"]') || document;`;
// The text layer over each page, as the runs a selection goes through.
const layerText = (road, win) => road.eval(win, `${VIEW}
  return [...root.querySelectorAll('.kpdf-page')].map((p) => [...p.querySelectorAll('.kpdf-run')].map((r) => r.textContent).join(' '))`);
const pageShows = (road, win, index, text) =>
  road.until(win, `page ${index + 1} showing ${JSON.stringify(text)}`, `${VIEW}
    const page = root.querySelector('.kpdf-page[data-page="${index}"]');
    const canvas = page?.querySelector('canvas');
    return !!canvas && canvas.width > 0 && [...page.querySelectorAll('.kpdf-run')].some((r) => r.textContent.includes(${JSON.stringify(text)}))`, 60000);

test('kova-suite doc.pdf: the page text shows, a word of page 2 typed into Find is found there', async (t) => {
  await withProgram(t, 'pdf-open', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await pageShows(road, main, 0, 'apples and pears');
    assert.equal(await windowTitle(road, main), 'doc.pdf');
    const info = await handle(road, main, 'return h.info()');
    assert.deepEqual([info.product, info.pageCount, info.dirty], ['pdf', 2, false]);
    assert.equal(await road.eval(main, `${VIEW} return root.querySelector('.kpdf-pagenum').value`), '1');

    await road.eval(main, `${VIEW} root.querySelector('.kpdf-query').focus(); return true`);
    await road.keys(main, [], 'walrus');
    await road.keys(main, [{ key: 'Return' }]);
    const hits = await road.until(main, 'a search hit', `${VIEW}
      const hits = [...root.querySelectorAll('.kpdf-hit')];
      return hits.length ? hits.map((x) => x.closest('.kpdf-page')?.dataset.page) : null`, 60000);
    assert.deepEqual(hits, ['1'], 'one hit, on the second page');
    await pageShows(road, main, 1, 'walrus');
    // The view went to page 2 and the hit is on screen.
    await road.until(main, 'page 2 in view', `${VIEW} return root.querySelector('.kpdf-pagenum').value === '2'`);
    const onScreen = await road.eval(main, `${VIEW}
      const b = root.querySelector('.kpdf-hit').getBoundingClientRect();
      return b.width > 0 && b.top >= 0 && b.bottom <= innerHeight && b.left >= 0 && b.right <= innerWidth`);
    assert.ok(onScreen, 'the hit is inside the window');

    const found = await handle(road, main, 'return h.call("pdf.search", { query: "walrus" })');
    assert.deepEqual(found.results.map((r) => [r.page, r.text]), [[1, PAGES[1]]]);
    const text = await handle(road, main, 'return h.call("pdf.extractText", {})');
    assert.equal(text.text, PAGES.join('\n\n'));
    assert.equal(await windowTitle(road, main), 'doc.pdf', 'finding changes nothing');

    // Each run's text ends where the page's text ends: no stray characters from memory after it.
    await t.test('the text layer holds exactly the pages\' text', async () => {
      const runs = await layerText(road, main);
      assert.deepEqual(runs, PAGES);
      const data = await handle(road, main, 'return h.call("pdf.pageData", { page: 0 })');
      assert.deepEqual(data.objects.map((o) => o.text), [PAGES[0]]);
    });
  }, {
    setup: (home) => ({ doc: pdf(home, PAGES, path.join(home.docs, 'doc.pdf')) }),
  });
});
