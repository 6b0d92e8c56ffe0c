// Page-side client of one document's engine worker.
//
// The kit wires it to the instance scope: `createWorker(url, options)` makes the worker (the
// instance scope's worker creation), `compileAsset` / `fetchAsset` reach the engine asset.
import { FontContext, PREVIEW_ONLY_WARNING } from './font-context.js';

export const WORKER_NAME = 'kova-writer-engine';
export const STARTUP_TIMEOUT_MS = 120000;
export const REQUEST_TIMEOUT_MS = 180000;
export const STARTUP_SLOW = '내장 WASM 초기화가 지연되고 있습니다. HTML 파일을 완전히 내려받았는지, 브라우저에서 JavaScript·WebAssembly·Worker가 허용되는지 확인해 주세요.';
export const ENGINE_CLOSED = '엔진이 종료되었습니다.';
export const REQUEST_TIMEOUT = '문서 엔진 작업 제한 시간을 초과했습니다. 원본 파일은 변경되지 않았습니다.';

// Base64 of the engine built into the bundle; empty in the shipped bundle.
export const BUILTIN_ENGINE_BASE64 = '';

// One compiled module per page, shared by every document's worker.
let sharedModule = null;

function decodeBase64(text) {
  const clean = String(text).replace(/\s+/g, '');
  const binary = atob(clean);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  if (bytes.length < 8 || bytes[0] !== 0 || bytes[1] !== 0x61 || bytes[2] !== 0x73 || bytes[3] !== 0x6d) {
    throw new Error('내장 WASM 엔진 데이터가 손상되었습니다.');
  }
  return bytes;
}

function abortError(message) {
  const err = new Error(message);
  err.name = 'AbortError';
  return err;
}

export class EngineClient {
  /**
   * options:
   *   readOnly      the read-only viewer's client
   *   workerSource  text of the worker script (engine start-up script + dispatcher)
   *   createWorker  (url, {name, type}) => Worker
   *   document      page document, for an element with id "embedded-wasm"
   *   builtinBase64 engine bytes built into the bundle (default: none)
   *   compileAsset  (name) => Promise<WebAssembly.Module>
   *   fetchAsset    (name) => Promise<ArrayBuffer>
   *   fonts         { fontSet, FontFace, localFonts, onMetricsReset } for embedded fonts
   */
  constructor(options = {}) {
    this.readOnly = !!options.readOnly;
    this._options = options;
    this._pending = new Map();
    this._nextId = 0;
    this._destroyed = false;
    this._url = null;
    this.fonts = new FontContext(options.fonts);

    // A corrupt built-in source fails here, before any worker exists.
    const embedded = options.document && typeof options.document.getElementById === 'function'
      ? options.document.getElementById('embedded-wasm') : null;
    const base64 = embedded && embedded.textContent && embedded.textContent.trim()
      ? embedded.textContent : (options.builtinBase64 ?? BUILTIN_ENGINE_BASE64);
    this._inlineBytes = base64 ? decodeBase64(base64) : null;

    let resolveReady, rejectReady;
    this.ready = new Promise((resolve, reject) => { resolveReady = resolve; rejectReady = reject; });
    this.ready.catch(() => {});
    this._settleReady = (ok, value) => {
      if (!this._readyPending) return;
      this._readyPending = false;
      clearTimeout(this._readyTimer);
      this._revoke();
      if (ok) resolveReady(value);
      else rejectReady(value);
    };
    this._readyPending = true;
    this._readyTimer = setTimeout(() => this._settleReady(false, new Error(STARTUP_SLOW)), STARTUP_TIMEOUT_MS);

    const blob = new Blob([options.workerSource ?? ''], { type: 'text/javascript' });
    this._url = URL.createObjectURL(blob);
    this._worker = options.createWorker(this._url, { name: WORKER_NAME, type: 'classic' });
    this._worker.onmessage = (event) => this._onMessage(event.data);
    this._worker.onerror = (event) => {
      const message = event && event.message ? event.message : String(event);
      this._settleReady(false, new Error(message));
    };
    this._start().catch((err) => this._settleReady(false, err instanceof Error ? err : new Error(String(err))));
  }

  async _module() {
    if (this._inlineBytes) {
      if (!sharedModule) sharedModule = WebAssembly.compile(this._inlineBytes);
      return sharedModule;
    }
    if (!sharedModule) {
      if (typeof this._options.compileAsset !== 'function') throw new Error('내장 WASM 엔진을 찾을 수 없습니다.');
      sharedModule = Promise.resolve(this._options.compileAsset('engine.wasm'));
      sharedModule.catch(() => { sharedModule = null; });
    }
    return sharedModule;
  }

