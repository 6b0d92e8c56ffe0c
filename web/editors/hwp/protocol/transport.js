// The host side of the studio protocol: handshake on a private message port (with the window
// channel as the fallback for studios that do not answer it), requests matched by identifier,
// strict response envelopes and events.
import { HOST_CAPABILITIES, LONG_METHODS, PROTOCOL_VERSION, REQUIRED_CAPABILITY } from './capabilities.js';
import { isObject, preflightData } from './records.js';

export const HANDSHAKE_TIMEOUT_MS = 1_000;
export const LONG_TIMEOUT_MS = 60_000;
export const SHORT_TIMEOUT_MS = 10_000;
const MAX_TIMER = 2_147_483_647;
export const DESTROYED = 'Editor destroyed';

const fail = (message, code, extra = {}) => Object.assign(new Error(message), code ? { code } : {}, extra);

/** The time-out of one method in ms, or null for none. */
export function timeoutFor(requestTimeoutMs, method) {
  let ms;
  if (isObject(requestTimeoutMs)) {
    if (typeof requestTimeoutMs[method] === 'number' && Object.hasOwn(requestTimeoutMs, method)) ms = requestTimeoutMs[method];
    else if (typeof requestTimeoutMs.default === 'number') ms = requestTimeoutMs.default;
  } else if (typeof requestTimeoutMs === 'number') {
    ms = requestTimeoutMs;
  }
  if (!(typeof ms === 'number' && ms >= 0)) ms = LONG_METHODS.includes(method) ? LONG_TIMEOUT_MS : SHORT_TIMEOUT_MS;
  return ms === 0 || ms > MAX_TIMER ? null : ms;
}

/** A random UUID, or 32 hexadecimal digits from 16 secure random bytes. */
export function newSessionId(crypto = globalThis.crypto) {
  if (typeof crypto?.randomUUID === 'function') return crypto.randomUUID();
  if (typeof crypto?.getRandomValues !== 'function') throw new Error('Secure random generation is unavailable');
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);
function copyBytes(v) {
  if (v instanceof ArrayBuffer) return new Uint8Array(v.slice(0));
  return new Uint8Array(v.buffer.slice(v.byteOffset, v.byteOffset + v.byteLength));
}

/** The origin of a URL, also for schemes whose URL origin is opaque. */
export function originOf(url) {
  return url.origin !== 'null' ? url.origin : `${url.protocol}//${url.host}`;
}

const RESPONSE_KEYS = new Set(['type', 'version', 'sessionId', 'id', 'result', 'error']);
const ERROR_KEYS = new Set(['code', 'message', 'recovered', 'supportedVersions', 'data']);

function validError(e) {
  if (!isObject(e)) return false;
  for (const k of Object.keys(e)) if (!ERROR_KEYS.has(k)) return false;
  if (typeof e.code !== 'string' || typeof e.message !== 'string') return false;
  if (Object.hasOwn(e, 'recovered') && typeof e.recovered !== 'boolean') return false;
  if (Object.hasOwn(e, 'supportedVersions') && !(Array.isArray(e.supportedVersions) && e.supportedVersions.every(Number.isSafeInteger))) {
    return false;
  }
  return true;
}

/** Whether a port response keeps the envelope: its keys, one of result or error, a valid error. */
export function validEnvelope(msg) {
  for (const k of Object.keys(msg)) if (!RESPONSE_KEYS.has(k)) return false;
  if (msg.version !== PROTOCOL_VERSION || typeof msg.sessionId !== 'string' || !Number.isSafeInteger(msg.id)) return false;
  const hasResult = Object.hasOwn(msg, 'result');
  const hasError = Object.hasOwn(msg, 'error');
  if (hasResult === hasError) return false;
  return hasResult || validError(msg.error);
}

