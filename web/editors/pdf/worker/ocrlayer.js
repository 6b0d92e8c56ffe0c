// The invisible, searchable text layer of recognised words.
import { carried, makeOcrFont } from './ocrfont.js';
import { BIT, MSG, OCR_MAX_WORDS, fail, run } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function ocrlayerPart(ctx) {
  const { m, heap, malloc, free } = ctx;
  const checkRect = (...args) => ctx.checkRect(...args);
  const edit = (...args) => ctx.edit(...args);
  const pageOf = (...args) => ctx.pageOf(...args);
  const rawEdit = (...args) => ctx.rawEdit(...args);
  const shownToPage = (...args) => ctx.shownToPage(...args);
  const withPage = (...args) => ctx.withPage(...args);
  const withWide = (...args) => ctx.withWide(...args);

  // ---- OCR text layer -------------------------------------------------------------------------

  /**
   * Recognised words [{text, rect}] written as invisible text in a font made for them: the
   * baseline at 85 % of each box, the font size the box height (4–200), stretched to the box width.
   */
  async function ocrLayer({ pageIndex, words } = {}) {
    const page = pageOf(pageIndex);
    if (!Array.isArray(words) || words.length === 0 || words.length > OCR_MAX_WORDS) throw fail(MSG.ocrSize);
    const list = [];
    for (const w of words) {
      const rect = checkRect(page, w?.rect);
      const text = [...String(w?.text ?? '').trim()].filter((c) => carried(c.codePointAt(0))).join('');
      if (text.length > 10_000) throw fail(MSG.ocrSize);
      if (text) list.push({ text, rect });
    }
    if (list.length === 0) throw fail(MSG.ocrSize);
    const font = makeOcrFont(list.flatMap((w) => [...w.text].map((c) => c.codePointAt(0))));
    const fontPtr = malloc(font.bytes.length);
    heap().set(font.bytes, fontPtr);
    try {
      return await edit(BIT.modify, () => ({
        bytes: rawEdit((ptr) => withPage(ptr, pageIndex, (p) => writeOcrWords(ptr, p, page, list, font, fontPtr))),
      }));
    } finally {
      free(fontPtr);
    }
  }

  function writeOcrWords(docPtr, p, page, list, font, fontPtr) {
    const handle = m.FPDFText_LoadFont(docPtr, fontPtr, font.bytes.length, 2 /* TrueType */, true);
    if (!handle) throw fail(MSG.fontEmbed);
    try {
      shownToPage(p, page, (toPage) => {
        for (const { text, rect } of list) {
          const { x, y } = rect.origin;
          const { width: w, height: h } = rect.size;
          const size = Math.min(200, Math.max(4, h));
          const obj = m.FPDFPageObj_CreateTextObj(docPtr, handle, size);
          if (!obj) throw fail(MSG.fontEmbed);
          const ok = withWide(text, (wp) => m.FPDFText_SetText(obj, wp));
          if (!ok) {
            m.FPDFPageObj_Destroy(obj);
            throw fail(MSG.fontEmbed);
          }
          m.FPDFTextObj_SetTextRenderMode(obj, 3); // invisible
          const natural = ([...text].reduce((n, c) => n + font.advance(c.codePointAt(0)), 0) / 1000) * size;
          const base = y + h * 0.85;
          const [x0, y0] = toPage(x, base);
          const [x1, y1] = toPage(x + w, base);
          const [xu, yu] = toPage(x, base - h);
          const run = natural > 0 ? natural : 1;
          m.FPDFPageObj_Transform(obj, (x1 - x0) / run, (y1 - y0) / run, (xu - x0) / h, (yu - y0) / h, x0, y0);
          m.FPDFPage_InsertObject(p, obj);
        }
      });
      if (!m.FPDFPage_GenerateContent(p)) throw fail(MSG.save);
    } finally {
      m.FPDFFont_Close(handle);
    }
  }

  return { ocrLayer, writeOcrWords };
}
