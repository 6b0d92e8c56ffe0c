// The agent channel "kova-agent/1" over an in-memory transport with a fake product adapter, the
// parameter checker, and the Writer's change sets over its real undo history.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { CODES, createAgentChannel, loopbackUrl, subjectParticle } from '../../editors/writer/agent/channel.js';
import { validate } from '../../editors/writer/agent/schema.js';
import { makeChangeSets } from '../../editors/writer/agent/writer-agent.js';
import { columnWidths } from '../../editors/writer/agent/tools.js';
import { History } from '../../editors/writer/host/history.js';
import { MemoryStorage } from '../../kit/runtime/storage.js';

const flush = () => new Promise((r) => setTimeout(r, 0));

function setup({ readOnly = false } = {}) {
  const log = [];
  const toasts = [];
  const adapter = {
    product: 'writer',
    version: '0.13.0',
    ready: Promise.resolve(),
    tools: {
      'doc.info': { description: 'info', params: { type: 'object', additionalProperties: false }, mutating: false, run: () => ({ product: 'writer' }) },
      'writer.big': { description: 'big', params: { type: 'object' }, mutating: false, run: () => ({ text: 'x'.repeat(9 * 1024 * 1024) }) },
      'writer.edit': {
        description: 'edit',
        params: { type: 'object', properties: { text: { type: 'string', maxLength: 5 } }, required: ['text'], additionalProperties: false },
        mutating: true,
        run: ({ text }) => {
          log.push(['edit', text]);
          return { targets: [{ kind: 'paragraph', id: 'b1' }] };
        },
      },
    },
    selection: () => null,
    documentInfo: () => ({ name: 'a.docx', readOnly }),
    beginChangeSet: (id) => log.push(['begin', id]),
    endChangeSet: (id) => {
      log.push(['end', id]);
      return { count: 1, undoSteps: 1, revertible: true, reason: '' };
    },
    revertChangeSet: (id) => {
      log.push(['revert', id]);
      return true;
    },
    highlight: () => {},
    clearHighlight: () => {},
    onUserEdit: () => () => {},
  };
  const storage = new MemoryStorage();
  const channel = createAgentChannel({ storage, setTimeout: () => 0, clearTimeout: () => {}, ui: { toast: (t) => toasts.push(t) } });
  channel.register(adapter);
  return { channel, log, toasts, storage };
}

/** A transport pair: what the editor sends is collected; `say` delivers a message to it. */
function link(channel) {
  const sent = [];
  let deliver = null;
  let closed = false;
  const handle = channel.connect({ send: (m) => sent.push(m), onMessage: (fn) => { deliver = fn; }, close: () => { closed = true; } });
  let id = 0;
  return {
    sent,
    handle,
    get closed() {
      return closed;
    },
    say: (m) => deliver(m),
    async ask(method, params) {
      const myId = ++id;
      deliver({ jsonrpc: '2.0', id: myId, method, params });
      await flush();
      await flush();
      return sent.find((m) => m.id === myId);
    },
  };
}
const HELLO = (extra = {}) => ({ protocol: 'kova-agent/1', agent: { name: 'Local', location: 'local' }, ...extra });

