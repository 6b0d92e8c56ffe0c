// Where each tab's document came from (tab key → {uri, name, writable}), the loose record of a
// page without tabs, and the tabs whose last save the host did not confirm.

/** The suite shell's tab interface, read afresh at each use; null on pages without the suite. */
export function suiteTabs(win) {
  const tabs = win.KovaSuiteTabs;
  return tabs && typeof tabs.snapshot === 'function' ? tabs : null;
}

// The key under which a page without tabs keeps its unconfirmed save.
export const LOOSE = '';

export function makeOrigins(win, doc) {
  const docs = new Map();
  let loose = null;
  // Tabs whose editor handed out a save that the host never confirmed (failed write, cancelled
  // dialog). They count as unsaved whatever the editor reports, until a confirmed save.
  const unsaved = new Set();

  const changed = () => doc.dispatchEvent(new win.Event('kova-app-current'));

  function set(key, origin) {
    if (suiteTabs(win) && key) {
      if (origin) docs.set(key, origin);
      else docs.delete(key);
    } else {
      loose = origin ?? null;
    }
    changed();
  }

  function get(key) {
    return suiteTabs(win) ? docs.get(key) ?? null : loose;
  }

  function current() {
    const tabs = suiteTabs(win);
    if (!tabs) return loose;
    const key = tabs.snapshot()?.activeKey;
    return key ? docs.get(key) ?? null : null;
  }

  function markUnsaved(key, on) {
    const k = key ?? LOOSE;
    const had = unsaved.has(k);
    if (on) unsaved.add(k);
    else unsaved.delete(k);
    if (had !== !!on) changed();
  }

  /** Follows the tab interface: origins and marks of closed tabs go at the next change. */
  function follow() {
    const tabs = suiteTabs(win);
    if (!tabs || typeof tabs.onChange !== 'function') return;
    tabs.onChange((snap) => {
      const keys = new Set((snap?.tabs ?? []).map((t) => t.key));
      for (const key of [...docs.keys()]) if (!keys.has(key)) docs.delete(key);
      for (const key of [...unsaved]) if (key !== LOOSE && !keys.has(key)) unsaved.delete(key);
      changed();
    });
  }

  return {
    docs,
    get loose() {
      return loose;
    },
    unsaved,
    set,
    get,
    current,
    markUnsaved,
    follow,
    changed,
  };
}
