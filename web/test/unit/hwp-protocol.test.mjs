// The HWP studio protocol in Node: real MessageChannels between a host and a studio window
// double, the strict records, envelope rules, time-outs, handshake fallback and change events.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { HOST_CAPABILITIES, STUDIO_CAPABILITIES } from '../../editors/hwp/protocol/capabilities.js';
import {
  checkApplyTextCommand, checkDocumentState, checkDocumentStatus, checkReceipt, checkSelectionContext, isPreflightData,
} from '../../editors/hwp/protocol/records.js';
import { LEGACY_MUTATION, serveStudio } from '../../editors/hwp/protocol/studio-server.js';
import { EditorTransport, newSessionId, timeoutFor } from '../../editors/hwp/protocol/transport.js';
import { RhwpEditor } from '../../editors/hwp/host/editor.js';

// Messages cross an event-loop turn or more; a loaded machine can take a while.
const until = async (fn, limit = 5000) => {
  for (let waited = 0; !fn() && waited < limit; waited += 10) await new Promise((r) => setTimeout(r, 10));
};

const H = (c) => c.repeat(64);
const HOST = 'https://suite.test';

// Window doubles: postMessage delivers a message event on the target on a later task, with the
// sender as source and the sender's origin.
class Win extends EventTarget {
  constructor(origin) {
    super();
    this.location = { href: `${origin}/page.html`, origin };
    this.MessageChannel = MessageChannel;
    this.crypto = globalThis.crypto;
    this.parent = this;
  }
}
function link(hostWin, studioWin) {
  studioWin.parent = hostWin;
  const deliver = (to, from) => (data, _origin, transfer = []) => {
    setTimeout(() => {
      const e = new Event('message');
      Object.assign(e, { data, origin: from.location.origin, source: from, ports: transfer.filter((t) => t instanceof MessagePort) });
      to.dispatchEvent(e);
    }, 0);
  };
  studioWin.postMessage = deliver(studioWin, hostWin);
  hostWin.postMessage = deliver(hostWin, studioWin);
}

function pair({ handlers = {}, capabilities, studioOrigin = HOST, serve = true } = {}) {
  const hostWin = new Win(HOST);
  const studioWin = new Win(studioOrigin);
  link(hostWin, studioWin);
  const frame = { contentWindow: studioWin, ownerDocument: { defaultView: hostWin }, removed: false, remove() { this.removed = true; } };
  const server = serve ? serveStudio({ window: studioWin, handlers, capabilities }) : null;
  return { hostWin, studioWin, frame, server };
}

async function connected(opts = {}, transportOpts = {}) {
  const p = pair(opts);
  const transport = new EditorTransport(p.frame, `${opts.studioOrigin ?? HOST}/studio/index.html`, { window: p.hostWin, ...transportOpts });
  await transport.connect();
  return { ...p, transport, editor: new RhwpEditor(transport, p.frame) };
}

// A studio double that speaks raw protocol on the port, for answers the real server never sends.
function rawStudio(studioWin, onRequest, { capabilities = STUDIO_CAPABILITIES } = {}) {
  studioWin.addEventListener('message', (e) => {
    const port = e.ports[0];
    if (!port || e.data?.type !== 'rhwp-connect') return;
    const sessionId = e.data.sessionId;
    port.onmessage = (m) => onRequest(m.data, (body) => port.postMessage({ type: 'rhwp-response', version: 1, sessionId, id: m.data.id, ...body }), port, sessionId);
    port.postMessage({ type: 'rhwp-connected', version: 1, sessionId, capabilities });
  });
}

const status = (o = {}) => ({ schemaVersion: 1, format: 'hwpx', documentEpoch: 1, changeSeq: 0, dirty: false, pageCount: 1, ...o });
const target = (o = {}) => ({ kind: 'body_paragraph', section: 0, paragraph: 2, charOffset: 0, length: 5, ...o });
const apply = (o = {}) => ({
  schemaVersion: 1, commandId: 'c1', expectedDocumentEpoch: 1, expectedChangeSeq: 0, expectedDocumentSha256: H('a'), target: target(),
  expectedBeforeSha256: H('b'), expectedFormatSha256: H('c'), expectedAdjacentContextSha256: H('d'), replacement: '새 문단', ...o,
});
const receipt = (o = {}) => ({
  schemaVersion: 1, commandId: 'c1', operation: 'apply', documentEpoch: 1, beforeChangeSeq: 0, afterChangeSeq: 1, beforeDocumentSha256: H('a'),
  afterDocumentSha256: H('b'), beforeTextSha256: H('c'), afterTextSha256: H('d'), formatSha256: H('e'), adjacentContextSha256: H('f'),
  pageCountBefore: 1, pageCountAfter: 1, target: target(), ...o,
});

