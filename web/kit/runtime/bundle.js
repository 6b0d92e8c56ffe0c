// What every product bundle does around its product code: finding, fetching and compiling its
// files, its translation catalogs, and the mount and preload entry points.
import { createScope } from './scope.js';
import { makeHandle, setHandleReady } from './handle.js';
import { FONT_SESSION } from './shared.js';
import { loadStylesheet } from './styles.js';
import { applyInitialView } from './view.js';

const DISPOSED_EARLY = '편집기를 띄우기 전에 해제되었습니다.';

/** The editors' catalog language for a locale text, or "ko" (nothing to load). */
export function localeCode(locale) {
  const l = String(locale ?? '').toLowerCase().replace(/_/g, '-');
  if (l.startsWith('en')) return 'en';
  if (l.startsWith('ja')) return 'ja';
  if (l.startsWith('zh')) return 'zh-CN';
  return 'ko';
}

/**
 * The asset functions of one bundle. Their caches are the bundle's own and so shared by every
 * instance of that product on the page.
 */
export function makeAssetFunctions(bundleUrl, assets) {
  const __cache = new Map();
  const __modules = new Map();
  const __locales = new Map();

  const __url = (name, base = bundleUrl) => new URL(Object.hasOwn(assets, name) ? assets[name] : name, base).href;

  function bytesOf(url) {
    let entry = __cache.get(url);
    if (!entry) {
      entry = fetch(url).then(async (res) => {
        if (!res.ok) throw new Error(`편집기 파일을 받지 못했습니다 (${res.status}): ${url}`);
        return res.arrayBuffer();
      });
      __cache.set(url, entry);
      entry.catch(() => __cache.delete(url));
    }
    return entry;
  }

  // Every caller gets its own copy: one handed to a worker by transfer leaves the cache intact.
  const __fetchBytes = async (name, base) => new Uint8Array((await bytesOf(__url(name, base))).slice(0));

  async function streamCompile(url) {
    const res = await fetch(url);
    if (!res.ok) throw new Error(`편집기 파일을 받지 못했습니다 (${res.status}): ${url}`);
    const spare = res.clone();
    try {
      return await WebAssembly.compileStreaming(res);
    } catch {
      // Served under another type: compile from the whole body instead.
      return WebAssembly.compile(await spare.arrayBuffer());
    }
  }

  function __compile(name, base) {
    const url = __url(name, base);
    let entry = __modules.get(url);
    if (!entry) {
      entry =
        __cache.has(url) || typeof WebAssembly.compileStreaming !== 'function'
          ? bytesOf(url).then((buf) => WebAssembly.compile(buf))
          : streamCompile(url);
      __modules.set(url, entry);
      entry.catch(() => __modules.delete(url));
    }
    return entry;
  }

  const __engineWasm = () => Object.keys(assets).filter((n) => n.endsWith('.wasm') && !n.startsWith('legacy/'));

  /** The catalog file of a language, fetched once per URL; null when it cannot be had. */
  function catalogOf(code, base) {
    const url = new URL(`../i18n/${code}.json`, base).href;
    let entry = __locales.get(url);
    if (!entry) {
      entry = fetch(url)
        .then((res) => (res.ok ? res.json() : null))
        .catch(() => null);
      __locales.set(url, entry);
    }
    return entry;
  }

  async function __loadLocale(scope, locale) {
    const code = localeCode(locale);
    if (code === 'ko' || !/^[a-z]{2}(-[A-Z]{2})?$/.test(code)) return;
    const file = await catalogOf(code, scope.options.assetsBase || bundleUrl);
    if (!file) return;
    const o = scope.overlay;
    (o.KovaI18nCatalogs ??= {})[code] = file.catalog ?? {};
    (o.KovaI18nPatterns ??= {})[code] = file.patterns ?? [];
  }

  return { __cache, __url, __fetchBytes, __modules, __compile, __engineWasm, __locales, __loadLocale, catalogOf };
}

function setAttrs(el, attrs, skip) {
  for (const [k, v] of Object.entries(attrs ?? {})) {
    if (skip.includes(k)) continue;
    if (k === 'class') el.classList.add(...String(v).split(/\s+/).filter(Boolean));
    else el.setAttribute(k, String(v));
  }
}

function installFontProvider(win, provider) {
  if (typeof provider?.list !== 'function' || typeof provider?.read !== 'function') {
    throw new Error('A font provider must expose list() and read(id).');
  }
  const store = win[FONT_SESSION] ?? (win[FONT_SESSION] = {});
  store.provider = provider;
}

