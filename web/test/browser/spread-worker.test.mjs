// The spreadsheet's document worker in a real browser under the page policy: started from a blob
// URL, answering over the bridge, recalculating with the kernel, and writing its recovery copy
// to IndexedDB itself.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { startServer } from '../support/server.mjs';
import { useSite } from '../support/site.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const WEB = path.resolve(HERE, '../..');

function findKernel() {
  if (process.env.KOVA_FORMULA_WASM && existsSync(process.env.KOVA_FORMULA_WASM)) return readFileSync(process.env.KOVA_FORMULA_WASM);
  const out = process.env.KOVA_WEB_OUT;
  if (!out || !existsSync(path.join(out, 'v'))) return null;
  for (const v of readdirSync(path.join(out, 'v'))) {
    const folder = path.join(out, 'v', v, 'editors', 'formula');
    const f = existsSync(folder) && readdirSync(folder).find((n) => /^formula-kernel\..*\.wasm$/.test(n));
    if (f) return readFileSync(path.join(folder, f));
  }
  return null;
}

const WASM = findKernel();
const skip = WASM ? false : 'the formula kernel is not built (set KOVA_FORMULA_WASM)';

const site = useSite(async (root) => {
  const esbuild = await import('esbuild');
  // The worker entry bundled as the product build does (ES module, its imports inside).
  const bundle = (entry, outfile) => esbuild.build({
    absWorkingDir: WEB, entryPoints: [entry], bundle: true, format: 'esm', platform: 'browser', target: 'es2022', outfile, logLevel: 'silent',
  });
  await bundle('editors/spread/worker/worker-main.js', path.join(root, 'worker/worker-main.js'));
  await bundle('editors/spread/worker/index.js', path.join(root, 'bridge.js'));
  if (WASM) {
    await mkdir(path.join(root, 'kernel'), { recursive: true });
    await writeFile(path.join(root, 'kernel/formula.wasm'), WASM);
  }
  await writeFile(path.join(root, 'index.html'), '<!doctype html><meta charset="utf-8"><title>spread worker</title><p>ok</p>\n');
  return { out: root };
});

describe('spread document worker in the browser', { skip }, () => {
  test('init, an edit with its patch, undo, and the recovery record', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
    await withPage(t, site, async (page) => {
      await page.goto(`${site.server.origin}/`);
      const result = await page.evaluate(async () => {
        const { createSpreadWorker, mergeWorkbookPatch } = await import('/bridge.js');
        const wasm = new Uint8Array(await (await fetch('/kernel/formula.wasm')).arrayBuffer());
        const bridge = createSpreadWorker({ scriptUrl: new URL('/worker/worker-main.js', location.href).href });
        const before = await bridge.rpc('snapshot').catch((e) => e.message);
        const workbook = { name: 'b.xlsx', sheets: [{ id: 's1', name: 'Sheet1', cells: { A1: { v: 10 }, A2: { v: 20 }, A3: { f: '=SUM(A1:A2)' } } }] };
        let mirror = await bridge.rpc('init', { wasm, workbook, viewer: false, cellLimit: 40000, sheetLimit: 100 });
        const initial = mirror.sheets[0].cells.A3.calc.v;
        const patch = await bridge.rpc('command', { ops: [{ type: 'set', sheet: 's1', cell: 'A2', input: '=A1*5' }], baseRevision: mirror.revision });
        mirror = mergeWorkbookPatch(mirror, patch);
        const stale = await bridge.rpc('command', { ops: [{ type: 'set', sheet: 's1', cell: 'A1', input: '1' }], baseRevision: 0 }).catch((e) => e.message);
        const saved = await bridge.rpc('recoverySave', { time: 1234, original: new Uint8Array([1, 2, 3]), displayName: 'b.xlsx' });
        const undo = await bridge.rpc('undo');
        mirror = mergeWorkbookPatch(mirror, undo);
        const record = await new Promise((resolve, reject) => {
          const req = indexedDB.open('tolvan-studio-recovery', 1);
          req.onerror = () => reject(req.error);
          req.onsuccess = () => {
            const db = req.result;
            const get = db.transaction('drafts', 'readonly').objectStore('drafts').get('latest');
            get.onsuccess = () => {
              db.close();
              resolve(get.result);
            };
            get.onerror = () => reject(get.error);
          };
        });
        bridge.close();
        const closed = await bridge.rpc('snapshot').catch((e) => e.message);
        return {
          before, initial, patchCells: Object.keys(patch.sheets[0].cells).sort(), a3: patch.sheets[0].cells.A3.calc.v, stale, saved,
          afterUndo: mirror.sheets[0].cells.A3.calc.v, a2: mirror.sheets[0].cells.A2.v, abi: patch.stats.abi,
          record: { schema: record.schema, time: record.time, name: record.displayName, original: [...record.original], a2: record.workbook.sheets[0].cells.A2 },
          closed,
        };
      });
      assert.deepEqual(result, {
        before: '엔진이 아직 준비되지 않았습니다.',
        initial: 30,
        patchCells: ['A2', 'A3'],
        a3: 60,
        stale: '문서가 변경되었습니다. 변경안을 다시 생성해주세요.',
        saved: { saved: true, revision: 1 },
        afterUndo: 30,
        a2: 20,
        abi: 3,
        record: { schema: 1, time: 1234, name: 'b.xlsx', original: [1, 2, 3], a2: { f: '=A1*5' } },
        closed: '편집기가 종료되었습니다.',
      });
    });
  });
});

