// Event listeners that product code adds to its window and document: which instance an event
// is meant for, and the registry that delivers only those events.

/** Delivered only to the instance the user is working in. */
export const ACTIVE_GATED = new Set(['keydown', 'keyup', 'keypress', 'copy', 'cut', 'paste']);
/** Delivered only when the event happened inside the instance. Delegated clicks are gated too:
 * products share action names such as "open", and a hidden editor must not act on them. */
export const TARGET_GATED = new Set([
  'click', 'contextmenu', 'wheel', 'drop', 'dragover', 'dragenter', 'dragleave', 'dragstart', 'input',
  'beforeinput', 'compositionstart', 'compositionupdate', 'compositionend', 'focusin', 'focusout', 'submit',
]);

/**
 * Tracks where the user last pressed or focused, and answers whether an event is addressed to
 * the instance under `root`.
 */
export function makeActivity(win, doc, root) {
  let lastInside = false;
  const track = (e) => {
    lastInside = e.target instanceof win.Node && root.contains(e.target);
  };
  doc.addEventListener('pointerdown', track, true);
  doc.addEventListener('focusin', track, true);

  const isPageNode = (t) => t === doc || t === win || t === doc.body || t === doc.documentElement;

  function isActive(event) {
    const t = event?.target;
    if (t instanceof win.Node && !isPageNode(t) && root.contains(t)) return true;
    const focused = doc.activeElement;
    if (focused && focused !== doc.body && focused !== doc.documentElement) return root.contains(focused);
    return lastInside;
  }
  function isInside(event) {
    const t = event?.target;
    return t instanceof win.Node && root.contains(t);
  }
  /** Whether the event's target is the page itself rather than an element (nothing focused). */
  function isUntargeted(event) {
    return event?.target === doc.body || event?.target === doc.documentElement;
  }
  function stop() {
    doc.removeEventListener('pointerdown', track, true);
    doc.removeEventListener('focusin', track, true);
  }
  return { isActive, isInside, isUntargeted, stop };
}

/** An event seen through a proxy whose target is the instance body. */
export function retarget(event, body) {
  return new Proxy(event, {
    get(target, key) {
      if (key === 'target' || key === 'srcElement') return body;
      const value = Reflect.get(target, key, target);
      return typeof value === 'function' ? value.bind(target) : value;
    },
  });
}

/**
 * ctx: { win, doc, body, isDisposed, activity, options, storagePrefix, storageMode, controls }
 * `controls.blocks(event)` and `controls.reportBlocked(event, addressed)` come from the input lock.
 */
export function makeListenerRegistry(ctx) {
  const { win, doc, body, activity, controls } = ctx;
  const privateTargets = { window: new EventTarget(), document: new EventTarget() };
  const realTargets = { window: win, document: doc };
  const records = [];
  const handlers = { window: new Map(), document: new Map() };

  const captureOf = (opts) => (typeof opts === 'boolean' ? opts : !!opts?.capture);
  const find = (kind, type, fn, capture) =>
    records.findIndex((r) => r.kind === kind && r.type === type && r.fn === fn && r.capture === capture);

  function deliver(record, event) {
    const { fn, sub } = record;
    if (typeof fn === 'function') fn.call(sub, event);
    else fn.handleEvent(event);
  }

  function wrap(record) {
    const { kind, type } = record;
    return (event) => {
      if (ctx.isDisposed()) return;
      let ev = event;
      if (type === 'storage') {
        const prefix = ctx.storagePrefix;
        if (event.key !== null && !event.key.startsWith(prefix)) return;
        ev = new win.StorageEvent('storage', {
          key: event.key === null ? null : event.key.slice(prefix.length),
          oldValue: event.oldValue,
          newValue: event.newValue,
          url: event.url,
        });
      }
      const activeGated = ACTIVE_GATED.has(type);
      if (controls.blocks(event)) {
        const addressed = activeGated ? activity.isActive(event) : activity.isInside(event);
        controls.reportBlocked(event, addressed);
        return;
      }
      if (activeGated) {
        if (!activity.isActive(event)) return;
        if (activity.isUntargeted(event)) ev = retarget(event, body);
      } else if (TARGET_GATED.has(type) && !activity.isInside(event)) {
        return;
      }
      if (record.once) remove(kind, type, record.fn, record.capture);
      deliver(record, ev);
    };
  }

  function add(kind, sub, type, fn, opts) {
    if (typeof fn !== 'function' && typeof fn?.handleEvent !== 'function') return;
    type = String(type);
    if (kind === 'window' && type === 'beforeunload' && !ctx.options.beforeUnloadPrompt) return;
    if (type === 'storage' && (kind !== 'window' || ctx.storageMode !== 'local')) return;
    const capture = captureOf(opts);
    if (find(kind, type, fn, capture) >= 0) return;
    const custom = type.includes('-');
    const target = custom ? privateTargets[kind] : realTargets[kind];
    const record = { kind, sub, type, fn, capture, once: !!opts?.once, target };
    record.listener = wrap(record);
    records.push(record);
    const realOpts = typeof opts === 'object' && opts ? { ...opts, once: false } : capture;
    target.addEventListener(type, record.listener, realOpts);

    // Products wait for these at start-up; the page has long passed them when an editor mounts.
    const late =
      (type === 'DOMContentLoaded' && doc.readyState !== 'loading') ||
      (kind === 'window' && type === 'load' && doc.readyState === 'complete');
    if (late) {
      queueMicrotask(() => {
        if (ctx.isDisposed() || !records.includes(record)) return;
        if (record.once) remove(kind, type, fn, capture);
        deliver(record, new win.Event(type));
      });
    }
  }

  function remove(kind, type, fn, opts) {
    const i = find(kind, String(type), fn, captureOf(opts));
    if (i < 0) return;
    const [r] = records.splice(i, 1);
    r.target.removeEventListener(r.type, r.listener, r.capture);
  }

  function dispatch(kind, event) {
    const custom = typeof event?.type === 'string' && event.type.includes('-');
    return (custom ? privateTargets[kind] : realTargets[kind]).dispatchEvent(event);
  }

  /** The `on<type>` property of a substitute: one function at a time, through the registry. */
  function setHandler(kind, sub, name, fn) {
    const type = name.slice(2);
    const old = handlers[kind].get(name);
    if (old) remove(kind, type, old, false);
    if (typeof fn === 'function') {
      handlers[kind].set(name, fn);
      add(kind, sub, type, fn, false);
    } else {
      handlers[kind].delete(name);
    }
  }
  const getHandler = (kind, name) => handlers[kind].get(name) ?? null;

  function removeAll() {
    for (const r of records.splice(0)) r.target.removeEventListener(r.type, r.listener, r.capture);
    handlers.window.clear();
    handlers.document.clear();
  }

  return { add, remove, dispatch, setHandler, getHandler, removeAll };
}
