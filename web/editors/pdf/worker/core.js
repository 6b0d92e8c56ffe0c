// The PDF document service behind the worker: one open document on the PDFium engine, its
// method table, the edit wrapper (permission check, undo snapshot, save and reopen) and undo.
// It has no messaging of its own so that it runs the same in the worker and under node.
import { needsOwnAppearance, writeFieldAppearance } from './appearance.js';
import { calculate } from './calc.js';
import { subsetFont, subsetTagFor } from './subset.js';
import { alphaOf, outline, pointsOf } from '../note/ink.js';
import { templateMarks } from '../note/paper.js';
import { carried, makeOcrFont } from './ocrfont.js';

export const ENGINE_NAME = 'PDFium WASM';
export const MAX_BYTES = 1024 * 1024 * 1024;
export const MAX_PIXELS = 25_165_824;
export const UNDO_LIMIT = 20;
export const UNDO_BYTES = 64 * 1024 * 1024;
export const MERGE_WINDOW_MS = 1500;
export const SEARCH_LIMIT = 500;
export const OCR_MAX_WORDS = 5000;
export const A4 = { width: 595.276, height: 841.89 };
export const MARKDOWN_SESSIONS = 2;
export const MARKDOWN_TTL_MS = 600_000;

export const BIT = Object.freeze({ print: 4, modify: 8, copy: 16, annotate: 32, fill: 256, assemble: 1024, printHigh: 2048 });

export const MSG = Object.freeze({
  unknown: '지원하지 않는 PDF 명령입니다.',
  noDoc: 'PDF 파일을 먼저 열어 주세요.',
  notPdf: 'PDF 파일이 아닙니다.',
  tooBig: 'PDF 파일이 너무 큽니다.',
  noPages: '페이지가 없는 PDF입니다.',
  owner: '문서 소유자가 이 작업을 허용하지 않았습니다. 소유자 암호로 잠금을 해제해 주세요.',
  signed: '전자서명 문서는 읽기 전용입니다. 문서 정보에서 편집 사본 만들기를 선택해 주세요.',
  page: '페이지가 존재하지 않습니다.',
  rect: '영역을 페이지 안에 지정해 주세요.',
  scale: '배율이 올바르지 않습니다.',
  textPages: '텍스트를 추출할 페이지를 확인해 주세요.',
  keyword: '검색어는 200자 이하로 입력해 주세요.',
  deleteAll: '모든 페이지를 삭제할 수는 없습니다.',
  deleteLast: '마지막 페이지는 삭제할 수 없습니다.',
  noAnnot: '주석을 찾을 수 없습니다.',
  lockedDelete: '잠긴 주석은 변경할 수 없습니다.',
  noEditAnnot: '수정할 주석을 찾을 수 없습니다.',
  lockedEdit: '잠긴 주석은 수정할 수 없습니다.',
  contents: '주석 내용을 확인해 주세요.',
  color: '색을 확인해 주세요.',
  width: '굵기는 0.25~24 pt로 입력해 주세요.',
  staleAnnot: '문서가 바뀌었습니다. 다시 선택해 주세요.',
  notePage: '필기한 쪽을 PDF에서 찾을 수 없습니다.',
  noteProgress: '필기 합치는 중',
  paper: '용지 너비·높이는 50~600 mm로 입력하세요.',
  stale: '문서가 변경되었습니다. 다시 선택해 주세요.',
  imageType: 'PNG 또는 JPEG 이미지를 선택해 주세요.',
  fieldName: '필드 이름은 영문·숫자·밑줄로 100자 이하로 입력해 주세요.',
  fieldTaken: '같은 이름의 양식 필드가 있습니다. 다른 이름을 입력해 주세요.',
  readOnlyField: '이 양식은 수정할 수 없습니다.',
  extract: '추출할 페이지를 확인해 주세요.',
  mergeCopy: '병합할 문서의 복사가 허용되지 않았습니다.',
  mergeForm: '양식이 있는 문서는 병합할 수 없습니다. 양식 연결을 보존하려면 개별 문서로 편집해 주세요.',
  ownerWrong: '소유자 암호가 올바르지 않습니다.',
  encryptPair: '서로 다른 열기 암호와 소유자 암호를 입력해 주세요.',
  ownerFirst: '소유자 권한을 먼저 해제해 주세요.',
  save: 'PDF 저장에 실패했습니다.',
  openPage: '페이지를 열지 못했습니다.',
  password: 'PDF 암호가 필요하거나 올바르지 않습니다.',
  open: 'PDF 파일을 열지 못했습니다.',
  annotate: '주석을 추가하지 못했습니다.',
  redactRegions: '가릴 영역을 지정해 주세요.',
  redactProgress: '보안 삭제 사본 생성',
  ocrSize: 'OCR 검색층의 크기를 확인해 주세요.',
  fontEmbed: '글꼴 임베딩에 실패했습니다.',
  furniture: '머리글·쪽번호 설정을 확인하세요.',
  furnitureText: '머리글·바닥글은 줄바꿈 없이 500자 이하로 입력하세요.',
  furnitureStale: '문서가 변경되었습니다. 설정을 다시 여세요.',
  furniturePages: '적용할 페이지를 확인하세요.',
  furnitureMargin: '머리글·바닥글 여백이 용지보다 큽니다.',
  furnitureLong: '머리글·바닥글 문구가 너무 깁니다.',
  textChanged: '텍스트가 바뀌었습니다. 다시 선택해 주세요.',
  objectChanged: '개체가 바뀌었습니다. 다시 선택해 주세요.',
  blockOverflow: '텍스트가 편집 영역을 넘습니다. 내용을 줄이거나 글자 크기를 조절해 주세요. 변경은 적용되지 않았습니다.',
  complexScript: '복잡한 조판이 필요한 문자는 묶음 재배치를 지원하지 않습니다. 원본을 유지하거나 개체별로 편집해 주세요.',
  horizontalOnly: '가로 방향 텍스트만 글자 설정을 적용할 수 있습니다.',
  objectKind: '이 개체 유형은 편집할 수 없습니다.',
  textLength: '텍스트는 1~10,000자로 입력해 주세요.',
  fontSize: '글자 크기는 4~200 pt로 지정해 주세요.',
  // Latin text goes in the standard font nearest the old one, other text in Noto Sans KR.
  textChars: '이 글꼴로 쓸 수 없는 글자가 있습니다.',
  markdownBusy: '진행 중인 Markdown 변환을 마친 뒤 다시 시도하세요.',
  markdownStale: '변환 중 PDF가 바뀌었거나 변환 세션이 만료되었습니다.',
  fontKey: '글꼴 키는 local: 로 시작하는 300자 이하로 지정해 주세요.',
  fontFile: 'TrueType 또는 OpenType 글꼴 파일을 선택해 주세요.',
  fontWeight: '글꼴과 굵기를 확인해 주세요.',
});

