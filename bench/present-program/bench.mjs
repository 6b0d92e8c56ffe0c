// The presentation editor in the real program with a 60-slide deck of pictures that LibreOffice wrote:
// the deck dropped on a running program's window (as from a file manager), then, on the page's own
// clock, from its bytes arriving in the page to the first slide shown with its picture and to every
// thumbnail drawn; then Page Down through the deck with real key events (key to the next frame after
// the editor drew the slide). Against it, alternated in the same run: LibreOffice headless converting
// the same deck to PDF (its load, layout and export), after one warm-up conversion on a private
// profile; the ratio is taken pair by pair, and the machine's load average is recorded with each run.
//
// Run: tests/support/with-display.sh node bench/present-program/bench.mjs [build dir]
//   (env RUNS, default 3; SLIDES, default 60; STEPS, Page Downs per run, default 30)
// Needs the test build (kova-suite-e2e), LibreOffice and Xvfb.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, pct } from '../lib/stats.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const build = path.resolve(process.argv[2] ?? path.join(root, 'build'));
process.env.KOVA_E2E_PROGRAM ??= path.join(build, 'src/kova-suite-e2e');
process.env.KOVA_E2E_OUT ??= path.join(build, 'bench-present-program');
fs.mkdirSync(process.env.KOVA_E2E_OUT, { recursive: true });
const { Road, makeHome, waitFor } = await import('../../tests/e2e-road/lib/road.mjs');
const { rgbPng } = await import('../../tests/e2e-road/lib/png.mjs');

const RUNS = Number(process.env.RUNS ?? 3);
const SLIDES = Number(process.env.SLIDES ?? 60);
const STEPS = Math.min(Number(process.env.STEPS ?? 30), SLIDES - 1);
const note = (text) => process.stderr.write(`${text}\n`);
const load = () => os.loadavg()[0].toFixed(1);

// Each slide: a title, three lines of text and its own 480 × 360 picture (a pattern of its own).
const NS = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ' +
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"';
function deckSource() {
  const pages = [];
  for (let i = 0; i < SLIDES; i++) {
    const picture = rgbPng(480, 360, (x, y) => [(x * (i + 3)) % 256, (y * (i + 5)) % 256, ((x ^ y) * 7 + i * 40) % 256]);
    pages.push(`<draw:page draw:name="page${i + 1}">
   <draw:frame presentation:class="title" svg:x="1.5cm" svg:y="0.8cm" svg:width="25cm" svg:height="2.2cm"><draw:text-box><text:p>${i + 1}번 슬라이드: 분기 실적</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="1.5cm" svg:y="4cm" svg:width="11cm" svg:height="8cm"><draw:text-box><text:p>매출이 늘었습니다</text:p><text:p>비용은 줄었습니다</text:p><text:p>다음 분기 계획</text:p></draw:text-box></draw:frame>
   <draw:frame draw:name="그림 ${i + 1}" svg:x="13.5cm" svg:y="4cm" svg:width="12cm" svg:height="9cm"><draw:image><office:binary-data>${picture.toString('base64')}</office:binary-data></draw:image></draw:frame>
  </draw:page>`);
  }
  return `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  ${pages.join('\n  ')}
 </office:presentation></office:body>
</office:document>
`;
}

function soffice(work, format, file, outdir) {
  const args = ['-env:UserInstallation=file://' + path.join(work, 'lo-profile'), '--headless', '--norestore', '--convert-to', format, '--outdir', outdir, file];
  const t = performance.now();
  const r = spawnSync('soffice', args, { env: { ...process.env, HOME: path.join(work, 'lo-home') }, stdio: 'ignore', timeout: 900_000 });
  if (r.status !== 0) throw new Error(`LibreOffice failed to make ${format} of ${file}`);
  return performance.now() - t;
}

// The slide editor in view; the one of a deck measured before is marked and left out.
const SCOPE = `const root = document.querySelector('.editor-host:not([inert]):not([data-bench-done]) [data-product="slides"]');`;
const ACTIVE = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]');`;

