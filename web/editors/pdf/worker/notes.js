// Note ink exported into the PDF: as ink annotations that carry the stroke, or drawn into the pages.
import { alphaOf, outline, pointsOf } from '../note/ink.js';
import { templateMarks } from '../note/paper.js';
import { A4, ANNOT, BIT, MSG, NOTE_PENS, NOTE_TITLE, fail } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function notesPart(ctx) {
  const { m, malloc, free, st, progress } = ctx;
  const allow = (...args) => ctx.allow(...args);
  const need = (...args) => ctx.need(...args);
  const num = (...args) => ctx.num(...args);
  const rawOpen = (...args) => ctx.rawOpen(...args);
  const rawSave = (...args) => ctx.rawSave(...args);
  const rgb = (...args) => ctx.rgb(...args);
  const withWide = (...args) => ctx.withWide(...args);

  /**
   * Note ink into PDF: pages [{index?, width, height, strokes}] with points in the page's own
   * orientation from its top left; mode "flatten" draws paths into the content, else ink
   * annotations that carry the stroke as KOVAInk. Returns the PDF bytes; the open document stays.
   */
  async function exportNotes({ pages, mode = 'annotations', base = true } = {}) {
    const flatten = mode === 'flatten';
    if (!Array.isArray(pages)) throw fail(MSG.notePage);
    let h;
    if (base !== false) {
      const doc = need();
      allow(flatten ? BIT.modify : BIT.annotate);
      for (const pg of pages) if (!Number.isInteger(pg?.index) || pg.index < 0 || pg.index >= doc.pageCount) throw fail(MSG.notePage);
      h = rawOpen(st.current, st.password);
    } else {
      const doc = m.FPDF_CreateNewDocument();
      h = { doc, close: () => m.FPDF_CloseDocument(doc) };
    }
    try {
      for (const [n, pg] of pages.entries()) {
        progress(`${MSG.noteProgress} ${n + 1}/${pages.length}`);
        let page;
        if (base !== false) page = m.FPDF_LoadPage(h.doc, pg.index);
        else page = m.FPDFPage_New(h.doc, n, Number(pg.width) || A4.width, Number(pg.height) || A4.height);
        if (!page) throw fail(MSG.openPage);
        try {
          // Note points are in the page's own orientation, from the top left of its visible box.
          const [left, top] = ownBox(page);
          const ruled = drawPaper(page, pg, left, top);
          for (const s of Array.isArray(pg.strokes) ? pg.strokes : []) {
            const pen = NOTE_PENS[s?.pen];
            if (!pen || !Array.isArray(s.pts) || s.pts.length < 3 || !/^#[0-9a-fA-F]{6}$/.test(s.color ?? '')) continue;
            const pts = [];
            for (let i = 0; i + 2 < s.pts.length; i += 3) pts.push([left + s.pts[i], top - s.pts[i + 1]]);
            const width = Math.max(0.22, (Number(s.size) || 1) * pen.factor);
            // The same outline as on screen: its width follows the pressure and tapers at the ends.
            const shape = outline(s, pointsOf(s)).map(([x, y]) => [left + x, top - y]);
            const [r, g, b] = rgb(s.color);
            const alpha = Math.round(alphaOf(s) * 255);
            if (flatten) drawStroke(page, shape, [r, g, b, alpha], pen.multiply);
            else inkAnnotation(page, s, pts, shape, width, [r, g, b, alpha]);
          }
          if ((flatten || ruled) && !m.FPDFPage_GenerateContent(page)) throw fail(MSG.save);
        } finally {
          m.FPDF_ClosePage(page);
        }
      }
      return rawSave(h.doc);
    } finally {
      h.close();
    }
  }

  /** The ruling of a blank-paper page into its content, under the ink; whether anything was drawn. */
  function drawPaper(page, pg, left, top) {
    const marks = templateMarks(pg.template, Number(pg.width) || A4.width, Number(pg.height) || A4.height);
    for (const l of marks.lines) {
      const path = m.FPDFPageObj_CreateNewPath(left + l.x1, top - l.y1);
      m.FPDFPath_LineTo(path, left + l.x2, top - l.y2);
      m.FPDFPath_SetDrawMode(path, 0, true);
      m.FPDFPageObj_SetStrokeColor(path, ...rgb(l.color), 255);
      m.FPDFPageObj_SetStrokeWidth(path, l.width);
      m.FPDFPage_InsertObject(page, path);
    }
    for (const d of marks.dots) {
      const path = m.FPDFPageObj_CreateNewRect(left + d.x - d.r, top - d.y - d.r, 2 * d.r, 2 * d.r);
      m.FPDFPath_SetDrawMode(path, 1, false);
      m.FPDFPageObj_SetFillColor(path, ...rgb(d.color), 255);
      m.FPDFPage_InsertObject(page, path);
    }
    return marks.lines.length + marks.dots.length > 0;
  }

  /** [left, top] of a page's crop box (else its media box) in PDF space. */
  function ownBox(page) {
    const box = malloc(16);
    try {
      if (!m.FPDFPage_GetCropBox(page, box, box + 4, box + 8, box + 12) && !m.FPDFPage_GetMediaBox(page, box, box + 4, box + 8, box + 12)) {
        return [0, m.FPDF_GetPageHeightF(page)];
      }
      const [l, b, r, t] = [0, 4, 8, 12].map((o) => m.pdfium.getValue(box + o, 'float'));
      return [Math.min(l, r), Math.max(b, t)];
    } finally {
      free(box);
    }
  }

  /** A stroke's outline filled into the page content. */
  function drawStroke(page, shape, [r, g, b, a], multiply) {
    if (shape.length < 3) return;
    const path = m.FPDFPageObj_CreateNewPath(shape[0][0], shape[0][1]);
    for (const [x, y] of shape.slice(1)) m.FPDFPath_LineTo(path, x, y);
    m.FPDFPath_Close(path);
    m.FPDFPath_SetDrawMode(path, 2 /* non-zero winding: folds stay filled */, false);
    m.FPDFPageObj_SetFillColor(path, r, g, b, a);
    if (multiply) m.FPDFPageObj_SetBlendMode(path, 'Multiply');
    m.FPDFPage_InsertObject(page, path);
  }

  function inkAnnotation(page, s, pts, shape, width, [r, g, b, a]) {
    const annot = m.FPDFPage_CreateAnnot(page, ANNOT.ink);
    if (!annot) throw fail(MSG.annotate);
    try {
      const buf = malloc(pts.length * 8);
      try {
        pts.forEach(([x, y], i) => {
          m.pdfium.setValue(buf + i * 8, x, 'float');
          m.pdfium.setValue(buf + i * 8 + 4, y, 'float');
        });
        if (m.FPDFAnnot_AddInkStroke(annot, buf, pts.length) < 0) throw fail(MSG.annotate);
      } finally {
        free(buf);
      }
      const around = shape.length ? shape : pts;
      const xs = around.map((p) => p[0]);
      const ys = around.map((p) => p[1]);
      const pad = shape.length ? 1 : width / 2 + 1;
      const rect = [Math.min(...xs) - pad, Math.max(...ys) + pad, Math.max(...xs) + pad, Math.min(...ys) - pad];
      const rp = malloc(16);
      try {
        rect.forEach((v, i) => m.pdfium.setValue(rp + i * 4, v, 'float'));
        m.FPDFAnnot_SetRect(annot, rp);
      } finally {
        free(rp);
      }
      m.FPDFAnnot_SetColor(annot, 0, r, g, b, a);
      m.FPDFAnnot_SetBorder(annot, 0, 0, width);
      m.FPDFAnnot_SetFlags(annot, 4);
      withWide(NOTE_TITLE, (p) => m.FPDFAnnot_SetStringValue(annot, 'T', p));
      const record = { v: 1, pen: s.pen, color: s.color, size: s.size, curve: s.curve ?? 'linear', pressure: s.pressure !== false, pts: s.pts };
      if (Array.isArray(s.alt)) record.alt = s.alt;
      withWide(JSON.stringify(record), (p) => m.FPDFAnnot_SetStringValue(annot, 'KOVAInk', p));
      // The appearance fills the stroke's outline (opacity through the annotation's CA).
      const path = shape.map(([x, y], i) => `${num(x)} ${num(y)} ${i === 0 ? 'm' : 'l'}`).join(' ');
      const stream = `q ${num(r / 255)} ${num(g / 255)} ${num(b / 255)} rg ${path} h f Q`;
      withWide(stream, (p) => m.FPDFAnnot_SetAP(annot, 0, p));
    } finally {
      m.FPDFPage_CloseAnnot(annot);
    }
  }

  return { exportNotes, drawPaper, ownBox, drawStroke, inkAnnotation };
}
