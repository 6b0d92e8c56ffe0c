// The product page of the HWP editor: the first studio in #editor, the studio settings handed to
// every frame, and window.kovaWriterHwp with its safe open flow — a second studio is prepared out
// of sight and replaces the first only once it holds the new document.
import { createStudio } from './editor.js';
import { originOf } from '../protocol/transport.js';

export const BUSY = '다른 한글 문서를 여는 중입니다.';
export const NEEDS_FILE = '열 수 있는 문서 파일이 필요합니다.';
export const PREPARING = '한글 문서 편집기를 준비하고 있습니다…';
export const OPENING = '한글 문서를 여는 중…';
export const ANALYSING = '한글 문서를 분석하는 중…';
export const FIRST_NAME = 'document.hwp';
export const PROGRESS_REPEAT_MS = 10_000;
const BYTE_LIMIT = /바이트 상한|byte limit/i;
export const TOO_LARGE =
  '이 문서는 한글 문서 엔진이 한 번에 풀어 읽을 수 있는 크기를 넘어 열 수 없습니다(압축을 푼 본문 스트림 하나 256 MiB, HWP 문서 전체 512 MiB, HWPX 내부 XML 항목 하나 256 MiB까지). 문서를 여러 파일로 나누어 저장하거나 한컴오피스에서 열어 주세요. (엔진 메시지: {{message}})';

export const LOCK_EVENTS = Object.freeze([
  'keydown', 'keyup', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'dragstart', 'dragenter', 'dragover', 'compositionstart',
  'compositionupdate', 'compositionend', 'pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click', 'dblclick', 'auxclick', 'contextmenu',
  'touchstart', 'touchend',
]);

const isCancel = (err) => err?.name === 'AbortError';
const isBlob = (v) => v !== null && typeof v === 'object' && typeof v.arrayBuffer === 'function' && typeof v.size === 'number';

/** The open error the user sees: an engine byte-limit refusal is explained, its message kept. */
export function explainOpenError(err, translate = (t) => t) {
  const message = String(err?.message ?? err);
  if (!BYTE_LIMIT.test(message)) return err;
  return Object.assign(new Error(translate(TOO_LARGE).replace('{{message}}', message), { cause: err }), { code: err?.code });
}

// Without the loading kit (a bare embed page) the open still reads, can be cancelled and checks
// nothing beyond what the engine refuses.
export class PlainSession {
  constructor(kind, name, { onProgress } = {}) {
    this.kind = kind;
    this.name = name;
    this.controller = new AbortController();
    this.signal = this.controller.signal;
    this.onProgress = onProgress;
    this.handlers = new Set();
  }
  throwIfAborted() {
    if (this.signal.aborted) throw this.signal.reason;
  }
  onCancel(fn) {
    this.handlers.add(fn);
    return () => this.handlers.delete(fn);
  }
  cancel() {
    if (this.signal.aborted) return;
    this.controller.abort(new DOMException('문서 열기를 취소했습니다.', 'AbortError'));
    for (const fn of [...this.handlers]) fn(this.signal.reason);
  }
  race(p) {
    this.throwIfAborted();
    return new Promise((resolve, reject) => {
      const off = this.onCancel(reject);
      Promise.resolve(p).then((v) => (off(), resolve(v)), (e) => (off(), reject(e)));
    });
  }
  progress(text) {
    this.onProgress?.(String(text));
  }
  async checkpoint(text) {
    this.throwIfAborted();
    if (text !== undefined) this.progress(text);
  }
  async read(input) {
    if (isBlob(input)) return new Uint8Array(await this.race(input.arrayBuffer()));
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    throw new TypeError('File, ArrayBuffer 또는 Uint8Array가 필요합니다.');
  }
  close() {
    this.handlers.clear();
  }
}

/**
 * The studio settings object of one product instance, read by the studio's first script through
 * its frame element.
 */
export function studioSettings({ options, lock, hooks }) {
  const prefix = typeof options.storagePrefix === 'string' ? options.storagePrefix : 'kova-embed:hwp:';
  return {
    autosave: options.autosave === true,
    chrome: options.ui?.chrome === 'headerless' ? 'headerless' : 'full',
    storage: options.storage === 'local' ? 'local' : 'memory',
    storagePrefix: `${prefix}studio:`,
    download: typeof options.onDownload === 'function' ? (file) => hooks.download(file) : null,
    imageExport: () => hooks.imageExport(),
    markdownExport: (format) => hooks.markdownExport(format),
    theme: () => hooks.theme(),
    init: (studioWin) => hooks.init(studioWin),
    interactionLock: () => lock,
    lockEvents: [...LOCK_EVENTS],
    interactionBlocked: (type) => hooks.interactionBlocked(type),
  };
}

