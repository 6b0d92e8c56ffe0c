// The word processor in the real program with a 300-page DOCX (bench/writer/make_doc.py: text,
// headings, tables, pictures): from the program's start to the first page shown and to every page laid
// out, how long the page takes to answer while it lays out, and typing on pages 50 and 200 (real key
// events through the test build's driver): key to paint, and key to the end of the repagination it
// causes. Against it, in the same run: LibreOffice headless converting the same file to PDF (its load and
// layout), after one warm-up conversion on a private profile.
//
// Run: node bench/writer-program/bench.mjs [build dir]   (env RUNS, default 3; KEYS per page, default 20;
// WEB_DIRS, front-end folders to compare)
// Needs the test build (kova-suite-e2e), python3-docx, LibreOffice and Xvfb (tests/support/with-display.sh).
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, pct } from '../lib/stats.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const build = path.resolve(process.argv[2] ?? path.join(root, 'build'));
process.env.KOVA_E2E_PROGRAM ??= path.join(build, 'src/kova-suite-e2e');
process.env.KOVA_E2E_OUT ??= path.join(build, 'bench-writer-program');
fs.mkdirSync(process.env.KOVA_E2E_OUT, { recursive: true });
const { Road, makeHome, waitFor } = await import('../../tests/e2e-road/lib/road.mjs');

const RUNS = Number(process.env.RUNS ?? 3);
const KEYS = Number(process.env.KEYS ?? 20);
// Pages typed on (the bar names page 150).
const PAGES = (process.env.PAGES ?? '50,150,200').split(',').map(Number);
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const loads = [];
const WRITER = "const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]') || document.querySelector('[data-kova-writer]');";
const HANDLE = `const shell = await import(document.querySelector('script[type="module"]').src);
  const h = shell.handleOfKey(window.KovaSuiteTabs.snapshot().activeKey);`;

const note = (text) => process.stderr.write(`${text}\n`);

// One open of the document in a fresh program, then typing on two pages.
async function openAndType(doc, web) {
  const home = makeHome('bench-writer');
  const copy = path.join(home.docs, 'bench.docx');
  fs.copyFileSync(doc, copy);
  loads.push(load());
  const started = performance.now();
  const road = await Road.start(home, [copy], { env: web ? { KOVA_WEB_DIR: web } : {} });
  try {
    const main = await road.window('main', 120000);
    const sheets = `${WRITER} return w ? w.querySelectorAll('.kw-canvas > .page-sheet').length : 0`;
    let answerMax = 0;
    const ask = async () => {
      const t = performance.now();
      const n = await road.eval(main, sheets);
      answerMax = Math.max(answerMax, performance.now() - t);
      return n;
    };
    await waitFor('the first page', async () => (await ask()) >= 1, { timeout: 300000, every: 20 });
    const first = performance.now() - started;
    note(`first page after ${Math.round(first)} ms`);
    answerMax = 0;
    // Past the layout allowance the person is asked; the bench agrees and counts it.
    let asked = 0;
    await waitFor('every page laid out', async () => {
      if (await road.eval(main, `const b = document.querySelector('dialog.kova-document-load .sdl-continue'); return !!b && !b.hidden && document.activeElement === b`)) {
        asked++;
        await road.keys(main, [{ key: 'Return' }]);
        return false;
      }
      return (await ask()) > 1 && !(await road.eval(main, `${HANDLE} return h.native.layoutPending()`));
    }, { timeout: 600000, every: 20 });
    const all = performance.now() - started;
    const pages = await ask();
    note(`${pages} pages after ${Math.round(all)} ms`);
    const typed = {};
    for (const page of PAGES) {
      const placed = await road.eval(main, `${WRITER}
        const sheet = w.querySelector('.kw-canvas > .page-sheet[data-page="${page}"]');
        const run = [...(sheet?.querySelectorAll('.page-content .kova-para .kova-run') ?? [])].find((r) => r.firstChild?.length > 20);
        if (!run) return false;
        const canvas = w.querySelector('.kw-canvas');
        canvas.focus();
        const range = document.createRange();
        range.setStart(run.firstChild, 10);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        // Key to the next frame after the editor's input handling, and key to the end of the repagination.
        const lat = (window.__benchKeys = []);
        if (!window.__benchListening) {
          window.__benchListening = true;
          let t0 = 0;
          canvas.addEventListener('keydown', (e) => { t0 = e.timeStamp; }, true);
          canvas.addEventListener('input', () => {
            const start = t0;
            const entry = { paint: null, layout: null };
            window.__benchKeys.push(entry);
            requestAnimationFrame(() => setTimeout(() => { entry.paint = performance.now() - start; }, 0));
            (async function settle() {
              ${HANDLE}
              const check = () => (h.native.layoutPending() ? requestAnimationFrame(check) : (entry.layout = performance.now() - start));
              requestAnimationFrame(check);
            })();
          });
        }
        return true`);
      if (!placed) throw new Error(`no text on page ${page}`);
      for (let k = 0; k < KEYS; k++) {
        await road.keys(main, [], 'x');
        await road.until(main, 'the key measured', `const e = window.__benchKeys[${k}]; return !!e && e.paint !== null && e.layout !== null`, 60000);
      }
      const keys = await road.eval(main, 'return window.__benchKeys');
      note(`typed on page ${page}`);
      typed[page] = { paint: keys.map((e) => e.paint), layout: keys.map((e) => e.layout) };
    }
    loads.push(load());
    return { first, all, answerMax, pages, typed, asked };
  } finally {
    await road.stop();
    home.remove();
  }
}

