// The note store: notebooks kept in the host's notes folder (file layout), else in the
// browser's IndexedDB, else in memory; flushing, PDF matching by hash, and the backup format.
import {
  BAD_ID, HASH_RULE, ID_RULE, MAX_HASHES, MAX_TAGS, MAX_TITLE, PAPERS, ROOT_FOLDER, checkId, cleanLayout, cleanPage, makeId,
} from './model.js';

export const DB_NAME = 'kova-pdf-notes';
export const DB_VERSION = 2;
export const FLUSH_DELAY_MS = 500;
export const BACKUP_FORMAT = 'kova-note';
export const BACKUP_VERSION = 1;
export const BACKUP_TYPE = 'application/vnd.kova.note+json';
export const MSG = Object.freeze({
  saveFailed: '노트북을 저장하지 못했습니다: ',
  flushFailed: '[KOVA 노트] 저장 실패',
  migrateFailed: '[KOVA 노트] 웹 저장소에서 옮기지 못함',
  aborted: '저장이 취소되었습니다.',
  badBackup: 'KOVA 노트 백업 파일이 아니거나 더 새 버전에서 만든 파일입니다.',
  badKind: '노트북 종류를 알 수 없습니다.',
  untitled: '노트',
});
const NOTES_MEMBERS = ['readText', 'writeText', 'readBytes', 'writeBytes', 'list', 'remove'];

const clone = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

// ---- file layout (the host's notes folder) -------------------------------------------------

function fileBackend(notes) {
  const book = (id) => `books/${checkId(id)}`;
  async function readJson(path) {
    const text = await notes.readText(path);
    if (text === null || text === undefined) return null;
    try {
      return JSON.parse(text);
    } catch {
      return null; // a file that does not parse reads as missing
    }
  }
  const writeJson = (path, value) => notes.writeText(path, JSON.stringify(value));
  const bytes = (b) => (b ? new Uint8Array(b instanceof ArrayBuffer ? b : b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength)) : null);
  return {
    kind: 'app',
    async allMeta() {
      const out = [];
      for (const id of await notes.list('books')) {
        if (!ID_RULE.test(id)) continue;
        const meta = await readJson(`books/${id}/meta.json`);
        if (meta && meta.id === id) out.push(meta);
      }
      return out;
    },
    getMeta: (id) => readJson(`${book(id)}/meta.json`),
    putMeta: (meta) => writeJson(`${book(meta.id)}/meta.json`, meta),
    getLayout: (id) => readJson(`${book(id)}/layout.json`),
    putLayout: (id, layout) => writeJson(`${book(id)}/layout.json`, { book: id, entries: layout.entries }),
    getPage: (id, pid) => readJson(`${book(id)}/pages/${checkId(pid)}.json`),
    putPage: (id, page) => writeJson(`${book(id)}/pages/${checkId(page.id)}.json`, { ...page, book: id }),
    async getFile(id) {
      const info = await readJson(`${book(id)}/source.json`);
      const data = bytes(await notes.readBytes(`${book(id)}/source.pdf`));
      return data && info ? { book: id, bytes: data, hash: info.hash, savedAt: info.savedAt } : null;
    },
    async putFile(id, file) {
      await notes.writeBytes(`${book(id)}/source.pdf`, file.bytes);
      await writeJson(`${book(id)}/source.json`, { book: id, hash: file.hash, savedAt: file.savedAt });
    },
    getTexts: (id) => readJson(`${book(id)}/texts.json`),
    putTexts: (id, t) => writeJson(`${book(id)}/texts.json`, { book: id, ids: t.ids, texts: t.texts }),
    async getCover(id) {
      return bytes(await notes.readBytes(`${book(id)}/cover.jpg`));
    },
    putCover: (id, data) => notes.writeBytes(`${book(id)}/cover.jpg`, data),
    remove: (id) => notes.remove(book(id)),
    async folders() {
      const list = await readJson('folders.json');
      return Array.isArray(list) ? list : [];
    },
    putFolders: (list) => writeJson('folders.json', list),
    async allTexts() {
      const out = [];
      for (const id of await notes.list('books')) {
        if (!ID_RULE.test(id)) continue;
        const t = await readJson(`books/${id}/texts.json`);
        if (t) out.push(t);
      }
      return out;
    },
    readMigrated: () => readJson('migrated.json'),
    writeMigrated: (v) => writeJson('migrated.json', v),
  };
}