describe('channel', () => {
  test('framing errors are answered before anything else', async () => {
    const { channel } = setup();
    const t = link(channel);
    const cases = [
      ['not JSON', '{', CODES.parse, 'JSON 을 읽을 수 없습니다.'],
      ['a batch', [{ jsonrpc: '2.0', id: 1, method: 'kova.ping' }], CODES.invalidRequest, 'JSON-RPC 2.0 객체 하나를 보내세요(일괄 처리 없음).'],
      ['wrong version', { jsonrpc: '1.0', id: 7, method: 'x' }, CODES.invalidRequest, 'JSON-RPC 2.0 객체 하나를 보내세요(일괄 처리 없음).'],
      ['neither request nor answer', { jsonrpc: '2.0', id: 3 }, CODES.invalidRequest, '잘못된 메시지입니다.'],
      ['before hello', { jsonrpc: '2.0', id: 4, method: 'doc.info', params: {} }, CODES.notConnected, 'kova.hello 로 먼저 연결하세요.'],
    ];
    for (const [what, message, code, text] of cases) {
      t.sent.length = 0;
      t.say(message);
      await flush();
      assert.equal(t.sent[0]?.error?.code, code, what);
      assert.equal(t.sent[0].error.message, text, what);
    }
    assert.equal(t.sent[0].id, 4);
  });

  test('hello: wrong protocol is refused and closes; a good one lists tools with requestId on changing ones', async () => {
    const { channel, toasts } = setup();
    const bad = link(channel);
    const refused = await bad.ask('kova.hello', { protocol: 'kova-agent/0', agent: { name: 'X' } });
    assert.equal(refused.error.code, CODES.protocol);
    assert.equal(refused.error.message, '지원하는 프로토콜은 kova-agent/1 입니다.');
    assert.equal(bad.closed, true);

    const t = link(channel);
    const ok = await t.ask('kova.hello', HELLO());
    assert.equal(ok.result.protocol, 'kova-agent/1');
    assert.equal(ok.result.consentRequired, false);
    const edit = ok.result.tools.find((x) => x.name === 'writer.edit');
    assert.ok(edit.mutating && edit.params.required.includes('requestId'));
    assert.equal(channel.state, 'connected');
    assert.deepEqual(toasts, ['Local이 연결되었습니다.']);
    const other = link(channel);
    const busy = await other.ask('kova.hello', HELLO());
    assert.equal(busy.error.code, CODES.busy);
    assert.equal(other.closed, true);
    assert.equal(channel.state, 'connected', 'the first agent stays');
    // A repeated hello is refused and ends that connection too.
    assert.equal((await t.ask('kova.hello', HELLO())).error.message, '이미 연결되었습니다.');
    assert.equal(channel.state, 'idle');
  });

  test('a remote agent may not read before consent; consent is kept per agent name', async () => {
    const { channel, storage } = setup();
    const t = link(channel);
    const hello = await t.ask('kova.hello', HELLO({ agent: { name: 'Cloud', location: 'cloud', vendor: 'V' } }));
    assert.equal(hello.result.consentRequired, true);
    assert.equal((await t.ask('doc.info', {})).error.code, CODES.consent);
    assert.equal(channel.send('요약해 줘'), null, 'the person cannot send before consenting');
    channel.giveConsent();
    assert.deepEqual((await t.ask('doc.info', {})).result, { product: 'writer' });
    assert.equal(JSON.parse(storage.getItem('kova-office-agent-consent')).Cloud.vendor, 'V');
    channel.withdrawConsent();
    assert.equal(storage.getItem('kova-office-agent-consent'), null);
  });

  test('changing tools only inside the running request; one decision per request', async () => {
    const { channel, log } = setup();
    const t = link(channel);
    await t.ask('kova.hello', HELLO());
    const outside = await t.ask('writer.edit', { text: 'a', requestId: 'r-9' });
    assert.equal(outside.error.code, CODES.noActiveRequest);
    assert.equal((await t.ask('writer.edit', { text: 'toolong', requestId: 'r-1' })).error.code, CODES.invalidParams);
    assert.equal((await t.ask('nope.tool', {})).error.message, '없는 도구입니다: nope.tool');

    const id = channel.send('  다듬어 줘  ');
    assert.equal(id, 'r-1');
    const request = t.sent.find((m) => m.method === 'ui.request');
    assert.equal(request.params.text, '다듬어 줘');
    assert.equal(channel.send('또'), null, 'one request at a time');
    assert.ok((await t.ask('writer.edit', { text: 'a', requestId: id })).result);
    assert.ok((await t.ask('writer.edit', { text: 'b', requestId: id })).result);
    t.say({ jsonrpc: '2.0', method: 'ui.done', params: { requestId: id, status: 'ok' } });
    await flush();
    assert.deepEqual(channel.pendingDecision, { requestId: id, changes: 2, revertible: true });
    assert.equal((await t.ask('writer.edit', { text: 'c', requestId: id })).error.message, '요청이 이미 끝났습니다.');
    assert.equal(channel.decide('revert'), true);
    assert.deepEqual(log.map((x) => x[0]), ['begin', 'edit', 'edit', 'end', 'revert']);
    assert.deepEqual(t.sent.filter((m) => m.method === 'ui.decision').map((m) => m.params.decision), ['revert']);
  });

  test('an answer over 8 MiB becomes an error; a lost connection ends the running request', async () => {
    const { channel, toasts } = setup();
    const t = link(channel);
    await t.ask('kova.hello', HELLO());
    const big = await t.ask('writer.big', {});
    assert.equal(big.error.code, CODES.internal);
    assert.equal(big.error.message, '응답이 8 MiB 를 넘습니다. 범위를 줄여 다시 요청하세요.');

    const id = channel.send('긴 작업');
    t.say({ jsonrpc: '2.0', method: 'kova.bye', params: {} });
    await flush();
    assert.equal(channel.state, 'idle');
    assert.equal(channel.activeRequest, null);
    assert.equal(channel.lastRequest.id, id);
    assert.equal(channel.lastRequest.final, 'cancelled');
    assert.equal(toasts.at(-1), 'AI 연결이 끊어졌습니다. 적용된 변경은 실행 취소로 되돌릴 수 있습니다.');
  });

  test('read-only documents refuse changing tools', async () => {
    const { channel } = setup({ readOnly: true });
    const t = link(channel);
    await t.ask('kova.hello', HELLO());
    const id = channel.send('바꿔 줘');
    assert.equal((await t.ask('writer.edit', { text: 'a', requestId: id })).error.code, CODES.readOnly);
  });
});

