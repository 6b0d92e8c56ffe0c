// The spreadsheet's automation tools on the mounted product: every call goes through the real editor
// to the document worker over the formula kernel.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { kernelSource, spreadHostSite } from './spread-site.mjs';
import { png as redPngOf } from '../unit/slides-fixture.mjs';

const redPng = (w, h) => redPngOf(w, h, () => [220, 0, 0]);

const kernel = await kernelSource();
const skip = kernel ? false : 'no formula kernel built (set KOVA_WEB_OUT or KOVA_FORMULA_DIR)';
const site = useSite(spreadHostSite);
const opts = { timeout: PAGE_TEST_TIMEOUT_MS, skip };

/** A 10×10 PNG header: enough for the tool's signature and size checks. */
function png() {
  const b = Buffer.alloc(33);
  b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  b.writeUInt32BE(10, 16);
  b.writeUInt32BE(10, 20);
  return b.toString('base64');
}

/** Mounts the product on a small sheet: A1:B3 hold 1..6. */
async function mounted(page) {
  await page.goto(`${site.server.origin}/spread-host.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.evaluate(() => window.mountSpread({}));
  const cells = [1, 2, 3].flatMap((r) => [{ cell: `A${r}`, input: String(r * 2 - 1) }, { cell: `B${r}`, input: String(r * 2) }]);
  await page.evaluate((c) => window.spread.call('spread.setCells', { cells: c }), cells);
}

/** A tool call as the host makes it: { ok, value } or { ok: false, code, message }. */
const call = (page, name, args) =>
  page.evaluate(
    ([n, a]) =>
      window.spread.call(n, a).then(
        (value) => ({ ok: true, value }),
        (e) => ({ ok: false, code: e?.code ?? null, message: String(e?.message ?? e) }),
      ),
    [name, args],
  );

/** The document's revision and whether it is unsaved, as the editor reports them. */
const state = (page) =>
  page.evaluate(async () => {
    const info = await window.spread.call('doc.info', {});
    return { revision: info.revision, dirty: info.dirty };
  });

// [what, tool, arguments]: calls the worker carries out.
const WORKING = [
  ['cells', 'spread.setCells', { cells: [{ cell: 'C1', input: '=A1*2' }] }],
  ['one column width', 'spread.edit', { operation: 'resize_columns', sizes: [{ index: 2, size: 120 }] }],
  ['a sheet name', 'spread.edit', { operation: 'rename_sheet', name: '매출' }],
  ['a new sheet', 'spread.edit', { operation: 'add_sheet', name: '요약' }],
  ['a format', 'spread.edit', { operation: 'format', range: 'A1:B1', style: { bold: true } }],
  ['a merge', 'spread.edit', { operation: 'merge', range: 'D1:E1' }],
  ['grid lines', 'spread.setView', { gridlines: false }],
  ['fitted columns', 'spread.autoFit', { range: 'A1:B3' }],
  ['a merge and a format as one step', 'spread.applyLayout', { items: [{ kind: 'merge', range: 'D2:E2' }, { kind: 'format', range: 'A1:B3', style: { italic: true } }] }],
  ['two row heights', 'spread.edit', { operation: 'resize_rows', sizes: [{ index: 2, size: 30 }, { index: 3, size: 40 }] }],
  ['borders', 'spread.setBorders', { range: 'A1:B3', mode: 'all' }],
  ['a picture', 'spread.insertImage', { imageBase64: png(), anchor: { cell: 'D4', width: 100, height: 50 }, title: '로고' }],
  ['widths and a view as one step', 'spread.applyLayout', { items: [{ kind: 'resize_columns', sizes: [{ index: 1, size: 90 }] }, { kind: 'view', gridlines: false }] }],
  ['the print page', 'spread.setPrintLayout', { layout: { range: 'A1:B3' } }],
  ['a composed sheet with its print page', 'spread.composeSheet', { cells: [{ cell: 'A5', input: '제목' }], printLayout: { range: 'A1:C9', orientation: 'landscape' } }],
];


test('tool calls the worker carries out change the document and advance the revision', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mounted(page);
    for (const [what, name, args] of WORKING) {
      const before = await state(page);
      const out = await call(page, name, { ...args, expectedRevision: before.revision });
      assert.ok(out.ok, `${what}: ${out.message}`);
      const after = await state(page);
      assert.ok(after.revision > before.revision, `${what}: the revision stayed ${before.revision}`);
    }
    assert.equal(await page.evaluate(() => document.querySelector('.tv-cell[data-ref="C1"]')?.textContent), '2');
    // The stored print page (the composed sheet's, landscape) comes back as a picture.
    const shot = await call(page, 'spread.capturePrintPage', { scale: 1 });
    assert.ok(shot.ok && shot.value.mime === 'image/png' && shot.value.width > 0, JSON.stringify(shot).slice(0, 200));
    assert.equal(shot.value.printLayout.orientation, 'landscape');
    // The borders tool's lines are drawn: six cells, four sides each.
    assert.equal(await page.evaluate(() => document.querySelectorAll('.tv-borders .tv-edge').length), 24);
  });
});

test('the picture tools move, size and delete a picture made by a tool, each refused while it names a stale place; the sheet tools switch sheets', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mounted(page);
    const pictures = async () => (await call(page, 'doc.read', { range: 'A1:B3' })).value.images.map((i) => ({ id: i.id, anchor: i.anchor }));
    const made = await call(page, 'spread.insertImage', { imageBase64: png(), anchor: { cell: 'D4', width: 100, height: 50 }, title: '로고' });
    assert.ok(made.ok, made.message);
    const [first] = await pictures();
    assert.equal(first.anchor.cell, 'D4');
    const moved = { cell: 'F8', xOffset: 5, yOffset: 0, width: 160, height: 80 };
    // [what, tool, arguments, the places expected after it (null: refused, nothing changes)]
    const steps = [
      ['a move naming another place', 'spread.setImageBounds', { imageId: first.id, expectedAnchor: { ...first.anchor, cell: 'A1' }, anchor: moved }, null],
      ['a move and a new size', 'spread.setImageBounds', { imageId: first.id, expectedAnchor: first.anchor, anchor: moved }, ['F8']],
      ['a delete naming the old place', 'spread.deleteImage', { imageId: first.id, expectedAnchor: first.anchor }, null],
      ['a delete of an unknown picture', 'spread.deleteImage', { imageId: 'nope' }, null],
      ['the delete', 'spread.deleteImage', { imageId: first.id, expectedAnchor: moved }, []],
    ];
    for (const [what, name, args, want] of steps) {
      const before = await state(page);
      const places = (await pictures()).map((i) => i.anchor.cell);
      const out = await call(page, name, args);
      const after = await state(page);
      if (want === null) {
        assert.ok(!out.ok, `${what}: refused`);
        assert.deepEqual([after.revision, (await pictures()).map((i) => i.anchor.cell)], [before.revision, places], `${what}: nothing changed`);
      } else {
        assert.ok(out.ok, `${what}: ${out.message}`);
        assert.ok(after.revision > before.revision, `${what}: a new revision`);
        assert.deepEqual((await pictures()).map((i) => i.anchor.cell), want, what);
      }
    }
    // Nothing is left on the grid.
    assert.equal(await page.evaluate(() => document.querySelectorAll('.tv-picture').length), 0);

    const added = await call(page, 'spread.edit', { operation: 'add_sheet', name: '요약' });
    assert.ok(added.ok, added.message);
    const sheets = (await call(page, 'doc.info', {})).value.sheets;
    const other = sheets.find((x) => x.name === '요약');
    const switched = await call(page, 'spread.activateSheet', { sheetId: other.id });
    assert.ok(switched.ok, switched.message);
    assert.equal((await call(page, 'doc.info', {})).value.activeSheet, other.id);
    const back = await call(page, 'spread.select', { sheetId: sheets[0].id, range: 'B2:B3' });
    assert.ok(back.ok, back.message);
    assert.deepEqual([(await call(page, 'doc.info', {})).value.activeSheet, await page.evaluate(() => document.querySelector('.tv-namebox').value)], [sheets[0].id, 'B2:B3']);
  });
});

test('charts through the tools: made from a table, a duplicate refused before any change, changed, copied and deleted', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mounted(page);
    const spec = { type: 'column', range: 'A1:B3', title: '합계', anchor: { cell: 'D2', width: 320, height: 200 } };
    let before = await state(page);
    const made = await call(page, 'spread.createChart', { chart: spec, expectedRevision: before.revision });
    assert.ok(made.ok, made.message);
    const id = made.value.chart.id;
    assert.deepEqual(made.value.chart.series.map((x) => x.valuesRef), ["'Sheet1'!$B$2:$B$3"]);
    await page.waitForFunction(() => document.querySelectorAll('.tv-chart svg rect.tv-chart-mark').length === 2);
    // The same chart again is refused before anything is sent, naming the one there is.
    before = await state(page);
    const twice = await call(page, 'spread.createChart', { chart: spec, expectedRevision: before.revision });
    assert.equal(twice.ok, false);
    assert.equal(twice.code, 'INPUT_INVALID');
    const data = await page.evaluate(([s]) => window.spread.call('spread.createChart', { chart: s }).catch((e) => e.data), [spec]);
    assert.deepEqual(data, { chartId: id, nativeMutationProof: { version: 1, phase: 'preflight', nativeTool: 'spread.createChart', nativeExecutionStarted: false, sideEffects: false } });
    assert.deepEqual(await state(page), before);
    const line = await call(page, 'spread.updateChart', { chartId: id, chart: { type: 'line', title: '추이' }, expectedRevision: before.revision });
    assert.ok(line.ok, line.message);
    assert.deepEqual([line.value.chart.id, line.value.chart.type, line.value.chart.title, line.value.chart.anchor.cell], [id, 'line', '추이', 'D2']);
    const copy = await call(page, 'spread.copyChart', { sourceChartId: id, anchor: { cell: 'D20', width: 320, height: 200 } });
    assert.ok(copy.ok, copy.message);
    assert.notEqual(copy.value.chart.id, id);
    const gone = await call(page, 'spread.deleteChart', { chartId: id });
    assert.deepEqual(gone.value.deletedChartId, id);
    // The grid redraws after the answer: the copy stays, the deleted chart goes.
    await page.waitForFunction(() => document.querySelectorAll('.tv-chart').length === 1);
  });
});

test('the print-page tool draws the page as it prints: cells, a picture, a chart, the header and the footer', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await mounted(page);
    const red = Buffer.from(redPng(40, 20)).toString('base64');
    for (const [name, args] of [
      ['spread.insertImage', { imageBase64: red, anchor: { cell: 'A6', width: 40, height: 20 }, title: 'red' }],
      ['spread.createChart', { chart: { type: 'column', range: 'A1:B3', anchor: { cell: 'D2', width: 240, height: 180 } } }],
      ['spread.command', { ops: [{ type: 'sheet.printLayout', sheet: 's1', layout: { range: 'A1:H20', header: '&L&A&RPage &P of &N', footer: '&C&F' } }], label: 'page' }],
    ]) {
      const out = await call(page, name, args);
      assert.ok(out.ok, `${name}: ${out.message}`);
    }
    const shot = await call(page, 'spread.capturePrintPage', { scale: 1 });
    assert.ok(shot.ok, shot.message);
    assert.deepEqual([shot.value.width, shot.value.height, shot.value.contentScale], [794, 1123, 1]);
    // Where the page puts them: margins of 17.78 mm (67 px) and 19.05 mm (72 px), the header 7.62 mm
    // (29 px) from the top; 72 × 22 px cells.
    const seen = await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const at = (x, y) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)];
      const inked = (x0, y0, w, h) => {
        const d = g.getImageData(x0, y0, w, h).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] < 120 && d[i + 1] < 120 && d[i + 2] < 120) n++;
        return n;
      };
      const blue = (x0, y0, w, h) => {
        const d = g.getImageData(x0, y0, w, h).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (Math.abs(d[i] - 0x44) < 12 && Math.abs(d[i + 1] - 0x72) < 12 && Math.abs(d[i + 2] - 0xc4) < 12) n++;
        return n;
      };
      return {
        picture: at(67 + 20, 72 + 5 * 22 + 10),
        chartBars: blue(67 + 3 * 72, 72 + 22, 240, 180),
        headerLeft: inked(67, 29, 120, 14), headerRight: inked(794 - 67 - 120, 29, 120, 14),
        footer: inked(397 - 80, 1123 - 29 - 14, 160, 14), body: inked(67, 72, 144, 66),
      };
    }, shot.value.base64);
    assert.deepEqual(seen.picture, [220, 0, 0], 'the picture');
    assert.ok(seen.chartBars > 200, `the chart's bars: ${seen.chartBars}`);
    for (const k of ['headerLeft', 'headerRight', 'footer', 'body']) assert.ok(seen[k] > 10, `${k}: ${JSON.stringify(seen)}`);
  });
});