/** The studio URL of the product: the studio page with the frame's query parameters. */
export function studioUrlOf(base, options = {}) {
  const url = new URL(base);
  const lang = options.locale ?? options.lang;
  if (typeof lang === 'string' && lang !== '' && lang !== 'ko') url.searchParams.set('lang', lang);
  if (options.hwp?.fonts === 'system') url.searchParams.set('fonts', 'system');
  url.searchParams.set('kovaLoadHost', '1');
  return url.href;
}

/**
 * win, doc: the instance's window and document; area: the product area (positioned), in which
 * #editor, #loading and #error live; studioUrl; options: mount options; settings: the studio
 * settings object; routeInput(input, name) → true when routed elsewhere; loadSession(kind, name,
 * options) → a loading session or null; translate(text); images, markdown: the exporters.
 */
export function createHwpPage({ win, doc, area, studioUrl, options = {}, settings, routeInput, loadSession, translate = (t) => t, exporters = {} }) {
  const make = (tag, id) => {
    const el = doc.createElement(tag);
    el.id = id;
    area.appendChild(el);
    return el;
  };
  let editorEl = doc.getElementById?.('editor') ?? null;
  if (!editorEl) editorEl = make('div', 'editor');
  const loadingEl = doc.getElementById?.('loading') ?? make('div', 'loading');
  const errorEl = doc.getElementById?.('error') ?? make('div', 'error');
  loadingEl.setAttribute('role', 'status');
  errorEl.setAttribute('role', 'alert');
  errorEl.hidden = true;

  const showError = (message) => {
    errorEl.textContent = String(message);
    errorEl.hidden = false;
  };
  const hideError = () => {
    errorEl.hidden = true;
    errorEl.textContent = '';
  };

  let active = null;
  let activeName = FIRST_NAME;
  let busy = false;
  let disposed = false;
  const changeListeners = new Set();

  const prepareFrame = (frame) => {
    frame.__kovaOfficeOpen = win.KOVA_OFFICE_ROUTE;
    frame.__kovaEmbed = settings;
  };
  const studioOptions = (requestTimeoutMs) => ({
    studioUrl,
    renderer: ['auto', 'canvas2d', 'canvaskit'].includes(options.hwp?.renderer ?? options.renderer) ? (options.hwp?.renderer ?? options.renderer) : undefined,
    requestTimeoutMs,
    prepareFrame,
    plugins: options.hwp?.plugins,
  });

  loadingEl.textContent = translate(PREPARING);
  loadingEl.hidden = false;
  const ready = createStudio(editorEl, studioOptions({ loadFile: 0 })).then(
    (editor) => {
      if (disposed) {
        editor.destroy();
        throw new Error('Editor destroyed');
      }
      active = editor;
      loadingEl.hidden = true;
      return editor;
    },
    (err) => {
      loadingEl.hidden = true;
      showError(err?.message ?? err);
      throw err;
    },
  );
  ready.catch(() => {});

  function session(kind, name, onProgress) {
    return loadSession?.(kind, name, { onProgress }) ?? new PlainSession(kind, name, { onProgress });
  }

  async function openFile(input, name, { inPlace = false, onProgress } = {}) {
    if (busy) throw new Error(translate(BUSY));
    busy = true;
    const fileName = String(name ?? input?.name ?? FIRST_NAME);
    // Marks for measuring an open from the bytes reaching the host (bench/hwp).
    const mark = (m) => globalThis.performance?.mark?.(m);
    mark('hwp:open');
    let s = null;
    let staged = null;
    let container = null;
    let installed = false;
    try {
      if (await routeInput?.(input, fileName)) return { routed: true };
      s = session(/\.hwpx$/i.test(fileName) ? 'hwpx' : 'hwp', fileName, onProgress);
      const first = await s.race(ready);
      const bytes = await s.read(input);
      if (s.kind === 'hwpx' && typeof s.prepareZip === 'function') {
        // Refusals by the loading policy stop the open; a damaged package is left to the engine.
        let refused = null;
        const check = s.check?.bind(s);
        if (check) {
          s.check = async (...args) => {
            try {
              return await check(...args);
            } catch (err) {
              refused = err;
              throw err;
            }
          };
        }
        try {
          await s.prepareZip(bytes);
        } catch (err) {
          if (isCancel(err) || s.signal?.aborted || refused) throw err;
          console.warn(err);
        } finally {
          if (check) s.check = check;
        }
      }
      mark('hwp:checked');
      await s.checkpoint(ANALYSING);
      if (inPlace) {
        const result = await s.race(first.loadFile(bytes, fileName, { skipUnsavedGuard: true, suppressDialogs: true }));
        mark('hwp:loaded');
        s.throwIfAborted();
        activeName = fileName;
        return { pageCount: result?.pageCount };
      }
      container = doc.createElement('div');
      container.setAttribute('data-kova-hwp-staging', '');
      container.style.cssText = 'position:absolute;inset:0;visibility:hidden;pointer-events:none';
      area.appendChild(container);
      const dropStaging = () => {
        staged?.destroy();
        container?.remove();
      };
      s.onCancel(dropStaging);
      staged = await s.race(createStudio(container, studioOptions({ loadFile: 0, default: 180_000 })));
      const result = await s.race(staged.loadFile(bytes, fileName, { suppressDialogs: true }));
      s.throwIfAborted();
      // Install: the new frame stays where it was loaded; moving it would reload the studio.
      const old = active;
      const oldEl = editorEl;
      old?.destroy();
      container.id = oldEl.id;
      oldEl.remove();
      container.removeAttribute('data-kova-hwp-staging');
      container.style.cssText = '';
      editorEl = container;
      active = staged;
      activeName = fileName;
      installed = true;
      hideError();
      for (const fn of [...changeListeners]) {
        try {
          fn(staged, fileName);
        } catch (err) {
          console.error(err);
        }
      }
      return { pageCount: result?.pageCount };
    } catch (err) {
      throw explainOpenError(err, translate);
    } finally {
      if (!installed) {
        staged?.destroy();
        container?.remove();
      }
      s?.close();
      busy = false;
    }
  }

  // Open requests by message: from the active studio (a file the user opened in it) and from the
  // parent window (another product handing over an HWP file).
  const ownOrigin = () => {
    try {
      return originOf(new URL(win.location.href));
    } catch {
      return null;
    }
  };
  async function onMessage(e) {
    const msg = e.data;
    if (!msg || typeof msg !== 'object') return;
    const port = e.ports?.[0];
    if (!port) return;
    if (e.origin !== win.location?.origin && e.origin !== ownOrigin()) return;
    const fromStudio = msg.type === 'kova-hwp-open-file' && active && e.source === active.element.contentWindow;
    const fromParent = msg.type === 'kova-office-open-hwp' && win.parent && win.parent !== win && e.source === win.parent;
    if (!fromStudio && !fromParent) return;
    const reply = (body) => {
      try {
        port.postMessage(body);
      } catch {
        // the asker is gone
      }
    };
    let input = null;
    const name = typeof msg.name === 'string' ? msg.name : '';
    if (fromStudio) input = isBlob(msg.file) ? msg.file : null;
    else if (/\.(hwp|hwpx)$/i.test(name)) {
      if (msg.bytes instanceof ArrayBuffer || isBlob(msg.bytes)) input = msg.bytes;
      else if (isBlob(msg.file)) input = msg.file;
    }
    if (!input) {
      reply({ ok: false, error: translate(NEEDS_FILE) });
      port.close();
      return;
    }
    let timer = null;
    let last = translate(OPENING);
    const onProgress = fromParent
      ? (text) => {
          if (text !== last) {
            last = text;
            reply({ progress: text });
          }
        }
      : undefined;
    if (fromParent) {
      reply({ progress: last });
      timer = setInterval(() => reply({ progress: last }), PROGRESS_REPEAT_MS);
    }
    try {
      const result = await openFile(input, name || (fromStudio ? msg.file.name : FIRST_NAME), { inPlace: false, onProgress });
      reply(result.routed ? { ok: true, routed: true } : { ok: true, pageCount: result.pageCount });
    } catch (err) {
      if (!isCancel(err)) showError(err?.message ?? err);
      reply({ ok: false, error: String(err?.message ?? err) });
    } finally {
      clearInterval(timer);
      port.close();
    }
  }
  win.addEventListener('message', onMessage);

  const api = Object.freeze({
    get ready() {
      return ready.then(() => active);
    },
    get name() {
      return activeName;
    },
    get images() {
      return exporters.images ?? null;
    },
    get markdown() {
      return exporters.markdown ?? null;
    },
    openFile,
    onEditorChanged(listener) {
      if (typeof listener !== 'function') throw new TypeError('listener must be a function');
      changeListeners.add(listener);
      return () => changeListeners.delete(listener);
    },
  });

  return {
    api,
    get active() {
      return active;
    },
    get editorElement() {
      return editorEl;
    },
    set name(next) {
      activeName = String(next);
    },
    showError,
    hideError,
    dispose() {
      disposed = true;
      win.removeEventListener('message', onMessage);
      changeListeners.clear();
      active?.destroy();
      active = null;
    },
  };
}