// Set in the page before the drop: every frame, whether the slide in view shows its three objects with
// the picture on the revealed editor, and how many thumbnails hold their slide's drawing; the first
// frame each is so, on the page's clock. The frame loop also gives the longest gap between two frames.
const WATCH = (count) => `
  const w = (window.__benchOpen = { first: null, all: null, frames: [], stages: {} });
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    if (w.first === null || w.all === null) w.frames.push([last, now]);
    last = now;
    ${SCOPE}
    // DETAIL: when each stage first showed (the editor's host, the slide drawing, its first object, revealed).
    for (const [name, ok] of [['host', () => !!root], ['svg', () => !!root.querySelector('#slide-svg')], ['object', () => !!root.querySelector('#slide-svg g.slide-object')],
      ['slide complete', () => !!root.querySelector('#slide-svg image') && root.querySelectorAll('#slide-svg g.slide-object').length >= 3],
      ['a thumbnail', () => !!root.querySelector('.sl-thumbs .sl-thumb-frame svg g.slide-object')],
      ['revealed', () => !root.matches('[data-kova-loading]')]]) if (root && !(name in w.stages) && ok()) w.stages[name] = now;
    if (root && !root.matches('[data-kova-loading]')) {
      const svg = root.querySelector('#slide-svg');
      if (w.first === null && svg && svg.querySelectorAll('g.slide-object').length >= 3 && svg.querySelector('image')) w.first = now;
      if (w.all === null && [...root.querySelectorAll('.sl-thumbs .sl-thumb-frame')].filter((f) => f.querySelector('svg g.slide-object image')).length >= ${count}) w.all = now;
    }
    if (w.first === null || w.all === null) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  return true`;

// The deck `file` dropped on the window; from its bytes arriving (the page's open:read mark) to the
// first slide shown and every thumbnail drawn.
async function dropped(road, main, file, what) {
  const reads = await road.eval(main, 'return (window.KovaApp.marks ?? []).filter((m) => m.what === "open:read").length');
  await road.eval(main, WATCH(SLIDES));
  if (!(await road.drop(main, [file]))) throw new Error('the window did not take the drop');
  await road.until(main, 'the deck shown and every thumbnail drawn', 'const w = window.__benchOpen; return w.first !== null && w.all !== null', 300000);
  const opened = await road.eval(main, `const w = window.__benchOpen;
    const read = (window.KovaApp.marks ?? []).filter((m) => m.what === 'open:read')[${reads}];
    if (!read) return null;
    const gaps = w.frames.filter(([a]) => a >= read.t).map(([a, b]) => b - a);
    ${SCOPE} root.closest('.editor-host').dataset.benchDone = '1';
    return { first: w.first - read.t, all: w.all - read.t, longest: Math.max(0, ...gaps) }`);
  if (!opened) throw new Error('no open:read mark');
  // DETAIL=1: the page's marks and its slowest fetches after the bytes arrived, to see where the time goes.
  if (process.env.DETAIL) note(JSON.stringify(await road.eval(main, `const read = (window.KovaApp.marks ?? []).filter((m) => m.what === 'open:read')[${reads}];
    return { stages: Object.entries(window.__benchOpen.stages).map(([k, t]) => [k, Math.round(t - read.t)]),
      gaps: window.__benchOpen.frames.filter(([a, b]) => b - a > 300).map(([a, b]) => [Math.round(a - read.t), Math.round(b - a)]), marks: window.KovaApp.marks.filter((m) => m.t >= read.t).map((m) => [m.what, Math.round(m.t - read.t)]),
      fetched: performance.getEntriesByType('resource').filter((e) => e.startTime >= read.t - 50 && e.duration > 100).map((e) => [e.name.split('/').pop(), Math.round(e.startTime - read.t), Math.round(e.duration)]) }`)));
  note(`${what}: bytes → first slide ${Math.round(opened.first)} ms, every thumbnail ${Math.round(opened.all)} ms, longest frame gap ${Math.round(opened.longest)} ms (load ${load()})`);
  return opened;
}