test('record checks name the field', () => {
  const cases = [
    [() => checkDocumentStatus(null), 'document status must be an object'],
    [() => checkDocumentStatus({ ...status(), extra: 1 }), 'document status has invalid fields'],
    [() => checkDocumentStatus(status({ format: 'docx' })), 'document status format must be hwp, hwpx or hml'],
    [() => checkDocumentStatus(status({ documentEpoch: 0 })), 'document status.documentEpoch must be a safe integer >= 1'],
    [() => checkDocumentStatus(status({ dirty: 'no' })), 'document status.dirty must be boolean'],
    [() => checkDocumentState({ ...status({ format: 'hml' }), documentSha256: H('a') }), 'document state format must be hwp or hwpx'],
    [() => checkDocumentState({ ...status(), documentSha256: H('A') }), 'document state.documentSha256 must be a lowercase SHA-256 hex digest'],
    [() => checkApplyTextCommand(apply({ schemaVersion: 2 })), 'command.schemaVersion must be 1'],
    [() => checkApplyTextCommand(apply({ commandId: 'x'.repeat(129) })), 'command.commandId must be a string in 1..=128 characters'],
    [() => checkApplyTextCommand(apply({ target: target({ kind: 'cell' }) })), 'target.kind must be body_paragraph'],
    [() => checkApplyTextCommand(apply({ target: target({ charOffset: 1 }) })), 'target.charOffset must be 0'],
    [() => checkApplyTextCommand(apply({ target: target({ length: 4001 }) })), 'target.length must be <= 4000'],
    [() => checkApplyTextCommand(apply({ replacement: '가'.repeat(4001) })), 'command.replacement must be a string with at most 4000 characters'],
    [() => checkApplyTextCommand(apply({ replacement: 'a\tb' })), 'command.replacement must not contain control characters'],
    [() => checkApplyTextCommand(apply({ replacement: 'a\u007fb' })), 'command.replacement must not contain control characters'],
    [() => checkReceipt(receipt({ afterChangeSeq: 3 }), 'INVALID_RESPONSE'), 'receipt change sequence is invalid'],
    [() => checkSelectionContext({ schemaVersion: 1, documentEpoch: 1, changeSeq: 0, page: 0, editable: true, collapsed: true, target: null, selectedTextSha256: null }), 'selection context.page must be a safe integer >= 1'],
  ];
  for (const [run, message] of cases) assert.throws(run, { message }, message);
  // 4000 code points that are 8000 UTF-16 units still pass.
  assert.doesNotThrow(() => checkApplyTextCommand(apply({ replacement: '😀'.repeat(4000) })));
  assert.throws(() => checkApplyTextCommand(apply({ replacement: 'a\nb' })), { code: 'INVALID_COMMAND' });
  assert.doesNotThrow(() => checkSelectionContext({ schemaVersion: 1, documentEpoch: 1, changeSeq: 0, page: 1, editable: true, collapsed: false, target: target(), selectedTextSha256: H('0') }));
});

test('pre-flight error data: only the listed shapes pass', () => {
  const proof = { version: 1, phase: 'preflight', nativeTool: 'hwp.composeBody', nativeExecutionStarted: false, sideEffects: false };
  const width = { field: 'args.blocks[63].columnWidthsMm', availableWidthMm: 150, suppliedTotalWidthMm: 170 };
  const good = [{ nativeMutationProof: proof }, { ...width, nativeMutationProof: proof }, { sourceWidthPx: 10, providedWidthMm: 0, aspectRatioDifference: 0.2 }];
  const bad = [
    { other: 1 },
    { nativeMutationProof: { ...proof, sideEffects: true } },
    { nativeMutationProof: { ...proof, extra: 1 } },
    { ...width, field: 'args.blocks[64].columnWidthsMm' },
    { field: width.field, availableWidthMm: 150 },
    { ...width, suppliedTotalWidthMm: 150 },
    { ...width, sourceWidthPx: 3 },
    { sourceWidthPx: -1 },
    { sourceWidthPx: Infinity },
  ];
  for (const d of good) assert.equal(isPreflightData(d), true, JSON.stringify(d));
  for (const d of bad) assert.equal(isPreflightData(d), false, JSON.stringify(d));
});