test('an agent is local only on a connection from this machine, whatever it says', async () => {
  // Channel A: a parent window, another page, is remote even when the agent says it is local.
  const { channel } = setup();
  const parent = {};
  const { port1, port2 } = new MessageChannel();
  const answers = [];
  port1.onmessage = (e) => answers.push(e.data);
  assert.equal(channel.acceptParentMessage({ data: { type: 'kova-agent-connect', protocol: 'kova-agent/1' }, source: parent, origin: 'https://suite.test', ports: [port2] }, { ownOrigin: 'https://suite.test', parent }), true);
  port1.postMessage({ jsonrpc: '2.0', id: 1, method: 'kova.hello', params: HELLO() });
  port1.postMessage({ jsonrpc: '2.0', id: 2, method: 'doc.info', params: {} });
  for (let i = 0; i < 200 && answers.length < 2; i++) await new Promise((r) => setTimeout(r, 5));
  assert.equal(answers.find((m) => m.id === 1).result.consentRequired, true);
  assert.equal(answers.find((m) => m.id === 2).error.code, CODES.consent);
  channel.dispose();
  port1.close();

  // Page code (channel C): as the agent says, and "remote" stays remote.
  for (const [location, required] of [['local', false], ['remote', true]]) {
    const c = setup();
    const t = link(c.channel);
    const hello = await t.ask('kova.hello', HELLO({ agent: { name: 'P', location } }));
    assert.equal(hello.result.consentRequired, required, location);
  }
});

