// Writer pagination in Chromium: hand-made models with exact line spacing (16 px lines on a page
// with room for 19), so that every page break below is known in advance.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { writeTree } from '../support/tree.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const LAYOUT = path.resolve(HERE, '../../editors/writer/layout');

const PAGE_HTML = `<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>layout</title>
<script type="module" src="./boot.js"></script></head><body><div id="pages"></div><div id="other"></div></body></html>`;
const BOOT = `import * as L from './layout/index.js';
window.L = L;
document.fonts.ready.then(() => { document.documentElement.dataset.ready = '1'; });`;

// ---- model builders ----

const text = (t, marks = {}) => ({ type: 'text', text: t, marks });
/** A paragraph of n short lines joined by line breaks (each line "<id> line <k>"). */
function lines(id, n, para = {}, extra = []) {
  const runs = [];
  for (let i = 1; i <= n; i++) {
    if (i > 1) runs.push({ type: 'break', kind: 'line' });
    runs.push(text(`${id} line ${i}`));
  }
  return { id, type: 'paragraph', para, runs: [...runs, ...extra] };
}
const section = (id, type = 'nextPage', extra = {}) => ({
  id, type, columns: { count: 1 },
  page: { width: 300, height: 300, margins: { top: 36, bottom: 36, left: 36, right: 36, header: 18, footer: 18, gutter: 0 } },
  headers: {}, footers: {}, ...extra,
});
function model(blocks, extra = {}) {
  return {
    blocks,
    sections: [section('s1')],
    finalSection: 's1',
    styleDefaults: { marks: { font: 'DejaVu Sans', size: 10 }, para: { widowControl: true, spacing: { line: 12, lineRule: 'exact' } } },
    styles: [{ id: 'Heading1', type: 'paragraph', resolved: { para: { keepNext: true }, marks: { bold: true } } }],
    numberings: [],
    footnotes: [],
    headerFooter: {},
    ...extra,
  };
}
// Offset where line k (1-based) of lines(id, …) starts.
function lineStart(id, k) {
  let off = 0;
  for (let i = 1; i < k; i++) off += `${id} line ${i}`.length + 1;
  return off;
}

const site = useSite(async (root) => {
  const files = { 'index.html': PAGE_HTML, 'boot.js': BOOT };
  for (const f of readdirSync(LAYOUT)) if (f.endsWith('.js')) files[`layout/${f}`] = readFileSync(path.join(LAYOUT, f));
  await writeTree(root, files);
  return { out: root };
});

async function open(page) {
  await page.goto(`${site.server.origin}/index.html`);
  await page.locator('html[data-ready="1"]').waitFor();
}

/** Paginates in the page and returns the info with a summary of the sheets. */
function paginate(page, m, options = {}) {
  return page.evaluate(([m, options]) => {
    const info = L.paginate(document.getElementById('pages'), m, null, options);
    const sheets = [...document.querySelectorAll('#pages > .page-sheet')].map((s) => ({
      page: Number(s.dataset.page),
      label: s.getAttribute('aria-label'),
      overflow: s.classList.contains('layout-overflow'),
      items: [...s.querySelectorAll('.page-content > [data-block-id]')].map((e) => ({
        id: e.dataset.blockId, start: e.dataset.startOffset, end: e.dataset.endOffset,
        rows: e.tagName === 'TABLE' ? [...e.querySelectorAll(':scope > tbody > tr')].map((r) => Number(r.dataset.row)) : undefined,
        continuation: e.classList.contains('continuation'),
      })),
      notes: [...s.querySelectorAll('.page-footnotes .kova-note')].map((n) => n.dataset.note),
    }));
    return { info, sheets };
  }, [m, options]);
}

const ranges = (info, id) => info.rangePages[id].map((r) => [r.start, r.end, r.page]);

