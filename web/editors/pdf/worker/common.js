// What the parts of the PDF document service share: limits, messages, the marks the editor writes,
// annotation kinds and the small helpers every part uses.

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
export const SLOTS = ['left', 'center', 'right'];
// Characters the standard Helvetica font of every reader draws (WinAnsi).
export const WIN_ANSI = /^[\x20-\x7e\xa0-\xff\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u017d\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u017e\u0178]*$/;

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

export const ANNOT = Object.freeze({
  text: 1, link: 2, freetext: 3, square: 5, circle: 6, highlight: 9, underline: 10, squiggly: 11,
  strikeout: 12, ink: 15, popup: 16, widget: 20,
});
export const ANNOT_NAME = Object.fromEntries(Object.entries(ANNOT).map(([k, v]) => [v, k]));
export const EDITABLE = new Set([ANNOT.text, ANNOT.highlight, ANNOT.underline, ANNOT.squiggly, ANNOT.strikeout, ANNOT.ink, ANNOT.square, ANNOT.circle, ANNOT.freetext]);
export const MOVABLE = new Set([ANNOT.text, ANNOT.square, ANNOT.circle, ANNOT.freetext, ANNOT.ink]);
export const HIDDEN = new Set([ANNOT.link, ANNOT.popup, ANNOT.widget]);
export const MARKUP = new Set([ANNOT.highlight, ANNOT.underline, ANNOT.squiggly, ANNOT.strikeout]);
export const FIELD_READONLY = 1;
// Pens of note mode: width factor, opacity and blend, as the note view draws them.
export const NOTE_PENS = {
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

export const copyBytes = (b) => {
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
export function engineError(err, fallback) {
  const reason = err?.reason ?? err;
  const code = typeof reason?.code === 'number' ? reason.code : undefined;
  if (err instanceof Error && !err.reason) return err;
  return fail(fallback, code);
}
export async function run(task, fallback) {
  try {
    return await task.toPromise();
  } catch (err) {
    throw engineError(err, fallback);
  }
}

export const isRect = (r) =>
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
/**
 * An annotation's rectangle as the engine reads it on a page turned by `rot` quarter turns — the
 * shown place of the page's own top-left corner with the page's own width and height — as shown.
 */
export function shownAnnotRect(rect, rot) {
  if (!rect) return null;
  const { x, y } = rect.origin;
  const { width: w, height: h } = rect.size;
  switch (((rot % 4) + 4) % 4) {
    case 1:
      return { origin: { x: x - h, y }, size: { width: h, height: w } };
    case 2:
      return { origin: { x: x - w, y: y - h }, size: { width: w, height: h } };
    case 3:
      return { origin: { x, y: y - w }, size: { width: h, height: w } };
    default:
      return rect;
  }
}
export const TEXT_FONT = 'NotoSansKR-Regular.otf';

// Kinds of page objects as the engine numbers them.
export const OBJ_TEXT = 1;
export const OBJ_IMAGE = 3;
export const OBJ_FORM = 5;
