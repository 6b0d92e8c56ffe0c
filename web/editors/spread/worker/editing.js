// What every operation shares: the sheet it names, cell and property writes recorded for undo, the guards,
// and the dispatch to the operation families. Methods of the document (`this` is the SpreadDocument).
import { parseRange, parseRef } from './refs.js';
import { clone, MSG, Refusal, within } from './rules.js';

export const editingOps = {
  sheetAt(op) {
    const s = this.model.sheetPos(op.sheet ?? this.book.activeSheet ?? 0);
    if (s < 0) throw new Refusal('시트를 찾을 수 없습니다.');
    return s;
  },

  writeCell(ctx, s, ref, cell) {
    const sheet = this.book.sheets[s];
    const before = sheet.cells[ref];
    const after = cell && Object.keys(cell).length > 0 ? cell : undefined;
    this.model.setCell(s, ref, after);
    ctx.patches.push({ sheet: sheet.id, ref, before: clone(before), after: clone(after) });
    const [r, c] = parseRef(ref);
    ctx.changes.push({ sheet: s, row: r, col: c });
  },

  /** Sheet property change recorded for undo: {sheet, key, before, after}. */
  setMeta(ctx, s, key, value) {
    const sheet = this.book.sheets[s];
    ctx.metaList ??= [];
    const m = { sheet: sheet.id, key, before: clone(sheet[key]), after: clone(value) };
    ctx.metaList.push(m);
    this.applyMeta(m, false);
    ctx.metaChanged.add(sheet.id);
  },

  applyMeta(m, isUndo) {
    const s = this.model.sheetPos(m.sheet);
    const sheet = this.book.sheets[s];
    const v = isUndo ? m.before : m.after;
    if (v === undefined) delete sheet[m.key];
    else sheet[m.key] = clone(v);
    if (m.key === 'merges') this.model.reindexSheet(s);
  },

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
  },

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
  },
};
