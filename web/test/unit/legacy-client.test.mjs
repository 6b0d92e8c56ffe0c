// The legacy converter client against stub workers in real worker threads: admission, the
// serial chain, time-outs, fatal messages, crashes and resets at every stage.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { KovaLegacyClient, TIMED_OUT } from '../../kit/legacy/client.js';
import { STUB, STUB_WORKER, bytesOf } from '../support/legacy-stub.mjs';
import { installWebWorker, liveWorkers } from '../support/web-worker.mjs';

const MiB = 1_048_576;
const WASM = new Uint8Array([0, 0x61, 0x73, 0x6d]);
const client = (options = {}) => new KovaLegacyClient({ workerSource: STUB_WORKER, wasmBytes: WASM, ...options });
const text = (bytes) => new TextDecoder().decode(bytes);

let uninstall;
before(() => {
  uninstall = installWebWorker();
});
after(() => uninstall());

test('construction checks its options', () => {
  const bad = [
    [{ workerSource: '' }, TypeError],
    [{ workerSource: 1 }, TypeError],
    [{ wasmBytes: WASM.buffer }, TypeError],
    [{ timeoutMs: 0 }, RangeError],
    [{ timeoutMs: 2_147_483_648 }, RangeError],
    [{ maxQueuedBytes: 1.5 }, RangeError],
    [{ maxQueuedJobs: -1 }, RangeError],
  ];
  for (const [options, type] of bad) assert.throws(() => client(options), type, JSON.stringify(options));
  const c = client({ timeoutMs: 2_147_483_647 });
  assert.deepEqual([c.timeoutMs, c.maxQueuedBytes, c.maxQueuedJobs], [2_147_483_647, 256 * MiB, 32]);
});

test('arguments are refused before anything is queued', async () => {
  const c = client();
  const cases = [
    [c.convert(new Uint8Array(64 * MiB + 1)), { name: 'RangeError', message: '파일은 64 MiB 이하여야 합니다.' }],
    [c.convert([1, 2]), { name: 'TypeError', message: 'input must be Uint8Array' }],
    [c.recoveryBundle(new Uint8Array(1), 'x'), { name: 'TypeError', message: 'original/output must be Uint8Array' }],
    [c.recoveryBundle(new Uint8Array(64 * MiB + 1), new Uint8Array(0)), { name: 'RangeError', message: '복구 파일 크기 한도를 초과했습니다.' }],
    [c.recoveryBundle(new Uint8Array(0), new Uint8Array(160 * MiB + 1)), { name: 'RangeError', message: '복구 파일 크기 한도를 초과했습니다.' }],
  ];
  for (const [promise, want] of cases) await assert.rejects(promise, want);
  assert.deepEqual(c.budget, { bytes: 0, jobs: 0 });
  assert.equal(c.worker, null, 'no worker was started');
});

describe('with a working converter', () => {
  test('one start per epoch; answers, defaults and the caller keeps its input', async () => {
    const c = client();
    const start = c.init();
    assert.equal(c.init(), start);
    await start;
    const input = bytesOf('hello');
    const answer = await c.convert(input);
    assert.equal(text(answer.bytes), 'hello');
    assert.deepEqual(answer.report.options, { mode: 'strict', filename: 'input' });
    assert.equal(text(input), 'hello', 'the caller\u2019s array is neither detached nor changed');
    const second = await c.convert(bytesOf('again'), { mode: 'best-effort', filename: '보고서.doc' });
    assert.deepEqual(second.report.options, { mode: 'best-effort', filename: '보고서.doc' });
    assert.equal(second.worker, answer.worker, 'the same worker serves the epoch');
    const refused = await c.convert(bytesOf(STUB.ERROR));
    assert.equal(refused.error, 'malformed or unsupported input', 'a converter error is an answer, not a rejection');
    const bundle = await c.recoveryBundle(bytesOf('ab'), bytesOf('cd'), { status: 'ok' });
    assert.equal(text(bundle), 'abcd');
    assert.deepEqual(c.budget, { bytes: 0, jobs: 0 });
    c.reset();
    assert.equal(c.worker, null);
  });

  test('admission stops at the job count and the byte budget', async () => {
    const c = client({ maxQueuedJobs: 2, maxQueuedBytes: 10 });
    const first = c.convert(bytesOf(STUB.DELAY, 5));
    const second = c.convert(bytesOf(STUB.DELAY, 1));
    assert.deepEqual(c.budget, { bytes: 4, jobs: 2 });
    await assert.rejects(c.convert(bytesOf('x')), { name: 'RangeError', message: '대기 작업의 개수 또는 메모리 한도를 초과했습니다.' });
    const order = [];
    await Promise.all([first.then(() => order.push('first')), second.then(() => order.push('second'))]);
    assert.deepEqual(order, ['first', 'second'], 'jobs run one after another');
    const big = c.convert(bytesOf(STUB.DELAY, 10, '------'));
    await assert.rejects(c.convert(bytesOf('abc')), RangeError, 'eight of ten bytes are taken');
    const fits = c.convert(bytesOf('ab'));
    await Promise.all([big, fits]);
    assert.deepEqual(c.budget, { bytes: 0, jobs: 0 });
    c.reset();
  });

  test('a failed job does not break the chain', async () => {
    const c = client();
    await assert.rejects(c.recoveryBundle(bytesOf('a'), bytesOf('b'), { toJSON: () => { throw new Error('no JSON'); } }), /no JSON/);
    assert.deepEqual(c.budget, { bytes: 0, jobs: 0 }, 'a report that cannot be copied is refused before admission');
    const failed = c.recoveryBundle(bytesOf(STUB.ERROR), bytesOf('b'), {});
    const next = c.convert(bytesOf('fine'));
    await assert.rejects(failed, { message: 'no bundle' });
    assert.equal(text((await next).bytes), 'fine');
    c.reset();
  });
});

