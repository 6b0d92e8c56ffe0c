// The studio side of the protocol: accepts one host session on a private message port, checks
// every request's envelope and params before a handler sees them, gates methods by what the host
// announced, and serves the old window channel (never for document mutations) until a session
// exists.
import { METHOD_GATES, MUTATIONS, PROTOCOL_VERSION, REQUIRED_CAPABILITY, STUDIO_CAPABILITIES } from './capabilities.js';
import {
  INVALID_COMMAND, checkApplyTextCommand, checkDocumentChanged, checkRevertTextCommand, checkTarget, contractError, isObject,
  preflightData,
} from './records.js';

export const LEGACY_MUTATION = 'Legacy embed transport cannot execute document mutations.';

const refuse = (message, code = 'INVALID_PARAMS') => contractError(code, message);
const keysWithin = (o, allowed) => Object.keys(o).every((k) => allowed.includes(k));
const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);
const nonNegative = (v) => Number.isSafeInteger(v) && v >= 0;

function bytesOf(v) {
  if (v instanceof ArrayBuffer) return new Uint8Array(v);
  if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  if (Array.isArray(v) && v.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) return Uint8Array.from(v);
  return null;
}

function empty(params, method) {
  if (Object.keys(params).length > 0) throw refuse(`${method} takes no params`);
  return {};
}

function page(params, allowed) {
  if (!keysWithin(params, allowed)) throw refuse('Unregistered page params');
  const value = params.page ?? 0;
  if (!nonNegative(value)) throw refuse('page must be a non-negative safe integer');
  return value;
}

function idParam(params, allowed = ['id']) {
  if (!keysWithin(params, allowed) || typeof params.id !== 'string' || params.id === '') throw refuse('id must be a non-empty string');
  return params.id;
}

/** Params checks of the methods whose params the protocol fixes; each returns what the handler gets. */
const CHECKS = {
  ready: (p) => empty(p, 'ready'),
  pageCount: (p) => empty(p, 'pageCount'),
  loadFile(p) {
    if (!keysWithin(p, ['data', 'fileName', 'skipUnsavedGuard', 'suppressDialogs'])) throw refuse('Unregistered loadFile params');
    const data = bytesOf(p.data);
    if (!data) throw refuse('data must be the file bytes');
    if (p.fileName !== undefined && typeof p.fileName !== 'string') throw refuse('fileName must be a string');
    return {
      data,
      fileName: p.fileName || 'document.hwp',
      skipUnsavedGuard: p.skipUnsavedGuard === true,
      suppressDialogs: p.suppressDialogs !== false,
    };
  },
  getPageSvg: (p) => ({ page: page(p, ['page']) }),
  getRendererDiagnostics: (p) => ({ page: page(p, ['page']) }),
  getFontDecisionTrace(p) {
    const value = page(p, ['page', 'limits']);
    let maxCharacters = 1024;
    if (p.limits !== undefined) {
      if (!isObject(p.limits)) throw refuse('limits must be an object');
      if (!keysWithin(p.limits, ['maxCharacters'])) throw refuse('Unregistered limits fields');
      if (p.limits.maxCharacters !== undefined) maxCharacters = p.limits.maxCharacters;
    }
    if (!Number.isSafeInteger(maxCharacters) || maxCharacters < 1 || maxCharacters > 4096) {
      throw refuse('maxCharacters must be a safe integer in 1..=4096');
    }
    return { page: value, limits: { maxCharacters } };
  },
  exportHwp: (p) => empty(p, 'exportHwp'),
  exportHwpx: (p) => empty(p, 'exportHwpx'),
  exportHml: (p) => empty(p, 'exportHml'),
  getHmlSaveState: (p) => empty(p, 'getHmlSaveState'),
  exportHwpVerify: (p) => empty(p, 'exportHwpVerify'),
  notifySaved(p) {
    if (!keysWithin(p, ['fileName'])) throw refuse('Unregistered notifySaved params');
    if (p.fileName === undefined) return {};
    if (typeof p.fileName !== 'string' || p.fileName === '') throw refuse('fileName must be a non-empty string');
    return { fileName: p.fileName };
  },
  getDocumentStatus: (p) => empty(p, 'getDocumentStatus'),
  getDocumentState: (p) => empty(p, 'getDocumentState'),
  getSelectionContext: (p) => empty(p, 'getSelectionContext'),
  editOfficeDocument(p) {
    if (!keysWithin(p, ['command']) || !isObject(p.command)) throw refuse('Invalid document command');
    return { command: p.command };
  },
  insertParagraphs(p) {
    if (!keysWithin(p, ['command']) || !isObject(p.command)) throw refuse('Invalid insertion command');
    if (!keysWithin(p.command, ['after', 'paragraphs', 'expectedDocumentEpoch', 'expectedChangeSeq', 'expectedDocumentSha256'])) {
      throw refuse('Unregistered insertion fields');
    }
    return { command: p.command };
  },
  getParagraphs(p) {
    if (!keysWithin(p, ['section', 'offset', 'limit'])) throw refuse('Unregistered paragraph params');
    const out = { section: p.section ?? 0, offset: p.offset ?? 0, limit: p.limit ?? 20 };
    if (!nonNegative(out.section) || !nonNegative(out.offset) || !Number.isSafeInteger(out.limit) || out.limit < 1) {
      throw refuse('Invalid paragraph params');
    }
    return out;
  },
  getMarkdownPage(p) {
    if (!keysWithin(p, ['index']) || !nonNegative(p.index)) throw refuse('Invalid Markdown page params');
    return { index: p.index };
  },
  applyTextCommand(p) {
    if (!keysWithin(p, ['command'])) throw refuse('Unregistered command params', INVALID_COMMAND);
    return { command: checkApplyTextCommand(p.command) };
  },
  revertTextCommand(p) {
    if (!keysWithin(p, ['command'])) throw refuse('Unregistered command params', INVALID_COMMAND);
    return { command: checkRevertTextCommand(p.command) };
  },
  focusTarget(p) {
    if (!keysWithin(p, ['target'])) throw refuse('Unregistered focus params', INVALID_COMMAND);
    return { target: checkTarget(p.target) };
  },
  'automation.list': (p) => empty(p, 'automation.list'),
  'automation.menuModel': (p) => empty(p, 'automation.menuModel'),
  'automation.context': (p) => empty(p, 'automation.context'),
  'automation.isEnabled': (p) => ({ id: idParam(p) }),
  'automation.execute': (p) => ({ id: idParam(p, ['id', 'params', 'allowDialog']), params: p.params, allowDialog: p.allowDialog === true }),
  'plugin.list': (p) => empty(p, 'plugin.list'),
  'plugin.load': (p) => ({ id: idParam(p) }),
  'plugin.unload': (p) => ({ id: idParam(p) }),
  'plugin.invoke'(p) {
    const id = idParam(p, ['id', 'method', 'args']);
    if (typeof p.method !== 'string' || p.method === '') throw refuse('method must be a non-empty string');
    return { id, method: p.method, args: p.args };
  },
  'chrome.get': (p) => empty(p, 'chrome.get'),
  'chrome.set'(p) {
    if (!keysWithin(p, ['visibility']) || !isObject(p.visibility)) throw refuse('visibility must be an object');
    return { visibility: p.visibility };
  },
};

