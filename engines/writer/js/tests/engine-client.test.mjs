// EngineClient against a scripted worker: start-up, time-outs, replies, destroy, fonts.
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { EngineClient, ENGINE_CLOSED, REQUEST_TIMEOUT, STARTUP_SLOW, WORKER_NAME, resetSharedModuleForTests } from '../engine-client.js';
import { PREVIEW_ONLY_WARNING, FONT_LOAD_WARNING } from '../font-context.js';
import { fakeFonts, sfnt } from './helpers.mjs';

// A worker whose replies the test writes.
class ScriptedWorker {
  constructor(url, options) {
    this.url = url;
    this.options = options;
    this.sent = [];
    this.terminated = false;
    this.rejectModules = false;
  }
  postMessage(message, transfer = []) {
    if (this.rejectModules && message.bytes instanceof FakeModule) throw new Error('DataCloneError');
    this.sent.push({ message, transfer });
    if (this.onSend) this.onSend(message);
  }
  reply(data) { this.onmessage({ data }); }
  terminate() { this.terminated = true; }
}
class FakeModule {}

function client(options = {}) {
  resetSharedModuleForTests();
  let worker;
  const c = new EngineClient({
    workerSource: 'worker text',
    createWorker: (url, opts) => (worker = new ScriptedWorker(url, opts)),
    compileAsset: async () => new FakeModule(),
    fetchAsset: async () => new ArrayBuffer(16),
    ...options,
  });
  return { c, worker };
}

const tick = () => new Promise((r) => setImmediate(r));

test('start-up: worker name, module hand-over, ready, blob URL revoked', async () => {
  const revoked = [];
  const realRevoke = URL.revokeObjectURL;
  URL.revokeObjectURL = (u) => { revoked.push(u); realRevoke.call(URL, u); };
  try {
    const { c, worker } = client();
    assert.equal(worker.options.name, WORKER_NAME);
    await tick();
    assert.equal(worker.sent[0].message.type, 'initialize-embedded-engine');
    assert.ok(worker.sent[0].message.bytes instanceof FakeModule);
    assert.deepEqual(revoked, []);
    worker.reply({ type: 'ready', version: '0.13.0' });
    assert.equal(await c.ready, '0.13.0');
    assert.deepEqual(revoked, [worker.url]);
    c.destroy();
  } finally {
    URL.revokeObjectURL = realRevoke;
  }
});

test('a module the worker cannot take is replaced by the transferred bytes', async () => {
  resetSharedModuleForTests();
  let worker;
  const c = new EngineClient({
    workerSource: '',
    createWorker: (url, opts) => { worker = new ScriptedWorker(url, opts); worker.rejectModules = true; return worker; },
    compileAsset: async () => new FakeModule(),
    fetchAsset: async () => new ArrayBuffer(16),
  });
  for (let i = 0; i < 5; i++) await tick();
  assert.ok(worker.sent[0].message.bytes instanceof ArrayBuffer);
  assert.deepEqual(worker.sent[0].transfer, [worker.sent[0].message.bytes]);
  c.destroy();
});

test('a corrupt built-in engine throws while constructing; the page element comes first', () => {
  assert.throws(() => client({ builtinBase64: 'not base64 !!' }));
  assert.throws(() => client({ builtinBase64: btoa('not wasm at all') }), /손상/);
  const doc = { getElementById: (id) => (id === 'embedded-wasm' ? { textContent: btoa('\0asm\x01\0\0\0') } : null) };
  const { c } = client({ document: doc, builtinBase64: 'garbage' });
  c.destroy();
});

test('start-up failures reject ready and every waiting request', async (t) => {
  for (const [fail, message] of [
    [(w) => w.reply({ type: 'fatal', error: '내장 WASM 엔진 초기화 실패' }), '내장 WASM 엔진 초기화 실패'],
    [(w) => w.onerror({ message: 'SyntaxError: bad script' }), 'SyntaxError: bad script'],
  ]) {
    const { c, worker } = client();
    const waiting = c.request('new');
    fail(worker);
    await assert.rejects(c.ready, { message });
    await assert.rejects(waiting, { message });
    c.destroy();
  }
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const { c } = client();
  const waiting = c.request('plan', { blocks: [] });
  mock.timers.tick(119999);
  await tick();
  mock.timers.tick(1);
  await assert.rejects(c.ready, { message: STARTUP_SLOW });
  await assert.rejects(waiting, { message: STARTUP_SLOW });
  c.destroy();
});

