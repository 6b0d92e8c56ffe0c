// Fingers on a phone-sized window (390 × 844), as a touch screen delivers them: a DOCX (python-docx),
// a PDF (LibreOffice), an HWPX (our HWP engine), a workbook (openpyxl), a presentation (LibreOffice)
// and a Markdown file are each read; a double tap zooms the document 2.5 times and a second one takes
// it back, and two fingers spread 2.5 times as far apart zoom it as much, through the editor's own
// zoom (the page itself never scales; Markdown's text grows and reflows). Screenshots land in the
// flow's output folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { phoneWindow } from './lib/phone.mjs';
import { gridWorkbook, hwpx, pdf, presentation, python } from './lib/office-fixtures.mjs';

const DOCX = "import sys, docx\nd = docx.Document()\nfor i in range(20): d.add_paragraph('키위 문단입니다. 손가락으로 넓혀 읽습니다. ' * 3)\nd.save(sys.argv[1])";

const HOST = `const host = document.querySelector('.editor-host.is-active');
  const frame = host?.querySelector('iframe');
  const d = frame ? frame.contentDocument : document;
  const off = frame ? frame.getBoundingClientRect() : { left: 0, top: 0 };`;

// Per kind: the file, when it shows, where the fingers go, its page and the zoom in percent as the editor
// itself reads it (its zoom box or the zoom it drew its pages at).
const KINDS = (p) => [
  { kind: 'docx', file: p.docx, area: '.kw-scroller', page: '.kw-canvas .page-sheet',
    ready: `return !!host?.querySelector('.kw-canvas')?.textContent.includes('키위')`,
    zoom: `const z = Number.parseFloat(host.querySelector('.kw-canvas')?.dataset.zoom ?? '') * 100;` },
  { kind: 'pdf', file: p.pdf, area: '.kpdf-pages', page: '.kpdf-page',
    ready: `return !!host?.querySelector('.kpdf-page canvas')`,
    zoom: `const z = Number.parseFloat(host.querySelector('.kpdf-zoom')?.textContent ?? '');` },
  { kind: 'hwpx', file: p.hwpx, area: '#scroll-container', page: '.hs-page',
    ready: `return !!d?.querySelector('#scroll-content')?.textContent.includes('키위')`,
    zoom: `const z = Number.parseFloat(d.querySelector('#sb-zoom-val')?.value ?? '');` },
  // The grid zooms in place and says its zoom in its status bar's label (hidden on a phone).
  { kind: 'xlsx', file: p.xlsx, area: '.tv-viewport', page: '.tv-viewport',
    ready: `return !!host?.querySelector('.tv-cells')?.textContent.includes('키위')`,
    zoom: `const z = Number.parseFloat(host.querySelector('.tv-zoom')?.textContent ?? '');` },
  // The slide's width on screen tells its zoom (it fits the stage at 100 %).
  { kind: 'pptx', file: p.pptx, area: '.sl-stage', page: '.sl-canvas',
    ready: `return [...(host?.querySelectorAll('#slide-svg g.slide-object') ?? [])].some((g) => g.textContent.includes('키위'))`,
    zoom: `const z = host.querySelector('.sl-canvas')?.getBoundingClientRect().width;` },
  // The reading view is the page: its text reflows at the width.
  { kind: 'md', file: p.md, area: '#preview', page: '#preview',
    ready: `return !!d?.querySelector('#preview')?.textContent.includes('키위')`,
    zoom: `const z = d.defaultView.kovaWriterMd.previewScale * 100;` },
];

const setup = (home) => {
  const docx = path.join(home.docs, '보고서.docx');
  python(DOCX, [docx]);
  const pdfFile = pdf(home, ['Hello kiwi on the first page', 'A second kiwi'], path.join(home.docs, '문서.pdf'));
  const hwpxFile = hwpx(path.join(home.docs, '보고서.hwpx'), '키위 한글 문단입니다. 휴대폰 화면에서 손가락으로 넓혀 읽습니다.');
  const md = path.join(home.docs, '메모.md');
  fs.writeFileSync(md, `# 키위\n\n${'키위 문단입니다. 손가락으로 넓혀 읽으면 글자가 커지고 줄이 다시 나뉩니다.\n\n'.repeat(30)}`);
  const xlsx = path.join(home.docs, '표.xlsx');
  gridWorkbook(xlsx);
  const pptx = presentation(home, ['키위 발표', '둘째 장'], path.join(home.docs, '발표.pptx'));
  return { docx, pdf: pdfFile, hwpx: hwpxFile, md, xlsx, pptx };
};

