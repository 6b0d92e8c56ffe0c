// The page's own objects, text and pictures: reading them, editing one, and editing several at once (move,
// resize, delete, a replaced block, character settings).
import { BIT, MSG, OBJ_FORM, OBJ_IMAGE, OBJ_TEXT, WIN_ANSI, fail } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function textPart(ctx) {
  const { m, malloc, free, st, now } = ctx;
  const checkRect = (...args) => ctx.checkRect(...args);
  const colorOf = (...args) => ctx.colorOf(...args);
  const ctxPtr = (...args) => ctx.ctxPtr(...args);
  const edit = (...args) => ctx.edit(...args);
  const fontChoice = (...args) => ctx.fontChoice(...args);
  const loadChosen = (...args) => ctx.loadChosen(...args);
  const needsWide = (...args) => ctx.needsWide(...args);
  const pageOf = (...args) => ctx.pageOf(...args);
  const rawEdit = (...args) => ctx.rawEdit(...args);
  const rgb = (...args) => ctx.rgb(...args);
  const textFont = (...args) => ctx.textFont(...args);
  const withPage = (...args) => ctx.withPage(...args);
  const withWide = (...args) => ctx.withWide(...args);

  /** The text of a text object as it extracts. */
  function objectText(obj, textPage) {
    const n = m.FPDFTextObj_GetText(obj, textPage, 0, 0);
    if (!(n > 2)) return '';
    const buf = malloc(n);
    try {
      m.FPDFTextObj_GetText(obj, textPage, buf, n);
      return m.pdfium.UTF16ToString(buf);
    } finally {
      free(buf);
    }
  }

  /** A page object's bounds as shown on the page (from its top-left, rotation applied). */
  function shownBounds(p, page, obj) {
    const b = malloc(16);
    const pos = malloc(8);
    try {
      if (!m.FPDFPageObj_GetBounds(obj, b, b + 4, b + 8, b + 12)) return null;
      const [l, bottom, r, top] = [0, 4, 8, 12].map((o) => m.pdfium.getValue(b + o, 'float'));
      const K = 8;
      const dev = (x, y) => {
        m.FPDF_PageToDevice(p, 0, 0, Math.round(page.size.width * K), Math.round(page.size.height * K), 0, x, y, pos, pos + 4);
        return [m.pdfium.getValue(pos, 'i32') / K, m.pdfium.getValue(pos + 4, 'i32') / K];
      };
      const [x0, y0] = dev(l, top);
      const [x1, y1] = dev(r, bottom);
      return { origin: { x: Math.min(x0, x1), y: Math.min(y0, y1) }, size: { width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) } };
    } finally {
      free(b);
      free(pos);
    }
  }

  /**
   * Runs fn(toPage) where toPage(x, y) → [x, y] turns a point shown on page `p` (from its top-left,
   * rotation applied) into page space through the engine, rotation and box offsets included.
   */
  function shownToPage(p, page, fn) {
    const K = 16;
    const W = Math.round(page.size.width * K);
    const H = Math.round(page.size.height * K);
    const out = malloc(16);
    try {
      return fn((x, y) => {
        m.FPDF_DeviceToPage(p, 0, 0, W, H, 0, Math.round(x * K), Math.round(y * K), out, out + 8);
        return [m.pdfium.getValue(out, 'double'), m.pdfium.getValue(out + 8, 'double')];
      });
    } finally {
      free(out);
    }
  }
  /** The page-space unit vectors of the shown right and up directions. */
  function shownAxes(toPage) {
    const unit = ([ax, ay], [bx, by]) => {
      const n = Math.hypot(bx - ax, by - ay) || 1;
      return [(bx - ax) / n, (by - ay) / n];
    };
    const o = toPage(0, 100);
    return { right: unit(o, toPage(100, 100)), up: unit(o, toPage(0, 0)) };
  }
  /** Puts a new object upright as the page is shown, its origin at the shown point (x, y). */
  function placeUpright(obj, toPage, x, y) {
    const { right, up } = shownAxes(toPage);
    const [ox, oy] = toPage(x, y);
    m.FPDFPageObj_Transform(obj, right[0], right[1], up[0], up[1], ox, oy);
  }

  /** A text object's size as shown: its font size times the scale of its matrix. */
  function shownFontSize(obj) {
    const buf = malloc(24);
    try {
      if (!m.FPDFTextObj_GetFontSize(obj, buf)) return null;
      const size = m.pdfium.getValue(buf, 'float');
      if (!m.FPDFPageObj_GetMatrix(obj, buf)) return size;
      const [a, b, c, d] = [0, 4, 8, 12].map((o) => m.pdfium.getValue(buf + o, 'float'));
      const scale = Math.sqrt(Math.abs(a * d - b * c));
      return scale > 0 ? size * scale : size;
    } finally {
      free(buf);
    }
  }

  /** Objects of the page that can be edited: [{objectIndex, type "text" | "image", text, fontSize, rect}]. */
  function pageObjects(page) {
    return withPage(ctxPtr(), page.index, (p) => {
      const tp = m.FPDFText_LoadPage(p);
      try {
        const out = [];
        const count = m.FPDFPage_CountObjects(p);
        for (let i = 0; i < count; i++) {
          const obj = m.FPDFPage_GetObject(p, i);
          const type = m.FPDFPageObj_GetType(obj);
          if (type !== OBJ_TEXT && type !== OBJ_IMAGE) continue;
          const rect = shownBounds(p, page, obj);
          if (!rect) continue;
          if (type === OBJ_IMAGE) {
            out.push({ objectIndex: i, type: 'image', text: '', fontSize: null, rect });
            continue;
          }
          const text = tp ? objectText(obj, tp) : '';
          out.push({ objectIndex: i, type: 'text', text, fontSize: shownFontSize(obj), rect });
        }
        return out;
      } finally {
        if (tp) m.FPDFText_ClosePage(tp);
      }
    });
  }

  /** The standard font nearest to a text object's own font (its embedded subset may lack new letters). */
  function standardFor(font) {
    let name = '';
    let weight = 400;
    if (font) {
      const n = m.FPDFFont_GetBaseFontName(font, 0, 0);
      if (n > 1) {
        const buf = malloc(n);
        try {
          m.FPDFFont_GetBaseFontName(font, buf, n);
          name = m.pdfium.UTF8ToString(buf);
        } finally {
          free(buf);
        }
      }
      weight = m.FPDFFont_GetWeight(font) || 400;
    }
    const bold = weight >= 600 || /bold|black|heavy/i.test(name);
    const italic = /italic|oblique/i.test(name);
    if (/mono|courier|code/i.test(name)) return `Courier${bold || italic ? `-${bold ? 'Bold' : ''}${italic ? 'Oblique' : ''}` : ''}`;
    if (/serif|times|roman|georgia|garamond|cambria|batang|myeongjo|mincho|song/i.test(name) && !/sans/i.test(name)) {
      return bold && italic ? 'Times-BoldItalic' : bold ? 'Times-Bold' : italic ? 'Times-Italic' : 'Times-Roman';
    }
    return `Helvetica${bold || italic ? `-${bold ? 'Bold' : ''}${italic ? 'Oblique' : ''}` : ''}`;
  }

  /**
   * A new text object of `text` at `size` in the standard font nearest `font`, or, for other
   * characters, in `wide` (a loaded subset of the editor's text font); null when neither can.
   */
  function textObject(ptr, font, size, text, wide = null) {
    if (!WIN_ANSI.test(text) && !wide) return null;
    const obj = WIN_ANSI.test(text) && !wide?.chosen ? m.FPDFPageObj_NewTextObj(ptr, standardFor(font), size) : m.FPDFPageObj_CreateTextObj(ptr, wide.handle, size);
    if (!obj) return null;
    if (!withWide(text, (wp) => m.FPDFText_SetText(obj, wp))) {
      m.FPDFPageObj_Destroy(obj);
      return null;
    }
    return obj;
  }

  function checkText(text) {
    if (typeof text !== 'string' || text.length < 1 || text.length > 10_000) throw fail(MSG.textLength);
    if (/[\r\n]/.test(text)) throw fail(MSG.textLength);
    return text;
  }

  /** Adds, replaces, moves or deletes one text or picture object of a page. */
  async function content({ pageIndex, action, objectIndex, expectedText, text, point, delta, fontSize, color, font: fontKey } = {}) {
    const page = pageOf(pageIndex);
    const choice = fontChoice(fontKey);
    if (!['add', 'replace', 'move', 'delete'].includes(action)) throw fail(MSG.unknown);
    if (action === 'add') {
      checkText(text);
      const size = fontSize ?? 12;
      if (!(Number.isFinite(size) && size >= 4 && size <= 200)) throw fail(MSG.fontSize);
      const at = point && Number.isFinite(point.x) && Number.isFinite(point.y) ? point : null;
      if (!at || at.x < 0 || at.y < 0 || at.x > page.size.width || at.y > page.size.height) throw fail(MSG.rect);
      const [r, g, b] = rgb(colorOf(color, '#1d1f23'));
      const font = choice?.kind === 'own' || (!choice && needsWide([text])) ? await textFont() : null;
      return edit(BIT.modify, () => ({
        bytes: rawEdit((ptr) =>
          withPage(ptr, pageIndex, (p) => {
            const wide = loadChosen(ptr, choice, text, font, p);
            const obj = textObject(ptr, 0, size, text, wide);
            wide?.close();
            if (!obj) throw fail(MSG.textChars);
            // The point is the text's top-left as shown; the baseline sits one ascent below it.
            m.FPDFPageObj_SetFillColor(obj, r, g, b, 255);
            shownToPage(p, page, (toPage) => placeUpright(obj, toPage, at.x, at.y + size * 0.8));
            m.FPDFPage_InsertObject(p, obj);
            if (!m.FPDFPage_GenerateContent(p)) throw fail(MSG.save);
          }),
        ),
      }));
    }
    if (action === 'replace') checkText(text);
    if (action === 'move' && !(delta && Number.isFinite(delta.x) && Number.isFinite(delta.y))) throw fail(MSG.rect);
    const font = action === 'replace' && (choice?.kind === 'own' || (!choice && needsWide([text]))) ? await textFont() : null;
    return edit(BIT.modify, () => ({
      bytes: rawEdit((ptr) =>
        withPage(ptr, pageIndex, (p) => {
          const count = m.FPDFPage_CountObjects(p);
          if (!Number.isInteger(objectIndex) || objectIndex < 0 || objectIndex >= count) throw fail(MSG.textChanged);
          const obj = m.FPDFPage_GetObject(p, objectIndex);
          const type = m.FPDFPageObj_GetType(obj);
          if (type !== OBJ_TEXT && type !== OBJ_IMAGE && type !== OBJ_FORM) throw fail(MSG.objectKind);
          if (action === 'replace') {
            if (type !== OBJ_TEXT) throw fail(MSG.objectKind);
            const tp = m.FPDFText_LoadPage(p);
            const now = tp ? objectText(obj, tp) : '';
            if (tp) m.FPDFText_ClosePage(tp);
            if (typeof expectedText === 'string' && now !== expectedText) throw fail(MSG.textChanged);
            const sizePtr = malloc(4);
            const mat = malloc(24);
            const fill = malloc(16);
            try {
              const size = m.FPDFTextObj_GetFontSize(obj, sizePtr) ? m.pdfium.getValue(sizePtr, 'float') : 12;
              const wide = loadChosen(ptr, choice, text, font, p);
              const next = textObject(ptr, m.FPDFTextObj_GetFont(obj), size, text, wide);
              wide?.close();
              if (!next) throw fail(MSG.textChars);
              // The new text takes the old one's matrix, colour and place in the drawing order.
              if (m.FPDFPageObj_GetMatrix(obj, mat)) m.FPDFPageObj_SetMatrix(next, mat);
              if (m.FPDFPageObj_GetFillColor(obj, fill, fill + 4, fill + 8, fill + 12)) {
                const [r, g, b, a] = [0, 4, 8, 12].map((o) => m.pdfium.getValue(fill + o, 'i32'));
                m.FPDFPageObj_SetFillColor(next, r, g, b, a);
              }
              m.FPDFPage_InsertObjectAtIndex(p, next, objectIndex);
            } finally {
              free(sizePtr);
              free(mat);
              free(fill);
            }
            if (m.FPDFPage_RemoveObject(p, obj)) m.FPDFPageObj_Destroy(obj);
          } else if (action === 'move') {
            // The engine turns the shown offset through the page's rotation.
            shownToPage(p, page, (toPage) => {
              const [x0, y0] = toPage(0, 0);
              const [x1, y1] = toPage(delta.x, delta.y);
              m.FPDFPageObj_Transform(obj, 1, 0, 0, 1, x1 - x0, y1 - y0);
            });
          } else if (m.FPDFPage_RemoveObject(p, obj)) {
            m.FPDFPageObj_Destroy(obj);
          }
          if (!m.FPDFPage_GenerateContent(p)) throw fail(MSG.save);
        }),
      ),
    }));
  }

  // Scripts whose shaping or direction the line layout below cannot do.
  const COMPLEX_SCRIPT = /[\u0590-\u08ff\u0900-\u0dff\u0e00-\u0fff\u1000-\u109f\u1780-\u17ff\u200f\u202b\u202e\ufb1d-\ufdff\ufe70-\ufeff]/;

  /**
   * New size and/or fill colour for a text object that reads left to right as the page is shown
   * (its baseline along the shown right, its up along the shown up); the size scales about its origin.
   */
  function formatText(obj, size, paint, buf, toPage) {
    if (m.FPDFPageObj_GetType(obj) !== OBJ_TEXT) throw fail(MSG.objectKind);
    if (!m.FPDFPageObj_GetMatrix(obj, buf)) throw fail(MSG.horizontalOnly);
    const [a, b, c, d, e, f] = [0, 4, 8, 12, 16, 20].map((o) => m.pdfium.getValue(buf + o, 'float'));
    const { right, up } = shownAxes(toPage);
    const along = (x, y, [ux, uy]) => (x * ux + y * uy) / (Math.hypot(x, y) || 1);
    if (along(a, b, right) < 0.9999 || along(c, d, up) < 0.9999) throw fail(MSG.horizontalOnly);
    if (size !== undefined) {
      const k = size / (shownFontSize(obj) || size);
      m.FPDFPageObj_Transform(obj, k, 0, 0, k, e - k * e, f - k * f);
    }
    if (paint) m.FPDFPageObj_SetFillColor(obj, paint[0], paint[1], paint[2], 255);
  }

  /**
   * The text objects of a replaced block: lines split at line feeds and wrapped by grapheme
   * clusters (binary search on the measured width) inside the area, top-left first. "auto" width
   * lets lines run on to the page's right edge, "manual" keeps the area's width; a text that does not
   * fit is shrunk in 10 % steps down to 4 pt ("shrink") or refused ("reject").
   */
  function layoutBlock(ptr, p, page, picked, { text, rect, widthMode, fitText, fontSize, paint, choice, font }) {
    const texts = picked.filter((x) => m.FPDFPageObj_GetType(x.obj) === OBJ_TEXT);
    if (texts.length !== picked.length) throw fail(MSG.objectKind);
    const first = texts[0].obj;
    const buf = malloc(32);
    let size = fontSize;
    let area = rect;
    let fill = [29, 31, 35, 255];
    try {
      if (size === undefined) size = shownFontSize(first) ?? 12;
      size = Math.min(200, Math.max(4, size));
      if (m.FPDFPageObj_GetFillColor(first, buf, buf + 4, buf + 8, buf + 12)) fill = [0, 4, 8, 12].map((o) => m.pdfium.getValue(buf + o, 'i32'));
      if (!area) {
        const boxes = texts.map((x) => shownBounds(p, page, x.obj)).filter(Boolean);
        const x0 = Math.min(...boxes.map((r) => r.origin.x));
        const y0 = Math.min(...boxes.map((r) => r.origin.y));
        const x1 = Math.max(...boxes.map((r) => r.origin.x + r.size.width));
        const y1 = Math.max(...boxes.map((r) => r.origin.y + r.size.height));
        area = { origin: { x: x0, y: y0 }, size: { width: x1 - x0, height: y1 - y0 } };
      }
    } finally {
      free(buf);
    }
    if (paint) fill = [...paint, 255];
    const width = widthMode === 'auto' ? Math.max(area.size.width, page.size.width - area.origin.x) : area.size.width;
    const height = widthMode === 'auto' ? Math.max(area.size.height, page.size.height - area.origin.y) : area.size.height;
    const seg = typeof Intl !== 'undefined' && Intl.Segmenter ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;
    const clusters = (line) => (seg ? [...seg.segment(line)].map((g) => g.segment) : [...line]);
    const wide = loadChosen(ptr, choice, text, font, p);
    const fontOf = m.FPDFTextObj_GetFont(first);
    const made = [];
    try {
      const make = (line, at) => {
        const obj = textObject(ptr, fontOf, at, line, wide);
        if (!obj) throw fail(MSG.textChars);
        return obj;
      };
      const measure = (line, at) => {
        if (!line) return 0;
        const obj = make(line, at);
        const b = malloc(16);
        try {
          if (!m.FPDFPageObj_GetBounds(obj, b, b + 4, b + 8, b + 12)) return 0;
          return m.pdfium.getValue(b + 8, 'float') - m.pdfium.getValue(b, 'float');
        } finally {
          free(b);
          m.FPDFPageObj_Destroy(obj);
        }
      };
      const wrap = (at) => {
        const lines = [];
        for (const para of text.split('\n')) {
          let rest = clusters(para.replace(/\r$/, ''));
          if (rest.length === 0) lines.push('');
          while (rest.length) {
            let lo = 1;
            let hi = rest.length;
            if (measure(rest[0], at) > width) return null;
            while (lo < hi) {
              const mid = Math.ceil((lo + hi) / 2);
              if (measure(rest.slice(0, mid).join(''), at) <= width) lo = mid;
              else hi = mid - 1;
            }
            // Break after the last space that fits; a word wider than the line breaks between clusters.
            if (lo < rest.length && !/^\s$/.test(rest[lo])) {
              const space = rest.slice(0, lo).findLastIndex((g) => /^\s$/.test(g));
              if (space > 0) lo = space;
            }
            lines.push(rest.slice(0, lo).join('').trimEnd());
            rest = rest.slice(lo);
            while (rest.length && /^\s$/.test(rest[0])) rest = rest.slice(1);
          }
        }
        return lines.length * at * 1.2 <= height + 0.01 ? lines : null;
      };
      let lines = wrap(size);
      while (!lines && fitText === 'shrink' && size > 4) {
        size = Math.max(4, size * 0.9);
        lines = wrap(size);
      }
      if (!lines) throw fail(MSG.blockOverflow);
      // Lines read left to right as the page is shown, whatever its rotation.
      shownToPage(p, page, (toPage) => {
        lines.forEach((line, i) => {
          if (!line) return;
          const obj = make(line, size);
          made.push(obj);
          m.FPDFPageObj_SetFillColor(obj, fill[0], fill[1], fill[2], fill[3]);
          placeUpright(obj, toPage, area.origin.x, area.origin.y + size * (0.8 + i * 1.2));
        });
      });
      return made;
    } catch (err) {
      for (const obj of made) m.FPDFPageObj_Destroy(obj);
      throw err;
    } finally {
      wide?.close();
    }
  }

  const KIND = { [OBJ_TEXT]: 'text', [OBJ_IMAGE]: 'image', [OBJ_FORM]: 'form' };

  /**
   * Moves, resizes or deletes several objects of a page in one step. The selection is checked
   * against the revision and against each object's index, type and text so that a stale choice
   * never edits the wrong object.
   */
  async function contentBatch({ pageIndex, expectedRevision, action, objects, delta, rect, mergeKey, text, widthMode = 'auto', fitText = 'reject', fontSize, color, font: fontKey } = {}) {
    const page = pageOf(pageIndex);
    if (!['move', 'resize', 'delete', 'replaceBlock', 'format'].includes(action)) throw fail(MSG.unknown);
    if (expectedRevision !== st.revision) throw fail(MSG.stale);
    if (!Array.isArray(objects) || objects.length === 0) throw fail(MSG.objectChanged);
    const indices = objects.map((o) => o?.index);
    if (!indices.every(Number.isInteger) || new Set(indices).size !== indices.length) throw fail(MSG.objectChanged);
    if (action === 'move' && !(delta && Number.isFinite(delta.x) && Number.isFinite(delta.y))) throw fail(MSG.rect);
    if (action === 'resize' || (action === 'replaceBlock' && rect !== undefined)) checkRect(page, rect);
    if (fontSize !== undefined && !(Number.isFinite(fontSize) && fontSize >= 4 && fontSize <= 200)) throw fail(MSG.fontSize);
    if (action === 'format' && fontSize === undefined && color === undefined) throw fail(MSG.unknown);
    const paint = color === undefined ? null : rgb(colorOf(color, '#1d1f23'));
    let choice = null;
    let font = null;
    if (action === 'replaceBlock') {
      if (typeof text !== 'string' || text.length < 1 || text.length > 10_000) throw fail(MSG.textLength);
      if (COMPLEX_SCRIPT.test(text)) throw fail(MSG.complexScript);
      if (!['auto', 'manual'].includes(widthMode) || !['shrink', 'reject'].includes(fitText)) throw fail(MSG.unknown);
      choice = fontChoice(fontKey);
      if (choice?.kind === 'own' || (!choice && needsWide([text]))) font = await textFont();
    }
    const change = () => ({
      bytes: rawEdit((ptr) =>
        withPage(ptr, pageIndex, (p) => {
          const count = m.FPDFPage_CountObjects(p);
          const tp = m.FPDFText_LoadPage(p);
          let picked;
          try {
            picked = objects.map(({ index, type, text }) => {
              if (index < 0 || index >= count) throw fail(MSG.objectChanged);
              const obj = m.FPDFPage_GetObject(p, index);
              const kind = KIND[m.FPDFPageObj_GetType(obj)];
              if (!kind) throw fail(MSG.objectKind);
              const now = kind === 'text' && tp ? objectText(obj, tp) : '';
              if (kind !== type || now !== (text ?? '')) throw fail(MSG.objectChanged);
              return { index, obj };
            });
          } finally {
            if (tp) m.FPDFText_ClosePage(tp);
          }
          const out = malloc(32);
          try {
            shownToPage(p, page, (toPage) => {
              if (action === 'move') {
                const [x0, y0] = toPage(0, 0);
                const [x1, y1] = toPage(delta.x, delta.y);
                for (const { obj } of picked) m.FPDFPageObj_Transform(obj, 1, 0, 0, 1, x1 - x0, y1 - y0);
              } else if (action === 'resize') {
                // The selection's joint bounds are scaled onto the new rectangle (in page space, so a
                // turned page needs no special case).
                let [l, b, r, t] = [Infinity, Infinity, -Infinity, -Infinity];
                for (const { obj } of picked) {
                  if (!m.FPDFPageObj_GetBounds(obj, out, out + 4, out + 8, out + 12)) throw fail(MSG.objectChanged);
                  const [ol, ob, or, ot] = [0, 4, 8, 12].map((o) => m.pdfium.getValue(out + o, 'float'));
                  [l, b, r, t] = [Math.min(l, ol), Math.min(b, ob), Math.max(r, or), Math.max(t, ot)];
                }
                if (!(r - l > 0 && t - b > 0)) throw fail(MSG.rect);
                const [ax, ay] = toPage(rect.origin.x, rect.origin.y);
                const [bx, by] = toPage(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
                const [nl, nb, nr, nt] = [Math.min(ax, bx), Math.min(ay, by), Math.max(ax, bx), Math.max(ay, by)];
                const sx = (nr - nl) / (r - l);
                const sy = (nt - nb) / (t - b);
                for (const { obj } of picked) m.FPDFPageObj_Transform(obj, sx, 0, 0, sy, nl - l * sx, nb - b * sy);
              } else if (action === 'format') {
                for (const { obj } of picked) formatText(obj, fontSize, paint, out, toPage);
              } else {
                const lines = action === 'replaceBlock' ? layoutBlock(ptr, p, page, picked, { text, rect, widthMode, fitText, fontSize, paint, choice, font }) : [];
                // From the back so that earlier indices stay valid; the new lines take the first one's place.
                for (const { obj } of [...picked].sort((a, z) => z.index - a.index)) {
                  if (m.FPDFPage_RemoveObject(p, obj)) m.FPDFPageObj_Destroy(obj);
                }
                const at = Math.min(...picked.map((x) => x.index));
                lines.forEach((obj, i) => m.FPDFPage_InsertObjectAtIndex(p, obj, at + i));
              }
            });
          } finally {
            free(out);
          }
          if (!m.FPDFPage_GenerateContent(p)) throw fail(MSG.save);
        }),
      ),
    });
    return edit(BIT.modify, change, action === 'move' ? { mergeKey } : {});
  }

  return {
    objectText, shownBounds, shownToPage, shownAxes, placeUpright, shownFontSize, pageObjects,
    standardFor, textObject, checkText, content, COMPLEX_SCRIPT, formatText, layoutBlock, KIND,
    contentBatch
  };
}
