// The host-side editor object of one studio frame: every call is one request over the transport,
// capability-gated calls fail before anything is sent, and checked records keep the newest
// document version seen so that stale change events are dropped.
import {
  INVALID_RESPONSE, checkApplyTextCommand, checkDocumentChanged, checkDocumentState, checkDocumentStatus, checkFocusResult, checkReceipt,
  checkRevertTextCommand, checkSelectionContext, checkTarget, isObject,
} from '../protocol/records.js';
import { EditorTransport } from '../protocol/transport.js';

export const RENDERERS = ['auto', 'canvas2d', 'canvaskit'];
const READY_ATTEMPTS = 30;
const READY_INTERVAL_MS = 500;
const FRAME_TITLE = 'HWP 문서 편집기';

const unsupported = (message) => Object.assign(new Error(message), { code: 'CAPABILITY_UNSUPPORTED' });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function toBytes(v) {
  if (v instanceof Uint8Array) return v;
  if (v instanceof ArrayBuffer) return new Uint8Array(v);
  if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  if (Array.isArray(v)) return Uint8Array.from(v);
  if (v == null) return new Uint8Array(0);
  return new Uint8Array(0);
}

/** True when version a is newer than b (a higher epoch, or the same epoch and a higher sequence). */
export function newer(a, b) {
  if (!b) return true;
  return a.documentEpoch > b.documentEpoch || (a.documentEpoch === b.documentEpoch && a.changeSeq > b.changeSeq);
}

export class RhwpEditor {
  #transport;
  #frame;
  #version = null;
  #changeSubscribers = new Set();
  #offTransport = null;
  #destroyed = false;

  constructor(transport, frame) {
    this.#transport = transport;
    this.#frame = frame;
    const request = (method, params) => this.#transport.request(method, params);
    this.commands = Object.freeze({
      list: () => request('automation.list', {}),
      menuModel: () => request('automation.menuModel', {}),
      isEnabled: (id) => request('automation.isEnabled', { id }),
      execute: (id, params, { allowDialog } = {}) => request('automation.execute', { id, params, allowDialog: allowDialog === true }),
      context: () => request('automation.context', {}),
    });
    this.plugins = Object.freeze({
      list: () => request('plugin.list', {}),
      load: (id) => request('plugin.load', { id }),
      unload: (id) => request('plugin.unload', { id }),
      invoke: (id, method, args) => request('plugin.invoke', { id, method, args }),
    });
    const hwpctrl = (method, args) => request('plugin.invoke', { id: 'hwpctrl', method, args });
    this.hwpctrl = Object.freeze({
      call: (method, args) => hwpctrl('invoke', [method, args]),
      // Only names and arguments travel: the builder runs here against a recorder.
      async batch(builder) {
        let calls;
        if (Array.isArray(builder)) calls = builder;
        else if (typeof builder === 'function') {
          calls = [];
          const recorder = new Proxy(
            {},
            {
              get(_, name) {
                if (typeof name !== 'string' || name === 'then') return undefined;
                return (...a) => {
                  calls.push({ m: name, a });
                  return recorder;
                };
              },
            },
          );
          await builder(recorder);
        } else throw new TypeError('batch needs a builder function or an array of calls');
        return hwpctrl('batch', [calls]);
      },
      exportBytes: (format) => hwpctrl('exportBytes', [format]),
      undo: () => hwpctrl('undo', []),
      redo: () => hwpctrl('redo', []),
    });
    this.chrome = Object.freeze({
      get: () => request('chrome.get', {}),
      set: (visibility) => request('chrome.set', { visibility }),
    });
  }

  get element() {
    return this.#frame;
  }

  get transport() {
    return this.#transport;
  }

  /** The newest {documentEpoch, changeSeq} seen, or null. */
  get version() {
    return this.#version ? { ...this.#version } : null;
  }

  supports(capability) {
    return this.#transport.supports(capability);
  }

  #remember(documentEpoch, changeSeq) {
    const v = { documentEpoch, changeSeq };
    if (newer(v, this.#version)) this.#version = v;
  }

  #need(capability, message) {
    if (!this.#transport.supports(capability)) throw unsupported(message ?? `${capability} is not supported by this Studio`);
  }

  async #gated(capability, method, params, message) {
    this.#need(capability, message);
    return this.#transport.request(method, params);
  }

