// The host's command channel and events as the bridge uses them.

/**
 * A host failure as {code, text}. The host rejects with a plain text, or with an Error whose
 * message is that text and whose `code` names the kind of failure; the page's own failures are errors.
 */
export function hostError(err) {
  const text = typeof err === 'string' ? err : err && err.message ? String(err.message) : String(err);
  return { code: typeof err?.code === 'string' && err.code ? err.code : null, text };
}

/** The text of a host failure, whichever form it came in. */
export const errorText = (err) => hostError(err).text;

/** A failure coded "cancelled", or whose text contains "cancel", is a silent cancel (a dialog the user closed). */
export const isCancel = (err) => {
  const { code, text } = hostError(err);
  return (code !== null && /cancel/i.test(code)) || /cancel/i.test(text);
};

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
