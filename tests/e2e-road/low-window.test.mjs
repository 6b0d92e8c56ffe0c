// A phone held sideways: a display of 1,000 × 500 with the program's window filling it, ribbon folding
// switched on and the PC view chosen from the phone view's menu. A DOCX, a PPTX, an HWPX and a Markdown file
// each show their low view: the ribbon folded away until a real click on a ribbon tab brings it, and
// folded again by a click in the document. The workbook's ribbon comes from its tabs the same way, its
// commands work while it is shown and its sheet tabs stay inside the window; the PDF editor's title
// row shares one row with its toolbar. Screenshots land in the flow's output folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { hwpx, pdf, presentation, python } from './lib/office-fixtures.mjs';

const DOCX = "import sys, docx\nd = docx.Document()\nfor i in range(12): d.add_paragraph('낮은 창에서 읽는 문단입니다.')\nd.save(sys.argv[1])";
const XLSX = "import sys, openpyxl\nw = openpyxl.Workbook()\ns = w.active\nfor r in range(1, 60): s.cell(r, 1, r)\ns['B2'] = '낮은 값'\nw.create_sheet('둘째')\nw.save(sys.argv[1])";

// The active tab's frame document (frame editors) or the page itself.
const SCOPE = `const host = document.querySelector('.editor-host.is-active');
  const frame = host?.querySelector('iframe');
  const d = frame ? frame.contentDocument : document;
  const off = frame ? frame.getBoundingClientRect() : { left: 0, top: 0 };
  const q = (sel) => d && [...d.querySelectorAll(sel)].find((el) => el.getClientRects().length);`;

// Editors whose ribbon folds: what shows the document, the ribbon, a ribbon tab and a place in the document.
const FOLDING = (p) => [
  { kind: 'docx', file: p.docx, ribbon: '.kw-groups', tab: '.kw-tabs button', doc: '.page-sheet',
    ready: "return !!document.querySelector('.editor-host.is-active .kw-canvas')?.textContent.includes('낮은 창에서')" },
  { kind: 'pptx', file: p.pptx, ribbon: '.sl-ribbon', tab: '.sl-tabs button, .sl-tabs [role=tab]', doc: '#slide-svg',
    ready: "return [...document.querySelectorAll('.editor-host.is-active #slide-svg g.slide-object')].some((g) => g.textContent.includes('낮은 발표'))" },
  { kind: 'hwpx', file: p.hwpx, ribbon: '#ribbon', tab: '#menu-bar [role=tab]', doc: '#scroll-content',
    ready: "const d = document.querySelector('.editor-host.is-active iframe')?.contentDocument; return !!d?.querySelector('#scroll-content')?.textContent.includes('낮은 창')" },
  { kind: 'md', file: p.md, ribbon: '#ribbon', tab: '.sro-titletabs [role=tab]', doc: '.md-preview',
    ready: "const d = document.querySelector('.editor-host.is-active iframe')?.contentDocument; return !!d?.querySelector('.md-preview')?.textContent.includes('낮은 창')" },
];

const setup = (home) => {
  const docx = path.join(home.docs, '낮은.docx');
  python(DOCX, [docx]);
  const xlsx = path.join(home.docs, '낮은.xlsx');
  python(XLSX, [xlsx]);
  const pptx = presentation(home, ['낮은 발표', '둘째 장'], path.join(home.docs, '낮은.pptx'));
  const pdfFile = pdf(home, ['A low window', 'Second page'], path.join(home.docs, '낮은.pdf'));
  const hwpxFile = hwpx(path.join(home.docs, '낮은.hwpx'), '낮은 창에서 보는 한글 문단입니다.');
  const md = path.join(home.docs, '낮은.md');
  fs.writeFileSync(md, '# 제목\n\n낮은 창에서 읽는 문단입니다.\n');
  return { docx, xlsx, pptx, pdf: pdfFile, hwpx: hwpxFile, md };
};

