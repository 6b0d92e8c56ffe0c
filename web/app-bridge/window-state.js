// The window's state as the host keeps it: what it shows, whether it is busy or unsaved, and
// the product for its icon. Sent only when it changed.
import { LOOSE, suiteTabs } from './origins.js';

const PRODUCTS = new Set(['writer', 'spread', 'present', 'pdf']);
const EVERY_MS = 2000;

export function makeWindowState({ win, doc, host, origins, state }) {
  let last = null;

  /** Tabs with unsaved changes: what the editor reports, or a save the host did not confirm. */
  function dirtyTabs(snap) {
    return (snap?.tabs ?? []).filter((tab) => tab.dirty || origins.unsaved.has(tab.key));
  }

  function compute() {
    const tabs = suiteTabs(win);
    let paths;
    let dirty;
    let product = 'suite';
    if (tabs) {
      const snap = tabs.snapshot() ?? {};
      paths = [...origins.docs.values()].map((o) => o.uri);
      dirty = dirtyTabs(snap).length > 0;
      const front = (snap.tabs ?? []).find((tab) => tab.key === snap.activeKey);
      if (state.solo && front && PRODUCTS.has(front.rail)) product = front.rail;
    } else {
      paths = origins.loose ? [origins.loose.uri] : [];
      dirty = !!doc.querySelector('.rail .ri.is-dirty') || origins.unsaved.has(LOOSE);
    }
    const path = origins.current()?.uri ?? null;
    return { path, paths, busy: paths.length > 0 || state.opening > 0 || dirty, dirty, product };
  }

  async function report({ force = false } = {}) {
    const record = compute();
    const text = JSON.stringify(record);
    if (text === last && !force) return;
    last = text;
    try {
      await host.invoke('window_state', record);
    } catch (err) {
      win.console.warn('[kova-app] window_state failed', err);
    }
  }

  function start() {
    report();
    doc.addEventListener('kova-app-current', () => report());
    win.setInterval(() => report(), EVERY_MS);
  }

  return { compute, report, start, dirtyTabs };
}
