// Tables and pivot tables when rows or columns are put in or taken out: a table moves with its cells
// and grows or shrinks with rows inside it; a pivot table's output moves whole; a pivot's source range
// follows its cells as a formula's range does. Edits that would change a table's columns, take its
// header row or its last data row, or cut through a pivot table's output cannot keep the file's parts
// sound and are refused before anything changes.
import { parseRange, shiftRange } from './refs.js';

export const MSG = {
  tableColumns: (name) => `표(${name}) 안에서는 열을 삽입하거나 삭제할 수 없습니다. 표의 열 구성이 바뀌어 원본을 보존할 수 없습니다.`,
  tableHeader: (name) => `표(${name})의 머리글 행이나 마지막 데이터 행은 삭제할 수 없습니다.`,
  pivotOutput: (name) => `피벗 테이블(${name})의 결과 범위를 가로지르는 행·열은 삽입하거나 삭제할 수 없습니다.`,
  pivotSource: (name) => `피벗 테이블(${name})의 원본 범위 전체를 삭제할 수 없습니다.`,
};

const span = (b, axis) => (axis === 'row' ? [b[0], b[2]] : [b[1], b[3]]);

/** A table's range after the move, or throws the reason it cannot move. */
function tableRef(t, rule, refuse) {
  const b = parseRange(t.ref);
  if (!b) return t.ref;
  const [lo, hi] = span(b, rule.axis);
  const end = rule.index + rule.count - 1;
  if (rule.axis === 'column') {
    const inside = rule.mode === 'insert' ? rule.index > lo && rule.index <= hi : rule.index <= hi && end >= lo;
    if (inside) refuse(MSG.tableColumns(t.name));
  } else if (rule.mode === 'delete' && rule.index <= hi && end >= lo) {
    // The header row and at least one data row (and the totals row, when there is one) must stay.
    const first = t.header !== false ? lo + 1 : lo;
    const last = t.totals ? hi - 1 : hi;
    const kept = last - first + 1 - Math.max(0, Math.min(end, last) - Math.max(rule.index, first) + 1);
    if ((t.header !== false && rule.index <= lo) || (t.totals && end >= hi) || kept < 1) refuse(MSG.tableHeader(t.name));
  }
  return shiftRange(t.ref, rule);
}

/** A pivot output's range after the move: it moves whole or not at all. */
function pivotOutput(p, rule, refuse) {
  const b = parseRange(p.output);
  if (!b) return p.output;
  const [lo, hi] = span(b, rule.axis);
  const end = rule.index + rule.count - 1;
  const cuts = rule.mode === 'insert' ? rule.index > lo && rule.index <= hi : rule.index <= hi && end >= lo;
  if (cuts) refuse(MSG.pivotOutput(p.name));
  return shiftRange(p.output, rule);
}

/**
 * Moves the tables and pivot outputs of `sheet` and the pivot sources on any sheet of `book` that
 * read `sheet`, for one rule {axis, index, count, mode}. Answers the ids of the sheets whose objects
 * changed; `refuse(message)` throws.
 */
export function moveTablesAndPivots(book, sheet, rule, refuse) {
  const changed = new Set();
  const tables = (sheet.tables ?? []).map((t) => {
    const ref = tableRef(t, rule, refuse);
    return ref === t.ref ? t : { ...t, ref };
  });
  const plans = book.sheets.map((other) => (other.pivots ?? []).map((p) => {
    const next = { ...p };
    if (other === sheet) next.output = pivotOutput(p, rule, refuse);
    if (p.source?.ref && p.source.sheet === sheet.name) {
      const ref = shiftRange(p.source.ref, rule);
      if (!ref) refuse(MSG.pivotSource(p.name));
      next.source = { ...p.source, ref };
    }
    return next;
  }));
  // Nothing is written until every object was found movable.
  if (tables.some((t, i) => t !== sheet.tables[i])) {
    sheet.tables = tables;
    changed.add(sheet.id);
  }
  book.sheets.forEach((other, i) => {
    const next = plans[i];
    if (next.some((p, k) => p.output !== other.pivots[k].output || p.source?.ref !== other.pivots[k].source?.ref)) {
      other.pivots = next;
      changed.add(other.id);
    }
  });
  return changed;
}
