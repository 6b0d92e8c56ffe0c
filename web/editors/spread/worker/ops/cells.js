// Cell edits: values, rich text, formats and merges. Methods of the document (`this` is the SpreadDocument).
import { parseInput } from '../input.js';
import { isBlankCell } from '../model.js';
import { parseRange, parseRef, rangeText, refText } from '../refs.js';
import { boundsOf, checkStyle, MSG, overlaps, Refusal, STYLE_KEYS, within } from '../rules.js';

export const cellOps = {
  // The sheet, the cell's address and its current content for an edit of one cell, refused when the
  // address is not one or the cell may not be written.
  targetCell(op) {
    const s = this.sheetAt(op);
    const p = parseRef(op.cell);
    if (!p) throw new Refusal(`잘못된 셀 주소입니다: ${op.cell}`);
    const ref = refText(p[0], p[1]);
    this.guardCell(s, ref);
    return { s, ref, current: this.model.cellAt(s, ref) };
  },

  opSet(op, ctx) {
    const { s, ref, current } = this.targetCell(op);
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
  },

  opRichText(op, ctx) {
    const { s, ref, current } = this.targetCell(op);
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
  },

  eachInRange(b, fn) {
    const area = (b[2] - b[0] + 1) * (b[3] - b[1] + 1);
    if (this.cellLimit !== Infinity && area > this.cellLimit * 4) {
      throw new Refusal(MSG.editCells(area, this.cellLimit), 'CELL_LIMIT', { count: area, limit: this.cellLimit });
    }
    for (let r = b[0]; r <= b[2]; r++) for (let c = b[1]; c <= b[3]; c++) fn(refText(r, c), r, c);
  },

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
  },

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
  },
};
