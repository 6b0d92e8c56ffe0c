// The page's document and every same-origin frame document in it, each handed once to the
// listeners (a frame that loads a new document hands that one too). Frames of another origin are
// left alone.

export function makeDocuments(win) {
  const seen = new WeakSet();
  const live = new Set();
  const listeners = [];

  function tryFrame(frame) {
    let d;
    try {
      d = frame.contentDocument;
    } catch {
      return;
    }
    if (d && d.defaultView) add(d);
  }

  function watchFrame(frame) {
    if (frame.__kovaShellWatched) return;
    frame.__kovaShellWatched = true;
    frame.addEventListener('load', () => tryFrame(frame));
    tryFrame(frame);
  }

  function scan(node) {
    if (node.nodeType !== 1) return;
    if (node.localName === 'iframe') watchFrame(node);
    else for (const frame of node.getElementsByTagName('iframe')) watchFrame(frame);
  }

  function add(d) {
    if (seen.has(d)) return;
    seen.add(d);
    live.add(d);
    new d.defaultView.MutationObserver((records) => {
      for (const r of records) for (const node of r.addedNodes) scan(node);
    }).observe(d, { childList: true, subtree: true });
    if (d.documentElement) scan(d.documentElement);
    for (const fn of listeners) fn(d);
  }

  return {
    start() {
      add(win.document);
    },
    /** fn(doc) for every document, those already known included. */
    each(fn) {
      listeners.push(fn);
      for (const d of live) fn(d);
    },
    /** The documents still shown (a replaced frame document drops out). */
    list() {
      for (const d of [...live]) if (d !== win.document && (!d.defaultView || !d.defaultView.frameElement?.isConnected)) live.delete(d);
      return [...live];
    },
  };
}
