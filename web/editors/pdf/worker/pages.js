// Changes to whole pages and the document: turning, deleting, moving and cropping pages, paper sizes,
// merging, pictures and document information.
import { A4, BIT, MSG, copyBytes, fail, looksLikePdf, run, unrotateRect } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function pagesPart(ctx) {
  const { engine, m, heap, malloc, free, st, decodeImage } = ctx;
  const checkRect = (...args) => ctx.checkRect(...args);
  const ctxPtr = (...args) => ctx.ctxPtr(...args);
  const edit = (...args) => ctx.edit(...args);
  const need = (...args) => ctx.need(...args);
  const openEngine = (...args) => ctx.openEngine(...args);
  const pageOf = (...args) => ctx.pageOf(...args);
  const rawEdit = (...args) => ctx.rawEdit(...args);
  const rawSave = (...args) => ctx.rawSave(...args);
  const validIndices = (...args) => ctx.validIndices(...args);
  const withPage = (...args) => ctx.withPage(...args);

  // ---- editing ------------------------------------------------------------------------------

  async function structure({ pageIndex, indices, action, destination, rect } = {}) {
    const doc = need();
    const list = indices ?? (pageIndex === undefined ? undefined : [pageIndex]);
    for (const i of list ?? []) pageOf(i);
    if (!Array.isArray(list) || list.length === 0) throw fail(MSG.page);
    if (action === 'delete') {
      if (doc.pageCount <= 1) throw fail(MSG.deleteLast);
      if (new Set(list).size >= doc.pageCount) throw fail(MSG.deleteAll);
    }
    if (action === 'move' && !(Number.isInteger(destination) && destination >= 0 && destination < doc.pageCount)) throw fail(MSG.page);
    let crop;
    if (action === 'crop') crop = checkRect(pageOf(list[0]), rect);
    if (!['rotate', 'delete', 'move', 'crop', 'blank'].includes(action)) throw fail(MSG.unknown);
    return edit(BIT.assemble, () => ({
      bytes: rawEdit((ptr) => {
        if (action === 'rotate') {
          for (const i of list) withPage(ptr, i, (p) => m.FPDFPage_SetRotation(p, (m.FPDFPage_GetRotation(p) + 1) % 4));
        } else if (action === 'delete') {
          for (const i of [...new Set(list)].sort((a, b) => b - a)) m.FPDFPage_Delete(ptr, i);
        } else if (action === 'move') {
          const arr = malloc(4 * list.length);
          try {
            list.forEach((v, k) => m.pdfium.setValue(arr + 4 * k, v, 'i32'));
            if (!m.FPDF_MovePages(ptr, arr, list.length, Math.min(destination, doc.pageCount - list.length))) throw fail(MSG.page);
          } finally {
            free(arr);
          }
        } else if (action === 'crop') {
          // The crop box is in the page's own space: turn the shown rectangle back.
          const page = doc.pages[list[0]];
          const own = page.rotation % 2 ? { width: page.size.height, height: page.size.width } : page.size;
          const c = unrotateRect(crop, page.size, page.rotation);
          const h = own.height;
          withPage(ptr, list[0], (p) =>
            m.FPDFPage_SetCropBox(p, c.origin.x, h - c.origin.y - c.size.height, c.origin.x + c.size.width, h - c.origin.y),
          );
        } else if (action === 'blank') {
          const p = m.FPDFPage_New(ptr, list[0] + 1, A4.width, A4.height);
          if (!p) throw fail(MSG.openPage);
          m.FPDF_ClosePage(p);
        }
      }),
    }));
  }

  /** New paper for pages: the content scaled uniformly to fit, centred; media and crop box the new size. */
  async function pageLayout({ indices, widthMm, heightMm, expectedRevision } = {}) {
    const doc = need();
    if (expectedRevision !== undefined && expectedRevision !== st.revision) throw fail(MSG.stale);
    const ok = (v) => Number.isFinite(v) && v >= 50 && v <= 600;
    if (!ok(widthMm) || !ok(heightMm)) throw fail(MSG.paper);
    const list = validIndices(indices, MSG.page);
    const tw = (widthMm * 72) / 25.4;
    const th = (heightMm * 72) / 25.4;
    return edit(BIT.assemble, () => ({
      bytes: rawEdit((ptr) => {
        for (const i of list) {
          const page = doc.pages[i];
          // The paper is given as shown; the boxes are in the page's own (unturned) space.
          const [w2, h2] = page.rotation % 2 ? [th, tw] : [tw, th];
          withPage(ptr, i, (p) => {
            const box = malloc(16);
            const mat = malloc(24);
            const clip = malloc(16);
            try {
              if (!m.FPDFPage_GetCropBox(p, box, box + 4, box + 8, box + 12) && !m.FPDFPage_GetMediaBox(p, box, box + 4, box + 8, box + 12)) throw fail(MSG.openPage);
              const [l, b, r, t] = [0, 4, 8, 12].map((o) => m.pdfium.getValue(box + o, 'float'));
              const w = Math.abs(r - l);
              const h = Math.abs(t - b);
              const k = Math.min(w2 / w, h2 / h);
              const e = (w2 - w * k) / 2 - Math.min(l, r) * k;
              const f = (h2 - h * k) / 2 - Math.min(b, t) * k;
              [k, 0, 0, k, e, f].forEach((v, n) => m.pdfium.setValue(mat + n * 4, v, 'float'));
              [0, 0, w2, h2].forEach((v, n) => m.pdfium.setValue(clip + n * 4, v, 'float'));
              if (!m.FPDFPage_TransFormWithClip(p, mat, clip)) throw fail(MSG.openPage);
              m.FPDFPage_TransformAnnots(p, k, 0, 0, k, e, f);
              m.FPDFPage_SetMediaBox(p, 0, 0, w2, h2);
              m.FPDFPage_SetCropBox(p, 0, 0, w2, h2);
            } finally {
              free(box);
              free(mat);
              free(clip);
            }
          });
        }
      }),
    }));
  }

  async function importPdf({ bytes, password } = {}) {
    need();
    const data = copyBytes(bytes ?? new ArrayBuffer(0));
    if (!looksLikePdf(data)) throw fail(MSG.notPdf);
    return edit(BIT.assemble, async () => {
      const src = await openEngine(data, password);
      try {
        const sp = engine.cache.getContext(src.id).docPtr;
        const srcLocked = m.EPDF_IsEncrypted(sp) && !m.EPDF_IsOwnerUnlocked(sp);
        if (srcLocked && (m.FPDF_GetDocPermissions(sp) & BIT.copy) === 0) throw fail(MSG.mergeCopy);
        if (m.FPDF_GetFormType(sp) > 0) throw fail(MSG.mergeForm);
        const all = src.pages.map((p) => p.index);
        await run(engine.importPages(st.doc, src, all, st.doc.pageCount), MSG.save);
      } finally {
        await engine.closeDocument(src).toPromise().catch(() => {});
      }
    });
  }

  /** A page of `size` whose only content is the RGBA picture `img`. */
  function placePicture(docPtr, index, size, img) {
    const page = m.FPDFPage_New(docPtr, index, size.width, size.height);
    if (!page) throw fail(MSG.openPage);
    try {
      drawPicture(docPtr, page, img, [size.width, 0, 0, size.height, 0, 0]);
    } finally {
      m.FPDF_ClosePage(page);
    }
  }

  /** Adds the RGBA picture `img` to a page's content with the matrix [a b c d e f]. */
  function drawPicture(docPtr, page, img, matrix, alpha = false) {
    const bmp = m.FPDFBitmap_Create(img.width, img.height, alpha ? 1 : 0);
    if (!bmp) throw fail(MSG.save);
    try {
      const buf = m.FPDFBitmap_GetBuffer(bmp);
      const stride = m.FPDFBitmap_GetStride(bmp);
      const h = heap();
      // PDFium bitmaps are BGRA (BGRx without alpha).
      for (let y = 0; y < img.height; y++) {
        let o = buf + y * stride;
        let s = y * img.width * 4;
        for (let x = 0; x < img.width; x++, o += 4, s += 4) {
          h[o] = img.data[s + 2];
          h[o + 1] = img.data[s + 1];
          h[o + 2] = img.data[s];
          h[o + 3] = alpha ? img.data[s + 3] : 255;
        }
      }
      const obj = m.FPDFPageObj_NewImageObj(docPtr);
      if (!m.FPDFImageObj_SetBitmap(0, 0, obj, bmp)) throw fail(MSG.save);
      m.FPDFImageObj_SetMatrix(obj, ...matrix);
      m.FPDFPage_InsertObject(page, obj);
    } finally {
      m.FPDFBitmap_Destroy(bmp);
    }
    if (!m.FPDFPage_GenerateContent(page)) throw fail(MSG.save);
  }

  /** A PNG or JPEG picture placed in a rectangle and written into the page content. */
  async function image({ pageIndex, rect, bytes, mimeType } = {}) {
    const page = pageOf(pageIndex);
    const r = checkRect(page, rect);
    if (mimeType !== 'image/png' && mimeType !== 'image/jpeg') throw fail(MSG.imageType);
    if (typeof decodeImage !== 'function') throw fail(MSG.imageType);
    let img;
    try {
      img = await decodeImage(copyBytes(bytes ?? new ArrayBuffer(0)), mimeType);
    } catch {
      throw fail(MSG.imageType);
    }
    if (!img || !(img.width > 0 && img.height > 0)) throw fail(MSG.imageType);
    // The page's own (unturned) space with its origin at the bottom left.
    const own = page.rotation % 2 ? { width: page.size.height, height: page.size.width } : page.size;
    const o = unrotateRect(r, page.size, page.rotation);
    const y = own.height - o.origin.y - o.size.height;
    return edit(BIT.modify, () => ({
      bytes: rawEdit((ptr) =>
        withPage(ptr, pageIndex, (p) => drawPicture(ptr, p, img, [o.size.width, 0, 0, o.size.height, o.origin.x, y], true)),
      ),
    }));
  }

  async function metadata({ title, author, subject } = {}) {
    const next = {};
    if (title !== undefined) next.title = String(title);
    if (author !== undefined) next.author = String(author);
    if (subject !== undefined) next.subject = String(subject);
    return edit(BIT.modify, async () => {
      await run(engine.setMetadata(st.doc, next), MSG.save);
      // A file without an information dictionary loses the new one on save: check the saved
      // copy rather than report a change that is not in the file.
      const bytes = rawSave(ctxPtr());
      const copy = await openEngine(bytes, st.password);
      try {
        const got = await engine.getMetadata(copy).toPromise();
        for (const [k, v] of Object.entries(next)) if ((got?.[k] ?? '') !== v) throw fail(MSG.save);
      } finally {
        await engine.closeDocument(copy).toPromise().catch(() => {});
      }
      return { bytes };
    });
  }

  return { structure, pageLayout, importPdf, placePicture, drawPicture, image, metadata };
}