  async _start() {
    const module = await this._module();
    if (this._destroyed) return;
    try {
      this._worker.postMessage({ type: 'initialize-embedded-engine', bytes: module });
    } catch {
      // Some hosts cannot pass a compiled module to a worker: send the bytes instead.
      const buffer = await this._options.fetchAsset('engine.wasm');
      if (this._destroyed) return;
      this._worker.postMessage({ type: 'initialize-embedded-engine', bytes: buffer }, [buffer]);
    }
  }

  _revoke() {
    if (this._url) {
      URL.revokeObjectURL(this._url);
      this._url = null;
    }
  }

  _onMessage(data) {
    if (!data || typeof data !== 'object') return;
    if (data.type === 'ready') return this._settleReady(true, data.version);
    if (data.type === 'fatal') return this._settleReady(false, new Error(String(data.error)));
    const pending = this._pending.get(data.id);
    if (!pending) return;  // timed out or destroyed
    this._pending.delete(data.id);
    clearTimeout(pending.timer);
    if (data.ok) {
      pending.resolve(data);
    } else {
      const err = new Error(data.error);
      err.code = data.code ?? '';
      err.plan = data.plan ?? null;
      pending.reject(err);
    }
  }

  async request(action, payload, { timeoutMs } = {}) {
    if (this._destroyed) throw new Error(ENGINE_CLOSED);
    await this.ready;
    if (this._destroyed) throw new Error(ENGINE_CLOSED);
    const id = ++this._nextId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this._pending.delete(id);
        reject(new Error(REQUEST_TIMEOUT));
      }, timeoutMs ?? REQUEST_TIMEOUT_MS);
      this._pending.set(id, { resolve, reject, timer });
      const transfer = payload instanceof ArrayBuffer ? [payload] : [];
      try {
        this._worker.postMessage({ id, action, payload }, transfer);
      } catch (err) {
        this._pending.delete(id);
        clearTimeout(timer);
        reject(err);
      }
    });
  }

  async newDocument() {
    const reply = await this.request('new');
    this.fonts.dispose();
    this.fonts = new FontContext(this._options.fonts);
    return reply.model;
  }

  async open(bytes) {
    const own = bytes instanceof ArrayBuffer
      ? bytes.slice(0)
      : bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    const reply = await this.request('open', own);
    const model = reply.model;
    this.fonts.dispose();
    if (this._destroyed) throw abortError('Font loading cancelled');
    const fonts = new FontContext(this._options.fonts);
    this.fonts = fonts;
    const editable = !this.readOnly;
    await fonts.prepare(reply.embeddedFonts, model.fontAlternates);
    if (this._destroyed) throw abortError('Font loading cancelled');
    await fonts.prepareLocal(model, editable);
    const reset = this._options.fonts && this._options.fonts.onMetricsReset;
    if (typeof reset === 'function') reset();
    const warnings = Array.isArray(model.warnings) ? model.warnings : (model.warnings = []);
    for (const w of fonts.warnings) if (!warnings.includes(w)) warnings.push(w);
    if (editable && fonts.hasNonEditable() && !warnings.includes(PREVIEW_ONLY_WARNING)) warnings.push(PREVIEW_ONLY_WARNING);
    return model;
  }

  save(model, mode = 'auto', fonts = []) {
    return this.request('save', { model, mode, fonts });
  }

  async plan(model) {
    return (await this.request('plan', model)).plan;
  }

  async original() {
    return (await this.request('original')).bytes;
  }

  async allowEdit() {
    const reply = await this.request('allowEdit');
    return { model: reply.model, reasons: Array.isArray(reply.reasons) ? reply.reasons : [] };
  }

  destroy() {
    if (this._destroyed) return;
    this._destroyed = true;
    this.fonts.dispose();
    this._settleReady(false, new Error(ENGINE_CLOSED));
    for (const [id, pending] of this._pending) {
      clearTimeout(pending.timer);
      pending.reject(new Error(ENGINE_CLOSED));
      this._pending.delete(id);
    }
    try {
      this._worker.terminate();
    } catch {
      // already gone
    }
    this._revoke();
  }
}

// For tests: forget the page's compiled module.
export function resetSharedModuleForTests() {
  sharedModule = null;
}
