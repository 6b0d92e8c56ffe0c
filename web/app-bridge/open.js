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

  async function openUri(uri, options = {}) {
    const { remember = true, writable, name: asName, quiet = false } = options;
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
      const record = await host.plugin('import_uri', { uri });
      mark('open:imported', { name: record.name, size: record.size, writable: record.writable, nativeMs: record.ms });
      const bytes = await host.invoke('read_temp', { path: record.path });
      mark('open:read', { bytes: bytes.byteLength });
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
    const paths = await host.invoke('take_opened');
    if (!Array.isArray(paths) || paths.length === 0) return;
    mark('opened', { count: paths.length });
    if (!state.solo && suiteTabs(win)) {
      for (const path of paths) await openUri(path);
      return;
    }
    const first = openUri(paths[0]);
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

  return { openUri, openRecent, collect, pick, feedQueued, interceptFileInput };
}