describe('WebSocket channel', () => {
  /** A socket double: the test opens it, speaks for the agent and closes it. */
  function sockets() {
    const made = [];
    class FakeSocket {
      constructor(url) {
        this.url = url;
        this.sent = [];
        this.closed = false;
        made.push(this);
      }
      send(text) {
        this.sent.push(JSON.parse(text));
      }
      close() {
        this.closed = true;
        this.onclose?.();
      }
    }
    return { made, FakeSocket };
  }
  function setupWs(stored, agentUrl, { FakeSocket: Socket, policyEvents } = {}) {
    const { made, FakeSocket } = sockets();
    const timers = [];
    const storage = new MemoryStorage();
    if (stored) storage.setItem('kova-office-agent', JSON.stringify(stored));
    const channel = createAgentChannel({
      storage,
      agentUrl,
      WebSocket: Socket ?? FakeSocket,
      policyEvents,
      setTimeout: (fn, ms) => timers.push({ fn, ms }) && timers.length,
      clearTimeout: () => {},
    });
    channel.register({ product: 'writer', version: '1', ready: Promise.resolve(), tools: {}, documentInfo: () => ({}), onUserEdit: () => {} });
    return { channel, made, timers };
  }

  test('only loopback addresses are used; the stored token must come in hello; closing schedules the back-off', async () => {
    const remote = setupWs({ url: 'ws://example.com:9/', token: 'secret' });
    assert.equal(remote.made.length, 0, 'a remote address is never dialled');
    // Without a stored token any program on this machine could connect: nothing is dialled.
    for (const stored of [{ url: 'ws://127.0.0.1:8765/' }, { url: 'ws://127.0.0.1:8765/', token: '' }]) {
      assert.equal(setupWs(stored).made.length, 0, JSON.stringify(stored));
    }
    assert.equal(setupWs(null, 'ws://127.0.0.1:8765/').made.length, 0, 'the Writer option brings no token');

    const { channel, made, timers } = setupWs({ url: 'ws://127.0.0.1:8765/', token: 'secret' });
    assert.equal(made.length, 1);
    const ws = made[0];
    ws.onopen();
    ws.onmessage({ data: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'kova.hello', params: { protocol: 'kova-agent/1', agent: { name: 'L', location: 'local' }, token: 'wrong' } }) });
    await flush();
    await flush();
    assert.equal(ws.sent[0].error.code, CODES.unauthorized);
    assert.equal(ws.closed, true);
    assert.ok(timers.some((x) => x.ms === 5000), 'reconnection after 5 s');

    timers.find((x) => x.ms === 5000).fn();
    const again = made[1];
    again.onopen();
    again.onmessage({ data: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'kova.hello', params: { protocol: 'kova-agent/1', agent: { name: 'L', location: 'local' } } }) });
    await flush();
    await flush();
    assert.equal(again.sent[0].error.code, CODES.unauthorized, 'a hello without the token');
    timers.at(-1).fn();
    const third = made[2];
    third.onopen();
    third.onmessage({ data: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'kova.hello', params: { protocol: 'kova-agent/1', agent: { name: 'L', location: 'local' }, token: 'secret' } }) });
    await flush();
    await flush();
    assert.equal(third.sent[0].result.protocol, 'kova-agent/1');
    assert.equal(third.sent[0].result.consentRequired, false, 'the token-checked loopback agent is local');
    assert.equal(channel.state, 'connected');
    channel.disconnect('user');
    assert.equal(third.sent.at(-1).method, 'kova.bye');
    assert.equal(made.length, 3, 'no reconnection after the person disconnected');
  });

  test('a page policy that refuses the socket stops the dialling; a refusal of another address does not', () => {
    const stored = { url: 'ws://127.0.0.1:8765/', token: 'secret' };
    const violation = (blockedURI, effectiveDirective = 'connect-src') => Object.assign(new Event('securitypolicyviolation'), { blockedURI, effectiveDirective });
    const cases = [
      // WebKit refuses in the constructor.
      { name: 'thrown', Socket: class { constructor() { throw Object.assign(new Error('refused'), { name: 'SecurityError' }); } }, stops: true },
      // Chromium reports the violation, then closes the socket.
      { name: 'reported', event: violation('ws://127.0.0.1:8765'), stops: true },
      { name: 'other port', event: violation('ws://127.0.0.1:9999'), stops: false },
      { name: 'other directive', event: violation('ws://127.0.0.1:8765', 'img-src'), stops: false },
    ];
    const warn = console.warn;
    const warned = [];
    console.warn = (text) => warned.push(text);
    try {
      for (const c of cases) {
        warned.length = 0;
        const policyEvents = new EventTarget();
        const { made, timers } = setupWs(stored, undefined, { FakeSocket: c.Socket, policyEvents });
        if (c.event) {
          policyEvents.dispatchEvent(c.event);
          made[0].close();
        }
        assert.equal(timers.length, c.stops ? 0 : 1, `${c.name}: reconnection scheduled`);
        assert.equal(warned.length, c.stops ? 1 : 0, `${c.name}: the refusal is said once`);
        if (!c.stops) {
          timers[0].fn();
          assert.equal(made.length, 2, `${c.name}: dialled again`);
        }
      }
    } finally {
      console.warn = warn;
    }
  });
});

