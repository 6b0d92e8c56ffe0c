// The writer bundle mounted directly (as an embedding host does) on the served tree with the real
// engine: recovery copies only with autosave, restoring after a reload, the handle's tools with
// their refusals, revision acknowledgement, and the agent channel over a MessagePort.
// Skipped when the tree was built without the WebAssembly engines.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { servedTree, useSite, writerBundle } from '../support/site.mjs';

const PYTHON = '/usr/bin/python3';

const BUNDLE = writerBundle();
const skip = !BUNDLE ? 'the served tree has no writer product with its engine' : !existsSync(PYTHON) ? 'no python3' : false;

const site = useSite(async (root) => {
  if (skip) return null;
  const file = path.join(root, 'memo.docx');
  execFileSync(PYTHON, ['-c', "import sys,docx\nd=docx.Document()\nd.add_paragraph('첫 문장입니다.')\nd.add_paragraph('둘째 문장')\nd.save(sys.argv[1])", file]);
  return { ...(await servedTree(root)), fixture: [...(await readFile(file))] };
});

/** Opens a blank page of the site and mounts the writer into it; the handle is window.__writer. */
async function mountWriter(page, options) {
  await page.goto(`${site.server.origin}/`);
  await page.evaluate(
    async ([bundle, opts]) => {
      document.body.textContent = '';
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;inset:0';
      document.body.appendChild(box);
      const mod = await import(bundle);
      window.__writer = await mod.mount(box, opts);
      await window.__writer.ready;
    },
    [BUNDLE, options],
  );
}
const openMemo = (page) =>
  page.evaluate(async (bytes) => {
    await window.__writer.open(new Uint8Array(bytes), 'memo.docx');
    return (await window.__writer.read({})).paragraphs.map((p) => [p.id, p.text]);
  }, site.fixture);
const latestRecord = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const r = indexedDB.open('kova-writer-recovery', 1);
        r.onupgradeneeded = () => r.result.createObjectStore('documents');
        r.onsuccess = () => {
          const get = r.result.transaction('documents').objectStore('documents').get('latest');
          get.onsuccess = () => {
            const v = get.result;
            r.result.close();
            resolve(v ? { name: v.name, format: v.format, sourceKey: v.sourceKey, text: v.model.blocks.map((b) => (b.runs ?? []).map((x) => x.text ?? '').join('')) } : null);
          };
        };
      }),
  );

test('recovery copies are written only with autosave, and restore after a reload as unsaved', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await mountWriter(page, { storage: 'local' });
    let paras = await openMemo(page);
    await page.evaluate(([id, text]) => window.__writer.call('writer.replaceText', { paragraphId: id, expectedText: text, replacement: '바뀐 첫 문장' }), paras[0]);
    await page.evaluate(() => window.__writer.native.flushRecovery());
    await page.waitForTimeout(1600);
    assert.equal(await latestRecord(page), null, 'no copy without autosave');

    await mountWriter(page, { storage: 'local', autosave: true });
    paras = await openMemo(page);
    await page.evaluate(([id, text]) => window.__writer.call('writer.replaceText', { paragraphId: id, expectedText: text, replacement: '복구될 문장' }), paras[0]);
    await page.evaluate(() => window.__writer.native.flushRecovery());
    await page.waitForFunction(() => document.querySelector('.kw-recovery')?.textContent.includes('완료'));
    const record = await latestRecord(page);
    assert.equal(record.name, 'memo.docx');
    assert.equal(record.format, 2);
    assert.match(record.sourceKey, /^source:[0-9a-z]+:2$/);
    assert.equal(record.text[0], '복구될 문장');

    await page.reload();
    await mountWriter(page, { storage: 'local', autosave: true });
    const banner = page.locator('.kw-banner');
    await banner.filter({ hasText: '복구 가능한 문서: memo.docx' }).waitFor();
    await banner.locator('button').click();
    await page.locator('.kova-para', { hasText: '복구될 문장' }).waitFor();
    assert.equal(await page.evaluate(() => window.__writer.isDirty()), true);
    assert.equal((await page.evaluate(() => window.__writer.info())).name, 'memo.docx');
  });
});

