// The page guard is what makes every page test fail on a policy violation, so it is checked
// against pages that break the policy in each way it has to notice.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { ACTION_TIMEOUT_MS, PAGE_TEST_TIMEOUT_MS, guardPage, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { makeTree, removeTree, writeTree } from '../support/tree.mjs';

const page = (body, head = '') =>
  `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
const done = (js) => `${js}\ndocument.documentElement.dataset.done = '1';\n`;

const FIXTURES = {
  'index.html': page('fallback'),
  'inline-script.html': page('<script>document.title = "ran"</script><script type="module" src="m/done.js"></script>'),
  'handler-attr.html': page('<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" onload="void 0"><script type="module" src="m/done.js"></script>'),
  'eval.html': page('<script type="module" src="m/eval.js"></script>'),
  'fetch.html': page('<script type="module" src="m/fetch.js"></script>'),
  'image.html': page('<img src="http://127.0.0.2:9/x.png"><script type="module" src="m/done.js"></script>'),
  'frame.html': page('<iframe src="frame-inner.html"></iframe>'),
  'frame-inner.html': page('<script>document.title = "ran"</script><script type="module" src="m/frame-done.js"></script>'),
  'worker.html': page('<script type="module" src="m/worker.js"></script>'),
  'allowed.html': page(
    '<div style="color: red">styled</div><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">',
    '<style>body { margin: 0 }</style><script type="module" src="m/allowed.js"></script>',
  ),
  'm/done.js': done(''),
  'm/eval.js': done('try { eval("1"); } catch {}'),
  'm/fetch.js': done('await fetch("http://127.0.0.2:9/").catch(() => {});'),
  'm/frame-done.js': "parent.document.documentElement.dataset.done = '1';\n",
  'm/worker.js': done(
    "const w = new Worker(URL.createObjectURL(new Blob([\"fetch('http://127.0.0.2:9/').catch(() => {}).finally(() => postMessage(1));\"])));\n" +
      'await new Promise((r) => w.addEventListener("message", r));',
  ),
  'm/allowed.js': done(
    "const w = new Worker(URL.createObjectURL(new Blob(['postMessage(6 * 7)'])));\n" +
      "const got = await new Promise((r) => w.addEventListener('message', (e) => r(e.data)));\n" +
      "if (got !== 42) throw new Error('blob worker did not answer');\n" +
      "const res = await fetch('m/done.js');\n" +
      "if (!res.ok) throw new Error('own-origin fetch failed');\n" +
      "const wasm = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);\n" +
      'await WebAssembly.compile(wasm);',
  ),
};

const site = useSite(async (root) => {
  await writeTree(root, FIXTURES);
  return { out: root };
});

async function visit(file) {
  const context = await site.browser.newContext();
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  try {
    const p = await context.newPage();
    const guard = await guardPage(p, { server: site.server });
    await p.goto(`${site.server.origin}/${file}`);
    await p.locator('html[data-done="1"]').waitFor();
    return await guard.assertClean().then(() => null, (e) => e);
  } finally {
    await context.close();
  }
}

describe('the guard fails a page that breaks the policy', () => {
  const cases = [
    ['an inline script', 'inline-script.html', /script-src/],
    ['an inline event handler', 'handler-attr.html', /script-src/],
    ['eval, even when the page catches the error', 'eval.html', /script-src|unsafe-eval/],
    ['a fetch to another origin', 'fetch.html', /connect-src/],
    ['an image from another origin', 'image.html', /img-src/],
    ['an inline script in a frame', 'frame.html', /script-src/],
    ['a fetch from a worker', 'worker.html', /connect-src/],
  ];
  for (const [name, file, directive] of cases) {
    test(name, { timeout: PAGE_TEST_TIMEOUT_MS }, async () => {
      const error = await visit(file);
      assert.ok(error, `${file}: the guard saw nothing`);
      assert.match(error.message, directive);
    });
  }
});

test('what the policy allows passes the guard', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (p) => {
    await p.goto(`${site.server.origin}/allowed.html`);
    await p.locator('html[data-done="1"]').waitFor();
  });
});

test('a failing page test leaves a screenshot', { timeout: PAGE_TEST_TIMEOUT_MS }, async () => {
  const shots = await makeTree({});
  const saved = process.env.KOVA_TEST_ARTIFACTS;
  process.env.KOVA_TEST_ARTIFACTS = shots;
  const notes = [];
  try {
    const fakeTest = { name: 'broken page', diagnostic: (m) => notes.push(m) };
    await assert.rejects(
      withPage(fakeTest, site, (p) => p.goto(`${site.server.origin}/inline-script.html`)),
      /script-src/,
    );
    const file = path.join(shots, 'broken_page.png');
    assert.ok(existsSync(file), `no screenshot; notes: ${notes.join('; ')}`);
  } finally {
    if (saved === undefined) delete process.env.KOVA_TEST_ARTIFACTS;
    else process.env.KOVA_TEST_ARTIFACTS = saved;
    await removeTree(shots);
  }
});
