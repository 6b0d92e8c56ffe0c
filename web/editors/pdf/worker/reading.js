// Reading a document: rendering, text, characters, annotations and widgets of a page, search, page
// extraction and the Markdown sessions that read one revision.
import { ANNOT, ANNOT_NAME, BIT, FIELD_READONLY, HIDDEN, MARKDOWN_SESSIONS, MARKDOWN_TTL_MS, MAX_PIXELS, MSG, SEARCH_LIMIT, fail, run, shownAnnotRect } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function readingPart(ctx) {
  const { engine, m, heap, malloc, free, st, now } = ctx;
  const allow = (...args) => ctx.allow(...args);
  const ctxPtr = (...args) => ctx.ctxPtr(...args);
  const need = (...args) => ctx.need(...args);
  const pageObjects = (...args) => ctx.pageObjects(...args);
  const pageOf = (...args) => ctx.pageOf(...args);
  const permissionsFor = (...args) => ctx.permissionsFor(...args);
  const shownSize = (...args) => ctx.shownSize(...args);
  const validIndices = (...args) => ctx.validIndices(...args);
  const withPage = (...args) => ctx.withPage(...args);

  // ---- reading ------------------------------------------------------------------------------

  async function render({ pageIndex, scale = 1 } = {}) {
    const page = pageOf(pageIndex);
    if (!(Number.isFinite(scale) && scale > 0)) throw fail(MSG.scale);
    const s = shownSize(page);
    const cap = Math.sqrt(MAX_PIXELS / Math.max(1, s.width * s.height));
    const factor = Math.min(scale, cap);
    const img = await run(
      engine.renderPageRaw(st.doc, page, { scaleFactor: factor, rotation: 0, withAnnotations: true, withForms: true }),
      MSG.openPage,
    );
    return { width: img.width, height: img.height, data: img.data };
  }

  // Read directly: the engine layer's extraction returns stray memory for a page without text.
  async function pageText(index) {
    return withPage(ctxPtr(), index, (page) => {
      const tp = m.FPDFText_LoadPage(page);
      if (!tp) throw fail(MSG.openPage);
      try {
        const count = m.FPDFText_CountChars(tp);
        if (count <= 0) return '';
        const buf = malloc((count + 1) * 2);
        try {
          const n = m.FPDFText_GetText(tp, 0, count, buf);
          return n > 0 ? m.pdfium.UTF16ToString(buf) : '';
        } finally {
          free(buf);
        }
      } finally {
        m.FPDFText_ClosePage(tp);
      }
    });
  }

  // The text runs of a page as shown: {rect {origin, size}, text, fontSize, angle, length, thickness}.
  // rect bounds the run as shown; angle (degrees, clockwise as shown) is the way it reads, length and
  // thickness its size along and across that way. Read directly: the engine layer gives PDFium no room
  // for the closing zero, so its run texts end in stray memory.
  async function textRuns(page) {
    return withPage(ctxPtr(), page.index, (p) => {
      const tp = m.FPDFText_LoadPage(p);
      if (!tp) throw fail(MSG.openPage);
      const box = malloc(32);
      const pos = malloc(8);
      const origin = malloc(40);
      // Page space to the page as shown (device pixels at 8 per point, for precision).
      const K = 8;
      const shown = (x, y) => {
        m.FPDF_PageToDevice(p, 0, 0, Math.round(page.size.width * K), Math.round(page.size.height * K), 0, x, y, pos, pos + 4);
        return [m.pdfium.getValue(pos, 'i32') / K, m.pdfium.getValue(pos + 4, 'i32') / K];
      };
      try {
        const out = [];
        const count = m.FPDFText_CountRects(tp, 0, -1);
        for (let i = 0; i < count; i++) {
          if (!m.FPDFText_GetRect(tp, i, box, box + 8, box + 16, box + 24)) continue;
          const [left, top, right, bottom] = [0, 8, 16, 24].map((o) => m.pdfium.getValue(box + o, 'double'));
          const corners = [shown(left, top), shown(right, bottom)];
          const x0 = Math.min(corners[0][0], corners[1][0]);
          const y0 = Math.min(corners[0][1], corners[1][1]);
          const w = Math.abs(corners[1][0] - corners[0][0]);
          const h = Math.abs(corners[1][1] - corners[0][1]);
          const rect = { origin: { x: x0, y: y0 }, size: { width: w, height: h } };
          const length = m.FPDFText_GetBoundedText(tp, left, top, right, bottom, 0, 0);
          let text = '';
          if (length > 0) {
            const bytes = (length + 1) * 2;
            const buf = malloc(bytes);
            try {
              heap().fill(0, buf, buf + bytes);
              const n = m.FPDFText_GetBoundedText(tp, left, top, right, bottom, buf, length + 1);
              text = n > 0 ? m.pdfium.UTF16ToString(buf) : '';
            } finally {
              free(buf);
            }
          }
          // A character of the run: its middle lies in one, a corner only when the text reads across.
          let at = m.FPDFText_GetCharIndexAtPos(tp, (left + right) / 2, (top + bottom) / 2, Math.abs(right - left) / 2, Math.abs(top - bottom) / 2);
          if (at < 0) at = m.FPDFText_GetCharIndexAtPos(tp, left, top, 2, 2);
          const fontSize = at >= 0 ? m.FPDFText_GetFontSize(tp, at) : h;
          out.push({ rect, text, fontSize, ...runWay(tp, at, shown, w, h, fontSize, origin) });
        }
        return out;
      } finally {
        free(box);
        free(pos);
        free(origin);
        m.FPDFText_ClosePage(tp);
      }
    });
  }

  /**
   * The way a run reads as shown from its character `at`: {angle, length, thickness}; `origin` holds
   * two doubles and six floats. A run along or
   * across the page fills its bounds; a slanted one is as thick as its letters and as long as the
   * rest of its bounds allow.
   */
  function runWay(tp, at, shown, w, h, fontSize, origin) {
    let angle = 0;
    // The character's matrix gives its way in page space (PDFium's own angle is measured the other way round).
    if (at >= 0 && m.FPDFText_GetCharOrigin(tp, at, origin, origin + 8) && m.FPDFText_GetMatrix(tp, at, origin + 16)) {
      const [ox, oy] = [m.pdfium.getValue(origin, 'double'), m.pdfium.getValue(origin + 8, 'double')];
      const [a, b] = [m.pdfium.getValue(origin + 16, 'float'), m.pdfium.getValue(origin + 20, 'float')];
      const d = Math.hypot(a, b);
      if (d > 0) {
        const p0 = shown(ox, oy);
        const p1 = shown(ox + (100 * a) / d, oy + (100 * b) / d);
        angle = (Math.atan2(p1[1] - p0[1], p1[0] - p0[0]) * 180) / Math.PI;
      }
    }
    const square = Math.round(angle / 90) * 90;
    if (Math.abs(angle - square) < 2) {
      angle = ((square % 360) + 540) % 360 - 180;
      const across = angle === 0 || angle === -180;
      return { angle, length: across ? w : h, thickness: across ? h : w };
    }
    const c = Math.abs(Math.cos((angle * Math.PI) / 180));
    const s = Math.abs(Math.sin((angle * Math.PI) / 180));
    const thickness = Math.max(1, Math.min(fontSize || Math.min(w, h), w, h));
    const length = Math.max(1, c >= s ? (w - thickness * s) / c : (h - thickness * c) / s);
    return { angle: Math.round(angle * 10) / 10, length, thickness };
  }

  /** [[x, y, w, h, code point, char index]] as shown; empty when copying is not allowed or too many. */
  async function characters({ pageIndex } = {}) {
    const page = pageOf(pageIndex);
    if (!permissionsFor(BIT.copy)) return [];
    return withPage(ctxPtr(), pageIndex, (p) => {
      const tp = m.FPDFText_LoadPage(p);
      if (!tp) throw fail(MSG.openPage);
      const box = malloc(32);
      const pos = malloc(16);
      try {
        const count = m.FPDFText_CountChars(tp);
        if (count > 200_000) return [];
        const out = [];
        for (let i = 0; i < count; i++) {
          const code = m.FPDFText_GetUnicode(tp, i);
          if (code < 32 || m.FPDFText_IsGenerated(tp, i) === 1) continue;
          if (!m.FPDFText_GetCharBox(tp, i, box, box + 8, box + 16, box + 24)) continue;
          const [l, r, b, t] = [0, 8, 16, 24].map((o) => m.pdfium.getValue(box + o, 'double'));
          // Page space to the page as shown (device pixels at 8 per point, for precision).
          const K = 8;
          const dev = (x, y) => {
            m.FPDF_PageToDevice(p, 0, 0, Math.round(page.size.width * K), Math.round(page.size.height * K), 0, x, y, pos, pos + 4);
            return [m.pdfium.getValue(pos, 'i32') / K, m.pdfium.getValue(pos + 4, 'i32') / K];
          };
          const [x0, y0] = dev(l, t);
          const [x1, y1] = dev(r, b);
          out.push([Math.min(x0, x1), Math.min(y0, y1), Math.abs(x1 - x0), Math.abs(y1 - y0), code, i]);
        }
        return out;
      } finally {
        free(box);
        free(pos);
        m.FPDFText_ClosePage(tp);
      }
    });
  }

  async function text({ indices } = {}) {
    allow(BIT.copy);
    const list = validIndices(indices, MSG.textPages);
    const out = [];
    for (const i of list) out.push(await pageText(i));
    return out.join('\n\n');
  }

  async function pageTexts({ indices, limit = 4000 } = {}) {
    allow(BIT.copy);
    const list = validIndices(indices, MSG.textPages);
    const cap = Number.isInteger(limit) && limit > 0 ? limit : 4000;
    const out = [];
    for (const i of list) out.push((await pageText(i)).replace(/\s+/g, ' ').trim().slice(0, cap));
    return out;
  }

  function annotationView(a, page) {
    const shown = shownSize(page);
    const rect = shownAnnotRect(a.rect, page.rotation);
    const flags = Array.isArray(a.flags) ? a.flags : [];
    return {
      id: a.id,
      pageIndex: page.index,
      type: ANNOT_NAME[a.type] ?? String(a.type),
      subtype: a.type,
      rect,
      contents: a.contents ?? '',
      author: a.author ?? '',
      color: a.color ?? a.strokeColor ?? null,
      opacity: a.opacity,
      locked: flags.includes('locked') || flags.includes('readOnly'),
      inkList: a.inkList,
    };
  }

  async function pageAnnots(page) {
    return run(engine.getPageAnnotations(st.doc, page), MSG.openPage);
  }

  async function annotations() {
    const doc = need();
    const out = [];
    for (const page of doc.pages) {
      for (const a of await pageAnnots(page)) if (!HIDDEN.has(a.type)) out.push(annotationView(a, page));
    }
    return out;
  }

  function widgetView(a, page) {
    const f = a.field ?? {};
    return {
      id: a.id,
      name: f.name ?? '',
      label: f.alternateName ?? '',
      fieldType: f.type,
      value: f.value ?? '',
      flag: f.flag ?? 0,
      readOnly: ((f.flag ?? 0) & FIELD_READONLY) !== 0,
      options: Array.isArray(f.options) ? f.options.map((o) => o.label) : [],
      rect: shownAnnotRect(a.rect, page.rotation),
    };
  }

  async function pageData({ pageIndex } = {}) {
    const page = pageOf(pageIndex);
    const all = await pageAnnots(page);
    const widgets = all.filter((a) => a.type === ANNOT.widget).map((a) => widgetView(a, page));
    const links = all
      .filter((a) => a.type === ANNOT.link)
      .map((a) => ({
        rect: shownAnnotRect(a.rect, page.rotation),
        uri: a.target?.type === 'action' && a.target.action?.uri ? a.target.action.uri : null,
        page: a.target?.type === 'destination' ? a.target.destination?.pageIndex ?? null : null,
      }));
    let runs = [];
    if (permissionsFor(BIT.copy)) {
      runs = await textRuns(page).catch(() => []);
    }
    return {
      annotations: all.filter((a) => !HIDDEN.has(a.type)).map((a) => annotationView(a, page)),
      widgets,
      runs,
      objects: permissionsFor(BIT.copy) ? pageObjects(page) : [],
      rules: [],
      obstacles: [],
      links,
    };
  }

  // ---- Markdown conversion sessions: the pages read as one revision of the document ----------

  const sessions = new Map(); // token → {bytes, revision, expires}
  function dropExpired() {
    for (const [token, ses] of sessions) if (ses.expires <= now()) sessions.delete(token);
  }
  function markdownBegin() {
    need();
    allow(BIT.copy);
    dropExpired();
    if (sessions.size >= MARKDOWN_SESSIONS) throw fail(MSG.markdownBusy);
    const token = `md-${st.generation}-${Math.random().toString(36).slice(2, 12)}`;
    sessions.set(token, { bytes: st.current, revision: st.revision, expires: now() + MARKDOWN_TTL_MS });
    return token;
  }
  /** A page's text runs and editable objects, while the session's revision is still the document's. */
  async function markdownPageData({ pageIndex, token } = {}) {
    need();
    allow(BIT.copy);
    dropExpired();
    const ses = sessions.get(token);
    if (!ses || ses.bytes !== st.current || ses.revision !== st.revision) throw fail(MSG.markdownStale);
    const page = pageOf(pageIndex);
    return { runs: await textRuns(page).catch(() => []), objects: pageObjects(page) };
  }
  function markdownEnd({ token } = {}) {
    sessions.delete(token);
    return true;
  }

  /**
   * The first SEARCH_LIMIT hits of `keyword` on every page; with `withTotal`, {hits, total} where total
   * counts every hit, those past the limit too.
   */
  async function search({ keyword, caseSensitive, withTotal = false } = {}) {
    const doc = need();
    const word = String(keyword ?? '').trim();
    if (word.length > 200) throw fail(MSG.keyword);
    if (!word) return withTotal ? { hits: [], total: 0 } : [];
    const flags = caseSensitive ? 1 : 0;
    const out = [];
    let total = 0;
    for (const page of doc.pages) {
      const hits = await run(engine.searchInPage(doc, page, word, flags), MSG.openPage);
      total += hits.length;
      for (const h of hits) {
        if (out.length >= SEARCH_LIMIT) break;
        out.push({
          pageIndex: page.index,
          charIndex: h.charIndex,
          charCount: h.charCount,
          rects: h.rects,
          text: `${h.context?.before ?? ''}${h.context?.match ?? ''}${h.context?.after ?? ''}`,
        });
      }
      if (out.length >= SEARCH_LIMIT && !withTotal) return out;
    }
    return withTotal ? { hits: out, total } : out;
  }

  async function extract({ indices } = {}) {
    allow(BIT.copy);
    const list = validIndices(indices, MSG.extract);
    return new Uint8Array(await run(engine.extractPages(st.doc, list), MSG.save));
  }

  return {
    render, pageText, textRuns, characters, text, pageTexts, annotationView, pageAnnots, annotations,
    widgetView, pageData, dropExpired, markdownBegin, markdownPageData, markdownEnd, search, extract
  };
}
