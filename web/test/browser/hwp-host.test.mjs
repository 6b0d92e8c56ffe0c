// The HWP host and transport in Chromium: a real studio frame page runs the studio server with
// stub handlers; the host page connects, loads bytes, calls methods, and staging opens replace
// the studio (or leave it untouched when they fail).
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import * as esbuild from 'esbuild';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const HOST_PAGE = `<!doctype html><html lang="ko"><head><meta charset="utf-8"></head><body>
<div id="area" style="position:relative;width:640px;height:480px"><div id="editor" style="position:absolute;inset:0"></div><div id="loading"></div><div id="error"></div></div>
<script type="module" src="host.js"></script></body></html>`;
const STUDIO_PAGE = `<!doctype html><html lang="ko"><head><meta charset="utf-8"></head><body><p id="name"></p>
<script type="module" src="studio.js"></script></body></html>`;

// The host page: the product page with its open flow over the real transport.
const HOST_JS = `
import { PlainSession, createHwpPage, studioSettings } from ${JSON.stringify(path.join(WEB, 'editors/hwp/host/page.js'))};
const settings = studioSettings({ options: {}, lock: { on: false }, hooks: { init: (w) => { window.initCalls = (window.initCalls || 0) + 1; } } });
const page = createHwpPage({ win: window, doc: document, area: document.getElementById('area'), studioUrl: new URL('studio.html?kovaLoadHost=1', location.href).href, settings, routeInput: async () => false,
  loadSession: (kind, name, o) => (window.lastSession = new PlainSession(kind, name, o)) });
window.hwp = page.api;
window.hwpPage = page;
window.changes = [];
page.api.onEditorChanged((editor, name) => window.changes.push(name));
// Replies to a studio's open request are collected here: the studio that asks is replaced.
window.replies = [];
window.collect = (port) => {
  const got = [];
  window.replies.push(got);
  port.onmessage = (e) => got.push(e.data);
};
`;

// The studio double: the real studio server with stub handlers.
const STUDIO_JS = `
import { serveStudio } from ${JSON.stringify(path.join(WEB, 'editors/hwp/protocol/studio-server.js'))};
const H = (c) => c.repeat(64);
let doc = { name: '새 문서.hwpx', bytes: new Uint8Array([0]), epoch: 1, seq: 0 };
window.studioId = Math.random().toString(36).slice(2);
frameElement?.__kovaEmbed?.init(window);
const target = { kind: 'body_paragraph', section: 0, paragraph: 0, charOffset: 0, length: 3 };
const server = serveStudio({
  window,
  handlers: {
    ready: async () => true,
    async loadFile({ data, fileName }) {
      const text = new TextDecoder().decode(data);
      if (text.includes('LIMIT')) throw new Error('section stream exceeds the byte limit');
      if (text.includes('SLOW')) await new Promise((r) => setTimeout(r, 1500));
      doc = { name: fileName, bytes: data.slice(), epoch: doc.epoch + 1, seq: 0 };
      document.getElementById('name').textContent = fileName;
      return { pageCount: 2 };
    },
    pageCount: async () => 2,
    getPageSvg: async ({ page }) => '<svg xmlns="http://www.w3.org/2000/svg"><text>' + page + '</text></svg>',
    exportHwp: async () => doc.bytes,
    getDocumentStatus: async () => ({ schemaVersion: 1, format: 'hwp', documentEpoch: doc.epoch, changeSeq: doc.seq, dirty: doc.seq > 0, pageCount: 2 }),
    async applyTextCommand({ command }) {
      const before = doc.seq;
      doc.seq += 1;
      setTimeout(() => {
        server.emitDocumentChanged({ schemaVersion: 1, reason: 'agent_apply', documentEpoch: doc.epoch, changeSeq: doc.seq, commandId: command.commandId });
        window.eventsSent = (window.eventsSent || 0) + 1;
      }, 0);
      return { schemaVersion: 1, commandId: command.commandId, operation: 'apply', documentEpoch: doc.epoch, beforeChangeSeq: before, afterChangeSeq: doc.seq,
        beforeDocumentSha256: H('a'), afterDocumentSha256: H('b'), beforeTextSha256: H('c'), afterTextSha256: H('d'), formatSha256: H('e'),
        adjacentContextSha256: H('f'), pageCountBefore: 2, pageCountAfter: 2, target: command.target };
    },
  },
});
window.studioDoc = () => ({ name: doc.name, bytes: [...doc.bytes] });
`;

