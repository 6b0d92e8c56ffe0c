// The recovery copy: one record "latest" in the browser's IndexedDB, written by the worker so that
// the page never has to clone a large workbook.
export const RECOVERY_DB = 'tolvan-studio-recovery';
export const RECOVERY_STORE = 'drafts';
export const RECOVERY_KEY = 'latest';
export const MSG_NO_IDB = '이 브라우저는 자동 복구 저장소를 지원하지 않습니다.';

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

export async function openRecovery(idb = globalThis.indexedDB) {
  if (!idb || typeof idb.open !== 'function') throw new Error(MSG_NO_IDB);
  const req = idb.open(RECOVERY_DB, 1);
  req.onupgradeneeded = () => {
    if (!req.result.objectStoreNames.contains(RECOVERY_STORE)) req.result.createObjectStore(RECOVERY_STORE);
  };
  return request(req);
}

async function inStore(idb, mode, fn) {
  const db = await openRecovery(idb);
  try {
    const tx = db.transaction(RECOVERY_STORE, mode);
    const done = new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
      tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
    });
    const result = await request(fn(tx.objectStore(RECOVERY_STORE)));
    await done;
    return result;
  } finally {
    db.close();
  }
}

/** Writes the record {schema, time, workbook, original, displayName}. */
export function writeRecovery(idb, record) {
  return inStore(idb, 'readwrite', (store) => store.put(record, RECOVERY_KEY));
}

export function readRecovery(idb = globalThis.indexedDB) {
  return inStore(idb, 'readonly', (store) => store.get(RECOVERY_KEY));
}

export function deleteRecovery(idb = globalThis.indexedDB) {
  return inStore(idb, 'readwrite', (store) => store.delete(RECOVERY_KEY));
}
