// A real DOCX (made by python-docx) opened by the writer engine, then paginated in Chromium.
// The engine comes from the served tree (KOVA_WEB_OUT) or from KOVA_WRITER_WASM and
// KOVA_WRITER_WORKER_JS; without either the test is skipped.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { writeTree } from '../support/tree.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const LAYOUT = path.resolve(HERE, '../../editors/writer/layout');
const WRITER_JS = path.resolve(HERE, '../../../engines/writer/js');
const PYTHON = '/usr/bin/python3';

function engineFiles() {
  const { KOVA_WRITER_WASM: wasm, KOVA_WRITER_WORKER_JS: worker } = process.env;
  if (wasm && worker && existsSync(wasm) && existsSync(worker)) return { wasm, worker };
  const served = process.env.KOVA_WEB_OUT || path.resolve(HERE, '../../../build/web');
  const top = path.join(served, 'v');
  if (!existsSync(top)) return null;
  for (const build of readdirSync(top)) {
    const list = path.join(top, build, 'editors/engines.json');
    if (!existsSync(list)) continue;
    const writer = JSON.parse(readFileSync(list, 'utf8')).writer;
    if (!writer?.['engine.wasm'] || !writer['engine-worker.js']) continue;
    return { wasm: path.join(top, build, 'editors', writer['engine.wasm']), worker: path.join(top, build, 'editors', writer['engine-worker.js']) };
  }
  return null;
}

