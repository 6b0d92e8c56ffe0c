// kovaWriterMd: the studio's interface, defined once on its window and not writable.
export const VERSION = '1.0.0';

export function defineInterface(win, members) {
  // Descriptors, not values: getters (the ribbon's fit, the title's centring) stay live.
  const api = Object.freeze(Object.defineProperties({ version: VERSION }, Object.getOwnPropertyDescriptors(members)));
  Object.defineProperty(win, 'kovaWriterMd', { value: api, writable: false, configurable: false, enumerable: true });
  return api;
}