describe('failures reset the client', () => {
  test('a time-out rejects the job and its queue; the next job gets a fresh worker', async () => {
    // Long enough for a worker to start on a busy machine, short enough to wait out once.
    const c = client({ timeoutMs: 4_000 });
    const { worker: firstWorker } = await c.convert(bytesOf('warm'));
    const generation = c.generation;
    const stuck = c.convert(bytesOf(STUB.HANG));
    const queued = c.convert(bytesOf('queued'));
    await assert.rejects(stuck, { message: TIMED_OUT });
    await assert.rejects(queued, { message: TIMED_OUT });
    assert.equal(c.generation, generation + 1);
    assert.deepEqual(c.budget, { bytes: 0, jobs: 0 });
    const fresh = await c.convert(bytesOf('later'));
    assert.equal(text(fresh.bytes), 'later');
    assert.notEqual(fresh.worker, firstWorker);
    c.reset();
  });

  test('a fatal message or a crash rejects everything pending with its message', async () => {
    for (const [input, message] of [[STUB.FATAL, 'converter ended'], [STUB.CRASH, /worker crashed/]]) {
      const c = client();
      const failing = c.convert(bytesOf(input));
      const behind = c.convert(bytesOf('behind'));
      await assert.rejects(failing, { message });
      await assert.rejects(behind, { message });
      assert.equal(c.worker, null);
      assert.equal(text((await c.convert(bytesOf('ok'))).bytes), 'ok');
      c.reset();
    }
  });

  test('a failed start resets and is rethrown to every job', async () => {
    const c = new KovaLegacyClient({ workerSource: STUB_WORKER, wasmBytes: bytesOf(STUB.ERROR) });
    const job = c.convert(bytesOf('a'));
    await assert.rejects(c.init(), { message: 'bad module' });
    await assert.rejects(job, { message: 'bad module' });
    assert.equal(c.ready, null);
  });

  test('reset during init rejects the start; the next start is not disturbed by it', async () => {
    const c = new KovaLegacyClient({ workerSource: STUB_WORKER, wasmBytes: bytesOf(STUB.DELAY, 20) });
    const first = c.init();
    const job = c.convert(bytesOf('queued'));
    c.reset();
    const second = c.init();
    await assert.rejects(first, { name: 'AbortError', message: '사용자가 작업을 중단했습니다.' });
    await assert.rejects(job, { name: 'AbortError' });
    await second;
    assert.equal(c.ready, second);
    assert.equal(text((await c.convert(bytesOf('after'))).bytes), 'after');
    c.reset(new Error('done'));
  });

  test('reset ends the worker', async () => {
    const c = client();
    await c.init();
    assert.ok(liveWorkers() >= 1);
    c.reset();
    for (let i = 0; i < 100 && liveWorkers() > 0; i++) await new Promise((r) => setTimeout(r, 10));
    assert.equal(liveWorkers(), 0);
  });
});
