// Which header a page shows. A python-docx file with a first-page header, odd and even headers and a
// second section that starts on an odd page (python-docx gives it the first section's settings, so a
// first-page header of its own) shows as many pages as LibreOffice prints, the blank page before the
// odd-page section included, and every page with text carries the header LibreOffice prints on it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor, withProgram } from './lib/road.mjs';
import { STEP_MS } from './lib/editors.mjs';
import { WRITER, handle, officeFor, python, writerShows } from './lib/office-fixtures.mjs';

const office = officeFor('writer-headers');

const HEADERS = ['First header', 'Odd header', 'Even header'];

const MAKE = `
import sys, docx
from docx.enum.section import WD_SECTION
d = docx.Document()
d.settings.odd_and_even_pages_header_footer = True
s = d.sections[0]
s.different_first_page_header_footer = True
s.first_page_header.paragraphs[0].text = 'First header'
s.header.paragraphs[0].text = 'Odd header'
s.even_page_header.paragraphs[0].text = 'Even header'
d.add_paragraph('Text of page one.')
d.add_page_break()
d.add_paragraph('Text of page two.')
d.add_page_break()
d.add_paragraph('Text of page three.')
d.add_section(WD_SECTION.ODD_PAGE)
d.add_paragraph('The odd-page section.')
d.save(sys.argv[1])
`;

// Per page sheet: its body text and the header it shows.
const PAGES = `${WRITER}
  return [...w.querySelectorAll('.kw-canvas > .page-sheet')].map((s) => ({
    text: s.querySelector('.page-content')?.textContent ?? '',
    header: s.querySelector('.page-header')?.textContent.trim() ?? '',
  }));`;

// LibreOffice's PDF with the blank pages it adds before an odd- or even-page section, as a printer gets them.
const PDF_WITH_BLANKS = 'pdf:writer_pdf_Export:{"IsSkipEmptyPages":{"type":"boolean","value":"false"}}';

const pdfPages = (pdf) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);
const pdfPageText = (pdf, n) => execFileSync('pdftotext', ['-f', String(n), '-l', String(n), '-layout', pdf, '-'], { encoding: 'utf8' });

test('python-docx first, odd and even headers and an odd-page section: the pages and headers LibreOffice prints', async (t) => {
  await withProgram(t, 'writer-headers', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await writerShows(road, main, 'The odd-page section.');
    await waitFor('the layout settled', () => handle(road, main, 'return document.fonts.status === "loaded" && !h.native.layoutPending();'), { timeout: STEP_MS });
    const pages = await road.eval(main, PAGES);
    const count = pdfPages(p.pdf);
    assert.equal(pages.length, count, JSON.stringify(pages));
    let withText = 0;
    for (let n = 1; n <= count; n++) {
      const printed = pdfPageText(p.pdf, n);
      const page = pages[n - 1];
      // The blank page is blank in both; it carries the even header here as in Word, none in LibreOffice.
      if (!page.text.trim()) {
        assert.equal(printed.trim(), '', `page ${n} is blank here, not in LibreOffice's PDF`);
        continue;
      }
      withText++;
      const want = HEADERS.filter((h) => printed.includes(h));
      assert.deepEqual(page.header ? [page.header] : [], want, `page ${n}: ours ${JSON.stringify(page)}, LibreOffice's ${JSON.stringify(printed)}`);
    }
    assert.equal(withText, 4, JSON.stringify(pages));
    // The odd-page section starts on an odd page.
    const start = pages.findIndex((pg) => pg.text.includes('The odd-page section.')) + 1;
    assert.equal(start % 2, 1, `the section starts on page ${start}`);
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'headers.docx');
      python(MAKE, [doc]);
      return { doc, pdf: office.made(home, MAKE, () => doc, PDF_WITH_BLANKS) };
    },
  });
});
