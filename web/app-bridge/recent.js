// The host's recent-documents list.
import { kindOf, sourceOf } from './names.js';

export function makeRecent({ win, doc, host }) {
  const changed = () => doc.dispatchEvent(new win.CustomEvent('kova-app-recent'));

  /** Stores an entry first in the list; a failure is only logged. */
  async function add(entry) {
    try {
      await host.invoke('recent_put', { entry: { kind: kindOf(entry.name), openedAt: Date.now(), ...entry } });
      changed();
    } catch (err) {
      win.console.warn('[kova-app] recent_put failed', err);
    }
  }

  async function list() {
    try {
      const entries = await host.invoke('recent_list');
      return Array.isArray(entries) ? entries : [];
    } catch {
      return [];
    }
  }

  async function remove(uri) {
    await host.invoke('recent_remove', { uri });
    changed();
  }

  return { add, list, remove, kindOf, sourceOf };
}
