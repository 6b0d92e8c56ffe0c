// Web-storage stand-ins for editor instances: a private in-memory store, or a view of a real
// store in which every key carries the instance's prefix.

export class MemoryStorage {
  #map = new Map();

  get length() {
    return this.#map.size;
  }

  key(i) {
    const keys = [...this.#map.keys()];
    return i >= 0 && i < keys.length ? keys[i] : null;
  }

  getItem(key) {
    const k = String(key);
    return this.#map.has(k) ? this.#map.get(k) : null;
  }

  setItem(key, value) {
    this.#map.set(String(key), String(value));
  }

  removeItem(key) {
    this.#map.delete(String(key));
  }

  clear() {
    this.#map.clear();
  }
}

export class PrefixedStorage {
  #backend;
  #prefix;

  constructor(backend, prefix) {
    this.#backend = backend;
    this.#prefix = String(prefix);
  }

  get prefix() {
    return this.#prefix;
  }

  /** The backend keys that belong to this view, without the prefix. */
  #keys() {
    const out = [];
    for (let i = 0; i < this.#backend.length; i++) {
      const k = this.#backend.key(i);
      if (k !== null && k.startsWith(this.#prefix)) out.push(k.slice(this.#prefix.length));
    }
    return out;
  }

  get length() {
    return this.#keys().length;
  }

  key(i) {
    const keys = this.#keys();
    return i >= 0 && i < keys.length ? keys[i] : null;
  }

  getItem(key) {
    return this.#backend.getItem(this.#prefix + String(key));
  }

  setItem(key, value) {
    this.#backend.setItem(this.#prefix + String(key), String(value));
  }

  removeItem(key) {
    this.#backend.removeItem(this.#prefix + String(key));
  }

  clear() {
    for (const k of this.#keys()) this.#backend.removeItem(this.#prefix + k);
  }
}