test('time-outs: numbers, the object form, none', () => {
  const cases = [
    [undefined, 'loadFile', 60_000],
    [undefined, 'pageCount', 10_000],
    [undefined, 'exportHwpVerify', 60_000],
    [{ loadFile: 0 }, 'loadFile', null],
    [{ loadFile: 0 }, 'exportHwp', 60_000],
    [{ loadFile: 0, default: 180000 }, 'exportHwp', 180_000],
    [{ loadFile: 0, default: 180000 }, 'loadFile', null],
    [5000, 'exportHml', 5000],
    [0, 'pageCount', null],
    [2_147_483_648, 'pageCount', null],
  ];
  for (const [option, method, want] of cases) assert.equal(timeoutFor(option, method), want, `${JSON.stringify(option)} ${method}`);
  assert.match(newSessionId({ getRandomValues: (a) => a.fill(171) }), /^(ab){16}$/);
  assert.throws(() => newSessionId({}), { message: 'Secure random generation is unavailable' });
});

test('handshake, requests with bytes, capability gating and unknown methods', async () => {
  let seen = null;
  const { transport, editor, server } = await connected({
    handlers: {
      ready: async () => true,
      loadFile: async (p) => {
        seen = p;
        return { pageCount: 3 };
      },
      exportHwp: async () => new Uint8Array([1, 2, 3]),
      getDocumentStatus: async () => status(),
    },
  });
  assert.equal(transport.legacy, false);
  assert.equal(transport.supports('hwpctrl-v1'), true);
  assert.equal(server.hostSupports('document-state-v1'), true);
  const source = new Uint8Array([9, 8, 7]);
  assert.deepEqual(await editor.loadFile(source, 'a.hwp'), { pageCount: 3 });
  assert.deepEqual([...seen.data], [9, 8, 7]);
  assert.deepEqual([...source], [9, 8, 7], 'the caller keeps its bytes');
  assert.equal(seen.suppressDialogs, true);
  assert.equal(seen.skipUnsavedGuard, false);
  assert.deepEqual([...(await editor.exportHwp())], [1, 2, 3]);
  assert.deepEqual(await editor.getDocumentStatus(), status());
  await assert.rejects(editor.pageCount(), { message: 'Unknown method: pageCount', code: 'UNKNOWN_METHOD' });
  await assert.rejects(transport.request('getRendererDiagnostics', { page: -1 }), { message: 'Unknown method: getRendererDiagnostics' });
  transport.destroy();
  await assert.rejects(editor.pageCount(), { message: 'Editor destroyed' });
});

test('the studio refuses gated methods the host did not announce, and bad params', async () => {
  const p = pair({ handlers: { getDocumentStatus: async () => status(), getParagraphs: async (a) => a, getFontDecisionTrace: async (a) => a, editOfficeDocument: async (a) => a } });
  // A host announcing only the required capability.
  const channel = new MessageChannel();
  const answers = [];
  channel.port1.onmessage = (e) => answers.push(e.data);
  p.studioWin.postMessage({ type: 'rhwp-connect', version: 1, sessionId: 's1', capabilities: ['transferable-array-buffer', 'paragraph-evidence-v1', 'font-decision-trace-v1', 'office-document-tools-v1'] }, '*', [channel.port2]);
  const ask = async (id, method, params, extra = {}) => {
    channel.port1.postMessage({ type: 'rhwp-request', version: 1, sessionId: 's1', id, method, params, ...extra });
    await until(() => answers.some((a) => a.id === id));
    return answers.find((a) => a.id === id);
  };
  await until(() => answers.length > 0);
  assert.equal(answers[0].type, 'rhwp-connected');
  assert.deepEqual((await ask(1, 'getDocumentStatus', {})).error, { code: 'UNSUPPORTED_CAPABILITY', message: 'document-status-v1 was not negotiated by the client.' });
  assert.deepEqual((await ask(2, 'getParagraphs', {})).result, { section: 0, offset: 0, limit: 20 });
  assert.equal((await ask(3, 'getParagraphs', { section: 0, extra: 1 })).error.message, 'Unregistered paragraph params');
  assert.equal((await ask(4, 'getParagraphs', { section: -1 })).error.message, 'Invalid paragraph params');
  assert.equal((await ask(5, 'getFontDecisionTrace', { page: 0, limits: 3 })).error.message, 'limits must be an object');
  assert.equal((await ask(6, 'getFontDecisionTrace', { page: 0, limits: { maxCharacters: 4097 } })).error.message, 'maxCharacters must be a safe integer in 1..=4096');
  assert.equal((await ask(7, 'editOfficeDocument', { command: 'x' })).error.message, 'Invalid document command');
  assert.deepEqual((await ask(8, 'pageCount', {}, { version: 2 })).error, { code: 'UNSUPPORTED_VERSION', message: 'Unsupported embed protocol version: 2', supportedVersions: [1] });
  assert.deepEqual((await ask(9, '', {})).error, { code: 'INVALID_REQUEST', message: 'Invalid embed request.' });
  p.server.destroy();
  channel.port1.close();
});

