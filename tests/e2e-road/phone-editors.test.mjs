// A DOCX (python-docx), a workbook (openpyxl), a PDF and a presentation (LibreOffice), an HWPX (our HWP engine) and a Markdown file dropped on a
// phone-sized window (390 × 844), one after another: each opens reading first with nothing past the
// right edge and no label broken inside a word, a word is found from the dock with real clicks and
// keys, and a real click on "편집" shows its editing view within
// the width. Screenshots of every view land in the flow's output folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { phoneWindow } from './lib/phone.mjs';
import { gridWorkbook, hwpx, pdf, presentation, python } from './lib/office-fixtures.mjs';

// Code for the page: the page and every frame editor's document, and what a reader would see go
// wrong in them: a view wider than the window, and a word of a button or tab label broken over lines.
const INSPECT = `const docs = [document, ...[...document.querySelectorAll('.editor-host.is-active iframe')].map((f) => f.contentDocument).filter(Boolean)];
  const wide = docs.filter((d) => d.scrollingElement.scrollWidth > d.documentElement.clientWidth + 1)
    .map((d) => (d === document ? 'page ' : 'frame ') + d.scrollingElement.scrollWidth + ' > ' + d.documentElement.clientWidth);
  const broken = [];
  for (const d of docs) {
    for (const el of d.querySelectorAll('button, [role=tab], label, .m-txt')) {
      if (!el.getClientRects().length) continue;
      const walker = d.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.parentElement.getBoundingClientRect().width <= 1) continue;
        for (const m of n.textContent.matchAll(/\\S{2,}/g)) {
          const range = d.createRange();
          range.setStart(n, m.index);
          range.setEnd(n, m.index + m[0].length);
          if (new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size > 1) broken.push(m[0]);
        }
      }
    }
  }`;

const FRAME = "const f = document.querySelector('.editor-host.is-active iframe'); const d = f && f.contentDocument;";
const KINDS = (p) => [
  { kind: 'docx', file: p.docx, word: '키위', ready: "return !!document.querySelector('.editor-host.is-active .kw-canvas')?.textContent.includes('키위')" },
  { kind: 'xlsx', file: p.xlsx, word: '키위', ready: "return !!document.querySelector('.editor-host.is-active .tv-cells')?.textContent.includes('키위')" },
  { kind: 'pdf', file: p.pdf, word: 'kiwi', ready: "return !!document.querySelector('.editor-host.is-active .kpdf-page canvas')" },
  { kind: 'pptx', file: p.pptx, word: '키위', ready: "return [...document.querySelectorAll('.editor-host.is-active #slide-svg g.slide-object')].some((g) => g.textContent.includes('키위'))" },
  { kind: 'hwpx', file: p.hwpx, word: '키위', ready: `${FRAME} return !!d?.querySelector('#scroll-content')?.textContent.includes('키위')` },
  // The reading view keeps only the blocks near the screen in the page: the hit lies far below.
  { kind: 'md', file: p.md, word: '키위', ready: `${FRAME} return !!d?.querySelector('.md-preview')?.textContent.includes('제목')`,
    marked: `${FRAME} const [r] = d.defaultView.CSS.highlights.get('m-find') ?? []; const box = d.getElementById('preview').getBoundingClientRect();
      const at = r?.getBoundingClientRect(); return r?.toString() === '키위' && at.top >= box.top && at.bottom <= box.bottom` },
];

const setup = (home) => {
  const docx = path.join(home.docs, '보고서.docx');
  python("import sys, docx\nd = docx.Document()\nfor i in range(12): d.add_paragraph('키위 문단입니다. 화면 폭에 맞춰 읽습니다.')\nd.save(sys.argv[1])", [docx]);
  const xlsx = path.join(home.docs, '표.xlsx');
  gridWorkbook(xlsx, { rows: 29, cols: 11, word: '키위 값' });
  const pdfFile = pdf(home, ['Hello kiwi on the first page', 'A second kiwi'], path.join(home.docs, '문서.pdf'));
  const pptx = presentation(home, ['키위 발표', '둘째 키위'], path.join(home.docs, '발표.pptx'));
  const hwpxFile = hwpx(path.join(home.docs, '보고서.hwpx'), '키위 한글 문단입니다. 휴대폰 화면에서 읽습니다.');
  const md = path.join(home.docs, '메모.md');
  fs.writeFileSync(md, `# 제목\n\n${'평범한 문단입니다.\n\n'.repeat(200)}키위 문단입니다. 아주 긴 문장이 화면 폭에서 줄을 바꿉니다.\n\n| 열 | 값 |\n|---|---|\n| 가 | 1 |\n`);
  return { docx, xlsx, pdf: pdfFile, pptx, hwpx: hwpxFile, md };
};

test('a phone-sized window reads, finds in and edits a DOCX, a workbook, a PDF, a presentation, an HWPX and a Markdown file', async (t) => {
  await withProgram(t, 'phone-editors', [], async (road, home, p) => {
    const { main, press } = await phoneWindow(road);
    // The editors lay their documents out after opening: the view is judged once it has settled.
    const within = async (kind, view) => {
      const seen = await road.until(main, `${kind} ${view} within the width`, `${INSPECT} return wide.length || broken.length ? null : true`, 60000)
        .catch(() => null);
      if (!seen) assert.deepEqual(await road.eval(main, `${INSPECT} return { wide, broken }`), { wide: [], broken: [] }, `${kind} ${view}`);
      await road.shot(main, path.join(OUT, `phone-${kind}-${view}.png`));
    };

    for (const { kind, file, word, ready, marked } of KINDS(p)) {
      assert.equal(await road.drop(main, [file]), true, `the window took ${kind}`);
      await road.until(main, `the ${kind} document shown`, ready, 180000);
      await road.until(main, `${kind} reading`, "return document.documentElement.dataset.mMode === 'read' && !document.getElementById('m-bar').hidden", 60000);
      await within(kind, 'read');

      if (word) {
        await press('#m-dock [data-m="find"]');
        await road.until(main, 'the find field focused', "return document.activeElement?.id === 'm-fq'");
        await road.keys(main, [], word);
        await road.until(main, `${word} found in ${kind}`, "return /^1 \\/ \\d+$/.test(document.getElementById('m-fcount').textContent)", 60000);
        if (marked) await road.until(main, `${word} marked in view in ${kind}`, marked, 60000);
        await road.shot(main, path.join(OUT, `phone-${kind}-find.png`));
        await press('#m-find [data-mf="close"]');
        await road.until(main, 'the find bar closed', "return document.getElementById('m-find').hidden");
      }

      await press('#m-dock [data-m="edit"]');
      await road.until(main, `${kind} editing`, `${FRAME} return document.documentElement.dataset.mMode === 'edit' && (!d || d.documentElement.classList.contains('m-edit'))`, 60000);
      await within(kind, 'edit');
    }
  }, { setup });
});
