// The Markdown studio on a 20,000-line document under Chromium, against plain CodeMirror 6 with
// the same text and no preview (the floor), in one run on one server under the program's policy:
//   - time to the first frame with the source, and with source and preview, after open;
//   - key-to-paint latency of typing at the end of the file (keydown → the frame after it).
// Usage: node bench/md/bench.mjs [--lines N] [--keys N] [--json]
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeDocument } from './make-doc.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const WEB = path.resolve(HERE, '../../web');
const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const LINES = Number(arg('lines', 20_000));
const KEYS = Number(arg('keys', 60));
const KEY_GAP_MS = 80;

const { launchBrowser } = await import(path.join(WEB, 'test/support/browser.mjs'));
const { startServer } = await import(path.join(WEB, 'test/support/server.mjs'));
const { removeTree } = await import(path.join(WEB, 'test/support/tree.mjs'));
const { buildMdSite, openHost, studioFrame } = await import(path.join(WEB, 'test/browser/md-site.mjs'));
const esbuild = await import(path.join(WEB, 'node_modules/esbuild/lib/main.js'));

// The floor: CodeMirror 6 with the same packages and text, line numbers and wrapping, nothing else.
const FLOOR_ENTRY = `
import { EditorState } from '@codemirror/state';
import { EditorView, lineNumbers } from '@codemirror/view';
import { history } from '@codemirror/commands';
import { markdown } from '@codemirror/lang-markdown';
import { syntaxHighlighting, defaultHighlightStyle } from '@codemirror/language';
window.startFloor = (text) => {
  window.view = new EditorView({ parent: document.getElementById('ed'), state: EditorState.create({ doc: text,
    extensions: [lineNumbers(), history(), markdown(), syntaxHighlighting(defaultHighlightStyle), EditorView.lineWrapping] }) });
};
`;

// Latency probe, installed in the document that receives the keys: keydown time stamp to the
// animation frame after it, plus a task so that the frame has been painted.
const PROBE = () => {
  window.__lat = [];
  window.addEventListener(
    'keydown',
    (e) => {
      // Typed characters only: the modifier and End of the jump to the end are not typing.
      if (e.key.length !== 1) return;
      const t0 = e.timeStamp;
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => window.__lat.push(performance.now() - t0);
        ch.port2.postMessage(0);
      });
    },
    true,
  );
};

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, median: q(0.5), p95: q(0.95), max: s.at(-1) };
};
const round = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, typeof v === 'number' ? Math.round(v * 10) / 10 : v]));

async function typeKeys(page, frame) {
  await frame.evaluate(() => {
    window.__lat = [];
  });
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.type(i % 12 === 11 ? ' ' : 'a');
    await page.waitForTimeout(KEY_GAP_MS);
  }
  await page.waitForTimeout(300);
  return frame.evaluate(() => window.__lat);
}

// Both must have typed at the end of the text, where the syntax tree of the whole file is needed.
function atEnd(which, [head, length]) {
  if (head !== length) throw new Error(`${which}: typed at ${head} of ${length}, not at the end`);
}