test('handshake refusals: version, required capability, a second session, foreign origins', async () => {
  const p = pair({ handlers: {} });
  const connect = (msg, source = p.hostWin) => {
    const channel = new MessageChannel();
    const got = [];
    channel.port1.onmessage = (e) => got.push(e.data);
    const e = new Event('message');
    Object.assign(e, { data: msg, origin: source.location.origin, source, ports: [channel.port2] });
    p.studioWin.dispatchEvent(e);
    return { got, port: channel.port1 };
  };
  const v2 = connect({ type: 'rhwp-connect', version: 2, sessionId: 'a', capabilities: ['transferable-array-buffer'] });
  const noCap = connect({ type: 'rhwp-connect', version: 1, sessionId: 'b', capabilities: [] });
  const stranger = new Win('ftp://x.test');
  const foreign = connect({ type: 'rhwp-connect', version: 1, sessionId: 'c', capabilities: ['transferable-array-buffer'] }, stranger);
  const ok = connect({ type: 'rhwp-connect', version: 1, sessionId: 'd', capabilities: ['transferable-array-buffer'] });
  const second = connect({ type: 'rhwp-connect', version: 1, sessionId: 'e', capabilities: ['transferable-array-buffer'] });
  await until(() => v2.got.length > 0 && noCap.got.length > 0 && ok.got.length > 0);
  assert.deepEqual(v2.got[0].error, { code: 'UNSUPPORTED_VERSION', message: '지원하지 않는 embed protocol version: 2', supportedVersions: [1] });
  assert.equal(noCap.got[0].error.code, 'UNSUPPORTED_CAPABILITY');
  assert.equal(noCap.got[0].error.message, '필수 embed capability를 지원하지 않습니다.');
  assert.equal(foreign.got.length, 0);
  assert.equal(ok.got[0].type, 'rhwp-connected');
  assert.equal(second.got.length, 0);
  p.server.destroy();
  for (const c of [v2, noCap, foreign, ok, second]) c.port.close();
});

test('a parent of another origin gets no answer on either channel', async () => {
  // The same messages go to a studio framed by a parent of its own origin, which is answered: the refusal
  // is the origin's alone. The foreign parent posts first, so its answers would come first.
  const framedBy = (origin) => {
    const parent = new Win(origin);
    const studioWin = new Win(HOST);
    link(parent, studioWin);
    const server = serveStudio({ window: studioWin, handlers: { exportHwp: async () => new Uint8Array([1]) } });
    const got = [];
    parent.addEventListener('message', (e) => got.push(e.data));
    const channel = new MessageChannel();
    channel.port1.onmessage = (e) => got.push(e.data);
    const send = () => {
      studioWin.postMessage({ type: 'rhwp-request', id: 1, method: 'exportHwp', params: {} }, '*');
      studioWin.postMessage({ type: 'rhwp-connect', version: 1, sessionId: 's', capabilities: ['transferable-array-buffer'] }, '*', [channel.port2]);
    };
    return { got, send, close: () => { server.destroy(); channel.port1.close(); } };
  };
  for (const origin of ['https://elsewhere.test', 'http://suite.test', 'null']) {
    const foreign = framedBy(origin);
    const own = framedBy(HOST);
    try {
      foreign.send();
      own.send();
      await until(() => own.got.length >= 2);
      assert.deepEqual(own.got.map((m) => m.type).sort(), ['rhwp-connected', 'rhwp-response'], origin);
      assert.deepEqual(foreign.got, [], origin);
    } finally {
      foreign.close();
      own.close();
    }
  }
});

