// Printing the editor alone: every ancestor of the instance body is marked as the print path
// and every sibling along it hidden; the base styles release the path from the host's layout.

export function makePrintIsolation(win, body) {
  const added = [];

  function undo() {
    for (const [el, name] of added.splice(0)) el.removeAttribute(name);
  }
  function mark(el, name) {
    if (el.hasAttribute(name)) return;
    el.setAttribute(name, '');
    added.push([el, name]);
  }
  function isolate() {
    undo();
    for (let el = body; el && el.nodeType === 1; el = el.parentElement) {
      mark(el, 'data-kova-print-path');
      const parent = el.parentElement;
      if (!parent) break;
      for (const sib of parent.children) if (sib !== el) mark(sib, 'data-kova-print-hide');
    }
  }

  const after = () => undo();
  win.addEventListener('afterprint', after);

  return {
    print() {
      isolate();
      try {
        win.print();
      } catch (err) {
        undo();
        throw err;
      }
    },
    stop() {
      win.removeEventListener('afterprint', after);
      undo();
    },
  };
}
