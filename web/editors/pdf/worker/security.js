// Security: the owner password, encryption and its removal, editing a signed document and the secure
// redaction copy.
import { BIT, MSG, fail } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function securityPart(ctx) {
  const { m, st, progress } = ctx;
  const allow = (...args) => ctx.allow(...args);
  const checkRect = (...args) => ctx.checkRect(...args);
  const ctxPtr = (...args) => ctx.ctxPtr(...args);
  const edit = (...args) => ctx.edit(...args);
  const info = (...args) => ctx.info(...args);
  const need = (...args) => ctx.need(...args);
  const pageOf = (...args) => ctx.pageOf(...args);
  const placePicture = (...args) => ctx.placePicture(...args);
  const rawSave = (...args) => ctx.rawSave(...args);
  const readDocFacts = (...args) => ctx.readDocFacts(...args);
  const readOnly = (...args) => ctx.readOnly(...args);
  const render = (...args) => ctx.render(...args);
  const shownSize = (...args) => ctx.shownSize(...args);

  async function unlock({ password } = {}) {
    need();
    const ok = m.EPDF_UnlockOwnerPermissions(ctxPtr(), String(password ?? ''));
    if (!ok) throw fail(MSG.ownerWrong);
    // Later saves and reopenings use the owner password.
    st.password = String(password);
    await readDocFacts();
    return info();
  }

  async function encrypt({ userPassword, ownerPassword } = {}) {
    if (!userPassword || !ownerPassword || userPassword === ownerPassword) throw fail(MSG.encryptPair);
    return edit(BIT.modify, () => {
      if (!m.EPDF_SetEncryption(ctxPtr(), String(userPassword), String(ownerPassword), 3900)) throw fail(MSG.save);
      return { bytes: rawSave(ctxPtr()), password: String(ownerPassword) };
    });
  }

  async function removeEncryption() {
    need();
    if (st.doc.isEncrypted && !st.doc.isOwnerUnlocked) throw fail(MSG.ownerFirst);
    return edit(BIT.modify, () => {
      if (!m.EPDF_RemoveEncryption(ctxPtr())) throw fail(MSG.save);
      return { bytes: rawSave(ctxPtr()), password: '' };
    });
  }

  async function signedCopy() {
    need();
    st.signedEditing = true;
    return info();
  }

  /** A new document with every page turned into a picture and the regions painted black. */
  async function secureRedact({ regions } = {}) {
    const doc = need();
    allow(BIT.modify);
    if (readOnly()) throw fail(MSG.signed);
    if (!Array.isArray(regions) || regions.length === 0) throw fail(MSG.redactRegions);
    const byPage = new Map();
    for (const r of regions) {
      const page = pageOf(r?.pageIndex);
      checkRect(page, r.rect);
      if (!byPage.has(page.index)) byPage.set(page.index, []);
      byPage.get(page.index).push(r.rect);
    }
    const out = m.FPDF_CreateNewDocument();
    try {
      for (const page of doc.pages) {
        progress(`${MSG.redactProgress} ${page.index + 1}/${doc.pageCount}`);
        const img = await render({ pageIndex: page.index, scale: 2 });
        const k = img.width / shownSize(page).width;
        const px = img.data;
        for (const r of byPage.get(page.index) ?? []) {
          const x0 = Math.max(0, Math.floor(r.origin.x * k));
          const y0 = Math.max(0, Math.floor(r.origin.y * k));
          const x1 = Math.min(img.width, Math.ceil((r.origin.x + r.size.width) * k));
          const y1 = Math.min(img.height, Math.ceil((r.origin.y + r.size.height) * k));
          for (let y = y0; y < y1; y++) {
            for (let x = x0; x < x1; x++) {
              const o = (y * img.width + x) * 4;
              px[o] = 0;
              px[o + 1] = 0;
              px[o + 2] = 0;
              px[o + 3] = 255;
            }
          }
        }
        placePicture(out, page.index, shownSize(page), img);
      }
      return rawSave(out);
    } finally {
      m.FPDF_CloseDocument(out);
    }
  }

  return { unlock, encrypt, removeEncryption, signedCopy, secureRedact };
}
