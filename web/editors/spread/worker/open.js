// Opening a workbook: the checks, the model, the formula engine and the first calculation. Methods of the
// document (`this` is the SpreadDocument).
import { FormulaEngine } from '../../../../engines/formula/js/index.js';
import { readWorkbook } from '../formats/xlsx-read.js';
import { displayValue } from './input.js';
import { isBlankCell, stripComputed, WorkbookModel } from './model.js';
import { parseRange, parseRef, refText } from './refs.js';
import { DEFAULT_CELLS, DEFAULT_SHEETS, formulaShape, MSG, Refusal, watchResults, within } from './rules.js';

// The cells of a workbook the page read from a package and sent without them: read again here from
// the same bytes by the same reader, sheet by sheet.
async function cellsOfPackage(book, { name, bytes }) {
  let read;
  try {
    read = (await readWorkbook({ name, bytes })).workbook;
  } catch (err) {
    read = { sheets: [], error: err };
  }
  // The page then sends the cells it read itself.
  if (read.sheets.length !== book.sheets.length) throw Object.assign(new Error(String(read.error?.message ?? 'sheets differ')), { code: 'CELLS_UNREAD' });
  book.sheets.forEach((sheet, i) => {
    sheet.cells = read.sheets[i].cells;
  });
}

export const openOps = {
  async init({ wasm, workbook, cellsFrom = null, viewer = false, cellLimit, sheetLimit, lean = false }) {
    if (cellsFrom && Array.isArray(workbook?.sheets)) await cellsOfPackage(workbook, cellsFrom);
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
    return this.fullState({ lean });
  },
};
