// The host's global interface for top-level pages. Wrapped by the host as (function(boot){ ... })(boot),
// where boot carries the per-run invoke key, this window's label and the application version.
'use strict';
if (window.__kovaHost) return;
const KEY = boot.key;
const LABEL = boot.label;
const handlers = new Map();  // event name -> Map(id -> {fn, windowOnly})
let nextId = 1;

function isBytes(v) {
  return v instanceof ArrayBuffer || ArrayBuffer.isView(v) || (typeof Blob !== 'undefined' && v instanceof Blob);
}

async function invoke(cmd, args, options) {
  const headers = { 'x-kova-key': KEY };
  let body;
  if (isBytes(args)) {
    headers['content-type'] = 'application/octet-stream';
    // A Blob body reaches the host as a reference WebKit cannot resolve there; its bytes travel instead.
    body = typeof Blob !== 'undefined' && args instanceof Blob ? await args.arrayBuffer() : args;
  } else {
    headers['content-type'] = 'application/json';
    body = JSON.stringify(args === undefined ? {} : args);
  }
  const extra = (options && options.headers) || {};
  for (const name of Object.keys(extra)) headers[name.toLowerCase()] = String(extra[name]);
  let res;
  try {
    res = await fetch('ipc://localhost/' + encodeURIComponent(cmd), { method: 'POST', body, headers });
  } catch (e) {
    throw 'command channel failed: ' + (e && e.message ? e.message : String(e));
  }
  if (!res.ok) {
    // A failure that names its kind comes as an Error with `code`; the text is the same either way.
    const text = await res.text();
    const code = res.headers.get('x-kova-error-code');
    if (code) throw Object.assign(new Error(text), { code });
    throw text;
  }
  const type = res.headers.get('content-type') || '';
  if (type.startsWith('application/json')) return res.json();
  return res.arrayBuffer();
}

function subscribe(event, fn, windowOnly) {
  if (typeof fn !== 'function') return Promise.reject('listen needs a handler');
  const id = nextId++;
  if (!handlers.has(event)) handlers.set(event, new Map());
  handlers.get(event).set(id, { fn, windowOnly });
  const unlisten = () => {
    const table = handlers.get(event);
    if (table && table.delete(id)) invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
  };
  return invoke('plugin:event|listen', { event, eventId: id, target: windowOnly ? LABEL : '*' })
    .then(() => unlisten, (err) => { handlers.get(event).delete(id); throw err; });
}

function emitLocal(event, target, payload) {
  const table = handlers.get(event);
  if (!table) return;
  for (const [id, h] of Array.from(table)) {
    if (h.windowOnly && target !== LABEL && target !== '*') continue;
    try { h.fn({ event, id, payload }); } catch (e) { setTimeout(() => { throw e; }); }
  }
}

const currentWindow = Object.freeze({
  label: LABEL,
  startDragging: () => invoke('plugin:window|start_dragging'),
  minimize: () => invoke('plugin:window|minimize'),
  toggleMaximize: () => invoke('plugin:window|toggle_maximize'),
  isMaximized: () => invoke('plugin:window|is_maximized'),
  close: () => invoke('plugin:window|close'),
  setTitle: (title) => invoke('plugin:window|set_title', { value: String(title) }),
  listen: (event, fn) => subscribe(event, fn, true),
});

// Left open until the host's further global scripts have added their members; the host freezes it then.
const api = {
  version: boot.version,
  invoke,
  listen: (event, fn) => subscribe(event, fn, false),
  window: Object.freeze({ getCurrent: () => currentWindow }),
  app: Object.freeze({ getVersion: () => invoke('plugin:app|version') }),
  __emit: emitLocal,
};

Object.defineProperty(window, '__kovaHost', { value: api, writable: false, configurable: false, enumerable: false });
