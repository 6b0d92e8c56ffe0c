// The window, document and parent that product code sees instead of the page's own.
import { scopeQuery } from './css.js';
import { FONT_SESSION } from './shared.js';

/** One bound copy per function, so that a function read twice is the same function. */
function binder(owner) {
  const cache = new WeakMap();
  return (fn) => {
    let bound = cache.get(fn);
    if (!bound) {
      bound = fn.bind(owner);
      cache.set(fn, bound);
    }
    return bound;
  };
}

/**
 * ctx: { win, doc, root, head, body, rootSelector, bodySelector, overlay, registry, tracked,
 *        storage, sessionStorage, emit, controls, title }
 * Returns { window, document, parent, globals }.
 */
export function makeSubstitutes(ctx) {
  const { win, doc, root, head, body, overlay, registry, controls } = ctx;
  const bindWin = binder(win);
  const bindDoc = binder(doc);
  let title = '';

  const query = (sel) => scopeQuery(sel, ctx.rootSelector, ctx.bodySelector);
  const queryAll = (sel) => {
    const s = query(sel);
    const found = [...root.querySelectorAll(s)];
    return root.matches(s) ? [root, ...found] : found;
  };

  let windowSub;
  let documentSub;

  const parentSub = {
    postMessage(data) {
      ctx.emit('hostmessage', data);
    },
    addEventListener() {},
    removeEventListener() {},
    get location() {
      return win.location;
    },
    get [FONT_SESSION]() {
      return win[FONT_SESSION];
    },
    set [FONT_SESSION](value) {
      win[FONT_SESSION] = value;
    },
  };

  const docOwn = {
    documentElement: () => root,
    body: () => body,
    scrollingElement: () => body,
    head: () => head,
    defaultView: () => windowSub,
    readyState: () => (doc.readyState === 'loading' ? 'loading' : 'complete'),
    currentScript: () => null,
    title: () => title,
    activeElement: () => {
      const a = doc.activeElement;
      return !a || a === doc.body || a === doc.documentElement ? body : a;
    },
  };
  const docFns = {
    querySelector: (sel) => {
      const s = query(sel);
      return root.matches(s) ? root : root.querySelector(s);
    },
    querySelectorAll: queryAll,
    getElementById: (id) => root.querySelector(`#${win.CSS.escape(String(id))}`),
    getElementsByTagName: (name) => [...root.getElementsByTagName(name)],
    getElementsByClassName: (names) => [...root.getElementsByClassName(names)],
    getElementsByName: (name) => [...root.querySelectorAll(`[name="${win.CSS.escape(String(name))}"]`)],
    createElement: (...args) => controls.prepareElement(doc.createElement(...args)),
    addEventListener: (type, fn, opts) => registry.add('document', documentSub, type, fn, opts),
    removeEventListener: (type, fn, opts) => registry.remove('document', type, fn, opts),
    dispatchEvent: (event) => registry.dispatch('document', event),
  };

  documentSub = new Proxy(Object.create(null), {
    get(_t, name) {
      if (typeof name === 'string') {
        if (Object.hasOwn(docOwn, name)) return docOwn[name]();
        if (Object.hasOwn(docFns, name)) return docFns[name];
        if (name.startsWith('on')) return registry.getHandler('document', name);
      }
      const value = Reflect.get(doc, name, doc);
      return typeof value === 'function' ? bindDoc(value) : value;
    },
    set(_t, name, value) {
      if (name === 'title') {
        title = String(value);
        ctx.emit('titlechange', { title });
      } else if (typeof name === 'string' && name.startsWith('on')) {
        registry.setHandler('document', documentSub, name, value);
      } else {
        doc[name] = value;
      }
      return true;
    },
    has(_t, name) {
      return (typeof name === 'string' && (Object.hasOwn(docOwn, name) || Object.hasOwn(docFns, name))) || name in doc;
    },
  });

  const fixed = {
    document: documentSub,
    localStorage: ctx.storage,
    sessionStorage: ctx.sessionStorage,
    parent: parentSub,
    top: parentSub,
    print: (...args) => controls.print(...args),
    addEventListener: (type, fn, opts) => registry.add('window', windowSub, type, fn, opts),
    removeEventListener: (type, fn, opts) => registry.remove('window', type, fn, opts),
    dispatchEvent: (event) => registry.dispatch('window', event),
    opener: null,
    frameElement: null,
    ...ctx.tracked,
  };
  const isSelf = (name) => name === 'window' || name === 'self' || name === 'globalThis' || name === 'frames';
  const isHandlerName = (name) => typeof name === 'string' && /^on[a-z]+$/.test(name) && name in win;
  const hidden = (name) => name === 'showSaveFilePicker' && controls.hideSavePicker();

  windowSub = new Proxy(overlay, {
    get(target, name) {
      if (isSelf(name)) return windowSub;
      if (typeof name === 'string' && Object.hasOwn(fixed, name)) return fixed[name];
      if (name === FONT_SESSION) return win[FONT_SESSION];
      if (hidden(name)) return undefined;
      if (Reflect.has(target, name)) return Reflect.get(target, name);
      if (isHandlerName(name)) return registry.getHandler('window', name);
      const value = Reflect.get(win, name, win);
      // Functions such as fetch need the real window as `this`; constructors must stay as they are.
      if (typeof value === 'function' && typeof name === 'string' && /^[a-z]/.test(name)) return bindWin(value);
      return value;
    },
    set(target, name, value) {
      if (name === FONT_SESSION) win[FONT_SESSION] = value;
      else if (isHandlerName(name)) registry.setHandler('window', windowSub, name, value);
      else Reflect.set(target, name, value);
      return true;
    },
    has(target, name) {
      if (hidden(name)) return Reflect.has(target, name);
      return (
        isSelf(name) || (typeof name === 'string' && Object.hasOwn(fixed, name)) || Reflect.has(target, name) || name in win
      );
    },
  });

  const globals = {
    window: windowSub,
    self: windowSub,
    globalThis: windowSub,
    frames: windowSub,
    document: documentSub,
    localStorage: ctx.storage,
    sessionStorage: ctx.sessionStorage,
    parent: parentSub,
    top: parentSub,
    print: fixed.print,
    addEventListener: fixed.addEventListener,
    removeEventListener: fixed.removeEventListener,
    ...ctx.tracked,
  };
  return { window: windowSub, document: documentSub, parent: parentSub, globals, getTitle: () => title };
}