const site = useSite(async (root) => {
  const out = path.join(root, 'web');
  await esbuild.build({
    stdin: undefined,
    entryPoints: { host: 'host-entry', studio: 'studio-entry' },
    bundle: true,
    format: 'esm',
    outdir: out,
    write: true,
    logLevel: 'silent',
    plugins: [
      {
        name: 'entries',
        setup(b) {
          b.onResolve({ filter: /^(host|studio)-entry$/ }, (a) => ({ path: a.path, namespace: 'entry' }));
          b.onLoad({ filter: /.*/, namespace: 'entry' }, (a) => ({ contents: a.path === 'host-entry' ? HOST_JS : STUDIO_JS, resolveDir: WEB, loader: 'js' }));
        },
      },
    ],
  });
  await writeFile(path.join(out, 'host.html'), HOST_PAGE);
  await writeFile(path.join(out, 'studio.html'), STUDIO_PAGE);
  await writeFile(path.join(out, 'index.html'), '<!doctype html><title>-</title>');
  await writeFile(path.join(out, 'outer.html'), '<!doctype html><html lang="ko"><head><meta charset="utf-8"></head><body><iframe id="product" src="host.html" style="width:700px;height:520px"></iframe></body></html>');
  return { out };
});

const bytesOf = (text) => [...Buffer.from(text)];