// The tree the build serves: the product's bundled worker entry and the kernel the engine index names.
const SERVED = process.env.KOVA_WEB_OUT;
function servedLayer() {
  if (!SERVED || !existsSync(path.join(SERVED, 'v'))) return null;
  for (const v of readdirSync(path.join(SERVED, 'v'))) {
    const editors = path.join(SERVED, 'v', v, 'editors');
    const index = path.join(editors, 'engines.json');
    if (existsSync(path.join(editors, 'spread/worker/worker-main.js')) && existsSync(index) && JSON.parse(readFileSync(index, 'utf8')).formula) {
      return { base: `/v/${v}/editors/`, kernel: JSON.parse(readFileSync(index, 'utf8')).formula['formula-kernel.wasm'] };
    }
  }
  return null;
}
const layer = servedLayer();

describe('the served spreadsheet worker', { skip: !layer && 'no built tree with the spreadsheet worker and the formula engine (KOVA_WEB_OUT)' }, () => {
  let served;
  before(async () => {
    served = await startServer({ root: SERVED });
  });
  after(async () => served?.close());

  test('the bundled worker answers init and a command over the kernel the tree serves', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
    await withPage(t, { browser: site.browser, server: served }, async (page) => {
      await page.goto(`${served.origin}${layer.base}engines.json`);
      const result = await page.evaluate(async ({ base, kernel }) => {
        const wasm = new Uint8Array(await (await fetch(base + kernel)).arrayBuffer());
        const url = URL.createObjectURL(new Blob([`import ${JSON.stringify(new URL(base + 'spread/worker/worker-main.js', location.href).href)};`], { type: 'text/javascript' }));
        const worker = new Worker(url, { type: 'module' });
        URL.revokeObjectURL(url);
        const answers = [];
        const wait = (n) => new Promise((resolve) => {
          worker.onmessage = (e) => {
            answers.push(e.data);
            if (answers.length === n) resolve();
          };
        });
        const done = wait(2);
        worker.postMessage({ id: 1, type: 'init', wasm, workbook: { name: 'x.xlsx', sheets: [{ id: 'a', name: 'S', cells: { A1: { v: 2 }, B1: { f: '=A1^10' } } }] } });
        worker.postMessage({ id: 2, type: 'command', ops: [{ type: 'set', sheet: 'a', cell: 'A1', input: '3' }], baseRevision: 0 });
        await done;
        worker.terminate();
        return answers.map((a) => [a.id, a.ok, a.ok ? (a.result.sheets[0].cells.B1.calc.v) : a.error]);
      }, layer);
      assert.deepEqual(result, [[1, true, 1024], [2, true, 59049]]);
    });
  });
});
