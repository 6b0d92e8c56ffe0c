// A page of another origin that frames a suite page gets an error page in its frame: the suite's page
// policy names only its own origin as a frame ancestor, so a foreign page can neither show the app nor
// act as the HWP studio's host. The same pages served without that directive load in the same frame,
// so the refusal is the directive's doing.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, launchBrowser } from '../support/browser.mjs';
import { PAGE_POLICY } from '../support/policy.mjs';
import { startServer } from '../support/server.mjs';
import { SERVED, WEB_ROOT, layerOf } from '../support/site.mjs';
import { removeTree } from '../support/tree.mjs';

const WITHOUT_ANCESTORS = PAGE_POLICY.replace(/; frame-ancestors [^;]*/, '');

// The foreign page frames the address it is given and says when the frame has loaded.
const FRAMER = `<!doctype html><title>framer</title><iframe id="f"></iframe>
<script>
  const f = document.getElementById('f');
  f.onload = () => { document.title = 'loaded'; };
  f.src = new URLSearchParams(location.search).get('src');
</script>`;

let browser;
let suite;
let open;
let foreign;
let foreignRoot;
let studio;
before(async () => {
  assert.ok(existsSync(path.join(SERVED, 'index.html')), `no built tree at ${SERVED}: build web_build first`);
  studio = `${await layerOf(SERVED, 'editors/hwp/studio/index.html')}editors/hwp/studio/index.html`;
  foreignRoot = await mkdtemp(path.join(os.tmpdir(), 'kova-framer-'));
  await writeFile(path.join(foreignRoot, 'index.html'), FRAMER);
  suite = await startServer({ root: SERVED });
  open = await startServer({ root: SERVED, policy: WITHOUT_ANCESTORS });
  foreign = await startServer({ root: foreignRoot, policy: "default-src 'none'; script-src 'unsafe-inline'; frame-src *" });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await Promise.all([suite?.close(), open?.close(), foreign?.close()]);
  if (foreignRoot) await removeTree(foreignRoot);
});

async function until(what, ok, timeout = 30_000) {
  const end = Date.now() + timeout;
  while (!ok()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** What the foreign page's frame holds once it has loaded `src`: its address and the app's page mark, if any. */
async function framed(src) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`${foreign.origin}/?src=${encodeURIComponent(src)}`);
    await page.waitForFunction(() => document.title === 'loaded');
    const frame = page.frames().find((f) => f.parentFrame() === page.mainFrame());
    const html = await frame.evaluate(() => document.documentElement.outerHTML).catch(() => '');
    return { url: frame.url(), suitePage: /<script[^>]+src="[^"]*\.js"/.test(html) };
  } finally {
    await context.close();
  }
}

test('the policy the test server sends is the program\'s own', async () => {
  const source = await readFile(path.resolve(WEB_ROOT, '../src/context/configuration.cpp'), 'utf8');
  const literal = source.match(/kPolicy\s*=\s*((?:\s*"[^"]*")+)\s*;/);
  assert.ok(literal, 'no policy in the program\'s configuration');
  const program = [...literal[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]).join('');
  assert.equal(program, PAGE_POLICY);
  assert.match(program, /(^|; )frame-ancestors 'self'($|;)/);
});

test('a page of another origin cannot frame the app home or the HWP studio', { timeout: PAGE_TEST_TIMEOUT_MS }, async () => {
  for (const at of ['/', studio]) {
    const seen = suite.reports.length;
    const refused = await framed(`${suite.origin}${at}`);
    assert.deepEqual(refused, { url: 'chrome-error://chromewebdata/', suitePage: false }, at);
    // The browser reports the directive it refused the frame by.
    await until(`${at}: a frame-ancestors report`, () =>
      suite.reports.slice(seen).some((r) => (r['effective-directive'] ?? r['violated-directive']).startsWith('frame-ancestors')));

    const shown = await framed(`${open.origin}${at}`);
    assert.deepEqual(shown, { url: `${open.origin}${at}`, suitePage: true }, `${at} without the directive`);
  }
});