export const FURNITURE_MARK = 'KOVAPageFurniture';
export const FURNITURE_CONFIG = 'KOVAPageConfig';
const SLOTS = ['left', 'center', 'right'];
// Characters the standard Helvetica font of every reader draws (WinAnsi).
const WIN_ANSI = /^[\x20-\x7e\xa0-\xff\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u017d\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u017e\u0178]*$/;

/** Settings as JSON with every non-ASCII character written \\uXXXX (lower-case hexadecimal). */
export function furnitureJson(value) {
  return JSON.stringify(value).replace(/[\u0080-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

/** Checked page-furniture settings, or a refusal. */
export function checkFurniture(value) {
  const v = value && typeof value === 'object' ? value : null;
  if (!v) throw fail(MSG.furniture);
  const int = (x, lo, hi) => Number.isInteger(x) && x >= lo && x <= hi;
  const inRange = (x, lo, hi) => Number.isFinite(x) && x >= lo && x <= hi;
  const startNumber = v.startNumber ?? 1;
  const fontSize = v.fontSize ?? 10;
  const marginMm = v.marginMm ?? 12;
  if (!int(startNumber, 1, 999_999) || !inRange(fontSize, 6, 36) || !inRange(marginMm, 5, 60)) throw fail(MSG.furniture);
  const out = { startNumber, fontSize, marginMm, differentFirst: !!v.differentFirst };
  for (const band of ['header', 'footer']) {
    const b = v[band] ?? {};
    if (typeof b !== 'object') throw fail(MSG.furniture);
    out[band] = {};
    for (const slot of SLOTS) {
      const text = b[slot] ?? '';
      if (typeof text !== 'string') throw fail(MSG.furniture);
      if (text.length > 500 || /[\u0000-\u001f\u007f]/.test(text)) throw fail(MSG.furnitureText);
      out[band][slot] = text;
    }
  }
  return out;
}

/** A slot's text with {page}, {pages} and {date} filled in. */
export function fillSlot(text, { page, pages, date }) {
  return text.replaceAll('{page}', String(page)).replaceAll('{pages}', String(pages)).replaceAll('{date}', date);
}

const ANNOT = Object.freeze({
  text: 1, link: 2, freetext: 3, square: 5, circle: 6, highlight: 9, underline: 10, squiggly: 11,
  strikeout: 12, ink: 15, popup: 16, widget: 20,
});
const ANNOT_NAME = Object.fromEntries(Object.entries(ANNOT).map(([k, v]) => [v, k]));
const EDITABLE = new Set([ANNOT.text, ANNOT.highlight, ANNOT.underline, ANNOT.squiggly, ANNOT.strikeout, ANNOT.ink, ANNOT.square, ANNOT.circle, ANNOT.freetext]);
const MOVABLE = new Set([ANNOT.text, ANNOT.square, ANNOT.circle, ANNOT.freetext, ANNOT.ink]);
const HIDDEN = new Set([ANNOT.link, ANNOT.popup, ANNOT.widget]);
const MARKUP = new Set([ANNOT.highlight, ANNOT.underline, ANNOT.squiggly, ANNOT.strikeout]);
const FIELD_READONLY = 1;
// Pens of note mode: width factor, opacity and blend, as the note view draws them.
const NOTE_PENS = {
  fountain: { factor: 1, alpha: 1 },
  ball: { factor: 1, alpha: 1 },
  pencil: { factor: 1, alpha: 0.82 },
  marker: { factor: 5.5, alpha: 0.38, multiply: true },
};
export const NOTE_TITLE = 'KOVA 노트'; // i18n-skip: the fixed title written into PDF files

export function fail(message, code) {
  const err = new Error(message);
  if (code !== undefined) err.code = code;
  return err;
}

const copyBytes = (b) => {
  if (b instanceof ArrayBuffer) return new Uint8Array(b.slice(0));
  if (ArrayBuffer.isView(b)) return new Uint8Array(b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength));
  throw fail(MSG.notPdf);
};

/** "%PDF-" within the first 1,024 bytes. */
export function looksLikePdf(bytes) {
  const n = Math.min(bytes.length - 4, 1024);
  for (let i = 0; i < n; i++) {
    if (bytes[i] === 0x25 && bytes[i + 1] === 0x50 && bytes[i + 2] === 0x44 && bytes[i + 3] === 0x46 && bytes[i + 4] === 0x2d) return true;
  }
  return false;
}

/** Engine errors arrive as task rejections with {code, message} reasons. */
function engineError(err, fallback) {
  const reason = err?.reason ?? err;
  const code = typeof reason?.code === 'number' ? reason.code : undefined;
  if (err instanceof Error && !err.reason) return err;
  return fail(fallback, code);
}
async function run(task, fallback) {
  try {
    return await task.toPromise();
  } catch (err) {
    throw engineError(err, fallback);
  }
}

const isRect = (r) =>
  r && r.origin && r.size && [r.origin.x, r.origin.y, r.size.width, r.size.height].every(Number.isFinite);

/** A rectangle shown on a page turned by `rot` quarter turns, back in the page's own space. */
export function unrotateRect(rect, shown, rot) {
  const { x, y } = rect.origin;
  const { width: w, height: h } = rect.size;
  switch (((rot % 4) + 4) % 4) {
    case 1: // shown = page turned clockwise: page x = shown y, page y = shown width - x - w
      return { origin: { x: y, y: shown.width - x - w }, size: { width: h, height: w } };
    case 2:
      return { origin: { x: shown.width - x - w, y: shown.height - y - h }, size: { width: w, height: h } };
    case 3:
      return { origin: { x: shown.height - y - h, y: x }, size: { width: h, height: w } };
    default:
      return { origin: { x, y }, size: { width: w, height: h } };
  }
}
export const TEXT_FONT = 'NotoSansKR-Regular.otf';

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

  // The text runs of a page as shown: {rect {origin, size}, text, fontSize}. Read directly: the engine
  // layer gives PDFium no room for the closing zero, so its run texts end in stray memory.
  async function textRuns(page) {
    return withPage(ctxPtr(), page.index, (p) => {
      const tp = m.FPDFText_LoadPage(p);
      if (!tp) throw fail(MSG.openPage);
      const box = malloc(32);
      const pos = malloc(8);
      try {
        const out = [];
        const count = m.FPDFText_CountRects(tp, 0, -1);
        for (let i = 0; i < count; i++) {
          if (!m.FPDFText_GetRect(tp, i, box, box + 8, box + 16, box + 24)) continue;
          const [left, top, right, bottom] = [0, 8, 16, 24].map((o) => m.pdfium.getValue(box + o, 'double'));
          m.FPDF_PageToDevice(p, 0, 0, page.size.width, page.size.height, 0, left, top, pos, pos + 4);
          const rect = {
            origin: { x: m.pdfium.getValue(pos, 'i32'), y: m.pdfium.getValue(pos + 4, 'i32') },
            size: { width: Math.ceil(Math.abs(right - left)), height: Math.ceil(Math.abs(top - bottom)) },
          };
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
          const at = m.FPDFText_GetCharIndexAtPos(tp, left, top, 2, 2);
          const fontSize = at >= 0 ? m.FPDFText_GetFontSize(tp, at) : rect.size.height;
          out.push({ rect, text, fontSize });
        }
        return out;
      } finally {
        free(box);
        free(pos);
        m.FPDFText_ClosePage(tp);
      }
    });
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
    const rect = a.rect ? a.rect : null;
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
      rect: a.rect ? a.rect : null,
    };
  }

  async function pageData({ pageIndex } = {}) {
    const page = pageOf(pageIndex);
    const all = await pageAnnots(page);
    const widgets = all.filter((a) => a.type === ANNOT.widget).map((a) => widgetView(a, page));
    const links = all
      .filter((a) => a.type === ANNOT.link)
      .map((a) => ({
        rect: a.rect ? a.rect : null,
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

  async function search({ keyword, caseSensitive } = {}) {
    const doc = need();
    const word = String(keyword ?? '').trim();
    if (word.length > 200) throw fail(MSG.keyword);
    if (!word) return [];
    const flags = caseSensitive ? 1 : 0;
    const out = [];
    for (const page of doc.pages) {
      const hits = await run(engine.searchInPage(doc, page, word, flags), MSG.openPage);
      for (const h of hits) {
        out.push({
          pageIndex: page.index,
          charIndex: h.charIndex,
          charCount: h.charCount,
          rects: h.rects,
          text: `${h.context?.before ?? ''}${h.context?.match ?? ''}${h.context?.after ?? ''}`,
        });
        if (out.length >= SEARCH_LIMIT) return out;
      }
    }
    return out;
  }

  async function extract({ indices } = {}) {
    allow(BIT.copy);
    const list = validIndices(indices, MSG.extract);
    return new Uint8Array(await run(engine.extractPages(st.doc, list), MSG.save));
  }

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

  function colorOf(c, fallback) {
    if (c === undefined || c === null) return fallback;
    if (typeof c !== 'string' || !/^#[0-9a-fA-F]{6}$/.test(c)) throw fail(MSG.color);
    return c.toLowerCase();
  }

  let counter = 0;
  const newId = () => `kova-${now().toString(36)}-${(++counter).toString(36)}`;

  async function annotate({ pageIndex, annotation } = {}) {
    const page = pageOf(pageIndex);
    const a = annotation ?? {};
    const type = typeof a.type === 'number' ? a.type : ANNOT[String(a.type ?? '').toLowerCase()];
    if (!type || HIDDEN.has(type)) throw fail(MSG.annotate);
    const rect = checkRect(page, a.rect);
    const id = newId();
    const color = colorOf(a.color, type === ANNOT.highlight ? '#ffd83b' : type === ANNOT.freetext ? '#1d1f23' : '#d6264a');
    const contents = a.contents === undefined ? '' : String(a.contents);
    if (contents.length > 10_000) throw fail(MSG.contents);
    const obj = { id, type, pageIndex, rect, author: 'KOVA', contents, flags: ['print'], color, strokeColor: color, opacity: a.opacity ?? 1 };
    if (MARKUP.has(type)) obj.segmentRects = (Array.isArray(a.segmentRects) && a.segmentRects.length ? a.segmentRects : [a.rect]).map((r) => checkRect(page, r));
    if (type === ANNOT.ink) {
      const strokes = Array.isArray(a.inkList) ? a.inkList : [];
      if (strokes.length < 1 || strokes.length > 200) throw fail(MSG.annotate);
      obj.inkList = strokes.map((s) => {
        const pts = Array.isArray(s?.points) ? s.points : s;
        if (!Array.isArray(pts) || pts.length < 1 || pts.length > 20_000) throw fail(MSG.annotate);
        return { points: pts.map((p) => ({ x: +p.x, y: +p.y })) };
      });
      obj.strokeWidth = a.strokeWidth ?? 2;
      obj.color = undefined;
    }
    if (type === ANNOT.square || type === ANNOT.circle) {
      obj.strokeWidth = a.strokeWidth ?? 1;
      obj.color = a.fill ? colorOf(a.fill) : undefined;
      obj.strokeStyle = 0;
      obj.strokeDashArray = [];
    }
    if (type === ANNOT.freetext) {
      obj.fontFamily = 0; // Helvetica
      obj.fontSize = a.fontSize ?? 12;
      obj.fontColor = color;
      obj.color = undefined;
      obj.backgroundColor = undefined;
      obj.textAlign = 0;
      obj.verticalAlign = 0;
    }
    if (type === ANNOT.text) obj.icon = 'Comment';
    return edit(BIT.annotate, async () => {
      await run(engine.createPageAnnotation(st.doc, page, obj), MSG.annotate);
      return { extra: { annotationId: id } };
    });
  }

  async function findAnnot(page, id, missing) {
    const found = (await pageAnnots(page)).find((x) => x.id === id);
    if (!found || HIDDEN.has(found.type)) throw fail(missing);
    return found;
  }
  const isLocked = (a) => Array.isArray(a.flags) && (a.flags.includes('locked') || a.flags.includes('readOnly'));

  async function deleteAnnotation({ pageIndex, id } = {}) {
    const page = pageOf(pageIndex);
    const a = await findAnnot(page, id, MSG.noAnnot);
    if (isLocked(a)) throw fail(MSG.lockedDelete);
    return edit(BIT.annotate, () => run(engine.removePageAnnotation(st.doc, page, a), MSG.noAnnot));
  }

  async function editAnnotation({ pageIndex, id, expectedRevision, contents, rect, style, mergeKey } = {}) {
    const page = pageOf(pageIndex);
    if (expectedRevision !== undefined && expectedRevision !== st.revision) throw fail(MSG.staleAnnot);
    const a = await findAnnot(page, id, MSG.noEditAnnot);
    if (!EDITABLE.has(a.type)) throw fail(MSG.noEditAnnot);
    if (isLocked(a)) throw fail(MSG.lockedEdit);
    const next = { ...a };
    if (contents !== undefined) {
      if (typeof contents !== 'string' || contents.length > 10_000) throw fail(MSG.contents);
      next.contents = contents;
    }
    if (style?.color !== undefined) {
      const c = colorOf(style.color);
      if (a.type === ANNOT.ink || a.type === ANNOT.square || a.type === ANNOT.circle) next.strokeColor = c;
      else if (a.type === ANNOT.freetext) next.fontColor = c;
      else next.color = c;
    }
    if (style?.strokeWidth !== undefined) {
      const w = style.strokeWidth;
      if (![ANNOT.ink, ANNOT.square, ANNOT.circle].includes(a.type) || !(w >= 0.25 && w <= 24)) throw fail(MSG.width);
      next.strokeWidth = w;
    }
    if (rect !== undefined) {
      if (!MOVABLE.has(a.type)) throw fail('이 주석은 옮길 수 없습니다. 지우고 다시 표시해 주세요.');
      const r = checkRect(page, rect);
      if (a.type === ANNOT.ink && Array.isArray(a.inkList) && a.rect) {
        const sx = r.size.width / Math.max(1e-6, a.rect.size.width);
        const sy = r.size.height / Math.max(1e-6, a.rect.size.height);
        next.inkList = a.inkList.map((s) => ({
          points: s.points.map((p) => ({ x: r.origin.x + (p.x - a.rect.origin.x) * sx, y: r.origin.y + (p.y - a.rect.origin.y) * sy })),
        }));
        next.strokeWidth = (a.strokeWidth ?? 1) * Math.sqrt(sx * sy);
      }
      next.rect = r;
    }
    return edit(BIT.annotate, () => run(engine.updatePageAnnotation(st.doc, page, next), MSG.noEditAnnot), { mergeKey });
  }

  async function form({ pageIndex, id, value } = {}) {
    const page = pageOf(pageIndex);
    const w = (await pageAnnots(page)).find((x) => x.id === id && x.type === ANNOT.widget);
    if (!w) throw fail(MSG.noAnnot);
    if (((w.field?.flag ?? 0) & FIELD_READONLY) !== 0) throw fail(MSG.readOnlyField);
    const ok = value && ['text', 'checked', 'selection'].includes(value.kind);
    if (!ok) throw fail(MSG.readOnlyField);
    if (value.kind === 'text') value = { kind: 'text', text: String(value.text ?? '') };
    const own = value.kind === 'text' && needsOwnAppearance(value.text) && !st.doc.isEncrypted;
    const font = own ? await textFont() : null;
    return edit(BIT.fill, async () => {
      await run(engine.setFormFieldValue(st.doc, page, w, value), MSG.save);
      const calc = await runCalculations();
      let bytes;
      if (font) {
        // The engine draws only what its standard fonts hold; the value gets an appearance of ours.
        bytes = rawSave(ctxPtr());
        for (const num of widgetNumbers(w.field?.name)) bytes = (await writeFieldAppearance(bytes, num, value.text, font)) || bytes;
      }
      return { bytes, extra: { calculation: calc } };
    });
  }

  /** The object numbers of the widgets of the field `name`. */
  function widgetNumbers(name) {
    const out = [];
    eachWidget(ctxPtr(), st.doc.pages, (a, form, field) => {
      if (field === name) out.push(m.EPDFAnnot_GetObjectNumber(a));
    });
    return out.filter((n) => n > 0);
  }

  /** fn(annotation, form handle, field name) for every form widget of the pages, under one form environment. */
  function eachWidget(ptr, pages, fn) {
    const infoPtr = m.PDFiumExt_OpenFormFillInfo();
    const form = m.PDFiumExt_InitFormFillEnvironment(ptr, infoPtr);
    try {
      for (const pg of pages) {
        withPage(ptr, pg.index, (p) => {
          const count = m.FPDFPage_GetAnnotCount(p);
          for (let i = 0; i < count; i++) {
            const a = m.FPDFPage_GetAnnot(p, i);
            if (!a) continue;
            try {
              if (m.FPDFAnnot_GetSubtype(a) === ANNOT.widget) fn(a, form, wideOut((b, n) => m.FPDFAnnot_GetFormFieldName(form, a, b, n)));
            } finally {
              m.FPDFPage_CloseAnnot(a);
            }
          }
        });
      }
    } finally {
      m.PDFiumExt_ExitFormFillEnvironment(form);
      m.PDFiumExt_CloseFormFillInfo(infoPtr);
    }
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

  /** Every widget's field name, type and calculate and format scripts, read once per opened document. */
  function formScripts() {
    if (st.scripts) return st.scripts;
    const doc = need();
    const ptr = ctxPtr();
    const out = [];
    if (!(m.FPDF_GetFormType(ptr) > 0)) return (st.scripts = { fields: out, order: [] });
    eachWidget(ptr, doc.pages, (a, form, name) => {
      if (!name || out.some((f) => f.name === name)) return;
      out.push({
        name,
        type: m.FPDFAnnot_GetFormFieldType(form, a),
        calculate: wideOut((b, n) => m.FPDFAnnot_GetFormAdditionalActionJavaScript(form, a, 15, b, n)) || null,
        format: wideOut((b, n) => m.FPDFAnnot_GetFormAdditionalActionJavaScript(form, a, 13, b, n)) || null,
      });
    });
    const order = out.some((f) => f.calculate) ? calculationOrder(st.current) : [];
    return (st.scripts = { fields: out, order });
  }

  /** The field names of the document's calculation order (/CO, the last in the file). */
  function calculationOrder(bytes) {
    if (bytes.length > 64 * 1024 * 1024) return [];
    const text = new TextDecoder('latin1').decode(bytes);
    const all = [...text.matchAll(/\/CO\s*\[([\s\d R]*)\]/g)];
    if (!all.length) return [];
    const names = [];
    for (const ref of all.at(-1)[1].matchAll(/(\d+)\s+(\d+)\s+R/g)) {
      const at = text.search(new RegExp(`(^|[^\\d])${ref[1]}\\s+${ref[2]}\\s+obj\\b`));
      if (at < 0) continue;
      const end = text.indexOf('endobj', at);
      const body = text.slice(at, end < 0 ? undefined : end);
      const t = /\/T\s*\(((?:[^()\\]|\\.)*)\)/.exec(body);
      if (t) names.push(t[1].replace(/\\(.)/g, '$1'));
    }
    return names;
  }

  /** Runs the recognised calculations over the open document's fields and writes the changed ones. */
  async function runCalculations() {
    const { fields, order } = formScripts();
    if (!fields.some((f) => f.calculate)) return { updated: [], unsupported: 0 };
    const widgets = new Map();
    for (const pg of st.doc.pages) {
      for (const a of await pageAnnots(pg)) {
        const name = a.type === ANNOT.widget ? a.field?.name : null;
        if (name && !widgets.has(name)) widgets.set(name, { page: pg, annot: a });
      }
    }
    const list = fields.map((f) => ({
      name: f.name,
      value: widgets.get(f.name)?.annot.field?.value ?? '',
      text: f.type === 6,
      calculate: f.calculate,
      format: f.format,
    }));
    const { updates, unsupported } = calculate(list, order);
    const updated = [];
    for (const [name, text] of updates) {
      const w = widgets.get(name);
      if (!w) continue;
      await run(engine.setFormFieldValue(st.doc, w.page, w.annot, { kind: 'text', text }), MSG.save);
      updated.push(name);
    }
    return { updated, unsupported };
  }

  async function createField({ pageIndex, rect, kind, name, label } = {}) {
    const page = pageOf(pageIndex);
    const r = checkRect(page, rect);
    if (typeof name !== 'string' || !/^[A-Za-z0-9_.-]{1,100}$/.test(name)) throw fail(MSG.fieldName);
    if (kind !== 'text' && kind !== 'checkbox') throw fail(MSG.unknown);
    for (const p of st.doc.pages) {
      if ((await pageAnnots(p)).some((a) => a.type === ANNOT.widget && a.field?.name === name)) throw fail(MSG.fieldTaken);
    }
    const text = kind === 'text';
    const widget = {
      id: newId(),
      type: ANNOT.widget,
      pageIndex,
      rect: r,
      flags: ['print'],
      field: { type: text ? 6 : 2, name, alternateName: typeof label === 'string' ? label : '', value: text ? '' : 'Off', flag: 0 },
      exportValue: 'Yes',
      fontFamily: 0,
      fontSize: 12,
      fontColor: '#202124',
      color: '#ffffff',
      strokeColor: '#7192b8',
      strokeWidth: 1,
    };
    return edit(BIT.modify, async () => {
      await run(engine.createPageAnnotation(st.doc, page, widget), MSG.annotate);
      return { extra: { fieldId: widget.id } };
    });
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
  const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const num = (v) => (Math.round(v * 100) / 100).toString();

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

  // ---- the page's own objects: text and pictures ------------------------------------------------

  const OBJ_TEXT = 1;
  const OBJ_IMAGE = 3;
  const OBJ_FORM = 5;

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
          layFurniture(ptr, p, settings, config, { page: settings.startNumber + index, pages: doc.pageCount, date }, wide);
        }
        if (!m.FPDFPage_GenerateContent(p)) throw fail(MSG.save);
      });
    }
  }

  function layFurniture(ptr, p, settings, config, fill, wide) {
    const [left, top] = ownBox(p);
    const box = malloc(16);
    let width;
    let height;
    try {
      if (!m.FPDFPage_GetCropBox(p, box, box + 4, box + 8, box + 12) && !m.FPDFPage_GetMediaBox(p, box, box + 4, box + 8, box + 12)) {
        width = m.FPDF_GetPageWidthF(p);
        height = m.FPDF_GetPageHeightF(p);
      } else {
        const [l, b, r, t] = [0, 4, 8, 12].map((o) => m.pdfium.getValue(box + o, 'float'));
        width = Math.abs(r - l);
        height = Math.abs(t - b);
      }
    } finally {
      free(box);
    }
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
          const x = slot === 'left' ? left + margin : slot === 'center' ? left + (width - made.w) / 2 : left + width - margin - made.w;
          const y = band === 'header' ? top - margin - size * 0.75 : top - height + margin;
          m.FPDFPageObj_Transform(made.obj, 1, 0, 0, 1, x, y);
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