test('window channel: hwpctl-load reads as loadFile, bytes come back as numbers, none once a session exists', async () => {
  let loaded = null;
  let exports = 0;
  const p = pair({ handlers: { loadFile: async (params) => { loaded = params; return { pageCount: 1 }; }, exportHwp: async () => (exports++, new Uint8Array([7, 8])) } });
  const answers = [];
  p.hostWin.addEventListener('message', (e) => answers.push(e.data));
  // Listening after the server: a message seen here has been through the server's own listener.
  const delivered = [];
  p.studioWin.addEventListener('message', (e) => delivered.push(e.data?.id));
  p.studioWin.postMessage({ type: 'hwpctl-load', id: 1, data: [1, 2, 3] }, '*');
  p.studioWin.postMessage({ type: 'rhwp-request', id: 2, method: 'exportHwp', params: {} }, '*');
  p.studioWin.postMessage({ type: 'rhwp-request', id: 3, method: 'insertParagraphs', params: { command: {} } }, '*');
  await until(() => answers.length >= 3);
  assert.deepEqual([...loaded.data], [1, 2, 3]);
  assert.equal(loaded.fileName, 'document.hwp');
  const byId = Object.fromEntries(answers.map((a) => [a.id, a]));
  assert.deepEqual(byId[1], { type: 'rhwp-response', id: 1, result: { pageCount: 1 } });
  assert.deepEqual(byId[2], { type: 'rhwp-response', id: 2, result: [7, 8] });
  assert.deepEqual(byId[3], { type: 'rhwp-response', id: 3, error: LEGACY_MUTATION });
  const channel = new MessageChannel();
  const connected = new Promise((resolve) => {
    channel.port1.onmessage = (e) => resolve(e.data);
  });
  p.studioWin.postMessage({ type: 'rhwp-connect', version: 1, sessionId: 's', capabilities: ['transferable-array-buffer'] }, '*', [channel.port2]);
  assert.equal((await connected).type, 'rhwp-connected');
  p.studioWin.postMessage({ type: 'rhwp-request', id: 4, method: 'exportHwp', params: {} }, '*');
  await until(() => delivered.includes(4));
  assert.ok(delivered.includes(4), 'the request reached the studio');
  // A legacy request that were served would have reached its handler as it arrived.
  assert.equal(exports, 1);
  assert.equal(answers.some((a) => a.id === 4), false);
  p.server.destroy();
  channel.port1.close();
});

test('the host fails the connection with the studio’s refusal', async () => {
  const p = pair({ handlers: {}, serve: false });
  p.studioWin.addEventListener('message', (e) => {
    e.ports[0].postMessage({ type: 'rhwp-connect-error', version: 1, sessionId: e.data.sessionId, error: { code: 'UNSUPPORTED_VERSION', message: 'no', supportedVersions: [1] } });
  });
  const t = new EditorTransport(p.frame, `${HOST}/studio/index.html`, { window: p.hostWin });
  await assert.rejects(t.connect(), { message: 'no', code: 'UNSUPPORTED_VERSION', supportedVersions: [1] });
  assert.throws(() => new EditorTransport(p.frame, 'ftp://x/studio', { window: p.hostWin }), { message: 'studioUrl must use HTTP(S) or the page origin' });
});

