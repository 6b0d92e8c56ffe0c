// The presentation editor with a 60-slide deck of pictures, in headless Chromium over the built front
// end: from the deck's bytes handed to the editor to its first slide drawn, to every thumbnail drawn,
// and moving between slides with Page Down (key to the next frame). Against it, in the same run:
// LibreOffice headless converting the same deck to PDF (its load, layout and export), after one
// warm-up conversion on a private profile; the ratio is taken pair by pair.
//
// Run: node bench/present/bench.mjs   (env RUNS, default 3; SLIDES, default 60; OFFICE=0 without LibreOffice)
// Needs the built front end (web_build), Chromium and LibreOffice.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildTree } from '../../web/test/support/site.mjs';
import { startServer } from '../../web/test/support/server.mjs';
import { launchBrowser } from '../../web/test/support/browser.mjs';
import { png, pptx, picture, textBox } from '../../web/test/unit/slides-fixture.mjs';
import { median, pct } from '../lib/stats.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const SLIDES = Number(process.env.SLIDES ?? 60);
const STEPS = 30;
const note = (text) => process.stderr.write(`${text}\n`);

/** 60 slides, each a title, two lines of text and its own 480 × 360 picture (a different pattern per slide). */
function deck() {
  const images = {};
  const slides = [];
  for (let i = 0; i < SLIDES; i++) {
    const rid = `rIdPic${i}`;
    images[rid] = png(480, 360, (x, y) => [(x * (i + 3)) % 256, (y * (i + 5)) % 256, ((x ^ y) * 7 + i * 40) % 256]);
    slides.push([
      textBox(2, '제목', [60, 30, 840, 70], `${i + 1}번 슬라이드: 분기 실적`),
      textBox(3, '본문', [60, 120, 420, 300], '매출이 늘었습니다\n비용은 줄었습니다\n다음 분기 계획'),
      picture(4, '그림', rid, [520, 120, 400, 300]),
    ]);
  }
  return pptx({ slides, images });
}

const hostPage = '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>bench</title>' +
  '<style>html,body{margin:0;height:100%}#host{width:1400px;height:860px}</style>' +
  '<script type="module" src="/bench-host.js"></script></head><body><div id="host"></div></body></html>';
const hostScript = ({ site, editors }) => `import * as embed from '${site}kit/embed.js';
embed.configure({ baseUrl: '${editors}' });
window.mountSlides = async () => {
  window.slides = await embed.mount('slides', document.getElementById('host'), { storage: 'local' });
  await window.slides.ready;
  return true;
};
document.documentElement.dataset.ready = '1';
`;

// In the page: opens the deck from bytes already in memory and times the first slide and the thumbnails.
const OPEN = async ([url, count]) => {
  const data = new Uint8Array(await (await fetch(url)).arrayBuffer());
  const root = document;
  const drawnSlide = () => {
    const svg = root.querySelector('#slide-svg');
    return !!svg && svg.querySelectorAll('g.slide-object').length >= 3 && !!svg.querySelector('image');
  };
  const thumbs = () => [...root.querySelectorAll('.sl-thumbs .sl-thumb-frame')].filter((f) => f.querySelector('svg g.slide-object')).length;
  const t0 = performance.now();
  let first = null;
  let all = null;
  let longest = 0;
  let last = performance.now();
  await new Promise((resolve, reject) => {
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (first === null && drawnSlide()) first = now - t0;
      if (all === null && thumbs() >= count) all = now - t0;
      if (first !== null && all !== null) resolve();
      else if (now - t0 > 300_000) reject(new Error(`not drawn: first ${first}, thumbnails ${thumbs()}`));
      else requestAnimationFrame(tick);
    };
    window.slides.open(data, 'bench.pptx').catch(reject);
    requestAnimationFrame(tick);
  });
  return { first, all, longest };
};

