// The spreadsheet with a workbook of real size (100,000 rows × 10 columns by default, made by
// openpyxl): in the program, opening from the command line until the grid shows the first rows
// (minus the same start with a one-cell workbook, and minus the time the consent question waited
// for its answer) and until its formulas show their results, the page process's peak memory over that of the small start, one typed edit until
// its dependent formula shows the new result, and Ctrl+S until the file is written. In the same run,
// LibreOffice headless converts the same file to XLSX (private profile, warmed up once).
// Usage (under a display): node bench.mjs <build dir> [rows]
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Road, descendants, makeHome, waitFor } from '../../tests/e2e-road/lib/road.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? 'build');
const rows = Number(process.argv[3] ?? 100_000);
process.env.KOVA_E2E_PROGRAM ??= path.join(build, 'src/kova-suite-e2e');

const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
const shows = (ref, text) => `${GRID} return root.querySelector('.tv-cell[data-ref="${ref}"]')?.textContent === ${JSON.stringify(text)}`;
const now = () => Number(process.hrtime.bigint()) / 1e6;
// Where one edit's time goes, by the page's own clock: the Enter key, the command posted to the
// worker, the worker's answer dispatched, the page done with it (the mirror merged), and the new
// result in the grid.
const PROBE = `${GRID}
  const p = window.__editProbe = {};
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (m, ...rest) {
    if (p.key && !p.post) {
      p.post = performance.now();
      this.addEventListener('message', (e) => { p.answer = e.timeStamp; p.merged = performance.now(); }, { once: true });
    }
    return post.call(this, m, ...rest);
  };
  document.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !p.key) p.key = performance.now(); }, true);
  new MutationObserver(() => {
    if (!p.shown && root.querySelector('.tv-cell[data-ref="J2"]')?.textContent === '3') p.shown = performance.now();
  }).observe(root, { subtree: true, childList: true, characterData: true });
  return true`;

// A poll while the page is busy gets no answer: that is "not yet".
const poll = (road, win, body) => road.eval(win, body).catch(() => false);

// Peak resident memory (VmHWM, MiB) of the program's web content processes.
function pagePeak(road) {
  let peak = 0;
  for (const pid of descendants(road.child.pid)) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      if (!/^Name:\s*WebKitWebProces/m.test(status)) continue;
      const kb = Number(/^VmHWM:\s*(\d+)/m.exec(status)?.[1] ?? 0);
      peak = Math.max(peak, kb / 1024);
    } catch {
      // gone meanwhile
    }
  }
  return peak;
}

async function openOnce(doc, { big }) {
  const home = makeHome('bench-spread');
  const target = path.join(home.docs, path.basename(doc));
  fs.copyFileSync(doc, target);
  const start = now();
  const road = await Road.start(home, [target]);
  const out = {};
  try {
    const main = await road.window('main', 120000);
    let waited = 0;
    if (big) {
      await waitFor('the consent question', () => poll(road, main, `const b = document.querySelector('dialog.kova-document-load .sdl-continue'); return !!b && !b.hidden`), { timeout: 600000, every: 20 });
      const asked = now();
      out.asked = asked - start;
      // A poll that clicked may get no answer while the file is read; the question gone is the answer taken.
      await waitFor('the answer taken', () => poll(road, main, `const b = document.querySelector('dialog.kova-document-load .sdl-continue'); if (b && !b.hidden) b.click(); return !b || b.hidden || !b.isConnected`), { timeout: 600000 });
      waited = now() - asked;
    }
    await waitFor('the first rows', () => poll(road, main, shows('A1', 'id')), { timeout: 600000, every: 20 });
    out.open = now() - start - waited;
    if (big) out.afterAnswer = out.open - out.asked;
    out.peak = pagePeak(road);
    if (big) {
      // The values show while the worker still calculates; the formulas' results show once it is ready.
      await waitFor('the formulas calculated', () => poll(road, main, shows('J2', '0.1')), { timeout: 600000, every: 20 });
      out.ready = now() - start - waited;
      out.peakReady = pagePeak(road);
      await waitFor('the grid focused', () => poll(road, main, `${GRID} root.querySelector('.tv-grid').focus(); return true`), { timeout: 600000 });
      await road.keys(main, [{ key: 'Down' }, { key: 'Right' }, { key: 'Right' }, { key: 'Right' }]);
      await waitFor('D2 active', () => poll(road, main, `${GRID} return root.querySelector('.tv-namebox').value === 'D2'`), { timeout: 600000 });
      await road.keys(main, [], '30');
      await road.eval(main, PROBE, 600000);
      const typed = now();
      await road.keys(main, [{ key: 'Return' }]);
      await waitFor('the new total', () => poll(road, main, shows('J2', '3')), { timeout: 600000, every: 2 });
      out.edit = now() - typed;
      out.parts = await waitFor('the page\'s own times', () => poll(road, main, 'const p = window.__editProbe; return p.shown ? p : null'), { timeout: 600000 });
      const before = fs.statSync(target).mtimeMs;
      const saving = now();
      await road.keys(main, [{ key: 's', ctrl: true }]);
      await waitFor('the saved file', () => poll(road, main, `return (window.KovaApp?.marks ?? []).some((m) => m.what === 'save:in-place')`), { timeout: 600000, every: 20 });
      out.save = now() - saving;
      out.saved = fs.statSync(target).mtimeMs > before;
      out.bytes = fs.statSync(target).size;
      out.peakAfter = pagePeak(road);
    }
    return out;
  } finally {
    await road.stop();
    home.remove();
  }
}