test('envelope rules: both result and error, extra keys, other versions; unknown ids ignored', async () => {
  const p = pair({ serve: false });
  rawStudio(p.studioWin, (msg, answer, port, sessionId) => {
    if (msg.method === 'both') answer({ result: 1, error: { code: 'X', message: 'x' } });
    else if (msg.method === 'extra') answer({ result: 1, more: 2 });
    else if (msg.method === 'version') port.postMessage({ type: 'rhwp-response', version: 3, sessionId, id: msg.id, result: 1 });
    else if (msg.method === 'badError') answer({ error: { code: 5, message: 'x' } });
    else if (msg.method === 'data') answer({ error: { code: 'PRE', message: 'refused', recovered: true, data: { sourceWidthPx: 4 } } });
    else if (msg.method === 'badData') answer({ error: { code: 'PRE', message: 'refused', data: { secret: 1 } } });
    else if (msg.method === 'late') {
      port.postMessage({ type: 'rhwp-response', version: 1, sessionId, id: 999, result: 'stray' });
      port.postMessage({ type: 'rhwp-response', version: 1, sessionId: 'other', id: msg.id, result: 'wrong session' });
      setTimeout(() => answer({ result: 'right' }), 10);
    }
  });
  const t = new EditorTransport(p.frame, `${HOST}/s/index.html`, { window: p.hostWin });
  await t.connect();
  const envelope = { code: 'INVALID_RESPONSE', message: 'Invalid response envelope' };
  await assert.rejects(t.request('both'), envelope);
  await assert.rejects(t.request('extra'), envelope);
  await assert.rejects(t.request('badError'), envelope);
  await assert.rejects(t.request('version'), { code: 'UNSUPPORTED_VERSION', message: 'Unsupported embed protocol version: 3', supportedVersions: [1] });
  await assert.rejects(t.request('data'), (err) => err.code === 'PRE' && err.recovered === true && err.data.sourceWidthPx === 4);
  await assert.rejects(t.request('badData'), (err) => err.message === 'refused' && err.data === undefined);
  assert.equal(await t.request('late'), 'right');
  t.destroy();
});

test('request time-outs fail only their own request', async () => {
  const p = pair({ serve: false });
  rawStudio(p.studioWin, (msg, answer) => {
    if (msg.method === 'slow') return;
    setTimeout(() => answer({ result: msg.method }), 30);
  });
  const t = new EditorTransport(p.frame, `${HOST}/s/index.html`, { window: p.hostWin, requestTimeoutMs: { slow: 20, default: 5000 } });
  await t.connect();
  const slow = t.request('slow');
  const other = t.request('other');
  await assert.rejects(slow, { message: 'Request timeout: slow' });
  assert.equal(await other, 'other');
  const pending = t.request('slow');
  t.destroy();
  await assert.rejects(pending, { message: 'Editor destroyed' });
});

test('a studio without transferable buffers is silent: the window channel after 1,000 ms, mutations refused', async () => {
  const handlers = { ready: async () => true, exportHwp: async () => new Uint8Array([5, 6]), applyTextCommand: async () => receipt() };
  const p = pair({ serve: false });
  // This studio answers the handshake without the required capability; the real server serves
  // the window channel.
  p.studioWin.addEventListener('message', (e) => {
    if (e.data?.type === 'rhwp-connect') e.ports[0]?.postMessage({ type: 'rhwp-connected', version: 1, sessionId: e.data.sessionId, capabilities: ['hwpctrl-v1'] });
  }, { capture: true });
  // The real server would accept the session; keep it from seeing the handshake.
  p.studioWin.addEventListener('message', (e) => {
    if (e.data?.type === 'rhwp-connect') e.stopImmediatePropagation();
  }, { capture: true });
  p.server = serveStudio({ window: p.studioWin, handlers });
  const t = new EditorTransport(p.frame, `${HOST}/s/index.html`, { window: p.hostWin });
  const started = Date.now();
  await t.connect();
  assert.ok(Date.now() - started >= 950, 'waited for the handshake time-out');
  assert.equal(t.legacy, true);
  assert.deepEqual(t.capabilities, []);
  const editor = new RhwpEditor(t, p.frame);
  assert.equal(await editor.ready(), true);
  assert.deepEqual([...(await editor.exportHwp())], [5, 6]);
  await assert.rejects(editor.getDocumentStatus(), { code: 'CAPABILITY_UNSUPPORTED', message: 'document-status-v1 is not supported by this Studio' });
  await assert.rejects(editor.getRendererDiagnostics(0), { message: 'Renderer diagnostics v1 is not supported by this Studio' });
  await assert.rejects(t.request('applyTextCommand', { command: apply() }), { message: LEGACY_MUTATION });
  t.destroy();
  p.server.destroy();
});

