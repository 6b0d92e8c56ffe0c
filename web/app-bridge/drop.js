// Documents dropped on the page go to the host with their real paths (WebView2 hosts); other
// files, and every drop on a host without that channel, stay with the page.
import { extOf } from './names.js';

export function watchDrops({ win, doc, host, mark }) {
  let known = null;
  host
    .invoke('assoc_exts')
    .then((exts) => {
      if (Array.isArray(exts)) known = new Set(exts.map((e) => String(e).toLowerCase()));
    })
    .catch((err) => win.console.warn('[kova-app] assoc_exts failed', err));

  win.addEventListener(
    'drop',
    (event) => {
      if (!known) return;
      const files = Array.from(event.dataTransfer?.files ?? []).filter((f) => known.has(extOf(f.name)));
      const webview = win.chrome?.webview;
      if (files.length === 0 || typeof webview?.postMessageWithAdditionalObjects !== 'function') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      const veil = doc.getElementById('veil');
      if (veil) veil.hidden = true;
      mark('drop', { count: files.length, names: files.map((f) => f.name) });
      webview.postMessageWithAdditionalObjects('kova-drop', files);
    },
    true,
  );
}
