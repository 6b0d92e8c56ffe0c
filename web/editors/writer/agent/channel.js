// KovaAgent: the external-agent channel "kova-agent/1" (JSON-RPC 2.0, one object per message).
// The agent acts only inside a request the person sent; every change of a request is one undo
// step the person keeps or reverts. Without a connection nothing is added to the page.
import { validate } from './schema.js';

export const PROTOCOL = 'kova-agent/1';
export const MAX_MESSAGE = 8 * 1024 * 1024;
export const TIMING = Object.freeze({ ping: 30_000, pingAnswer: 10_000, cancel: 5_000, hello: 30_000, reconnect: [5_000, 10_000, 30_000] });
export const CODES = Object.freeze({
  parse: -32700, invalidRequest: -32600, methodNotFound: -32601, invalidParams: -32602, internal: -32603,
  notConnected: -32000, toolFailed: -32001, busy: -32010, unauthorized: -32011, protocol: -32012,
  noActiveRequest: -32020, conflict: -32030, readOnly: -32040, consent: -32050,
});
const CONSENT_KEY = 'kova-office-agent-consent';
const AGENT_KEY = 'kova-office-agent';
const POLICY_REFUSED = '이 창의 보안 정책이 로컬 에이전트 연결(ws://)을 허용하지 않습니다. 에이전트는 창 안의 직접 연결로 붙어야 합니다.'; // i18n-skip
const TOOL_NAME = /^[a-z]+\.[A-Za-z]+$/;
const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

export class KovaAgentError extends Error {
  constructor(code, message, data) {
    super(message);
    this.name = 'KovaAgentError';
    this.code = code;
    if (data !== undefined) this.data = data;
  }
}
const fail = (code, message, data) => new KovaAgentError(code, message, data);

/** 이 or 가 after a name: 이 after a final consonant or a last character 0 1 3 6 7 8 l m n r. */
export function subjectParticle(name) {
  const last = String(name).slice(-1);
  const code = last.charCodeAt(0);
  if (code >= 0xac00 && code <= 0xd7a3) return (code - 0xac00) % 28 ? '이' : '가'; // i18n-skip
  return /[013678lmnr]/i.test(last) ? '이' : '가'; // i18n-skip
}
export function objectParticle(word) {
  const code = String(word).slice(-1).charCodeAt(0);
  if (code >= 0xac00 && code <= 0xd7a3) return (code - 0xac00) % 28 ? '을' : '를'; // i18n-skip
  return /[013678lmnr]/i.test(String(word).slice(-1)) ? '을' : '를'; // i18n-skip
}

/** Whether a WebSocket address may be used: ws/wss to this machine only. */
export function loopbackUrl(url) {
  try {
    const u = new URL(String(url));
    return (u.protocol === 'ws:' || u.protocol === 'wss:') && LOOPBACK.has(u.hostname);
  } catch {
    return false;
  }
}

const HELLO_SCHEMA = {
  type: 'object',
  properties: {
    protocol: { type: 'string', maxLength: 40 },
    agent: {
      type: 'object',
      properties: {
        name: { type: 'string', minLength: 1, maxLength: 80 },
        model: { type: 'string', maxLength: 80 },
        location: { type: 'string', maxLength: 40 },
        vendor: { type: 'string', maxLength: 80 },
      },
      required: ['name'],
    },
    features: {
      type: 'object',
      properties: {
        pane: { type: 'boolean' },
        inline: { type: 'boolean' },
        reasoning: { type: 'array', maxItems: 8, items: { type: 'string', maxLength: 20 } },
      },
    },
    token: { type: 'string', maxLength: 512 },
  },
  required: ['protocol', 'agent'],
};
const NOTE_SCHEMAS = {
  'ui.message': { type: 'object', properties: { requestId: { type: 'string' }, text: { type: 'string', maxLength: 200_000 }, append: { type: 'boolean' } }, required: ['requestId', 'text'] },
  'ui.steps': { type: 'object', properties: { requestId: { type: 'string' }, steps: { type: 'array', maxItems: 50, items: { type: 'object', properties: { id: { type: ['string', 'number'] }, label: { type: 'string', maxLength: 300 }, status: { type: 'string', enum: ['waiting', 'running', 'done', 'error'] } } } } }, required: ['requestId', 'steps'] },
  'ui.changeLabel': { type: 'object', properties: { requestId: { type: 'string' }, target: { type: 'object' }, label: { type: 'string', maxLength: 300 }, before: { type: 'string', maxLength: 2000 }, after: { type: 'string', maxLength: 2000 } }, required: ['requestId', 'target'] },
  'ui.done': { type: 'object', properties: { requestId: { type: 'string' }, status: { type: 'string', enum: ['ok', 'error', 'cancelled'] }, error: { anyOf: [{ type: 'string' }, { type: 'object' }, { type: 'null' }] } }, required: ['requestId', 'status'] },
  'ui.quickActions': { type: 'object', properties: { product: { type: 'string', maxLength: 20 }, actions: { type: 'array', maxItems: 12, items: { type: 'object', properties: { id: { type: 'string', maxLength: 40 }, label: { type: 'string', maxLength: 30 }, icon: { type: 'string', maxLength: 20 } } } } }, required: ['actions'] },
  'kova.bye': { type: 'object' },
};

