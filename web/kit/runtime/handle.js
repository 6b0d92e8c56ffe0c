// The editor handle: the one object through which a host drives any editor product. It wraps
// the product's adapter with the built-in doc.* tools, readiness, the save fence and events.
import { makeFontOps } from './fonts.js';
import { toBlob } from './mime.js';
import { FONT_SESSION } from './shared.js';
import { sha256Hex } from './sha256.js';

const EPOCH_REASONS = new Set(['open', 'new', 'load']);
const MARKDOWN_FORMATS = new Set(['md', 'json-md']);
const OBJECT_SCHEMA = () => ({ type: 'object' });

function toolError(message, code) {
  const err = new Error(message);
  err.code = code;
  return err;
}

/** The bytes and file name of what a host hands to open(). */
async function readInput(data, name, formats) {
  if (data === null || data === undefined) throw new TypeError('열 데이터가 없습니다.');
  let bytes;
  if (data instanceof Uint8Array) bytes = data;
  else if (data instanceof ArrayBuffer) bytes = new Uint8Array(data);
  else if (ArrayBuffer.isView(data)) bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  else if (typeof Blob !== 'undefined' && data instanceof Blob) bytes = new Uint8Array(await data.arrayBuffer());
  else if (typeof data === 'string' || data instanceof URL) {
    const res = await fetch(String(data));
    if (!res.ok) throw new Error(`문서를 받지 못했습니다 (${res.status}): ${data}`);
    bytes = new Uint8Array(await res.arrayBuffer());
  } else {
    throw new TypeError('open(): ArrayBuffer · Uint8Array · Blob · File · URL 중 하나를 넘겨 주세요.');
  }
  const own = typeof File !== 'undefined' && data instanceof File ? data.name : '';
  return { bytes, fileName: name || own || `document.${formats[0] ?? 'bin'}` };
}

// A document the product could not read. Its message is told in the instance's language; a
// script's own words (a read of null, a trap in an engine, a library's English) say nothing a
// person can act on and become what they mean: the file's content cannot be read.
const SCRIPT_FAULT = /^(TypeError|RangeError|ReferenceError|SyntaxError|InternalError|RuntimeError|CompileError|LinkError)$/;
export const UNREADABLE = '파일의 내용을 읽을 수 없습니다. 파일이 손상되었거나 확장자와 다른 형식입니다.';

export function documentError(err, i18n) {
  if (err?.code === 'closed' || err?.name === 'AbortError') return err;
  const raw = String(err?.message ?? err ?? '');
  const scriptFault = SCRIPT_FAULT.test(err?.name ?? '') || !/[\uAC00-\uD7A3]/.test(raw);
  const source = scriptFault ? UNREADABLE : raw;
  const out = new Error(typeof i18n?.t === 'function' ? i18n.t(source) : source, { cause: err });
  if (err?.code !== undefined) out.code = err.code;
  out.document = true;
  return out;
}

const internals = new WeakMap();

/** Replaces what handle.ready stands for (the bundle adds the first file and the initial view). */
export function setHandleReady(handle, promise) {
  internals.get(handle)?.setReady(promise);
}

/**
 * scope: the instance scope (or any object with emit, on, root, window, runTool slot, dispose …);
 * meta: { product, version, variant, loadLocale(scope, locale) }.
 */
