// Patches the page and every same-origin frame in it: the browser's file pickers go, download
// links become saves through the host, window.open and new-window links are routed, and frames
// added later are patched as they load.
import { readIntent, tabKeyOf } from './intent.js';
import { routeOf } from './overlay.js';

const isSaveHref = (href) => /^(blob|data):/i.test(String(href ?? ''));
const MAIN_PAGE = /^\/(?:index|writer|spread|present|pdf)?(?:\.html)?$/;

/**
 * Leaves the save's answer on the window whose link was clicked, where the editor that clicked
 * it takes it at once (so it says "saved" only when the host wrote the file).
 */
function hand(w, pending) {
  try {
    Object.defineProperty(w, '__kovaHostSave', { value: pending, configurable: true, writable: true, enumerable: false });
  } catch {
    // a window that refuses the field: its editor cannot wait for the answer
  }
}

export function makePatcher(ctx) {
  const { save, openExternal, overlay } = ctx;
  // A window is known by its own anchor prototype: a frame that navigates keeps its window object
  // but gets a fresh global, which must be patched again.
  const windows = new WeakSet();
  const documents = new WeakSet();

  function downloadOf(link, w) {
    return { href: link.href, name: link.getAttribute('download') || 'document', intent: readIntent(link, w), key: tabKeyOf(link) };
  }

  function patchWindow(w) {
    const proto = w.HTMLAnchorElement.prototype;
    if (windows.has(proto)) return;
    windows.add(proto);
    for (const picker of ['showSaveFilePicker', 'showOpenFilePicker']) {
      try {
        Object.defineProperty(w, picker, { value: undefined, configurable: true, writable: true });
      } catch {
        // not replaceable: the editor then keeps the picker
      }
    }
    const nativeClick = proto.click;
    proto.click = function click() {
      if (this.hasAttribute('download') && isSaveHref(this.href)) {
        const d = downloadOf(this, w);
        hand(w, save(d.href, d.name, d.intent, { key: d.key }));
        return;
      }
      nativeClick.call(this);
    };
    w.open = (url) => {
      const route = routeOf(url, w.document.baseURI, ctx.win.location.origin);
      if (route?.to === 'overlay') return overlay.openPage(route.url);
      if (route?.to === 'external') openExternal(route.url);
      return null;
    };
  }

  function onClick(event) {
    const link = event.target?.closest?.('a[href]');
    if (!link) return;
    const w = link.ownerDocument.defaultView;
    if (link.hasAttribute('download')) {
      if (!isSaveHref(link.href)) return;
      event.preventDefault();
      const d = downloadOf(link, w);
      hand(w, save(d.href, d.name, d.intent, { key: d.key }));
      return;
    }
    const route = routeOf(link.getAttribute('href'), link.ownerDocument.baseURI, ctx.win.location.origin);
    if (!route) return;
    if (overlay.isOverlay(w) && route.to === 'overlay' && MAIN_PAGE.test(new URL(route.url).pathname)) {
      // The application never opens inside its own overlay.
      event.preventDefault();
      overlay.closePage();
    } else if (route.to === 'external') {
      event.preventDefault();
      openExternal(route.url);
    } else if (link.target === '_blank') {
      event.preventDefault();
      overlay.openPage(route.url);
    }
  }

  function tryFrame(frame) {
    let w;
    let d;
    try {
      w = frame.contentWindow;
      d = frame.contentDocument;
    } catch {
      return;
    }
    if (!w || !d) return;
    patchWindow(w);
    patchDocument(d);
  }

  function watchFrame(frame) {
    if (frame.__kovaWatched) return;
    frame.__kovaWatched = true;
    frame.addEventListener('load', () => tryFrame(frame));
    tryFrame(frame);
  }

  function patchDocument(d) {
    if (documents.has(d)) return;
    documents.add(d);
    d.addEventListener('click', onClick, true);
    const scan = (node) => {
      if (node.nodeType !== 1) return;
      if (node.localName === 'iframe') watchFrame(node);
      else for (const frame of Array.from(node.getElementsByTagName('iframe'))) watchFrame(frame);
    };
    new d.defaultView.MutationObserver((records) => {
      for (const r of records) for (const node of r.addedNodes) scan(node);
    }).observe(d, { childList: true, subtree: true });
    scan(d.documentElement);
  }

  return {
    patch(w) {
      patchWindow(w);
      patchDocument(w.document);
    },
  };
}
