// Commands as transactions: checks, recalculation, rollback, and the undo and redo history. Methods of the
// document (`this` is the SpreadDocument).
import { parseRef, rangeText } from './refs.js';
import { CELL_OPS, clone, FORMAT_ONLY, MAX_OPS, MAX_UNDO, MSG, Refusal, VIEW_OPS } from './rules.js';

export const historyOps = {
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
  },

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
  },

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
  },

  push(entry) {
    this.undoStack.push(entry);
    if (this.undoStack.length > MAX_UNDO) this.undoStack.shift();
  },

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
  },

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
  },

  replaceBook(book) {
    const keep = this.book;
    for (const k of Object.keys(keep)) delete keep[k];
    Object.assign(keep, clone(book));
    this.model.reindex();
  },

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
  },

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
  },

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
  },
};
