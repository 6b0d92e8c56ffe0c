// Headers, footers and page numbers: the marked objects written on the pages and read back.
import { BIT, FURNITURE_CONFIG, FURNITURE_MARK, MSG, SLOTS, WIN_ANSI, checkFurniture, fail, fillSlot, furnitureJson } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function furniturePart(ctx) {
  const { m, malloc, free, st, now } = ctx;
  const ctxPtr = (...args) => ctx.ctxPtr(...args);
  const edit = (...args) => ctx.edit(...args);
  const need = (...args) => ctx.need(...args);
  const needsWide = (...args) => ctx.needsWide(...args);
  const pageOf = (...args) => ctx.pageOf(...args);
  const placeUpright = (...args) => ctx.placeUpright(...args);
  const rawEdit = (...args) => ctx.rawEdit(...args);
  const shownToPage = (...args) => ctx.shownToPage(...args);
  const textFont = (...args) => ctx.textFont(...args);
  const wideFont = (...args) => ctx.wideFont(...args);
  const withPage = (...args) => ctx.withPage(...args);
  const withWide = (...args) => ctx.withWide(...args);

  // ---- headers, footers and page numbers -------------------------------------------------------

  function markName(mark) {
    const len = malloc(4);
    try {
      if (!m.FPDFPageObjMark_GetName(mark, 0, 0, len)) return '';
      const n = m.pdfium.getValue(len, 'i32');
      const buf = malloc(Math.max(2, n));
      try {
        m.FPDFPageObjMark_GetName(mark, buf, n, len);
        return m.pdfium.UTF16ToString(buf);
      } finally {
        free(buf);
      }
    } finally {
      free(len);
    }
  }
  function markString(mark, key) {
    const len = malloc(4);
    try {
      if (!m.FPDFPageObjMark_GetParamStringValue(mark, key, 0, 0, len)) return null;
      const n = m.pdfium.getValue(len, 'i32');
      const buf = malloc(Math.max(2, n));
      try {
        m.FPDFPageObjMark_GetParamStringValue(mark, key, buf, n, len);
        return m.pdfium.UTF16ToString(buf);
      } finally {
        free(buf);
      }
    } finally {
      free(len);
    }
  }
  /** The furniture mark of a page object, or 0. */
  function furnitureMark(obj) {
    const count = m.FPDFPageObj_CountMarks(obj);
    for (let i = 0; i < count; i++) {
      const mark = m.FPDFPageObj_GetMark(obj, i);
      if (mark && markName(mark) === FURNITURE_MARK) return mark;
    }
    return 0;
  }

  /** The settings of the first marked object of a page, or null. */
  async function pageFurniture({ pageIndex } = {}) {
    pageOf(pageIndex);
    return withPage(ctxPtr(), pageIndex, (p) => {
      const count = m.FPDFPage_CountObjects(p);
      for (let i = 0; i < count; i++) {
        const mark = furnitureMark(m.FPDFPage_GetObject(p, i));
        if (!mark) continue;
        const text = markString(mark, FURNITURE_CONFIG);
        try {
          return text ? JSON.parse(text) : null;
        } catch {
          return null;
        }
      }
      return null;
    });
  }

  /** Replaces the header and footer objects of the pages `indices` with those of `value`. */
  async function setPageFurniture({ indices, value, expectedRevision } = {}) {
    const doc = need();
    const settings = checkFurniture(value);
    if (expectedRevision !== undefined && expectedRevision !== st.revision) throw fail(MSG.furnitureStale);
    if (!Array.isArray(indices) || indices.length === 0 || new Set(indices).size !== indices.length ||
        indices.some((i) => !Number.isInteger(i) || i < 0 || i >= doc.pageCount)) throw fail(MSG.furniturePages);
    const config = furnitureJson(settings);
    const date = new Date(now()).toLocaleDateString('ko-KR');
    const texts = ['header', 'footer'].flatMap((band) => SLOTS.map((slot) => settings[band][slot]));
    const font = needsWide([...texts, date]) ? await textFont() : null;
    return edit(BIT.modify, () => ({
      bytes: rawEdit((ptr) => {
        // Page numbers and the date fill the placeholders: their characters go in the subset too.
        const wide = wideFont(ptr, [...texts, date, '0123456789'], font);
        try {
          furnish(ptr, doc, indices, settings, config, date, wide);
        } finally {
          wide?.close();
        }
      }),
    }));
  }

  /** Replaces the marked objects of the pages `indices` with newly laid ones. */
  function furnish(ptr, doc, indices, settings, config, date, wide) {
    for (const index of indices) {
      withPage(ptr, index, (p) => {
        for (let i = m.FPDFPage_CountObjects(p) - 1; i >= 0; i--) {
          const obj = m.FPDFPage_GetObject(p, i);
          if (furnitureMark(obj) && m.FPDFPage_RemoveObject(p, obj)) m.FPDFPageObj_Destroy(obj);
        }
        if (!(settings.differentFirst && index === 0)) {
          layFurniture(ptr, p, doc.pages[index], settings, config, { page: settings.startNumber + index, pages: doc.pageCount, date }, wide);
        }
        if (!m.FPDFPage_GenerateContent(p)) throw fail(MSG.save);
      });
    }
  }

  /** Lays the slots out on the page as it is shown: a turned page gets them at its shown top and bottom, reading across. */
  function layFurniture(ptr, p, page, settings, config, fill, wide) {
    const { width, height } = page.size;
    const { fontSize } = settings;
    const margin = (settings.marginMm * 72) / 25.4;
    const slotWidth = (width - 2 * margin) / 3 - 6;
    if (slotWidth < 10 || height < 2 * margin + 2 * fontSize) throw fail(MSG.furnitureMargin);
    const bounds = malloc(16);
    try {
      for (const band of ['header', 'footer']) {
        SLOTS.forEach((slot) => {
          const text = fillSlot(settings[band][slot], fill);
          if (!text) return;
          let size = fontSize;
          const make = (s) => {
            const obj = wide && !WIN_ANSI.test(text) ? m.FPDFPageObj_CreateTextObj(ptr, wide.handle, s) : m.FPDFPageObj_NewTextObj(ptr, 'Helvetica', s);
            if (!obj || !withWide(text, (wp) => m.FPDFText_SetText(obj, wp))) throw fail(MSG.fontEmbed);
            m.FPDFPageObj_GetBounds(obj, bounds, bounds + 4, bounds + 8, bounds + 12);
            const [l, , r] = [0, 4, 8].map((o) => m.pdfium.getValue(bounds + o, 'float'));
            return { obj, w: Math.abs(r - l) };
          };
          let made = make(size);
          if (made.w > slotWidth) {
            // Too wide for its slot: smaller, in proportion.
            size = (fontSize * slotWidth) / made.w;
            m.FPDFPageObj_Destroy(made.obj);
            if (size < 6) throw fail(MSG.furnitureLong);
            made = make(size);
          }
          // Shown coordinates from the top-left; y is the baseline.
          const x = slot === 'left' ? margin : slot === 'center' ? (width - made.w) / 2 : width - margin - made.w;
          const y = band === 'header' ? margin + size * 0.75 : height - margin;
          shownToPage(p, page, (toPage) => placeUpright(made.obj, toPage, x, y));
          const mark = m.FPDFPageObj_AddMark(made.obj, FURNITURE_MARK);
          if (!mark || !m.FPDFPageObjMark_SetIntParam(ptr, made.obj, mark, FURNITURE_MARK, 1) ||
              !m.FPDFPageObjMark_SetStringParam(ptr, made.obj, mark, FURNITURE_CONFIG, config)) {
            m.FPDFPageObj_Destroy(made.obj);
            throw fail(MSG.save);
          }
          m.FPDFPage_InsertObject(p, made.obj);
        });
      }
    } finally {
      free(bounds);
    }
  }

  return { markName, markString, furnitureMark, pageFurniture, setPageFurniture, furnish, layFurniture };
}
