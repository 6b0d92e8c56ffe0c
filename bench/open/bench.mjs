// Start and open, side by side with LibreOffice's window under the same virtual display: for each row,
// alternated pairs of (the program, the peer), each in a fresh process. The program is the test build
// (the shipped program with its driver socket): time from process start to the document's content on
// screen with the page answering, and the resident memory of the program with its web processes. The
// peer is LibreOffice's window (`soffice --norestore`, private warmed profile): time from process start
// to a window whose title names the document, and its resident memory. The empty start is measured
// against a bare WebKitGTK window on a static page (bench_bare_page). Also records, per row, the
// bridge's marks and WebKit's timing of the program's page (profile.json beside the output).
//
// Run: bench/open/run.sh [build dir]   (env RUNS pairs per row, default 3; ROWS a comma list of row ids)
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const build = path.resolve(process.argv[2] ?? path.join(root, 'build'));
process.env.KOVA_E2E_PROGRAM ??= path.join(build, 'src/kova-suite-e2e');
process.env.KOVA_E2E_OUT ??= path.join(build, 'bench-open');
fs.mkdirSync(process.env.KOVA_E2E_OUT, { recursive: true });
const { Road, makeHome, waitFor, descendants, helpersOf, reap } = await import('../../tests/e2e-road/lib/road.mjs');
const { makeDocument } = await import('../md/make-doc.mjs');
const { flatPresentation } = await import('../../tests/e2e-road/lib/office-fixtures.mjs');

const RUNS = Number(process.env.RUNS ?? 3);
const PROGRAM = process.env.KOVA_E2E_PROGRAM;
// An earlier build to compare with, measured in the same pairs (a third start in each).
const BEFORE = process.env.KOVA_BEFORE_PROGRAM || null;
const ONLY = process.env.ROWS ? new Set(process.env.ROWS.split(',')) : null;
const PY = '/usr/bin/python3';
const SOFFICE = '/usr/bin/soffice';
const note = (text) => process.stderr.write(`${text}\n`);
const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};

// Resident memory of a process tree, in MiB: the sum of RSS, and of PSS (shared pages counted once).
function memory(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).map(Number);

// The names of the top-level windows on the display.
function windowNames() {
  const out = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return [...out.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gm)].map((m) => m[1]);
}

// Starts `cmd` and times it to a window whose title contains `title`; reads the memory of its process
// tree then, and ends it.
async function timeToWindow(cmd, args, title, env) {
  const started = performance.now();
  const child = spawn(cmd, args, { env, stdio: 'ignore', detached: true });
  let ended = false;
  child.on('exit', () => (ended = true));
  try {
    await waitFor(`a window named ${title}`, () => {
      if (ended) throw new Error(`${path.basename(cmd)} ended`);
      return windowNames().some((n) => n.includes(title));
    }, { timeout: 300000, every: 20 });
    const ms = performance.now() - started;
    return { ms, ...memory([child.pid, ...descendants(child.pid)]) };
  } finally {
    // Its helpers with their start times (the process itself is this one's child, reaped by node).
    const pids = helpersOf(child.pid);
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
    await reap(pids);
  }
}

// Page code: the active editor's root, per kind, and whether it shows `text`.
const SHOWS = {
  home: () => `const h = document.getElementById('app-home'); return !!h && h.getBoundingClientRect().height > 0 && !!h.querySelector('.ah-tile')`,
  writer: (text) => `const w = document.querySelector('.editor-host:not([inert]) [data-kova-writer]');
    const sheet = w?.querySelector('.kw-canvas > .page-sheet');
    return !!sheet && sheet.getBoundingClientRect().height > 0 && sheet.textContent.includes(${JSON.stringify(text)})`,
  spread: (text) => `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]');
    return root?.querySelector('.tv-cell[data-ref="B2"]')?.textContent === ${JSON.stringify(text)}`,
  slides: (text) => `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]');
    return [...(root?.querySelectorAll('#slide-svg g.slide-object') ?? [])].some((g) => {
      const box = g.getBoundingClientRect();
      return g.textContent.includes(${JSON.stringify(text)}) && box.width > 0 && box.height > 0;
    })`,
  md: (text) => `const f = document.querySelector('.editor-host:not([inert]) iframe[data-kova-md-studio]');
    const d = f && f.contentDocument;
    return !!d?.querySelector('.cm-content')?.textContent.includes(${JSON.stringify(text)})`,
};

// WebKit's own timing of the page and the bridge's marks, for the profile.
const TIMING = `const nav = performance.getEntriesByType('navigation')[0];
  const paints = performance.getEntriesByType('paint').map((p) => [p.name, Math.round(p.startTime)]);
  const res = performance.getEntriesByType('resource').map((r) => ({ name: r.name.replace(/^.*\\/v\\/[^/]+\\//, ''), start: Math.round(r.startTime), end: Math.round(r.responseEnd), size: r.decodedBodySize }));
  return { now: Math.round(performance.now()), nav: nav && { domInteractive: Math.round(nav.domInteractive), domContentLoaded: Math.round(nav.domContentLoadedEventEnd), load: Math.round(nav.loadEventEnd) },
    paints, resources: res, marks: (window.KovaApp?.marks ?? []).map((m) => ({ ...m })) }`;