describe('helpers', () => {
  test('subject particle, loopback addresses and the parameter checker', () => {
    for (const [name, particle] of [['클로드', '가'], ['에이전트', '가'], ['도우미봇', '이'], ['GPT-4', '가'], ['Model 7', '이'], ['Gemini', '가'], ['Claim', '이'], ['Claude', '가']]) {
      assert.equal(subjectParticle(name), particle, name);
    }
    assert.equal(loopbackUrl('ws://127.0.0.1:8765/x'), true);
    assert.equal(loopbackUrl('wss://localhost/'), true);
    assert.equal(loopbackUrl('ws://[::1]:9/'), true);
    assert.equal(loopbackUrl('ws://example.com/'), false);
    assert.equal(loopbackUrl('http://127.0.0.1/'), false);

    const schema = { type: 'object', properties: { n: { type: 'integer', minimum: 1 }, list: { type: 'array', items: { type: 'string', maxLength: 2 } } }, required: ['n'], additionalProperties: false };
    assert.equal(validate(schema, { n: 1, list: ['ab'] }), null);
    assert.equal(validate(schema, {}), 'params.n: 필수 값입니다.');
    assert.equal(validate(schema, { n: 1, x: 1 }), 'params.x: 알 수 없는 속성입니다.');
    assert.equal(validate(schema, { n: 1.5 }), 'params.n: integer 형식이어야 합니다.');
    assert.equal(validate(schema, { n: 1, list: ['abc'] }), 'params.list[0]: 2자 이하여야 합니다.');
    assert.equal(validate({ type: 'number' }, Infinity), 'params: 유한한 숫자가 아닙니다.');
    let deep = {};
    for (let i = 0; i < 20; i++) deep = { d: deep };
    assert.equal(validate({ type: 'object' }, deep), 'params: 너무 깊게 중첩되었습니다.');
  });
});

describe('new table widths', () => {
  test('weights share the whole width; computed widths give narrow headers their caps; the last column takes the rest', () => {
    assert.deepEqual(columnWidths([['a', 'b', 'c']], 300, [1, 2, 3]), [50, 100, 150]);
    const w = columnWidths([['번호', '내용', '금액'], ['1', '아주 긴 설명이 들어가는 칸입니다', '10000']], 468);
    assert.deepEqual(w, [125.7, 216.55, 125.75]);
    assert.equal(Math.round(w.reduce((a, b) => a + b, 0) * 20) / 20, 468);
    for (const x of columnWidths([['x'], ['y']], 100.03)) assert.equal(Math.round(x * 20), x * 20, 'rounded to 0.05 pt');
  });
});

describe('writer change sets', () => {
  function fakeInternal() {
    const listeners = new Set();
    const st = { generation: 1, model: { blocks: [] }, history: null };
    st.history = new History(st.model);
    const internal = {
      st,
      onEdit: (fn) => listeners.add(fn),
      commit(model, source) {
        st.history.commit(model, null, source === 'user' ? 'typing' : null);
        st.model = model;
        for (const fn of listeners) fn(source);
      },
      undo() {
        const s = st.history.undo();
        st.model = s.model;
      },
    };
    return internal;
  }

  test('two agent changes are one undo step; a person’s edit in between makes the set non-revertible', () => {
    const internal = fakeInternal();
    const sets = makeChangeSets(internal);
    const start = internal.st.model;
    sets.begin('r-1');
    internal.commit({ blocks: [1] }, 'agent');
    internal.commit({ blocks: [1, 2] }, 'agent');
    assert.equal(internal.st.history.past.length, 1);
    assert.deepEqual(sets.end('r-1'), { count: 2, undoSteps: 1, revertible: true, reason: '' });
    assert.equal(sets.revert('r-1'), true);
    assert.equal(internal.st.model, start);

    sets.begin('r-2');
    internal.commit({ blocks: [3] }, 'agent');
    internal.commit({ blocks: [3, 4] }, 'user');
    const summary = sets.end('r-2');
    assert.equal(summary.revertible, false);
    assert.equal(summary.reason, 'AI 가 바꾼 뒤에 문서가 바뀌었습니다. 실행 취소(Ctrl+Z)로 되돌리세요.');
    assert.deepEqual(sets.revert('r-2'), { ok: false, reason: summary.reason });
  });
});
