// The document worker's core: one workbook, its transactions, undo history, recalculation and the
// answers (full states and patches). Free of worker globals so that it runs in tests as it is.
import { FormulaEngine, errorFromText } from '../../../../engines/formula/js/index.js';
import { keyCol, keyRow, keySheet } from '../../../../engines/formula/js/deps.js';
import { displayValue, formatCode, isValidFormat, parseInput } from './input.js';
import { WorkbookModel, isBlankCell, stripComputed } from './model.js';
import { moveFormula, renameSheetRefs, shiftFormula } from './formula-refs.js';
import { MAX_COLS, MAX_ROWS, parseRange, parseRef, rangeText, refText, shiftRange, shiftRef } from './refs.js';
import { writeRecovery } from './recovery.js';
import { boxOf, frameAt, shiftFrame } from './anchors.js';
import { moveTablesAndPivots } from './object-moves.js';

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

class Refusal extends Error {
  constructor(message, code, data) {
    super(message);
    if (code) this.code = code;
    if (data) this.data = data;
  }
}

const VIEW_OPS = new Set(['sheet.resize', 'sheet.visibility', 'sheet.view', 'filter.set', 'filter.clear', 'filter.remove', 'range.sort']);
const CELL_OPS = new Set(['set', 'richText', 'format', 'merge', 'unmerge']);
const BORDER_MODES = ['all', 'outside', 'bottom', 'none'];
const BORDER_STYLES = ['thin', 'medium', 'dotted', 'dashed', 'double', 'hair'];
const BORDER_SIDES = ['left', 'right', 'top', 'bottom'];
const LAYOUT_OPS = new Set(['merge', 'unmerge', 'format', 'range.borders', 'sheet.resize', 'sheet.view']);
const FORMAT_ONLY = new Set(['range.clearFormats', 'range.borders', 'sheet.resize', 'sheet.view', 'sheet.printLayout', 'image.create', 'image.move', 'image.delete', 'chart.create', 'chart.update', 'chart.delete']);
const CHART_TYPES = ['column', 'bar', 'line', 'area', 'pie'];
const CHART_LIMIT = 20;
// Paper sizes a print page may take (their sizes in millimetres are the page's and the file's business).
const PAPERS = new Set(['A4', 'A3', 'A5', 'B4', 'B5', 'Letter', 'Legal']);
const MARGINS = ['left', 'right', 'top', 'bottom', 'header', 'footer'];
const STYLE_KEYS = ['bold', 'italic', 'strike', 'underline', 'fill', 'color', 'wrap', 'fontSize', 'fontName', 'align', 'valign', 'fmt', 'excelFormat', 'border'];
const CF_TYPES = new Set(['cellIs', 'expression', 'containsText', 'notContainsText', 'beginsWith', 'endsWith', 'containsBlanks',
  'notContainsBlanks', 'containsErrors', 'notContainsErrors', 'duplicateValues', 'uniqueValues', 'top10', 'aboveAverage', 'colorScale', 'dataBar']);
const CF_OPERATORS = new Set(['equal', 'notEqual', 'greaterThan', 'lessThan', 'greaterThanOrEqual', 'lessThanOrEqual', 'between', 'notBetween']);
const SHEET_NAME_BAD = /[\\/?*[\]:]/;
const VIRTUAL_SHEETS = new Set(['__kova_host__', '__kova_agg__']);