// ---- browser layout (IndexedDB) --------------------------------------------------------------

function idbRequest(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

export function openDatabase(idb) {
  return new Promise((resolve, reject) => {
    const req = idb.open(DB_NAME, DB_VERSION);
    req.onupgradeneeded = (event) => {
      const db = req.result;
      const tx = req.transaction;
      if (event.oldVersion < 1) {
        const books = db.createObjectStore('notebooks', { keyPath: 'id' });
        books.createIndex('hash', 'sourceHashes', { multiEntry: true });
        books.createIndex('folder', 'folder');
        db.createObjectStore('layouts', { keyPath: 'book' });
        db.createObjectStore('pages', { keyPath: ['book', 'id'] }).createIndex('book', 'book');
        db.createObjectStore('files', { keyPath: 'book' });
        db.createObjectStore('folders', { keyPath: 'id' });
        db.createObjectStore('texts', { keyPath: 'book' });
        tx.objectStore('folders').put({ ...ROOT_FOLDER });
      }
      if (event.oldVersion < 2) db.createObjectStore('covers', { keyPath: 'book' });
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function idbBackend(db) {
  function tx(stores, mode, fn) {
    return new Promise((resolve, reject) => {
      const t = db.transaction(stores, mode);
      let result;
      Promise.resolve(fn(t)).then((r) => {
        result = r;
      }, reject);
      t.oncomplete = () => resolve(result);
      t.onabort = () => reject(new Error(MSG.aborted));
      t.onerror = () => reject(t.error ?? new Error(MSG.aborted));
    });
  }
  const get = (store, key) => tx([store], 'readonly', (t) => idbRequest(t.objectStore(store).get(key)));
  const put = (store, value) => tx([store], 'readwrite', (t) => idbRequest(t.objectStore(store).put(value)));
  const all = (store) => tx([store], 'readonly', (t) => idbRequest(t.objectStore(store).getAll()));
  return {
    kind: 'browser',
    allMeta: () => all('notebooks'),
    getMeta: (id) => get('notebooks', checkId(id)).then((v) => v ?? null),
    putMeta: (meta) => put('notebooks', meta),
    getLayout: (id) => get('layouts', checkId(id)).then((v) => v ?? null),
    putLayout: (id, layout) => put('layouts', { book: id, entries: layout.entries }),
    getPage: (id, pid) => get('pages', [checkId(id), checkId(pid)]).then((v) => v ?? null),
    putPage: (id, page) => put('pages', { ...page, book: id }),
    getFile: (id) =>
      get('files', checkId(id)).then((v) => (v ? { book: id, bytes: new Uint8Array(v.bytes), hash: v.hash, savedAt: v.savedAt } : null)),
    putFile: (id, f) => put('files', { book: id, bytes: f.bytes, hash: f.hash, savedAt: f.savedAt }),
    getTexts: (id) => get('texts', checkId(id)).then((v) => v ?? null),
    putTexts: (id, t) => put('texts', { book: id, ids: t.ids, texts: t.texts }),
    getCover: (id) => get('covers', checkId(id)).then((v) => (v ? new Uint8Array(v.bytes) : null)),
    putCover: (id, bytes) => put('covers', { book: id, bytes }),
    remove: (id) =>
      tx(['notebooks', 'layouts', 'pages', 'files', 'texts', 'covers'], 'readwrite', async (t) => {
        for (const s of ['notebooks', 'layouts', 'files', 'texts', 'covers']) t.objectStore(s).delete(id);
        const keys = await idbRequest(t.objectStore('pages').index('book').getAllKeys(id));
        for (const k of keys) t.objectStore('pages').delete(k);
      }),
    folders: () => all('folders'),
    putFolders: (list) =>
      tx(['folders'], 'readwrite', (t) => {
        const s = t.objectStore('folders');
        s.clear();
        for (const f of list) s.put(f);
      }),
    allTexts: () => all('texts'),
  };
}

// ---- memory ----------------------------------------------------------------------------------

function memoryBackend() {
  const m = { meta: new Map(), layout: new Map(), pages: new Map(), files: new Map(), texts: new Map(), covers: new Map(), folders: [] };
  return {
    kind: 'memory',
    allMeta: async () => [...m.meta.values()].map(clone),
    getMeta: async (id) => clone(m.meta.get(checkId(id)) ?? null),
    putMeta: async (meta) => void m.meta.set(checkId(meta.id), clone(meta)),
    getLayout: async (id) => clone(m.layout.get(id) ?? null),
    putLayout: async (id, layout) => void m.layout.set(id, { book: id, entries: clone(layout.entries) }),
    getPage: async (id, pid) => clone(m.pages.get(`${id}/${pid}`) ?? null),
    putPage: async (id, page) => void m.pages.set(`${checkId(id)}/${checkId(page.id)}`, { ...clone(page), book: id }),
    getFile: async (id) => (m.files.has(id) ? { ...m.files.get(id), bytes: m.files.get(id).bytes.slice() } : null),
    putFile: async (id, f) => void m.files.set(id, { book: id, bytes: new Uint8Array(f.bytes), hash: f.hash, savedAt: f.savedAt }),
    getTexts: async (id) => clone(m.texts.get(id) ?? null),
    putTexts: async (id, t) => void m.texts.set(id, { book: id, ids: t.ids.slice(), texts: t.texts.slice() }),
    getCover: async (id) => m.covers.get(id) ?? null,
    putCover: async (id, bytes) => void m.covers.set(id, new Uint8Array(bytes)),
    remove: async (id) => {
      for (const k of ['meta', 'layout', 'files', 'texts', 'covers']) m[k].delete(id);
      for (const k of [...m.pages.keys()]) if (k.startsWith(`${id}/`)) m.pages.delete(k);
    },
    folders: async () => clone(m.folders),
    putFolders: async (list) => {
      m.folders = clone(list);
    },
    allTexts: async () => [...m.texts.values()].map(clone),
  };
}

// ---- the store -----------------------------------------------------------------------------

function dataUrlBytes(url) {
  const m = /^data:image\/[a-z+]+;base64,([A-Za-z0-9+/=]+)$/.exec(String(url ?? ''));
  if (!m) return null;
  const bin = atob(m[1]);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

/**
 * notes: KovaApp.notes of the desktop program (or null); indexedDB: the browser's (or null);
 * log(message, error): failures that are only logged; now(), random(): clock and randomness;
 * timers: {setTimeout, clearTimeout}.
 */
export function createNoteStore({ notes = null, indexedDB = null, log = (...a) => console.warn(...a), now = () => Date.now(), random = Math.random, timers = globalThis } = {}) {
  let backend = null;
  const listeners = new Set();
  const chains = new Map(); // notebook id → the promise of its last flush
  let folderChain = Promise.resolve();
  const scheduled = new Map();

  const notify = (kind, id) => {
    for (const fn of [...listeners]) {
      try {
        fn({ kind, id });
      } catch (err) {
        log(err);
      }
    }
  };

  async function migrate(from, to) {
    if (await to.readMigrated()) return;
    let count = 0;
    const have = new Set((await to.allMeta()).map((m) => m.id));
    for (const meta of await from.allMeta()) {
      if (!ID_RULE.test(meta?.id ?? '') || have.has(meta.id)) continue;
      try {
        const layout = await from.getLayout(meta.id);
        for (const e of cleanLayout(layout)) {
          const page = await from.getPage(meta.id, e.id);
          if (page) await to.putPage(meta.id, cleanPage(page) ?? page);
        }
        if (layout) await to.putLayout(meta.id, { entries: cleanLayout(layout) });
        const file = await from.getFile(meta.id);
        if (file) await to.putFile(meta.id, file);
        const texts = await from.getTexts(meta.id);
        if (texts) await to.putTexts(meta.id, texts);
        const cover = await from.getCover(meta.id);
        if (cover) await to.putCover(meta.id, cover);
        await to.putMeta(meta);
        count++;
      } catch (err) {
        log(MSG.migrateFailed, err);
      }
    }
    const mine = await to.folders();
    const ids = new Set(mine.map((f) => f.id));
    for (const f of await from.folders()) if (f.id !== 'root' && !ids.has(f.id)) mine.push(f);
    await to.putFolders(mine);
    await to.writeMigrated({ at: now(), count });
  }

  async function open() {
    if (backend) return backend.kind;
    if (notes && NOTES_MEMBERS.every((k) => typeof notes[k] === 'function')) {
      try {
        const file = fileBackend(notes);
        await file.folders();
        backend = file;
        if (indexedDB) {
          try {
            await migrate(idbBackend(await openDatabase(indexedDB)), file);
          } catch (err) {
            log(MSG.migrateFailed, err);
          }
        }
        return backend.kind;
      } catch (err) {
        log(err);
      }
    }
    if (indexedDB) {
      try {
        backend = idbBackend(await openDatabase(indexedDB));
        globalThis.navigator?.storage?.persist?.().catch?.(() => {});
        return backend.kind;
      } catch (err) {
        log(err);
      }
    }
    backend = memoryBackend();
    return backend.kind;
  }
  const b = () => {
    if (!backend) throw new Error('note store is not open');
    return backend;
  };

  async function folders() {
    const list = (await b().folders()).filter((f) => f && typeof f.id === 'string');
    if (!list.some((f) => f.id === 'root')) list.unshift({ ...ROOT_FOLDER });
    const collator = new Intl.Collator('ko');
    return list.sort((x, y) => (x.order ?? 0) - (y.order ?? 0) || collator.compare(String(x.name), String(y.name)));
  }
  function editFolders(fn) {
    const job = folderChain.then(async () => {
      const list = await folders();
      const next = await fn(list);
      if (next) await b().putFolders(next);
      notify('folders');
    });
    folderChain = job.catch(() => {});
    return job;
  }

  /** A new notebook (meta only; pages come with load/flush). */
  function newMeta({ kind = 'note', title, pageCount = 1, sourceHash } = {}) {
    const t = now();
    return {
      id: makeId('b', t, random),
      kind,
      title: String(title ?? '').slice(0, MAX_TITLE) || MSG.untitled,
      folder: 'root',
      tags: [],
      starred: false,
      createdAt: t,
      updatedAt: t,
      openedAt: t,
      sourceHashes: sourceHash ? [sourceHash] : [],
      pageCount,
      inkPages: 0,
      strokeCount: 0,
      openMode: 'last',
      lastMode: 'dock',
      coverAt: null,
      trashedAt: null,
    };
  }

  /** A loaded notebook: {meta, layout: [{id, rot}], pages: Map(id → page), dirty sets}. */
  async function load(id) {
    checkId(id);
    const meta = await b().getMeta(id);
    if (!meta) return null;
    const entries = cleanLayout(await b().getLayout(id));
    const pages = new Map();
    let size = null;
    for (const e of entries) {
      const stored = await b().getPage(id, e.id);
      const page = stored ? cleanPage(stored) : null;
      if (page) {
        size ??= { width: page.w, height: page.h };
        pages.set(e.id, page);
      }
    }
    // Pages missing from the store come back empty, with the first page's size.
    const fill = size ?? PAPERS.A4;
    for (const e of entries) if (!pages.has(e.id)) pages.set(e.id, { id: e.id, w: fill.width, h: fill.height, strokes: [] });
    return { meta, layout: entries, pages, dirtyPages: new Set(), layoutDirty: false, metaDirty: false };
  }

  /** Writes the dirty pages still in the layout, then the layout, then the metadata. */
  function flush(nb) {
    const id = checkId(nb.meta.id);
    for (const e of nb.layout) checkId(e.id);
    const prev = chains.get(id) ?? Promise.resolve();
    const job = prev.then(async () => {
      const inLayout = new Set(nb.layout.map((e) => e.id));
      let inkPages = 0;
      let strokeCount = 0;
      for (const e of nb.layout) {
        const n = nb.pages.get(e.id)?.strokes?.length ?? 0;
        strokeCount += n;
        if (n > 0) inkPages++;
      }
      nb.meta.pageCount = nb.layout.length;
      nb.meta.inkPages = inkPages;
      nb.meta.strokeCount = strokeCount;
      // Each mark is taken before its write: a change made while the write is under way marks it
      // again for the next flush (taken after, that change was never written).
      for (const pid of [...nb.dirtyPages]) {
        const page = nb.pages.get(pid);
        nb.dirtyPages.delete(pid);
        try {
          if (page && inLayout.has(pid)) await b().putPage(id, page);
        } catch (e) {
          nb.dirtyPages.add(pid);
          throw e;
        }
      }
      if (nb.layoutDirty) {
        nb.layoutDirty = false;
        try {
          await b().putLayout(id, { entries: nb.layout });
        } catch (e) {
          nb.layoutDirty = true;
          throw e;
        }
      }
      // An older record that still carries its cover as a data URL: the cover goes to its own file.
      if (typeof nb.meta.cover === 'string') {
        const bytes = dataUrlBytes(nb.meta.cover);
        if (bytes) await b().putCover(id, bytes);
        delete nb.meta.cover;
        nb.meta.coverAt = now();
      }
      nb.meta.updatedAt = now();
      await b().putMeta(nb.meta);
      nb.metaDirty = false;
      notify('meta', id);
    });
    chains.set(id, job.catch(() => {}));
    return job;
  }

  function schedule(nb, delay = FLUSH_DELAY_MS) {
    const id = nb.meta.id;
    timers.clearTimeout(scheduled.get(id));
    scheduled.set(
      id,
      timers.setTimeout(() => {
        scheduled.delete(id);
        Promise.resolve()
          .then(() => flush(nb))
          .catch((err) => log(MSG.flushFailed, err));
      }, delay),
    );
  }

  async function findByHash(hash) {
    if (!HASH_RULE.test(hash)) return null;
    const hits = (await b().allMeta()).filter((m) => !m.trashedAt && Array.isArray(m.sourceHashes) && m.sourceHashes.includes(hash));
    hits.sort((x, y) => (y.updatedAt ?? 0) - (x.updatedAt ?? 0));
    return hits[0] ?? null;
  }

  /** Records the hash of a PDF version the notebook belongs to (newest first, at most 8). */
  function addHash(meta, hash) {
    if (!HASH_RULE.test(hash)) return meta;
    meta.sourceHashes = [hash, ...(meta.sourceHashes ?? []).filter((h) => h !== hash)].slice(0, MAX_HASHES);
    return meta;
  }

  // ---- backup ------------------------------------------------------------------------------

  async function exportBackup(nb) {
    await flush(nb);
    const { cover, coverAt, ...meta } = nb.meta;
    const pages = nb.layout.map((e) => {
      const p = nb.pages.get(e.id);
      const { book, ...rest } = p ?? { id: e.id, w: PAPERS.A4.width, h: PAPERS.A4.height, strokes: [] };
      return rest;
    });
    let pdf = null;
    if (nb.meta.kind === 'pdf') {
      const file = await b().getFile(nb.meta.id);
      if (file) pdf = bytesToBase64(file.bytes);
    }
    return {
      format: BACKUP_FORMAT,
      version: BACKUP_VERSION,
      exportedAt: new Date(now()).toISOString(),
      notebook: meta,
      layout: { entries: nb.layout.map((e) => ({ id: e.id, rot: e.rot })) },
      pages,
      pdf,
    };
  }

  /** Stores a backup as a new notebook (new ids throughout); returns its metadata. */
  async function importBackup(data, { hash } = {}) {
    if (!data || data.format !== BACKUP_FORMAT || !(Number.isInteger(data.version) && data.version <= BACKUP_VERSION && data.version >= 1)) {
      throw new Error(MSG.badBackup);
    }
    const src = data.notebook ?? {};
    if (src.kind !== 'pdf' && src.kind !== 'note') throw new Error(MSG.badKind);
    const meta = newMeta({ kind: src.kind, title: typeof src.title === 'string' ? src.title.trim() : '' });
    meta.tags = (Array.isArray(src.tags) ? src.tags : []).filter((t) => typeof t === 'string').slice(0, MAX_TAGS);
    meta.starred = src.starred === true;
    meta.sourceHashes = (Array.isArray(src.sourceHashes) ? src.sourceHashes : []).filter((h) => typeof h === 'string' && HASH_RULE.test(h)).slice(0, MAX_HASHES);
    if (['dock', 'split'].includes(src.openMode)) meta.openMode = src.openMode;
    if (['dock', 'split'].includes(src.lastMode)) meta.lastMode = src.lastMode;
    if (src.kind === 'note') {
      if (typeof src.template === 'string') meta.template = src.template;
      if (typeof src.paper === 'string') meta.paper = src.paper;
    }
    const byId = new Map();
    for (const p of Array.isArray(data.pages) ? data.pages : []) if (p && typeof p.id === 'string') byId.set(p.id, p);
    const nb = { meta, layout: [], pages: new Map(), dirtyPages: new Set(), layoutDirty: true, metaDirty: true };
    const t = now();
    for (const e of Array.isArray(data.layout?.entries) ? data.layout.entries : []) {
      const old = byId.get(e?.id);
      if (!old) continue; // an entry that names no page is dropped
      const page = cleanPage({ ...old, id: makeId('p', t, random) });
      if (!page) continue;
      nb.layout.push({ id: page.id, rot: Number.isInteger(e.rot) ? ((e.rot % 4) + 4) % 4 : 0 });
      nb.pages.set(page.id, page);
      nb.dirtyPages.add(page.id);
    }
    if (nb.layout.length === 0) {
      const page = { id: makeId('p', t, random), w: PAPERS.A4.width, h: PAPERS.A4.height, strokes: [] };
      nb.layout.push({ id: page.id, rot: 0 });
      nb.pages.set(page.id, page);
      nb.dirtyPages.add(page.id);
    }
    if (typeof data.pdf === 'string' && data.pdf) {
      const bytes = base64ToBytes(data.pdf);
      const h = hash ? await hash(bytes) : null;
      if (h && HASH_RULE.test(h)) addHash(meta, h);
      await b().putFile(meta.id, { bytes, hash: h, savedAt: now() });
    }
    await flush(nb);
    return meta;
  }

  return {
    open,
    get kind() {
      return backend?.kind ?? null;
    },
    onChange(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    newMeta,
    async list() {
      return (await b().allMeta()).sort((x, y) => (y.updatedAt ?? 0) - (x.updatedAt ?? 0));
    },
    meta: (id) => b().getMeta(checkId(id)),
    async putMeta(meta) {
      checkId(meta.id);
      await b().putMeta(meta);
      notify('meta', meta.id);
    },
    folders,
    saveFolder: (folder) =>
      editFolders((list) => {
        checkId(folder.id);
        const next = list.filter((f) => f.id !== folder.id);
        next.push({ id: folder.id, name: String(folder.name ?? ''), parent: folder.id === 'root' ? null : folder.parent ?? 'root', order: folder.order ?? 0 });
        return next;
      }),
    removeFolder: (id) =>
      editFolders(async (list) => {
        if (id === 'root') return null;
        const gone = list.find((f) => f.id === id);
        if (!gone) return null;
        for (const m of await b().allMeta()) {
          if (m.folder === id) {
            m.folder = 'root';
            await b().putMeta(m);
          }
        }
        return list.filter((f) => f.id !== id).map((f) => (f.parent === id ? { ...f, parent: 'root' } : f));
      }),
    findByHash,
    addHash,
    load,
    file: (id) => b().getFile(checkId(id)),
    async putFile(id, bytes, hash) {
      checkId(id);
      await b().putFile(id, { bytes, hash, savedAt: now() });
    },
    async putTexts(id, ids, texts) {
      checkId(id);
      await b().putTexts(id, { ids, texts });
      notify('texts', id);
    },
    allTexts: () => b().allTexts(),
    texts: (id) => b().getTexts(checkId(id)),
    async remove(id) {
      checkId(id);
      await (chains.get(id) ?? Promise.resolve());
      await b().remove(id);
      notify('remove', id);
    },
    async cover(id) {
      const bytes = await b().getCover(checkId(id));
      return bytes ? new Blob([bytes], { type: 'image/jpeg' }) : null;
    },
    async putCover(id, dataUrl) {
      checkId(id);
      const bytes = dataUrlBytes(dataUrl);
      if (!bytes) return;
      await b().putCover(id, bytes);
    },
    async flush(nb) {
      try {
        await flush(nb);
      } catch (err) {
        throw new Error(`${MSG.saveFailed}${err?.message ?? err}`);
      }
    },
    schedule,
    exportBackup,
    importBackup,
    BAD_ID,
  };
}

function bytesToBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
function base64ToBytes(text) {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}