// One run: a fresh program and home; the deck dropped on its window (the editor's first start), then a
// copy of it (the editor started); Page Down STEPS times in the copy.
async function openAndPage(deck) {
  const home = makeHome('bench-present');
  const files = ['bench.pptx', 'bench-again.pptx'].map((name) => path.join(home.docs, name));
  for (const file of files) fs.copyFileSync(deck, file);
  const road = await Road.start(home, []);
  const loads = [load()];
  try {
    const main = await road.window('main', 120000);
    await road.until(main, 'the page loaded', 'return document.readyState === "complete" && !!window.KovaApp', 120000);
    const cold = await dropped(road, main, files[0], 'first deck');
    const warm = await dropped(road, main, files[1], 'second deck');
    loads.push(load());

    // Page Down from the slide list with real keys: key to the next frame after the editor handled it.
    await road.eval(main, `${ACTIVE}
      root.querySelector('.sl-app').focus();
      window.__benchKeys = [];
      if (!window.__benchListening) {
        window.__benchListening = true;
        document.addEventListener('keydown', (e) => {
          if (e.key !== 'PageDown') return;
          const start = e.timeStamp;
          requestAnimationFrame(() => setTimeout(() => window.__benchKeys.push(performance.now() - start), 0));
        }, true);
      }
      return true`);
    for (let k = 0; k < STEPS; k++) {
      await road.keys(main, [{ key: 'Page_Down' }]);
      await road.until(main, 'the key measured', `return window.__benchKeys.length > ${k}`, 60000);
    }
    const keys = await road.eval(main, 'return window.__benchKeys');
    const shown = await road.eval(main, `${ACTIVE} return root.querySelector('#slide-svg')?.textContent.match(/(\\d+)번 슬라이드/)?.[1] ?? null`);
    if (Number(shown) !== STEPS + 1) throw new Error(`Page Down reached slide ${shown}, not ${STEPS + 1}`);
    loads.push(load());
    return { cold, warm, keys, loads };
  } finally {
    await road.stop();
    home.remove();
  }
}

const work = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'bench-present-program-'));
try {
  const source = path.join(work, 'bench.fodp');
  fs.writeFileSync(source, deckSource());
  note(`load ${load()}: LibreOffice writes the deck`);
  soffice(work, 'pptx', source, work);
  const deck = path.join(work, 'bench.pptx');
  note(`deck: ${SLIDES} slides, ${fs.statSync(deck).size} bytes; LibreOffice warm-up`);
  soffice(work, 'pdf', deck, path.join(work, 'pdf'));
  const runs = [];
  const office = [];
  for (let i = 0; i < RUNS; i++) {
    runs.push(await openAndPage(deck));
    const before = load();
    office.push({ ms: soffice(work, 'pdf', deck, path.join(work, 'pdf')), loads: [before, load()] });
    note(`LibreOffice → PDF ${Math.round(office[i].ms)} ms (load ${office[i].loads.join(' → ')})`);
  }
  const ms = (v) => Math.round(v);
  const keys = runs.flatMap((r) => r.keys);
  console.log(`deck: ${SLIDES} slides with a picture each, made by LibreOffice, ${fs.statSync(deck).size} bytes; ${RUNS} alternated pairs`);
  for (const [key, what] of [['cold', 'first deck, the editor starting'], ['warm', 'second deck, the editor started']]) {
    const of = (k) => runs.map((r) => r[key][k]);
    console.log(`${what}:`);
    console.log(`  bytes → first slide shown ms: ${of('first').map(ms).join(' · ')} (median ${ms(median(of('first')))}; goal 1000)`);
    console.log(`  bytes → every thumbnail drawn ms: ${of('all').map(ms).join(' · ')} (median ${ms(median(of('all')))}; goal 3000)`);
    console.log(`  longest frame gap while opening ms: ${of('longest').map(ms).join(' · ')}`);
    console.log(`  every thumbnail / LibreOffice, pair by pair: ${runs.map((r, i) => (r[key].all / office[i].ms).toFixed(3)).join(' · ')}`);
  }
  console.log(`Page Down → next frame (${keys.length} keys): median ${ms(median(keys))} ms, p95 ${ms(pct(keys, 95))} ms, max ${ms(Math.max(...keys))} ms (goal 50)`);
  console.log(`LibreOffice → PDF ms: ${office.map((o) => ms(o.ms)).join(' · ')} (median ${ms(median(office.map((o) => o.ms)))})`);
  console.log(`load average (1 min) per run, program at start → both opened → paged; LibreOffice before → after: ${runs.map((r, i) => `${r.loads.join('→')}; ${office[i].loads.join('→')}`).join(' | ')}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
