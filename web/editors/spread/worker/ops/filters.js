// Filters. Methods of the document (`this` is the SpreadDocument).
import { parseRef, rangeText, refText } from '../refs.js';
import { boundsOf, Refusal } from '../rules.js';

export const filterOps = {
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
  },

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
  },

  opFilterClear(op, ctx) {
    const s = this.sheetAt(op);
    const sheet = this.book.sheets[s];
    if (!sheet.autoFilter) return;
    if (op.type === 'filter.remove') this.setMeta(ctx, s, 'autoFilter', undefined);
    else this.setMeta(ctx, s, 'autoFilter', { ...sheet.autoFilter, columns: {} });
    this.setMeta(ctx, s, 'filterState', { hiddenRows: [] });
  },
};