test('connect, load in place, call methods, staging opens replace the studio', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/host.html`);
    const first = await page.evaluate(async () => {
      const editor = await window.hwp.ready;
      return {
        legacy: editor.transport.legacy,
        chrome: editor.supports('chrome-v1'),
        loadingHidden: document.getElementById('loading').hidden,
        init: window.initCalls,
        title: editor.element.title,
        marked: editor.element.hasAttribute('data-kova-hwp-studio'),
        settings: !!editor.element.__kovaEmbed && editor.element.__kovaEmbed.storagePrefix,
      };
    });
    assert.deepEqual(first, { legacy: false, chrome: true, loadingHidden: true, init: 1, title: 'HWP 문서 편집기', marked: true, settings: 'kova-embed:hwp:studio:' });

    // In place: the same studio takes the bytes.
    const inPlace = await page.evaluate(async (bytes) => {
      const before = (await window.hwp.ready).element.contentWindow.studioId;
      const result = await window.hwp.openFile(new Uint8Array(bytes), 'a.hwp', { inPlace: true });
      const editor = await window.hwp.ready;
      const exported = [...(await editor.exportHwp())];
      const events = [];
      editor.onDocumentChanged((p) => events.push(p.changeSeq));
      const H = (c) => c.repeat(64);
      const sent = editor.element.contentWindow.eventsSent || 0;
      const receipt = await editor.applyTextCommand({
        schemaVersion: 1, commandId: 'c-1', expectedDocumentEpoch: 2, expectedChangeSeq: 0, expectedDocumentSha256: H('a'),
        target: { kind: 'body_paragraph', section: 0, paragraph: 0, charOffset: 0, length: 3 },
        expectedBeforeSha256: H('b'), expectedFormatSha256: H('c'), expectedAdjacentContextSha256: H('d'), replacement: '바뀐 글',
      });
      // Once the studio has sent its event, an answer on the same port comes after it.
      while ((editor.element.contentWindow.eventsSent || 0) === sent) await new Promise((r) => setTimeout(r, 10));
      const status = await editor.getDocumentStatus();
      return {
        result, same: editor.element.contentWindow.studioId === before, name: window.hwp.name, exported, seq: receipt.afterChangeSeq,
        events, dirty: status.dirty, svg: await editor.getPageSvg(1),
      };
    }, bytesOf('first'));
    assert.deepEqual(inPlace.result, { pageCount: 2 });
    assert.equal(inPlace.same, true);
    assert.equal(inPlace.name, 'a.hwp');
    assert.deepEqual(inPlace.exported, bytesOf('first'));
    assert.equal(inPlace.seq, 1);
    // The receipt already remembered change 1, so its own event is not newer.
    assert.deepEqual(inPlace.events, []);
    assert.equal(inPlace.dirty, true);
    assert.match(inPlace.svg, /<text>1<\/text>/);

    // Staging: a second studio replaces the first once it holds the document.
    const staged = await page.evaluate(async (bytes) => {
      const old = await window.hwp.ready;
      const oldId = old.element.contentWindow.studioId;
      const result = await window.hwp.openFile(new Blob([new Uint8Array(bytes)]), 'b.hwpx');
      const now = await window.hwp.ready;
      const box = document.getElementById('editor');
      return {
        result,
        replaced: now !== old && now.element.contentWindow.studioId !== oldId,
        oldGone: !old.element.isConnected,
        frames: document.querySelectorAll('iframe[data-kova-hwp-studio]').length,
        inEditor: box.contains(now.element),
        visible: getComputedStyle(box).visibility,
        name: window.hwp.name,
        changes: [...window.changes],
        doc: now.element.contentWindow.studioDoc(),
      };
    }, bytesOf('second'));
    assert.deepEqual(staged.result, { pageCount: 2 });
    assert.equal(staged.replaced, true);
    assert.equal(staged.oldGone, true);
    assert.equal(staged.frames, 1);
    assert.equal(staged.inEditor, true);
    assert.equal(staged.visible, 'visible');
    assert.equal(staged.name, 'b.hwpx');
    assert.deepEqual(staged.changes, ['b.hwpx']);
    assert.deepEqual(staged.doc, { name: 'b.hwpx', bytes: bytesOf('second') });

    // A failing staging open leaves the active studio and its document as they were; the engine's
    // byte-limit refusal is explained. A second open while one runs is refused at once.
    const failed = await page.evaluate(async ([limit, slow]) => {
      const active = await window.hwp.ready;
      const error = await window.hwp.openFile(new Uint8Array(limit), 'c.hwp').then(() => null, (e) => e.message);
      const slowOpen = window.hwp.openFile(new Uint8Array(slow), 's.hwp');
      const busy = await window.hwp.openFile(new Uint8Array(limit), 'd.hwp').then(() => null, (e) => e.message);
      await slowOpen;
      return {
        error,
        busy,
        kept: true,
        frames: document.querySelectorAll('iframe[data-kova-hwp-studio]').length,
        staging: document.querySelectorAll('[data-kova-hwp-staging]').length,
        replacedBySlow: (await window.hwp.ready) !== active,
        name: window.hwp.name,
      };
    }, [bytesOf('LIMIT'), bytesOf('SLOW')]);
    assert.match(failed.error, /^이 문서는 한글 문서 엔진이 한 번에 풀어 읽을 수 있는 크기를 넘어/);
    assert.match(failed.error, /\(엔진 메시지: section stream exceeds the byte limit\)$/);
    assert.equal(failed.busy, '다른 한글 문서를 여는 중입니다.');
    assert.equal(failed.frames, 1);
    assert.equal(failed.staging, 0);
    assert.equal(failed.replacedBySlow, true);
    assert.equal(failed.name, 's.hwp');

    // Cancelling a staging open keeps the studio and its document.
    const cancelled = await page.evaluate(async (slow) => {
      const active = await window.hwp.ready;
      const open = window.hwp.openFile(new Uint8Array(slow), 'late.hwp');
      // Cancelled while its studio loads, once the open has its session.
      while (window.lastSession?.name !== 'late.hwp') await new Promise((r) => setTimeout(r, 10));
      window.lastSession.cancel();
      const error = await open.then(() => null, (e) => e.name);
      return {
        error,
        same: (await window.hwp.ready) === active && active.element.isConnected,
        staging: document.querySelectorAll('[data-kova-hwp-staging]').length,
        frames: document.querySelectorAll('iframe[data-kova-hwp-studio]').length,
        name: window.hwp.name,
        doc: active.element.contentWindow.studioDoc().name,
        pages: await active.pageCount(),
      };
    }, bytesOf('SLOW'));
    assert.deepEqual(cancelled, { error: 'AbortError', same: true, staging: 0, frames: 1, name: 's.hwp', doc: 's.hwp', pages: 2 });
  });
});

test('a file opened inside the studio reaches the host and replaces the studio', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/host.html`);
    await page.evaluate(() => window.hwp.ready);
    const frame = await (await page.$('iframe[data-kova-hwp-studio]')).contentFrame();
    const ask = (name, file) =>
      frame.evaluate(
        ([n, text]) => {
          const { port1, port2 } = new parent.MessageChannel();
          parent.collect(port1);
          const f = text === null ? 'not a file' : new File([new TextEncoder().encode(text)], n);
          parent.postMessage({ type: 'kova-hwp-open-file', name: n, file: f }, location.origin, [port2]);
        },
        [name, file],
      );
    await ask('x.hwp', null);
    await page.waitForFunction(() => window.replies[0]?.length > 0);
    await ask('보고서.hwp', 'inside');
    await page.waitForFunction(() => window.replies[1]?.some((r) => 'ok' in r));
    const result = await page.evaluate(async () => ({
      replies: window.replies,
      name: window.hwp.name,
      doc: (await window.hwp.ready).element.contentWindow.studioDoc(),
    }));
    assert.deepEqual(result.replies[0], [{ ok: false, error: '열 수 있는 문서 파일이 필요합니다.' }]);
    assert.deepEqual(result.replies[1], [{ ok: true, pageCount: 2 }], 'no progress messages for the studio');
    assert.equal(result.name, '보고서.hwp');
    assert.deepEqual(result.doc, { name: '보고서.hwp', bytes: bytesOf('inside') });
  });
});