test('a phone-sized window zooms each kind of document with a double tap and with two fingers', async (t) => {
  await withProgram(t, 'phone-pinch', [], async (road, home, p) => {
    const { main } = await phoneWindow(road);
    // The page keeps its scale: no pinch-zoom of its own and its top bar as wide as the window.
    const unscaled = "return { scale: window.visualViewport?.scale ?? 1, bar: Math.round(document.getElementById('m-bar').getBoundingClientRect().width), width: innerWidth }";

    for (const { kind, file, area, page, ready, zoom } of KINDS(p)) {
      // The zoom once the editor has drawn it and it stood still over two frames.
      const settled = (what, ok) => road.until(main, what, `${HOST}
        const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const read = () => { ${zoom} return z; };
        const a = read();
        await frames();
        const b = read();
        return b > 0 && Math.abs(a - b) < 0.01 && (${ok})(b) ? b : null`, 60000);

      assert.equal(await road.drop(main, [file]), true, `the window took ${kind}`);
      await road.until(main, `the ${kind} document shown`, `${HOST} ${ready}`, 180000);
      await road.until(main, `${kind} reading`, "return document.documentElement.dataset.mMode === 'read'", 60000);
      const at = await road.until(main, `${kind} on screen`, `${HOST} const r = d?.querySelector('${area}')?.getBoundingClientRect();
        return r && r.width > 200 && r.height > 200 ? { x: off.left + r.left + r.width / 2, y: off.top + r.top + r.height / 2 } : null`, 60000);
      // Reading fits the document's page to the width once it has laid it out.
      await road.until(main, `${kind} fitted to the width`, `${HOST} const a = d?.querySelector('${area}')?.getBoundingClientRect();
        const s = d?.querySelector('${page}')?.getBoundingClientRect();
        return a && s && s.width >= a.width * 0.8 && s.width <= a.width + 1`, 60000);
      const base = await settled(`${kind} at its fitted zoom`, '(z) => z > 0');

      // What the page hears of the taps, told when the zoom does not come.
      await road.eval(main, `${HOST} const w = d.defaultView; w.__heard = [];
        if (!w.__hearing) for (const t of ['touchstart', 'touchend', 'pointerdown', 'click', 'kova-locked-press']) w.addEventListener(t, (e) => w.__heard.push([t, Math.round(e.timeStamp), Math.round(w.performance.now()), e.pointerType ?? e.touches?.length, Math.round(e.clientX ?? e.changedTouches?.[0]?.clientX)]), true);
        w.__hearing = true;`);
      await road.touch(main, [{ x: at.x, y: at.y }], { count: 2 });
      const tapped = await settled(`${kind} zoomed by a double tap`, `(z) => z > ${base} * 2`).catch(async (err) => {
        const heard = await road.eval(main, `${HOST} return d.defaultView.__heard`).catch(() => null);
        throw new Error(`${err.message}\nheard (event, stamp, handled, pointer type or touches, x): ${JSON.stringify(heard)}`);
      });
      assert.ok(Math.abs(tapped / base - 2.5) < 0.03, `${kind}: a double tap zooms 2.5 times: ${base} % → ${tapped} %`);
      assert.deepEqual(await road.eval(main, unscaled), { scale: 1, bar: 390, width: 390 }, `${kind}: the page itself is not scaled`);
      await road.shot(main, path.join(OUT, `phone-pinch-${kind}-double-tap.png`));
      await road.touch(main, [{ x: at.x, y: at.y }], { count: 2 });
      const back = await settled(`${kind} back at its zoom`, `(z) => Math.abs(z - ${base}) < ${base} * 0.01`);
      assert.ok(Math.abs(back - base) < base * 0.01, `${kind}: a second double tap returns: ${back} % against ${base} %`);

      // Two fingers 60 px apart spread to 150 px.
      await road.touch(main, [{ x: at.x - 30, y: at.y, x2: at.x - 75, y2: at.y }, { x: at.x + 30, y: at.y, x2: at.x + 75, y2: at.y }], { steps: 10 });
      // The fingers' last moves can reach a busy page late: the zoom is awaited where they ended.
      const pinched = await settled(`${kind} zoomed by two fingers`, `(z) => Math.abs(z / ${base} - 2.5) < 0.1`);
      assert.ok(Math.abs(pinched / base - 2.5) < 0.1, `${kind}: spreading two fingers zooms by their distance: ${base} % → ${pinched} %`);
      assert.deepEqual(await road.eval(main, unscaled), { scale: 1, bar: 390, width: 390 }, `${kind}: the page itself is not scaled`);
      await road.shot(main, path.join(OUT, `phone-pinch-${kind}-pinch.png`));
    }
  }, { setup });
});
