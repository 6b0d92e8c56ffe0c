// The worker's rules shared by its operation families: limits, messages, the refusal error and the
// checks of styles, anchors, sheet names and print pages.
import { errorFromText } from '../../../../engines/formula/js/index.js';
import { isValidFormat } from './input.js';
import { MAX_ROWS, parseRange, parseRef, rangeText, refText } from './refs.js';

export const MAX_OPS = 10000;
export const MAX_UNDO = 60;
export const DEFAULT_CELLS = 40000;
export const DEFAULT_SHEETS = 100;

export const MSG = Object.freeze({
  notReady: '엔진이 아직 준비되지 않았습니다.',
  unknown: '알 수 없는 메시지입니다.',
  readOnly: '읽기 전용 문서입니다. 편집할 수 없으며 원본 그대로 저장됩니다.',
  readOnlyUndo: '읽기 전용입니다.',
  stale: '문서가 변경되었습니다. 변경안을 다시 생성해주세요.',
  opCount: '명령 개수 제한을 초과했습니다.',
  xlsb: 'XLSB supports existing value-cell edits only. Use an explicit XLSX copy for formulas or structure.',
  single: '범위·보기 작업은 하나의 트랜잭션으로 실행하세요.',
  filter: '필터는 독립된 트랜잭션으로 실행하세요.',
  image: '그림은 독립된 트랜잭션으로 실행하세요.',
  chart: '차트/피벗은 독립된 트랜잭션으로 실행하세요.',
  link: '링크 편집은 독립된 트랜잭션으로 실행하세요.',
  cf: '조건부 서식은 독립된 트랜잭션으로 실행하세요.',
  addSheet: '시트 추가는 새로 만든 통합 문서에서 단독으로 실행할 수 있습니다.',
  spilled: '배열 수식의 확장 셀은 직접 수정할 수 없습니다.',
  richFormula: '수식은 문자별 서식으로 바꿀 수 없습니다.',
  formulaArgs: '이 수식의 인수·검색 모드는 아직 지원하지 않습니다. 기존 데이터는 변경하지 않았습니다.',
  formulaForm: '이 수식의 함수·참조 형식은 아직 지원하지 않습니다. 기존 데이터는 변경하지 않았습니다.',
  tableMerge: 'Excel 표 내부의 셀 병합은 지원하지 않습니다.',
  forced: (n) => `편집 강제: 지원하지 않는 수식 ${n}개는 저장된 결과로 고정해 표시하고 수식은 원본 그대로 저장합니다.`,
  preserved: (n) => `계산 보존: 아직 지원하지 않는 수식 ${n}개가 있어 읽기 전용으로 열었습니다. 저장된 결과를 표시합니다.`,
  sheets: (n) => `시트는 1개부터 최대 ${n}개까지 지원합니다.`,
  openCells: (n, limit) => `실제 셀이 ${n}개로 기본 허용량(${limit}개)을 넘습니다. 큰 문서는 열 때 동의해 주세요.`,
  editCells: (n, limit) => `실제 셀이 ${n}개가 되어 이 문서의 셀 허용량(${limit}개)을 넘습니다.`,
  mergeData: (ref) => `병합 내부에 별도 데이터가 있습니다: ${ref}`,
  style: (m) => `지원하지 않는 서식: ${m}`,
  unsupportedOp: (t) => `지원하지 않는 작업입니다: ${t}`,
  imageKind: '그림은 PNG 또는 JPEG여야 합니다.',
  imageAnchor: '그림 위치나 크기가 올바르지 않습니다. 셀 주소와 0~4000 픽셀 안의 값을 쓰세요.',
  imageMissing: (id) => `그림을 찾을 수 없습니다: ${id}`,
  imageLocked: '원본 파일의 그림은 보존을 위해 바꿀 수 없습니다.',
  layoutItems: '레이아웃 항목은 1개부터 256개까지 보낼 수 있습니다.',
  borderMode: (m) => `지원하지 않는 테두리 종류입니다: ${m}`,
  borderStyle: (m) => `지원하지 않는 선 스타일입니다: ${m}`,
});