const sameTarget = (a, b) => a.kind === b.kind && a.id === b.id && a.sheet === b.sheet && a.slide === b.slide && a.range === b.range;

/**
 * env: { storage (local storage of the instance), ui (entry points: show(agent), hide(), toast(text),
 * update(state)), setTimeout, clearTimeout, now, WebSocket, location, policyEvents (where the page's
 * content-security-policy violations are dispatched: its document) }
 */
export function createAgentChannel(env) {
  const timers = { set: env.setTimeout ?? setTimeout, clear: env.clearTimeout ?? clearTimeout };
  const now = env.now ?? (() => Date.now());
  const listeners = new Map();
  let adapter = null;
  let adapterReady = null;
  let tools = {};
  let conn = null; // the active connection (hello answered) or the one being greeted
  let agent = null;
  let features = null;
  let conversation = 0;
  let conversationId = null;
  let requestCount = 0;
  let request = null; // running or just ended turn
  let decision = null;
  let toolQueue = Promise.resolve();
  let wsStopped = false;
  let wsAttempts = 0;
  let wsTimer = 0;
  let disposed = false;
  let quickActions = null;
  let reverting = false;

  const emit = (type, detail) => {
    for (const fn of listeners.get(type) ?? []) {
      try {
        fn(detail);
      } catch (e) {
        console.error(e);
      }
    }
    env.ui?.update?.(api);
  };

  // --- consent --------------------------------------------------------------------------------
  function consents() {
    try {
      const v = JSON.parse(env.storage.getItem(CONSENT_KEY) ?? '{}');
      return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
    } catch {
      return {};
    }
  }
  const isRemote = () => agent && agent.location !== 'local';
  const consented = () => !isRemote() || Object.hasOwn(consents(), agent.name);
  function giveConsent() {
    if (!agent) return;
    const all = consents();
    all[agent.name] = { vendor: agent.vendor ?? '', at: new Date(now()).toISOString() };
    env.storage.setItem(CONSENT_KEY, JSON.stringify(all));
    emit('consent', { given: true });
  }
  function withdrawConsent() {
    if (!agent) return;
    const all = consents();
    delete all[agent.name];
    if (Object.keys(all).length) env.storage.setItem(CONSENT_KEY, JSON.stringify(all));
    else env.storage.removeItem(CONSENT_KEY);
    if (isRemote() && request?.status === 'running') cancel();
    emit('consent', { given: false });
  }

  // --- sending --------------------------------------------------------------------------------
  function send(c, message, { answer = false } = {}) {
    let text;
    try {
      text = JSON.stringify(message);
    } catch {
      text = null;
    }
    if (text === null || text.length > MAX_MESSAGE) {
      if (!answer) return false;
      message = { jsonrpc: '2.0', id: message.id ?? null, error: { code: CODES.internal, message: '응답이 8 MiB 를 넘습니다. 범위를 줄여 다시 요청하세요.' } }; // i18n-skip
      text = JSON.stringify(message);
    }
    try {
      c.transport.send(c.kind === 'B' ? text : message);
      return true;
    } catch {
      closeConnection(c, 'send');
      return false;
    }
  }
  const reply = (c, id, result) => send(c, { jsonrpc: '2.0', id, result: result === undefined ? null : result }, { answer: true });
  const replyError = (c, id, e) => {
    const error = { code: e.code, message: e.message };
    if (e.data !== undefined) error.data = e.data;
    return send(c, { jsonrpc: '2.0', id: id ?? null, error }, { answer: true });
  };
  const notify = (method, params) => conn?.hello && send(conn, { jsonrpc: '2.0', method, params });
  let outgoing = 0;
  function call(method, params, timeout) {
    const c = conn;
    if (!c) return Promise.reject(fail(CODES.notConnected, '연결이 끊겼습니다.')); // i18n-skip
    const id = `e-${++outgoing}`;
    return new Promise((resolve, reject) => {
      const timer = timeout ? timers.set(() => {
        c.pending.delete(id);
        reject(fail(CODES.internal, 'no answer'));
      }, timeout) : 0;
      c.pending.set(id, { resolve, reject, timer });
      if (!send(c, { jsonrpc: '2.0', id, method, params })) {
        c.pending.delete(id);
        timers.clear(timer);
        reject(fail(CODES.notConnected, '연결이 끊겼습니다.')); // i18n-skip
      }
    });
  }

  // --- receiving ------------------------------------------------------------------------------
  function receive(c, raw) {
    let msg = raw;
    if (typeof raw === 'string') {
      if (raw.length > MAX_MESSAGE) return replyError(c, null, fail(CODES.invalidRequest, '메시지가 8 MiB 를 넘습니다.')); // i18n-skip
      try {
        msg = JSON.parse(raw);
      } catch {
        return replyError(c, null, fail(CODES.parse, 'JSON 을 읽을 수 없습니다.')); // i18n-skip
      }
    } else {
      let size = -1;
      try {
        size = JSON.stringify(raw)?.length ?? -1;
      } catch {
        size = -1;
      }
      if (size < 0 || size > MAX_MESSAGE) return replyError(c, null, fail(CODES.invalidRequest, '메시지가 8 MiB 를 넘거나 읽을 수 없습니다.')); // i18n-skip
    }
    const isObj = msg && typeof msg === 'object' && !Array.isArray(msg);
    if (!isObj || msg.jsonrpc !== '2.0') {
      return replyError(c, isObj && 'id' in msg ? msg.id : null, fail(CODES.invalidRequest, 'JSON-RPC 2.0 객체 하나를 보내세요(일괄 처리 없음).')); // i18n-skip
    }
    if (typeof msg.method === 'string') {
      if ('id' in msg && msg.id !== null) return onRequest(c, msg);
      if (!('id' in msg)) return onNotification(c, msg);
    }
    if ('id' in msg && ('result' in msg || 'error' in msg)) {
      const p = c.pending.get(msg.id);
      if (!p) return undefined;
      c.pending.delete(msg.id);
      timers.clear(p.timer);
      if ('error' in msg) p.reject(fail(msg.error?.code ?? CODES.internal, String(msg.error?.message ?? 'error')));
      else p.resolve(msg.result);
      return undefined;
    }
    return replyError(c, msg.id ?? null, fail(CODES.invalidRequest, '잘못된 메시지입니다.')); // i18n-skip
  }

  async function onRequest(c, msg) {
    try {
      if (msg.method === 'kova.hello') return await hello(c, msg);
      if (!c.hello || c !== conn) throw fail(CODES.notConnected, 'kova.hello 로 먼저 연결하세요.'); // i18n-skip
      if (msg.method === 'kova.ping') return reply(c, msg.id, { pong: true, time: now() });
      const result = await queueTool(msg.method, msg.params);
      return reply(c, msg.id, result);
    } catch (e) {
      const code = Number.isInteger(e?.code) && e.code < 0 ? e.code : CODES.toolFailed;
      return replyError(c, msg.id, fail(code, String(e?.message ?? e), e?.data));
    }
  }

  async function hello(c, msg) {
    const refuse = (e) => {
      replyError(c, msg.id, e);
      closeConnection(c, 'refused');
    };
    if (c.hello) return refuse(fail(CODES.invalidRequest, '이미 연결되었습니다.')); // i18n-skip
    if (conn && conn !== c && conn.hello) return refuse(fail(CODES.busy, '다른 에이전트가 이미 연결되어 있습니다.')); // i18n-skip
    const p = msg.params;
    if (p?.protocol !== PROTOCOL) return refuse(fail(CODES.protocol, `지원하는 프로토콜은 ${PROTOCOL} 입니다.`)); // i18n-skip
    const problem = validate(HELLO_SCHEMA, p);
    if (problem) return refuse(fail(CODES.invalidParams, problem));
    // Any program on this machine can dial the loopback port: only the token the person stored tells ours apart.
    if (c.kind === 'B' && (!c.token || p.token !== c.token)) return refuse(fail(CODES.unauthorized, '연결 토큰이 맞지 않습니다.')); // i18n-skip
    conn = c;
    timers.clear(c.helloTimer);
    await adapterReady;
    await adapter.ready;
    const a = p.agent;
    // Local only when the connection is on this machine (the token-checked loopback socket, or this page's own
    // code) and the agent does not say otherwise; a parent window is another page, remote whatever it says.
    const onThisMachine = c.kind === 'B' || c.kind === 'C';
    const location = onThisMachine && a.location === 'local' ? 'local' : 'remote';
    agent = { name: a.name, model: a.model ?? '', location, vendor: a.vendor ?? '', transport: c.kind };
    const ui = adapter.ui ?? { pane: true, inline: true };
    features = {
      pane: p.features?.pane !== false && ui.pane !== false,
      inline: p.features?.inline !== false && ui.inline !== false,
      reasoning: (p.features?.reasoning ?? []).filter((r) => ['auto', 'low', 'medium', 'high'].includes(r)),
    };
    const consentRequired = !consented();
    const info = adapter.documentInfo?.() ?? {};
    c.hello = true;
    reply(c, msg.id, {
      product: adapter.product,
      version: adapter.version,
      protocol: PROTOCOL,
      document: { name: info.name ?? '', readOnly: !!info.readOnly },
      tools: Object.entries(tools).map(([name, t]) => ({ name, mutating: !!t.mutating, description: t.description ?? '', params: paramsOf(t) })),
      ui: { pane: features.pane, inline: features.inline },
      consentRequired,
    });
    conversationId = `c-${++conversation}`;
    if (c.kind === 'B') wsAttempts = 0;
    if (c.kind !== 'B') startPing(c);
    env.ui?.show?.(api);
    const connected = subjectParticle(agent.name) === '이' ? // i18n-skip
      `${agent.name}이 연결되었습니다.` : `${agent.name}가 연결되었습니다.`;
    env.ui?.toast?.(connected);
    if (consentRequired) env.ui?.toast?.('외부 서버로 보내기 전에 동의가 필요합니다.');
    emit('connect', { agent: { ...agent } });
    return undefined;
  }

  function startPing(c) {
    const tick = async () => {
      if (conn !== c) return;
      try {
        await call('kova.ping', {}, TIMING.pingAnswer);
      } catch {
        if (conn === c) disconnect('ping');
        return;
      }
      c.pingTimer = timers.set(tick, TIMING.ping);
    };
    c.pingTimer = timers.set(tick, TIMING.ping);
  }

  function onNotification(c, msg) {
    if (c !== conn || !c.hello) return;
    const schema = NOTE_SCHEMAS[msg.method];
    if (!schema) return;
    const problem = validate(schema, msg.params ?? {});
    if (problem) {
      console.warn(`[kova-agent] ${msg.method}: ${problem}`);
      return;
    }
    const p = msg.params ?? {};
    if (msg.method === 'kova.bye') return disconnect('bye', { fromAgent: true });
    if (msg.method === 'ui.quickActions') {
      if (!p.product || p.product === adapter?.product) quickActions = p.actions;
      emit('quickActions', quickActions);
      return;
    }
    if (!request || request.id !== p.requestId || request.status === 'done') return;
    switch (msg.method) {
      case 'ui.message':
        request.message = (p.append ? request.message + p.text : p.text).slice(0, 200_000);
        break;
      case 'ui.steps':
        request.steps = p.steps;
        break;
      case 'ui.changeLabel': {
        const t = request.targets.find((x) => sameTarget(x, p.target));
        if (t) Object.assign(t, { label: p.label ?? t.label, before: p.before ?? t.before, after: p.after ?? t.after });
        break;
      }
      case 'ui.done': {
        const error = p.status === 'error' ? String((typeof p.error === 'object' ? p.error?.message : p.error) || '에이전트가 오류를 알렸습니다.').slice(0, 400) : null;
        finish(p.status, error);
        return;
      }
      default:
    }
    emit('request', publicRequest());
  }

  // --- tools ----------------------------------------------------------------------------------
  function paramsOf(t) {
    if (!t.mutating) return t.params ?? { type: 'object' };
    const p = t.params ?? { type: 'object', properties: {} };
    return { ...p, properties: { ...(p.properties ?? {}), requestId: { type: 'string', minLength: 1, maxLength: 64 } }, required: [...new Set([...(p.required ?? []), 'requestId'])] };
  }

  function queueTool(name, params) {
    const job = toolQueue.then(() => runTool(name, params));
    toolQueue = job.catch(() => {});
    return job;
  }

  async function runTool(name, params) {
    const tool = tools[name];
    if (!tool) throw fail(CODES.methodNotFound, `없는 도구입니다: ${name}`); // i18n-skip
    if (!consented()) throw fail(CODES.consent, '사람이 외부 전송에 동의하기 전에는 문서를 읽거나 바꿀 수 없습니다.'); // i18n-skip
    if (!params || typeof params !== 'object' || Array.isArray(params)) throw fail(CODES.invalidParams, 'params 는 객체여야 합니다.'); // i18n-skip
    const problem = validate(paramsOf(tool), params);
    if (problem) throw fail(CODES.invalidParams, problem);
    const { requestId, ...args } = params;
    if (tool.mutating) {
      if (!request || request.id !== requestId) throw fail(CODES.noActiveRequest, '진행 중인 요청이 없습니다. 변경 도구는 사람이 보낸 요청 안에서만 호출할 수 있습니다.'); // i18n-skip
      if (request.status !== 'running') throw fail(CODES.noActiveRequest, '요청이 이미 끝났습니다.'); // i18n-skip
      if (adapter.documentInfo?.().readOnly) throw fail(CODES.readOnly, '읽기 전용 문서입니다.'); // i18n-skip
      if (!request.changeSet.began) {
        adapter.beginChangeSet?.(request.id);
        request.changeSet.began = true;
      }
    }
    const result = await tool.run(args);
    if (tool.mutating && request) {
      request.changeSet.count++;
      for (const t of (Array.isArray(result?.targets) ? result.targets : []).slice(0, 200)) {
        if (!request.targets.some((x) => sameTarget(x, t))) request.targets.push({ ...t });
      }
      adapter.highlight?.(request.targets);
      emit('request', publicRequest());
    }
    return result === undefined ? null : result;
  }

  // --- requests -------------------------------------------------------------------------------
  function publicRequest() {
    if (!request) return null;
    const { changeSet, ...rest } = request;
    return { ...rest, changes: changeSet.count };
  }

  function startRequest(text, { source = 'pane', scope = 'document', quickAction = null } = {}) {
    if (!conn?.hello || !consented() || request?.status === 'running' || request?.status === 'cancelling') return null;
    const body = String(text ?? '').trim().slice(0, 8000);
    if (!body) return null;
    if (decision) decide('implicit-keep');
    const selection = adapter.selection?.() ?? null;
    const finalScope = scope === 'selection' && !selection ? 'document' : scope;
    request = {
      id: `r-${++requestCount}`,
      source,
      text: body,
      scope: finalScope,
      quickAction,
      status: 'running',
      final: null,
      message: '',
      steps: [],
      targets: [],
      userEdited: false,
      changeSet: { began: false, count: 0, summary: null },
    };
    const params = { requestId: request.id, source, text: body, scope: finalScope, selection: finalScope === 'selection' ? selection : null, quickAction, conversationId };
    if (features?.reasoning?.length) params.reasoning = 'auto';
    notify('ui.request', params);
    emit('request', publicRequest());
    return request.id;
  }

  function cancel() {
    if (!request || request.status !== 'running') return;
    request.status = 'cancelling';
    notify('ui.cancel', { requestId: request.id });
    const r = request;
    r.cancelTimer = timers.set(() => {
      if (request === r && r.status === 'cancelling') finish('cancelled', null);
    }, TIMING.cancel);
    emit('request', publicRequest());
  }

  function finish(status, error) {
    const r = request;
    if (!r || r.status === 'done') return;
    timers.clear(r.cancelTimer);
    r.status = 'done';
    r.final = status;
    r.error = error;
    let summary = { count: 0, undoSteps: 0, revertible: false, reason: '' };
    if (r.changeSet.began) {
      try {
        summary = adapter.endChangeSet?.(r.id) ?? summary;
      } catch (e) {
        summary = { count: r.changeSet.count, undoSteps: 0, revertible: false, reason: e.message };
      }
    }
    if (!summary.revertible && summary.count) summary.reason ||= '실행 취소(Ctrl+Z)로 되돌리세요.';
    r.changeSet.summary = summary;
    emit('done', publicRequest());
    if (r.changeSet.count > 0 && conn?.hello) {
      decision = { requestId: r.id, changes: r.changeSet.count, revertible: !!summary.revertible, reason: summary.reason };
      adapter.highlight?.(r.targets);
      emit('decision', { ...decision, pending: true });
    }
  }

  function decide(kind) {
    if (!decision) return false;
    const d = decision;
    let outcome = kind === 'revert' ? 'revert' : kind === 'implicit-keep' ? 'implicit-keep' : 'keep';
    if (outcome === 'revert') {
      let ok = d.revertible;
      if (ok) {
        // The revert's own undo is not a person's edit.
        reverting = true;
        let r;
        try {
          r = adapter.revertChangeSet?.(d.requestId);
        } finally {
          reverting = false;
        }
        ok = r === true || r?.ok === true;
        if (!ok) d.reason = r?.reason ?? '되돌리지 못했습니다. 실행 취소(Ctrl+Z)를 쓰세요.';
      }
      if (!ok) {
        emit('decision', { ...d, pending: true, refused: true });
        return false;
      }
    }
    decision = null;
    notify('ui.decision', { requestId: d.requestId, decision: outcome });
    adapter.clearHighlight?.();
    emit('decision', { ...d, decision: outcome, pending: false });
    return true;
  }

  function userEdited() {
    if (reverting) return;
    if (decision) decide('implicit-keep');
    else if (request && request.status !== 'done') request.userEdited = true;
  }

  // --- connections ----------------------------------------------------------------------------
  function makeConnection(kind, transport, token) {
    const c = { kind, transport, token, hello: false, pending: new Map(), pingTimer: 0, helloTimer: 0, closed: false };
    c.helloTimer = timers.set(() => {
      if (!c.hello) closeConnection(c, 'hello');
    }, TIMING.hello);
    return c;
  }

  function closeConnection(c, reason) {
    if (c.closed) return;
    c.closed = true;
    timers.clear(c.pingTimer);
    timers.clear(c.helloTimer);
    for (const p of c.pending.values()) {
      timers.clear(p.timer);
      p.reject(fail(CODES.notConnected, '연결이 끊겼습니다.')); // i18n-skip
    }
    c.pending.clear();
    try {
      c.transport.close?.();
    } catch {
      // already closed
    }
    if (c === conn) endSession(reason, c);
  }

  function endSession(reason, c) {
    const established = c.hello;
    if (request && request.status !== 'done') {
      if (!c.closed) notify('ui.cancel', { requestId: request.id });
      finish('cancelled', '연결이 끊어져 멈췄습니다.');
    }
    if (decision) {
      const d = decision;
      decision = null;
      if (!c.closed) notify('ui.decision', { requestId: d.requestId, decision: 'keep' });
    }
    conn = null;
    agent = null;
    features = null;
    adapter?.clearHighlight?.();
    env.ui?.hide?.(api);
    if (established) env.ui?.toast?.('AI 연결이 끊어졌습니다. 적용된 변경은 실행 취소로 되돌릴 수 있습니다.');
    emit('disconnect', { reason });
    if (c.kind === 'B') scheduleSocket();
  }

  function disconnect(reason = 'user', { fromAgent = false } = {}) {
    const c = conn;
    if (reason === 'user' || reason === 'unload' || reason === 'page') {
      wsStopped = true;
      timers.clear(wsTimer);
    }
    if (!c) return;
    if (!fromAgent) {
      if (request && request.status !== 'done') {
        notify('ui.cancel', { requestId: request.id });
        finish('cancelled', '연결이 끊어져 멈췄습니다.');
      }
      if (decision) {
        const d = decision;
        decision = null;
        notify('ui.decision', { requestId: d.requestId, decision: 'keep' });
      }
      send(c, { jsonrpc: '2.0', method: 'kova.bye', params: { reason } });
    }
    closeConnection(c, reason);
  }

  /** Page code's own transport (a MessagePort or {send, onMessage, close}). */
  function connect(transport, kind = 'C', token = null) {
    let t = transport;
    if (typeof MessagePort !== 'undefined' && transport instanceof MessagePort) {
      const port = transport;
      t = { send: (m) => port.postMessage(m), close: () => port.close(), onMessage: (fn) => { port.onmessage = (e) => fn(e.data); } };
    }
    if (!t || typeof t.send !== 'function' || typeof t.onMessage !== 'function') throw new TypeError('transport 에는 send 와 onMessage 가 있어야 합니다.'); // i18n-skip
    const c = makeConnection(kind, t, token);
    if (!conn) conn = c;
    t.onMessage((m) => {
      if (!c.closed) receive(c, m);
    });
    emit('state', api.state);
    return { close: () => (c === conn ? disconnect('page') : closeConnection(c, 'page')) };
  }

  // --- channel B ------------------------------------------------------------------------------
  function socketAddress() {
    let stored = null;
    try {
      stored = JSON.parse(env.storage.getItem(AGENT_KEY) ?? 'null');
    } catch {
      stored = null;
    }
    const url = env.agentUrl ?? stored?.url ?? null;
    return url ? { url, token: stored?.token ?? null } : null;
  }

  // The program's windows admit no connection to this machine: once the page's policy refused the
  // socket, dialling again would only be refused again (and reported each time), so channel B stops
  // and the agent joins through the parent window or page code instead.
  let policyRefused = false;
  function refusedByPolicy() {
    policyRefused = true;
    if (wsStopped) return;
    wsStopped = true;
    timers.clear(wsTimer);
    console.warn(POLICY_REFUSED);
    env.ui?.toast?.(POLICY_REFUSED);
  }
  const sameAddress = (blocked, url) => {
    try {
      const a = new URL(String(blocked));
      const b = new URL(String(url));
      return a.protocol === b.protocol && a.host === b.host;
    } catch {
      return false;
    }
  };
  const onViolation = (e) => {
    const directive = String(e?.effectiveDirective ?? e?.violatedDirective ?? '');
    const address = socketAddress();
    if (directive.startsWith('connect-src') && address && sameAddress(e.blockedURI, address.url)) refusedByPolicy();
  };
  env.policyEvents?.addEventListener?.('securitypolicyviolation', onViolation);

  function openSocket() {
    if (policyRefused) return refusedByPolicy();
    if (wsStopped || disposed || conn || typeof env.WebSocket !== 'function') return;
    const address = socketAddress();
    // Without a stored token no hello could pass: nothing is dialled.
    if (!address || !address.token) return;
    if (!loopbackUrl(address.url)) {
      console.warn('로컬 주소(127.0.0.1 · localhost · [::1])의 ws:// 만 연결합니다.'); // i18n-skip
      return;
    }
    let ws;
    try {
      ws = new env.WebSocket(address.url);
    } catch (e) {
      if (e?.name === 'SecurityError') return refusedByPolicy();
      scheduleSocket();
      return;
    }
    let c = null;
    ws.onopen = () => {
      if (conn) {
        ws.close();
        return;
      }
      const t = { send: (text) => ws.send(text), close: () => ws.close(), onMessage: (fn) => { ws.onmessage = (e) => fn(String(e.data)); } };
      c = makeConnection('B', t, address.token);
      conn = c;
      t.onMessage((m) => !c.closed && receive(c, m));
    };
    ws.onclose = () => {
      if (c && !c.closed) closeConnection(c, 'socket');
      else if (!c && !policyRefused) scheduleSocket();
    };
    ws.onerror = () => {};
  }

  function scheduleSocket() {
    if (wsStopped || disposed) return;
    timers.clear(wsTimer);
    const delay = TIMING.reconnect[Math.min(wsAttempts, TIMING.reconnect.length - 1)];
    wsAttempts++;
    wsTimer = timers.set(openSocket, delay);
  }

  // --- registration ---------------------------------------------------------------------------
  let registered = false;
  function register(def) {
    if (registered) throw new Error('KovaAgent.register 는 한 번만 부를 수 있습니다.'); // i18n-skip
    if (!def || typeof def.product !== 'string' || !def.product) throw new Error('KovaAgent.register: product 가 필요합니다.'); // i18n-skip
    registered = true;
    adapter = def;
    adapterReady = Promise.resolve(def.ready);
    tools = {};
    for (const [name, t] of Object.entries(def.tools ?? {})) if (TOOL_NAME.test(name)) tools[name] = t;
    def.onUserEdit?.(() => userEdited());
    openSocket();
  }

  const api = {
    version: PROTOCOL,
    register,
    connect,
    disconnect,
    get state() {
      if (conn?.hello) return 'connected';
      return conn ? 'connecting' : 'idle';
    },
    get agent() {
      return agent ? { ...agent } : null;
    },
    allowOrigins: [],
    on(type, fn) {
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type).add(fn);
      return () => listeners.get(type)?.delete(fn);
    },
    error: (code, message, data) => fail(code, message, data),
    codes: CODES,
    validate,
    timing: TIMING,
    ui: {
      openPane: () => env.ui?.openPane?.(),
      closePane: () => env.ui?.closePane?.(),
      togglePane: () => env.ui?.togglePane?.(),
      openInline: () => env.ui?.openPane?.(),
      paneOpen: () => !!env.ui?.paneOpen?.(),
    },
    get activeRequest() {
      return request && request.status !== 'done' ? { requestId: request.id, status: request.status, source: request.source } : null;
    },
    get pendingDecision() {
      return decision ? { requestId: decision.requestId, changes: decision.changes, revertible: decision.revertible } : null;
    },
    get consentRequired() {
      return !!agent && !consented();
    },
    get quickActions() {
      return quickActions;
    },
    get lastRequest() {
      return publicRequest();
    },
    send: (text, opts) => startRequest(text, opts),
    cancel,
    decide,
    giveConsent,
    withdrawConsent,
    /** Channel A: a window message from the parent of a framed page. */
    acceptParentMessage(event, { ownOrigin, parent }) {
      const d = event?.data;
      if (!d || d.type !== 'kova-agent-connect' || event.source !== parent) return false;
      const fileOrigin = ownOrigin === 'null' || ownOrigin === 'file://';
      const allowed = fileOrigin
        ? event.origin === 'null' || event.origin === 'file://' || api.allowOrigins.includes(event.origin)
        : event.origin === ownOrigin || api.allowOrigins.includes(event.origin);
      if (!allowed) {
        console.warn('허용하지 않은 출처의 연결 요청을 무시했습니다:', event.origin); // i18n-skip
        return false;
      }
      const port = event.ports?.[0];
      if (!port) return false;
      if (d.protocol !== PROTOCOL) {
        port.close();
        return false;
      }
      connect(port, 'A');
      return true;
    },
    dispose() {
      disposed = true;
      env.policyEvents?.removeEventListener?.('securitypolicyviolation', onViolation);
      disconnect('unload');
      timers.clear(wsTimer);
    },
  };
  return api;
}