async function runOnce(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 860 } });
  try {
    await page.goto(`${server.origin}/bench-host.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.evaluate(() => window.mountSlides());
    const opened = await page.evaluate(OPEN, ['/bench.pptx', SLIDES]);
    note(`first slide ${Math.round(opened.first)} ms, every thumbnail ${Math.round(opened.all)} ms, longest frame gap ${Math.round(opened.longest)} ms`);
    // Page Down from the slide list: key to the next frame after the editor drew the slide.
    await page.locator('.sl-app').focus();
    await page.evaluate(() => {
      window.__keys = [];
      document.addEventListener('keydown', (e) => {
        const start = e.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.__keys.push(performance.now() - start), 0));
      }, true);
    });
    for (let k = 0; k < STEPS; k++) {
      await page.keyboard.press('PageDown');
      await page.waitForFunction((n) => window.__keys.length > n, k);
    }
    const slide = await page.evaluate(async () => (await window.slides.info()).slideIndex);
    if (slide !== STEPS) throw new Error(`Page Down reached slide ${slide + 1}, not ${STEPS + 1}`);
    return { ...opened, keys: await page.evaluate(() => window.__keys) };
  } finally {
    await page.close();
  }
}

function libreOffice(file, work) {
  const args = ['-env:UserInstallation=file://' + path.join(work, 'lo-profile'), '--headless', '--norestore', '--convert-to', 'pdf', '--outdir', path.join(work, 'pdf'), file];
  const t = performance.now();
  const r = spawnSync('soffice', args, { env: { ...process.env, HOME: path.join(work, 'lo-home') }, stdio: 'ignore', timeout: 900_000 });
  if (r.status !== 0) throw new Error('LibreOffice failed');
  return performance.now() - t;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-present-'));
const tree = await buildTree(work, { files: (paths) => ({ 'bench-host.html': hostPage, 'bench-host.js': hostScript(paths) }) });
const server = await startServer({ root: tree.out });
const browser = await launchBrowser();
try {
  const bytes = deck();
  const file = path.join(work, 'bench.pptx');
  fs.writeFileSync(file, bytes);
  // Served beside the page, fetched before the clock starts.
  fs.writeFileSync(path.join(tree.out, 'bench.pptx'), bytes);
  // OFFICE=0 leaves LibreOffice out, for a quick look at the editor's own figures.
  const withOffice = process.env.OFFICE !== '0';
  note(`deck: ${SLIDES} slides, ${bytes.length} bytes${withOffice ? '; LibreOffice warm-up' : ''}`);
  if (withOffice) libreOffice(file, work);
  const runs = [];
  const office = [];
  for (let i = 0; i < RUNS; i++) {
    runs.push(await runOnce(browser, server));
    if (!withOffice) continue;
    office.push(libreOffice(file, work));
    note(`LibreOffice → PDF ${Math.round(office[i])} ms`);
  }
  const ms = (v) => Math.round(v);
  const keys = runs.flatMap((r) => r.keys);
  console.log(`deck: ${SLIDES} slides with a picture each, ${bytes.length} bytes; ${RUNS} alternated pairs`);
  console.log(`bytes → first slide drawn ms: ${runs.map((r) => ms(r.first)).join(' · ')} (median ${ms(median(runs.map((r) => r.first)))}; goal 1000)`);
  console.log(`bytes → every thumbnail drawn ms: ${runs.map((r) => ms(r.all)).join(' · ')} (median ${ms(median(runs.map((r) => r.all)))}; goal 3000)`);
  console.log(`longest frame gap while opening ms: ${runs.map((r) => ms(r.longest)).join(' · ')}`);
  console.log(`Page Down → next frame (${keys.length} keys): median ${ms(median(keys))} ms, p95 ${ms(pct(keys, 95))} ms, max ${ms(Math.max(...keys))} ms (goal 50)`);
  console.log(`LibreOffice → PDF ms: ${office.map(ms).join(' · ')} (median ${ms(median(office))})`);
  console.log(`every thumbnail / LibreOffice, pair by pair: ${runs.map((r, i) => (r.all / office[i]).toFixed(3)).join(' · ')}`);
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
