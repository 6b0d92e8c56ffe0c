// Same-origin frames inside an instance: hooks (permission filter, accent, host styles) reach
// their documents, again after every load and in frames nested inside them.

export function makeFrames(root, onError) {
  const hooks = [];
  const watched = new WeakSet();
  const applied = new WeakMap();

  function hookDocument(d) {
    let done = applied.get(d);
    if (!done) applied.set(d, (done = new Set()));
    for (const hook of hooks) {
      if (done.has(hook)) continue;
      done.add(hook);
      try {
        hook(d);
      } catch (err) {
        onError(err);
      }
    }
    for (const inner of d.querySelectorAll('iframe')) watch(inner);
  }

  function visit(frame) {
    let d = null;
    try {
      d = frame.contentDocument;
    } catch {
      // another origin
    }
    if (d) hookDocument(d);
  }

  function watch(frame) {
    if (!watched.has(frame)) {
      watched.add(frame);
      frame.addEventListener('load', () => visit(frame));
    }
    visit(frame);
  }

  return {
    scan() {
      for (const frame of root.querySelectorAll('iframe')) watch(frame);
    },
    addHook(fn) {
      hooks.push(fn);
      for (const frame of root.querySelectorAll('iframe')) if (watched.has(frame)) visit(frame);
    },
  };
}