// One start of the program with `args`, timed to `shows` true; answers the load question if asked.
// One home for every start, as a person's: WebKit's caches and the program's stores stay warm, as
// LibreOffice's profile does.
let kovaHome = null;
async function program(args, shows, exe = PROGRAM) {
  kovaHome ??= makeHome('bench-open');
  const home = kovaHome;
  process.env.KOVA_E2E_PROGRAM = exe;
  const files = args.map((f) => {
    const copy = path.join(home.docs, path.basename(f));
    fs.copyFileSync(f, copy);
    return copy;
  });
  const started = performance.now();
  const road = await Road.start(home, files);
  try {
    const win = await waitFor('the main window', async () => {
      for (const w of await road.request({ op: 'windows' })) return w;
      return null;
    }, { timeout: 120000, every: 20 });
    let asked = 0;
    await waitFor('the content shown', async () => {
      if (await road.eval(win, shows)) return true;
      if (await road.eval(win, `const b = document.querySelector('dialog.kova-document-load .sdl-continue'); return !!b && !b.hidden && document.activeElement === b`)) {
        asked++;
        await road.keys(win, [{ key: 'Return' }]);
      }
      return false;
    }, { timeout: 600000, every: 20 });
    const ms = performance.now() - started;
    const mem = memory([road.child.pid, ...descendants(road.child.pid)]);
    const timing = await road.eval(win, TIMING).catch(() => null);
    return { ms, ...mem, asked, timing };
  } finally {
    await road.stop();
    for (const f of files) fs.rmSync(f, { force: true });
  }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-open-'));
// LibreOffice with its window, unpacked beside the build (bench/open/libreoffice-window.sh).
const loDir = path.join(build, 'bench-open', 'libreoffice');
const windowOffice = execFileSync(path.join(here, 'libreoffice-window.sh'), [loDir], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] }).trim();
const loEnv = {
  ...process.env,
  HOME: path.join(work, 'lo-home'),
  SAL_USE_VCLPLUGIN: 'gen',
  LD_LIBRARY_PATH: [path.dirname(windowOffice), path.join(loDir, 'tree/usr/lib/x86_64-linux-gnu')].join(':'),
};
const loProfile = `-env:UserInstallation=file://${path.join(work, 'lo-profile')}`;
const libreOffice = (file) => timeToWindow(windowOffice, [loProfile, '--norestore', '--nologo', '--nolockcheck', file], path.basename(file), loEnv);
// The fixtures' conversions use the system's LibreOffice (no window), on a profile of their own.
const convertProfile = `-env:UserInstallation=file://${path.join(work, 'convert-profile')}`;

// The fixtures, made by the tools a person's files come from.
function docx(pages) {
  const file = path.join(work, `pages-${pages}.docx`);
  // About 1.15 sections of make_doc.py per page.
  execFileSync(PY, [path.join(root, 'bench/writer/make_doc.py'), file, String(Math.ceil(pages * 1.15))]);
  return file;
}
function xlsx(rows) {
  const file = path.join(work, `rows-${rows}.xlsx`);
  execFileSync(PY, [path.join(root, 'bench/spread/make_book.py'), file, String(rows)]);
  return file;
}
function pptx(slides) {
  const source = path.join(work, `slides-${slides}.fodp`);
  fs.writeFileSync(source, flatPresentation(Array.from({ length: slides }, (_, i) => `슬라이드 ${i + 1}: 분기 실적과 다음 계획`)));
  execFileSync(SOFFICE, [convertProfile, '--headless', '--norestore', '--convert-to', 'pptx', '--outdir', work, source], { env: { ...process.env, HOME: path.join(work, 'lo-home') }, stdio: 'ignore', timeout: 600000 });
  return path.join(work, `slides-${slides}.pptx`);
}
function markdown() {
  const file = path.join(work, 'long-1mb.md');
  fs.writeFileSync(file, makeDocument());
  return file;
}
function staticPage() {
  const dir = path.join(work, 'page');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'index.html'), `<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>KOVA Suite</title>
<link rel="stylesheet" href="style.css"><script src="app.js"></script></head><body><h1>KOVA Suite</h1><p id="s">…</p></body></html>`);
  fs.writeFileSync(path.join(dir, 'style.css'), 'body{font:16px sans-serif;background:#f6f4ef}');
  fs.writeFileSync(path.join(dir, 'app.js'), 'document.addEventListener("DOMContentLoaded",()=>{document.getElementById("s").textContent="준비됨"});');
  return path.join(dir, 'index.html');
}

