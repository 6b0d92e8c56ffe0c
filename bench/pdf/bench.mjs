// A 300-page PDF written by LibreOffice, in the program (the test build, driven as in tests/e2e-road):
// - open: from the bytes reaching the PDF editor (its mark "pdf:bytes") until the first page's picture is
//   on its page (mark "pdf:first-page");
// - scroll: at 100 % zoom, the page column scrolled to each page in turn, first to last, each time until
//   that page shows its picture of the current zoom; every page must be drawn; time per page against
//   pdftoppm -r 96 (the same pixels per point) on the same file, timed in the same run.
// Bar: open within 0.5 s; time per page at most 1.3 × pdftoppm's.
// Usage (under a display): node bench.mjs <build dir> [runs]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { Road, makeHome, waitFor } from '../../tests/e2e-road/lib/road.mjs';
import { HANDLE, PDF_VIEW, pdf } from '../../tests/e2e-road/lib/office-fixtures.mjs';

const build = path.resolve(process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 3);
const PAGES = 300;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Page text: a heading line and a paragraph of Korean and Latin words, different on every page. */
const pageText = (i) => `${i + 1}쪽 — 다람쥐 헌 쳇바퀴에 타고파. `.repeat(3) + `The quick brown fox jumps over the lazy dog ${i + 1}. `.repeat(12);

/** pdftoppm -r 96 over the whole file: ms per page. */
function popplerPerPage(file, dir) {
  const t0 = performance.now();
  execFileSync('pdftoppm', ['-r', '96', file, path.join(dir, 'p')]);
  const ms = performance.now() - t0;
  for (const f of fs.readdirSync(dir)) if (f.startsWith('p-')) fs.rmSync(path.join(dir, f));
  return ms / PAGES;
}

async function once(home, file) {
  const road = await Road.start(home, [file]);
  try {
    const main = await road.window('main', 120000);
    const open = await waitFor('the first page', () => road.eval(main, `
      const [a] = performance.getEntriesByName('pdf:bytes').slice(-1);
      const b = a && performance.getEntriesByName('pdf:first-page').find((m) => m.startTime >= a.startTime);
      return b ? b.startTime - a.startTime : null`), { timeout: 300000, every: 50 });
    await road.eval(main, `${HANDLE} await h.execute('zoom', { zoom: 1 }); return true`);
    // The whole scroll runs in the page: one page after another, each waited on until drawn.
    await road.eval(main, `${PDF_VIEW}
      const column = root.querySelector('.kpdf-pages');
      const boxes = [...column.querySelectorAll('.kpdf-page')];
      window.__scroll = null;
      (async () => {
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        const t0 = performance.now();
        let drawn = 0;
        for (const box of boxes) {
          column.scrollTop = box.offsetTop - column.offsetTop;
          while (box.dataset.drawn !== column.dataset.gen) await frame();
          // The editor keeps the pictures of a few pages out of view only: each is counted when shown.
          if (box.querySelector('canvas').width > 0) drawn++;
        }
        const ms = performance.now() - t0;
        window.__scroll = { ms, pages: boxes.length, drawn };
      })();
      return boxes.length`);
    const scroll = await waitFor('the last page', () => road.eval(main, 'return window.__scroll'), { timeout: 900000, every: 250 });
    return { open, perPage: scroll.ms / scroll.pages, pages: scroll.pages, drawn: scroll.drawn };
  } finally {
    await road.stop();
  }
}

const home = makeHome('bench-pdf');
try {
  process.env.KOVA_E2E_PROGRAM ??= path.join(build, 'src/kova-suite-e2e');
  const file = pdf(home, Array.from({ length: PAGES }, (_, i) => pageText(i)), path.join(home.docs, 'long.pdf'), { timeout: 600000 });
  const count = Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
  console.log(`document: ${count} pages, ${fs.statSync(file).size} bytes (LibreOffice)`);
  const out = fs.mkdtempSync(path.join(home.root, 'ppm-'));
  const rows = [];
  for (let i = 0; i < runs; i++) {
    const poppler = popplerPerPage(file, out);
    const ours = await once(home, file);
    rows.push({ ...ours, poppler });
    console.log(`run ${i + 1}: open ${ours.open.toFixed(0)} ms; scroll ${ours.perPage.toFixed(1)} ms/page (${ours.drawn} of ${ours.pages} drawn), `
      + `pdftoppm -r 96 ${poppler.toFixed(1)} ms/page, ratio ${(ours.perPage / poppler).toFixed(2)}`);
  }
  const open = median(rows.map((r) => r.open));
  const ratio = median(rows.map((r) => r.perPage / r.poppler));
  const all = rows.every((r) => r.drawn === count && r.pages === count);
  console.log(`median: open ${open.toFixed(0)} ms (bar 500): ${open <= 500 ? 'within' : 'OVER'}; `
    + `per page ${ratio.toFixed(2)} × pdftoppm (bar 1.3): ${ratio <= 1.3 ? 'within' : 'OVER'}; every page drawn: ${all ? 'yes' : 'NO'}`);
} finally {
  home.remove();
}
