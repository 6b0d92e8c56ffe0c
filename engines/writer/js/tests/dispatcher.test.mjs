// The worker dispatcher with a stand-in engine: ordering, media references, refusals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import vm from 'node:vm';

const SOURCE = readFileSync(new URL('../dispatcher.js', import.meta.url), 'utf8');
const sha = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

// Runs the dispatcher in a fresh context with a fake engine factory.
function load({ engine, secure = true, factory } = {}) {
  const posted = [];
  const ctx = {
    // Copies into this realm, as a real worker boundary would.
    postMessage: (m) => posted.push(structuredClone(m)),
    TextEncoder, Promise, Map, Set, JSON, Uint8Array, Uint32Array, DataView, ArrayBuffer, Object, String, Array, Math,
    WebAssembly: { Module: class {}, instantiate: async () => ({ instance: {}, module: {} }) },
    crypto: secure ? globalThis.crypto : undefined,
    isSecureContext: secure,
  };
  ctx.self = ctx;
  ctx.KovaWriterEngine = factory ?? (async (moduleArg) => {
    await moduleArg.instantiateWasm({}, () => {});
    if (engine) ctx.KovaWasm = engine;
    return {};
  });
  vm.createContext(ctx);
  vm.runInContext(SOURCE, ctx);
  const send = (data) => ctx.onmessage({ data });
  // Waits until `count` messages were posted (digests finish on another thread).
  const settle = async (count) => {
    const end = Date.now() + 5000;
    while (posted.length < count && Date.now() < end) await new Promise((r) => setTimeout(r, 2));
    for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
  };
  return { ctx, posted, send, settle };
}

const IMG = 'data:image/png;base64,AAAA';
function fakeEngine(log) {
  return {
    version: '9.9.9',
    newDocument: () => { log.push('new'); return { ok: true, model: JSON.stringify({ blocks: [{ runs: [{ type: 'image', src: IMG, preview: IMG }] }] }) }; },
    open: (bytes) => { log.push(`open:${bytes.length}`); return { ok: true, model: '{"blocks":[]}', embeddedFonts: [{ bytes: new Uint8Array(40), family: 'F' }], reasons: '["r"]' }; },
    planSave: (text) => { log.push(`plan:${text}`); return { ok: true, plan: '{"mode":"original"}' }; },
    save: (text, mode, fonts) => { log.push(`save:${mode}:${fonts.length}:${text}`); return { ok: false, error: '일반 DOCX 내보내기를 명시적으로 선택해 주세요.', code: 'GENERAL_EXPORT_REQUIRED', plan: '{"mode":"general"}' }; },
    original: () => ({ ok: true, data: new Uint8Array([1, 2, 3]) }),
    allowEdit: () => { throw new Error('boom'); },
  };
}

test('requests before start-up, start-up, strict order and every reply shape', async () => {
  const log = [];
  const { posted, send, settle } = load({ engine: fakeEngine(log) });
  send({ id: 1, action: 'new' });
  await settle(1);
  assert.deepEqual(posted.shift(), { id: 1, ok: false, error: 'WASM 엔진이 준비되지 않았습니다.' });
  send({ type: 'initialize-embedded-engine', bytes: new ArrayBuffer(8) });
  send({ type: 'initialize-embedded-engine', bytes: new ArrayBuffer(8) });
  send({ id: 2, action: 'new' });
  send({ id: 3, action: 'plan', payload: { blocks: [{ runs: [{ type: 'image', src: IMG }, { type: 'image', src: 'data:image/png;base64,NEW' }] }] } });
  send({ id: 4, action: 'open', payload: new Uint8Array(5).buffer });
  send({ id: 5, action: 'save', payload: { model: { blocks: [] } } });
  send({ id: 6, action: 'original' });
  send({ id: 7, action: 'allowEdit' });
  send({ id: 8, action: 'frobnicate' });
  await settle(8);
  assert.deepEqual(posted.shift(), { type: 'ready', version: '9.9.9' });
  const byId = Object.fromEntries(posted.map((m) => [m.id, m]));
  assert.deepEqual(posted.map((m) => m.id), [2, 3, 4, 5, 6, 7, 8]);
  assert.deepEqual(byId[2].model.blocks[0].runs[0], { type: 'image', src: IMG, preview: IMG });
  assert.deepEqual(byId[2].embeddedFonts, []);
  // The image the engine delivered goes back as its reference; a new one as it is.
  const ref = `kova-source-media:sha256:${sha(IMG)}`;
  assert.equal(log[1], `plan:${JSON.stringify({ blocks: [{ runs: [{ type: 'image', src: ref }, { type: 'image', src: 'data:image/png;base64,NEW' }] }] })}`);
  assert.deepEqual(byId[3], { id: 3, ok: true, plan: { mode: 'original' } });
  assert.equal(log[2], 'open:5');
  assert.equal(byId[4].reasons[0], 'r');
  assert.equal(byId[4].embeddedFonts[0].family, 'F');
  assert.equal(log[3], 'save:auto:0:{"blocks":[]}');
  assert.deepEqual(byId[5], { id: 5, ok: false, error: '일반 DOCX 내보내기를 명시적으로 선택해 주세요.', code: 'GENERAL_EXPORT_REQUIRED', plan: { mode: 'general' } });
  assert.deepEqual([...new Uint8Array(byId[6].bytes)], [1, 2, 3]);
  assert.equal(byId[6].report, null);
  assert.deepEqual(byId[7], { id: 7, ok: false, error: 'boom' });
  assert.deepEqual(byId[8], { id: 8, ok: false, error: '알 수 없는 엔진 명령입니다.' });
});

test('the media index follows the last model; the fallback digest matches the platform one', async () => {
  for (const secure of [true, false]) {
    const log = [];
    const engine = fakeEngine(log);
    const { posted, send, settle } = load({ engine, secure });
    send({ type: 'initialize-embedded-engine', bytes: new ArrayBuffer(8) });
    send({ id: 1, action: 'new' });
    send({ id: 2, action: 'open', payload: new ArrayBuffer(1) });
    send({ id: 3, action: 'plan', payload: { blocks: [{ runs: [{ src: IMG }] }] } });
    await settle(4);
    assert.equal(posted.length, 4);
    // After the second model the old image is no longer the engine's: it travels in full.
    assert.equal(log.at(-1), `plan:${JSON.stringify({ blocks: [{ runs: [{ src: IMG }] }] })}`);
  }
  const { ctx } = load({});
  const own = ctx.__kovaWriterDispatcher.sha256;
  for (const n of [0, 1, 55, 56, 63, 64, 65, 1000, 100000]) {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 7 + n) & 0xff);
    assert.equal(own(bytes), createHash('sha256').update(bytes).digest('hex'), `length ${n}`);
  }
});

test('a start-up without the engine global, or a failing program, is fatal', async () => {
  const missing = load({});
  missing.send({ type: 'initialize-embedded-engine', bytes: new ArrayBuffer(8) });
  await missing.settle(1);
  assert.deepEqual(missing.posted, [{ type: 'fatal', error: '내장 WASM 엔진 초기화 실패' }]);
  const failing = load({ factory: async () => { throw new Error('RuntimeError: unreachable'); } });
  failing.send({ type: 'initialize-embedded-engine', bytes: new ArrayBuffer(8) });
  await failing.settle(1);
  assert.deepEqual(failing.posted, [{ type: 'fatal', error: 'RuntimeError: unreachable' }]);
});