test('replies by id: results, refusals with code and plan, time-outs, late replies', async () => {
  const { c, worker } = client();
  worker.reply({ type: 'ready', version: 'v' });
  worker.onSend = (m) => {
    if (m.action === 'plan') worker.reply({ id: m.id, ok: true, plan: { mode: 'precision', changedTextNodes: 1 } });
    if (m.action === 'save') worker.reply({ id: m.id, ok: false, error: '일반 DOCX 내보내기를 명시적으로 선택해 주세요.', code: 'GENERAL_EXPORT_REQUIRED', plan: { mode: 'general' } });
    if (m.action === 'original') worker.reply({ id: m.id, ok: true, bytes: new ArrayBuffer(3), report: null });
    if (m.action === 'allowEdit') worker.reply({ id: m.id, ok: true, model: { blocks: [] }, embeddedFonts: [] });
  };
  assert.deepEqual(await c.plan({ blocks: [] }), { mode: 'precision', changedTextNodes: 1 });
  await assert.rejects(c.save({ blocks: [] }), (err) => err.code === 'GENERAL_EXPORT_REQUIRED' && err.plan.mode === 'general');
  const sentSave = worker.sent.find((s) => s.message.action === 'save').message;
  assert.deepEqual(sentSave.payload, { model: { blocks: [] }, mode: 'auto', fonts: [] });
  assert.equal((await c.original()).byteLength, 3);
  assert.deepEqual(await c.allowEdit(), { model: { blocks: [] }, reasons: [] });
  worker.onSend = null;
  const slow = c.request('new', undefined, { timeoutMs: 20 });
  await assert.rejects(slow, { message: REQUEST_TIMEOUT });
  const lateId = worker.sent.at(-1).message.id;
  worker.reply({ id: lateId, ok: true, model: {} });  // dropped
  const ids = worker.sent.filter((s) => s.message.id).map((s) => s.message.id);
  assert.deepEqual(ids, [...new Set(ids)].sort((a, b) => a - b), 'ids are unique and rising');
  c.destroy();
});

test('open copies the bytes, transfers the copy and prepares embedded fonts', async () => {
  const env = fakeFonts();
  let resets = 0;
  const { c, worker } = client({ fonts: { ...env, onMetricsReset: () => resets++ } });
  worker.reply({ type: 'ready', version: 'v' });
  const face = sfnt({ head: new Uint8Array(54) });
  worker.onSend = (m) => {
    if (m.action === 'open') {
      worker.reply({ id: m.id, ok: true, model: { blocks: [], warnings: ['x'], fontAlternates: [] }, embeddedFonts: [
        { bytes: face, family: 'Preview Only', weight: '400', style: 'normal', editable: false, subsetted: true, altName: '' },
        { bytes: new Uint8Array(4), family: 'Tiny', weight: '400', style: 'normal', editable: true },
      ] });
    }
  };
  const source = new Uint8Array([9, 8, 7, 6]);
  const view = source.subarray(1, 3);
  const model = await c.open(view);
  const sent = worker.sent.find((s) => s.message.action === 'open');
  assert.deepEqual([...new Uint8Array(sent.message.payload)], [8, 7]);
  assert.deepEqual(sent.transfer, [sent.message.payload]);
  assert.equal(source.byteLength, 4, 'the caller keeps its bytes');
  assert.deepEqual(model.warnings, ['x', FONT_LOAD_WARNING, PREVIEW_ONLY_WARNING]);
  assert.equal(resets, 1);
  assert.equal(c.fonts.info().length, 1);
  assert.equal(c.fonts.family('Preview Only', false), `KovaWriterEmbedded-${c.fonts.number}-1`);
  assert.equal(env.added.size, 1);
  worker.onSend = (m) => worker.reply({ id: m.id, ok: true, model: { blocks: [] }, embeddedFonts: [] });
  await c.newDocument();
  assert.equal(env.added.size, 0, 'a new document drops the previous fonts');
  assert.deepEqual(c.fonts.info(), []);
  c.destroy();
});

test('destroy: idempotent, rejects pending work and later requests, ends the worker', async () => {
  const { c, worker } = client();
  const starting = c.ready;
  const waiting = c.request('new');
  c.destroy();
  c.destroy();
  await assert.rejects(starting, { message: ENGINE_CLOSED });
  await assert.rejects(waiting, { message: ENGINE_CLOSED });
  await assert.rejects(c.request('new'), { message: ENGINE_CLOSED });
  assert.ok(worker.terminated);

  const second = client();
  second.worker.reply({ type: 'ready', version: 'v' });
  const pending = second.c.request('plan', {});
  await tick();
  second.c.destroy();
  await assert.rejects(pending, { message: ENGINE_CLOSED });
});
