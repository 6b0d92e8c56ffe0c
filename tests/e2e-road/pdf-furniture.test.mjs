// A three-page PDF written by LibreOffice, opened from the command line in the PDF editor: the header
// and page-number dialog (toolbar button, real key events) puts a header and "n / 3" on every page;
// Ctrl+S writes the file in place, qpdf finds it sound and poppler reads the header and the numbers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark, windowTitle } from './lib/md.mjs';
import { HANDLE, pdf } from './lib/office-fixtures.mjs';

const PAGES = ['Apples grow on the first page.', 'Pears ripen on the second page.', 'Plums end the third page.'];
const VIEW = `const root = document.querySelector('.editor-host:not([inert]) [data-product="pdf"]') || document;`;

test('kova-suite report.pdf: a header and page numbers from the dialog, saved in place', async (t) => {
  await withProgram(t, 'pdf-furniture', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'three pages drawn', `${VIEW}
      return root.querySelectorAll('.kpdf-page').length === 3 && !!root.querySelector('.kpdf-page[data-page="0"] .kpdf-run')`, 90000);
    await road.eval(main, `${VIEW} root.querySelector('button[data-action="furniture"]').click(); return true`);
    await road.until(main, 'the dialog', `${VIEW} return !!root.querySelector('.kpdf-dialog input[name="hc"]')`, 30000);
    // The page numbers are offered already; the header is typed.
    assert.equal(await road.eval(main, `${VIEW} return root.querySelector('.kpdf-dialog input[name="fc"]').value`), '{page} / {pages}');
    await road.eval(main, `${VIEW} root.querySelector('.kpdf-dialog input[name="hc"]').focus(); return true`);
    await road.keys(main, [], 'Road Report');
    await road.shot(main, path.join(OUT, 'pdf-furniture-dialog.png')).catch(() => null);
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'the header written', `${HANDLE} return (await h.info()).revision === 1`, 60000);

    await road.eval(main, `${VIEW} root.querySelector('.kpdf-pages').focus(); return true`);
    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 60000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 60000 });
    execFileSync('qpdf', ['--check', p.doc]);
    const pages = execFileSync('pdftotext', ['-layout', p.doc, '-'], { encoding: 'utf8' }).split('\f').slice(0, 3);
    pages.forEach((text, i) => {
      assert.match(text, /Road Report/, `header on page ${i + 1}`);
      assert.match(text, new RegExp(`${i + 1}\\s*/\\s*3`), `number on page ${i + 1}`);
      assert.match(text, new RegExp(PAGES[i].split(' ')[0]), `the page's own text on page ${i + 1}`);
    });
  }, {
    setup: (home) => ({ doc: pdf(home, PAGES, path.join(home.docs, 'report.pdf')) }),
  });
});
