// The PDF document service behind the worker: one open document on the PDFium engine, its
// method table, the edit wrapper (permission check, undo snapshot, save and reopen) and undo.
// It has no messaging of its own so that it runs the same in the worker and under node.
import { documentPart } from './document.js';
import { readingPart } from './reading.js';
import { pagesPart } from './pages.js';
import { annotationsPart } from './annotations.js';
import { fontsPart } from './fonts.js';
import { formsPart } from './forms.js';
import { securityPart } from './security.js';
import { notesPart } from './notes.js';
import { textPart } from './text.js';
import { furniturePart } from './furniture.js';
import { ocrlayerPart } from './ocrlayer.js';
import { BIT, MSG, fail } from './common.js';

export * from './common.js';

/**
 * engine: a PdfiumNative of @embedpdf/engines; progress(text): status messages; now(): clock;
 * decodeImage(bytes, mimeType): {width, height, data (RGBA)} of a PNG or JPEG, where the platform can;
 * loadFont(file): the bytes of one of the editor's font files (for text the engine's fonts lack).
 */
export function createCore({ engine, progress = () => {}, now = () => Date.now(), decodeImage = null, loadFont = null }) {
  const m = engine.pdfiumModule;
  const heap = () => m.pdfium.HEAPU8;
  const malloc = (n) => m.pdfium.wasmExports.malloc(n);
  const free = (p) => m.pdfium.wasmExports.free(p);

  const st = {
    doc: null,
    opened: null,
    current: null,
    password: '',
    name: '문서.pdf',
    modified: false,
    signedEditing: false,
    signatures: [],
    metadata: {},
    bookmarks: [],
    compatibility: null,
    revision: 0,
    counter: 0,
    saved: 0,
    generation: 0,
    undo: [],
    redo: [],
    last: null,
    scripts: null,
  };

  // Each part adds its methods to the context; parts call one another through it.
  const ctx = { engine, m, heap, malloc, free, st, progress, now, decodeImage, loadFont };
  for (const part of [documentPart, readingPart, pagesPart, annotationsPart, fontsPart, formsPart, securityPart, notesPart, textPart, furniturePart, ocrlayerPart]) Object.assign(ctx, part(ctx));
  const { allow, annotate, annotations, characters, content, contentBatch, createField, deleteAnnotation,
    editAnnotation, encrypt, exportNotes, extract, form, image, importPdf, info, locked, markdownBegin, markdownEnd,
    markdownPageData, metadata, need, newDocument, ocrLayer, open, pageData, pageFurniture, pageLayout, pageTexts,
    registerFont, removeEncryption, render, search, secureRedact, setPageFurniture, signedCopy, step, structure, text,
    unlock } = ctx;

  const methods = {
    open,
    new: newDocument,
    info: () => info(),
    save: () => (need(), st.current.slice()),
    saved: () => {
      need();
      st.saved = st.revision;
      return info();
    },
    render,
    copyPermission: () => (allow(BIT.copy), true),
    printPermission: () => {
      allow(BIT.print);
      return !locked() || (st.doc.permissions & BIT.printHigh) ? 2 : 1;
    },
    pageData,
    text,
    pageTexts,
    textObjects: async ({ pageIndex } = {}) => (await pageData({ pageIndex })).objects.filter((o) => o.type === 'text').map((o) => ({ rect: o.rect, text: o.text })),
    characters,
    annotations,
    search,
    structure,
    pageLayout,
    annotate,
    editAnnotation,
    deleteAnnotation,
    form,
    createField,
    image,
    import: importPdf,
    extract,
    metadata,
    undo: () => step(st.undo, st.redo),
    redo: () => step(st.redo, st.undo),
    unlock,
    encrypt,
    removeEncryption,
    signedCopy,
    secureRedact,
    exportNotes,
    ocrLayer,
    pageFurniture,
    setPageFurniture,
    content,
    contentBatch,
    markdownBegin,
    markdownPageData,
    markdownEnd,
    registerFont,
  };

  /** Runs one request; unknown methods are refused. */
  async function call(method, args) {
    if (!Object.hasOwn(methods, method)) throw fail(MSG.unknown);
    return methods[method](args ?? {});
  }

  return { call, methods, state: st, info };
}
