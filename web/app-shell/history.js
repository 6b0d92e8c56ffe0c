// A sheet or page that owns one history entry, so that Back closes it.

/** Whether the current history entry carries `key` in its state. */
export const ownsEntry = (win, key) => !!win.history.state?.[key];

/** Pushes an entry with the state {key: true} at the same address. */
export function pushEntry(win, key) {
  win.history.pushState({ [key]: true }, '', win.location.href);
}