export class Refusal extends Error {
  constructor(message, code, data) {
    super(message);
    if (code) this.code = code;
    if (data) this.data = data;
  }
}

export const VIEW_OPS = new Set(['sheet.resize', 'sheet.visibility', 'sheet.view', 'filter.set', 'filter.clear', 'filter.remove', 'range.sort']);
export const CELL_OPS = new Set(['set', 'richText', 'format', 'merge', 'unmerge']);
export const BORDER_MODES = ['all', 'outside', 'bottom', 'none'];
export const BORDER_STYLES = ['thin', 'medium', 'dotted', 'dashed', 'double', 'hair'];
export const BORDER_SIDES = ['left', 'right', 'top', 'bottom'];
export const LAYOUT_OPS = new Set(['merge', 'unmerge', 'format', 'range.borders', 'sheet.resize', 'sheet.view']);
export const FORMAT_ONLY = new Set(['range.clearFormats', 'range.borders', 'sheet.resize', 'sheet.view', 'sheet.printLayout', 'image.create', 'image.move', 'image.delete', 'chart.create', 'chart.update', 'chart.delete']);
export const CHART_TYPES = ['column', 'bar', 'line', 'area', 'pie'];
export const CHART_LIMIT = 20;
// Paper sizes a print page may take (their sizes in millimetres are the page's and the file's business).
export const PAPERS = new Set(['A4', 'A3', 'A5', 'B4', 'B5', 'Letter', 'Legal']);
export const MARGINS = ['left', 'right', 'top', 'bottom', 'header', 'footer'];
export const STYLE_KEYS = ['bold', 'italic', 'strike', 'underline', 'fill', 'color', 'wrap', 'fontSize', 'fontName', 'align', 'valign', 'fmt', 'excelFormat', 'border'];
export const CF_TYPES = new Set(['cellIs', 'expression', 'containsText', 'notContainsText', 'beginsWith', 'endsWith', 'containsBlanks',
  'notContainsBlanks', 'containsErrors', 'notContainsErrors', 'duplicateValues', 'uniqueValues', 'top10', 'aboveAverage', 'colorScale', 'dataBar']);
export const CF_OPERATORS = new Set(['equal', 'notEqual', 'greaterThan', 'lessThan', 'greaterThanOrEqual', 'lessThanOrEqual', 'between', 'notBetween']);
export const SHEET_NAME_BAD = /[\\/?*[\]:]/;
export const VIRTUAL_SHEETS = new Set(['__kova_host__', '__kova_agg__']);

export const clone = (v) => (v === undefined ? undefined : structuredClone(v));
// The cells whose results the engine stored or dropped since the set was last cleared: after an
// incremental update these are the only formulas whose shown value can have changed.
export function watchResults(engine) {
  const touched = new Set();
  const results = engine.results;
  const set = results.set.bind(results);
  const drop = results.delete.bind(results);
  results.set = (k, v) => {
    touched.add(k);
    return set(k, v);
  };
  results.delete = (k) => {
    touched.add(k);
    return drop(k);
  };
  return touched;
}

