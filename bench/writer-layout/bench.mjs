// Writer pagination in Chromium on a generated long document: a full run, a typing patch, a resume
// after inserting a paragraph in the middle (one 12 ms slice, then continuations) and the cached
// re-run. Prints one JSON line per figure (median of the runs).
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../web/test/support/browser.mjs';
import { startServer } from '../../web/test/support/server.mjs';
import { makeTree, removeTree } from '../../web/test/support/tree.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const LAYOUT = path.resolve(HERE, '../../web/editors/writer/layout');
const PARAGRAPHS = Number(process.env.PARAGRAPHS || 3000);
const RUNS = Number(process.env.RUNS || 5);

function makeModel() {
  const words = process.env.LATIN ? ['document', 'layout', 'pages', 'measure', 'para', 'break', 'column', 'tab', 'table', 'flow'] : ['문서', '레이아웃', 'layout', '페이지', 'measure', '단락', '나누기', 'column', '표', 'table'];
  const blocks = [];
  for (let i = 0; i < PARAGRAPHS; i++) {
    if (i % 50 === 49) {
      const rows = [{ row: { header: true }, cells: [0, 1, 2].map((c) => ({ cell: {}, blocks: [{ id: `h${i}-${c}`, type: 'paragraph', para: {}, runs: [{ type: 'text', text: `머리 ${c}`, marks: { bold: true } }] }] })) }];
      for (let r = 0; r < 12; r++) rows.push({ row: {}, cells: [0, 1, 2].map((c) => ({ cell: {}, blocks: [{ id: `c${i}-${r}-${c}`, type: 'paragraph', para: {}, runs: [{ type: 'text', text: `셀 ${r}.${c}`, marks: {} }] }] })) });
      blocks.push({ id: `t${i}`, type: 'table', table: { grid: [150, 150, 150] }, rows });
      continue;
    }
    const n = 20 + ((i * 37) % 60);
    const text = Array.from({ length: n }, (_, k) => words[(i + k * 7) % words.length]).join(' ');
    blocks.push({ id: `p${i}`, type: 'paragraph', para: i % 25 === 0 ? { style: 'Heading1' } : {}, runs: [{ type: 'text', text, marks: {} }] });
  }
  return {
    blocks,
    sections: [{ id: 's1', type: 'nextPage', columns: { count: 1 }, page: { width: 595.3, height: 841.9, margins: { top: 72, bottom: 72, left: 72, right: 72, header: 36, footer: 36 } } }],
    finalSection: 's1',
    styleDefaults: { marks: { font: 'DejaVu Sans', size: 11 }, para: { widowControl: true, spacing: { after: 6, line: 1.15, lineRule: 'auto' } } },
    styles: [{ id: 'Heading1', type: 'paragraph', resolved: { para: { keepNext: true, spacing: { before: 12, after: 6 } }, marks: { bold: true, size: 16 } } }],
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const files = {
  'index.html': '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>bench</title><script type="module" src="./boot.js"></script></head><body><div id="pages"></div></body></html>',
  'boot.js': "import * as L from './layout/index.js';\nwindow.L = L;\ndocument.fonts.ready.then(() => { document.documentElement.dataset.ready = '1'; });",
};
for (const f of readdirSync(LAYOUT)) if (f.endsWith('.js')) files[`layout/${f}`] = readFileSync(path.join(LAYOUT, f));
const dir = await makeTree(files, 'kova-writer-layout-bench-');
const server = await startServer({ root: dir });
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/index.html`);
  await page.locator('html[data-ready="1"]').waitFor();
  const figures = { full: [], cached: [], patch: [], slice: [], flush: [] };
  let pages = 0;
  for (let r = 0; r < RUNS; r++) {
    const got = await page.evaluate((m) => {
      const ed = document.getElementById('pages');
      L.forgetLayout(ed);
      let t = performance.now();
      const info = L.paginate(ed, m, null, {});
      const full = performance.now() - t;
      ed.getBoundingClientRect();
      // Again with the measurement caches of the first run.
      t = performance.now();
      L.paginate(ed, m, null, {});
      const cached = performance.now() - t;
      // The browser lays the pages out before the next key press comes.
      void ed.offsetHeight;
      // Typing one character in the middle.
      const mid = m.blocks.findIndex((b, i) => i > m.blocks.length / 2 && b.type === 'paragraph' && !b.para.style);
      const typed = { ...m, blocks: m.blocks.map((b, i) => (i === mid ? { ...b, runs: [{ ...b.runs[0], text: b.runs[0].text.replace(' ', ' x') }] } : b)) };
      t = performance.now();
      const patched = L.repaginate(ed, m, typed, null);
      const patch = performance.now() - t;
      void ed.offsetHeight;
      // Inserting a paragraph on page 3: one slice, then continuations to the end.
      const at = m.blocks.findIndex((b) => info.pageMap[b.id] === 3);
      const grown = { ...typed, blocks: [...typed.blocks.slice(0, at), { id: 'new', type: 'paragraph', para: {}, runs: [{ type: 'text', text: '새 문단 '.repeat(40), marks: {} }] }, ...typed.blocks.slice(at)] };
      t = performance.now();
      const sliced = L.repaginate(ed, typed, grown, null);
      const slice = performance.now() - t;
      void ed.offsetHeight;
      t = performance.now();
      L.flushLayout(ed, grown, null);
      const flush = performance.now() - t;
      return { pages: info.pages, full, cached, patch, slice, flush, patched: !!patched.incremental?.patched, pending: sliced.pending };
    }, makeModel());
    pages = got.pages;
    for (const k of Object.keys(figures)) figures[k].push(got[k]);
    if (!got.patched) console.error('typing did not take the paragraph patch');
  }
  console.log(JSON.stringify({ paragraphs: PARAGRAPHS, pages, runs: RUNS }));
  for (const [k, v] of Object.entries(figures)) console.log(JSON.stringify({ figure: k, medianMs: Math.round(median(v) * 10) / 10, all: v.map((x) => Math.round(x)) }));
} finally {
  await browser.close();
  await server.close();
  await removeTree(dir);
}
