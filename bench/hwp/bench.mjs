// A 100-page HWPX in the program (the test build, driven as in tests/e2e-road), against a one-page HWPX of
// the same paragraphs in the same run:
// - first page: from the bytes reaching the studio until the first page is on screen (the studio's own
//   marks "hwp:bytes" and "hwp:first-page", or the frame after the suite reveals the editor if later);
// - typing: a key pressed on page 50 until the page shows it, one key at a time (keydown to the frame
//   after the page changed), against the same on the one-page document's only page.
// Bar: first page within 1.0 s, typing at most 50 ms median on page 50.
// Usage (under a display): node bench.mjs <build dir> [pairs] [keys]
import fs from 'node:fs';
import path from 'node:path';

import { Road, makeHome, waitFor } from '../../tests/e2e-road/lib/road.mjs';
import { longHwpx } from '../../tests/e2e-road/lib/office-fixtures.mjs';

const build = path.resolve(process.argv[2] ?? 'build');
const pairs = Number(process.argv[3] ?? 3);
const keys = Number(process.argv[4] ?? 15);
const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument; const w = f && f.contentWindow;";

const document = longHwpx;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function once(file, pageIndex) {
  const home = makeHome('bench-hwp');
  const road = await Road.start(home, [file]);
  try {
    const main = await road.window('main', 120000);
    // The suite shows the editor only once it is ready (until then it is transparent): the frame after
    // that is when a person sees the page, if later than the studio drawing it.
    await road.eval(main, `window.__shown = null;
      const root = () => document.querySelector('iframe[data-kova-hwp-studio]')?.closest('.kova-embed');
      if (root() && !root().hasAttribute('data-kova-loading')) { window.__shown = -1; return true; }
      new MutationObserver((_, o) => {
        const r = root();
        if (!r || r.hasAttribute('data-kova-loading')) return;
        o.disconnect();
        requestAnimationFrame(() => { window.__shown = performance.timeOrigin + performance.now(); });
      }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-kova-loading'] });
      return true;`);
    const firstPage = await waitFor('the first page', () => road.eval(main, `${STUDIO}
      const [a] = w?.performance.getEntriesByName('hwp:bytes') ?? [], [b] = w?.performance.getEntriesByName('hwp:first-page') ?? [];
      if (!a || !b || window.__shown === null) return null;
      const at = (m) => w.performance.timeOrigin + m.startTime;
      const [c] = w.performance.getEntriesByName('hwp:installed'), [r] = w.performance.getEntriesByName('hwp:read');
      // The host's own steps, in the suite's window: the bytes reaching it, the package check done, the studio's answer.
      const host = (name) => { const [m] = performance.getEntriesByName(name); return m ? performance.timeOrigin + m.startTime - at(a) : NaN; };
      return { total: Math.max(at(b), window.__shown) - at(a), work: c ? c.startTime - a.startTime : NaN, read: r ? r.startTime - a.startTime : NaN, drawn: at(b) - at(a), shown: window.__shown - at(a), laidOut: b.detail?.pagesLaidOut, done: b.detail?.done,
        open: host('hwp:open'), checked: host('hwp:checked'), loaded: host('hwp:loaded') };`), { timeout: 300000, every: 50 });
    // Against the whole document laid out: where a layout of everything first would have drawn it.
    const whole = firstPage.done ? firstPage.work : await waitFor('the whole layout', () => road.eval(main, `${STUDIO}
      const [a] = w.performance.getEntriesByName('hwp:bytes'), [e] = w.performance.getEntriesByName('hwp:laid-out'); return e ? e.startTime - a.startTime : null;`), { timeout: 300000, every: 50 });
    console.log(`  ${path.basename(file)}: the host had the bytes ${(-firstPage.open).toFixed(0)} ms before the studio (package checked ${(firstPage.checked - firstPage.open).toFixed(0)} ms after); `
      + `read in ${firstPage.read.toFixed(0)} ms, first ${firstPage.laidOut} pages laid out ${firstPage.work.toFixed(0)} ms, drawn ${firstPage.drawn.toFixed(0)} ms, `
      + `answered ${firstPage.loaded.toFixed(0)} ms, shown ${firstPage.shown.toFixed(0)} ms, every page laid out ${whole.toFixed(0)} ms after the studio's bytes`);
    // The caret at the end of the page's first line: a click on its last piece of text.
    await road.eval(main, `${STUDIO} w.rhwpStudio.gotoPage(${pageIndex}); return true;`);
    const at = await waitFor('page text', () => road.eval(main, `${STUDIO}
      const page = d.querySelector('.hs-page[data-page="${pageIndex}"]'); const t = page && [...page.querySelectorAll('svg text')].find((e) => /문단/.test(e.textContent));
      if (!t) return null; const r = f.getBoundingClientRect(), b = t.getBoundingClientRect();
      return { x: Math.round(r.left + b.right - 2), y: Math.round(r.top + b.top + b.height / 2) };`), { timeout: 60000 });
    await road.click(main, at.x, at.y);
    // Each key: keydown to the first frame after the page's text changed.
    await road.eval(main, `${STUDIO}
      w.__lat = []; let down = 0;
      d.addEventListener('keydown', () => { down = w.performance.now(); }, true);
      const page = d.querySelector('.hs-page[data-page="${pageIndex}"]');
      new w.MutationObserver(() => { if (!down) return; const t = down; down = 0; w.requestAnimationFrame(() => w.__lat.push(w.performance.now() - t)); })
        .observe(page, { childList: true, subtree: true, characterData: true });
      return true;`);
    for (let k = 0; k < keys; k++) {
      await road.keys(main, [], 'x');
      await waitFor('the key shown', () => road.eval(main, `${STUDIO} return w.__lat.length > ${k}`), { timeout: 60000, every: 20 });
    }
    const typed = await road.eval(main, `${STUDIO} return w.__lat`);
    return { firstPage: firstPage.total, fromHost: firstPage.total - firstPage.open, work: firstPage.work, whole, typing: median(typed) };
  } finally {
    await road.stop();
    home.remove();
  }
}

