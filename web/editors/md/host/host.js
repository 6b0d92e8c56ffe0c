// The thin host of the Markdown editor: the studio frame, the settings object the studio reads
// through its frame element, and the editor adapter mapped onto the studio interface.
import { makeTools } from './tools.js';
import { hostSaved, takeHostSave } from '../../../kit/saving.js';

export const READY_TIMEOUT_MS = 60_000;
const LOAD_FAILED = 'Markdown 편집기를 불러오지 못했습니다.';
const START_FAILED = 'Markdown 편집기를 시작하지 못했습니다.';
const FIRST_NAME = '새 문서.md';
const FORMATS = ['md', 'html', 'docx', 'pptx', 'txt', 'original'];
const LINK_LIFETIME_MS = 10_000;

/**
 * win, doc: the instance's window and document; scope: the instance scope (emit, options,
 * asset, takeSaveIntent, onDispose). Returns the adapter.
 */
export function createMdHost({ win, doc, scope, timeoutMs = READY_TIMEOUT_MS }) {
  const options = scope.options ?? {};
  const root = doc.documentElement;
  const state = { dirty: false, name: FIRST_NAME, revision: 0 };
  let studio = null;
  let lock = null; // the interaction lock asked for before the studio started
  let disposed = false;

  const frame = doc.createElement('iframe');
  frame.setAttribute('data-kova-md-studio', '');
  frame.title = 'KOVA Writer · Markdown';
  frame.setAttribute('allow', 'clipboard-read; clipboard-write');
  frame.style.cssText = 'display:block;width:100%;height:100%;border:0';

  const settings = {
    chrome: options.ui?.chrome,
    theme: { ...(options.theme ?? {}) },
    readOnly: !!options.readOnly,
    blocked(type) {
      scope.emit('interactionblocked', { type });
    },
    onState(next) {
      if (!next || typeof next !== 'object') return;
      const before = { ...state };
      Object.assign(state, next);
      if (state.name !== before.name) scope.emit('titlechange', { title: state.name });
      if (next.opened) scope.emit('change', { reason: 'open' });
      else if (state.revision !== before.revision) scope.emit('change', { reason: 'edit' });
      else if (state.dirty !== before.dirty) scope.emit('change', { reason: 'edit' });
    },
    download: (file) => download(file),
  };
  frame.__kovaOfficeOpen = win.KOVA_OFFICE_ROUTE;
  frame.__kovaMd = settings;

  async function download({ blob, name }) {
    const studioWin = frame.contentWindow;
    const intent = studioWin ? scope.takeSaveIntent(studioWin) : null;
    let handled = false;
    const onDownload = scope.options?.onDownload;
    if (typeof onDownload === 'function') {
      try {
        handled = (await onDownload({ blob, name, product: 'md', intent })) === true;
      } catch (err) {
        console.error(err);
      }
    }
    let pending = null;
    if (!handled && studioWin) {
      const d = studioWin.document;
      const a = d.createElement('a');
      const url = studioWin.URL.createObjectURL(blob);
      a.href = url;
      a.download = name;
      if (intent) a.setAttribute('data-kova-save', intent);
      d.body.appendChild(a);
      a.click();
      pending = takeHostSave(studioWin);
      a.remove();
      studioWin.setTimeout(() => studioWin.URL.revokeObjectURL(url), LINK_LIFETIME_MS);
    }
    scope.emit('download', { blob, name, handled, intent });
    if (!pending) return { handled, saved: true };
    // Inside the program the host writes the file: saved only once it says so.
    const outcome = await hostSaved(pending);
    return { handled: outcome.ok, saved: outcome.ok };
  }

  // The instance's viewer chrome follows the root's data-kova-view.
  const viewChrome = () => root.getAttribute?.('data-kova-view') === 'viewer';
  const watcher = new win.MutationObserver(() => studio?.setViewChrome(viewChrome()));
  watcher.observe(root, { attributes: true, attributeFilter: ['data-kova-view'] });

  const ready = new Promise((resolve, reject) => {
    const timer = win.setTimeout(() => reject(new Error(LOAD_FAILED)), timeoutMs);
    frame.addEventListener(
      'load',
      () => {
        const api = frame.contentWindow?.kovaWriterMd;
        if (!api || typeof api.open !== 'function') {
          win.clearTimeout(timer);
          reject(new Error(START_FAILED));
          return;
        }
        Promise.resolve(api.ready).then(
          () => {
            win.clearTimeout(timer);
            studio = api;
            api.setViewChrome(viewChrome());
            if (lock) api.setInteractionLock(lock.on, lock.options);
            resolve();
          },
          (err) => {
            win.clearTimeout(timer);
            reject(err instanceof Error ? err : new Error(START_FAILED));
          },
        );
      },
      { once: true },
    );
  });
  ready.catch(() => {});

  const url = new URL(scope.asset('studio/index.html'));
  url.searchParams.set('lang', options.locale ?? 'ko');
  frame.src = url.href;
  doc.body.appendChild(frame);

  // The theme and language interfaces the handle calls.
  win.KovaTheme = {
    get: () => ({ ...settings.theme }),
    set(next = {}) {
      Object.assign(settings.theme, next);
      if (settings.theme.skin !== undefined) root.setAttribute('data-skin', String(settings.theme.skin));
      if (settings.theme.mode !== undefined) {
        let mode = String(settings.theme.mode);
        if (mode === 'system') mode = win.matchMedia?.('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
        root.setAttribute('data-theme', mode);
      }
      studio?.setTheme({ ...settings.theme });
    },
  };
  let locale = options.locale ?? 'ko';
  win.KovaI18n = {
    get locale() {
      return locale;
    },
    setLocale(next) {
      locale = String(next);
      studio?.setLocale(locale);
    },
  };

  const api = () => {
    if (!studio) throw Object.assign(new Error('no document'), { code: -32000 });
    return studio;
  };

  return {
    ready,
    formats: FORMATS,
    get native() {
      return studio;
    },
    async open(bytes, name) {
      await ready;
      const result = await studio.open(bytes, name, { ask: false });
      return { ok: result.ok !== false, chars: result.chars, encoding: result.encoding };
    },
    async newDocument() {
      await ready;
      return studio.newDocument('', FIRST_NAME);
    },
    export: async (format) => api().export(format === 'original' ? 'md' : format),
    info: () => {
      const info = api().info();
      return { product: 'md', ...info, nativeRevision: info.revision };
    },
    read(args = {}) {
      const r = api().read(args);
      return { format: 'markdown', text: r.text, lines: r.lines };
    },
    selection: () => api().selection(),
    isDirty: () => (studio ? studio.isDirty() : false),
    acknowledgeSaved: (info) => api().acknowledgeSaved(info?.nativeRevision),
    focus: () => studio?.focus(),
    print: () => api().print(),
    execute: (command, args) => api().execute(command, args),
    undo: () => api().undo(),
    redo: () => api().redo(),
    setReadOnly: (on) => api().setReadOnly(!!on),
    setInteractionLock(on, opts = {}) {
      lock = { on: !!on, options: opts };
      studio?.setInteractionLock(!!on, opts);
    },
    tools: makeTools(api),
    dispose() {
      if (disposed) return;
      disposed = true;
      watcher.disconnect();
      frame.remove();
    },
  };
}
