// Recovery copies in IndexedDB: the source package once per opened document and the newest
// edited model beside it. Records of older versions carry their bytes inline and are read as
// they are.

export const DB_NAME = 'kova-writer-recovery';
export const STORE = 'documents';
export const LATEST = 'latest';
export const SOURCE_PREFIX = 'source:';
const ABORTED = '복구 저장이 취소되었습니다.';

/** Whether an error means the browser refuses IndexedDB here (recovery then stays silent). */
export function isUnusable(err) {
  if (!err) return false;
  if (err.name === 'SecurityError') return true;
  const text = String(err.message ?? err).toLowerCase();
  return (
    text.includes('denied') ||
    text.includes('not allowed') ||
    text.includes('indexeddb api is not available') ||
    text.includes('indexeddb is not defined')
  );
}

function done(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error && !/abort/i.test(tx.error.name) ? tx.error : new Error(ABORTED));
    tx.onerror = () => {};
  });
}
const req = (r) =>
  new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });

export function makeRecoveryStore(idb) {
  let opening = null;
  function open() {
    if (!opening) {
      opening = new Promise((resolve, reject) => {
        if (!idb) throw new Error('indexedDB is not defined');
        const r = idb.open(DB_NAME, 1);
        r.onupgradeneeded = () => {
          if (!r.result.objectStoreNames.contains(STORE)) r.result.createObjectStore(STORE);
        };
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
        r.onblocked = () => reject(new Error(ABORTED));
      });
      opening.catch(() => {
        opening = null;
      });
    }
    return opening;
  }

  /** record: {format 2, name, sourceKey ("source:…"), model, sourceIsNew, time}; bytes: the source. */
  async function write(record, bytes) {
    const db = await open();
    const tx = db.transaction(STORE, 'readwrite');
    const finished = done(tx);
    const store = tx.objectStore(STORE);
    if (typeof record.sourceKey === 'string') {
      const key = record.sourceKey;
      const have = await req(store.getKey(key));
      if (have === undefined) {
        // Another document (or another tab) replaced the stored source: keep only ours.
        const keys = await req(store.getAllKeys());
        for (const k of keys) if (typeof k === 'string' && k.startsWith(SOURCE_PREFIX)) store.delete(k);
        store.put(bytes, key);
      }
    }
    store.put(record, LATEST);
    await finished;
  }

  async function read() {
    const db = await open();
    const tx = db.transaction(STORE, 'readonly');
    const finished = done(tx);
    const store = tx.objectStore(STORE);
    const latest = await req(store.get(LATEST));
    let out = latest ?? null;
    if (out && !out.bytes && typeof out.sourceKey === 'string') {
      const bytes = await req(store.get(out.sourceKey));
      if (bytes === undefined) out = null;
      else {
        out = { ...out, bytes };
        delete out.sourceKey;
      }
    }
    await finished;
    return out;
  }

  async function clear() {
    const db = await open();
    const tx = db.transaction(STORE, 'readwrite');
    const finished = done(tx);
    const store = tx.objectStore(STORE);
    store.delete(LATEST);
    const keys = await req(store.getAllKeys());
    for (const k of keys) if (typeof k === 'string' && k.startsWith(SOURCE_PREFIX)) store.delete(k);
    await finished;
  }

  async function close() {
    if (!opening) return;
    try {
      (await opening).close();
    } catch {
      // never opened
    }
    opening = null;
  }

  return { write, read, clear, close };
}
