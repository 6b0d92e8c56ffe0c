// Sheet operations: new sheets, rows and columns put in or taken out, sheet management, sizes,
// visibility, view, print page, composed sheets and layout batches. Methods of the document (`this`
// is the SpreadDocument).
import { renameSheetRefs, shiftFormula } from '../formula-refs.js';
import { MAX_COLS, MAX_ROWS, parseRange, parseRef, refText, shiftRange, shiftRef } from '../refs.js';
import { boxOf, shiftFrame } from '../anchors.js';
import { moveTablesAndPivots } from '../object-moves.js';
import { checkPrintLayout, checkSheetName, clone, colLetters, LAYOUT_OPS, MAX_OPS, MSG, Refusal } from '../rules.js';

/**
 * The `range` or `seriesRefs` of a chart made in the editor (on sheet `own`) after a move of rows or
 * columns of `moved`, as members to change; null when they stay. A table whose rows all went is
 * dropped, and the chart keeps the series it has.
 */
function editorChartSource(chart, own, moved, rule) {
  const on = (key) => (key === undefined || key === null ? own === moved : key === moved.id || key === moved.name);
  if (typeof chart.range === 'string' && on(chart.sourceSheet ?? own.id)) {
    const range = shiftRange(chart.range, rule);
    if (range === chart.range) return null;
    return range ? { range } : { range: undefined, sourceSheet: undefined };
  }
  if (!Array.isArray(chart.seriesRefs)) return null;
  let changed = false;
  const move = (x) => {
    if (!x || typeof x.range !== 'string' || !on(x.sheet)) return x;
    const was = x.range.replace(/\$/g, '');
    const range = shiftRange(was, rule);
    if (range === was) return x;
    changed = true;
    return range ? { ...x, range } : { literal: [] };
  };
  const seriesRefs = chart.seriesRefs.map((x) => ({ ...x, values: move(x.values), ...(x.categories ? { categories: move(x.categories) } : {}), ...(x.name ? { name: move(x.name) } : {}) }));
  return changed ? { seriesRefs } : null;
}

export const sheetOps = {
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
  },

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
    if (sheet.charts?.length) sheet.charts = sheet.charts.map(follow);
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
        // The table or ranges a chart made here was built from move too: a later change or copy of
        // the chart builds its series from them again.
        const table = editorChartSource(c, other, sheet, rule);
        if (!table && series.every((x, i) => ['valuesRef', 'categoriesRef', 'nameRef'].every((k) => x[k] === c.series[i][k]))) return c;
        moved = true;
        return { ...c, ...table, series };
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
  },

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
  },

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
  },

  opVisibility(op, ctx) {
    const s = this.sheetAt(op);
    if (!['visible', 'hidden', 'veryHidden'].includes(op.state)) throw new Refusal('시트 표시 상태가 올바르지 않습니다.');
    if (op.state !== 'visible' && !this.book.sheets.some((x, i) => i !== s && (x.state ?? 'visible') === 'visible')) {
      throw new Refusal('표시되는 시트가 하나는 있어야 합니다.');
    }
    this.setMeta(ctx, s, 'state', op.state);
  },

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
  },

  /**
   * The sheet's print page: {range (print area), titleRows ("1:2", repeated on every page), paper,
   * orientation, marginsMm, fitToWidth and fitToHeight (pages; 0 leaves that direction free),
   * horizontalCentered}; null removes it.
   */
  opPrintLayout(op, ctx) {
    const s = this.sheetAt(op);
    this.setMeta(ctx, s, 'printLayout', op.layout === null ? undefined : checkPrintLayout(op.layout));
  },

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
  },

  /** Layout items of one sheet (merges, formats, borders, sizes, view) as one transaction. */
  opLayoutBatch(op, ctx) {
    const s = this.sheetAt(op);
    const items = op.items;
    if (!Array.isArray(items) || items.length < 1 || items.length > 256) throw new Refusal(MSG.layoutItems);
    for (const item of items) {
      if (!LAYOUT_OPS.has(item?.type)) throw new Refusal(MSG.unsupportedOp(String(item?.type ?? '?')));
      this.applyOp({ ...item, sheet: this.book.sheets[s].id }, ctx);
    }
  },
};