const clone = (v) => (v === undefined ? undefined : structuredClone(v));
// The cells whose results the engine stored or dropped since the set was last cleared: after an
// incremental update these are the only formulas whose shown value can have changed.
function watchResults(engine) {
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
const SHAPE_REF = /(^|[^A-Za-z0-9_.$])(\$?)([A-Za-z]{1,3})(\$?)(\d{1,7})(?![\dA-Za-z_(.])/g;
function formulaShape(f, r, c) {
  return String(f).replace(SHAPE_REF, (m, pre, ca, col, ra, row) => {
    const cn = colNumberOf(col);
    return `${pre}${ca ? `C${cn}` : `C[${cn - c}]`}${ra ? `R${row}` : `R[${Number(row) - r}]`}`;
  });
}
function colNumberOf(letters) {
  let n = 0;
  for (let i = 0; i < letters.length; i++) n = n * 26 + ((letters.charCodeAt(i) | 32) - 96);
  return n;
}

// A signature whose value kind is an error kind (10 and above).
const sigError = (sig) => sig !== null && sig !== undefined && Number.parseInt(sig, 10) >= 10;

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
function checkAnchor(a, sized) {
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

function kindOfValue(cell) {
  if (cell.error) return errorFromText(cell.error)?.k ?? 11;
  const v = cell.v;
  if (typeof v === 'number') return 1;
  if (typeof v === 'boolean') return 3;
  if (typeof v === 'string') return v === '' ? 0 : 2;
  return 0;
}

function boundsOf(text) {
  const b = parseRange(text);
  if (!b) throw new Refusal(`잘못된 범위입니다: ${text}`);
  return b;
}

const within = (b, r, c) => r >= b[0] && r <= b[2] && c >= b[1] && c <= b[3];
const overlaps = (a, b) => a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];

/** One workbook's worker state; `handle` answers one message. */
/** A print page as the worker keeps it, or a refusal naming what is wrong. */
function checkPrintLayout(l) {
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

export class SpreadDocument {
  constructor({ indexedDB = globalThis.indexedDB, now = () => new Date() } = {}) {
    this.indexedDB = indexedDB;
    this.now = now;
    this.ready = false;
    this.revision = 0;
    this.undoStack = [];
    this.redoStack = [];
    this.serial = 0;
    this.clips = new Map();
    this.clipSerial = 0;
    this.sigs = new Map();
    this.lastStats = null;
  }

  /** Answers one message: {id, ok, result} or {id, ok: false, error, code?, data?}. */
  async handle(msg) {
    const id = msg?.id;
    try {
      const result = await this.dispatch(msg ?? {});
      return { id, ok: true, result };
    } catch (err) {
      const answer = { id, ok: false, error: err?.message || String(err) };
      if (typeof err?.code === 'string') answer.code = err.code;
      if (err?.data && typeof err.data === 'object') answer.data = err.data;
      return answer;
    }
  }

  async dispatch(msg) {
    const { type } = msg;
    if (type === 'init') return this.init(msg);
    const known = ['command', 'undo', 'redo', 'snapshot', 'outline', 'readRange', 'capture', 'validation', 'find', 'limits', 'document', 'recoverySave'];
    if (!known.includes(type)) {
      if (!this.ready) throw new Refusal(MSG.notReady);
      throw new Refusal(MSG.unknown);
    }
    if (!this.ready) throw new Refusal(MSG.notReady);
    switch (type) {
      case 'command': return this.command(msg);
      case 'undo': return this.step(true);
      case 'redo': return this.step(false);
      case 'snapshot': return this.fullState();
      case 'outline': return this.outline();
      case 'readRange': return this.readRange(msg);
      case 'capture': return this.capture(msg);
      case 'validation': return this.validationAt(msg);
      case 'find': return this.find(msg.spec ?? {});
      case 'limits': return this.raiseLimits(msg);
      case 'document': return clone(this.book);
      case 'recoverySave': return this.recoverySave(msg);
    }
    throw new Refusal(MSG.unknown);
  }

  // --- init ------------------------------------------------------------------------------

  async init({ wasm, workbook, viewer = false, cellLimit, sheetLimit }) {
    const cells = cellLimit === Infinity || (Number.isInteger(cellLimit) && cellLimit >= DEFAULT_CELLS) ? cellLimit : DEFAULT_CELLS;
    const sheetsAllowed = sheetLimit === Infinity || (Number.isInteger(sheetLimit) && sheetLimit >= DEFAULT_SHEETS) ? sheetLimit : DEFAULT_SHEETS;
    if (!workbook || !Array.isArray(workbook.sheets)) throw new Refusal(MSG.sheets(sheetsAllowed));
    const book = workbook;
    book.warnings = Array.isArray(book.warnings) ? book.warnings : [];
    book.formulaIssues = [];
    if (book.forcedEdit && book.imported && !viewer) book.readOnly = false;
    else delete book.forcedEdit;
    if (book.xlsbOriginalReadOnly) book.readOnly = true;
    if (book.sheets.length < 1 || book.sheets.length > sheetsAllowed) throw new Refusal(MSG.sheets(sheetsAllowed), 'SHEET_LIMIT');
    let count = 0;
    for (const sheet of book.sheets) count += Object.keys(sheet.cells ?? {}).length;
    if (count > cells) throw new Refusal(MSG.openCells(count, cells), 'CELL_LIMIT', { count, limit: cells });

    const ids = new Set();
    book.sheets.forEach((sheet, i) => {
      if (!sheet.id || ids.has(sheet.id)) sheet.id = `s${i + 1}_${Math.random().toString(36).slice(2, 8)}`;
      ids.add(sheet.id);
      sheet.state ??= 'visible';
      sheet.cells ??= {};
      sheet.merges ??= [];
      for (const [ref, cell] of Object.entries(sheet.cells)) {
        if (!cell || !parseRef(ref)) delete sheet.cells[ref];
        else sheet.cells[ref] = stripComputed(cell);
      }
      delete sheet.filterState;
      if (!book.imported && !book.readOnly) {
        for (const m of sheet.merges) {
          const b = parseRange(m);
          if (!b) continue;
          for (const [ref, cell] of Object.entries(sheet.cells)) {
            const [r, c] = parseRef(ref);
            if (within(b, r, c) && (r !== b[0] || c !== b[1]) && !isBlankCell(cell)) throw new Refusal(MSG.mergeData(ref));
          }
        }
      }
      if (sheet.autoFilter && typeof sheet.autoFilter === 'string') sheet.autoFilter = { ref: sheet.autoFilter };
    });

    this.cellLimit = cells;
    this.sheetLimit = sheetsAllowed;
    this.book = book;
    book.cellLimit = cells;
    this.model = new WorkbookModel(book);
    this.engine = await FormulaEngine.create({
      wasm,
      workbook: this.model,
      now: this.now,
      formatNumber: (v, code, date1904) => displayValue(v, code, date1904),
      cellAllowance: cells,
    });
    this.touched = watchResults(this.engine);

    if (book.imported) {
      const issues = [];
      // Filled-down formulas share one shape: each shape is checked once.
      const checked = new Map();
      this.model.forEachFormula((s, r, c, cell) => {
        const shape = `${s}\u0001${formulaShape(cell.f, r, c)}`;
        let check = checked.get(shape);
        if (!check) checked.set(shape, (check = this.engine.check(cell.f, s)));
        if (!check.ok && (check.kind === 12 || check.kind === 16 || check.kind === 18)) {
          issues.push({ s, ref: refText(r, c), cell, reason: check.reason ?? (check.kind === 12 ? MSG.formulaForm : MSG.formulaArgs) });
        }
      });
      book.formulaIssues = issues.map((x) => ({ sheet: book.sheets[x.s].name, cell: x.ref, formula: x.cell.f, reason: x.reason }));
      if (issues.length > 0) {
        if (book.forcedEdit) {
          for (const x of issues) x.cell.preserved = true;
          book.warnings.push(MSG.forced(issues.length));
        } else if (!book.readOnly) {
          book.readOnly = true;
          book.warnings.push(MSG.preserved(issues.length));
        }
      }
    }
    if (book.imported) {
      book.sheets.forEach((sheet, s) => {
        for (const rule of sheet.conditionalFormats ?? []) {
          if (rule.unsupported || !rule.imported) continue;
          const formulas = rule.rule?.type === 'cellIs' || rule.rule?.type === 'expression' ? rule.rule.formulas ?? [] : [];
          if (formulas.some((f) => !this.engine.check(String(f), s).ok)) {
            rule.unsupported = true;
            const text = `${sheet.name}: 조건부 서식 규칙의 수식을 계산할 수 없어 이 서식은 표시하지 않습니다. 원본 그대로 저장됩니다.`;
            if (!book.warnings.includes(text)) book.warnings.push(text);
          }
        }
        for (const rule of sheet.validations ?? []) {
          const formulas = [rule.formula1, rule.formula2].filter((f) => f !== undefined && f !== null && f !== '' && !/^".*"$/s.test(String(f)));
          if (formulas.some((f) => !this.engine.check(String(f), s).ok)) {
            rule.unsupported = true;
            book.warnings.push(`${sheet.name}: ${rule.id} 미지원 입력 규칙의 셀 내용만 보호`);
          }
        }
      });
    }
    if (viewer) book.readOnly = true;
    this.revision = 0;
    this.undoStack = [];
    this.redoStack = [];
    this.clips.clear();
    this.savedStateId = 0;
    try {
      this.lastStats = this.engine.recalculate();
    } catch (err) {
      if (!book.imported) throw err;
      if (book.forcedEdit) {
        this.model.forEachFormula((s, r, c, cell) => {
          cell.preserved = true;
        });
        book.warnings.push(`편집 강제: 수식을 계산할 수 없어(${err.message}) 모든 수식을 저장된 결과로 고정합니다.`);
      } else {
        book.readOnly = true;
        book.warnings.push(`계산 보존: ${err.message}`);
      }
      this.engine.refreshSheets();
      this.lastStats = this.engine.recalculate();
    }
    this.calcMode = 'full';
    this.ready = true;
    this.sigs = this.signatures();
    return this.fullState();
  }

  // --- computed members ------------------------------------------------------------------------

  calcOf(s, r, c, cell) {
    const sheetCode = formatCode(cell);
    if (cell && cell.f !== undefined) {
      const calc = this.engine.calc(s, r, c);
      if (!calc) return null;
      if (calc.k === 1 && sheetCode) calc.display = displayValue(calc.v, sheetCode, this.book.date1904);
      return calc;
    }
    if (!cell) return null;
    const k = kindOfValue(cell);
    if (cell.error) return { k, v: cell.error, display: cell.error };
    const v = cell.v ?? null;
    return { k, v, display: displayValue(v, sheetCode, this.book.date1904) };
  }

  cellOut(s, ref, cell) {
    const p = parseRef(ref);
    if (!cell) {
      const calc = this.engine.calc(s, p[0], p[1]);
      if (!calc || !calc.spillParent) return null;
      const parent = calc.spillParent;
      delete calc.spillParent;
      return { calc, spillParent: parent };
    }
    const out = { ...cell };
    const calc = this.calcOf(s, p[0], p[1], cell);
    if (calc) {
      if (calc.spillParent) {
        out.spillParent = calc.spillParent;
        delete calc.spillParent;
      }
      out.calc = calc;
    }
    const eff = this.effectiveStyle(s, p[0], p[1], cell, calc);
    if (eff) out.effectiveStyle = eff;
    return out;
  }

  /** Spilled cells of sheet position `s`: ref → owner. */
  spillCells(s) {
    const out = new Map();
    for (const o of this.engine.spills()) {
      if (o.sheet !== s) continue;
      for (let r = o.row; r < o.row + o.rows; r++) {
        for (let c = o.col; c < o.col + o.cols; c++) if (r !== o.row || c !== o.col) out.set(refText(r, c), o);
      }
    }
    return out;
  }

  /**
   * What a computed cell shows (its formula, its result and, under conditional formats, its effective
   * style) as one string, to tell which computed cells an edit changed. Starts with the value kind.
   */
  sigOf(s, ref, cell) {
    const p = parseRef(ref);
    let calc;
    if (cell) calc = this.calcOf(s, p[0], p[1], cell);
    else calc = this.engine.calc(s, p[0], p[1]);
    if (!calc) return null;
    let sig = `${calc.k ?? ''}\u0001${cell?.f ?? ''}\u0001${JSON.stringify(calc)}`;
    if (this.book.sheets[s].conditionalFormats?.length) sig += `\u0001${JSON.stringify(this.effectiveStyle(s, p[0], p[1], cell, calc))}`;
    return sig;
  }

  /** Signatures of every computed cell (formulas, spills, conditionally formatted cells) per sheet id. */
  signatures() {
    const all = new Map();
    const maps = this.book.sheets.map(() => new Map());
    this.model.forEachFormula((s, r, c, cell) => {
      const ref = refText(r, c);
      maps[s].set(ref, this.sigOf(s, ref, cell));
    });
    this.book.sheets.forEach((sheet, s) => {
      const m = maps[s];
      const add = (ref) => m.set(ref, this.sigOf(s, ref, sheet.cells[ref]));
      for (const ref of this.spillCells(s).keys()) if (!sheet.cells[ref]) add(ref);
      for (const rule of sheet.conditionalFormats ?? []) {
        if (rule.unsupported) continue;
        for (const text of rule.ranges ?? []) {
          const b = parseRange(text);
          if (!b) continue;
          for (const ref of Object.keys(sheet.cells)) {
            const [r, c] = parseRef(ref);
            if (within(b, r, c) && !m.has(ref)) add(ref);
          }
        }
      }
      all.set(sheet.id, m);
    });
    this.formulaErrors = 0;
    for (const m of all.values()) for (const sig of m.values()) if (sigError(sig)) this.formulaErrors++;
    return all;
  }

  stats() {
    const n = this.model.counts();
    return {
      cells: n.cells,
      formulaCount: n.formulas,
      cachedFormulaCount: n.cached,
      errors: n.errors + (this.formulaErrors ?? 0),
      calcMs: Math.round((this.lastStats?.ms ?? 0) * 100) / 100,
      calculationMode: this.calcMode ?? 'full',
      wasm: true,
      abi: this.engine.abi,
    };
  }

  stateId() {
    return this.undoStack.length === 0 ? 0 : this.undoStack[this.undoStack.length - 1].stateId;
  }

  stateFields() {
    return {
      revision: this.revision,
      canUndo: this.canStep(this.undoStack),
      canRedo: this.canStep(this.redoStack),
      stateId: this.stateId(),
      stats: this.stats(),
    };
  }

  canStep(stack) {
    if (stack.length === 0) return false;
    return !this.book.readOnly || !!stack[stack.length - 1].view;
  }

  sheetMeta(sheet) {
    const meta = {};
    for (const [k, v] of Object.entries(sheet)) if (k !== 'cells') meta[k] = v;
    return clone(meta);
  }

  bookMeta() {
    const meta = {};
    for (const [k, v] of Object.entries(this.book)) if (k !== 'sheets') meta[k] = v;
    return clone(meta);
  }

  fullState() {
    const sheets = this.book.sheets.map((sheet, s) => {
      const cells = {};
      for (const [ref, cell] of Object.entries(sheet.cells)) cells[ref] = this.cellOut(s, ref, cell);
      for (const ref of this.spillCells(s).keys()) {
        if (!sheet.cells[ref]) {
          const out = this.cellOut(s, ref, null);
          if (out) cells[ref] = out;
        }
      }
      const out = { ...this.sheetMeta(sheet), cells };
      if (out.filterState === undefined) out.filterState = this.filterStateOf(sheet);
      return out;
    });
    return { ...this.bookMeta(), sheets, ...this.stateFields() };
  }

  outline() {
    const sheets = this.book.sheets.map((sheet) => this.sheetMeta(sheet));
    return { ...this.bookMeta(), sheets, ...this.stateFields() };
  }

  filterStateOf(sheet) {
    return sheet.filterState ?? { hiddenRows: [] };
  }

  // --- conditional formats ---------------------------------------------------------------------

  effectiveStyle(s, r, c, cell, calc) {
    const sheet = this.book.sheets[s];
    const rules = sheet.conditionalFormats;
    if (!rules || rules.length === 0) return null;
    let eff = null;
    for (const rule of rules) {
      if (rule.unsupported || !rule.style) continue;
      const ranges = (rule.ranges ?? []).map((t) => parseRange(t)).filter(Boolean);
      const b = ranges.find((x) => within(x, r, c));
      if (!b) continue;
      if (this.ruleMatches(rule.rule ?? rule, s, r, c, b, calc)) eff = { ...(eff ?? {}), ...rule.style };
    }
    return eff;
  }

  ruleMatches(rule, s, r, c, b, calc) {
    const value = calc ? calc.v : null;
    const text = calc ? String(calc.display ?? '') : '';
    const at = (f) => {
      const moved = moveFormula(f.startsWith('=') ? f : `=${f}`, r - b[0], c - b[1]);
      try {
        const v = this.engine.evaluate(moved, s, r, c);
        return v && typeof v === 'object' && 'k' in v ? v : v;
      } catch {
        return null;
      }
    };
    const cmp = (a, x) => (typeof a === 'number' && typeof x === 'number' ? a - x : String(a ?? '').localeCompare(String(x ?? '')));
    switch (rule.type) {
      case 'cellIs': {
        const f1 = at(String(rule.formulas?.[0] ?? rule.formula ?? ''));
        const f2 = rule.formulas?.[1] !== undefined ? at(String(rule.formulas[1])) : null;
        if (value === null || value === undefined) return false;
        const d = cmp(value, f1);
        switch (rule.operator) {
          case 'equal': return d === 0;
          case 'notEqual': return d !== 0;
          case 'greaterThan': return d > 0;
          case 'lessThan': return d < 0;
          case 'greaterThanOrEqual': return d >= 0;
          case 'lessThanOrEqual': return d <= 0;
          case 'between': return d >= 0 && cmp(value, f2) <= 0;
          case 'notBetween': return d < 0 || cmp(value, f2) > 0;
        }
        return false;
      }
      case 'expression': {
        const v = at(String(rule.formula ?? rule.formulas?.[0] ?? ''));
        return v === true || (typeof v === 'number' && v !== 0);
      }
      case 'containsText': return rule.text !== undefined && text.toLowerCase().includes(String(rule.text).toLowerCase());
      case 'notContainsText': return rule.text !== undefined && !text.toLowerCase().includes(String(rule.text).toLowerCase());
      case 'beginsWith': return text.toLowerCase().startsWith(String(rule.text ?? '').toLowerCase());
      case 'endsWith': return text.toLowerCase().endsWith(String(rule.text ?? '').toLowerCase());
      case 'containsBlanks': return text.trim() === '';
      case 'notContainsBlanks': return text.trim() !== '';
      case 'containsErrors': return !!calc && calc.k >= 10;
      case 'notContainsErrors': return !calc || calc.k < 10;
      default: return false;
    }
  }

  // --- commands ------------------------------------------------------------------------------

  checkCommand({ ops, baseRevision, view }) {
    const book = this.book;
    if (!Array.isArray(ops) || ops.length < 1 || ops.length > MAX_OPS) throw new Refusal(MSG.opCount);
    if (book.readOnly && !(view && ops.every((op) => VIEW_OPS.has(op?.type)))) throw new Refusal(MSG.readOnly);
    if (baseRevision !== this.revision) throw new Refusal(MSG.stale);
    if (book.xlsbValuesOnly) {
      for (const op of ops) {
        const s = this.model.sheetPos(op?.sheet);
        const cell = s >= 0 ? this.model.cellAt(s, String(op.cell ?? '')) : null;
        const input = op?.input;
        const isFormula = typeof input === 'string' && input.startsWith('=');
        if (op?.type !== 'set' || !cell || cell.f !== undefined || cell.xlsbFormula || isFormula) throw new Refusal(MSG.xlsb);
      }
    }
    const types = ops.map((op) => String(op?.type ?? ''));
    const family = (t) => t.split('.')[0];
    const alone = (t) => ops.length > 1 && types.some((x) => x === t || family(x) === family(t));
    for (const t of types) {
      if (t === 'sheet.compose' || t === 'sheet.layoutBatch' || t === 'sheet.printLayout' || /^(range|sheet|table)\./.test(t)) {
        if (ops.length > 1) throw new Refusal(MSG.single);
      } else if (t.startsWith('filter.')) {
        if (alone(t)) throw new Refusal(MSG.filter);
      } else if (t.startsWith('image.')) {
        if (alone(t)) throw new Refusal(MSG.image);
      } else if (t.startsWith('chart.') || t.startsWith('pivot.')) {
        if (alone(t)) throw new Refusal(MSG.chart);
      } else if (t.startsWith('hyperlink.')) {
        if (ops.length > 1) throw new Refusal(MSG.link);
      } else if (t.startsWith('conditionalFormat.')) {
        if (types.some((x) => !x.startsWith('conditionalFormat.'))) throw new Refusal(MSG.cf);
      } else if (t === 'addSheet') {
        if (ops.length > 1 || book.imported) throw new Refusal(MSG.addSheet);
      } else if (t.startsWith('comment.')) {
        if (ops.length > 1) throw new Refusal(MSG.single);
      } else if (!CELL_OPS.has(t)) {
        throw new Refusal(MSG.unsupportedOp(t || '?'));
      }
    }
  }

  async command(msg) {
    this.checkCommand(msg);
    const ops = msg.ops;
    const saved = { revision: this.revision, undo: [...this.undoStack], redo: [...this.redoStack] };
    const ctx = {
      patches: [], bookBefore: null, shift: new Map(), metaChanged: new Set(), changes: [], opResult: undefined,
      formatOnly: ops.every((op) => FORMAT_ONLY.has(op.type) || (op.type === 'range.paste' && op.mode === 'formats')),
      focus: null, cellCountBefore: this.model.cellCount(),
    };
    // Sheet list and structure changes keep the whole workbook for undo; the rest record cell and property patches.
    const bookLevel = ops.some((op) => op.type === 'addSheet' || op.type === 'sheet.structure' || op.type === 'sheet.manage' || op.type === 'sheet.compose');
    if (bookLevel) ctx.bookBefore = clone(this.book);
    try {
      for (const op of ops) this.applyOp(op, ctx);
      const count = this.model.cellCount();
      if (count > this.cellLimit && count > ctx.cellCountBefore) {
        throw new Refusal(MSG.editCells(count, this.cellLimit), 'CELL_LIMIT', { count, limit: this.cellLimit });
      }
      this.recalc(ctx);
    } catch (err) {
      this.rollback(ctx);
      this.revision = saved.revision;
      this.undoStack = saved.undo;
      this.redoStack = saved.redo;
      throw err;
    }
    const entry = this.makeEntry(ctx, msg);
    const previousTop = this.undoStack.length;
    this.push(entry);
    if (msg.join && previousTop >= 1 && this.undoStack.length >= 2) {
      const top = this.undoStack.pop();
      const below = this.undoStack.pop();
      const group = { kind: 'group', entries: [below, top], label: below.label, view: below.view && top.view, focus: top.focus ?? below.focus, stateId: top.stateId };
      this.undoStack.push(group);
    }
    this.redoStack = [];
    this.revision++;
    const answer = entry.kind === 'book' && !entry.diff ? this.fullState() : this.patchFrom(ctx);
    if (ctx.opResult !== undefined) answer.operationResult = ctx.opResult;
    return answer;
  }

  makeEntry(ctx, msg) {
    const label = typeof msg.label === 'string' ? msg.label : '';
    const entry = ctx.bookBefore
      ? { kind: 'book', before: ctx.bookBefore, after: clone(this.book), diff: ctx.shift.size > 0 || ctx.metaChanged.size > 0 }
      : { kind: 'cells', patches: ctx.patches, meta: ctx.metaList ?? [] };
    entry.label = label;
    if (msg.view) entry.view = true;
    entry.focus = ctx.focus ?? this.focusOf(ctx.patches);
    entry.stateId = ++this.serial;
    return entry;
  }

  push(entry) {
    this.undoStack.push(entry);
    if (this.undoStack.length > MAX_UNDO) this.undoStack.shift();
  }

  focusOf(patches) {
    if (!patches.length) return undefined;
    const sheet = patches[0].sheet;
    let b = null;
    for (const p of patches) {
      if (p.sheet !== sheet) continue;
      const [r, c] = parseRef(p.ref);
      b = b ? [Math.min(b[0], r), Math.min(b[1], c), Math.max(b[2], r), Math.max(b[3], c)] : [r, c, r, c];
    }
    return { sheet, range: rangeText(b) };
  }

  rollback(ctx) {
    if (ctx.bookBefore) {
      this.replaceBook(ctx.bookBefore);
    } else {
      for (let i = ctx.patches.length - 1; i >= 0; i--) {
        const p = ctx.patches[i];
        this.model.setCell(this.model.sheetPos(p.sheet), p.ref, p.before);
      }
      for (const m of (ctx.metaList ?? []).slice().reverse()) this.applyMeta(m, true);
    }
    this.engine.refreshSheets();
    this.engine.namesChanged();
    this.lastStats = this.engine.recalculate();
    this.sigs = this.signatures();
  }

  replaceBook(book) {
    const keep = this.book;
    for (const k of Object.keys(keep)) delete keep[k];
    Object.assign(keep, clone(book));
    this.model.reindex();
  }

  recalc(ctx) {
    if (ctx.bookBefore) {
      this.model.reindex();
      this.engine.refreshSheets();
      this.engine.namesChanged();
      this.lastStats = this.engine.recalculate();
      this.calcMode = 'full';
    } else if (ctx.formatOnly) {
      this.calcMode = 'cached';
      this.lastStats = { ms: 0 };
      this.touched.clear();
      ctx.quick = true;
    } else if (ctx.changes.length > 0) {
      this.touched.clear();
      this.lastStats = this.engine.update(ctx.changes);
      this.calcMode = this.lastStats.mode === 'full' ? 'full' : 'incremental';
      ctx.quick = this.calcMode === 'incremental';
    } else {
      this.calcMode = 'cached';
      this.lastStats = { ms: 0 };
      this.touched.clear();
      ctx.quick = true;
    }
  }

  /** The patch after a change: touched cells, computed cells whose result moved, sheet properties, moves. */
  patchFrom(ctx, { metaAll = false } = {}) {
    if (ctx.quick && !metaAll && !ctx.bookBefore && ctx.shift.size === 0 && this.engine.spills().length === 0 &&
      !this.book.sheets.some((sh) => (sh.conditionalFormats ?? []).some((r) => !r.unsupported))) {
      return this.quickPatch(ctx);
    }
    const old = this.sigs;
    for (const [sheetId, rules] of ctx.shift) {
      const m = old.get(sheetId);
      if (!m) continue;
      let cur = m;
      for (const rule of rules) {
        const next = new Map();
        for (const [ref, sig] of cur) {
          const moved = shiftRef(ref, rule);
          if (moved) next.set(moved, sig);
        }
        cur = next;
      }
      old.set(sheetId, cur);
    }
    const now = this.signatures();
    const bySheet = new Map();
    const entryFor = (id) => {
      if (!bySheet.has(id)) bySheet.set(id, { id, cells: {} });
      return bySheet.get(id);
    };
    const oldIds = new Set(ctx.bookBefore ? ctx.bookBefore.sheets.map((s) => s.id) : this.book.sheets.map((s) => s.id));
    this.book.sheets.forEach((sheet, s) => {
      if (!oldIds.has(sheet.id)) return;
      const before = old.get(sheet.id) ?? new Map();
      const after = now.get(sheet.id) ?? new Map();
      for (const [ref, sig] of after) {
        if (before.get(ref) !== sig) entryFor(sheet.id).cells[ref] = this.cellOut(s, ref, sheet.cells[ref]);
      }
      for (const ref of before.keys()) {
        if (!after.has(ref)) entryFor(sheet.id).cells[ref] = sheet.cells[ref] ? this.cellOut(s, ref, sheet.cells[ref]) : null;
      }
    });
    for (const p of ctx.patches) {
      const s = this.model.sheetPos(p.sheet);
      if (s < 0) continue;
      const cell = this.book.sheets[s].cells[p.ref];
      entryFor(p.sheet).cells[p.ref] = cell ? this.cellOut(s, p.ref, cell) : this.cellOut(s, p.ref, null);
    }
    for (const [id, rules] of ctx.shift) entryFor(id).shift = rules;
    const metaIds = new Set(ctx.metaChanged);
    if (metaAll) for (const s of this.book.sheets) metaIds.add(s.id);
    this.addSheetMeta(metaIds, entryFor);
    this.sigs = now;
    const patch = { patch: true, sheets: [...bySheet.values()] };
    if (ctx.bookBefore) {
      const beforeIds = new Set(ctx.bookBefore.sheets.map((s) => s.id));
      const afterIds = new Set(this.book.sheets.map((s) => s.id));
      const added = this.book.sheets.map((sheet, s) => [sheet, s]).filter(([sheet]) => !beforeIds.has(sheet.id));
      if (added.length) patch.added = added.map(([sheet, s]) => this.sheetState(sheet, s));
      const removed = [...beforeIds].filter((id) => !afterIds.has(id));
      if (removed.length) patch.removed = removed;
      patch.order = this.book.sheets.map((s) => s.id);
      patch.bookMeta = this.bookMeta();
    }
    Object.assign(patch, this.stateFields());
    return patch;
  }

  /**
   * The patch of a cell-level edit that the engine recalculated incrementally: only the formulas
   * whose results it touched are looked at, so an edit costs what it changed, not the workbook.
   */
  quickPatch(ctx) {
    const bySheet = new Map();
    const entryFor = (id) => {
      if (!bySheet.has(id)) bySheet.set(id, { id, cells: {} });
      return bySheet.get(id);
    };
    const refresh = (s, ref) => {
      const sheet = this.book.sheets[s];
      let m = this.sigs.get(sheet.id);
      if (!m) this.sigs.set(sheet.id, (m = new Map()));
      const cell = sheet.cells[ref];
      const old = m.get(ref);
      if (!cell || cell.f === undefined) {
        if (!m.has(ref)) return false;
        m.delete(ref);
        if (sigError(old)) this.formulaErrors--;
        return true;
      }
      const sig = this.sigOf(s, ref, cell);
      m.set(ref, sig);
      this.formulaErrors += (sigError(sig) ? 1 : 0) - (sigError(old) ? 1 : 0);
      return sig !== old;
    };
    for (const k of this.touched) {
      const s = keySheet(k);
      const sheet = this.book.sheets[s];
      if (!sheet) continue;
      const ref = refText(keyRow(k), keyCol(k));
      if (refresh(s, ref)) entryFor(sheet.id).cells[ref] = this.cellOut(s, ref, sheet.cells[ref]);
    }
    this.touched.clear();
    for (const p of ctx.patches) {
      const s = this.model.sheetPos(p.sheet);
      if (s < 0) continue;
      refresh(s, p.ref);
      const cell = this.book.sheets[s].cells[p.ref];
      entryFor(p.sheet).cells[p.ref] = this.cellOut(s, p.ref, cell ?? null);
    }
    this.addSheetMeta(new Set(ctx.metaChanged), entryFor);
    const patch = { patch: true, sheets: [...bySheet.values()] };
    Object.assign(patch, this.stateFields());
    return patch;
  }

  /** Puts the layout members of each sheet in `ids` (meta, merges, filter, tables) into its patch entry. */
  addSheetMeta(ids, entryFor) {
    for (const id of ids) {
      const s = this.model.sheetPos(id);
      if (s < 0) continue;
      const sheet = this.book.sheets[s];
      const e = entryFor(id);
      e.meta = this.sheetMeta(sheet);
      e.merges = clone(sheet.merges ?? []);
      e.autoFilter = clone(sheet.autoFilter ?? null);
      e.filterState = this.filterStateOf(sheet);
      if (sheet.tables) e.tables = clone(sheet.tables);
    }
  }

  sheetState(sheet, s) {
    const cells = {};
    for (const [ref, cell] of Object.entries(sheet.cells)) cells[ref] = this.cellOut(s, ref, cell);
    for (const ref of this.spillCells(s).keys()) if (!sheet.cells[ref]) cells[ref] = this.cellOut(s, ref, null);
    return { ...this.sheetMeta(sheet), cells, filterState: this.filterStateOf(sheet) };
  }

  // --- undo / redo ---------------------------------------------------------------------------

  step(isUndo) {
    const from = isUndo ? this.undoStack : this.redoStack;
    const to = isUndo ? this.redoStack : this.undoStack;
    if (from.length === 0) throw new Refusal(isUndo ? '되돌릴 작업이 없습니다.' : '다시 실행할 작업이 없습니다.');
    const entry = from[from.length - 1];
    if (this.book.readOnly && !entry.view) throw new Refusal(MSG.readOnlyUndo);
    from.pop();
    const ctx = { patches: [], shift: new Map(), metaChanged: new Set(), changes: [], bookBefore: null };
    const full = this.replay(entry, isUndo, ctx);
    to.push(entry);
    if (to === this.undoStack && to.length > MAX_UNDO) to.shift();
    this.revision++;
    let answer;
    if (full) {
      this.model.reindex();
      this.engine.refreshSheets();
      this.engine.namesChanged();
      this.lastStats = this.engine.recalculate();
      this.calcMode = 'full';
      this.sigs = this.signatures();
      answer = this.fullState();
    } else {
      this.recalc(ctx);
      answer = this.patchFrom(ctx);
    }
    if (entry.focus) answer.focus = entry.focus;
    return answer;
  }

  /** Applies an entry backwards or forwards; true when the answer must be a full state. */
  replay(entry, isUndo, ctx) {
    if (entry.kind === 'group') {
      const list = isUndo ? [...entry.entries].reverse() : entry.entries;
      let full = false;
      for (const e of list) full = this.replay(e, isUndo, ctx) || full;
      return full;
    }
    if (entry.kind === 'book') {
      this.replaceBook(isUndo ? entry.before : entry.after);
      return true;
    }
    const list = isUndo ? [...entry.patches].reverse() : entry.patches;
    for (const p of list) {
      const s = this.model.sheetPos(p.sheet);
      const value = isUndo ? p.before : p.after;
      this.model.setCell(s, p.ref, value ? clone(value) : undefined);
      ctx.patches.push({ sheet: p.sheet, ref: p.ref });
      const [r, c] = parseRef(p.ref);
      ctx.changes.push({ sheet: s, row: r, col: c });
    }
    const metas = isUndo ? [...entry.meta].reverse() : entry.meta;
    for (const m of metas) {
      this.applyMeta(m, isUndo);
      ctx.metaChanged.add(m.sheet);
    }
    if (entry.patches.length === 0) ctx.formatOnly = true;
    return false;
  }

  // --- operations ----------------------------------------------------------------------------

  sheetAt(op) {
    const s = this.model.sheetPos(op.sheet ?? this.book.activeSheet ?? 0);
    if (s < 0) throw new Refusal('시트를 찾을 수 없습니다.');
    return s;
  }

  writeCell(ctx, s, ref, cell) {
    const sheet = this.book.sheets[s];
    const before = sheet.cells[ref];
    const after = cell && Object.keys(cell).length > 0 ? cell : undefined;
    this.model.setCell(s, ref, after);
    ctx.patches.push({ sheet: sheet.id, ref, before: clone(before), after: clone(after) });
    const [r, c] = parseRef(ref);
    ctx.changes.push({ sheet: s, row: r, col: c });
  }

  /** Sheet property change recorded for undo: {sheet, key, before, after}. */
  setMeta(ctx, s, key, value) {
    const sheet = this.book.sheets[s];
    ctx.metaList ??= [];
    const m = { sheet: sheet.id, key, before: clone(sheet[key]), after: clone(value) };
    ctx.metaList.push(m);
    this.applyMeta(m, false);
    ctx.metaChanged.add(sheet.id);
  }

  applyMeta(m, isUndo) {
    const s = this.model.sheetPos(m.sheet);
    const sheet = this.book.sheets[s];
    const v = isUndo ? m.before : m.after;
    if (v === undefined) delete sheet[m.key];
    else sheet[m.key] = clone(v);
    if (m.key === 'merges') this.model.reindexSheet(s);
  }

  guardCell(s, ref) {
    const [r, c] = parseRef(ref);
    const cell = this.model.cellAt(s, ref);
    if (cell?.phonetic) throw new Refusal('실제 발음 주석(rPh)이 있는 셀의 내용만 보호합니다. 발음 표시 설정(phoneticPr)만 있는 셀은 편집할 수 있습니다.');
    if (!cell) {
      const calc = this.engine.calc(s, r, c);
      if (calc?.spillParent) throw new Refusal(MSG.spilled);
    }
    const sheet = this.book.sheets[s];
    for (const rule of sheet.validations ?? []) {
      if (!rule.unsupported) continue;
      const ranges = (rule.ranges ?? []).map((t) => parseRange(t)).filter(Boolean);
      if (ranges.some((b) => within(b, r, c))) throw new Refusal(`${sheet.name}: ${rule.id} 미지원 입력 규칙의 셀 내용만 보호`);
    }
    for (const p of sheet.pivots ?? []) {
      const b = p.output && parseRange(p.output);
      if (b && within(b, r, c)) throw new Refusal('피벗 결과 셀은 직접 변경할 수 없습니다. 원본을 수정한 뒤 피벗 새로고침을 사용하세요.');
    }
    for (const t of sheet.tables ?? []) {
      const b = t.header !== false && t.ref && parseRange(t.ref);
      if (b && r === b[0] && c >= b[1] && c <= b[3]) throw new Refusal('표 머리글 변경은 현재 지원하지 않습니다. 표를 만들기 전에 머리글을 확정하세요.');
    }
  }

  applyOp(op, ctx) {
    switch (op.type) {
      case 'set': return this.opSet(op, ctx);
      case 'richText': return this.opRichText(op, ctx);
      case 'format': return this.opFormat(op, ctx);
      case 'merge': return this.opMerge(op, ctx, true);
      case 'unmerge': return this.opMerge(op, ctx, false);
      case 'addSheet': return this.opAddSheet(op, ctx);
      case 'sheet.structure': return this.opStructure(op, ctx);
      case 'sheet.manage': return this.opManage(op, ctx);
      case 'sheet.resize': return this.opResize(op, ctx);
      case 'sheet.visibility': return this.opVisibility(op, ctx);
      case 'sheet.view': return this.opView(op, ctx);
      case 'range.fill': return this.opFill(op, ctx);
      case 'range.paste': return this.opPaste(op, ctx);
      case 'range.clearFormats': return this.opClearFormats(op, ctx);
      case 'range.borders': return this.opBorders(op, ctx);
      case 'sheet.layoutBatch': return this.opLayoutBatch(op, ctx);
      case 'sheet.printLayout': return this.opPrintLayout(op, ctx);
      case 'sheet.compose': return this.opCompose(op, ctx);
      case 'image.create': case 'image.move': case 'image.delete': return this.opImage(op, ctx);
      case 'chart.create': case 'chart.update': case 'chart.delete': return this.opChart(op, ctx);
      case 'range.sort': return this.opSort(op, ctx);
      case 'range.replace': return this.opReplace(op, ctx);
      case 'filter.set': return this.opFilter(op, ctx);
      case 'filter.clear': case 'filter.remove': return this.opFilterClear(op, ctx);
      case 'hyperlink.set': case 'hyperlink.remove': return this.opHyperlink(op, ctx);
      case 'comment.set': case 'comment.edit': case 'comment.remove': case 'comment.delete': return this.opComment(op, ctx);
      case 'conditionalFormat.add': case 'conditionalFormat.remove': case 'conditionalFormat.clear': return this.opConditional(op, ctx);
      default: throw new Refusal(MSG.unsupportedOp(op.type));
    }
  }

  opSet(op, ctx) {
    const s = this.sheetAt(op);
    const p = parseRef(op.cell);
    if (!p) throw new Refusal(`잘못된 셀 주소입니다: ${op.cell}`);
    const ref = refText(p[0], p[1]);
    this.guardCell(s, ref);
    const current = this.model.cellAt(s, ref);
    let parsed = parseInput(op.input, current, { date1904: this.book.date1904, year: this.now().getFullYear() });
    if (parsed.kind === 'maybeFormula') {
      parsed = this.engine.check(parsed.f, s).ok ? { kind: 'formula', f: parsed.f } : { kind: 'value', v: parsed.text };
    }
    const style = {};
    if (current) for (const k of STYLE_KEYS) if (k in current) style[k] = current[k];
    let cell;
    if (parsed.kind === 'clear') cell = style;
    else if (parsed.kind === 'formula') {
      const check = this.engine.check(parsed.f, s);
      if (!check.ok) {
        if (check.reason) throw new Refusal(check.reason);
        throw new Refusal(check.kind === 12 || check.kind === 16 ? MSG.formulaForm : check.kind === 18 ? MSG.formulaArgs : MSG.formulaForm);
      }
      cell = { ...style, f: parsed.f };
    } else {
      cell = { ...style, v: parsed.v };
      if (parsed.fmt && !current?.excelFormat) cell.excelFormat = parsed.fmt;
    }
    if (this.book.xlsbValuesOnly && current) {
      for (const [k, v] of Object.entries(current)) if (!(k in cell) && k !== 'v' && k !== 'error' && k !== 'cached') cell[k] = v;
      delete cell.excelFormat;
      if (current.excelFormat) cell.excelFormat = current.excelFormat;
    }
    this.writeCell(ctx, s, ref, cell);
  }

  opRichText(op, ctx) {
    const s = this.sheetAt(op);
    const p = parseRef(op.cell);
    if (!p) throw new Refusal(`잘못된 셀 주소입니다: ${op.cell}`);
    const ref = refText(p[0], p[1]);
    this.guardCell(s, ref);
    const current = this.model.cellAt(s, ref);
    if (current?.f !== undefined) throw new Refusal(MSG.richFormula);
    if (!Array.isArray(op.runs)) throw new Refusal('서식 있는 텍스트가 올바르지 않습니다.');
    const runs = op.runs.map((run) => {
      const { text, ...style } = run ?? {};
      if (typeof text !== 'string') throw new Refusal('서식 있는 텍스트가 올바르지 않습니다.');
      checkStyle(style);
      return { text, ...style };
    });
    const v = runs.map((r) => r.text).join('');
    if (v.length > 32767) throw new Refusal('셀 입력은 32,767자 이하 문자열이어야 합니다.');
    this.writeCell(ctx, s, ref, { ...(current ?? {}), v, richText: runs });
  }

  eachInRange(b, fn) {
    const area = (b[2] - b[0] + 1) * (b[3] - b[1] + 1);
    if (this.cellLimit !== Infinity && area > this.cellLimit * 4) {
      throw new Refusal(MSG.editCells(area, this.cellLimit), 'CELL_LIMIT', { count: area, limit: this.cellLimit });
    }
    for (let r = b[0]; r <= b[2]; r++) for (let c = b[1]; c <= b[3]; c++) fn(refText(r, c), r, c);
  }

  opFormat(op, ctx) {
    const s = this.sheetAt(op);
    const b = boundsOf(op.range);
    const style = checkStyle({ ...op.style });
    this.eachInRange(b, (ref) => {
      this.guardCell(s, ref);
      const current = this.model.cellAt(s, ref);
      const next = { ...(current ?? {}), ...style };
      if ('fmt' in style && !('excelFormat' in style)) delete next.excelFormat;
      this.writeCell(ctx, s, ref, next);
    });
    if (!ctx.patches.some((p) => 'v' in (p.after ?? {}) !== 'v' in (p.before ?? {}))) ctx.formatOnly = ctx.formatOnly || false;
  }

  opMerge(op, ctx, on) {
    const s = this.sheetAt(op);
    const sheet = this.book.sheets[s];
    const b = boundsOf(op.range);
    const merges = [...(sheet.merges ?? [])];
    if (on) {
      for (const t of sheet.tables ?? []) {
        const tb = t.ref && parseRange(t.ref);
        if (tb && overlaps(tb, b)) throw new Refusal(MSG.tableMerge);
      }
      this.eachInRange(b, (ref) => this.guardCell(s, ref));
      if (b[0] === b[2] && b[1] === b[3]) return;
      const kept = merges.filter((m) => {
        const mb = parseRange(m);
        return !mb || !overlaps(mb, b);
      });
      // Only the top-left value stays, as Excel does.
      for (const [ref, cell] of Object.entries(sheet.cells)) {
        const [r, c] = parseRef(ref);
        if (within(b, r, c) && (r !== b[0] || c !== b[1]) && !isBlankCell(cell)) {
          const next = { ...cell };
          delete next.v;
          delete next.f;
          delete next.error;
          delete next.richText;
          this.writeCell(ctx, s, ref, next);
        }
      }
      kept.push(rangeText(b));
      this.setMeta(ctx, s, 'merges', kept);
    } else {
      const kept = merges.filter((m) => {
        const mb = parseRange(m);
        return !mb || !overlaps(mb, b);
      });
      if (kept.length !== merges.length) this.setMeta(ctx, s, 'merges', kept);
    }
  }

  opAddSheet(op, ctx) {
    if (this.book.sheets.length + 1 > this.sheetLimit) throw new Refusal(MSG.sheets(this.sheetLimit), 'SHEET_LIMIT', { count: this.book.sheets.length + 1, limit: this.sheetLimit });
    let name = op.name;
    if (name === undefined || name === null || name === '') {
      let n = this.book.sheets.length + 1;
      while (this.book.sheets.some((x) => x.name.toLowerCase() === `sheet${n}`)) n++;
      name = `Sheet${n}`;
    }
    checkSheetName(name, this.book.sheets);
    const sheet = { id: `s${Date.now().toString(36)}${(++this.serial).toString(36)}`, name, state: 'visible', cells: {}, merges: [], addedInEditor: true };
    this.book.sheets.push(sheet);
    this.model.reindex();
    ctx.opResult = { sheet: sheet.id, name };
  }

  opStructure(op, ctx) {
    const s = this.sheetAt(op);
    const sheet = this.book.sheets[s];
    const axis = op.axis === 'column' || op.axis === 'col' ? 'column' : 'row';
    const mode = op.mode === 'delete' ? 'delete' : 'insert';
    const index = Number(op.index);
    const count = Number(op.count ?? 1);
    const max = axis === 'row' ? MAX_ROWS : MAX_COLS;
    if (!Number.isInteger(index) || !Number.isInteger(count) || index < 1 || count < 1 || index + count - 1 > max) throw new Refusal('행·열 위치가 올바르지 않습니다.');
    const rule = { axis, index, count, mode };
    for (const id of moveTablesAndPivots(this.book, sheet, rule, (message) => { throw new Refusal(message); })) ctx.metaChanged.add(id);
    if (mode === 'insert') {
      const lastUsed = axis === 'row' ? this.model.extent(s).rows : this.model.extent(s).cols;
      if (lastUsed + count > max) throw new Refusal('시트 끝을 넘어 행·열을 삽입할 수 없습니다.');
    }
    const cells = {};
    for (const [ref, cell] of Object.entries(sheet.cells)) {
      const moved = shiftRef(ref, rule);
      if (moved) cells[moved] = cell;
    }
    sheet.cells = cells;
    sheet.merges = (sheet.merges ?? []).map((m) => shiftRange(m, rule)).filter((m) => m && parseRange(m) && m.includes(':'));
    const sizes = axis === 'row' ? 'heights' : 'widths';
    if (sheet[sizes]) {
      const next = {};
      for (const [k, v] of Object.entries(sheet[sizes])) {
        const i = Number(k);
        if (mode === 'insert') next[i >= index ? i + count : i] = v;
        else if (i < index) next[i] = v;
        else if (i >= index + count) next[i - count] = v;
      }
      sheet[sizes] = next;
    }
    for (const key of ['hyperlinks', 'comments']) {
      if (!sheet[key]) continue;
      const next = {};
      for (const [ref, v] of Object.entries(sheet[key])) {
        const moved = shiftRef(ref, rule);
        if (moved) next[moved] = v;
      }
      sheet[key] = next;
    }
    // Pictures made here move with their anchor cell; one whose row or column is deleted stays at the
    // deletion's edge. A file's drawings follow their frames, as the program that made them moves them.
    const edge = axis === 'row' ? (ref) => refText(Math.min(index, max), parseRef(ref)[1]) : (ref) => refText(parseRef(ref)[0], Math.min(index, max));
    const follow = (o) => {
      if (o.frame) {
        const frame = shiftFrame(o.frame, rule);
        return frame === o.frame ? o : { ...o, frame, anchor: boxOf(frame, sheet) };
      }
      return { ...o, anchor: { ...o.anchor, cell: shiftRef(o.anchor.cell, rule) ?? edge(o.anchor.cell) } };
    };
    if (sheet.images?.length) sheet.images = sheet.images.map(follow);
    if (sheet.charts?.length) sheet.charts = sheet.charts.map((c) => (c.frame ? follow(c) : c));
    for (const rule2 of sheet.conditionalFormats ?? []) rule2.ranges = (rule2.ranges ?? []).map((t) => shiftRange(t, rule)).filter(Boolean);
    for (const other of this.book.sheets) {
      for (const cell of Object.values(other.cells)) {
        if (cell.f !== undefined) cell.f = shiftFormula(cell.f, other.name, sheet.name, rule);
      }
      // Chart data on any sheet that names the moved rows or columns follows them.
      if (!other.charts?.length) continue;
      const shifted = (ref) => (typeof ref === 'string' ? shiftFormula(`=${ref}`, other.name, sheet.name, rule).slice(1) : ref);
      let moved = false;
      const charts = other.charts.map((c) => {
        const series = (c.series ?? []).map((x) => {
          const next = { ...x };
          for (const k of ['valuesRef', 'categoriesRef', 'nameRef']) if (typeof x[k] === 'string') next[k] = shifted(x[k]);
          return next;
        });
        if (series.every((x, i) => ['valuesRef', 'categoriesRef', 'nameRef'].every((k) => x[k] === c.series[i][k]))) return c;
        moved = true;
        return { ...c, series };
      });
      if (moved) {
        other.charts = charts;
        ctx.metaChanged.add(other.id);
      }
    }
    if (Array.isArray(this.book.definedNames)) {
      for (const d of this.book.definedNames) {
        if (typeof d.ref !== 'string') continue;
        const own = Number.isInteger(d.localSheet) ? this.book.sheets[d.localSheet]?.name ?? '' : '';
        const shifted = shiftFormula(`=${d.ref.replace(/^=/, '')}`, own, sheet.name, rule).slice(1);
        if (shifted !== d.ref.replace(/^=/, '')) d.ref = shifted;
      }
    }
    this.model.reindex();
    ctx.shift.set(sheet.id, [...(ctx.shift.get(sheet.id) ?? []), rule]);
    ctx.metaChanged.add(sheet.id);
    ctx.focus = {
      sheet: sheet.id,
      range: axis === 'row' ? `A${index}:XFD${index + count - 1}`.replace(/^A(\d+):XFD(\d+)$/, (m, a, z) => `${a}:${z}`) : `${colLetters(index)}:${colLetters(index + count - 1)}`,
    };
  }

  opManage(op, ctx) {
    const s = this.sheetAt(op);
    const sheets = this.book.sheets;
    const sheet = sheets[s];
    switch (op.action) {
      case 'rename': {
        const name = checkSheetName(op.name, sheets, sheet);
        const old = sheet.name;
        for (const other of sheets) for (const cell of Object.values(other.cells)) if (cell.f !== undefined) cell.f = renameSheetRefs(cell.f, old, name);
        sheet.name = name;
        break;
      }
      case 'move': {
        const to = Number(op.to);
        if (!Number.isInteger(to) || to < 0 || to >= sheets.length) throw new Refusal('시트 위치가 올바르지 않습니다.');
        sheets.splice(s, 1);
        sheets.splice(to, 0, sheet);
        break;
      }
      case 'copy': {
        if (sheets.length + 1 > this.sheetLimit) throw new Refusal(MSG.sheets(this.sheetLimit), 'SHEET_LIMIT', { count: sheets.length + 1, limit: this.sheetLimit });
        let name = op.name;
        if (!name) {
          let n = 2;
          while (sheets.some((x) => x.name.toLowerCase() === `${sheet.name} (${n})`.toLowerCase())) n++;
          name = `${sheet.name} (${n})`.slice(0, 31);
        }
        checkSheetName(name, sheets);
        const copy = { ...clone(sheet), id: `s${Date.now().toString(36)}${(++this.serial).toString(36)}`, name, addedInEditor: true };
        delete copy.pivots;
        delete copy.charts;
        delete copy.tables;
        sheets.splice(s + 1, 0, copy);
        ctx.opResult = { sheet: copy.id, name };
        break;
      }
      case 'delete': {
        if (this.book.imported && !sheet.addedInEditor) throw new Refusal('원본 시트 삭제는 지원하지 않습니다.');
        const visible = sheets.filter((x) => x !== sheet && (x.state ?? 'visible') === 'visible');
        if (visible.length === 0) throw new Refusal('표시되는 시트가 하나는 있어야 합니다.');
        sheets.splice(s, 1);
        break;
      }
      default:
        throw new Refusal(MSG.unsupportedOp(`sheet.manage ${op.action}`));
    }
    const active = Math.min(this.book.activeSheet ?? 0, sheets.length - 1);
    this.book.activeSheet = active;
    this.model.reindex();
    ctx.metaChanged.add(sheet.id);
  }

  opResize(op, ctx) {
    const s = this.sheetAt(op);
    const axis = op.axis === 'column' || op.axis === 'col' ? 'widths' : 'heights';
    const size = Number(op.size);
    if (!(size >= 0 && size <= 2000)) throw new Refusal('크기가 올바르지 않습니다.');
    const list = Array.isArray(op.indexes) ? op.indexes : [op.index];
    const next = { ...(this.book.sheets[s][axis] ?? {}) };
    for (const i of list) {
      if (!Number.isInteger(i) || i < 1) throw new Refusal('행·열 위치가 올바르지 않습니다.');
      next[i] = size;
    }
    this.setMeta(ctx, s, axis, next);
  }

  opVisibility(op, ctx) {
    const s = this.sheetAt(op);
    if (!['visible', 'hidden', 'veryHidden'].includes(op.state)) throw new Refusal('시트 표시 상태가 올바르지 않습니다.');
    if (op.state !== 'visible' && !this.book.sheets.some((x, i) => i !== s && (x.state ?? 'visible') === 'visible')) {
      throw new Refusal('표시되는 시트가 하나는 있어야 합니다.');
    }
    this.setMeta(ctx, s, 'state', op.state);
  }

  opView(op, ctx) {
    const s = this.sheetAt(op);
    if (op.freeze !== undefined) {
      const f = op.freeze;
      if (f !== null && (!Number.isInteger(f.rows) || !Number.isInteger(f.cols) || f.rows < 0 || f.cols < 0)) throw new Refusal('틀 고정 위치가 올바르지 않습니다.');
      this.setMeta(ctx, s, 'freeze', f && (f.rows || f.cols) ? { rows: f.rows, cols: f.cols } : undefined);
    }
    if (op.gridLines !== undefined) this.setMeta(ctx, s, 'gridLines', !!op.gridLines);
    if (op.zoom !== undefined) {
      const z = Number(op.zoom);
      if (!(z >= 10 && z <= 400)) throw new Refusal('확대 비율은 10%부터 400%까지입니다.');
      this.setMeta(ctx, s, 'zoom', z);
    }
  }

  /**
   * Pictures: one made in the editor is added, moved or sized, or deleted; a file's own pictures stay
   * as they are. The answer's operation result is the picture without its bytes.
   */
  opImage(op, ctx) {
    const s = this.sheetAt(op);
    const list = [...(this.book.sheets[s].images ?? [])];
    const brief = (i) => ({ id: i.id, title: i.title, anchor: i.anchor, editable: true });
    if (op.type === 'image.create') {
      const im = op.image ?? {};
      if (im.mime !== 'image/png' && im.mime !== 'image/jpeg') throw new Refusal(MSG.imageKind);
      if (typeof im.base64 !== 'string' || !im.base64 || im.base64.length > 2_800_000) throw new Refusal(MSG.imageKind);
      const title = typeof im.title === 'string' ? im.title.slice(0, 256) : '';
      const anchor = checkAnchor(im.anchor, true);
      let n = list.length + 1;
      while (list.some((i) => i.id === `img${n}`)) n++;
      const image = { id: `img${n}`, title, mime: im.mime, base64: im.base64, anchor, editable: true };
      list.push(image);
      this.setMeta(ctx, s, 'images', list);
      ctx.opResult = brief(image);
      return;
    }
    const at = list.findIndex((i) => i.id === op.id);
    if (at < 0) throw new Refusal(MSG.imageMissing(op.id));
    if (!list[at].editable) throw new Refusal(MSG.imageLocked);
    if (op.type === 'image.delete') {
      list.splice(at, 1);
      this.setMeta(ctx, s, 'images', list);
      ctx.opResult = { deletedImageId: op.id };
      return;
    }
    const anchor = checkAnchor({ ...list[at].anchor, ...op.anchor }, true);
    list[at] = { ...list[at], anchor };
    this.setMeta(ctx, s, 'images', list);
    ctx.opResult = brief(list[at]);
  }

  /**
   * The sheet's print page: {range (print area), titleRows ("1:2", repeated on every page), paper,
   * orientation, marginsMm, fitToWidth and fitToHeight (pages; 0 leaves that direction free),
   * horizontalCentered}; null removes it.
   */
  opPrintLayout(op, ctx) {
    const s = this.sheetAt(op);
    this.setMeta(ctx, s, 'printLayout', op.layout === null ? undefined : checkPrintLayout(op.layout));
  }

  /** One sheet written at once: its cells, layout items, a new name and its print page. */
  opCompose(op, ctx) {
    const s = this.sheetAt(op);
    const id = this.book.sheets[s].id;
    const cells = Array.isArray(op.cells) ? op.cells : [];
    const items = Array.isArray(op.items) ? op.items : [];
    if (cells.length > MAX_OPS || items.length > 256) throw new Refusal(MSG.opCount);
    for (const c of cells) {
      if (c?.type !== 'set') throw new Refusal(MSG.unsupportedOp(String(c?.type ?? '?')));
      this.applyOp({ ...c, sheet: id }, ctx);
    }
    for (const item of items) {
      if (!LAYOUT_OPS.has(item?.type)) throw new Refusal(MSG.unsupportedOp(String(item?.type ?? '?')));
      this.applyOp({ ...item, sheet: id }, ctx);
    }
    if (op.name !== undefined && op.name !== this.book.sheets[s].name) this.opManage({ type: 'sheet.manage', sheet: id, action: 'rename', name: op.name }, ctx);
    if (op.printLayout !== undefined) this.opPrintLayout({ sheet: id, layout: op.printLayout }, ctx);
  }

  /**
   * Charts made in the editor: created from a header-plus-data table (`sourceSheet`, `range`: the
   * first column names the categories, each further column is a series named by its header) or from
   * series references (`seriesRefs`), changed in place keeping their identity, or deleted. A file's
   * own charts stay as they are. The answer's operation result is the chart.
   */
  opChart(op, ctx) {
    const s = this.sheetAt(op);
    const list = [...(this.book.sheets[s].charts ?? [])];
    if (op.type === 'chart.create') {
      const total = this.book.sheets.reduce((n, x) => n + (x.charts?.length ?? 0), 0);
      if (total >= CHART_LIMIT) throw new Refusal('차트는 통합 문서당 20개까지 지원합니다.');
      let n = list.length + 1;
      while (list.some((c) => c.id === `chart${n}`)) n++;
      const chart = this.buildChart(op.chart, s, `chart${n}`);
      list.push(chart);
      this.setMeta(ctx, s, 'charts', list);
      ctx.opResult = chart;
      return;
    }
    const at = list.findIndex((c) => c.id === op.id);
    if (at < 0) throw new Refusal('Chart not found; read the exact sheet charts before editing.');
    if (!list[at].editable) throw new Refusal('This original chart is locked; preserve it.');
    if (op.type === 'chart.delete') {
      list.splice(at, 1);
      this.setMeta(ctx, s, 'charts', list);
      ctx.opResult = { deletedChartId: op.id };
      return;
    }
    const old = list[at];
    if (old.imported) {
      list[at] = this.updateFileChart(old, op.chart ?? {}, s);
      this.setMeta(ctx, s, 'charts', list);
      ctx.opResult = list[at];
      return;
    }
    const spec = { type: old.type, title: old.title, ...(old.seriesRefs ? { seriesRefs: old.seriesRefs } : { sourceSheet: old.sourceSheet, range: old.range }), ...(op.chart ?? {}) };
    if (op.chart?.seriesRefs) delete spec.range;
    if (op.chart?.range) delete spec.seriesRefs;
    spec.anchor = { ...old.anchor, ...(op.chart?.anchor ?? {}) };
    // An old chart without its table (read back from a file) keeps its series unless new ones are given.
    list[at] = !spec.range && !spec.seriesRefs ? { ...this.buildChart({ ...spec, seriesRefs: [] }, s, old.id, old.series) } : this.buildChart(spec, s, old.id);
    this.setMeta(ctx, s, 'charts', list);
    ctx.opResult = list[at];
  }

  /**
   * A file's own chart changed in place: a new place or size moves its drawing anchor (the kind of
   * anchor stays); a new kind, title or data makes the save write its chart part anew. Its series
   * count stays as the file has it.
   */
  updateFileChart(old, change, s) {
    const sheet = this.book.sheets[s];
    let next = { ...old };
    if (change.anchor !== undefined) {
      const a = { ...old.anchor, ...change.anchor };
      const anchor = checkAnchor(a, true);
      const sized = change.anchor.width !== undefined || change.anchor.height !== undefined;
      if (sized && (anchor.width < 240 || anchor.width > 1800 || anchor.height < 180 || anchor.height > 1200)) throw new Refusal('차트 크기는 너비 240–1800, 높이 180–1200 픽셀입니다.');
      const frame = frameAt(old.frame, anchor, sheet);
      next = { ...next, frame, anchor: boxOf(frame, sheet) };
    }
    const content = ['type', 'title', 'seriesRefs', 'range', 'sourceSheet'].filter((k) => change[k] !== undefined);
    if (content.length) {
      // The place is the anchor's own business above; the chart is built at the default size only to check its data.
      const spec = { type: old.type, title: old.title, ...change };
      delete spec.anchor;
      const given = change.seriesRefs !== undefined || change.range !== undefined;
      const built = this.buildChart(given ? spec : { ...spec, seriesRefs: [] }, s, old.id, given ? null : old.series);
      if (built.series.length !== old.series.length) throw new Refusal(`이 파일의 차트는 계열 수(${old.series.length}개)를 바꿀 수 없습니다.`);
      next = { ...next, type: built.type, title: built.title, series: built.series, legend: old.legend, rewrite: true };
    }
    return next;
  }

  buildChart(spec, s, id, keepSeries = null) {
    if (!spec || typeof spec !== 'object') throw new Refusal('차트 설정이 올바르지 않습니다.');
    if (!CHART_TYPES.includes(spec.type)) throw new Refusal(`차트 종류는 ${CHART_TYPES.join(', ')} 중 하나입니다.`);
    const title = spec.title === undefined || spec.title === null ? '' : String(spec.title);
    if (title.length > 255) throw new Refusal('차트 제목은 255자 이하입니다.');
    const quoted = (name) => `'${name.replace(/'/g, "''")}'`;
    const abs = (r0, c0, r1, c1) => (r0 === r1 && c0 === c1 ? `$${colLetters(c0)}$${r0}` : `$${colLetters(c0)}$${r0}:$${colLetters(c1)}$${r1}`);
    const sheetOf = (key) => {
      if (key === undefined || key === null) return this.book.sheets[s];
      const found = this.book.sheets.find((x) => x.id === key || x.name === key);
      if (!found) throw new Refusal(`Sheet does not exist: ${key}`);
      return found;
    };
    let series;
    const out = { id, type: spec.type, title, editable: true };
    if (keepSeries) {
      series = keepSeries;
    } else if (Array.isArray(spec.seriesRefs)) {
      if (spec.seriesRefs.length < 1 || spec.seriesRefs.length > 8) throw new Refusal('계열은 1개부터 8개까지입니다.');
      const refOf = (x) => {
        if (!x) return undefined;
        const b = parseRange(String(x.range ?? '').replace(/\$/g, ''));
        if (!b) throw new Refusal('계열 범위는 A1:C20 형식이어야 합니다.');
        return `${quoted(sheetOf(x.sheet).name)}!${abs(b[0], b[1], b[2], b[3])}`;
      };
      series = spec.seriesRefs.map((x) => {
        const one = { name: typeof x?.literalName === 'string' ? x.literalName : null, categories: [], values: [] };
        if (Array.isArray(x?.values?.literal)) one.values = x.values.literal.slice(0, 1000).map((v) => (typeof v === 'number' && Number.isFinite(v) ? v : null));
        else one.valuesRef = refOf(x?.values);
        if (Array.isArray(x?.categories?.literal)) one.categories = x.categories.literal.slice(0, 1000).map((v) => String(v ?? ''));
        else if (x?.categories) one.categoriesRef = refOf(x.categories);
        if (x?.name && !x.name.literal) one.nameRef = refOf(x.name);
        return one;
      });
      out.seriesRefs = spec.seriesRefs;
    } else {
      const src = sheetOf(spec.sourceSheet);
      const b = parseRange(String(spec.range ?? '').replace(/\$/g, ''));
      if (!b) throw new Refusal('A1 형식 범위를 쓰세요. 예: A1:C20');
      const [r0, c0, r1, c1] = b;
      if (r1 - r0 < 1) throw new Refusal('차트 범위에는 머리글 행과 데이터 행이 있어야 합니다.');
      if (c1 - c0 + 1 > 9) throw new Refusal('계열은 1개부터 8개까지입니다.');
      const q = quoted(src.name);
      const cats = c1 > c0 ? `${q}!${abs(r0 + 1, c0, r1, c0)}` : undefined;
      series = [];
      for (let c = c1 > c0 ? c0 + 1 : c0; c <= c1; c++) {
        series.push({ name: null, categories: [], values: [], valuesRef: `${q}!${abs(r0 + 1, c, r1, c)}`, nameRef: `${q}!${abs(r0, c, r0, c)}`, ...(cats ? { categoriesRef: cats } : {}) });
      }
      out.sourceSheet = src.id;
      out.range = rangeText(b);
    }
    out.series = series;
    out.legend = spec.type === 'pie' || series.length > 1;
    const a = spec.anchor ?? {};
    const cell = a.cell ?? 'A1';
    const anchor = checkAnchor({ cell, xOffset: a.xOffset ?? 0, yOffset: a.yOffset ?? 0, width: a.width ?? 480, height: a.height ?? 288 }, true);
    if (anchor.width < 240 || anchor.width > 1800 || anchor.height < 180 || anchor.height > 1200) throw new Refusal('차트 크기는 너비 240–1800, 높이 180–1200 픽셀입니다.');
    out.anchor = anchor;
    return out;
  }

  /** Layout items of one sheet (merges, formats, borders, sizes, view) as one transaction. */
  opLayoutBatch(op, ctx) {
    const s = this.sheetAt(op);
    const items = op.items;
    if (!Array.isArray(items) || items.length < 1 || items.length > 256) throw new Refusal(MSG.layoutItems);
    for (const item of items) {
      if (!LAYOUT_OPS.has(item?.type)) throw new Refusal(MSG.unsupportedOp(String(item?.type ?? '?')));
      this.applyOp({ ...item, sheet: this.book.sheets[s].id }, ctx);
    }
  }

  /**
   * Lines around or inside a range: `all` draws every cell's four sides, `outside` the range's
   * outline, `bottom` the bottom of its last row; `none` removes every line of the range's cells and
   * the facing sides of the cells around it, so that no line stays on the range's edge.
   */
  opBorders(op, ctx) {
    const s = this.sheetAt(op);
    const b = boundsOf(op.range);
    if (!BORDER_MODES.includes(op.mode)) throw new Refusal(MSG.borderMode(op.mode));
    const style = op.style ?? 'thin';
    if (!BORDER_STYLES.includes(style)) throw new Refusal(MSG.borderStyle(style));
    if (op.color != null && !/^#[0-9a-fA-F]{6}$/.test(op.color)) throw new Refusal(MSG.style('color'));
    const line = op.color ? { style, color: op.color.toLowerCase() } : { style };
    const sheet = this.book.sheets[s];
    const change = (ref, sides) => {
      const current = this.model.cellAt(s, ref);
      const had = current?.border && typeof current.border === 'object' ? current.border : null;
      if (!current && Object.values(sides).every((v) => !v)) return;
      const border = {};
      for (const side of BORDER_SIDES) {
        const v = side in sides ? sides[side] : had?.[side];
        if (v) border[side] = v;
      }
      const next = { ...(current ?? {}) };
      if (Object.keys(border).length) next.border = border;
      else delete next.border;
      if (JSON.stringify(next.border ?? null) === JSON.stringify(had)) return;
      this.guardCell(s, ref);
      this.writeCell(ctx, s, ref, next);
    };
    const [r0, c0, r1, c1] = b;
    if (op.mode === 'none') {
      const clear = (r, c, sides) => {
        if (r < 1 || c < 1 || r > MAX_ROWS || c > MAX_COLS) return;
        const ref = refText(r, c);
        if (sheet.cells[ref]?.border) change(ref, sides);
      };
      const off = { left: null, right: null, top: null, bottom: null };
      if ((r1 - r0 + 1) * (c1 - c0 + 1) > Object.keys(sheet.cells).length) {
        for (const [ref, cell] of Object.entries(sheet.cells)) {
          const [r, c] = parseRef(ref);
          if (cell.border && within(b, r, c)) change(ref, off);
        }
      } else this.eachInRange(b, (ref, r, c) => clear(r, c, off));
      for (let c = c0; c <= c1; c++) {
        clear(r0 - 1, c, { bottom: null });
        clear(r1 + 1, c, { top: null });
      }
      for (let r = r0; r <= r1; r++) {
        clear(r, c0 - 1, { right: null });
        clear(r, c1 + 1, { left: null });
      }
      return;
    }
    if (op.mode === 'all') {
      this.eachInRange(b, (ref) => change(ref, { left: line, right: line, top: line, bottom: line }));
      return;
    }
    if (op.mode === 'bottom') {
      for (let c = c0; c <= c1; c++) change(refText(r1, c), { bottom: line });
      return;
    }
    for (let r = r0; r <= r1; r++) {
      for (let c = c0; c <= c1; c++) {
        if (r !== r0 && r !== r1 && c !== c0 && c !== c1) {
          c = c1 - 1;
          continue;
        }
        const sides = {};
        if (r === r0) sides.top = line;
        if (r === r1) sides.bottom = line;
        if (c === c0) sides.left = line;
        if (c === c1) sides.right = line;
        change(refText(r, c), sides);
      }
    }
  }

  opClearFormats(op, ctx) {
    const s = this.sheetAt(op);
    const b = boundsOf(op.range);
    const sheet = this.book.sheets[s];
    for (const [ref, cell] of Object.entries(sheet.cells)) {
      const [r, c] = parseRef(ref);
      if (!within(b, r, c)) continue;
      if (!STYLE_KEYS.some((k) => k in cell)) continue;
      const next = { ...cell };
      for (const k of STYLE_KEYS) delete next[k];
      this.writeCell(ctx, s, ref, next);
    }
  }

  /** Copies a cell from (fr, fc) to (tr, tc), with its formula's relative references moved. */
  copiedCell(cell, dr, dc, mode) {
    if (!cell) return null;
    const out = {};
    if (mode !== 'values') for (const k of STYLE_KEYS) if (k in cell) out[k] = cell[k];
    if (mode !== 'formats') {
      if (cell.f !== undefined) {
        if (mode === 'values') {
          if (cell.value !== undefined) out.v = cell.value;
        } else out.f = moveFormula(cell.f, dr, dc);
      } else {
        if (cell.v !== undefined) out.v = cell.v;
        if (cell.error) out.error = cell.error;
        if (cell.richText) out.richText = clone(cell.richText);
      }
    }
    return out;
  }

  capture({ sheet, range, values = false }) {
    const s = this.model.sheetPos(sheet ?? 0);
    if (s < 0) throw new Refusal('시트를 찾을 수 없습니다.');
    const b = boundsOf(range);
    const height = b[2] - b[0] + 1;
    const width = b[3] - b[1] + 1;
    const cells = [];
    for (const [ref, cell] of Object.entries(this.book.sheets[s].cells)) {
      const [r, c] = parseRef(ref);
      if (!within(b, r, c)) continue;
      const copy = clone(cell);
      if (cell.f !== undefined) {
        const calc = this.engine.calc(s, r, c);
        copy.value = calc && calc.k < 10 ? calc.v : calc?.v;
      }
      cells.push({ dr: r - b[0], dc: c - b[1], cell: copy });
    }
    const id = `clip_${++this.clipSerial}`;
    this.clips.set(id, { sheet: this.book.sheets[s].id, bounds: b, height, width, cells, values });
    while (this.clips.size > 8) this.clips.delete(this.clips.keys().next().value);
    return { id, height, width };
  }

  opPaste(op, ctx) {
    const s = this.sheetAt(op);
    const clip = this.clips.get(op.clipId);
    if (!clip) throw new Refusal('복사한 내용이 없습니다. 다시 복사해 주세요.');
    const t = parseRef(String(op.target).split(':')[0]);
    if (!t) throw new Refusal(`잘못된 셀 주소입니다: ${op.target}`);
    const mode = ['values', 'formats'].includes(op.mode) ? op.mode : 'all';
    const h = op.transpose ? clip.width : clip.height;
    const w = op.transpose ? clip.height : clip.width;
    if (t[0] + h - 1 > MAX_ROWS || t[1] + w - 1 > MAX_COLS) throw new Refusal('붙여 넣을 범위가 시트 끝을 넘습니다.');
    const target = [t[0], t[1], t[0] + h - 1, t[1] + w - 1];
    const placed = new Map();
    for (const { dr, dc, cell } of clip.cells) {
      const r = t[0] + (op.transpose ? dc : dr);
      const c = t[1] + (op.transpose ? dr : dc);
      placed.set(refText(r, c), this.copiedCell(cell, r - (clip.bounds[0] + dr), c - (clip.bounds[1] + dc), mode));
    }
    if (op.cut) {
      const from = this.model.sheetPos(clip.sheet);
      if (from >= 0) {
        for (const { dr, dc } of clip.cells) {
          const ref = refText(clip.bounds[0] + dr, clip.bounds[1] + dc);
          const [r, c] = parseRef(ref);
          if (from === s && within(target, r, c)) continue;
          this.writeCell(ctx, from, ref, undefined);
        }
      }
    }
    this.eachInRange(target, (ref) => {
      this.guardCell(s, ref);
      const current = this.model.cellAt(s, ref);
      const incoming = placed.get(ref);
      let next;
      if (mode === 'formats') {
        next = { ...(current ?? {}) };
        for (const k of STYLE_KEYS) delete next[k];
        Object.assign(next, incoming ?? {});
      } else if (mode === 'values') {
        next = {};
        if (current) for (const k of STYLE_KEYS) if (k in current) next[k] = current[k];
        Object.assign(next, incoming ?? {});
      } else next = incoming ?? undefined;
      if (next && next.f !== undefined) {
        const check = this.engine.check(next.f, s);
        if (!check.ok && check.kind !== 13) throw new Refusal(check.reason ?? MSG.formulaArgs);
      }
      if (JSON.stringify(current ?? null) !== JSON.stringify(next ?? null)) this.writeCell(ctx, s, ref, next);
    });
    ctx.opResult = { range: rangeText(target) };
  }

  opFill(op, ctx) {
    const s = this.sheetAt(op);
    const src = boundsOf(op.source);
    const dst = boundsOf(op.target);
    const h = src[2] - src[0] + 1;
    const w = src[3] - src[1] + 1;
    // A vertical run of numbers continues its step; everything else repeats with moved formulas.
    // mode "copy" repeats a run of numbers too; mode "series" counts on from a single number by 1.
    const series = new Map();
    const mode = op.mode === 'copy' || op.mode === 'series' ? op.mode : 'auto';
    if (dst[1] === src[1] && dst[3] === src[3] && mode !== 'copy' && (h >= 2 || mode === 'series')) {
      for (let c = src[1]; c <= src[3]; c++) {
        const vals = [];
        for (let r = src[0]; r <= src[2]; r++) vals.push(this.model.cellAt(s, refText(r, c)));
        if (vals.every((x) => x && typeof x.v === 'number' && x.f === undefined)) {
          const step = vals.length >= 2 ? vals[vals.length - 1].v - vals[vals.length - 2].v : 1;
          series.set(c, { last: vals[vals.length - 1].v, step });
        }
      }
    }
    this.eachInRange(dst, (ref, r, c) => {
      if (within(src, r, c)) return;
      this.guardCell(s, ref);
      const fr = src[0] + ((((r - src[0]) % h) + h) % h);
      const fc = src[1] + ((((c - src[1]) % w) + w) % w);
      const from = this.model.cellAt(s, refText(fr, fc));
      let next = this.copiedCell(from, r - fr, c - fc, 'all');
      const sr = series.get(c);
      if (sr && r > src[2]) next = { ...(next ?? {}), v: sr.last + sr.step * (r - src[2]) };
      this.writeCell(ctx, s, ref, next ?? undefined);
    });
  }

  opSort(op, ctx) {
    const s = this.sheetAt(op);
    const b = boundsOf(op.range);
    const col = typeof op.column === 'string' && /^[A-Za-z]+$/.test(op.column) ? parseRef(`${op.column}1`)[1] : Number(op.column ?? b[1]);
    if (!(col >= b[1] && col <= b[3])) throw new Refusal('정렬 기준 열이 범위 밖에 있습니다.');
    const start = op.header ? b[0] + 1 : b[0];
    const rows = [];
    for (let r = start; r <= b[2]; r++) {
      const row = [];
      for (let c = b[1]; c <= b[3]; c++) row.push(this.model.cellAt(s, refText(r, c)));
      const key = this.model.cellAt(s, refText(r, col));
      const calc = key ? this.calcOf(s, r, col, key) : null;
      rows.push({ r, row, key: calc ? calc.v : null, kind: calc ? calc.k : 0 });
    }
    const dir = op.descending ? -1 : 1;
    const rank = (x) => (x.kind === 0 ? 9 : x.kind === 1 ? 0 : x.kind === 2 ? 1 : x.kind === 3 ? 2 : 3);
    const sorted = [...rows].sort((a, b2) => {
      const ra = rank(a);
      const rb = rank(b2);
      if (ra === 9 || rb === 9) return ra - rb;
      if (ra !== rb) return (ra - rb) * dir;
      if (a.kind === 1 || a.kind === 3) return (Number(a.key) - Number(b2.key)) * dir;
      return String(a.key).localeCompare(String(b2.key)) * dir || a.r - b2.r;
    });
    sorted.forEach((x, i) => {
      const r = start + i;
      x.row.forEach((cell, j) => {
        const ref = refText(r, b[1] + j);
        const next = cell ? (cell.f !== undefined ? { ...cell, f: moveFormula(cell.f, r - x.r, 0) } : cell) : undefined;
        if (this.model.cellAt(s, ref) !== next) this.writeCell(ctx, s, ref, next && clone(next));
      });
    });
  }

  /** Replaces text in literal text cells (and formula texts with `formulas`), within `range` or the sheet. */
  opReplace(op, ctx) {
    const s = this.sheetAt(op);
    const spec = op.spec ?? op;
    const query = String(spec.query ?? '');
    if (!query) throw new Refusal('찾을 내용을 입력하세요.');
    const replacement = String(spec.replacement ?? '');
    const b = spec.range ? boundsOf(spec.range) : null;
    const flags = spec.matchCase ? 'g' : 'gi';
    const pattern = new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), flags);
    let count = 0;
    for (const [ref, cell] of Object.entries(this.book.sheets[s].cells)) {
      const [r, c] = parseRef(ref);
      if (b && !within(b, r, c)) continue;
      const key = cell.f !== undefined ? (spec.formulas ? 'f' : null) : typeof cell.v === 'string' ? 'v' : null;
      if (!key) continue;
      const text = cell[key];
      const next = spec.whole ? (pattern.test(text) && text.replace(pattern, '') === '' ? replacement : text) : text.replace(pattern, () => replacement);
      pattern.lastIndex = 0;
      if (next === text) continue;
      this.guardCell(s, ref);
      if (key === 'f' && !this.engine.check(next, s).ok) throw new Refusal(MSG.formulaForm);
      const updated = { ...cell, [key]: next };
      delete updated.richText;
      this.writeCell(ctx, s, ref, updated);
      count++;
    }
    ctx.opResult = { replaced: count };
  }

  opFilter(op, ctx) {
    const s = this.sheetAt(op);
    const sheet = this.book.sheets[s];
    const spec = op.spec ?? {};
    const b = boundsOf(spec.range ?? sheet.autoFilter?.ref);
    const col = typeof spec.column === 'string' && /^[A-Za-z]+$/.test(spec.column) ? parseRef(`${spec.column}1`)[1] : Number(spec.column);
    if (!(col >= b[1] && col <= b[3])) throw new Refusal('필터 열이 범위 밖에 있습니다.');
    const columns = { ...(sheet.autoFilter?.ref === rangeText(b) ? sheet.autoFilter.columns ?? {} : {}) };
    if (Array.isArray(spec.values)) columns[col] = { values: spec.values.map(String) };
    else delete columns[col];
    this.setMeta(ctx, s, 'autoFilter', { ref: rangeText(b), columns });
    this.setMeta(ctx, s, 'filterState', this.computeFilter(s, b, columns));
  }

  computeFilter(s, b, columns) {
    const hiddenRows = [];
    for (let r = b[0] + 1; r <= b[2]; r++) {
      for (const [col, cond] of Object.entries(columns)) {
        const cell = this.model.cellAt(s, refText(r, Number(col)));
        const calc = cell ? this.calcOf(s, r, Number(col), cell) : null;
        const text = calc ? String(calc.display) : '';
        if (!cond.values.includes(text)) {
          hiddenRows.push(r);
          break;
        }
      }
    }
    return { hiddenRows };
  }

  opFilterClear(op, ctx) {
    const s = this.sheetAt(op);
    const sheet = this.book.sheets[s];
    if (!sheet.autoFilter) return;
    if (op.type === 'filter.remove') this.setMeta(ctx, s, 'autoFilter', undefined);
    else this.setMeta(ctx, s, 'autoFilter', { ...sheet.autoFilter, columns: {} });
    this.setMeta(ctx, s, 'filterState', { hiddenRows: [] });
  }

  opHyperlink(op, ctx) {
    const s = this.sheetAt(op);
    const p = parseRef(op.cell);
    if (!p) throw new Refusal(`잘못된 셀 주소입니다: ${op.cell}`);
    const ref = refText(p[0], p[1]);
    const links = { ...(this.book.sheets[s].hyperlinks ?? {}) };
    if (op.type === 'hyperlink.remove') delete links[ref];
    else {
      const target = String(op.target ?? '').trim();
      const internal = target.startsWith('#');
      if (!internal && !/^(https?:\/\/|mailto:|tel:)/i.test(target)) throw new Refusal('링크는 http(s), mailto, tel 주소나 문서 안의 위치만 쓸 수 있습니다.');
      links[ref] = { target, ...(op.tooltip ? { tooltip: String(op.tooltip) } : {}) };
    }
    this.setMeta(ctx, s, 'hyperlinks', links);
    ctx.focus = { sheet: this.book.sheets[s].id, range: ref };
  }

  opComment(op, ctx) {
    const s = this.sheetAt(op);
    const p = parseRef(op.cell);
    if (!p) throw new Refusal(`잘못된 셀 주소입니다: ${op.cell}`);
    const ref = refText(p[0], p[1]);
    const comments = { ...(this.book.sheets[s].comments ?? {}) };
    if (op.type === 'comment.remove' || op.type === 'comment.delete') delete comments[ref];
    else {
      const text = String(op.text ?? '');
      if (text.length > 32767) throw new Refusal('메모는 32,767자 이하로 입력하세요.');
      comments[ref] = { ...(comments[ref] ?? {}), text, author: op.author ?? comments[ref]?.author ?? '', changed: true };
    }
    this.setMeta(ctx, s, 'comments', comments);
    ctx.focus = { sheet: this.book.sheets[s].id, range: ref };
  }

  opConditional(op, ctx) {
    const s = this.sheetAt(op);
    const sheet = this.book.sheets[s];
    const list = [...(sheet.conditionalFormats ?? [])];
    if (op.type === 'conditionalFormat.clear') {
      this.setMeta(ctx, s, 'conditionalFormats', []);
      return;
    }
    if (op.type === 'conditionalFormat.remove') {
      const ids = new Set(op.ids ?? []);
      this.setMeta(ctx, s, 'conditionalFormats', list.filter((r) => !ids.has(r.id)));
      return;
    }
    const ranges = (Array.isArray(op.ranges) ? op.ranges : [op.ranges]).map((t) => rangeText(boundsOf(t)));
    const rule = { ...(op.rule ?? {}) };
    if (!CF_TYPES.has(rule.type)) throw new Refusal(`지원하지 않는 조건부 서식 규칙: ${rule.type}`);
    if (rule.type === 'cellIs' && !CF_OPERATORS.has(rule.operator)) throw new Refusal(`지원하지 않는 조건부 서식 연산자: ${rule.operator}`);
    if (rule.type === 'top10' && !(Number.isInteger(rule.rank) && rule.rank >= 1 && rule.rank <= 1000)) throw new Refusal('순위는 1부터 1000까지입니다.');
    const formulas = rule.type === 'expression' ? [rule.formula ?? rule.formulas?.[0]] : rule.type === 'cellIs' ? rule.formulas ?? [rule.formula] : [];
    for (const f of formulas) {
      const text = String(f ?? '');
      const body = text.startsWith('=') ? text.slice(1) : text;
      if (body.length < 1 || body.length > 255) throw new Refusal('규칙 수식은 1자부터 255자까지입니다.');
      if (!this.engine.check(body, s).ok) throw new Refusal(MSG.formulaForm);
    }
    const style = checkStyle({ ...(op.style ?? rule.style ?? {}) });
    for (const k of Object.keys(style)) if (!['bold', 'italic', 'strike', 'underline', 'color', 'fill'].includes(k)) throw new Refusal(MSG.style(k));
    if (style.underline && !['none', 'single', 'double'].includes(style.underline)) throw new Refusal(MSG.style('underline'));
    delete rule.style;
    const id = `cf_${Date.now().toString(36)}_${++this.serial}`;
    list.push({ id, ranges, rule, style, authored: true });
    this.setMeta(ctx, s, 'conditionalFormats', list);
    ctx.opResult = { id };
  }

  // --- reading -------------------------------------------------------------------------------

  readRange({ sheet, bounds, limit = 2000 }) {
    const s = this.model.sheetPos(sheet ?? 0);
    if (s < 0) throw new Refusal('시트를 찾을 수 없습니다.');
    const max = Math.min(Math.max(1, Number(limit) || 2000), 200000);
    const b = Array.isArray(bounds) ? bounds.map(Number) : null;
    const sh = this.book.sheets[s];
    const cells = {};
    let count = 0;
    const take = (ref, out) => {
      if (!out || count >= max) return;
      cells[ref] = out;
      count++;
    };
    for (const [ref, cell] of Object.entries(sh.cells)) {
      const [r, c] = parseRef(ref);
      if (b && !within(b, r, c)) continue;
      take(ref, this.cellOut(s, ref, cell));
    }
    for (const ref of this.spillCells(s).keys()) {
      if (sh.cells[ref]) continue;
      const [r, c] = parseRef(ref);
      if (b && !within(b, r, c)) continue;
      take(ref, this.cellOut(s, ref, null));
    }
    return { revision: this.revision, sheet: sh.id, cells, count };
  }

  validationAt({ sheet, cell }) {
    const s = this.model.sheetPos(sheet ?? 0);
    const p = parseRef(cell);
    if (s < 0 || !p) throw new Refusal('셀을 찾을 수 없습니다.');
    const out = [];
    for (const rule of this.book.sheets[s].validations ?? []) {
      const ranges = (rule.ranges ?? String(rule.sqref ?? '').split(/\s+/)).map((t) => parseRange(t)).filter(Boolean);
      if (!ranges.some((b) => within(b, p[0], p[1]))) continue;
      const copy = clone(rule);
      if (rule.type === 'list' && !rule.unsupported) copy.items = this.listItems(s, String(rule.formula1 ?? ''));
      out.push(copy);
    }
    return out;
  }

  listItems(s, formula) {
    const f = formula.startsWith('=') ? formula.slice(1) : formula;
    if (/^".*"$/s.test(f)) return f.slice(1, -1).replace(/""/g, '"').split(',').map((x) => x.trim());
    const b = parseRange(f.replace(/\$/g, ''));
    if (!b) return [];
    const items = [];
    this.eachInRange(b, (ref, r, c) => {
      const cell = this.model.cellAt(s, ref);
      const calc = cell ? this.calcOf(s, r, c, cell) : null;
      if (calc && calc.display !== '' && items.length < 1000) items.push(String(calc.display));
    });
    return items;
  }

  find(spec) {
    const query = String(spec.query ?? spec.text ?? '');
    if (!query) return [];
    const matchCase = !!spec.matchCase;
    const norm = (t) => (matchCase ? t : t.toLowerCase());
    const q = norm(query);
    const out = [];
    this.book.sheets.forEach((sheet, s) => {
      if (spec.sheet !== undefined && spec.sheet !== null && this.model.sheetPos(spec.sheet) !== s) return;
      const refs = Object.keys(sheet.cells).sort((a, b) => {
        const pa = parseRef(a);
        const pb = parseRef(b);
        return pa[0] - pb[0] || pa[1] - pb[1];
      });
      for (const ref of refs) {
        if (out.length >= 1000) return;
        const cell = sheet.cells[ref];
        const [r, c] = parseRef(ref);
        const text = spec.formulas && cell.f !== undefined ? cell.f : String(this.calcOf(s, r, c, cell)?.display ?? '');
        const t = norm(text);
        if (spec.whole ? t === q : t.includes(q)) out.push({ sheet: sheet.id, cell: ref, text });
      }
    });
    return out;
  }

  raiseLimits({ cellLimit, sheetLimit }) {
    const ok = (v, min) => v === Infinity || (Number.isInteger(v) && v >= min);
    if (ok(cellLimit, DEFAULT_CELLS) && cellLimit > this.cellLimit) {
      this.cellLimit = cellLimit;
      this.book.cellLimit = cellLimit;
      this.engine.cellAllowance = cellLimit;
    }
    if (ok(sheetLimit, DEFAULT_SHEETS) && sheetLimit > this.sheetLimit) this.sheetLimit = sheetLimit;
    return { cellLimit: this.cellLimit, sheetLimit: this.sheetLimit };
  }

  async recoverySave({ time, original = null, displayName = '' }) {
    await writeRecovery(this.indexedDB, {
      schema: 1,
      time: Number.isFinite(time) ? time : Date.now(),
      workbook: this.book,
      original: original ?? null,
      displayName: String(displayName ?? ''),
    });
    return { saved: true, revision: this.revision };
  }
}

function colLetters(n) {
  return refText(1, n).replace(/\d+$/, '');
}
