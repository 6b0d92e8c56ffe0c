// Touch preferences, kept in the browser's storage and shared by every page of the site.

const KEYS = Object.freeze({ ribbonFold: 'kova-suite-ribbon-fold', openMode: 'kova-suite-open-mode' });

const normal = {
  ribbonFold: (v) => v === true || v === 'on',
  openMode: (v) => (v === 'edit' ? 'edit' : 'read'),
};
const stored = { ribbonFold: (v) => (v ? 'on' : 'off'), openMode: (v) => v };

function storage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function read(name) {
  let raw = null;
  try {
    raw = storage()?.getItem(KEYS[name]) ?? null;
  } catch {
    raw = null;
  }
  return normal[name](raw);
}

const values = { ribbonFold: read('ribbonFold'), openMode: read('openMode') };

function paintPin() {
  globalThis.document?.documentElement.classList.toggle('m-pin', !values.ribbonFold);
}

export const getPref = (name) => (Object.hasOwn(KEYS, name) ? values[name] : undefined);

/** Stores a preference; unknown names and unchanged values do nothing. */
export function setPref(name, value) {
  if (!Object.hasOwn(KEYS, name)) return;
  const next = normal[name](value);
  if (values[name] === next) return;
  values[name] = next;
  try {
    storage()?.setItem(KEYS[name], stored[name](next));
  } catch {
    // kept for this page only
  }
  paintPin();
  globalThis.document?.dispatchEvent(new CustomEvent('kova-prefs-change', { detail: { name, value: next } }));
}

export function touchDevice() {
  const mm = globalThis.matchMedia;
  if (typeof mm !== 'function') return false;
  return mm('(pointer: coarse)').matches || mm('(any-pointer: coarse)').matches;
}

/** Publishes window.KovaSuitePrefs once and sets the root class. */
export function publishPrefs() {
  paintPin();
  if (globalThis.window && !window.KovaSuitePrefs) {
    const api = Object.freeze({ get: getPref, set: setPref });
    Object.defineProperty(window, 'KovaSuitePrefs', { value: api, writable: false, configurable: false, enumerable: true });
  }
  return window.KovaSuitePrefs;
}
