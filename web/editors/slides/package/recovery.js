// The recovery copy of the open presentation in the browser's storage: one record "latest".
export const DB_NAME = 'kova-slides-recovery-v1';
const STORE = 'documents';
const KEY = 'latest';

/** True for the errors that mean the browser refuses storage here. */
export function isStorageRefusal(err) {
  const text = `${err?.name ?? ''} ${err?.message ?? err ?? ''}`;
  return /SecurityError|InvalidStateError|denied|not allowed|indexedDB is not defined|IDBFactory/i.test(text);
}

export class RecoveryStore {
  constructor(win = globalThis) {
    this.win = win;
    this.db = null;
  }

  open() {
    if (this.db) return Promise.resolve(this.db);
    return new Promise((resolve, reject) => {
      const factory = this.win.indexedDB;
      if (!factory) {
        reject(new Error('indexedDB is not defined'));
        return;
      }
      const req = factory.open(DB_NAME, 1);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
      };
      req.onblocked = () => reject(new Error('다른 탭이 복구 저장소를 사용하고 있습니다.'));
      req.onsuccess = () => {
        this.db = req.result;
        this.db.onversionchange = () => {
          this.db?.close();
          this.db = null;
        };
        resolve(this.db);
      };
      req.onerror = () => reject(req.error ?? new Error('복구 저장소를 열지 못했습니다.'));
    });
  }

  async #run(mode, fn) {
    const db = await this.open();
    return new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      let result;
      const req = fn(tx.objectStore(STORE));
      req.onsuccess = () => {
        result = req.result;
      };
      tx.oncomplete = () => resolve(result);
      tx.onabort = () => reject(tx.error ?? new Error('복구 저장 중단'));
      tx.onerror = () => reject(tx.error ?? new Error('복구 저장 중단'));
    });
  }

  async get() {
    const rec = await this.#run('readonly', (s) => s.get(KEY));
    return rec && rec.bytes instanceof Uint8Array ? rec : null;
  }

  put({ bytes, name, updatedAt }) {
    if (!(bytes instanceof Uint8Array)) return Promise.reject(new TypeError('Uint8Array required'));
    return this.#run('readwrite', (s) => s.put({ bytes, name: String(name), updatedAt: String(updatedAt), version: 1 }, KEY));
  }

  clear() {
    return this.#run('readwrite', (s) => s.delete(KEY));
  }

  close() {
    this.db?.close();
    this.db = null;
  }
}
