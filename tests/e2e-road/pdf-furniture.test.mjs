// A three-page PDF written by LibreOffice, opened from the command line in the PDF editor: a double
// click on the first line edits it (the new words typed with real key events); the header and
// page-number dialog (toolbar button) puts a Korean header and "n / 3" on every page; Ctrl+S writes the
// file in place, qpdf finds it sound and poppler reads the new line, the header and the numbers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { HANDLE, pdf, PDF_VIEW, savePdfInPlace } from './lib/office-fixtures.mjs';

const PAGES = ['Apples grow on the first page.', 'Pears ripen on the second page.', 'Plums end the third page.'];
const pageShows = (road, win, text) => road.until(win, `the first page showing ${text}`, `${PDF_VIEW}
  return [...root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-run')].some((r) => r.textContent.includes(${JSON.stringify(text)}))`, 60000);

test('kova-suite report.pdf: a line edited, a Korean header and page numbers added, saved in place', async (t) => {
  await withProgram(t, 'pdf-furniture', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'three pages drawn', `${PDF_VIEW}
      return root.querySelectorAll('.kpdf-page').length === 3 && !!root.querySelector('.kpdf-page[data-page="0"] .kpdf-run')`, 90000);
    // A double click in the middle of the first line's run.
    await road.eval(main, `${PDF_VIEW}
      const run = root.querySelector('.kpdf-page[data-page="0"] .kpdf-run');
      const b = run.getBoundingClientRect();
      const at = { bubbles: true, clientX: b.left + b.width / 2, clientY: b.top + b.height / 2, detail: 2 };
      run.dispatchEvent(new MouseEvent('dblclick', at));
      return true`);
    await road.until(main, 'the text dialog', `${PDF_VIEW} return root.querySelector('.kpdf-dialog textarea')?.value === ${JSON.stringify(PAGES[0])}`, 30000);
    await road.eval(main, `${PDF_VIEW} const a = root.querySelector('.kpdf-dialog textarea'); a.focus(); a.select(); return true`);
    await road.keys(main, [], 'Apples fall on the road.');
    await road.until(main, 'the words typed', `${PDF_VIEW} return root.querySelector('.kpdf-dialog textarea').value === 'Apples fall on the road.'`, 30000);
    await road.eval(main, `${PDF_VIEW} root.querySelector('.kpdf-dialog [data-answer="ok"]').focus(); return true`);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the line edited', `${HANDLE} return (await h.info()).revision === 1`, 60000);
    await pageShows(road, main, 'Apples fall on the road.');

    await road.eval(main, `${PDF_VIEW} root.querySelector('button[data-action="furniture"]').click(); return true`);
    await road.until(main, 'the dialog', `${PDF_VIEW} return !!root.querySelector('.kpdf-dialog input[name="hc"]')`, 30000);
    // The page numbers are offered already; the header is typed.
    assert.equal(await road.eval(main, `${PDF_VIEW} return root.querySelector('.kpdf-dialog input[name="fc"]').value`), '{page} / {pages}');
    await road.eval(main, `${PDF_VIEW} root.querySelector('.kpdf-dialog input[name="hc"]').focus(); return true`);
    await road.keys(main, [], '도로 보고서 Road Report');
    await road.until(main, 'the header typed', `${PDF_VIEW} return root.querySelector('.kpdf-dialog input[name="hc"]').value === '도로 보고서 Road Report'`, 30000);
    await road.shot(main, path.join(OUT, 'pdf-furniture-dialog.png')).catch(() => null);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the header written', `${HANDLE} return (await h.info()).revision === 2`, 60000);

    await savePdfInPlace(road, main, p.doc);
    const pages = execFileSync('pdftotext', ['-layout', p.doc, '-'], { encoding: 'utf8' }).split('\f').slice(0, 3);
    pages.forEach((text, i) => {
      assert.match(text, /도로 보고서 Road Report/, `header on page ${i + 1}`);
      assert.match(text, new RegExp(`${i + 1}\\s*/\\s*3`), `number on page ${i + 1}`);
      assert.match(text, new RegExp(i === 0 ? 'Apples fall on the road\\.' : PAGES[i]), `the page's own text on page ${i + 1}`);
    });
  }, {
    setup: (home) => {
      // LibreOffice is slow to start on a busy machine: it gets as long as the flow allows.
      return { doc: pdf(home, PAGES, path.join(home.docs, 'report.pdf'), { timeout: 420000 }) };
    },
  });
});