/**
 * The bundle's mount and preload. c: { base, meta, bodyHtml, bodyAttrs, rootAttrs, run, fns }
 * where fns are the asset functions and run(scope) runs the product code and returns its adapter.
 */
export function makeBundle(c) {
  const { meta, fns } = c;
  const variant = meta.variant ?? 'editor';
  let preloaded = null;

  function preload(options = {}) {
    if (!preloaded) {
      const base = options.assetsBase || c.base;
      const jobs = [loadStylesheet(fns.__url(meta.css, base)), ...fns.__engineWasm().map((n) => fns.__compile(n, base))];
      const code = localeCode(options.locale);
      if (options.locale && code !== 'ko') jobs.push(fns.catalogOf(code, base));
      preloaded = Promise.allSettled(jobs).then(() => undefined);
    }
    return preloaded;
  }

  async function mount(root, options = {}) {
    const opts = { ...options };
    if (opts.ui?.header === false && !opts.ui?.chrome) opts.ui = { ...opts.ui, chrome: 'headerless' };
    const seed = {};
    if (opts.theme) seed['kova-office-theme'] = JSON.stringify({ skin: opts.theme.skin ?? 'simple', mode: opts.theme.mode ?? 'light' });
    if (opts.locale) seed['kova-office-locale'] = String(opts.locale);
    Object.assign(seed, opts.seedStorage);

    const scope = createScope(root, {
      ...opts,
      product: meta.product,
      scopeClass: meta.scopeClass,
      breakpoints: meta.breakpoints,
      chromeHeader: meta.headerSelector,
      headerParts: meta.headerParts,
      permissionParts: meta.permissionParts,
      variant,
      chromeCommands: meta.commandSelector,
      baseUrl: c.base,
      seedStorage: seed,
    });
    const gone = new Promise((_, reject) => scope.onDispose(() => reject(new Error(DISPOSED_EARLY))));
    gone.catch(() => {});
    // A host that gives up on a mount still in progress (a tab closed while loading).
    if (opts.signal) {
      if (opts.signal.aborted) scope.dispose();
      else opts.signal.addEventListener('abort', () => scope.dispose(), { once: true });
    }

    try {
      if (opts.fontProvider) installFontProvider(root.ownerDocument.defaultView, opts.fontProvider);
      const base = opts.assetsBase || c.base;
      scope.asset = (name) => fns.__url(name, base);
      scope.fetchAsset = (name) => fns.__fetchBytes(name, base);
      scope.compileAsset = (name) => fns.__compile(name, base);
      setAttrs(scope.root, c.rootAttrs, ['class', 'lang']);
      setAttrs(scope.body, c.bodyAttrs, []);
      scope.overlay.KovaI18nCatalogs = {};
      scope.overlay.KovaI18nPatterns = {};
      for (const name of fns.__engineWasm()) fns.__compile(name, base).catch(() => {});

      const style = loadStylesheet(fns.__url(meta.css, base), root.ownerDocument);
      const locale = opts.locale ? fns.__loadLocale(scope, opts.locale) : null;
      await Promise.race([Promise.all([style, locale]), gone]);
      if (scope.disposed) throw new Error(DISPOSED_EARLY);

      if (c.bodyHtml) scope.body.insertAdjacentHTML('afterbegin', c.bodyHtml);
      const adapter = await c.run(scope);
      if (scope.disposed) throw new Error(DISPOSED_EARLY);
      const handle = makeHandle(scope, adapter, {
        product: meta.product,
        version: meta.version,
        variant,
        loadLocale: fns.__loadLocale,
      });

      let ready = handle.ready;
      if (opts.file) {
        const opening = handle.open(opts.file.data, opts.file.name).catch((err) => {
          scope.emit('error', err);
          throw err;
        });
        ready = Promise.all([ready, opening]);
      }
      if (opts.view) ready = ready.then(() => applyInitialView(scope, opts.view));
      setHandleReady(handle, ready);
      // Shown only once ready, either way: a file that failed leaves the product's own error.
      const reveal = () =>
        root.ownerDocument.defaultView.requestAnimationFrame(() => {
          if (!scope.disposed) scope.root.removeAttribute('data-kova-loading');
        });
      handle.ready.then(reveal, reveal);
      return handle;
    } catch (err) {
      scope.dispose();
      throw err;
    }
  }

  return { preload, mount };
}