test('another product hands over an HWP file: progress on the port, then the answer', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/outer.html`);
    const inner = await (await page.waitForSelector('#product')).contentFrame();
    await inner.waitForFunction(() => window.hwp !== undefined);
    await inner.evaluate(() => window.hwp.ready);
    const replies = await page.evaluate(async () => {
      const product = document.getElementById('product').contentWindow;
      const ask = (msg) =>
        new Promise((resolve) => {
          const { port1, port2 } = new MessageChannel();
          const got = [];
          port1.onmessage = (e) => {
            got.push(e.data);
            if ('ok' in e.data) resolve(got);
          };
          product.postMessage(msg, location.origin, [port2]);
        });
      const bytes = new TextEncoder().encode('handed over').buffer;
      return {
        wrongName: await ask({ type: 'kova-office-open-hwp', name: 'e.docx', bytes }),
        noFile: await ask({ type: 'kova-office-open-hwp', name: 'e.hwp' }),
        good: await ask({ type: 'kova-office-open-hwp', name: 'e.hwpx', bytes }),
      };
    });
    const refusal = [{ ok: false, error: '열 수 있는 문서 파일이 필요합니다.' }];
    assert.deepEqual(replies.wrongName, refusal);
    assert.deepEqual(replies.noFile, refusal);
    assert.deepEqual(replies.good, [{ progress: '한글 문서를 여는 중…' }, { progress: '한글 문서를 분석하는 중…' }, { ok: true, pageCount: 2 }]);
    const opened = await inner.evaluate(async () => ({ name: window.hwp.name, doc: (await window.hwp.ready).element.contentWindow.studioDoc() }));
    assert.deepEqual(opened, { name: 'e.hwpx', doc: { name: 'e.hwpx', bytes: bytesOf('handed over') } });
  });
});

