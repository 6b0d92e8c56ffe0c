// Where pages start. A python-docx file with its page-break paragraphs, a page break inside a paragraph
// and a paragraph set to start a page shows as many pages as LibreOffice prints, each beginning where
// the break puts it; the status bar names the page in view (Ctrl+End brings the last). In a 200-page
// python-docx document, text typed (real keys) into a paragraph on page 50 moves the starts of the
// pages after it; no page then holds more than its height, and the pages shown are those a fresh
// layout gives.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { STEP_MS } from './lib/editors.mjs';
import { WRITER, handle, officeFor, python, writerShows } from './lib/office-fixtures.mjs';
import { click } from './lib/writer-ribbon.mjs';

const office = officeFor('writer-breaks');

const MAKE_BREAKS = `
import sys, docx
from docx.enum.text import WD_BREAK
d = docx.Document()
d.add_heading('Break report', 1)
d.add_paragraph('Page one text.')
d.add_page_break()
d.add_paragraph('Page two text.')
d.add_page_break()
p = d.add_paragraph('Page three text.')
p.add_run().add_break(WD_BREAK.PAGE)
p.add_run('Page four text.')
d.add_paragraph('Page five text.').paragraph_format.page_break_before = True
d.save(sys.argv[1])
`;

const MAKE_LONG = `
import sys, docx
d = docx.Document()
for i in range(1, 1201):
    d.add_paragraph(f'Paragraph {i}: ' + ' '.join(['The quarterly plan keeps every line of this paragraph flowing onto the page.'] * 4))
d.save(sys.argv[1])
`;

const SETTLED = 'return document.fonts.status === "loaded" && !h.native.layoutPending();';

// Per page sheet: the text it begins with, where its first element starts (block and offset), and
// how far its content runs past its body.
const PAGES = `${WRITER}
  return [...w.querySelectorAll('.kw-canvas > .page-sheet')].map((s) => {
    const first = s.querySelector('.page-content > [data-block-id]');
    const content = s.querySelector('.page-content');
    return {
      text: content?.textContent ?? '',
      start: first ? first.dataset.blockId + ':' + (first.dataset.startOffset ?? '0') : null,
      overfull: content ? Math.max(0, content.getBoundingClientRect().height - s.querySelector('.page-body').getBoundingClientRect().height - 1) : 0,
    };
  });`;

const QUESTION = "const b = document.querySelector('dialog.kova-document-load .sdl-continue'); return !!b && !b.hidden && document.activeElement === b";

// Page code: the page number the status bar names, the page count it gives, and the page across the
// middle of the document's view. The program speaks the system's language, English here.
const STATUS = `${WRITER}
  const text = w.querySelector('.kw-pages').textContent;
  const m = /^Page (\\d+) of (\\d+)$/.exec(text);
  const view = w.querySelector('.kw-scroller').getBoundingClientRect();
  const middle = (view.top + view.bottom) / 2;
  const sheet = [...w.querySelectorAll('.kw-canvas > .page-sheet')].find((s) => { const r = s.getBoundingClientRect(); return r.top <= middle && r.bottom >= middle; });
  return { text, page: m && Number(m[1]), of: m && Number(m[2]), inView: sheet ? Number(sheet.dataset.page) : null };`;

const pdfPages = (pdf) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);

