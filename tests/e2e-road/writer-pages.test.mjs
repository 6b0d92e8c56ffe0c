// The word processor shows a DOCX as the pages LibreOffice prints: a report made by python-docx with a
// header, a footer with PAGE and NUMPAGES fields, footnotes, a table longer than a page with a header
// row, and two sections. The page count matches LibreOffice's PDF within one page; every page shows the
// header and its own footer; the table continues under its repeated header row; each footnote sits on
// the page of its reference. Pages 1 and 2 are saved as screenshots in the build folder for review.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { PYTHON, handle, officeFor } from './lib/office-fixtures.mjs';

const office = officeFor('writer-pages');

export const MAKE_REPORT = `
import sys
from lxml import etree
from docx import Document
from docx.enum.section import WD_SECTION
from docx.opc.packuri import PackURI
from docx.opc.part import Part
from docx.oxml import OxmlElement, parse_xml
from docx.oxml.ns import nsdecls, qn

d = Document()

def el(tag, **attrs):
    e = OxmlElement(tag)
    for k, v in attrs.items():
        e.set(qn(k), v)
    return e

def field(par, instr, cached):
    par.add_run()._r.append(el('w:fldChar', **{'w:fldCharType': 'begin'}))
    t = el('w:instrText'); t.text = f' {instr} '; t.set(qn('xml:space'), 'preserve')
    par.add_run()._r.append(t)
    par.add_run()._r.append(el('w:fldChar', **{'w:fldCharType': 'separate'}))
    par.add_run(cached)
    par.add_run()._r.append(el('w:fldChar', **{'w:fldCharType': 'end'}))

sec = d.sections[0]
sec.header.paragraphs[0].text = '분기 보고서 머리글'
foot = sec.footer.paragraphs[0]
foot.add_run('쪽 ')
field(foot, 'PAGE', '1')
foot.add_run(' / ')
field(foot, 'NUMPAGES', '1')

notes = ''.join(f'<w:footnote w:id="{i}"><w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteRef/></w:r>'
                f'<w:r><w:t xml:space="preserve"> 각주 {i} 설명입니다.</w:t></w:r></w:p></w:footnote>' for i in (1, 2))
xml = parse_xml(f'<w:footnotes {nsdecls("w")}>'
                '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>'
                '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>'
                + notes + '</w:footnotes>')
part = Part(PackURI('/word/footnotes.xml'), 'application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml',
            etree.tostring(xml, xml_declaration=True, encoding='UTF-8', standalone=True), d.part.package)
d.part.relate_to(part, 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes')

def note(par, i):
    r = par.add_run()
    rpr = el('w:rPr'); rpr.append(el('w:vertAlign', **{'w:val': 'superscript'})); r._r.append(rpr)
    r._r.append(el('w:footnoteReference', **{'w:id': str(i)}))

d.add_heading('분기 보고서', 1)
note(d.add_paragraph('매출은 지난 분기보다 늘었습니다.'), 1)
for i in range(6):
    d.add_paragraph(f'본문 문단 {i + 1}: ' + ' '.join('이 문단은 쪽 나누기를 확인하려고 넣은 긴 글입니다.' for _ in range(4)))
t = d.add_table(rows=1, cols=3)
t.style = 'Table Grid'
for c, h in zip(t.rows[0].cells, ('항목', '수량', '비고')):
    c.text = h
t.rows[0]._tr.get_or_add_trPr().append(el('w:tblHeader'))
for i in range(70):
    r = t.add_row().cells
    r[0].text = f'품목 {i + 1}'; r[1].text = str(i * 3); r[2].text = '정상'
note(d.add_paragraph('표 다음 문단입니다.'), 2)
d.add_section(WD_SECTION.NEW_PAGE)
d.add_heading('둘째 구역', 1)
for i in range(3):
    d.add_paragraph(f'둘째 구역 문단 {i + 1}입니다.')
d.save(sys.argv[1])
`;

export const WRITER = "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');";

// Pages are measured where they are drawn: a page holding a pixel more than its height holds what
// belongs to the next (rounding aside).
const OVERFULL_PX = 1;