test('handle tools check their evidence, the read-only lock and revision acknowledgement', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await mountWriter(page, {});
    const paras = await openMemo(page);
    assert.deepEqual(paras.map((p) => p[1]), ['첫 문장입니다.', '둘째 문장']);
    const outcome = await page.evaluate(async ([[id1, text1], [id2]]) => {
      const w = window.__writer;
      const codeOf = (p) => p.then(() => 'ok', (e) => e.code);
      const out = {};
      out.stale = await codeOf(w.call('writer.replaceText', { paragraphId: id2, expectedText: '다른 글', replacement: 'x' }));
      out.badParams = await codeOf(w.call('writer.replaceText', { paragraphId: id1 }));
      out.unknownStyle = await codeOf(w.call('writer.setParagraphStyle', { paragraphId: id1, expectedText: text1, styleId: 'NoSuchStyle' }));
      const changed = await w.call('writer.replaceText', { paragraphId: id1, expectedText: text1, replacement: '새 문장', from: 0, to: 1, requestId: 'ignored' });
      out.changed = changed.changed;
      out.after = (await w.read({})).paragraphs[0].text;
      out.undo = w.undo();
      out.undone = (await w.read({})).paragraphs[0].text;
      out.redo = w.redo();
      const shot = await w.call('doc.capture', { page: 0, scale: 0.5 });
      out.capture = [shot.mimeType, shot.width > 100, atob(shot.base64).slice(1, 4)];
      out.noPage = await codeOf(w.call('doc.capture', { page: 5 }));
      // A 2×1 PNG drawn here; a wrong aspect ratio is refused before anything changes.
      const c = document.createElement('canvas');
      c.width = 40;
      c.height = 20;
      c.getContext('2d').fillRect(0, 0, 40, 20);
      const src = c.toDataURL('image/png');
      const last = (await w.read({})).paragraphs.at(-1);
      out.badRatio = await codeOf(w.call('writer.insertObject', { afterParagraphId: last.id, expectedText: last.text, type: 'image', alt: '막대', width: 100, height: 100, src }));
      const inserted = await w.call('writer.insertObject', { afterParagraphId: last.id, expectedText: last.text, type: 'image', alt: '막대', width: 100, height: 50, src });
      out.image = [inserted.type, (await w.read({})).paragraphs.at(-1).objects[0].type, !!document.querySelector('.kova-para img')];
      w.undo();
      out.search = [await w.call('view.search', { query: '문장' }), await w.call('view.search', { query: '' })];
      // Acknowledgement: a stale token is refused; the exported one marks the document saved.
      const before = await w.automationInfo();
      const stale = await w.acknowledgeSaved('rev_stale');
      await w.export('docx');
      const ack = await w.acknowledgeSaved(before.revision);
      out.ack = [stale.acknowledged, ack.acknowledged, ack.dirty];
      w.setReadOnly(true);
      out.readOnly = await codeOf(w.call('writer.replaceText', { paragraphId: id1, expectedText: '새 문장 문장입니다.', replacement: 'y' }));
      out.undoLocked = w.undo();
      out.info = (await w.info()).readOnly;
      return out;
    }, paras);
    assert.deepEqual(outcome, {
      stale: -32030,
      badParams: -32602,
      unknownStyle: -32602,
      changed: true,
      after: '새 문장 문장입니다.',
      undo: true,
      undone: '첫 문장입니다.',
      redo: true,
      capture: ['image/png', true, 'PNG'],
      noPage: -32602,
      badRatio: -32602,
      image: ['image', 'image', true],
      search: [{ count: 1, total: 3 }, { count: 0, total: 0 }],
      ack: [false, true, false],
      readOnly: -32040,
      undoLocked: false,
      info: true,
    });
  });
});