test('python-docx page breaks: each starts a page, as many pages as LibreOffice prints', async (t) => {
  await withProgram(t, 'writer-breaks', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await writerShows(road, main, 'Page five text.');
    await waitFor('the layout settled', () => handle(road, main, SETTLED), { timeout: STEP_MS });
    const pages = await road.eval(main, PAGES);
    assert.equal(pages.length, pdfPages(p.pdf), JSON.stringify(pages.map((pg) => pg.text)));
    // Each page's own text, and nothing of the next page's.
    const own = ['Page one text.', 'Page two text.', 'Page three text.', 'Page four text.', 'Page five text.'];
    own.forEach((text, i) => {
      assert.ok(pages[i].text.includes(text), `page ${i + 1}: ${pages[i].text}`);
      assert.ok(own.every((other, j) => j === i || !pages[i].text.includes(other)), `page ${i + 1}: ${pages[i].text}`);
    });

    // The status bar names the first page, then the last once Ctrl+End takes the caret there; each
    // text it holds is in English from the moment it is written (as a screen reader hears it).
    const first = await road.until(main, 'the status bar naming a page', `const s = (() => { ${STATUS} })(); return s.page ? s : null`, STEP_MS);
    assert.deepEqual([first.page, first.of], [1, pages.length], JSON.stringify(first));
    await road.eval(main, `${WRITER} const status = w.querySelector('.kw-pages');
      window.heardStatus = [];
      new MutationObserver(() => window.heardStatus.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
      return true`);
    await click(road, main, 'the first page\'s text', "(w) => [...w.querySelectorAll('.page-content .kova-run')].find((r) => r.textContent === 'Page one text.')");
    await road.keys(main, [{ key: 'End', ctrl: true }]);
    const last = await road.until(main, 'the last page in view and named', `const s = (() => { ${STATUS} })();
      return s.inView === ${pages.length} && s.page === ${pages.length} ? s : null`, STEP_MS);
    assert.equal(last.of, pages.length, JSON.stringify(last));
    const heard = await road.eval(main, 'return window.heardStatus');
    assert.ok(heard.length > 0 && heard.every((text) => /^Page \d+ of \d+$/.test(text)), JSON.stringify(heard));
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'breaks.docx');
      python(MAKE_BREAKS, [doc]);
      return { doc, pdf: office.made(home, MAKE_BREAKS, () => doc, 'pdf') };
    },
  });
});

test('typing on page 50 of 200 moves the later page starts; no page over its height', { timeout: 900_000 }, async (t) => {
  await withProgram(t, 'writer-breaks-long', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    // A machine busy enough to take more than the layout's time allowance asks first; the person agrees.
    await waitFor('every page laid out', async () => {
      if (await road.eval(main, QUESTION)) {
        await road.keys(main, [{ key: 'Return' }]);
        return false;
      }
      return handle(road, main, `${WRITER} return !!w?.querySelector('.kw-canvas')?.textContent.includes('Paragraph 1200:') && ${SETTLED.slice('return '.length)}`);
    }, { timeout: 600000, every: 200 });
    const before = await road.eval(main, PAGES);
    assert.ok(before.length >= 150, `${before.length} pages`);

    // The caret at the end of the first paragraph that starts on page 50.
    const target = await road.eval(main, `${WRITER}
      const sheet = w.querySelector('.kw-canvas > .page-sheet[data-page="50"]');
      const para = [...sheet.querySelectorAll('.page-content > p.kova-para')].find((x) => !x.classList.contains('continuation'));
      w.querySelector('.kw-canvas').focus();
      const range = document.createRange();
      range.selectNodeContents([...para.querySelectorAll('.kova-run')].pop());
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return para.textContent.split(':')[0]`);
    const added = ' Added while reading page fifty, long enough to take a line of its own and more on this page.';
    await road.keys(main, [], added);
    await writerShows(road, main, `${target}:`, STEP_MS);
    // Each key lays pages out again; on a loaded machine a hundred keys take minutes (their speed is
    // the program bench's measure, not this flow's).
    await road.until(main, 'the typed text shown', `${WRITER}
      return [...w.querySelectorAll('.page-content p.kova-para')].some((x) => x.textContent.endsWith(${JSON.stringify(added)}))`, 5 * STEP_MS);
    // A line more on page 50 moves every later page start: the 110 pages after it are laid out again
    // in the background.
    await waitFor('the layout settled', () => handle(road, main, SETTLED), { timeout: 5 * STEP_MS });

    const after = await road.eval(main, PAGES);
    after.forEach((pg, i) => assert.ok(pg.overfull <= 1, `page ${i + 1} holds ${pg.overfull} px more than its height`));
    assert.deepEqual(after.slice(0, 50).map((pg) => pg.start), before.slice(0, 50).map((pg) => pg.start), 'pages before the edit moved');
    assert.notEqual(after[50].start, before[50].start, 'page 51 starts where it did');
    assert.equal(await handle(road, main, 'return h.native.verifyLayout();'), true);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'long.docx');
      python(MAKE_LONG, [doc]);
      return { doc };
    },
  });
});