function shapeError(err) {
  const out = {
    code: typeof err?.code === 'string' && err.code !== '' ? err.code : 'RPC_ERROR',
    message: typeof err?.message === 'string' ? err.message : String(err),
  };
  if (typeof err?.recovered === 'boolean') out.recovered = err.recovered;
  if (Array.isArray(err?.supportedVersions)) out.supportedVersions = [...err.supportedVersions];
  const data = preflightData(err?.data);
  if (data) out.data = data;
  return out;
}

// Only a parent of the studio's own origin: a page elsewhere that frames the studio would otherwise read
// and export the document.
function originAllowed(origin, own) {
  return typeof origin === 'string' && origin !== 'null' && origin === own;
}

function closePorts(e) {
  for (const port of e.ports ?? []) {
    try {
      port.close();
    } catch {
      // nothing to close
    }
  }
}

/**
 * win: the studio window; handlers: method → async (params) => result; capabilities: the studio's
 * list (default: all of them); onSession({sessionId, origin, capabilities}): called once a host
 * connected.
 */
export function serveStudio({ window: win, handlers = {}, capabilities = STUDIO_CAPABILITIES, onSession } = {}) {
  const own = win.location.origin;
  let session = null;
  let destroyed = false;

  async function run(method, params, hostCaps, legacy) {
    if (legacy && MUTATIONS.includes(method)) throw contractError('LEGACY_MUTATION', LEGACY_MUTATION);
    const gate = METHOD_GATES[method];
    if (gate && !hostCaps.has(gate)) throw contractError('UNSUPPORTED_CAPABILITY', `${gate} was not negotiated by the client.`);
    const handler = Object.hasOwn(handlers, method) ? handlers[method] : null;
    if (typeof handler !== 'function') throw contractError('UNKNOWN_METHOD', `Unknown method: ${method}`);
    const checked = Object.hasOwn(CHECKS, method) ? CHECKS[method](params) : params;
    const result = await handler(checked);
    return result === undefined ? null : result;
  }

  async function servePort(msg) {
    if (destroyed || !session || !isObject(msg) || msg.type !== 'rhwp-request' || msg.sessionId !== session.sessionId) return;
    const { port, sessionId } = session;
    const answer = (body, transfer = []) => {
      try {
        port.postMessage({ type: 'rhwp-response', version: PROTOCOL_VERSION, sessionId, id: msg.id, ...body }, transfer);
      } catch (err) {
        console.error(err);
      }
    };
    if (msg.version !== PROTOCOL_VERSION || typeof msg.method !== 'string' || msg.method === '') {
      if (Number.isSafeInteger(msg.version) && msg.version !== PROTOCOL_VERSION) {
        answer({ error: { code: 'UNSUPPORTED_VERSION', message: `Unsupported embed protocol version: ${msg.version}`, supportedVersions: [PROTOCOL_VERSION] } });
      } else {
        answer({ error: { code: 'INVALID_REQUEST', message: 'Invalid embed request.' } });
      }
      return;
    }
    const params = msg.params === undefined ? {} : msg.params;
    if (!isObject(params)) {
      answer({ error: { code: 'INVALID_REQUEST', message: 'Invalid embed request.' } });
      return;
    }
    try {
      let result = await run(msg.method, params, session.hostCaps, false);
      const transfer = [];
      if (isBytes(result)) {
        result = new Uint8Array(bytesOf(result));
        transfer.push(result.buffer);
      }
      if (!destroyed) answer({ result }, transfer);
    } catch (err) {
      if (!destroyed) answer({ error: shapeError(err) });
    }
  }

  async function serveLegacy(e) {
    const msg = e.data;
    let method = msg.method;
    let params = msg.params === undefined ? {} : msg.params;
    if (msg.type === 'hwpctl-load') {
      method = 'loadFile';
      params = { data: msg.data, ...(typeof msg.fileName === 'string' ? { fileName: msg.fileName } : {}) };
    }
    const reply = (body) => {
      if (destroyed || session) return;
      try {
        e.source.postMessage({ type: 'rhwp-response', id: msg.id, ...body }, e.origin === 'null' ? '/' : e.origin);
      } catch (err) {
        console.error(err);
      }
    };
    try {
      if (typeof method !== 'string' || method === '' || !isObject(params)) throw new Error('Invalid embed request.');
      let result = await run(method, params, new Set(), true);
      if (isBytes(result)) result = Array.from(bytesOf(result));
      reply({ result });
    } catch (err) {
      reply({ error: typeof err?.message === 'string' ? err.message : String(err) });
    }
  }

  function connect(e, msg) {
    const port = e.ports?.[0];
    if (!port) return;
    if (typeof msg.type !== 'string' || !Number.isSafeInteger(msg.version) || typeof msg.sessionId !== 'string' || msg.sessionId === '') {
      closePorts(e);
      return;
    }
    if (session) {
      closePorts(e);
      return;
    }
    const refuseWith = (code, message) => {
      port.postMessage({
        type: 'rhwp-connect-error',
        version: PROTOCOL_VERSION,
        sessionId: msg.sessionId,
        error: { code, message, supportedVersions: [PROTOCOL_VERSION] },
      });
      port.close();
    };
    if (msg.version !== PROTOCOL_VERSION) {
      refuseWith('UNSUPPORTED_VERSION', `지원하지 않는 embed protocol version: ${msg.version}`);
      return;
    }
    if (!Array.isArray(msg.capabilities) || !msg.capabilities.includes(REQUIRED_CAPABILITY)) {
      refuseWith('UNSUPPORTED_CAPABILITY', '필수 embed capability를 지원하지 않습니다.');
      return;
    }
    const hostCaps = new Set(msg.capabilities.filter((c) => typeof c === 'string'));
    session = { origin: e.origin, sessionId: msg.sessionId, port, hostCaps };
    port.onmessage = (ev) => servePort(ev.data);
    port.start?.();
    port.postMessage({ type: 'rhwp-connected', version: PROTOCOL_VERSION, sessionId: msg.sessionId, capabilities: [...capabilities] });
    try {
      onSession?.({ sessionId: msg.sessionId, origin: e.origin, capabilities: [...hostCaps] });
    } catch (err) {
      console.error(err);
    }
  }

  function onMessage(e) {
    if (destroyed) return;
    const framed = win.parent && win.parent !== win;
    const fromParent = framed && e.source === win.parent && originAllowed(e.origin, own);
    const msg = e.data;
    const fromSelf = !framed && e.source === win && isObject(msg) && msg.type === 'rhwp-request';
    if (!fromParent && !fromSelf) {
      closePorts(e);
      return;
    }
    if (session && e.origin !== session.origin) {
      closePorts(e);
      return;
    }
    if (!isObject(msg)) return;
    if (msg.type === 'rhwp-connect') connect(e, msg);
    else if (!session && (msg.type === 'rhwp-request' || (msg.type === 'hwpctl-load' && msg.data !== undefined))) serveLegacy(e);
  }

  win.addEventListener('message', onMessage);

  return {
    /** Sends the change record to the host when it asked for change events; true when sent. */
    emitDocumentChanged(payload) {
      if (destroyed || !session || !session.hostCaps.has('document-change-events-v1')) return false;
      checkDocumentChanged(payload);
      session.port.postMessage({ type: 'rhwp-event', version: PROTOCOL_VERSION, sessionId: session.sessionId, event: 'documentChanged', payload });
      return true;
    },
    hostSupports: (capability) => !!session?.hostCaps.has(capability),
    get connected() {
      return !!session;
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      win.removeEventListener('message', onMessage);
      if (session) {
        session.port.onmessage = null;
        session.port.close();
      }
    },
  };
}
