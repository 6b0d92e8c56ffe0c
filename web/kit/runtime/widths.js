// Width classes on an instance root, standing in for the width media queries of product CSS:
// they follow the editor's own width, not the page's.

export function parseBreakpoint(name) {
  const m = /^(max|min)-(\d+(?:_\d+)?)$/.exec(String(name));
  return m ? { kind: m[1], px: Number(m[2].replace('_', '.')), cls: `kova-mq-${m[1]}-${m[2]}` } : null;
}

export function makeWidthClasses(win, root, breakpoints) {
  let list = [];
  let observer = null;

  function apply() {
    const w = root.getBoundingClientRect().width;
    // A hidden instance (width 0) keeps the classes it had.
    if (w === 0) return;
    for (const b of list) root.classList.toggle(b.cls, b.kind === 'max' ? w <= b.px : w >= b.px);
  }

  function add(names) {
    for (const name of names ?? []) {
      const b = parseBreakpoint(name);
      if (b && !list.some((x) => x.cls === b.cls)) list.push(b);
    }
    if (list.length === 0) return;
    if (!observer && win.ResizeObserver) {
      observer = new win.ResizeObserver(apply);
      observer.observe(root);
    }
    apply();
  }

  add(breakpoints);
  return {
    add,
    stop() {
      observer?.disconnect();
      observer = null;
      list = [];
    },
  };
}