test('a 1,000 × 500 display shows every editor in its low view with the ribbon on demand', async (t) => {
  await withProgram(t, 'low-window', [], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await road.until(main, 'the suite shell', 'return !!window.KovaSuiteTabs && !!window.KovaSuiteMobile', 60000);
    await road.size(main, 1000, 500);
    await road.until(main, 'a window as low as the display', 'return screen.height <= 520 && innerHeight <= 520 && innerWidth >= 601', 60000);
    // The middle of an element, once a click there reaches it in the window (the suite shows a frame
    // editor only when it is ready: what its frame draws before that cannot be clicked) and it has
    // stayed there over two frames.
    const centre = (sel) => road.until(main, `${sel} on screen`, `${SCOPE}
      const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const where = () => {
        const el = q(${JSON.stringify(sel)});
        const r = el?.getBoundingClientRect();
        if (!r || !r.width || !r.height) return null;
        const x = r.left + r.width / 2, y = r.top + Math.min(r.height / 2, 40);
        const hit = d.elementFromPoint(x, y);
        const X = Math.round(off.left + x), Y = Math.round(off.top + y);
        const top = document.elementFromPoint(X, Y);
        return hit && (hit === el || el.contains(hit)) && (frame ? top === frame : top === hit) ? { x: X, y: Y } : null;
      };
      const a = where();
      await settle();
      const b = where();
      return a && b && a.x === b.x && a.y === b.y ? b : null`);
    const ribbonShown = (sel) => `${SCOPE} const el = d?.querySelector(${JSON.stringify(sel)}); return !!el && getComputedStyle(el).display !== 'none'`;

    // The program takes a window this low for a phone: its first document opens in the phone view,
    // whose menu switches ribbon folding on (unless it is) and then asks for the PC view, which on this display is
    // the low one.
    const first = FOLDING(p)[0];
    assert.equal(await road.drop(main, [first.file]), true, 'the window took the first document');
    await road.until(main, 'the first document shown', first.ready, 180000);
    await road.until(main, 'the phone view', "return window.KovaSuiteMobile?.active === true && !document.getElementById('m-bar').hidden", 60000);
    // The menu is taller than this window and scrolls: its items are reached with Tab, as a keyboard user does.
    const folding = await road.eval(main, "return window.KovaSuitePrefs.get('ribbonFold')");
    for (const item of folding ? ['pc'] : ['fold', 'pc']) {
      const more = await centre('#m-bar [data-m="more"]');
      await road.click(main, more.x, more.y);
      await road.until(main, 'the menu focused', "return !!document.activeElement?.dataset?.mItem");
      // Each Tab is waited for: a key still on its way would carry the focus past the item.
      for (let i = 0; i < 20; i++) {
        const focused = await road.eval(main, 'return document.activeElement?.dataset?.mItem ?? null');
        if (focused === item) break;
        await road.keys(main, [{ key: 'Tab' }]);
        await road.until(main, 'the focus moved on', `return (document.activeElement?.dataset?.mItem ?? null) !== ${JSON.stringify(focused)}`);
      }
      await road.keys(main, [{ key: 'Return' }]);
      await road.until(main, 'the menu closed', "return document.getElementById('m-menu').hidden");
    }
    await road.until(main, 'the PC view with ribbon folding on', "return window.KovaSuiteMobile?.active === false && window.KovaSuitePrefs.get('ribbonFold') === true", 60000);

    for (const { kind, file, ribbon, tab, doc, ready } of FOLDING(p)) {
      assert.equal(await road.drop(main, [file]), true, `the window took ${kind}`);
      await road.until(main, `the ${kind} document shown`, ready, 180000);
      await road.until(main, `${kind} in the low view, its ribbon folded`, `${SCOPE}
        return document.documentElement.classList.contains('pc-short') && d.documentElement.classList.contains('pc-short') &&
          !document.documentElement.classList.contains('m-on') && !!d.querySelector(${JSON.stringify(ribbon)}) &&
          getComputedStyle(d.querySelector(${JSON.stringify(ribbon)})).display === 'none'`, 60000);
      await road.shot(main, path.join(OUT, `low-${kind}-folded.png`));

      const at = await centre(tab);
      await road.click(main, at.x, at.y);
      await road.until(main, `${kind}'s ribbon shown by its tab`, `return (() => { ${ribbonShown(ribbon)} })()`);
      await road.shot(main, path.join(OUT, `low-${kind}-ribbon.png`));

      const inDoc = await centre(doc);
      await road.click(main, inDoc.x, inDoc.y);
      await road.until(main, `${kind}'s ribbon folded by a click in the document`, `return !(() => { ${ribbonShown(ribbon)} })()`);
    }

    // The workbook: its ribbon folds to the tab row in its title bar, the grid taking the room.
    assert.equal(await road.drop(main, [p.xlsx]), true, 'the window took the workbook');
    await road.until(main, 'the workbook shown', "return !!document.querySelector('.editor-host.is-active .tv-cells')?.textContent.includes('낮은 값')", 180000);
    const BOOK = "const host = document.querySelector('.editor-host.is-active'); const shown = (el) => !!el && el.getClientRects().length > 0;";
    const bookRibbon = `${BOOK} return shown(host.querySelector('.tv-ribbon'))`;
    const gridHeight = () => road.eval(main, `${BOOK} return host.querySelector('.tv-grid-host').getBoundingClientRect().height`);
    await road.until(main, 'the workbook in the low view, its ribbon folded', `return document.documentElement.classList.contains('pc-short') && !(() => { ${bookRibbon} })()`, 60000);
    const tabs = await road.until(main, 'the sheet tabs inside the window', `const tab = [...document.querySelectorAll('.editor-host.is-active *')]
        .find((el) => el.children.length === 0 && el.textContent.trim() === '둘째' && el.getClientRects().length);
      const r = tab?.getBoundingClientRect();
      return r && r.bottom <= innerHeight && r.top >= 0 ? Math.round(r.bottom) : null`, 60000);
    assert.ok(tabs <= 500, `sheet tabs end at ${tabs}`);
    await road.shot(main, path.join(OUT, 'low-xlsx.png'));

    // B2 chosen, then the Home tab brings the ribbon, whose bold button works on the cell.
    const b2 = await centre('.tv-cell[data-ref="B2"]');
    await road.click(main, b2.x, b2.y);
    await road.until(main, 'B2 chosen', `${BOOK} return host.querySelector('.tv-namebox').value === 'B2'`);
    const homeTab = await centre('.tv-ribbon-tabs [data-tab="home"]');
    await road.click(main, homeTab.x, homeTab.y);
    await road.until(main, "the workbook's ribbon shown by its tab", bookRibbon);
    const peeking = await gridHeight();
    const bold = await centre('.tv-ribbon button[data-action="bold"]');
    await road.click(main, bold.x, bold.y);
    await road.until(main, 'B2 in bold', `${BOOK} return getComputedStyle(host.querySelector('.tv-cell[data-ref="B2"]')).fontWeight === '700'`);
    // Another tab shows its own groups in the ribbon still shown; its landscape button works too.
    const pageTab = await centre('.tv-ribbon-tabs [data-tab="page"]');
    await road.click(main, pageTab.x, pageTab.y);
    await road.until(main, 'the page-layout tab in the ribbon', `${BOOK}
      return shown(host.querySelector('.tv-ribbon button[data-value="landscape"]')) && !shown(host.querySelector('.tv-ribbon button[data-action="bold"]'))`);
    await road.shot(main, path.join(OUT, 'low-xlsx-ribbon.png'));
    const landscape = await centre('.tv-ribbon button[data-value="landscape"]');
    await road.click(main, landscape.x, landscape.y);
    await road.until(main, 'the sheet set to print in landscape', `${BOOK} return host.querySelector('.tv-ribbon button[data-value="landscape"]').getAttribute('aria-pressed') === 'true'`);
    assert.equal(await road.eval(main, bookRibbon), true, 'the ribbon stays while it is used');

    // A click in the grid folds it again, and the grid takes its room back.
    const a5 = await centre('.tv-cell[data-ref="A5"]');
    await road.click(main, a5.x, a5.y);
    await road.until(main, "the workbook's ribbon folded by a click in the grid", `return !(() => { ${bookRibbon} })()`);
    await road.until(main, 'the grid taller without the ribbon', `${BOOK} return host.querySelector('.tv-grid-host').getBoundingClientRect().height > ${peeking}`);
    await road.until(main, 'A5 chosen', `${BOOK} return host.querySelector('.tv-namebox').value === 'A5'`);
    await road.shot(main, path.join(OUT, 'low-xlsx-folded.png'));

    assert.equal(await road.drop(main, [p.pdf]), true, 'the window took the PDF');
    await road.until(main, 'the PDF drawn', "return !!document.querySelector('.editor-host.is-active .kpdf-page[data-page=\"0\"] .kpdf-run')", 180000);
    const rows = await road.until(main, 'the title and toolbar on one row', `const k = document.querySelector('.editor-host.is-active .kpdf');
      const title = k?.querySelector('.kpdf-titlebar')?.getBoundingClientRect();
      const bar = k?.querySelector('.kpdf-bar')?.getBoundingClientRect();
      return title && bar && Math.abs(title.top - bar.top) <= 2 && bar.left >= title.right - 1 ? [title.top, bar.top] : null`, 60000);
    assert.ok(rows, 'one row');
    await road.shot(main, path.join(OUT, 'low-pdf.png'));
  }, { setup });
});
