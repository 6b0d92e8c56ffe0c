// The studio's translation: the shared runtime over this page, catalogs from the editors' folder
// beside the product, and the language kept in memory only, so that the studio never writes the
// host origin's storage. The language comes from the URL and from the parent's locale messages.
import { createI18n } from '../../../kit/i18n/runtime.js';

const catalogs = new URL('../../i18n/', import.meta.url);

function memoryStore() {
  const map = new Map();
  return {
    get length() {
      return map.size;
    },
    key: (n) => [...map.keys()][n] ?? null,
    getItem: (k) => (map.has(String(k)) ? map.get(String(k)) : null),
    setItem: (k, v) => map.set(String(k), String(v)),
    removeItem: (k) => map.delete(String(k)),
    clear: () => map.clear(),
  };
}

/** The window as the runtime sees it: the same window, but with its own language store. */
function withMemoryStorage(win) {
  const store = memoryStore();
  let self = null;
  self = new Proxy(win, {
    get(target, key) {
      if (key === 'localStorage') return store;
      const value = Reflect.get(target, key, target);
      if (value === target) return self;
      if (typeof value === 'function' && !/^[A-Z]/.test(String(key))) return value.bind(target);
      return value;
    },
    set(target, key, value) {
      return Reflect.set(target, key, value, target);
    },
  });
  return self;
}

window.KovaI18nLoader = (lang) =>
  fetch(new URL(`${lang}.json`, catalogs).href)
    .then((res) => (res.ok ? res.json() : null))
    .catch(() => null);
window.KovaI18n = createI18n(withMemoryStorage(window), document);
