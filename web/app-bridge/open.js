// Documents coming into the window: paths handed over by the host, the open dialog, the recent
// list, and files fed to a page without tabs.
import { errorText, isCancel } from './host.js';
import { sourceOf, sameUri } from './names.js';
import { suiteTabs } from './origins.js';

export function makeOpening(ctx) {
  const { win, doc, host, mark, toast, t, origins, state, recent } = ctx;
  const queue = [];

  /** The page's own open input: not one of an editor in the page. */
  function pageInput() {
    for (const el of doc.querySelectorAll('[id="file-input"]')) {
      if (!el.closest('.editor-host, .kova-embed')) return el;
    }
    return null;
  }

  function feed(file) {
    const input = doc.readyState === 'loading' ? null : pageInput();
    if (!input) {
      queue.push(file);
      return;
    }
    const list = new win.DataTransfer();
    list.items.add(file);
    input.files = list.files;
    input.dispatchEvent(new win.Event('change', { bubbles: true }));
  }

  function feedQueued() {
    for (const file of queue.splice(0)) feed(file);
  }

  // The file's record and bytes from the host.
  async function readUri(uri) {
    const record = await host.plugin('import_uri', { uri });
    mark('open:imported', { name: record.name, size: record.size, writable: record.writable, nativeMs: record.ms });
    const bytes = await host.invoke('read_temp', { path: record.path });
    mark('open:read', { bytes: bytes.byteLength });
    return { record, bytes };
  }

  // The documents a window starts with are asked for and read while the page still loads, rather than
  // after it: `early` holds that first answer until collect() takes it.
  let early = null;
  let earlyHeld = false;
  // The window counts as busy opening from the early read until the first document's own opening
  // takes over.
  const releaseEarly = () => {
    if (!earlyHeld) return;
    earlyHeld = false;
    state.opening--;
  };
  function readEarly() {
    earlyHeld = true;
    state.opening++;
    early = host.invoke('take_opened').then((paths) => {
      if (!Array.isArray(paths) || paths.length === 0) return { paths: [] };
      mark('opened:early', { count: paths.length });
      const first = readUri(paths[0]);
      first.catch(() => {});
      return { paths, first };
    }, (err) => {
      win.console.warn('[kova-app] take_opened failed', err);
      return { paths: [] };
    });
  }

  /** The name of the first document this window starts with, or null: the page warms its editor meanwhile. */
  const firstOpening = () => (early ?? Promise.resolve({ paths: [] })).then(({ paths }) => (paths.length ? paths[0] : null));

  async function openUri(uri, options = {}) {
    const { remember = true, writable, name: asName, quiet = false, read = null } = options;
    mark('open:start', { uri });
    const tabs = doc.readyState === 'loading' ? null : suiteTabs(win);
    if (tabs) {
      const keys = new Set((tabs.snapshot()?.tabs ?? []).map((tab) => tab.key));
      for (const [key, origin] of origins.docs) {
        if (keys.has(key) && sameUri(origin.uri, uri)) {
          tabs.activate(key);
          mark('open:tab', { key });
          return true;
        }
      }
    }
    state.opening++;
    try {
      const { record, bytes } = await (read ?? readUri(uri));
      const name = asName || record.name;
      const origin = { uri, name, writable: writable === false ? false : !!record.writable };
      const file = new win.File([bytes], name, { type: record.mime || '' });
      if (tabs) {
        const key = await tabs.open(file, { uri });
        if (!key) {
          mark('open:refused', { name });
          return false;
        }
        origins.set(key, origin);
        mark('open:fed', { name, key });
      } else {
        origins.set(null, origin);
        feed(file);
        mark('open:fed', { name });
      }
      if (remember) {
        recent.add({ uri, name, source: sourceOf(uri), cache: record.path, writable: !!record.writable, size: record.size });
      }
      return true;
    } catch (err) {
      mark('open:error', { message: errorText(err) });
      if (!quiet) toast(t('파일을 열지 못했습니다: ') + errorText(err, t), true);
      return false;
    } finally {
      state.opening--;
    }
  }

  async function openRecent(entry) {
    try {
      // Proves the file is still there and passes the host's open check; records it as allowed.
      await host.plugin('import_uri', { uri: entry.uri });
    } catch {
      toast(t('파일을 찾을 수 없습니다. 옮겨졌거나 지워졌을 수 있습니다.'), true);
      recent.remove(entry.uri).catch((err) => win.console.warn('[kova-app] recent_remove failed', err));
      return false;
    }
    await host.invoke('open_paths', { paths: [entry.uri], here: true });
    return true;
  }

  /** Takes the paths the host queued for this window and opens them. */
  async function collect() {
    let paths;
    let read = null;
    if (early) {
      const taken = early;
      early = null;
      ({ paths, first: read = null } = await taken);
    } else {
      paths = await host.invoke('take_opened');
    }
    if (!Array.isArray(paths) || paths.length === 0) {
      releaseEarly();
      return;
    }
    mark('opened', { count: paths.length });
    if (!state.solo && suiteTabs(win)) {
      for (const [i, path] of paths.entries()) {
        const opened = openUri(path, { read: i === 0 ? read : null });
        releaseEarly();
        await opened;
      }
      return;
    }
    const first = openUri(paths[0], { read });
    releaseEarly();
    // This window is no longer empty, so the host gives each of the others a window of its own.
    if (paths.length > 1) {
      host.invoke('open_paths', { paths: paths.slice(1) }).catch((err) => win.console.warn('[kova-app] open_paths failed', err));
    }
    await first;
  }

  async function pick(accept) {
    try {
      const answer = await host.plugin('pick_file', { accept: accept || '' });
      if (answer && answer.uri) await host.invoke('open_paths', { paths: [answer.uri], here: true });
    } catch (err) {
      if (!isCancel(err)) toast(t('파일을 고르지 못했습니다: ') + errorText(err, t), true);
    }
  }

  /** The page's open input reaches the host's dialog instead of the browser's. */
  function interceptFileInput() {
    const proto = win.HTMLInputElement.prototype;
    const nativeClick = proto.click;
    proto.click = function click() {
      if (this.type === 'file' && this.id === 'file-input' && this.ownerDocument === doc) {
        pick(this.getAttribute('accept') ?? '');
        return;
      }
      nativeClick.call(this);
    };
  }

  return { openUri, openRecent, collect, readEarly, firstOpening, pick, feedQueued, interceptFileInput };
}
