// What the worker answers: computed cells, full states, outlines and patches. Methods of the document
// (`this` is the SpreadDocument).
import { keyCol, keyRow, keySheet } from '../../../../engines/formula/js/deps.js';
import { displayValue, formatCode } from './input.js';
import { parseRange, parseRef, refText, shiftRef } from './refs.js';
import { clone, kindOfValue, sigError, within } from './rules.js';

export const answerOps = {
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
  },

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
  },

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
  },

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
  },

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
  },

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
  },

  stateId() {
    return this.undoStack.length === 0 ? 0 : this.undoStack[this.undoStack.length - 1].stateId;
  },

  stateFields() {
    return {
      revision: this.revision,
      canUndo: this.canStep(this.undoStack),
      canRedo: this.canStep(this.redoStack),
      stateId: this.stateId(),
      stats: this.stats(),
    };
  },

  canStep(stack) {
    if (stack.length === 0) return false;
    return !this.book.readOnly || !!stack[stack.length - 1].view;
  },

  sheetMeta(sheet) {
    const meta = {};
    for (const [k, v] of Object.entries(sheet)) if (k !== 'cells') meta[k] = v;
    return clone(meta);
  },

  bookMeta() {
    const meta = {};
    for (const [k, v] of Object.entries(this.book)) if (k !== 'sheets') meta[k] = v;
    return clone(meta);
  },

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
  },

  outline() {
    const sheets = this.book.sheets.map((sheet) => this.sheetMeta(sheet));
    return { ...this.bookMeta(), sheets, ...this.stateFields() };
  },

  filterStateOf(sheet) {
    return sheet.filterState ?? { hiddenRows: [] };
  },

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
  },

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
  },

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
  },

  sheetState(sheet, s) {
    const cells = {};
    for (const [ref, cell] of Object.entries(sheet.cells)) cells[ref] = this.cellOut(s, ref, cell);
    for (const ref of this.spillCells(s).keys()) if (!sheet.cells[ref]) cells[ref] = this.cellOut(s, ref, null);
    return { ...this.sheetMeta(sheet), cells, filterState: this.filterStateOf(sheet) };
  },
};