const text = makeDocument(LINES);
const site = await buildMdSite();
const floorJs = await esbuild.build({ stdin: { contents: FLOOR_ENTRY, resolveDir: WEB }, bundle: true, format: 'iife', write: false, minify: true });
await writeFile(path.join(site.out, 'floor.js'), floorJs.outputFiles[0].contents);
await writeFile(
  path.join(site.out, 'floor.html'),
  '<!doctype html><html><head><meta charset="utf-8"><title>floor</title><style>html,body{margin:0;height:100%}#ed{width:600px;height:700px}#ed .cm-editor{height:100%}</style>' +
    '<script src="/floor.js"></script></head><body><div id="ed"></div></body></html>',
);
const server = await startServer({ root: site.out });
const browser = await launchBrowser();
const result = { lines: text.split('\n').length, bytes: Buffer.byteLength(text), keys: KEYS, keyGapMs: KEY_GAP_MS };
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });

  // Floor.
  const floor = await context.newPage();
  await floor.goto(`${server.origin}/floor.html`);
  result.floorOpenMs = await floor.evaluate(async (t) => {
    const t0 = performance.now();
    window.startFloor(t);
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  }, text);
  await floor.evaluate(PROBE);
  await floor.click('.cm-content');
  // The floor has no key bindings: Ctrl+End would only reach the end of the lines in the page
  // (near the top of the file), so the cursor goes to the end of the text as in the studio.
  await floor.evaluate(() => {
    const end = window.view.state.doc.length;
    window.view.dispatch({ selection: { anchor: end }, scrollIntoView: true });
  });
  result.floorTyping = stats(await typeKeys(floor, floor.mainFrame()));
  atEnd('floor', await floor.evaluate(() => [window.view.state.selection.main.head, window.view.state.doc.length]));
  await floor.close();

  // Studio, mounted by the kit's loader like in the suite.
  const page = await context.newPage();
  await openHost(page, server);
  const frame = await studioFrame(page);
  const open = await page.evaluate(async (t) => {
    const studio = window.md.native;
    const frameEl = document.querySelector('iframe');
    const doc = frameEl.contentDocument;
    // The first task after the next frame, at the highest priority, so that it runs before
    // any work that the studio queued for after that frame.
    const w = frameEl.contentWindow;
    const frameAt = () => new Promise((r) => w.requestAnimationFrame(() => w.scheduler.postTask(() => r(performance.now()), { priority: 'user-blocking' })));
    const t0 = performance.now();
    await window.md.open(new TextEncoder().encode(t), 'long.md');
    // The source shows first, the preview follows.
    const source = doc.querySelectorAll('.cm-line').length > 0 ? (await frameAt()) - t0 : null;
    while (!doc.querySelector('#preview .mdb')) await new Promise((r) => setTimeout(r, 2));
    const both = (await frameAt()) - t0;
    return { source, both, preview: doc.querySelectorAll('#preview .mdb').length, chars: studio.text().length };
  }, text);
  result.studioSourceOpenMs = open.source;
  result.studioOpenMs = open.both;
  result.previewBlocks = open.preview;
  await frame.evaluate(PROBE);
  await frame.click('.cm-content');
  await page.keyboard.press('Control+End');
  result.studioTyping = stats(await typeKeys(page, frame));
  atEnd('studio', await page.evaluate(() => [window.md.native.selection().to, window.md.native.text().length]));
  // The preview catches up once typing pauses.
  const t0 = Date.now();
  await frame.waitForFunction(() => document.getElementById('preview').textContent.includes('aaaaaaaaaaa'), null, { timeout: 60_000 });
  result.previewCatchUpMs = Date.now() - t0;
  await context.close();
} finally {
  await browser.close();
  await server.close();
  await removeTree(site.root);
}

const ratio = result.studioTyping.median / result.floorTyping.median;
result.medianRatio = ratio;
result.pass = ratio <= 2 && result.studioTyping.max <= 50;
if (process.argv.includes('--json')) console.log(JSON.stringify(result, null, 2));
else {
  console.log(`document: ${result.lines} lines, ${result.bytes} bytes; ${KEYS} keys ${KEY_GAP_MS} ms apart`);
  console.log(`open → source painted: studio ${Math.round(result.studioSourceOpenMs)} ms; source and preview painted: studio ${Math.round(result.studioOpenMs)} ms (${result.previewBlocks} preview blocks in the page); floor (source only) ${Math.round(result.floorOpenMs)} ms`);
  console.log('key-to-paint (ms)  studio', round(result.studioTyping), ' floor', round(result.floorTyping));
  console.log(`median ratio ${ratio.toFixed(2)} (goal ≤ 2), studio max ${result.studioTyping.max.toFixed(1)} ms (goal ≤ 50); preview caught up ${result.previewCatchUpMs} ms after the last key`);
  console.log(result.pass ? 'PASS' : 'FAIL');
}