function libreOffice(doc, work) {
  const args = ['-env:UserInstallation=file://' + path.join(work, 'lo-profile'), '--headless', '--norestore', '--convert-to', 'pdf', '--outdir', path.join(work, 'pdf'), doc];
  const t = performance.now();
  const r = spawnSync('soffice', args, { env: { ...process.env, HOME: path.join(work, 'lo-home') }, stdio: 'ignore', timeout: 600000 });
  if (r.status !== 0) throw new Error('LibreOffice failed');
  return performance.now() - t;
}

const work = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'bench-writer-program-'));
try {
  const doc = path.join(work, 'bench.docx');
  execFileSync('/usr/bin/python3', [path.join(root, 'bench/writer/make_doc.py'), doc]);
  libreOffice(doc, work);
  // WEB_DIRS: front ends served from folders (variants of one change, comma-separated) instead of the
  // built-in one, taken in turn within each pair so that the machine's load falls on all alike.
  const variants = process.env.WEB_DIRS ? process.env.WEB_DIRS.split(',').map((d) => path.resolve(d)) : [null];
  const runsOf = variants.map(() => []);
  const office = [];
  for (let i = 0; i < RUNS; i++) {
    for (const [v, web] of variants.entries()) runsOf[v].push(await openAndType(doc, web));
    office.push(libreOffice(doc, work));
  }
  const pdfPages = Number((execFileSync('pdfinfo', [path.join(work, 'pdf', 'bench.pdf')], { encoding: 'utf8' }).match(/Pages:\s+(\d+)/) ?? [])[1]);
  const ms = (v) => Math.round(v);
  console.log(`document: ${fs.statSync(doc).size} bytes; LibreOffice's PDF ${pdfPages} pages`);
  console.log(`load average (1, 5, 15 min) at each open and after its typing: ${loads.join(' | ')}`);
  console.log(`runs: ${RUNS} alternated rounds; LibreOffice → PDF ms: ${office.map(ms).join(' · ')} (median ${ms(median(office))})`);
  for (const [v, runs] of runsOf.entries()) {
    if (variants[v]) console.log(`\nfront end ${variants[v]}:`);
    console.log(`our pages ${runs.map((r) => r.pages).join(' · ')}`);
    console.log(`program start → first page ms: ${runs.map((r) => ms(r.first)).join(' · ')} (median ${ms(median(runs.map((r) => r.first)))})`);
    console.log(`program start → every page laid out ms: ${runs.map((r) => ms(r.all)).join(' · ')} (median ${ms(median(runs.map((r) => r.all)))})`);
    console.log(`layout questions answered: ${runs.map((r) => r.asked).join(' · ')}`);
    console.log(`slowest page answer while laying out ms: ${runs.map((r) => ms(r.answerMax)).join(' · ')}`);
    console.log(`every page laid out / LibreOffice, pair by pair: ${runs.map((r, i) => (r.all / office[i]).toFixed(3)).join(' · ')}`);
    for (const page of PAGES) {
      const paint = runs.flatMap((r) => r.typed[page].paint);
      const layout = runs.flatMap((r) => r.typed[page].layout);
      console.log(`typing on page ${page} (${paint.length} keys): key→paint median ${ms(median(paint))} ms, p95 ${ms(pct(paint, 95))} ms; key→repagination done median ${ms(median(layout))} ms, p95 ${ms(pct(layout, 95))} ms`);
    }
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
