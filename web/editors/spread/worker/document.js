// The document worker's core: one workbook, its transactions, undo history, recalculation and the
// answers (full states and patches). Free of worker globals so that it runs in tests as it is.
import { FormulaEngine } from '../../../../engines/formula/js/index.js';
import { keyCol, keyRow, keySheet } from '../../../../engines/formula/js/deps.js';
import { displayValue, formatCode } from './input.js';
import { isBlankCell, stripComputed, WorkbookModel } from './model.js';
import { moveFormula } from './formula-refs.js';
import { parseRange, parseRef, rangeText, refText, shiftRef } from './refs.js';
import { writeRecovery } from './recovery.js';
import { CELL_OPS, clone, DEFAULT_CELLS, DEFAULT_SHEETS, FORMAT_ONLY, formulaShape, kindOfValue, MAX_OPS, MAX_UNDO, MSG, Refusal, sigError, VIEW_OPS, watchResults, within } from './rules.js';
import { cellOps } from './ops/cells.js';
import { sheetOps } from './ops/sheets.js';
import { drawingOps } from './ops/drawings.js';
import { rangeOps } from './ops/ranges.js';
import { filterOps } from './ops/filters.js';
import { noteOps } from './ops/notes.js';

export { MAX_OPS, MAX_UNDO, DEFAULT_CELLS, DEFAULT_SHEETS, MSG, checkStyle, checkSheetName } from './rules.js';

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

  async init({ wasm, workbook, viewer = false, cellLimit, sheetLimit, lean = false }) {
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

  /**
   * The whole state. `lean` (an init answer to a page that holds the cells it sent) leaves out value
   * cells that show as stored: the page keeps its own and draws them from their value and format.
   * Sheets so answered carry `leanCells`.
   */
  fullState({ lean = false } = {}) {
    const sheets = this.book.sheets.map((sheet, s) => {
      const cells = {};
      const bare = lean && !sheet.conditionalFormats?.length;
      for (const [ref, cell] of Object.entries(sheet.cells)) {
        if (bare && cell.f === undefined) continue;
        cells[ref] = this.cellOut(s, ref, cell);
      }
      for (const ref of this.spillCells(s).keys()) {
        if (!sheet.cells[ref]) {
          const out = this.cellOut(s, ref, null);
          if (out) cells[ref] = out;
        }
      }
      const out = { ...this.sheetMeta(sheet), cells };
      if (bare) out.leanCells = true;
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

// The operation families live in their own files.
Object.assign(SpreadDocument.prototype, cellOps, sheetOps, drawingOps, rangeOps, filterOps, noteOps);