function office(doc, work) {
  const profile = `file://${path.join(work, 'lo-profile')}`;
  const run = () => {
    const t = now();
    const r = spawnSync('soffice', [`-env:UserInstallation=${profile}`, '--headless', '--convert-to', 'xlsx', '--outdir', path.join(work, 'lo'), doc], { stdio: 'ignore', timeout: 900000 });
    if (r.status !== 0) throw new Error(`LibreOffice exited ${r.status}`);
    return now() - t;
  };
  run();
  const ms = run();
  return { ms, bytes: fs.statSync(path.join(work, 'lo', path.basename(doc))).size };
}

const work = fs.mkdtempSync('/tmp/kova-spread-bench-');
try {
  const doc = path.join(work, 'big.xlsx');
  const small = path.join(work, 'small.xlsx');
  execFileSync('/usr/bin/python3', [path.join(here, 'make_book.py'), doc, String(rows)]);
  execFileSync('/usr/bin/python3', [path.join(here, 'make_book.py'), small, '2']);
  const base = await openOnce(small, { big: false });
  const big = await openOnce(doc, { big: true });
  const lo = office(doc, work);
  const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
  console.log(`workbook: ${rows} rows × 10 columns, ${(fs.statSync(doc).size / 2 ** 20).toFixed(1)} MiB`);
  console.log(`open to grid: ${s(big.open - base.open)} (program start with it ${s(big.open)}, with one row ${s(base.open)}); formulas calculated ${s(big.ready - base.open)}`);
  // The file is read before the consent question (it counts the cells); what follows the answer is the
  // grid's first drawing and whatever the page does before it can draw.
  console.log(`of which: start until the question ${s(big.asked)}; the answer until the grid shows ${s(big.afterAnswer)}`);
  console.log(`page process peak: ${Math.round(big.peak)} MiB at open, ${Math.round(big.peakReady)} MiB once calculated, ${Math.round(big.peakAfter)} MiB after the save (one-row start ${Math.round(base.peak)} MiB)`);
  const q = big.parts;
  const part = (a, b) => (q[a] && q[b] ? `${Math.round(q[b] - q[a])} ms` : '?');
  console.log(`edit shown: ${Math.round(big.edit)} ms (page clock: key to command sent ${part('key', 'post')}, worker ${part('post', 'answer')}, answer taken in ${part('answer', 'merged')}, drawn ${part('merged', 'shown')}; key to shown ${part('key', 'shown')})`);
  console.log(`save: ${s(big.save)} (${(big.bytes / 2 ** 20).toFixed(1)} MiB written${big.saved ? '' : ', FILE NOT CHANGED'})`);
  console.log(`LibreOffice → XLSX: ${s(lo.ms)} (${(lo.bytes / 2 ** 20).toFixed(1)} MiB); open/LibreOffice ${((big.open - base.open) / lo.ms).toFixed(2)}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
