// Page-wide state that every product bundle on a page shares. Each bundle carries its own copy
// of the runtime, so the state lives on the real window under a registered symbol.
const SHARED = Symbol.for('kova.embed.shared');

export function pageState(win) {
  if (!win[SHARED]) {
    Object.defineProperty(win, SHARED, {
      value: { counter: 0, sheets: new Map() },
      configurable: false,
      enumerable: false,
      writable: false,
    });
  }
  return win[SHARED];
}

/** The session font store's slot; every instance and same-origin frame reads the same one. */
export const FONT_SESSION = Symbol.for('kova.local-fonts.session');
