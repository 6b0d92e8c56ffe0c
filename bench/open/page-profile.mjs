// A CPU profile of the page's start to the app home, outside the program: the built front end served
// as the program serves it, the bridge's host double in place of the host, Debian's Chromium with its
// sampling profiler. Prints the time to the home, the page's resource timing and the functions with
// the most self time (the engine differs from the program's WebKit; the script's costs do not).
//
// Run: node bench/open/page-profile.mjs [served web tree, default build/web]   (env RUNS, default 3)
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, '../../web');
process.env.KOVA_WEB_OUT = path.resolve(process.argv[2] ?? path.join(here, '../../build/web'));
const { startServer } = await import(path.join(web, 'test/support/server.mjs'));
const { launchBrowser } = await import(path.join(web, 'test/support/browser.mjs'));

const RUNS = Number(process.env.RUNS ?? 3);
const server = await startServer({ root: process.env.KOVA_WEB_OUT });
const browser = await launchBrowser();
try {
  const self = new Map();
  const homes = [];
  let timing = null;
  for (let run = 0; run < RUNS; run++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    await page.addInitScript(() => {
      window.__hostPlan = {};
      window.__KOVA_WIN__ = { solo: false };
    });
    await page.addInitScript({ path: path.join(web, 'test/browser/bridge-fixtures/host-double.js') });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => {
      const h = document.getElementById('app-home');
      return !!h && h.getBoundingClientRect().height > 0;
    }, null, { polling: 'raf' });
    const home = await page.evaluate(() => performance.now());
    const { profile } = await cdp.send('Profiler.stop');
    homes.push(home);
    // Self time per function (samples × interval), named by function, file and line.
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const dt = profile.timeDeltas;
    profile.samples.forEach((id, i) => {
      const f = byId.get(id).callFrame;
      const key = `${f.functionName || '(anonymous)'} ${f.url.replace(/^.*\/v\/[^/]+\//, '').replace(server.origin, '')}:${f.lineNumber + 1}`;
      self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
    });
    timing = await page.evaluate(() => ({
      nav: (({ domInteractive, domContentLoadedEventEnd, loadEventEnd }) => ({ domInteractive, domContentLoadedEventEnd, loadEventEnd }))(performance.getEntriesByType('navigation')[0]),
      paints: performance.getEntriesByType('paint').map((p) => [p.name, Math.round(p.startTime)]),
      resources: performance.getEntriesByType('resource').map((r) => [r.name.replace(/^.*\/v\/[^/]+\//, '').replace(location.origin, ''), Math.round(r.startTime), Math.round(r.responseEnd), r.decodedBodySize]),
    }));
    await context.close();
  }
  console.log(`home shown after (page clock) ms: ${homes.map(Math.round).join(' · ')}`);
  console.log('last run:', JSON.stringify(timing.nav), JSON.stringify(timing.paints));
  for (const r of timing.resources) console.log(`  ${String(r[1]).padStart(5)}–${String(r[2]).padEnd(5)} ${String(r[3]).padStart(8)} B  ${r[0]}`);
  console.log(`self time over ${RUNS} runs, ms:`);
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  ${ms.toFixed(1).padStart(8)}  ${key}`);
} finally {
  await browser.close();
  await server.close();
}