test('a studio answering the handshake after the time-out (a busy machine) takes over the port; waiting requests go again and are answered', async () => {
  const loaded = [];
  const handlers = { ready: async () => true, loadFile: async ({ data }) => (loaded.push([...data]), { pageCount: 1 }), exportHwp: async () => new Uint8Array([7]) };
  const p = pair({ handlers });
  // Every message to the studio arrives late but in order, as when its thread is busy: the
  // handshake first, then the requests sent after the host stopped waiting for it.
  const deliver = p.studioWin.postMessage;
  p.studioWin.postMessage = (...args) => setTimeout(() => deliver(...args), 100);
  const t = new EditorTransport(p.frame, `${HOST}/studio/index.html`, { window: p.hostWin, handshakeTimeoutMs: 20, requestTimeoutMs: { default: 5000 } });
  await t.connect();
  assert.equal(t.legacy, true, 'the host stopped waiting for the handshake');
  const editor = new RhwpEditor(t, p.frame);
  const [ready, opened] = await Promise.all([editor.ready(), t.request('loadFile', { data: new Uint8Array([1, 2, 3]), fileName: 'a.hwp' })]);
  assert.equal(ready, true);
  assert.deepEqual(opened, { pageCount: 1 });
  assert.deepEqual(loaded, [[1, 2, 3]], 'the document went once');
  assert.equal(t.legacy, false);
  assert.ok(t.capabilities.length > 0, "the studio's capabilities");
  assert.deepEqual([...(await editor.exportHwp())], [7]);
  t.destroy();
  p.server.destroy();
});

test('applyTextCommand refuses 4,001 code points or a tab before sending', async () => {
  let sent = 0;
  const { editor, transport } = await connected({ handlers: { applyTextCommand: async () => { sent++; return receipt(); } } });
  await assert.rejects(editor.applyTextCommand(apply({ replacement: 'x'.repeat(4001) })), { code: 'INVALID_COMMAND' });
  await assert.rejects(editor.applyTextCommand(apply({ replacement: 'a\tb' })), { code: 'INVALID_COMMAND', message: 'command.replacement must not contain control characters' });
  assert.equal(sent, 0);
  assert.deepEqual(await editor.applyTextCommand(apply()), receipt());
  assert.equal(sent, 1);
  assert.deepEqual(editor.version, { documentEpoch: 1, changeSeq: 1 });
  transport.destroy();
});

test('document-changed events: checked, only newer ones, every subscriber despite one throwing', async () => {
  const { editor, transport, server } = await connected({ handlers: { getDocumentStatus: async () => status({ documentEpoch: 2, changeSeq: 4 }) } });
  const got = [];
  // Stays subscribed: what it has seen has been handed to every subscriber.
  const seen = [];
  editor.onDocumentChanged((p) => seen.push(`${p.documentEpoch}:${p.changeSeq}`));
  editor.onDocumentChanged(() => {
    throw new Error('listener fault');
  });
  const off = editor.onDocumentChanged((p) => got.push(`${p.documentEpoch}:${p.changeSeq}`));
  assert.throws(() => editor.onDocumentChanged('x'), { message: 'listener must be a function' });
  await editor.getDocumentStatus();
  const event = (documentEpoch, changeSeq) => ({ schemaVersion: 1, reason: 'agent_apply', documentEpoch, changeSeq, commandId: 'c' });
  const origError = console.error;
  const origWarn = console.warn;
  console.error = () => {};
  console.warn = () => {};
  try {
    for (const [e, s] of [[2, 4], [2, 3], [2, 5], [2, 5], [1, 9], [3, 1]]) server.emitDocumentChanged(event(e, s));
    assert.throws(() => server.emitDocumentChanged({ ...event(4, 1), extra: 1 }), { message: 'event has invalid fields' });
    await until(() => got.length >= 2);
    assert.deepEqual(got, ['2:5', '3:1']);
    off();
    server.emitDocumentChanged(event(3, 2));
    await until(() => seen.includes('3:2'));
    assert.deepEqual(seen, ['2:5', '3:1', '3:2']);
    assert.deepEqual(got, ['2:5', '3:1']);
  } finally {
    console.error = origError;
    console.warn = origWarn;
  }
  transport.destroy();
});

test('hwpctrl batches send names and arguments only, in one request', async () => {
  let params = null;
  const { editor, transport } = await connected({ handlers: { 'plugin.invoke': async (p) => { params = p; return { ok: true }; } } });
  await editor.hwpctrl.batch((h) => {
    h.MovePos(2).InsertText('가');
    h.Run('BreakPara');
  });
  assert.deepEqual(params, { id: 'hwpctrl', method: 'batch', args: [[{ m: 'MovePos', a: [2] }, { m: 'InsertText', a: ['가'] }, { m: 'Run', a: ['BreakPara'] }]] });
  transport.destroy();
  assert.ok(HOST_CAPABILITIES.length === 13 && STUDIO_CAPABILITIES.length === 17);
});