describe('writer pagination', { timeout: PAGE_TEST_TIMEOUT_MS * 3 }, () => {
  test('page sheets, widow control and page breaks', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      // One line too long for the page: with widow control the last two lines go together.
      const on = await paginate(page, model([lines('a', 20)]));
      assert.deepEqual(ranges(on.info, 'a'), [[0, lineStart('a', 19), 1], [lineStart('a', 19), lineStart('a', 21) - 1, 2]]);
      assert.equal(on.info.pages, 2);
      assert.deepEqual(on.sheets.map((s) => s.label), ['1쪽', '2쪽']);
      assert.equal(on.sheets[1].items[0].continuation, true);
      const off = await paginate(page, model([lines('a', 20, { widowControl: false })]));
      assert.deepEqual(ranges(off.info, 'a'), [[0, lineStart('a', 20), 1], [lineStart('a', 20), lineStart('a', 21) - 1, 2]]);

      // A second paragraph that would leave one line on the page moves whole (first part ≥ 1.8 lines).
      const orphan = await paginate(page, model([lines('a', 18), lines('b', 4)]));
      assert.deepEqual(ranges(orphan.info, 'b'), [[0, lineStart('b', 5) - 1, 2]]);

      // Page break before, and a page break run cutting a paragraph.
      const breaks = await paginate(page, model([
        lines('a', 2),
        lines('b', 1, { pageBreakBefore: true }),
        { id: 'c', type: 'paragraph', para: {}, runs: [text('before'), { type: 'break', kind: 'page' }, text('after')] },
      ]));
      assert.equal(breaks.info.pageMap.b, 2);
      assert.deepEqual(ranges(breaks.info, 'c'), [[0, 7, 2], [7, 12, 3]]);
      assert.equal(breaks.info.pages, 3);
      // The model never changes.
      const m = model([lines('a', 30)]);
      const copy = structuredClone(m);
      await paginate(page, m);
      assert.deepEqual(m, copy);
    });
  });

  test('keep with next moves a heading with the start of the next paragraph', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const heading = (id) => ({ ...lines(id, 1), para: { style: 'Heading1' } });
      // 16 lines used, 3 left: heading + a three-line paragraph (which moves whole) do not fit.
      const three = await paginate(page, model([lines('f', 16), heading('h'), lines('p', 3)]));
      assert.equal(three.info.pageMap.h, 2);
      assert.deepEqual(ranges(three.info, 'p'), [[0, lineStart('p', 4) - 1, 2]]);
      assert.equal(three.info.keepChainsMoved, 1);
      // With five lines after it, heading + two lines fit: nothing moves.
      const five = await paginate(page, model([lines('f', 16), heading('h'), lines('p', 5)]));
      assert.equal(five.info.pageMap.h, 1);
      assert.deepEqual(ranges(five.info, 'p'), [[0, lineStart('p', 3), 1], [lineStart('p', 3), lineStart('p', 6) - 1, 2]]);
      // 17 lines used: heading + two lines need 3, only 2 left.
      const moved = await paginate(page, model([lines('f', 17), heading('h'), lines('p', 5)]));
      assert.equal(moved.info.pageMap.h, 2);
      assert.equal(moved.info.pageMap.p, 2);
      // Without keep-with-next the heading stays alone at the bottom.
      const plain = await paginate(page, model([lines('f', 17), lines('h', 1), lines('p', 5)]));
      assert.equal(plain.info.pageMap.h, 1);
    });
  });

  test('a long table splits by rows and repeats its header rows', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const cell = (id, t) => ({ cell: {}, blocks: [{ id, type: 'paragraph', para: {}, runs: [text(t)] }] });
      const rows = [{ row: { header: true }, cells: [cell('h1', 'Name'), cell('h2', 'Value')] }];
      for (let i = 1; i <= 40; i++) rows.push({ row: {}, cells: [cell(`c${i}a`, `row ${i}`), cell(`c${i}b`, String(i * 3))] });
      // A row that must not split and holds six lines.
      rows.push({ row: { cantSplit: true }, cells: [cell('big', 'x\ny'), { cell: {}, blocks: [lines('tall', 6)] }] });
      const table = { id: 't', type: 'table', table: { grid: [100, 100], borders: { top: { style: 'single', size: 0.5 }, bottom: { style: 'single', size: 0.5 }, insideH: { style: 'single', size: 0.5 } } }, rows };
      const { info, sheets } = await paginate(page, model([lines('a', 3), table, lines('z', 1)]));
      const fragments = sheets.flatMap((s) => s.items.filter((i) => i.id === 't').map((i) => ({ ...i, page: s.page })));
      assert.ok(fragments.length >= 3, `table fragments: ${fragments.length}`);
      for (const f of fragments) assert.equal(f.rows[0], 0, 'every fragment starts with the header row');
      // Every body row is shown exactly once, in order.
      const body = fragments.flatMap((f) => f.rows.slice(1));
      assert.deepEqual(body, Array.from({ length: 41 }, (_, i) => i + 1));
      assert.equal(info.pageMap.t, 1);
      assert.ok(info.rowFragments >= 2);
      assert.ok(fragments.slice(1).every((f) => f.continuation));
      // The cell paragraphs can be found per page; the paragraph after the table follows the last fragment.
      assert.equal(info.pageMap.z, fragments[fragments.length - 1].page);
    });
  });

  test('a row taller than the space left is cut inside its cells', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const cell = (blocks) => ({ cell: {}, blocks });
      const rows = [
        { row: { header: true }, cells: [cell([lines('hh', 1)]), cell([lines('hv', 1)])] },
        { row: {}, cells: [cell([lines('k1', 1)]), cell([lines('v1', 1)])] },
        // 40 lines in one cell, 2 in the other, then one more paragraph in the long cell.
        { row: {}, cells: [cell([lines('long', 40), lines('more', 3)]), cell([lines('short', 2)])] },
        { row: {}, cells: [cell([lines('k3', 1)]), cell([lines('v3', 1)])] },
      ];
      const table = { id: 't', type: 'table', table: { grid: [100, 100] }, rows };
      const { info, sheets } = await paginate(page, model([lines('a', 5), table, lines('z', 1)]));
      const fragments = sheets.flatMap((s) => s.items.filter((i) => i.id === 't').map((i) => ({ ...i, page: s.page, overflow: s.overflow })));
      assert.equal(fragments.length, 3);
      assert.deepEqual(fragments.map((f) => f.rows), [[0, 1, 2], [0, 2], [0, 2, 3]]);
      assert.ok(fragments.every((f) => !f.overflow));
      // The long paragraph is cut at line starts and covered without gaps.
      const long = info.rangePages.long;
      assert.equal(long[0].start, 0);
      for (let i = 1; i < long.length; i++) assert.equal(long[i].start, long[i - 1].end);
      assert.equal(long[long.length - 1].end, lineStart('long', 41) - 1);
      assert.deepEqual(long.map((r) => r.page), [1, 2, 3]);
      assert.equal(info.pageMap.more, 3);
      assert.deepEqual(info.rangePages.short, [{ start: 0, end: lineStart('short', 3) - 1, page: 1 }]);
      const cont = await page.evaluate(() => [...document.querySelectorAll('#pages table[data-block-id="t"] td p[data-block-id="long"]')].map((p) => p.classList.contains('continuation')));
      assert.deepEqual(cont, [false, true, true]);
      assert.ok(info.rowFragments >= 2);
    });
  });

  test('footnotes are reserved at the bottom of the page that references them', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const note = { type: 'note', kind: 'footnote', noteId: '5', marks: {} };
      const endnote = { type: 'note', kind: 'endnote', noteId: '5', marks: {} };
      const mark = { type: 'noteMark', kind: 'endnote', marks: {} };
      const m = model([lines('a', 10), lines('b', 8, {}, [note]), lines('c', 4, {}, [endnote])], {
        footnotes: [
          { id: '5', kind: 'footnote', blocks: [lines('n', 3)] },
          { id: '5', kind: 'endnote', blocks: [{ id: 'en', type: 'paragraph', para: {}, runs: [mark, text(' endnote text')] }] },
        ],
      });
      const { info, sheets } = await paginate(page, m);
      const notePage = sheets.find((s) => s.notes.includes('footnote:5'));
      assert.ok(notePage, 'a page shows the note');
      const refPage = info.rangePages.b.find((r) => r.end === lineStart('b', 9)).page;
      assert.equal(notePage.page, refPage);
      // Text never runs under the note box.
      const overlap = await page.evaluate((n) => {
        const sheet = document.querySelector(`#pages > .page-sheet[data-page="${n}"]`);
        const box = sheet.querySelector('.page-footnotes').getBoundingClientRect();
        const items = [...sheet.querySelectorAll('.page-content > *')];
        return Math.max(...items.map((e) => e.getBoundingClientRect().bottom)) - box.top;
      }, notePage.page);
      assert.ok(overlap <= 0.5, `text overlaps the note box by ${overlap}px`);
      assert.ok(info.footnotes.some((f) => f.page === refPage && f.notes.includes('footnote:5')));
      // The reference shows the note's number, the note its mark.
      const numbers = await page.evaluate(() => [...document.querySelectorAll('[data-kind="note"]')].map((e) => e.textContent));
      assert.deepEqual(numbers, ['1', '1']);
      // Endnotes follow the text on the last page.
      assert.equal(info.pageMap.en, info.pages);
      assert.ok(info.pageMap.en >= info.pageMap.c);
      const last = sheets[sheets.length - 1].items.map((i) => i.id);
      assert.deepEqual(last.slice(-1), ['en']);
      assert.equal(await page.evaluate(() => document.querySelector('p[data-block-id="en"]').textContent), '1 endnote text');
    });
  });

  test('sections: odd page inserts a blank page, headers fill page fields', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const m = model([lines('a', 50), { ...lines('end1', 1), section: 's1' }, lines('b', 3)], {
        sections: [section('s1', 'nextPage', { headers: { default: 'hf1' } }), section('s2', 'oddPage', { headers: { default: 'hf1' } })],
        finalSection: 's2',
        headerFooter: {
          hf1: { id: 'hf1', kind: 'header', blocks: [{ id: 'hp', type: 'paragraph', para: {}, runs: [text('Page '), { type: 'field', kind: 'simple', instr: 'PAGE', text: '1' }, text(' of {pages}')] }] },
        },
      });
      const { info } = await paginate(page, m);
      assert.equal(info.pageMap.b, 5);
      assert.equal(info.pageGeometry[3].blank, true);
      assert.deepEqual(info.sections.map((s) => [s.index, s.startPage]), [[0, 1], [1, 5]]);
      const headers = await page.evaluate(() => [...document.querySelectorAll('#pages > .page-sheet')].map((s) => s.querySelector('.page-header')?.textContent ?? null));
      assert.equal(headers[0], 'Page 1 of 5');
      assert.equal(headers[4], 'Page 5 of 5');
      assert.equal(await page.evaluate(() => document.querySelector('.page-sheet[data-page="5"]').dataset.section), '1');
    });
  });

  test('columns and continuous sections share a page', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const wide = (id, type, count) => ({ ...section(id, type), columns: { count, space: 18 }, page: { ...section(id).page, width: 400 } });
      const m = model([lines('a', 5), { ...lines('a2', 1), section: 's1' }, lines('b', 30), { ...lines('b2', 1), section: 's2' }, lines('c', 4)], {
        sections: [wide('s1', 'nextPage', 1), wide('s2', 'continuous', 2), wide('s3', 'continuous', 1)],
        finalSection: 's3',
      });
      const { info, sheets } = await paginate(page, m);
      // Page 1: six lines in one column, then two columns of 13 lines below them.
      assert.deepEqual(ranges(info, 'b'), [[0, lineStart('b', 14), 1], [lineStart('b', 14), lineStart('b', 27), 1], [lineStart('b', 27), lineStart('b', 31) - 1, 2]]);
      assert.equal(info.pageMap.c, 2);
      assert.equal(info.pages, 2);
      assert.deepEqual(info.sections.map((s) => [s.index, s.startPage, s.columns]), [[0, 1, 1], [1, 1, 2], [2, 2, 1]]);
      assert.ok(info.warnings.includes('구역 끝 다단 균등 배치는 미완료입니다. 열은 위에서 아래로 흐릅니다.'));
      const bands = await page.evaluate(() => [...document.querySelectorAll('#pages > .page-sheet')].map((s) => [...s.querySelectorAll('.page-columns')].map((b) => b.children.length)));
      assert.deepEqual(bands, [[1, 2], [2, 1]]);
      assert.equal(sheets[0].items.find((i) => i.id === 'b' && i.start === String(lineStart('b', 14))).continuation, true);
      // A column break sends the rest of its paragraph to the next column; a terminal one leaves
      // an empty fragment there so that the paragraph mark stays editable.
      const cb = model([
        { id: 'k', type: 'paragraph', para: {}, runs: [text('left'), { type: 'break', kind: 'column' }, text('right')] },
        { id: 'e', type: 'paragraph', para: {}, runs: [text('end'), { type: 'break', kind: 'column' }] },
      ], { sections: [wide('s1', 'nextPage', 2)], finalSection: 's1' });
      const split = await paginate(page, cb);
      const cols = await page.evaluate(() => [...document.querySelectorAll('#pages .page-sheet')].map((s) => [...s.querySelectorAll('.page-content')].map((c) => [...c.children].map((e) => `${e.dataset.blockId}:${e.dataset.startOffset}-${e.dataset.endOffset}`))));
      assert.deepEqual(cols, [[['k:0-5'], ['k:5-10', 'e:0-4']], [['e:4-4'], []]]);
      assert.equal(split.info.pages, 2);
    });
  });

  test('oversized content stays visible and a bad resume plan is refused', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
      const m = model([lines('a', 3), { id: 'big', type: 'paragraph', para: {}, runs: [{ type: 'image', src: PNG, width: 150, height: 600, marks: {} }] }, lines('z', 2)]);
      const { info, sheets } = await paginate(page, m);
      assert.equal(info.pageMap.big, 2);
      assert.equal(info.pageMap.z, 3);
      assert.ok(info.warnings.includes('한 단보다 큰 객체: big'));
      assert.deepEqual(sheets.map((s) => s.overflow), [false, true, false]);
      // A table of contents longer than a page flows its entries over the pages.
      const entries = Array.from({ length: 30 }, (_, i) => lines(`e${i}`, 1));
      const toc = await paginate(page, model([lines('a', 3), { id: 'toc', type: 'opaque', kind: 'toc', locked: true, text: '', blocks: entries }, lines('z', 1)]));
      assert.equal(toc.info.pageMap.toc, 1);
      assert.equal(toc.info.pageMap.e0, 1);
      assert.equal(toc.info.pageMap.e29, 2);
      assert.equal(toc.info.pageMap.z, 2);
      assert.deepEqual(toc.sheets.map((s) => s.overflow), [false, false]);
      assert.equal(toc.sheets[1].items[0].id, 'e16');
      const errors = await page.evaluate((m) => {
        const ed = document.getElementById('pages');
        const tryPlan = (plan) => { try { L.paginate(ed, m, null, { resume: plan }); return null; } catch (err) { return err.message; } };
        return [
          tryPlan({ fromPage: 1, cursor: { section: 0, id: 'gone', offset: 0 }, lastChanged: 0 }),
          tryPlan({ fromPage: 1, cursor: { section: 7, id: 'z', offset: 0 }, lastChanged: 0 }),
        ];
      }, m);
      assert.deepEqual(errors, ['이어 나눌 블록을 찾지 못했습니다.', '이어 나눌 구역을 찾지 못했습니다.']);
    });
  });

  test('incremental pagination equals a full pagination', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const blocks = [];
      for (let i = 0; i < 60; i++) blocks.push(lines(`p${i}`, 3 + (i * 7) % 9));
      const before = model(blocks);
      const result = await page.evaluate(async ([before]) => {
        const ed = document.getElementById('pages');
        const other = document.getElementById('other');
        const full = (m) => {
          const info = L.paginate({ root: other }, m, null, {});
          L.forgetLayout(other);
          return info;
        };
        const pick = (i) => ({ pages: i.pages, pageMap: i.pageMap, rangePages: i.rangePages, runPages: i.runPages });
        const out = {};
        L.paginate(ed, before, null, {});
        const sheetsBefore = [...ed.children];
        // 1. A paragraph inserted on page 3.
        const third = Object.keys(before.blocks).map(Number).find((i) => L.fragmentFor(ed, before.blocks[i].id, 0)?.closest('.page-sheet')?.dataset.page === '3');
        const inserted = { ...before, blocks: [...before.blocks.slice(0, third + 1), { id: 'new', type: 'paragraph', para: {}, runs: [{ type: 'text', text: 'inserted', marks: {} }] }, ...before.blocks.slice(third + 1)] };
        const plan = L.planLayout(ed, before, inserted);
        out.planFrom = plan?.fromPage;
        const inc = L.paginate(ed, inserted, null, { resume: plan });
        out.insert = { inc: pick(inc), full: pick(full(inserted)), incremental: inc.incremental };
        out.keptFirstPage = ed.children[0] === sheetsBefore[0];
        // 2. A change that keeps the height: the old pages after it are reused.
        const same = { ...inserted, blocks: inserted.blocks.map((b) => (b.id === 'p40' ? { ...b, runs: [...b.runs.slice(0, -1), { type: 'text', text: 'p40 changed', marks: {} }] } : b)) };
        const lastSheet = ed.lastElementChild;
        const inc2 = L.paginate(ed, same, null, { resume: L.planLayout(ed, inserted, same) });
        out.same = { inc: pick(inc2), full: pick(full(same)), incremental: inc2.incremental, lastKept: ed.lastElementChild === lastSheet };
        // 3. A slice whose deadline has passed leaves a seam; continuations finish the job.
        const grown = { ...same, blocks: same.blocks.map((b) => (b.id === 'p2' ? { ...b, runs: [...b.runs, { type: 'break', kind: 'line' }, { type: 'text', text: 'one more', marks: {} }] } : b)) };
        const sliced = L.paginate(ed, grown, null, { resume: { ...L.planLayout(ed, same, grown), deadline: 0 } });
        out.sliced = { pending: sliced.pending, stop: sliced.incremental?.stop };
        const flushed = L.flushLayout(ed, grown, null);
        out.flushed = { inc: pick(flushed), full: pick(full(grown)), pending: flushed.pending };
        out.sheetsInDom = ed.querySelectorAll(':scope > .page-sheet').length;
        out.verify = L.verifyLayout(ed, grown, null).same;
        // 4. The background continuation finishes a sliced run by itself, after the typing pause.
        const shrunk = { ...grown, blocks: grown.blocks.filter((b) => b.id !== 'p5') };
        const again = L.paginate(ed, shrunk, null, { resume: { ...L.planLayout(ed, grown, shrunk), deadline: 0 } });
        const infos = [];
        const typedAt = performance.now();
        const finished = await new Promise((resolve) => {
          L.scheduleContinuation(ed, { getModel: () => shrunk, lastKeyAt: () => typedAt, onInfo: (i) => { infos.push(performance.now() - typedAt); if (!i.pending) resolve(i); } });
        });
        out.background = { pendingBefore: again.pending, waited: infos[0] >= 1200, same: JSON.stringify(pick(finished)) === JSON.stringify(pick(full(shrunk))) };
        return out;
      }, [before]);
      assert.ok(result.planFrom >= 1, `resume starts at page ${result.planFrom + 1}`);
      assert.deepEqual(result.insert.inc, result.insert.full);
      assert.equal(result.keptFirstPage, true);
      assert.deepEqual(result.same.inc, result.same.full);
      assert.equal(result.same.incremental.stop, 'converged');
      assert.equal(result.same.lastKept, true);
      assert.deepEqual(result.sliced, { pending: true, stop: 'seam' });
      assert.deepEqual(result.flushed.inc, result.flushed.full);
      assert.equal(result.flushed.pending, false);
      assert.equal(result.sheetsInDom, result.flushed.full.pages);
      assert.equal(result.verify, true);
      assert.deepEqual(result.background, { pendingBefore: true, waited: true, same: true });
    });
  });

  test('typing patches one paragraph element in place', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const blocks = [];
      for (let i = 0; i < 12; i++) blocks.push({ id: `q${i}`, type: 'paragraph', para: {}, runs: [text(`paragraph ${i} with some words`)] });
      const result = await page.evaluate(async ([before]) => {
        const ed = document.getElementById('pages');
        L.paginate(ed, before, null, {});
        const others = [...ed.querySelectorAll('.page-content > *')].filter((e) => e.dataset.blockId !== 'q5');
        const typed = { ...before, blocks: before.blocks.map((b) => (b.id === 'q5' ? { ...b, runs: [{ ...b.runs[0], text: b.runs[0].text + 'x' }] } : b)) };
        const info = L.repaginate(ed, before, typed, null);
        const el = L.fragmentFor(ed, 'q5', 3);
        const first = { text: el.textContent, end: el.dataset.endOffset };
        // As in the editor: the browser has already put the next key into the element on the page, and
        // the caret is after it. That element stays, with the offsets of the new text, and so does the caret.
        const node = el.querySelector('.kova-run').firstChild;
        node.appendData('y');
        getSelection().collapse(node, node.length);
        const again = { ...typed, blocks: typed.blocks.map((b) => (b.id === 'q5' ? { ...b, runs: [{ ...b.runs[0], text: b.runs[0].text + 'y' }] } : b)) };
        const info2 = L.repaginate(ed, typed, again, null);
        const el2 = L.fragmentFor(ed, 'q5', 3);
        const fresh = L.verifyLayout(ed, again, null);
        return {
          incremental: info.incremental,
          untouched: others.every((e) => e.isConnected),
          ...first,
          range: info.rangePages.q5,
          kept: el2 === el && el.isConnected,
          caret: getSelection().anchorNode === node && getSelection().anchorOffset === node.length,
          offsets: [el2.dataset.endOffset, el2.querySelector('.kova-run').dataset.length],
          asFresh: fresh.same && JSON.stringify(info2.runPages) === JSON.stringify(fresh.expected.runPages),
        };
      }, [model(blocks)]);
      assert.deepEqual(result.incremental, { patched: 'q5' });
      assert.equal(result.untouched, true);
      assert.equal(result.text, 'paragraph 5 with some wordsx');
      assert.equal(result.end, String('paragraph 5 with some wordsx'.length));
      assert.deepEqual(result.range, [{ start: 0, end: 28, page: 1 }]);
      assert.deepEqual([result.kept, result.caret, result.asFresh], [true, true, true]);
      assert.deepEqual(result.offsets, ['29', '29']);
    });
  });

  test('budget: a refused allowance shows the rest on one overflowing page', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const blocks = [];
      for (let i = 0; i < 20; i++) blocks.push(lines(`p${i}`, 10));
      const out = await page.evaluate(async (m) => {
        const ed = document.getElementById('pages');
        const questions = [];
        const session = (answer) => ({
          signal: { aborted: false },
          approved: {},
          allowance(metric) { return this.approved[metric] ?? { pages: 3, layoutMs: 60000 }[metric]; },
          async check(metric, value) {
            questions.push([metric, value]);
            if (!answer) { this.signal.aborted = true; throw new Error('refused'); }
            this.approved[metric] = Infinity;
          },
          progress() {},
        });
        let firstPage = null;
        const refused = await L.paginateAsync(ed, m, null, session(false), { onFirstPage: (p) => { firstPage = p.dataset.page; } });
        const overflowing = ed.querySelectorAll('.page-sheet.layout-overflow').length;
        const agreed = await L.paginateAsync(ed, m, null, session(true), {});
        const sync = L.paginate(ed, m, null, { budget: { pages: 2, ms: 60000 } });
        // A cancelled session ends the run.
        const cancelled = session(true);
        cancelled.signal = { aborted: true, reason: new Error('cancelled by user') };
        const abort = await L.paginateAsync(ed, m, null, cancelled, {}).then(() => null, (err) => err.message);
        // Layout made in a staging host moves to the editor that shows it.
        const staging = document.createElement('div');
        await L.paginateAsync(staging, m, null, session(true), {});
        const other = document.getElementById('other');
        L.adoptLayout(staging, other);
        const adopted = { sheets: other.querySelectorAll(':scope > .page-sheet').length, found: L.fragmentFor(other, 'p7', 2)?.closest('.page-sheet')?.parentElement === other, old: L.fragmentFor(staging, 'p7', 2) };
        return { abort, adopted, refused: { pages: refused.pages, stop: refused.budgetStop, warnings: refused.warnings }, overflowing, firstPage, agreed: agreed.pages, agreedStop: agreed.budgetStop ?? null, questions, sync: sync.budgetStop };
      }, model(blocks));
      assert.deepEqual(out.questions[0], ['pages', 4]);
      assert.equal(out.refused.pages, 4);
      assert.deepEqual(out.refused.stop, { metric: 'pages', value: 4, limit: 3 });
      assert.ok(out.refused.warnings.includes('레이아웃 계산 한도: 나머지 내용은 이 페이지에 연속 표시합니다.'));
      assert.equal(out.overflowing, 1);
      assert.equal(out.firstPage, '1');
      assert.ok(out.agreed > 4);
      assert.equal(out.agreedStop, null);
      assert.equal(out.sync.metric, 'pages');
      assert.equal(out.abort, 'cancelled by user');
      assert.deepEqual(out.adopted, { sheets: out.agreed, found: true, old: null });
    });
  });

  test('floating pictures: beside the text, on their own line, over it; in line in columns', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC';
      const pic = (wrap, x = { relativeFrom: 'column', offset: 0 }, extra = {}) => ({ type: 'image', src: PNG, width: 60, height: 60, inline: false, anchor: { wrap, x, y: { relativeFrom: 'paragraph', offset: 0 }, ...extra }, marks: {} });
      const para = (id, run) => ({ id, type: 'paragraph', para: {}, runs: [run, text(`${id} words beside`), { type: 'break', kind: 'line' }, text('second')] });
      const cases = [
        ['left', para('left', pic('Square'))],
        ['right', para('right', pic('Tight', { relativeFrom: 'column', align: 'right' }))],
        ['centre', para('centre', pic('Square', { relativeFrom: 'column', align: 'center' }))],
        ['own line', para('own', pic('TopAndBottom'))],
        ['over', para('over', pic('None', { relativeFrom: 'column', offset: 30 }))],
        ['behind', para('behind', pic('None', undefined, { behind: true }))],
        // Behind the text means nothing where the text wraps (LibreOffice writes it so).
        ['wrapped behind', para('wb', pic('Square', undefined, { behind: true }))],
      ];
      const placed = [];
      for (const [name, block] of cases) {
        const { info } = await paginate(page, model([block]));
        placed.push([name, await page.evaluate(() => {
          const p = document.querySelector('#pages .kova-para');
          const img = p.querySelector('img').getBoundingClientRect();
          const range = document.createRange();
          range.selectNodeContents(p.querySelector('.kova-run'));
          const line = range.getClientRects()[0];
          const col = p.closest('.page-content').getBoundingClientRect();
          const r = (v) => Math.round(v);
          return { img: [r(img.left - col.left), r(img.top - p.getBoundingClientRect().top), r(img.width)], beside: line.left >= img.right - 0.5 || line.right <= img.left + 0.5, below: line.top >= img.bottom - 0.5, height: r(p.getBoundingClientRect().height), col: r(col.width) };
        }), info.warnings]);
      }
      const at = Object.fromEntries(placed.map(([name, v, w]) => [name, { ...v, warnings: w }]));
      const col = at.left.col;
      assert.deepEqual(at.left.img, [0, 0, 80]);
      assert.ok(at.left.beside && !at.left.below && at.left.height >= 80, JSON.stringify(at.left));
      assert.ok(at['wrapped behind'].beside && at['wrapped behind'].height >= 80, JSON.stringify(at['wrapped behind']));
      assert.deepEqual(at.right.img, [col - 80, 0, 80]);
      assert.ok(at.right.beside, JSON.stringify(at.right));
      assert.equal(at.centre.img[0], Math.round((col - 80) / 2));
      assert.ok(at.centre.beside, JSON.stringify(at.centre));
      assert.ok(at.centre.warnings.includes('중앙 그림의 양쪽 동시 감싸기는 미완료이며 한쪽 사각 감싸기로 표시합니다.'));
      assert.ok(at['own line'].below && at['own line'].height >= 80 + 32, JSON.stringify(at['own line']));
      // Over and behind the text: the picture takes no room; two 16 px lines.
      for (const name of ['over', 'behind']) assert.equal(at[name].height, 32, name);
      assert.deepEqual(at.over.img, [40, 0, 80]);
      // In a section of two columns the picture stays in line.
      const two = model([para('cols', pic('Square'))], { sections: [{ ...section('s1'), columns: { count: 2, space: 18 } }] });
      const { info } = await paginate(page, two);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#pages .kova-float').length), 0);
      assert.ok(info.warnings.includes('표 내부/다단의 떠 있는 그림은 인라인 미리보기입니다. 원본 앵커는 보존합니다.'));
    });
  });

  test('rendering: data attributes, text only through text nodes, safe links', async (t) => {
    await withPage(t, site, async (page) => {
      await open(page);
      const m = model([{
        id: 'r', type: 'paragraph', para: { numbering: { numId: '1', level: 0 } },
        runs: [
          text('<img src=x onerror="window.__bad=1">', { bold: true }),
          { type: 'anchor', kind: 'bookmarkStart', id: '1' },
          text('web', { link: { href: 'https://example.org/' } }),
          text('bad', { link: { href: 'javascript:window.__bad=1' } }),
          { type: 'tab', marks: {} },
          text('😀', { italic: true }),
        ],
      }, { id: 'r2', type: 'paragraph', para: { numbering: { numId: '1', level: 0 } }, runs: [text('second')] }], {
        numberings: [{ id: '1', abstractId: '1', levels: [{ level: 0, format: 'decimal', text: '%1.', start: 1 }] }],
      });
      const out = await page.evaluate((m) => {
        const ed = document.getElementById('pages');
        L.paginate(ed, m, null, {});
        const p = ed.querySelector('p[data-block-id="r"]');
        return {
          bad: window.__bad ?? null,
          imgs: p.querySelectorAll('img').length,
          links: [...p.querySelectorAll('a')].map((a) => a.getAttribute('href')),
          runs: [...p.querySelectorAll('[data-run]')].map((e) => [e.dataset.run, e.dataset.offset, e.dataset.length]),
          markers: [...ed.querySelectorAll('.kova-list-marker')].map((e) => e.textContent.trim()),
          inMeasure: document.querySelector('.kova-measure')?.parentElement === document.documentElement,
        };
      }, m);
      assert.equal(out.bad, null);
      assert.equal(out.imgs, 0);
      assert.deepEqual(out.links, ['https://example.org/']);
      assert.deepEqual(out.runs, [['0', '0', '36'], ['2', '36', '3'], ['3', '39', '3'], ['4', '42', '1'], ['5', '43', '2']]);
      assert.deepEqual(out.markers, ['1.', '2.']);
      assert.equal(out.inMeasure, true);
    });
  });
});
