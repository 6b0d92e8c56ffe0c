// The host's command channel and events as the bridge uses them.

/** The text of a host failure: the host rejects with a plain text, the page with errors. */
export const errorText = (err) => (typeof err === 'string' ? err : err && err.message ? String(err.message) : String(err));

/** Any failure whose text contains "cancel" is a silent cancel (a dialog the user closed). */
export const isCancel = (err) => /cancel/i.test(errorText(err));

export function makeHost(win) {
  const api = win.__kovaHost;
  const invoke = (cmd, args, options) => api.invoke(cmd, args, options);
  const plugin = (cmd, payload) => api.invoke(`plugin:kova-native|${cmd}`, { payload });

  /** Events addressed to this window; the global listener only when the window object is missing. */
  function listen(event, fn) {
    let current = null;
    try {
      current = api.window?.getCurrent?.() ?? null;
    } catch {
      current = null;
    }
    if (current && typeof current.listen === 'function') return current.listen(event, fn);
    return api.listen(event, fn);
  }

  /** Writes bytes to a new temporary file of the host; answers its path. */
  const writeTemp = (bytes, name) => invoke('write_temp', bytes, { headers: { 'x-name': encodeURIComponent(name) } });

  return { api, invoke, plugin, listen, writeTemp };
}
