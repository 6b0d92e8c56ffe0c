// The instance scope: lets a product written for a whole page run inside one element, any
// number of times per page, and leave no trace when it is removed. This is cooperative
// isolation for our own product code, not a sandbox.
import { makeBus } from './bus.js';
import { makeControls } from './controls.js';
import { scopeCss } from './css.js';
import { makeFrames } from './frames.js';
import { makeActivity, makeListenerRegistry } from './listeners.js';
import { pageState } from './shared.js';
import { MemoryStorage, PrefixedStorage } from './storage.js';
import { ensureBaseCss } from './styles.js';
import { makeSubstitutes } from './substitutes.js';
import { makeTracked } from './tracked.js';
import { makeWidthClasses } from './widths.js';

const logError = (err) => console.error(err);

function randomId(n) {
  let s = '';
  while (s.length < n) s += Math.floor(Math.random() * 36).toString(36);
  return s;
}

function makeStorages(win, mode, prefix) {
  if (mode !== 'local') return [new MemoryStorage(), new MemoryStorage()];
  const over = (name) => {
    try {
      const real = win[name];
      real.length; // throws where the browser refuses storage
      return new PrefixedStorage(real, prefix);
    } catch {
      return new MemoryStorage();
    }
  };
  return [over('localStorage'), over('sessionStorage')];
}

export function createScope(host, options = {}) {
  if (!host || host.nodeType !== 1) throw new TypeError('mount(root): root 는 DOM 요소여야 합니다.');
  const opts = { ...options };
  const doc = host.ownerDocument;
  const win = doc.defaultView;
  const product = String(opts.product ?? '');
  const scopeClass = opts.scopeClass || `kova-embed-${product}`;
  const id = `se${(++pageState(win).counter).toString(36)}${randomId(4)}`;
  const rootSelector = `[data-kova-embed="${id}"]`;
  const bodySelector = `${rootSelector}>.kova-embed-body`;

  ensureBaseCss(doc);
  const root = doc.createElement('div');
  root.className = `kova-embed ${scopeClass}`;
  root.setAttribute('data-kova-embed', id);
  root.setAttribute('data-product', product);
  root.setAttribute('data-kova-loading', '');
  root.setAttribute('lang', 'ko');
  const head = doc.createElement('div');
  head.className = 'kova-embed-head';
  const body = doc.createElement('div');
  body.className = 'kova-embed-body';
  root.append(head, body);
  host.classList.add('kova-embed-host');
  host.appendChild(root);

  let disposed = false;
  const isDisposed = () => disposed;
  const cleanups = [];
  const onDispose = (fn) => {
    if (typeof fn === 'function') cleanups.push(fn);
  };
  const bus = makeBus(logError);

  const storageMode = opts.storage === 'local' ? 'local' : 'memory';
  const storagePrefix = typeof opts.storagePrefix === 'string' ? opts.storagePrefix : `kova-embed:${product}:`;
  const [storage, sessionStorage] = makeStorages(win, storageMode, storagePrefix);
  for (const [k, v] of Object.entries(opts.seedStorage ?? {})) {
    try {
      storage.setItem(k, v);
    } catch {
      // a full or refused store: the product starts from its defaults
    }
  }

  const activity = makeActivity(win, doc, root);
  onDispose(activity.stop);
  const controls = makeControls({ win, doc, root, options: opts, emit: bus.emit, isDisposed, onDispose, activity });
  const tracked = makeTracked(win, isDisposed);
  onDispose(tracked.stopAll);
  const overlay = {};
  const registryCtx = { win, doc, body, activity, controls, isDisposed, options: opts, storageMode, storagePrefix };
  const registry = makeListenerRegistry(registryCtx);
  onDispose(registry.removeAll);
  const subs = makeSubstitutes({
    win, doc, root, head, body, rootSelector, bodySelector, overlay, registry, controls,
    tracked: tracked.globals, storage, sessionStorage, emit: bus.emit,
  });

  // Styles that products add at run time are scoped like their build-time style sheet, but to
  // this instance only: what one instance adds for its own state must not restyle another
  // instance of the same product.
  const instanceRoot = `[data-kova-embed="${id}"]`;
  const styleWatch = new win.MutationObserver((records) => {
    for (const r of records) {
      for (const node of r.addedNodes) {
        if (node.nodeName !== 'STYLE' || node.hasAttribute('data-kova-scoped')) continue;
        node.textContent = scopeCss(node.textContent, scopeClass, 'kova-embed-body', instanceRoot);
        node.setAttribute('data-kova-scoped', '1');
      }
    }
  });
  styleWatch.observe(head, { childList: true });
  onDispose(() => styleWatch.disconnect());

  const widths = makeWidthClasses(win, root, opts.breakpoints);
  onDispose(widths.stop);
  const frames = makeFrames(root, logError);
  controls.attach({ overlay, frames, widths, id, scopeClass, rootSelector, bodySelector });

  const scope = {
    id,
    product,
    host,
    root,
    head,
    body,
    globals: subs.globals,
    overlay,
    options: opts,
    rootSelector,
    bodySelector,
    window: subs.window,
    document: subs.document,
    parent: subs.parent,
    storage,
    sessionStorage,
    emit: bus.emit,
    on: bus.on,
    off: bus.off,
    isActive: (event) => activity.isActive(event),
    scanFrames: () => frames.scan(),
    addFrameHook: (fn) => frames.addHook(fn),
    addBreakpoints: (names) => widths.add(names),
    onDispose,
    assetUrl: (name) => new URL(String(name), opts.assetsBase || opts.baseUrl || doc.baseURI).href,
    get title() {
      return subs.getTitle();
    },
    get disposed() {
      return disposed;
    },
    takeSaveIntent: (holder = overlay) => controls.takeSaveIntent(holder),
    setInteractionLock: (on, o) => controls.setInteractionLock(on, o),
    get interactionLocked() {
      return controls.interactionLocked;
    },
    denied: (action) => controls.denied(action),
    setPermissions: (next) => controls.setPermissions(next),
    get permissions() {
      return controls.permissions;
    },
    allowPrint: () => controls.allowPrint(),
    setAccent: (next) => controls.setAccent(next),
    get accent() {
      return controls.accent;
    },
    setWatermark: (next) => controls.setWatermark(next),
    get watermark() {
      return controls.watermark;
    },
    setViewChrome: (on) => controls.setViewChrome(on),
    print: () => controls.print(),
    dispose() {
      if (disposed) return;
      disposed = true;
      for (const fn of cleanups.splice(0).reverse()) {
        try {
          fn();
        } catch (err) {
          logError(err);
        }
      }
      root.remove();
      host.classList.remove('kova-embed-host');
      bus.clear();
    },
  };
  return scope;
}