const ROWS = [
  { id: 'empty', work: 'empty start to the app home (peer: a bare WebKitGTK window on a static page)',
    make: staticPage, ours: () => program([], SHOWS.home()),
    peer: (page) => timeToWindow(path.join(build, 'bench/open/bench_bare_page'), [page], 'ready KOVA Suite', process.env) },
  { id: 'docx10', work: 'DOCX, 10 pages', make: () => docx(10), kind: 'writer', text: '1. 측정 구간' },
  { id: 'docx100', work: 'DOCX, 100 pages', make: () => docx(100), kind: 'writer', text: '1. 측정 구간' },
  { id: 'docx1000', work: 'DOCX, 1,000 pages', make: () => docx(1000), kind: 'writer', text: '1. 측정 구간' },
  { id: 'xlsx1k', work: 'XLSX, 1,000 rows', make: () => xlsx(1000), kind: 'spread', text: 'item 1' },
  { id: 'xlsx10k', work: 'XLSX, 10,000 rows', make: () => xlsx(10000), kind: 'spread', text: 'item 1' },
  { id: 'xlsx100k', work: 'XLSX, 100,000 rows', make: () => xlsx(100000), kind: 'spread', text: 'item 1' },
  { id: 'pptx60', work: 'PPTX, 60 slides', make: () => pptx(60), kind: 'slides', text: '슬라이드 1:' },
  { id: 'md1mb', work: 'Markdown, 1 MB', make: markdown, kind: 'md', text: '# 긴 문서' },
].filter((row) => !ONLY || ONLY.has(row.id));

const results = [];
try {
  // LibreOffice's first start on a fresh profile builds the profile; it is paid once, before any pair.
  const warmDoc = path.join(work, 'warm.fodp');
  fs.writeFileSync(warmDoc, flatPresentation(['warm']));
  await libreOffice(warmDoc);
  for (const row of ROWS) {
    const file = row.make();
    const ours = row.ours ?? ((exe) => program([file], SHOWS[row.kind](row.text), exe));
    const peer = row.peer ?? libreOffice;
    // One unmeasured start of each, so neither pays for the first read of its files from disk.
    await ours();
    if (BEFORE) await ours(BEFORE);
    await peer(file);
    const pairs = [];
    for (let i = 0; i < RUNS; i++) {
      const before = load()[0];
      // Alternate which one goes first.
      const first = i % 2 === 0;
      const a = first ? await ours() : await peer(file);
      const b = first ? await peer(file) : await ours();
      const [k, lo] = first ? [a, b] : [b, a];
      const old = BEFORE ? await ours(BEFORE) : null;
      pairs.push({ kova: k, peer: lo, before: old, load: Math.max(before, load()[0]) });
      note(`${row.id} #${i + 1}: ${Math.round(k.ms)} ms ${Math.round(k.rss)} MiB${k.asked ? ' (asked)' : ''} · peer ${Math.round(lo.ms)} ms ${Math.round(lo.rss)} MiB`
        + `${old ? ` · before ${Math.round(old.ms)} ms ${Math.round(old.rss)} MiB` : ''} · load ${before}`);
    }
    results.push({ row, pairs, bytes: fs.statSync(file).size });
  }
} finally {
  kovaHome?.remove();
  fs.rmSync(work, { recursive: true, force: true });
}

const ms = (v) => Math.round(v).toLocaleString('en');
const lines = [
  `${new Date().toISOString().slice(0, 16)} UTC, ${os.cpus().length} cores, ${RUNS} alternated pairs per row; medians; ratio is the median of the pair-by-pair ratios.`,
  '',
  `| work | KOVA ms | peer ms | ratio | KOVA / peer RSS MiB | KOVA / peer PSS MiB | load (1 min) |${BEFORE ? ' before: KOVA ms | before: ratio | before: RSS MiB |' : ''}`,
  `|---|---|---|---|---|---|---|${BEFORE ? '---|---|---|' : ''}`,
];
for (const { row, pairs } of results) {
  const ratio = median(pairs.map((p) => p.kova.ms / p.peer.ms));
  const asked = pairs.some((p) => p.kova.asked) ? ' (asked to go on)' : '';
  lines.push(`| ${row.work}${asked} | ${ms(median(pairs.map((p) => p.kova.ms)))} | ${ms(median(pairs.map((p) => p.peer.ms)))} | ${ratio.toFixed(2)} | `
    + `${ms(median(pairs.map((p) => p.kova.rss)))} / ${ms(median(pairs.map((p) => p.peer.rss)))} | ${ms(median(pairs.map((p) => p.kova.pss)))} / ${ms(median(pairs.map((p) => p.peer.pss)))} | `
    + `${Math.min(...pairs.map((p) => p.load))}–${Math.max(...pairs.map((p) => p.load))} |`
    + (BEFORE ? ` ${ms(median(pairs.map((p) => p.before.ms)))} | ${median(pairs.map((p) => p.before.ms / p.peer.ms)).toFixed(2)} | ${ms(median(pairs.map((p) => p.before.rss)))} |` : ''));
}
console.log(lines.join('\n'));
const profile = path.join(process.env.KOVA_E2E_OUT, 'profile.json');
fs.writeFileSync(profile, JSON.stringify(results.map(({ row, pairs, bytes }) => ({ row: row.id, bytes, runs: pairs.map((p) => ({ ms: Math.round(p.kova.ms), peer: Math.round(p.peer.ms), timing: p.kova.timing, before: p.before && { ms: Math.round(p.before.ms), timing: p.before.timing } })) })), null, 1));
note(`profile (marks and WebKit timing per run): ${profile}`);
