// The page side of the PDF editor without a browser: the worker client's failures and time-outs,
// and the automation tools' argument checks, revision fence and signed-document rule.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { STOPPED, TIMEOUT, createClient } from '../../editors/pdf/host/client.js';
import { SIGNED, NO_DOC, makeTools, toRect } from '../../editors/pdf/host/tools.js';

function fakeWorker() {
  const sent = [];
  const w = {
    sent,
    terminated: false,
    postMessage(msg, transfer) {
      sent.push({ msg, transfer });
    },
    terminate() {
      w.terminated = true;
    },
    reply: (data) => w.onmessage({ data }),
  };
  return w;
}
function fakeTimers() {
  const due = new Map();
  let n = 0;
  return {
    setTimeout: (fn) => (due.set(++n, fn), n),
    clearTimeout: (id) => due.delete(id),
    fireAll: () => [...due.values()].forEach((fn) => fn()),
    get count() {
      return due.size;
    },
  };
}

describe('worker client', () => {
  test('results by id, errors with code and handed-back bytes, progress, time-out', async () => {
    const w = fakeWorker();
    const timers = fakeTimers();
    const progress = [];
    const c = createClient(w, { timers, onProgress: (t) => progress.push(t) });
    const a = c.request('info');
    const buf = new ArrayBuffer(4);
    const b = c.request('open', { bytes: buf, returnBytes: true }, [buf]);
    assert.deepEqual(w.sent.map((s) => [s.msg.id, s.msg.method]), [[1, 'info'], [2, 'open']]);
    assert.deepEqual(w.sent[1].transfer, [buf]);
    w.reply({ progress: '보안 삭제 사본 생성 1/2' });
    w.reply({ id: 2, error: { message: 'password', code: 4 }, bytes: buf });
    w.reply({ id: 1, result: { pageCount: 1 } });
    assert.deepEqual(await a, { pageCount: 1 });
    await assert.rejects(b, (e) => e.code === 4 && e.bytes === buf);
    assert.deepEqual(progress, ['보안 삭제 사본 생성 1/2']);
    assert.equal(timers.count, 0, 'settled requests leave no timer');
    const slow = c.request('render');
    timers.fireAll();
    await assert.rejects(slow, { message: TIMEOUT });
    assert.equal(c.pending, 0);
  });

  test('a worker fault or a broken queue fails everything pending and later requests; destroy terminates', async () => {
    const w = fakeWorker();
    const c = createClient(w, { timers: fakeTimers() });
    const a = c.request('render');
    w.onerror({ preventDefault() {} });
    await assert.rejects(a, { message: STOPPED });
    await assert.rejects(c.request('info'), { message: STOPPED });

    const w2 = fakeWorker();
    const c2 = createClient(w2, { timers: fakeTimers() });
    const p = c2.request('save');
    w2.reply({ fatal: 'queue broke' });
    await assert.rejects(p, { message: 'queue broke' });

    const w3 = fakeWorker();
    const c3 = createClient(w3, { timers: fakeTimers() });
    const q = c3.request('save');
    c3.destroy('gone');
    await assert.rejects(q, { message: 'gone' });
    assert.equal(w3.terminated, true);
  });
});

describe('automation tools', () => {
  function fakeApi(info) {
    const calls = [];
    return {
      calls,
      info,
      page: 0,
      busy: false,
      goTo(i) {
        this.page = i;
      },
      async call(method, args) {
        calls.push([method, args]);
        if (method === 'search') {
          const hits = [{ pageIndex: 1, rects: [toRect({ x: 1, y: 2, width: 3, height: 4 })], text: 'kiwi' }];
          return args.withTotal ? { hits, total: hits.length } : hits;
        }
        return { ...info, revision: info.revision + 1 };
      },
      async edit(method, args) {
        calls.push([method, args]);
        return { ...info, revision: info.revision + 1, dirty: true };
      },
      apply() {},
      async step(method) {
        calls.push([method, {}]);
        return { ...info, revision: info.revision - 1 };
      },
    };
  }
  const doc = (over = {}) => ({ name: 'a.pdf', revision: 3, pageCount: 2, readOnly: false, pages: [{ index: 0 }, { index: 1 }], ...over });

  test('pdf.command converts pages and rectangles, fences the revision and names its targets', async () => {
    const api = fakeApi(doc());
    const tools = makeTools(api);
    const out = await tools['pdf.command'].run({
      method: 'annotate',
      expectedRevision: 3,
      args: { page: 1, annotation: { type: 'text', rect: { x: 1, y: 2, width: 10, height: 10 } } },
    });
    assert.deepEqual(api.calls[0], ['annotate', { pageIndex: 1, annotation: { type: 'text', rect: toRect({ x: 1, y: 2, width: 10, height: 10 }) } }]);
    assert.deepEqual(out, { product: 'pdf', revision: 4, pageCount: 2, dirty: true, method: 'annotate', targets: [{ kind: 'page', page: 1, label: '2쪽' }] });

    await assert.rejects(tools['pdf.command'].run({ method: 'structure', expectedRevision: 2, args: { pageIndex: 0, action: 'rotate' } }), (e) => e.code === -32030 && e.data.revision === 3);
    await assert.rejects(tools['pdf.command'].run({ method: 'annotate', args: { page: 2 } }), (e) => e.code === -32602 && /0 부터 1 사이/.test(e.message));
    await assert.rejects(tools['pdf.command'].run({ method: 'secureRedact' }), (e) => e.code === -32602);
    await assert.rejects(tools['pdf.redact'].run({ regions: [] }), (e) => e.code === -32602);
    assert.equal(api.calls.length, 1, 'nothing ran for a refused call');
  });

  test('a signed document refuses edits with −32040 but lets signedCopy, unlock, undo and redo through', async () => {
    const api = fakeApi(doc({ readOnly: true }));
    const tools = makeTools(api);
    await assert.rejects(tools['pdf.command'].run({ method: 'annotate', args: { pageIndex: 0 } }), (e) => e.code === -32040 && e.message === SIGNED);
    for (const method of ['signedCopy', 'unlock', 'undo', 'redo']) await tools['pdf.command'].run({ method, args: {} });
    assert.deepEqual(api.calls.map((c) => c[0]), ['signedCopy', 'unlock', 'undo', 'redo']);
  });

  test('no document, page navigation and search results', async () => {
    await assert.rejects(makeTools(fakeApi(null))['pdf.search'].run({ query: 'x' }), (e) => e.code === -32000 && e.message === NO_DOC);
    const api = fakeApi(doc());
    const tools = makeTools(api);
    assert.deepEqual(await tools['view.goToPage'].run({ index: 5 }), { ok: false, page: 0, pageCount: 2 });
    assert.deepEqual(await tools['view.goToPage'].run({ index: 1 }), { ok: true, page: 1, pageCount: 2 });
    const found = await tools['pdf.search'].run({ query: 'kiwi' });
    assert.deepEqual(found, { query: 'kiwi', count: 1, results: [{ page: 1, rects: [{ x: 1, y: 2, width: 3, height: 4 }], text: 'kiwi' }] });
  });
});