export function makeHandle(scope, adapter, meta = {}) {
  const { product, version, variant = 'editor', loadLocale } = meta;
  const formats = Array.isArray(adapter.formats) ? [...adapter.formats] : [];
  const font = makeFontOps(scope, adapter);
  let disposed = false;
  let epoch = 0;
  let lastDirty;
  let localeCall = 0;

  function isDirty() {
    try {
      return typeof adapter.isDirty === 'function' ? !!adapter.isDirty() : false;
    } catch {
      return false;
    }
  }
  function checkDirty() {
    if (typeof adapter.isDirty !== 'function') return;
    let dirty;
    try {
      dirty = !!adapter.isDirty();
    } catch {
      return;
    }
    if (dirty !== lastDirty) {
      lastDirty = dirty;
      scope.emit('dirtychange', { dirty });
    }
  }
  scope.on('change', (detail) => {
    if (EPOCH_REASONS.has(detail?.reason)) epoch++;
    checkDirty();
  });

  const engineReady = Promise.resolve(adapter.ready).then(() => {
    scope.emit('ready', { product, version });
    scope.scanFrames?.();
    checkDirty();
  });
  engineReady.catch((err) => {
    if (!disposed && !scope.disposed) scope.emit('error', err);
  });
  let ready = engineReady;
  const whenReady = () => ready;

  async function fence(info) {
    const fonts = scope.window?.[FONT_SESSION]?.revision ?? 0;
    const parts = [epoch, info?.revision ?? null, info?.token ?? null, info?.documentEpoch ?? null, fonts];
    return `rev_${await sha256Hex(JSON.stringify(parts))}`;
  }
  async function automationInfo() {
    await whenReady();
    const info = await adapter.info();
    return { ...info, nativeRevision: info?.revision, revision: await fence(info) };
  }

  // Tools: the built-ins run themselves even where the adapter lists a tool of the same name, so
  // that handle.info() and call("doc.info") always agree.
  const builtins = {
    'doc.info': { description: '제품 · 파일 이름 · 저장 여부 · revision', params: OBJECT_SCHEMA(), mutating: false, run: () => adapter.info() },
    'doc.read': { description: '문서 구조 읽기', params: OBJECT_SCHEMA(), mutating: false, run: (args) => adapter.read(args) },
    'doc.selection': { description: '지금 선택', params: OBJECT_SCHEMA(), mutating: false, run: () => adapter.selection() },
    'doc.fonts': {
      description: 'Read installed font face metadata and loaded fonts. Font bytes remain local.',
      params: {
        type: 'object',
        properties: {
          family: { type: 'string' },
          offset: { type: 'integer', minimum: 0 },
          limit: { type: 'integer', minimum: 1, maximum: 100 },
        },
        additionalProperties: false,
      },
      mutating: false,
      run: (args) => font.fonts(args),
    },
    'doc.ensureFont': {
      description:
        'Load all installed style faces of one exact font family or its registered localized alias into this editor and saved renderers. Read doc.fonts first; never invent a font name. Use the returned canonical family in subsequent formatting tools.',
      params: {
        type: 'object',
        properties: { family: { type: 'string', minLength: 1, maxLength: 80 } },
        required: ['family'],
        additionalProperties: false,
      },
      mutating: true,
      run: (args) => font.ensureFont(args?.family),
    },
  };
  if (typeof adapter.capture === 'function') {
    builtins['doc.capture'] = { description: 'PNG 한 장(base64)', params: OBJECT_SCHEMA(), mutating: false, run: (args) => adapter.capture(args) };
  }
  if (typeof adapter.reveal === 'function') {
    builtins['doc.reveal'] = {
      description: '대상으로 스크롤·선택',
      params: OBJECT_SCHEMA(),
      mutating: false,
      run: (args) => adapter.reveal(args && 'target' in args ? args.target : args),
    };
  }
  const own = adapter.tools && typeof adapter.tools === 'object' ? adapter.tools : {};
  const toolNames = [...new Set([...Object.keys(builtins), ...Object.keys(own)])];
  function lookup(name) {
    if (!toolNames.includes(name)) return null;
    const listed = own[name] ?? builtins[name];
    const runner = builtins[name] ?? own[name];
    return { listed, runner };
  }
  scope.runTool = (name, args) => {
    const t = lookup(name);
    return t ? t.runner.run(args ?? {}) : undefined;
  };

  async function call(name, args) {
    await whenReady();
    const t = lookup(name);
    if (!t || typeof t.runner.run !== 'function') throw toolError(`알 수 없는 도구: ${name}`, -32601);
    const result = await t.runner.run(args ?? {});
    if (t.runner.mutating || t.listed.mutating) scope.emit('change', { reason: 'tool', tool: name });
    return result;
  }

  const imagesOf = () => adapter.images ?? adapter.native?.images ?? scope.window?.KovaHwpPage?.images ?? null;

  const handle = {
    product,
    version,
    variant,
    element: scope.root,
    get ready() {
      return ready;
    },
    get native() {
      return adapter.native;
    },
    get disposed() {
      return disposed;
    },
    async open(data, name) {
      const { bytes, fileName } = await readInput(data, name, formats);
      await engineReady;
      let result;
      try {
        result = await adapter.open(bytes, fileName);
      } catch (err) {
        throw documentError(err, scope.overlay?.KovaI18n);
      }
      scope.emit('change', { reason: 'open' });
      return result;
    },
    async newDocument() {
      if (typeof adapter.newDocument !== 'function') throw new Error('이 제품은 새 문서를 지원하지 않습니다.');
      await whenReady();
      const result = await adapter.newDocument();
      scope.emit('change', { reason: 'new' });
      return result;
    },
    async export(format, options = {}) {
      await whenReady();
      const fmt = format || formats[0];
      return toBlob(await adapter.export(fmt, options), fmt);
    },
    async exportWithReport(format, options = {}) {
      const mode = options?.mode;
      if (mode !== undefined && mode !== 'preserve' && mode !== 'general') throw new Error('Unknown automation save mode.');
      const fmt = format || formats[0];
      if (!formats.includes(fmt)) throw new Error(`Unsupported export format: ${fmt}`);
      await whenReady();
      if (MARKDOWN_FORMATS.has(fmt)) {
        const blob = toBlob(await adapter.export(fmt, options), fmt);
        return { blob, report: { mode: 'markdown', format: fmt, preservation: 'content-conversion' } };
      }
      if (typeof adapter.exportWithReport === 'function') {
        const out = await adapter.exportWithReport(fmt, options);
        return { blob: toBlob(out.blob ?? out.bytes, fmt), report: out.report };
      }
      const blob = toBlob(await adapter.export(fmt, options), fmt);
      // A plain export proves nothing about what was kept: the host validates the saved package.
      return { blob, report: { mode: 'native', preservation: 'requires_host_validation' } };
    },
    automationInfo,
    async acknowledgeSaved(expectedRevision) {
      if (disposed) throw new Error('The editor is disposed.');
      const info = await automationInfo();
      if (typeof expectedRevision !== 'string' || expectedRevision !== info.revision) {
        return { acknowledged: false, revision: info.revision, dirty: isDirty() };
      }
      if (typeof adapter.acknowledgeSaved !== 'function') {
        throw new Error('This editor does not support host save acknowledgement.');
      }
      const said = await adapter.acknowledgeSaved(info);
      checkDirty();
      const now = await automationInfo();
      return { acknowledged: said === true, revision: now.revision, dirty: isDirty() };
    },
    async imageSources(options = {}) {
      const images = imagesOf();
      if (typeof images?.sources !== 'function') throw new Error('This editor does not expose saved-document image sources.');
      return images.sources(options);
    },
    renderImages(options = {}) {
      const images = imagesOf();
      if (typeof images?.render !== 'function') throw new Error('This editor does not expose saved-document image rendering.');
      return images.render(options);
    },
    fontState: () => font.fontState(),
    importFont: (file) => font.importFont(file),
    fonts: (args) => font.fonts(args),
    ensureFont: (family) => font.ensureFont(family),
    get formats() {
      return [...formats];
    },
    isDirty,
    info: () => call('doc.info', {}),
    read: (args) => call('doc.read', args),
    getSelection: () => call('doc.selection', {}),
    tools() {
      return toolNames.map((name) => {
        const { listed } = lookup(name);
        return {
          name,
          description: listed.description ?? '',
          mutating: !!listed.mutating,
          params: listed.params ?? { type: 'object' },
        };
      });
    },
    call,
    execute(command, args) {
      if (typeof adapter.execute !== 'function') throw new Error('이 제품은 execute() 를 지원하지 않습니다.');
      const result = adapter.execute(command, args);
      scope.emit('change', { reason: 'command', command });
      return result;
    },
    undo: () => (typeof adapter.undo === 'function' ? adapter.undo() : false),
    redo: () => (typeof adapter.redo === 'function' ? adapter.redo() : false),
    setReadOnly(on, options = {}) {
      if (typeof adapter.setReadOnly !== 'function') throw new Error('이 제품은 읽기 전용 전환을 지원하지 않습니다.');
      const result = adapter.setReadOnly(!!on);
      scope.setViewChrome?.(!!on && options.chrome === 'viewer');
      return result;
    },
    setInteractionLock(on, options = {}) {
      if (disposed || scope.disposed) return false;
      const locked = scope.setInteractionLock(on, options);
      if (typeof adapter.setInteractionLock === 'function') {
        try {
          adapter.setInteractionLock(locked, { ...options, chrome: options.chrome === 'keep' ? 'keep' : 'viewer' });
        } catch (err) {
          console.error(err);
        }
      }
      return locked;
    },
    get interactionLocked() {
      return !!scope.interactionLocked;
    },
    setHeader: () => false,
    setPermissions: (next) => scope.setPermissions(next),
    get permissions() {
      return scope.permissions;
    },
    setWatermark: (next) => scope.setWatermark(next),
    setTheme(theme = {}) {
      if ('accent' in theme) scope.setAccent(theme.accent);
      if (theme.skin === undefined && theme.mode === undefined) return;
      const api = scope.overlay?.KovaTheme;
      if (typeof api?.set === 'function') {
        const next = {};
        if (theme.skin !== undefined) next.skin = theme.skin;
        if (theme.mode !== undefined) next.mode = theme.mode;
        api.set(next);
        return;
      }
      if (theme.skin !== undefined) scope.root.setAttribute('data-skin', String(theme.skin));
      if (theme.mode !== undefined) {
        let mode = String(theme.mode);
        if (mode === 'system') {
          const dark = scope.host?.ownerDocument?.defaultView?.matchMedia?.('(prefers-color-scheme: dark)').matches;
          mode = dark ? 'dark' : 'light';
        }
        scope.root.setAttribute('data-theme', mode);
      }
    },
    getTheme() {
      const api = scope.overlay?.KovaTheme;
      const base =
        typeof api?.get === 'function'
          ? { ...api.get() }
          : { skin: scope.root.getAttribute('data-skin'), mode: scope.root.getAttribute('data-theme') };
      if (scope.accent !== null && scope.accent !== undefined) base.accent = scope.accent;
      return base;
    },
    async setLocale(locale) {
      const n = ++localeCall;
      if (typeof loadLocale === 'function') await loadLocale(scope, locale);
      // A later call wins, whichever catalog arrives last.
      if (n !== localeCall || disposed || scope.disposed) return;
      scope.overlay?.KovaI18n?.setLocale?.(locale);
    },
    get locale() {
      return scope.overlay?.KovaI18n?.locale ?? 'ko';
    },
    focus() {
      if (typeof adapter.focus === 'function') return adapter.focus();
      const target = scope.root.querySelector('[tabindex], textarea, input, [contenteditable="true"]') ?? scope.root;
      target.focus?.();
    },
    print() {
      scope.allowPrint?.();
      if (typeof adapter.print === 'function') return adapter.print();
      return scope.print();
    },
    on: (type, fn) => scope.on(type, fn),
    off: (type, fn) => scope.off(type, fn),
    dispose() {
      if (disposed) return;
      disposed = true;
      try {
        adapter.dispose?.();
      } catch (err) {
        console.error(err);
      }
      scope.emit('dispose', {});
      scope.dispose();
    },
  };

  internals.set(handle, {
    setReady(promise) {
      ready = Promise.resolve(promise);
      // Callers that await ready still see a failure; nobody awaiting is not an error here.
      ready.catch(() => {});
    },
  });
  scope.scanFrames?.();
  return handle;
}