// What each page sheet shows, once the document is laid out with its footers.
const PAGES = `${WRITER}
  if (!w) return null;
  const sheets = [...w.querySelectorAll('.kw-canvas > .page-sheet')];
  if (sheets.length < 2 || !sheets.every((s) => s.querySelector('.page-footer'))) return null;
  return sheets.map((s) => {
    const content = s.querySelector('.page-content');
    const first = content?.firstElementChild;
    return {
      page: Number(s.dataset.page),
      section: Number(s.dataset.section),
      header: s.querySelector('.page-header')?.textContent ?? null,
      footer: s.querySelector('.page-footer')?.textContent ?? null,
      notes: s.querySelector('.page-footnotes')?.textContent ?? '',
      text: content?.textContent ?? '',
      items: [...(content?.querySelectorAll('tr') ?? [])].map((tr) => tr.cells[0]?.textContent ?? '').filter((x) => x.startsWith('품목 ')).map((x) => Number(x.slice(3))),
      firstIsTable: first?.tagName === 'TABLE',
      firstRow: first?.tagName === 'TABLE' ? first.querySelector('tr')?.textContent : null,
      overfull: content ? Math.max(0, content.getBoundingClientRect().height - s.querySelector('.page-body').getBoundingClientRect().height - 1) : 0,
    };
  });`;

test('a python-docx report shows as LibreOffice pages: header, numbered footer, footnotes, repeated table header, two sections', async (t) => {
  await withProgram(t, 'writer-pages', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the report shown', PAGES, 180000);
    // Fonts that arrive after the first layout lay the pages out again.
    const settled = 'return document.fonts.status === "loaded" && !h.native.layoutPending();';
    await waitFor('the layout settled', () => handle(road, main, settled), { timeout: 90000 });
    const pages = await road.eval(main, PAGES);

    const pdfPages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [p.pdf], { encoding: 'utf8' }))[1]);
    assert.ok(Math.abs(pages.length - pdfPages) <= 1, `pages ${pages.length}, LibreOffice ${pdfPages}`);

    pages.forEach((pg, i) => {
      assert.equal(pg.page, i + 1);
      assert.equal(pg.header, '분기 보고서 머리글', `header of page ${i + 1}`);
      assert.equal(pg.footer, `쪽 ${i + 1} / ${pages.length}`, `footer of page ${i + 1}`);
      assert.ok(pg.overfull <= OVERFULL_PX, `page ${i + 1} holds ${pg.overfull} px more than its height`);
    });
    // The table starts on page 1 and every later page it reaches begins with its header row again.
    const tablePages = pages.filter((pg) => pg.items.length);
    assert.ok(tablePages.length >= 2, 'the table fits one page');
    for (const pg of tablePages.slice(1)) {
      assert.equal(pg.firstIsTable, true, `page ${pg.page} does not begin with the table`);
      assert.equal(pg.firstRow, '항목수량비고', `page ${pg.page} begins without the header row`);
    }
    const rows = tablePages.flatMap((pg) => pg.items);
    assert.deepEqual(rows, Array.from({ length: 70 }, (_, i) => i + 1), 'table rows lost or shown twice');
    // Footnotes at the foot of the page of their reference.
    const noteOf = (text) => pages.find((pg) => pg.text.includes(text));
    assert.match(noteOf('매출은 지난 분기보다').notes, /각주 1 설명입니다/);
    assert.match(noteOf('표 다음 문단입니다').notes, /각주 2 설명입니다/);
    // The second section starts on a page of its own.
    const second = pages.find((pg) => pg.text.includes('둘째 구역'));
    assert.ok(second.page > noteOf('표 다음 문단입니다').page);
    assert.ok(second.text.startsWith('둘째 구역'));
    assert.equal(second.section, pages[0].section + 1);

    // Pages 1 and 2, zoomed out to fit the window, for review.
    for (const n of [1, 2]) {
      await road.eval(main, `${WRITER}
        const zoom = w.querySelector('[data-action="zoom-out"]');
        while (Number(w.querySelector('.kw-canvas').dataset.zoom || 1) > 0.65) zoom.click();
        w.querySelector('.kw-canvas > .page-sheet[data-page="${n}"]').scrollIntoView({ block: 'start' });
        return true`);
      await road.until(main, `page ${n} at the top`, `${WRITER}
        const s = w.querySelector('.kw-canvas > .page-sheet[data-page="${n}"]');
        const top = s.getBoundingClientRect().top - w.querySelector('.kw-scroller').getBoundingClientRect().top;
        // The first page cannot scroll past the scroller's top padding.
        return top > -2 && top < 24`);
      assert.ok(await road.shot(main, path.join(OUT, `writer-pages-page${n}.png`)), `no screenshot of page ${n}`);
    }
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'report.docx');
      execFileSync(PYTHON, ['-c', MAKE_REPORT, doc]);
      return { doc, pdf: office.made(home, MAKE_REPORT, () => doc, 'pdf') };
    },
  });
});
