// A three-page PDF written by LibreOffice, opened in the PDF editor: the automation handle replaces
// the first page's line with a two-line Korean block and moves the second page's line in two
// steps under one merge key; Ctrl+S writes the file in place, qpdf finds it sound and poppler reads
// the new block and the moved line.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { MERGE_WINDOW_MS } from '../../web/editors/pdf/worker/common.js';
import { OUT, withProgram } from './lib/road.mjs';
import { HANDLE, handle, pdf, PDF_VIEW, savePdfInPlace } from './lib/office-fixtures.mjs';

const PAGES = ['Apples grow on the first page.', 'Pears ripen on the second page.', 'Plums end the third page.'];
const BLOCK = '사과가 길에 떨어졌습니다\nApples fell on the road.';

/** The selection of every text object on a page, as the worker checks it. */
const selection = (page) => `const d = await h.call('pdf.pageData', { page: ${page} });
  const objects = d.objects.filter((o) => o.type === 'text').map((o) => ({ index: o.objectIndex, type: o.type, text: o.text }));`;

test('kova-suite report.pdf: a line replaced by a Korean block, a line moved, saved in place', async (t) => {
  await withProgram(t, 'pdf-batch', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'three pages drawn', `${PDF_VIEW}
      return root.querySelectorAll('.kpdf-page').length === 3 && !!root.querySelector('.kpdf-page[data-page="0"] .kpdf-run')`, 90000);

    const replaced = await handle(road, main, `${selection(0)}
      const info = await h.info();
      return await h.call('pdf.command', { method: 'contentBatch', args: { page: 0, expectedRevision: info.revision, action: 'replaceBlock',
        objects, text: ${JSON.stringify(BLOCK)}, widthMode: 'auto', fitText: 'shrink' } });`);
    assert.equal(replaced.revision, 1, JSON.stringify(replaced));

    // Two moves of the second page's line under one key are one undo step.
    const before = await handle(road, main, `return (await h.call('pdf.pageData', { page: 1 })).objects.filter((o) => o.type === 'text')[0].rect`);
    // Back to back, as a drag sends them: the selection is read once and each move names the revision
    // the one before it returned. The editor joins moves under one key only within a short window after
    // the last edit; the span of both calls bounds the gap the editor saw.
    const span = await handle(road, main, `${selection(1)}
      let revision = (await h.info()).revision;
      const start = performance.now();
      for (let i = 0; i < 2; i++) {
        revision = (await h.call('pdf.command', { method: 'contentBatch', args: { page: 1, expectedRevision: revision, action: 'move', objects, delta: { x: 0, y: 40 }, mergeKey: 'drag' } })).revision;
      }
      return performance.now() - start`);
    await road.until(main, 'both moves', `${HANDLE} return (await h.info()).revision === 3`, 60000);
    const after = await handle(road, main, `return (await h.call('pdf.pageData', { page: 1 })).objects.filter((o) => o.type === 'text')[0].rect`);
    assert.ok(Math.abs(after.y - before.y - 80) <= 1, `${before.y} → ${after.y}`);
    const history = await handle(road, main, `await h.call('pdf.command', { method: 'undo' });
      const rect = (await h.call('pdf.pageData', { page: 1 })).objects.filter((o) => o.type === 'text')[0].rect;
      await h.call('pdf.command', { method: 'redo' });
      return rect`);
    if (span < MERGE_WINDOW_MS) assert.ok(Math.abs(history.y - before.y) <= 1, `one undo takes both moves back (${Math.round(span)} ms)`);
    else assert.ok([0, 40].some((d) => Math.abs(history.y - before.y - d) <= 1), `a slow machine's two moves are one or two undo steps (${Math.round(span)} ms)`);
    await road.until(main, 'the block drawn', `${PDF_VIEW}
      return [...root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-run')].some((r) => r.textContent.includes('사과가'))`, 60000);
    await road.shot(main, path.join(OUT, 'pdf-batch-block.png')).catch(() => null);

    await savePdfInPlace(road, main, p.doc);
    const pages = execFileSync('pdftotext', [p.doc, '-'], { encoding: 'utf8' }).split('\f');
    assert.match(pages[0], /사과가 길에 떨어졌습니다\s+Apples fell on the road\./);
    assert.doesNotMatch(pages[0], /Apples grow/);
    assert.match(pages[1], /Pears ripen on the second page\./);
  }, {
    setup: (home) => {
      // LibreOffice is slow to start on a busy machine: it gets as long as the flow allows.
      return { doc: pdf(home, PAGES, path.join(home.docs, 'report.pdf'), { timeout: 420000 }) };
    },
  });
});
