// kovaWriterMd: the studio's interface, defined once on its window and not writable.
export const VERSION = '1.0.0';

export function defineInterface(win, members) {
  const api = Object.freeze({ version: VERSION, ...members });
  Object.defineProperty(win, 'kovaWriterMd', { value: api, writable: false, configurable: false, enumerable: true });
  return api;
}