const work = fs.mkdtempSync('/tmp/kova-hwp-bench-');
try {
  process.env.KOVA_E2E_PROGRAM ??= path.join(build, 'src/kova-suite-e2e');
  const big = document(100), small = document(1);
  const bigFile = path.join(work, 'long.hwpx'), smallFile = path.join(work, 'short.hwpx');
  fs.writeFileSync(bigFile, big.bytes);
  fs.writeFileSync(smallFile, small.bytes);
  console.log(`documents: ${big.pages} pages (${big.bytes.length} bytes), ${small.pages} page (${small.bytes.length} bytes)`);
  const rows = [];
  for (let i = 0; i < pairs; i++) {
    const long = await once(bigFile, 49);
    const short = await once(smallFile, 0);
    rows.push({ long, short });
    console.log(`pair ${i + 1}: first page ${long.firstPage.toFixed(0)} / ${short.firstPage.toFixed(0)} ms (ratio ${(long.firstPage / short.firstPage).toFixed(2)}; `
      + `from the host's bytes ${long.fromHost.toFixed(0)} / ${short.fromHost.toFixed(0)} ms), `
      + `typing median ${long.typing.toFixed(1)} / ${short.typing.toFixed(1)} ms (ratio ${(long.typing / short.typing).toFixed(2)})`);
  }
  const first = median(rows.map((r) => r.long.firstPage)), typing = median(rows.map((r) => r.long.typing));
  console.log(`median: first page ${first.toFixed(0)} ms (bar 1000): ${first <= 1000 ? 'within' : 'OVER'} `
    + `(${median(rows.map((r) => r.long.fromHost)).toFixed(0)} ms from the host's bytes, the package check included); `
    + `typing on page 50 ${typing.toFixed(1)} ms (bar 50): ${typing <= 50 ? 'within' : 'OVER'}; `
    + `against one page: ${median(rows.map((r) => r.long.firstPage / r.short.firstPage)).toFixed(2)}× and ${median(rows.map((r) => r.long.typing / r.short.typing)).toFixed(2)}×; `
    + `reading and laying out the first pages ${median(rows.map((r) => r.long.work)).toFixed(0)} / ${median(rows.map((r) => r.short.work)).toFixed(0)} ms, `
    + `the whole long document laid out ${median(rows.map((r) => r.long.whole)).toFixed(0)} ms after its bytes`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
