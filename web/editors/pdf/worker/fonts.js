// Fonts for text the editor writes: the editor's own font cut to a subset (shared with an identical one
// already on the page), the user's registered fonts and the wide-text helpers of the engine.
import { subsetFont, subsetTagFor } from './subset.js';
import { MSG, OBJ_TEXT, TEXT_FONT, WIN_ANSI, fail } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function fontsPart(ctx) {
  const { m, heap, malloc, free, loadFont } = ctx;

  // ---- fonts of the user's own, for text the editor writes -----------------------------------

  const localFonts = new Map(); // key → {key, label, bytes, kind}
  function registerFont({ key, bytes, label } = {}) {
    if (typeof key !== 'string' || !key.startsWith('local:') || key.length > 300) throw fail(MSG.fontKey);
    const data = bytes instanceof Uint8Array ? bytes.slice() : bytes instanceof ArrayBuffer ? new Uint8Array(bytes.slice(0)) : null;
    const tag = data && data.length > 12 ? String.fromCharCode(...data.subarray(0, 4)) : '';
    if (!['OTTO', 'true', '\0\x01\0\0'].includes(tag)) throw fail(MSG.fontFile);
    const record = { key, label: typeof label === 'string' && label ? label.slice(0, 200) : key.slice(6), size: data.length, kind: tag === 'OTTO' ? 'opentype' : 'truetype' };
    localFonts.set(key, { ...record, bytes: data });
    return record;
  }

  /**
   * The editor's text font, cut down to the characters of `texts`, loaded into the document `ptr`
   * as a CID font: {handle, close()}. Null when every text is Windows-1252 (standard fonts do).
   * On the page `p`, a font already embedded there with the very same bytes serves instead.
   */
  function wideFont(ptr, texts, font, chosen = false, p = 0) {
    if (!font || (!chosen && texts.every((t) => WIN_ANSI.test(t)))) return null;
    const cps = new Set(texts.flatMap((t) => [...t].map((c) => c.codePointAt(0))));
    const sub = subsetFont(font, [...cps], { tag: subsetTagFor([...cps]) });
    if (sub.missing.length) throw fail(MSG.textChars);
    const same = p ? sameFontOnPage(p, sub.bytes) : 0;
    // Borrowed from the page's objects: not ours to close.
    if (same) return { handle: same, chosen, close: () => {} };
    const at = malloc(sub.bytes.length);
    heap().set(sub.bytes, at);
    // An OpenType font with CFF outlines goes in as the engine's Type 1 kind.
    const handle = m.FPDFText_LoadFont(ptr, at, sub.bytes.length, 1, true);
    free(at);
    if (!handle) throw fail(MSG.fontEmbed);
    return { handle, chosen, close: () => m.FPDFFont_Close(handle) };
  }
  /** A font of a text object of page `p` whose file is exactly `bytes`, or 0. */
  function sameFontOnPage(p, bytes) {
    const seen = new Set();
    const len = malloc(8);
    try {
      for (let i = 0, n = m.FPDFPage_CountObjects(p); i < n; i++) {
        const obj = m.FPDFPage_GetObject(p, i);
        if (m.FPDFPageObj_GetType(obj) !== OBJ_TEXT) continue;
        const f = m.FPDFTextObj_GetFont(obj);
        if (!f || seen.has(f)) continue;
        seen.add(f);
        if (!m.FPDFFont_GetFontData(f, 0, 0, len) || m.pdfium.getValue(len, 'i32') !== bytes.length) continue;
        const at = malloc(bytes.length);
        try {
          m.FPDFFont_GetFontData(f, at, bytes.length, len);
          const data = heap().subarray(at, at + bytes.length);
          if (data.every((v, k) => v === bytes[k])) return f;
        } finally {
          free(at);
        }
      }
      return 0;
    } finally {
      free(len);
    }
  }
  /** A font the user registered, loaded whole into the document `ptr`. */
  function localFont(ptr, rec) {
    const at = malloc(rec.bytes.length);
    heap().set(rec.bytes, at);
    const handle = m.FPDFText_LoadFont(ptr, at, rec.bytes.length, rec.kind === 'opentype' ? 1 : 2, true);
    free(at);
    if (!handle) throw fail(MSG.fontEmbed);
    return { handle, chosen: true, close: () => m.FPDFFont_Close(handle) };
  }
  /** The font a text edit asks for: nothing (the nearest standard font), the editor's own or a local one. */
  function fontChoice(key) {
    if (key === undefined || key === null || key === '') return null;
    if (key === 'noto-sans-kr') return { kind: 'own' };
    if (typeof key === 'string' && localFonts.has(key)) return { kind: 'local', rec: localFonts.get(key) };
    throw fail(MSG.fontWeight);
  }
  function loadChosen(ptr, choice, text, font, p) {
    if (choice?.kind === 'local') return localFont(ptr, choice.rec);
    return wideFont(ptr, [text], font, choice?.kind === 'own', p);
  }
  const needsWide = (texts) => texts.some((t) => !WIN_ANSI.test(t));

  let fontBytes = null;
  /** The editor's text font (Noto Sans KR), loaded once. */
  async function textFont() {
    if (fontBytes) return fontBytes;
    if (!loadFont) throw fail(MSG.fontEmbed);
    try {
      const bytes = await loadFont(TEXT_FONT);
      fontBytes = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    } catch {
      throw fail(MSG.fontEmbed);
    }
    return fontBytes;
  }

  function withWide(text, fn) {
    const bytes = (text.length + 1) * 2;
    const ptr = malloc(bytes);
    try {
      m.pdfium.stringToUTF16(text, ptr, bytes);
      return fn(ptr);
    } finally {
      free(ptr);
    }
  }

  // ---- form calculations --------------------------------------------------------------------

  /** A UTF-16 text that a PDFium getter writes into a buffer it first sizes (length in bytes). */
  function wideOut(get) {
    const n = get(0, 0);
    if (!(n > 2)) return '';
    const buf = malloc(n);
    try {
      get(buf, n);
      return m.pdfium.UTF16ToString(buf);
    } finally {
      free(buf);
    }
  }

  return {
    registerFont, wideFont, sameFontOnPage, localFont, fontChoice, loadChosen, needsWide, textFont,
    withWide, wideOut
  };
}