test('an agent over a MessagePort: hello, read, one change in a request, revert in one step', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await mountWriter(page, {});
    const paras = await openMemo(page);
    const result = await page.evaluate(async ([id, text]) => {
      const channel = window.__writer.native.agentChannel;
      const { port1, port2 } = new MessageChannel();
      channel.connect(port1);
      let n = 0;
      const waiting = new Map();
      const notes = [];
      port2.onmessage = (e) => {
        const m = e.data;
        if (m.method && m.id === undefined) notes.push(m);
        else if (m.method === 'kova.ping') port2.postMessage({ jsonrpc: '2.0', id: m.id, result: { pong: true } });
        else waiting.get(m.id)?.(m);
      };
      const ask = (method, params) =>
        new Promise((resolve) => {
          const id = ++n;
          waiting.set(id, resolve);
          port2.postMessage({ jsonrpc: '2.0', id, method, params });
        });
      const hello = await ask('kova.hello', { protocol: 'kova-agent/1', agent: { name: 'Test', location: 'local' } });
      const read = await ask('doc.read', {});
      const outside = await ask('writer.replaceText', { paragraphId: id, expectedText: text, replacement: 'x', requestId: 'r-1' });
      const requestId = channel.send('첫 문장을 바꿔 줘');
      const first = await ask('writer.replaceText', { paragraphId: id, expectedText: text, replacement: 'AI 문장', requestId });
      const second = await ask('writer.insertParagraphs', { afterParagraphId: id, expectedText: 'AI 문장', paragraphs: [{ text: '덧붙인 문단' }], requestId });
      port2.postMessage({ jsonrpc: '2.0', method: 'ui.done', params: { requestId, status: 'ok' } });
      await new Promise((r) => setTimeout(r, 50));
      const pending = channel.pendingDecision;
      const highlighted = document.querySelectorAll('.kw-hl').length;
      const texts = (await window.__writer.read({})).paragraphs.map((p) => p.text);
      const reverted = channel.decide('revert');
      await new Promise((r) => setTimeout(r, 20));
      const back = (await window.__writer.read({})).paragraphs.map((p) => p.text);
      const paneButton = !!document.querySelector('.kw-ai button');
      channel.disconnect('user');
      return {
        product: hello.result.product,
        tools: hello.result.tools.some((x) => x.name === 'writer.replaceText' && x.params.required.includes('requestId')),
        count: read.result.count,
        outside: outside.error.code,
        first: !!first.result?.changed,
        second: second.result?.paragraphIds?.length,
        pending,
        highlighted: highlighted > 0,
        texts,
        reverted,
        back,
        decisions: notes.filter((m) => m.method === 'ui.decision').map((m) => m.params.decision),
        paneButton,
        after: !!document.querySelector('.kw-ai button'),
      };
    }, paras[0]);
    assert.equal(result.product, 'writer');
    assert.ok(result.tools);
    assert.equal(result.count, 2);
    assert.equal(result.outside, -32020);
    assert.ok(result.first);
    assert.equal(result.second, 1);
    assert.deepEqual(result.pending, { requestId: 'r-1', changes: 2, revertible: true });
    assert.ok(result.highlighted);
    assert.deepEqual(result.texts, ['AI 문장', '덧붙인 문단', '둘째 문장']);
    assert.equal(result.reverted, true);
    assert.deepEqual(result.back, ['첫 문장입니다.', '둘째 문장']);
    assert.deepEqual(result.decisions, ['revert']);
    assert.equal(result.paneButton, true);
    assert.equal(result.after, false, 'entry points go with the connection');
  });
});

test('the sample option opens the bundled sample document', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await mountWriter(page, { sample: true });
    const info = await page.evaluate(() => window.__writer.info());
    assert.equal(info.name, 'KOVA_Writer_고급편집.docx');
    assert.equal(info.dirty, false);
    await page.locator('.kova-para', { hasText: '굵은 글자' }).waitFor();

    // Typing into a list item keeps its label out of the text; a very long paragraph is not cut off.
    const item = page.locator('.kova-para', { hasText: '둘째 항목' });
    await item.click();
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await page.locator('.kova-para', { hasText: '둘째 항목!' }).waitFor();
    const texts = await page.evaluate(async () => (await window.__writer.read({})).paragraphs.map((p) => p.text));
    assert.ok(texts.includes('둘째 항목!'), texts.join(' | '));
    const long = await page.evaluate(async () => {
      const w = window.__writer;
      const first = (await w.read({})).paragraphs[1];
      await w.call('writer.replaceText', { paragraphId: first.id, expectedText: first.text, replacement: '긴 문장 '.repeat(2500) });
      const para = [...document.querySelectorAll('.kova-para')].find((p) => p.textContent.startsWith('긴 문장'));
      const sheet = para.closest('.page-sheet');
      return sheet.getBoundingClientRect().bottom >= para.getBoundingClientRect().bottom;
    });
    assert.ok(long, 'the long paragraph lies inside its sheet');

    // With change tracking on, typing becomes a tracked insertion.
    await page.evaluate(() => window.__writer.execute('track-changes'));
    await page.locator('.kova-para', { hasText: '셋째 항목' }).click();
    await page.keyboard.press('End');
    await page.keyboard.type('추적');
    await pageUntil(page, async () => (await window.__writer.read({})).paragraphs.some((p) => p.text === '셋째 항목추적'));
    const tracked = await page.evaluate(() => window.__writer.native.getModel().blocks.flatMap((b) => b.runs ?? []).filter((r) => r.change?.kind === 'ins').map((r) => r.text));
    assert.equal(tracked.join(''), '추적');
  });
});
