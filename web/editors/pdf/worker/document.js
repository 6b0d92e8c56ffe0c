// Opening, saving and undo of the document service: the raw engine handles, the open document and its facts,
// the permission checks and the edit wrapper with its undo history.
import { A4, ENGINE_NAME, MAX_BYTES, MERGE_WINDOW_MS, MSG, UNDO_BYTES, UNDO_LIMIT, copyBytes, fail, isRect, looksLikePdf, run } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function documentPart(ctx) {
  const { engine, m, heap, malloc, free, st, now } = ctx;

  // ---- raw document handles (a second handle of the current bytes) -------------------------

  function rawOpen(bytes, password = '') {
    const ptr = malloc(bytes.length);
    heap().set(bytes, ptr);
    const doc = m.FPDF_LoadMemDocument(ptr, bytes.length, password ?? '');
    if (!doc) {
      const code = m.FPDF_GetLastError();
      free(ptr);
      throw fail(code === 4 ? MSG.password : MSG.open, code);
    }
    return { doc, close: () => (m.FPDF_CloseDocument(doc), free(ptr)) };
  }
  function rawSave(docPtr) {
    const writer = m.PDFiumExt_OpenFileWriter();
    try {
      if (!m.PDFiumExt_SaveAsCopy(docPtr, writer)) throw fail(MSG.save);
      const size = m.PDFiumExt_GetFileWriterSize(writer);
      const ptr = malloc(Math.max(1, size));
      try {
        m.PDFiumExt_GetFileWriterData(writer, ptr, size);
        return heap().slice(ptr, ptr + size);
      } finally {
        free(ptr);
      }
    } finally {
      m.PDFiumExt_CloseFileWriter(writer);
    }
  }
  /** Runs fn(docPtr) on a second handle of the current bytes and returns that handle's save. */
  function rawEdit(fn) {
    const h = rawOpen(st.current, st.password);
    try {
      fn(h.doc);
      return rawSave(h.doc);
    } finally {
      h.close();
    }
  }
  function withPage(docPtr, index, fn) {
    const page = m.FPDF_LoadPage(docPtr, index);
    if (!page) throw fail(MSG.openPage);
    try {
      return fn(page);
    } finally {
      m.FPDF_ClosePage(page);
    }
  }
  const ctxPtr = () => engine.cache.getContext(st.doc.id).docPtr;

  // ---- opening ------------------------------------------------------------------------------

  async function openEngine(bytes, password) {
    const id = `pdf-${++st.generation}`;
    const doc = await run(engine.openDocumentBuffer({ id, content: copyBytes(bytes).buffer }, { password: password ?? '' }), MSG.open);
    return doc;
  }
  async function closeDoc() {
    if (!st.doc) return;
    const old = st.doc;
    st.doc = null;
    try {
      await engine.closeDocument(old).toPromise();
    } catch {
      // already gone
    }
  }
  /** Replaces the open document with `bytes` (the worker always holds what a save writes). */
  async function reopen(bytes, password) {
    const doc = await openEngine(bytes, password);
    await closeDoc();
    st.doc = doc;
    st.current = bytes;
    st.password = password ?? '';
    await readDocFacts();
  }
  async function readDocFacts() {
    const doc = st.doc;
    st.metadata = await engine.getMetadata(doc).toPromise().catch(() => ({}));
    st.bookmarks = (await engine.getBookmarks(doc).toPromise().catch(() => ({ bookmarks: [] }))).bookmarks ?? [];
    st.signatures = await engine.getSignatures(doc).toPromise().catch(() => []);
    const ptr = ctxPtr();
    let pdfVersion = null;
    const vp = malloc(4);
    try {
      if (m.FPDF_GetFileVersion(ptr, vp)) pdfVersion = m.pdfium.getValue(vp, 'i32') / 10;
    } finally {
      free(vp);
    }
    st.compatibility = {
      formType: typeof m.FPDF_GetFormType === 'function' ? m.FPDF_GetFormType(ptr) : -1,
      tagged: typeof m.FPDFCatalog_IsTagged === 'function' ? !!m.FPDFCatalog_IsTagged(ptr) : false,
      pdfVersion,
    };
    // The page list, permissions and lock state change with rotation and unlocking.
    doc.isEncrypted = !!m.EPDF_IsEncrypted(ptr);
    doc.isOwnerUnlocked = !!m.EPDF_IsOwnerUnlocked(ptr);
    doc.permissions = m.FPDF_GetDocPermissions(ptr) >>> 0;
  }

  function need() {
    if (!st.doc) throw fail(MSG.noDoc);
    return st.doc;
  }
  const readOnly = () => st.signatures.length > 0 && !st.signedEditing;
  const locked = () => st.doc.isEncrypted && !st.doc.isOwnerUnlocked;
  function allow(bits) {
    need();
    if (locked() && (st.doc.permissions & bits) !== bits) throw fail(MSG.owner);
  }
  function pageOf(index) {
    const doc = need();
    if (!Number.isInteger(index) || index < 0 || index >= doc.pageCount) throw fail(MSG.page);
    return doc.pages[index];
  }
  // The engine reports sizes and rectangles as the page is shown (its rotation applied).
  const shownSize = (page) => ({ ...page.size });
  function checkRect(page, rect) {
    if (!isRect(rect)) throw fail(MSG.rect);
    const s = shownSize(page);
    const { x, y } = rect.origin;
    const { width, height } = rect.size;
    if (width < 1 || height < 1 || x < 0 || y < 0 || x + width > s.width + 0.01 || y + height > s.height + 0.01) throw fail(MSG.rect);
    return { origin: { x, y }, size: { width, height } };
  }

  function info() {
    if (!st.doc) return null;
    const d = st.doc;
    return {
      id: d.id,
      pageCount: d.pageCount,
      pages: d.pages.map((p) => ({ index: p.index, size: { ...p.size }, rotation: p.rotation })),
      isEncrypted: d.isEncrypted,
      isOwnerUnlocked: d.isOwnerUnlocked,
      permissions: d.permissions,
      name: st.name,
      dirty: st.revision !== st.saved,
      modified: st.modified,
      revision: st.revision,
      metadata: st.metadata,
      bookmarks: st.bookmarks,
      signatures: st.signatures.length,
      signedEditing: st.signedEditing,
      compatibility: st.compatibility,
      canUndo: st.undo.length > 0,
      canRedo: st.redo.length > 0,
      engine: ENGINE_NAME,
      readOnly: readOnly(),
    };
  }

  async function open({ bytes, name, password } = {}) {
    const data = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes instanceof Uint8Array ? bytes : copyBytes(bytes ?? new ArrayBuffer(0));
    if (data.length > MAX_BYTES) throw fail(MSG.tooBig);
    if (!looksLikePdf(data)) throw fail(MSG.notPdf);
    const doc = await openEngine(data, password);
    if (doc.pageCount < 1) {
      await engine.closeDocument(doc).toPromise().catch(() => {});
      throw fail(MSG.noPages);
    }
    await closeDoc();
    st.doc = doc;
    st.opened = data;
    st.current = data;
    st.password = password ?? '';
    st.name = typeof name === 'string' && name ? name : '문서.pdf';
    st.modified = false;
    st.signedEditing = false;
    st.revision = 0;
    st.counter = 0;
    st.saved = 0;
    st.undo = [];
    st.redo = [];
    st.last = null;
    st.scripts = null;
    await readDocFacts();
    return info();
  }

  async function newDocument({ name } = {}) {
    const h = m.FPDF_CreateNewDocument();
    let bytes;
    try {
      const page = m.FPDFPage_New(h, 0, A4.width, A4.height);
      if (!page) throw fail(MSG.openPage);
      m.FPDF_ClosePage(page);
      bytes = rawSave(h);
    } finally {
      m.FPDF_CloseDocument(h);
    }
    return open({ bytes, name: name || '새 문서.pdf' });
  }

  // ---- the edit wrapper and undo ------------------------------------------------------------

  function pushBounded(stack, snap) {
    stack.push(snap);
    const total = () => stack.reduce((n, s) => n + s.bytes.length, 0);
    while (stack.length > UNDO_LIMIT || (stack.length > 1 && total() > UNDO_BYTES)) stack.shift();
  }
  const snapshot = () => ({
    bytes: st.current,
    password: st.password,
    dirty: st.revision !== st.saved,
    modified: st.modified,
    revision: st.revision,
    signedEditing: st.signedEditing,
  });

  /**
   * bits: permission bits; change(): runs on the open document and returns {bytes} when it made
   * the new document itself, else anything (the engine document is saved and reopened).
   */
  async function edit(bits, change, { mergeKey } = {}) {
    need();
    allow(bits);
    if (readOnly()) throw fail(MSG.signed);
    const snap = snapshot();
    const t = now();
    const merge =
      mergeKey !== undefined && mergeKey !== null && st.last?.key === mergeKey && st.last.revision === st.revision &&
      t - st.last.at < MERGE_WINDOW_MS && st.undo.length > 0;
    let result;
    try {
      result = await change();
      const bytes = result?.bytes instanceof Uint8Array ? result.bytes : rawSave(ctxPtr());
      await reopen(bytes, result?.password ?? st.password);
      st.modified = true;
      st.revision = ++st.counter;
    } catch (err) {
      try {
        await reopen(snap.bytes, snap.password);
      } catch {
        // the snapshot opened before; nothing better to do than report the first fault
      }
      st.modified = snap.modified;
      st.revision = snap.revision;
      st.signedEditing = snap.signedEditing;
      throw err;
    }
    if (!merge) pushBounded(st.undo, snap);
    st.redo = [];
    // The window runs from the end of this edit, so a slow save does not split one drag in two.
    st.last = { key: mergeKey ?? null, revision: st.revision, at: now() };
    return { ...info(), ...(result?.extra ?? {}) };
  }

  async function step(from, to) {
    need();
    const snap = from.pop();
    if (!snap) return info();
    const here = snapshot();
    try {
      await reopen(snap.bytes, snap.password);
    } catch (err) {
      from.push(snap);
      throw err;
    }
    st.modified = snap.modified;
    st.revision = snap.revision;
    st.signedEditing = snap.signedEditing;
    to.push(here);
    st.last = null;
    return info();
  }

  function permissionsFor(bits) {
    need();
    return !locked() || (st.doc.permissions & bits) === bits;
  }

  function validIndices(indices, message) {
    const doc = need();
    const list = indices === undefined ? doc.pages.map((p) => p.index) : indices;
    if (!Array.isArray(list) || list.length === 0 || list.some((i) => !Number.isInteger(i) || i < 0 || i >= doc.pageCount)) {
      throw fail(message);
    }
    return list;
  }

  return {
    rawOpen, rawSave, rawEdit, withPage, ctxPtr, openEngine, closeDoc, reopen, readDocFacts, need,
    readOnly, locked, allow, pageOf, shownSize, checkRect, info, open, newDocument, pushBounded,
    snapshot, edit, step, permissionsFor, validIndices
  };
}