function errorFrom(e) {
  const extra = {};
  if (typeof e.recovered === 'boolean') extra.recovered = e.recovered;
  if (Array.isArray(e.supportedVersions)) extra.supportedVersions = [...e.supportedVersions];
  const data = preflightData(e.data);
  if (data) extra.data = data;
  return fail(e.message, e.code, extra);
}

export class EditorTransport {
  #frame;
  #win;
  #targetOrigin;
  #studioOrigin;
  #timeouts;
  #handshakeMs;
  #state = 'created';
  #port = null;
  #legacy = false;
  #sessionId = null;
  #capabilities = [];
  #nextId = 0;
  #pending = new Map();
  #listeners = new Map();
  #timer = null;
  #connecting = null;
  #onWindowMessage = null;

  constructor(frame, studioUrl, options = {}) {
    this.#frame = frame;
    this.#win = options.window ?? frame?.ownerDocument?.defaultView ?? globalThis;
    const here = new URL(this.#win.location.href);
    let url;
    try {
      url = new URL(String(studioUrl), here);
    } catch {
      url = null;
    }
    const http = url && (url.protocol === 'http:' || url.protocol === 'https:');
    if (!url || (!http && originOf(url) !== originOf(here))) throw new Error('studioUrl must use HTTP(S) or the page origin');
    this.#studioOrigin = originOf(url);
    // An opaque origin cannot be named as a target; "/" keeps the message to this page's origin.
    this.#targetOrigin = url.origin !== 'null' ? url.origin : '/';
    this.#timeouts = options.requestTimeoutMs;
    this.#handshakeMs = typeof options.handshakeTimeoutMs === 'number' && options.handshakeTimeoutMs >= 0 ? options.handshakeTimeoutMs : HANDSHAKE_TIMEOUT_MS;
  }

  get state() {
    return this.#state;
  }

  get legacy() {
    return this.#legacy;
  }

  get capabilities() {
    return [...this.#capabilities];
  }

  supports(capability) {
    return this.#capabilities.includes(capability);
  }

  connect() {
    if (this.#state === 'destroyed') return Promise.reject(new Error(DESTROYED));
    if (this.#connecting) return this.#connecting;
    this.#connecting = new Promise((resolve, reject) => {
      const finish = { resolve, reject };
      this.#finishConnect = finish;
      try {
        this.#sessionId = newSessionId(this.#win.crypto ?? globalThis.crypto);
        const target = this.#frame.contentWindow;
        if (!target) throw new Error('Studio frame has no window');
        const channel = new (this.#win.MessageChannel ?? globalThis.MessageChannel)();
        this.#port = channel.port1;
        this.#port.onmessage = (e) => this.#onPortMessage(e.data);
        this.#port.start?.();
        this.#state = 'connecting';
        target.postMessage(
          { type: 'rhwp-connect', version: PROTOCOL_VERSION, sessionId: this.#sessionId, capabilities: [...HOST_CAPABILITIES] },
          this.#targetOrigin,
          [channel.port2],
        );
        this.#timer = setTimeout(() => this.#fallBack(), this.#handshakeMs);
      } catch (err) {
        this.#connectFailed(err);
      }
    });
    return this.#connecting;
  }

  #finishConnect = null;

  #connectFailed(err) {
    clearTimeout(this.#timer);
    this.#timer = null;
    this.#closePort();
    if (this.#state !== 'destroyed') this.#state = 'failed';
    const f = this.#finishConnect;
    this.#finishConnect = null;
    f?.reject(err);
  }

  #connected() {
    clearTimeout(this.#timer);
    this.#timer = null;
    this.#state = 'connected';
    const f = this.#finishConnect;
    this.#finishConnect = null;
    f?.resolve(this);
  }

  // The studio has not answered: drive it with window messages and no capabilities. The port stays
  // open: on a busy machine the studio's answer can come after the time-out, and a studio that took
  // the session serves the port alone (see #upgrade).
  #fallBack() {
    this.#timer = null;
    if (this.#state !== 'connecting') return;
    this.#legacy = true;
    this.#capabilities = [];
    this.#onWindowMessage = (e) => this.#onLegacyMessage(e);
    this.#win.addEventListener('message', this.#onWindowMessage);
    this.#connected();
  }

  #closePort() {
    if (!this.#port) return;
    this.#port.onmessage = null;
    try {
      this.#port.close();
    } catch {
      // already closed
    }
    this.#port = null;
  }

  #onPortMessage(msg) {
    if (!isObject(msg)) return;
    const answer = msg.type === 'rhwp-connected' && msg.version === PROTOCOL_VERSION && msg.sessionId === this.#sessionId;
    // A studio that cannot take transferred buffers counts as silent.
    const able = answer && Array.isArray(msg.capabilities) && msg.capabilities.includes(REQUIRED_CAPABILITY);
    if (this.#state === 'connected' && this.#legacy) {
      if (able) this.#upgrade(msg.capabilities);
      return;
    }
    if (this.#state === 'connecting') {
      if (msg.version !== PROTOCOL_VERSION || msg.sessionId !== this.#sessionId) return;
      if (msg.type === 'rhwp-connected') {
        if (!able) return;
        this.#capabilities = msg.capabilities.filter((c) => typeof c === 'string');
        this.#connected();
      } else if (msg.type === 'rhwp-connect-error' && isObject(msg.error) && typeof msg.error.message === 'string') {
        const extra = Array.isArray(msg.error.supportedVersions) ? { supportedVersions: [...msg.error.supportedVersions] } : {};
        this.#connectFailed(fail(msg.error.message, typeof msg.error.code === 'string' ? msg.error.code : undefined, extra));
      }
      return;
    }
    if (this.#state !== 'connected') return;
    if (msg.type === 'rhwp-response') this.#onResponse(msg);
    else if (msg.type === 'rhwp-event') this.#onEvent(msg);
  }

  // The studio's late answer to the handshake: it now serves the port alone and has ignored every
  // window request, so the requests still waiting go again over the port.
  #upgrade(capabilities) {
    this.#legacy = false;
    this.#capabilities = capabilities.filter((c) => typeof c === 'string');
    if (this.#onWindowMessage) this.#win.removeEventListener('message', this.#onWindowMessage);
    this.#onWindowMessage = null;
    for (const [id, entry] of this.#pending) {
      try {
        this.#port.postMessage(this.#envelope(id, entry.method, entry.body), entry.body.data ? [entry.body.data.buffer] : []);
        entry.body = null;
      } catch (err) {
        this.#settle(id, err);
      }
    }
  }

  #envelope(id, method, body) {
    return { type: 'rhwp-request', version: PROTOCOL_VERSION, sessionId: this.#sessionId, id, method, params: body };
  }

  #onResponse(msg) {
    if (msg.sessionId !== this.#sessionId) return;
    const entry = this.#pending.get(msg.id);
    if (!entry) return;
    if (Number.isSafeInteger(msg.version) && msg.version !== PROTOCOL_VERSION) {
      this.#settle(msg.id, fail(`Unsupported embed protocol version: ${msg.version}`, 'UNSUPPORTED_VERSION', { supportedVersions: [PROTOCOL_VERSION] }));
      return;
    }
    if (!validEnvelope(msg)) {
      // Leave the handler first: the failure is reported on the next turn of the event loop.
      this.#take(msg.id);
      setTimeout(() => entry.reject(fail('Invalid response envelope', 'INVALID_RESPONSE')), 0);
      return;
    }
    if (Object.hasOwn(msg, 'error')) this.#settle(msg.id, errorFrom(msg.error));
    else this.#settle(msg.id, null, msg.result);
  }

  #onLegacyMessage(e) {
    if (e.source !== this.#frame.contentWindow) return;
    if (e.origin !== this.#studioOrigin && !(e.origin === 'null' && this.#targetOrigin === '/')) return;
    const msg = e.data;
    if (!isObject(msg) || msg.type !== 'rhwp-response' || !Number.isSafeInteger(msg.id) || !this.#pending.has(msg.id)) return;
    if (Object.hasOwn(msg, 'error')) {
      const err = msg.error;
      if (typeof err === 'string') this.#settle(msg.id, fail(err));
      else if (validError(err)) this.#settle(msg.id, errorFrom(err));
      else this.#settle(msg.id, fail('Invalid response envelope', 'INVALID_RESPONSE'));
    } else if (Object.hasOwn(msg, 'result')) {
      this.#settle(msg.id, null, msg.result);
    } else {
      this.#settle(msg.id, fail('Invalid response envelope', 'INVALID_RESPONSE'));
    }
  }

  #onEvent(msg) {
    const keys = Object.keys(msg);
    if (keys.length !== 5 || !['type', 'version', 'sessionId', 'event', 'payload'].every((k) => Object.hasOwn(msg, k))) return;
    if (msg.version !== PROTOCOL_VERSION || msg.sessionId !== this.#sessionId || typeof msg.event !== 'string') return;
    if (!this.supports('document-change-events-v1')) return;
    for (const listener of [...(this.#listeners.get(msg.event) ?? [])]) {
      try {
        listener(msg.payload);
      } catch (err) {
        console.error(err);
      }
    }
  }

  #take(id) {
    const entry = this.#pending.get(id);
    if (!entry) return null;
    this.#pending.delete(id);
    clearTimeout(entry.timer);
    return entry;
  }

  #settle(id, error, result) {
    const entry = this.#take(id);
    if (!entry) return;
    if (error) entry.reject(error);
    else entry.resolve(result);
  }

  request(method, params = {}) {
    if (this.#state === 'destroyed') return Promise.reject(new Error(DESTROYED));
    if (this.#state !== 'connected') return Promise.reject(new Error('Editor is not connected'));
    if (typeof method !== 'string' || method === '') return Promise.reject(new TypeError('method must be a non-empty string'));
    const id = ++this.#nextId;
    const body = isObject(params) ? { ...params } : {};
    const transfer = [];
    if (isBytes(body.data)) {
      body.data = copyBytes(body.data);
      transfer.push(body.data.buffer);
    }
    return new Promise((resolve, reject) => {
      const ms = timeoutFor(this.#timeouts, method);
      const entry = { resolve, reject, timer: null, method, body: null };
      if (ms !== null) entry.timer = setTimeout(() => this.#settle(id, fail(`Request timeout: ${method}`, 'REQUEST_TIMEOUT')), ms);
      this.#pending.set(id, entry);
      try {
        if (this.#legacy) {
          const target = this.#frame.contentWindow;
          if (!target) throw new Error('Studio frame has no window');
          // Copied, not moved: the request may have to go again over the port.
          entry.body = body;
          target.postMessage({ type: 'rhwp-request', id, method, params: body }, this.#targetOrigin);
        } else {
          this.#port.postMessage(this.#envelope(id, method, body), transfer);
        }
      } catch (err) {
        this.#settle(id, err);
      }
    });
  }

  on(event, listener) {
    if (typeof listener !== 'function') throw new TypeError('listener must be a function');
    if (this.#state === 'destroyed') throw new Error(DESTROYED);
    let set = this.#listeners.get(event);
    if (!set) this.#listeners.set(event, (set = new Set()));
    const entry = (payload) => listener(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  destroy() {
    if (this.#state === 'destroyed') return;
    const wasConnecting = this.#state === 'connecting';
    this.#state = 'destroyed';
    clearTimeout(this.#timer);
    this.#timer = null;
    this.#closePort();
    if (this.#onWindowMessage) this.#win.removeEventListener('message', this.#onWindowMessage);
    this.#onWindowMessage = null;
    for (const id of [...this.#pending.keys()]) this.#settle(id, new Error(DESTROYED));
    this.#listeners.clear();
    if (wasConnecting) this.#connectFailed(new Error(DESTROYED));
  }
}