  ready() {
    return this.#transport.request('ready', {});
  }

  async loadFile(data, fileName = 'document.hwp', options = {}) {
    const result = await this.#transport.request('loadFile', {
      data,
      fileName,
      skipUnsavedGuard: options.skipUnsavedGuard === true,
      suppressDialogs: options.suppressDialogs === undefined ? true : options.suppressDialogs === true,
    });
    this.#version = null;
    return result;
  }

  pageCount() {
    return this.#transport.request('pageCount', {});
  }

  getPageSvg(page = 0) {
    return this.#transport.request('getPageSvg', { page });
  }

  async getRendererDiagnostics(page = 0) {
    const r = await this.#gated('renderer-diagnostics-v1', 'getRendererDiagnostics', { page }, 'Renderer diagnostics v1 is not supported by this Studio');
    if (!isObject(r) || r.schemaVersion !== 1 || !isObject(r.page) || r.page.index !== page) {
      throw Object.assign(new Error('Studio returned invalid renderer diagnostics v1'), { code: INVALID_RESPONSE });
    }
    return r;
  }

  async getFontDecisionTrace(page = 0, { maxCharacters = 1024 } = {}) {
    const r = await this.#gated(
      'font-decision-trace-v1',
      'getFontDecisionTrace',
      { page, limits: { maxCharacters } },
      'Font decision trace v1 is not supported by this Studio',
    );
    if (!isObject(r) || r.schemaVersion !== 1 || !isObject(r.scope) || r.scope.pageIndex !== page || !Array.isArray(r.records)) {
      throw Object.assign(new Error('Studio returned invalid font decision trace v1'), { code: INVALID_RESPONSE });
    }
    return r;
  }

  async exportHwp() {
    return toBytes(await this.#transport.request('exportHwp', {}));
  }

  async exportHwpx() {
    return toBytes(await this.#transport.request('exportHwpx', {}));
  }

  async exportHml() {
    return toBytes(await this.#transport.request('exportHml', {}));
  }

  getHmlSaveState() {
    return this.#transport.request('getHmlSaveState', {});
  }

  exportHwpVerify() {
    return this.#transport.request('exportHwpVerify', {});
  }

  notifySaved(fileName) {
    const params = typeof fileName === 'string' && fileName !== '' ? { fileName } : {};
    return this.#gated('notify-saved-v1', 'notifySaved', params, 'notifySaved is not supported by this Studio');
  }

  async getDocumentStatus() {
    const s = checkDocumentStatus(await this.#gated('document-status-v1', 'getDocumentStatus', {}));
    this.#remember(s.documentEpoch, s.changeSeq);
    return s;
  }

  async getDocumentState() {
    const s = checkDocumentState(await this.#gated('document-state-v1', 'getDocumentState', {}));
    this.#remember(s.documentEpoch, s.changeSeq);
    return s;
  }

  getOfficeStructure(args = {}) {
    return this.#gated('office-document-tools-v1', 'getOfficeStructure', args);
  }

  getOfficeTable(args) {
    return this.#gated('office-document-tools-v1', 'getOfficeTable', args);
  }

  editOfficeDocument(command) {
    return this.#gated('office-document-tools-v1', 'editOfficeDocument', { command });
  }

  getMarkdownPage(index) {
    return this.#gated('office-document-tools-v1', 'getMarkdownPage', { index });
  }

  insertParagraphs(command) {
    return this.#gated('paragraph-evidence-v1', 'insertParagraphs', { command });
  }

  getParagraphs(args = {}) {
    return this.#gated('paragraph-evidence-v1', 'getParagraphs', args);
  }

  async getSelectionContext() {
    const s = checkSelectionContext(await this.#gated('selection-context-v1', 'getSelectionContext', {}));
    this.#remember(s.documentEpoch, s.changeSeq);
    return s;
  }

  async applyTextCommand(command) {
    this.#need('document-agent-command-v1');
    checkApplyTextCommand(command);
    const r = checkReceipt(await this.#transport.request('applyTextCommand', { command }));
    this.#remember(r.documentEpoch, r.afterChangeSeq);
    return r;
  }

  async revertTextCommand(command) {
    this.#need('document-agent-command-v1');
    checkRevertTextCommand(command);
    const r = checkReceipt(await this.#transport.request('revertTextCommand', { command }));
    this.#remember(r.documentEpoch, r.afterChangeSeq);
    return r;
  }

  async focusTarget(target) {
    this.#need('target-navigation-v1');
    checkTarget(target);
    return checkFocusResult(await this.#transport.request('focusTarget', { target }));
  }

  onDocumentChanged(listener) {
    if (typeof listener !== 'function') throw new TypeError('listener must be a function');
    this.#need('document-change-events-v1');
    if (!this.#offTransport) this.#offTransport = this.#transport.on('documentChanged', (payload) => this.#changed(payload));
    const entry = { listener };
    this.#changeSubscribers.add(entry);
    return () => {
      this.#changeSubscribers.delete(entry);
    };
  }

  #changed(payload) {
    try {
      checkDocumentChanged(payload);
    } catch (err) {
      console.warn(err);
      return;
    }
    if (!newer(payload, this.#version)) return;
    this.#remember(payload.documentEpoch, payload.changeSeq);
    for (const { listener } of [...this.#changeSubscribers]) {
      try {
        listener({ ...payload });
      } catch (err) {
        console.error(err);
      }
    }
  }

  destroy() {
    if (this.#destroyed) return;
    this.#destroyed = true;
    this.#offTransport?.();
    this.#offTransport = null;
    this.#changeSubscribers.clear();
    this.#transport.destroy();
    this.#frame?.remove();
  }
}

function containerOf(container, doc) {
  const el = typeof container === 'string' ? doc.querySelector(container) : container;
  if (!el || typeof el.appendChild !== 'function') throw new Error(`Container not found: ${container}`);
  return el;
}

/** Creates the studio frame in `container`, connects and waits until the studio is ready. */
export async function createEditor(container, options = {}) {
  const doc = options.document ?? (typeof container === 'object' && container?.ownerDocument) ?? globalThis.document;
  const win = options.window ?? doc.defaultView ?? globalThis;
  const host = containerOf(container, doc);
  if (options.renderer !== undefined && !RENDERERS.includes(options.renderer)) throw new Error(`Unsupported renderer: ${options.renderer}`);
  if (typeof options.studioUrl !== 'string' || options.studioUrl === '') throw new Error('studioUrl is required');
  const url = new URL(options.studioUrl, win.location.href);
  if (options.renderer !== undefined) url.searchParams.set('renderer', options.renderer);

  const frame = doc.createElement('iframe');
  frame.title = FRAME_TITLE;
  frame.setAttribute('data-kova-hwp-studio', '');
  frame.setAttribute('allow', 'clipboard-read; clipboard-write; local-fonts');
  frame.setAttribute('width', String(options.width ?? '100%'));
  frame.setAttribute('height', String(options.height ?? '100%'));
  frame.style.border = '0';
  frame.style.display = 'block';
  let transport = null;
  try {
    options.prepareFrame?.(frame);
    const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
    frame.src = url.href;
    host.appendChild(frame);
    await loaded;
    transport = new EditorTransport(frame, url.href, {
      window: win,
      requestTimeoutMs: options.requestTimeoutMs,
      handshakeTimeoutMs: options.handshakeTimeoutMs,
    });
    await transport.connect();
    const editor = new RhwpEditor(transport, frame);
    for (let attempt = 1; ; attempt++) {
      let ok = false;
      try {
        ok = (await editor.ready()) === true;
      } catch {
        // not yet
      }
      if (ok) return editor;
      if (transport.state === 'destroyed') throw new Error('Editor destroyed');
      if (attempt >= READY_ATTEMPTS) throw new Error('Editor initialization timeout');
      await sleep(READY_INTERVAL_MS);
    }
  } catch (err) {
    transport?.destroy();
    frame.remove();
    throw err;
  }
}

/** createEditor, then the chrome and the plugins the options ask for. */
export async function createStudio(container, options = {}) {
  const editor = await createEditor(container, options);
  try {
    if (options.chrome !== undefined) await editor.chrome.set(options.chrome);
    for (const id of options.plugins ?? []) await editor.plugins.load(id);
    return editor;
  } catch (err) {
    editor.destroy();
    throw err;
  }
}