// A formula with its cell references made relative to (r, c), as a filled-down copy shares it.
// Names followed by "(" are functions (LOG10, ATAN2), not references.
export const SHAPE_REF = /(^|[^A-Za-z0-9_.$])(\$?)([A-Za-z]{1,3})(\$?)(\d{1,7})(?![\dA-Za-z_(.])/g;
export function formulaShape(f, r, c) {
  return String(f).replace(SHAPE_REF, (m, pre, ca, col, ra, row) => {
    const cn = colNumberOf(col);
    return `${pre}${ca ? `C${cn}` : `C[${cn - c}]`}${ra ? `R${row}` : `R[${Number(row) - r}]`}`;
  });
}
export function colNumberOf(letters) {
  let n = 0;
  for (let i = 0; i < letters.length; i++) n = n * 26 + ((letters.charCodeAt(i) | 32) - 96);
  return n;
}

// A signature whose value kind is an error kind (10 and above).
export const sigError = (sig) => sig !== null && sig !== undefined && Number.parseInt(sig, 10) >= 10;

/** Checks one style object; returns it cleaned or throws "지원하지 않는 서식: <member>". */
export function checkStyle(style) {
  if (!style || typeof style !== 'object') throw new Refusal(MSG.style('style'));
  const bad = (m) => {
    throw new Refusal(MSG.style(m));
  };
  for (const [k, v] of Object.entries(style)) {
    switch (k) {
      case 'bold': case 'italic': case 'strike': case 'wrap':
        if (typeof v !== 'boolean') bad(k);
        break;
      case 'underline':
        if (!['none', 'single', 'double', 'singleAccounting', 'doubleAccounting'].includes(v)) bad(k);
        break;
      case 'fill': case 'color':
        if (v !== null && !/^#[0-9a-fA-F]{6}$/.test(v)) bad(k);
        break;
      case 'fontSize':
        if (typeof v !== 'number' || !(v >= 6 && v <= 72)) bad(k);
        break;
      case 'fontName':
        if (typeof v !== 'string' || v.length < 1 || v.length > 80 || /[<>\r\n]/.test(v)) bad(k);
        break;
      case 'align':
        if (!['general', 'left', 'center', 'right'].includes(v)) bad(k);
        break;
      case 'valign':
        if (!['top', 'center', 'bottom'].includes(v)) bad(k);
        break;
      case 'fmt':
        if (!['general', 'number', 'decimal', 'percent', 'currency'].includes(v)) bad(k);
        break;
      case 'excelFormat':
        if (typeof v !== 'string' || !isValidFormat(v)) bad(k);
        break;
      default:
        bad(k);
    }
  }
  return style;
}

/** A picture's place: {cell, xOffset, yOffset, width, height} in pixels. */
export function checkAnchor(a, sized) {
  const p = a && typeof a.cell === 'string' ? parseRef(a.cell) : null;
  if (!p) throw new Refusal(MSG.imageAnchor);
  const out = { cell: refText(p[0], p[1]), xOffset: Number(a.xOffset ?? 0), yOffset: Number(a.yOffset ?? 0) };
  if (!(out.xOffset >= 0 && out.xOffset <= 4000 && out.yOffset >= 0 && out.yOffset <= 4000)) throw new Refusal(MSG.imageAnchor);
  if (sized || a.width !== undefined || a.height !== undefined) {
    out.width = Number(a.width);
    out.height = Number(a.height);
    if (!(out.width > 0 && out.width <= 4000 && out.height > 0 && out.height <= 4000)) throw new Refusal(MSG.imageAnchor);
  }
  return out;
}

/** Sheet name rules; returns the trimmed name or throws. */
export function checkSheetName(name, sheets, except = null) {
  if (typeof name !== 'string' || name.length < 1 || name.length > 31) throw new Refusal('시트 이름은 1자부터 31자까지 쓸 수 있습니다.');
  if (SHEET_NAME_BAD.test(name)) throw new Refusal('시트 이름에는 \\ / ? * [ ] : 문자를 쓸 수 없습니다.');
  if (name.startsWith("'") || name.endsWith("'")) throw new Refusal('시트 이름은 작은따옴표로 시작하거나 끝날 수 없습니다.');
  if (VIRTUAL_SHEETS.has(name.toLowerCase())) throw new Refusal('이 시트 이름은 쓸 수 없습니다.');
  if (sheets.some((s) => s !== except && s.name.toLowerCase() === name.toLowerCase())) throw new Refusal('같은 이름의 시트가 이미 있습니다.');
  return name;
}

export function kindOfValue(cell) {
  if (cell.error) return errorFromText(cell.error)?.k ?? 11;
  const v = cell.v;
  if (typeof v === 'number') return 1;
  if (typeof v === 'boolean') return 3;
  if (typeof v === 'string') return v === '' ? 0 : 2;
  return 0;
}

export function boundsOf(text) {
  const b = parseRange(text);
  if (!b) throw new Refusal(`잘못된 범위입니다: ${text}`);
  return b;
}

export const within = (b, r, c) => r >= b[0] && r <= b[2] && c >= b[1] && c <= b[3];
export const overlaps = (a, b) => a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];

/** One workbook's worker state; `handle` answers one message. */
/** A print page as the worker keeps it, or a refusal naming what is wrong. */
export function checkPrintLayout(l) {
  if (!l || typeof l !== 'object') throw new Refusal('인쇄 설정이 올바르지 않습니다.');
  const out = {};
  if (l.range !== undefined && l.range !== null && l.range !== '') {
    const b = parseRange(String(l.range).replace(/\$/g, ''));
    if (!b) throw new Refusal('인쇄 영역은 A1:C20 형식이어야 합니다.');
    out.range = rangeText(b);
  }
  if (l.titleRows !== undefined && l.titleRows !== null && l.titleRows !== '') {
    const m = /^\$?(\d+)(?::\$?(\d+))?$/.exec(String(l.titleRows).trim());
    const a = m && Number(m[1]);
    const z = m && Number(m[2] ?? m[1]);
    if (!m || a < 1 || z < a || z > MAX_ROWS) throw new Refusal('인쇄 제목 행은 1:2 형식이어야 합니다.');
    out.titleRows = `${a}:${z}`;
  }
  if (l.titleCols !== undefined && l.titleCols !== null && l.titleCols !== '') {
    const m = /^\$?([A-Za-z]{1,3})(?::\$?([A-Za-z]{1,3}))?$/.exec(String(l.titleCols).trim());
    if (!m) throw new Refusal('인쇄 제목 열은 A:B 형식이어야 합니다.');
    out.titleCols = `${m[1]}:${m[2] ?? m[1]}`.toUpperCase();
  }
  out.paper = l.paper ?? 'A4';
  if (!PAPERS.has(out.paper)) throw new Refusal(`지원하지 않는 용지입니다: ${out.paper}`);
  out.orientation = l.orientation ?? 'portrait';
  if (out.orientation !== 'portrait' && out.orientation !== 'landscape') throw new Refusal('용지 방향은 세로 또는 가로입니다.');
  if (l.marginsMm !== undefined) {
    if (!l.marginsMm || typeof l.marginsMm !== 'object') throw new Refusal('여백이 올바르지 않습니다.');
    out.marginsMm = {};
    for (const k of MARGINS) {
      if (l.marginsMm[k] === undefined) continue;
      const v = Number(l.marginsMm[k]);
      if (!(v >= 0 && v <= 60)) throw new Refusal('여백은 0mm부터 60mm까지입니다.');
      out.marginsMm[k] = Math.round(v * 100) / 100;
    }
  }
  for (const k of ['fitToWidth', 'fitToHeight']) {
    if (l[k] === undefined || l[k] === null) continue;
    if (!Number.isInteger(l[k]) || l[k] < 0 || l[k] > 32767) throw new Refusal('페이지 수 맞춤은 0부터 32767까지의 정수입니다.');
    out[k] = l[k];
  }
  if (l.horizontalCentered !== undefined) out.horizontalCentered = !!l.horizontalCentered;
  for (const k of ['header', 'footer']) {
    if (l[k] === undefined || l[k] === null || l[k] === '') continue;
    if (typeof l[k] !== 'string' || l[k].length > 255) throw new Refusal('머리글·바닥글은 255자 이하의 문자열입니다.');
    out[k] = l[k];
  }
  return out;
}

export function colLetters(n) {
  return refText(1, n).replace(/\d+$/, '');
}
