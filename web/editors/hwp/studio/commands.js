// The studio's command registry: what menus, tool bars, shortcuts and the host's automation run.
const NEEDS_DIALOG = '대화상자를 여는 커맨드입니다. 띄우려면 allowDialog 를 지정하세요: {{0}}';

export const MENUS = ['file', 'edit', 'view', 'insert', 'format', 'page', 'table', 'review', 'tool'];

/** t: the translation function, used for labels handed to the host. */
export function createRegistry(t) {
  const table = new Map();
  const removed = new Set();

  const api = {
    /** entry: { label, menu, shortcut, icon, opensDialog, enabled(): boolean, active(): boolean, run(params) } */
    add(id, entry) {
      table.set(id, { id, enabled: () => true, ...entry });
    },
    remove(id) {
      removed.add(id);
    },
    register(id, entry) {
      if (typeof id !== 'string' || !id.startsWith('ext:')) throw new Error('Extra command identifiers must begin with "ext:"');
      if (!entry || typeof entry.run !== 'function') throw new Error('An extra command needs a run function');
      api.add(id, { label: String(entry.label ?? id), menu: null, opensDialog: !!entry.opensDialog, ...entry });
    },
    get(id) {
      return removed.has(id) ? null : table.get(id) ?? null;
    },
    has(id) {
      return !!api.get(id);
    },
    isRemoved(id) {
      return removed.has(id);
    },
    enabled(id) {
      const c = api.get(id);
      if (!c) return false;
      try {
        return !!c.enabled();
      } catch {
        return false;
      }
    },
    active(id) {
      const c = api.get(id);
      try {
        return !!c?.active?.();
      } catch {
        return false;
      }
    },
    entries() {
      return [...table.values()].filter((c) => !removed.has(c.id));
    },
    list() {
      return api
        .entries()
        .map((c) => ({
          id: c.id,
          label: t(c.label),
          shortcutLabel: c.shortcut ?? '',
          icon: c.icon ?? null,
          enabled: api.enabled(c.id),
          opensDialog: !!c.opensDialog,
        }))
        .sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    },
    menuModel() {
      return MENUS.map((menu) => ({
        menu,
        items: api
          .entries()
          .filter((c) => c.menu === menu)
          .map((c) => ({ id: c.id, label: t(c.label), shortcutLabel: c.shortcut ?? '', enabled: api.enabled(c.id), active: api.active(c.id) })),
      }));
    },
    isEnabled(id) {
      return api.enabled(id);
    },
    async execute(id, params = {}, { allowDialog = true } = {}) {
      const c = api.get(id);
      if (!c) return { ok: false, reason: 'unknown', message: `Unknown command: ${id}` };
      if (c.opensDialog && !allowDialog) {
        return { ok: false, reason: 'needs-dialog', message: t(NEEDS_DIALOG).replace('{{0}}', id) };
      }
      if (!api.enabled(id)) return { ok: false, reason: 'disabled', message: `Command is not available now: ${id}` };
      const result = await c.run(params ?? {});
      return result && typeof result === 'object' && 'ok' in result ? result : { ok: true };
    },
  };
  return api;
}