function hasPythonDocx() {
  try {
    execFileSync(PYTHON, ['-c', 'import docx'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const ENGINE = engineFiles();
const skip = !ENGINE ? 'no writer engine build (KOVA_WEB_OUT with engines, or KOVA_WRITER_WASM + KOVA_WRITER_WORKER_JS)'
  : !hasPythonDocx() ? 'python3-docx is not installed' : false;

const MAKE_DOCX = `
import sys
from docx import Document
from docx.shared import Pt
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.enum.text import WD_BREAK
d = Document()
sec = d.sections[0]
sec.page_height = Pt(400); sec.page_width = Pt(300)
for m in ('top_margin', 'bottom_margin', 'left_margin', 'right_margin'): setattr(sec, m, Pt(36))
foot = sec.footer.paragraphs[0]
for kind, text in (('begin', None), ('instr', ' PAGE '), ('separate', None), ('cached', '9'), ('end', None)):
    if kind == 'cached':
        foot.add_run(text); continue
    el = OxmlElement('w:instrText' if kind == 'instr' else 'w:fldChar')
    if text: el.text = text
    else: el.set(qn('w:fldCharType'), kind)
    foot.add_run()._r.append(el)
d.add_heading('쪽 나누기 시험', level=1)
for i in range(24):
    d.add_paragraph(f'문단 {i + 1}: ' + ' '.join(f'낱말{j} word{j}' for j in range(12 + i % 7)))
d.add_heading('표', level=1)
t = d.add_table(rows=1, cols=2)
t.style = 'Table Grid'
t.rows[0].cells[0].text = '이름'; t.rows[0].cells[1].text = '값'
t.rows[0]._tr.get_or_add_trPr().append(OxmlElement('w:tblHeader'))
for i in range(30):
    r = t.add_row(); r.cells[0].text = f'항목 {i + 1}'; r.cells[1].text = str(i * 7)
p = d.add_paragraph('나누기 앞')
p.add_run().add_break(WD_BREAK.PAGE)
p.add_run('나누기 뒤')
d.add_paragraph('끝 문단')
d.save(sys.argv[1])
`;

const site = useSite(async (root) => {
  if (skip) return null;
  const file = path.join(root, 'paging.docx');
  execFileSync(PYTHON, ['-c', MAKE_DOCX, file]);
  const { EngineClient, resetSharedModuleForTests } = await import(path.join(WRITER_JS, 'engine-client.js'));
  const { NodeWorker } = await import(path.join(WRITER_JS, 'tests/helpers.mjs'));
  resetSharedModuleForTests();
  const client = new EngineClient({
    workerSource: readFileSync(ENGINE.worker, 'utf8'),
    createWorker: (url, options) => new NodeWorker(url, options),
    compileAsset: async () => WebAssembly.compile(readFileSync(ENGINE.wasm)),
    fetchAsset: async () => readFileSync(ENGINE.wasm).buffer,
  });
  let model;
  try {
    await client.ready;
    model = await client.open(readFileSync(file));
  } finally {
    client.destroy();
  }
  const files = {
    'index.html': '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>docx</title><script type="module" src="./boot.js"></script></head><body><div id="pages"></div><div id="other"></div></body></html>',
    'boot.js': "import * as L from './layout/index.js';\nwindow.L = L;\ndocument.fonts.ready.then(() => { document.documentElement.dataset.ready = '1'; });",
  };
  for (const f of readdirSync(LAYOUT)) if (f.endsWith('.js')) files[`layout/${f}`] = readFileSync(path.join(LAYOUT, f));
  const out = path.join(root, 'site');
  await writeTree(out, files);
  return { out, model };
});

test('an engine model paginates: whole paragraphs, repeated table header, page break, page number fields, incremental = full', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/index.html`);
    await page.locator('html[data-ready="1"]').waitFor();
    const out = await page.evaluate((m) => {
      const ed = document.getElementById('pages');
      const frozen = JSON.stringify(m);
      const info = L.paginate(ed, m, null, {});
      const text = (b) => L.paragraphText(b);
      // Every top-level paragraph is covered once, in order, without gaps.
      const gaps = [];
      for (const b of m.blocks) {
        if (b.type !== 'paragraph') continue;
        const r = info.rangePages[b.id] ?? [];
        let at = 0;
        for (const x of r) { if (x.start !== at) gaps.push(b.id); at = x.end; }
        if (at !== text(b).length) gaps.push(b.id);
      }
      const table = m.blocks.find((b) => b.type === 'table');
      const frags = [...ed.querySelectorAll(`.page-content > table[data-block-id="${table.id}"]`)];
      const brk = m.blocks.find((b) => text(b).startsWith('나누기 앞'));
      // An edit in the middle, laid out incrementally and in full.
      const mid = m.blocks[12];
      const edited = { ...m, blocks: m.blocks.map((b) => (b === mid ? { ...b, runs: [...b.runs, { type: 'text', text: ' 더 많은 글자 '.repeat(30), marks: {} }] } : b)) };
      const inc = L.repaginate(ed, m, edited, null);
      const done = L.flushLayout(ed, edited, null);
      const full = L.paginate({ root: document.getElementById('other') }, edited, null, {});
      const pick = (i) => JSON.stringify([i.pages, i.pageMap, i.rangePages]);
      return {
        pages: info.pages,
        gaps,
        overflow: ed.querySelectorAll('.layout-overflow').length,
        tableFragments: frags.length,
        headerRepeated: frags.every((f) => f.querySelector('tr').dataset.row === '0'),
        headerText: frags.map((f) => f.querySelector('tr').textContent),
        breakRanges: info.rangePages[brk.id],
        unchanged: JSON.stringify(m) === frozen,
        incremental: inc.incremental,
        same: pick(done) === pick(full),
        warnings: info.warnings,
        // The footer's PAGE field shows each page's number in place of the result cached in the file.
        footers: [...ed.querySelectorAll('.page-sheet')].map((s) => s.querySelector('.page-footer')?.textContent),
      };
    }, site.model);
    assert.ok(out.pages >= 4, `pages: ${out.pages}`);
    assert.deepEqual(out.gaps, []);
    assert.equal(out.overflow, 0);
    assert.ok(out.tableFragments >= 2, `table fragments: ${out.tableFragments}`);
    assert.equal(out.headerRepeated, true);
    assert.ok(out.headerText.every((s) => s === '이름값'));
    assert.equal(out.breakRanges.length, 2);
    assert.equal(out.breakRanges[1].page, out.breakRanges[0].page + 1);
    assert.equal(out.unchanged, true);
    assert.notEqual(out.incremental, null);
    assert.equal(out.same, true);
    assert.deepEqual(out.warnings, []);
    assert.deepEqual(out.footers, Array.from({ length: out.footers.length }, (_, i) => String(i + 1)));
  });
});
