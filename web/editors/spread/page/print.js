// What printing shows: the used range of the sheet as a plain table (the grid draws only the
// visible window, so it cannot be printed as it is).
import { cellText } from './grid.js';
import { parseCell, refOf, usedExtent } from './refs.js';
import { DEFAULT_COL_PX, sizeMap } from './sizes.js';

const MAX_PRINT_CELLS = 200_000;

export function renderPrintArea(doc, host, sheet) {
  const ext = usedExtent(sheet.cells);
  if (ext.rows === 0) return;
  let range = { r0: 1, c0: 1, r1: ext.rows, c1: ext.cols };
  const area = sheet.printLayout?.range;
  if (typeof area === 'string') {
    const [a, b] = area.replace(/\$/g, '').split(':');
    const p = parseCell(a);
    const q = parseCell(b ?? a);
    if (p && q) range = { r0: p.row, c0: p.col, r1: q.row, c1: q.col };
  }
  if ((range.r1 - range.r0 + 1) * (range.c1 - range.c0 + 1) > MAX_PRINT_CELLS) {
    range.r1 = range.r0 + Math.floor(MAX_PRINT_CELLS / (range.c1 - range.c0 + 1)) - 1;
  }
  const widths = sizeMap(sheet.widths);
  const table = doc.createElement('table');
  table.className = 'tv-print-table';
  const colgroup = doc.createElement('colgroup');
  for (let c = range.c0; c <= range.c1; c++) {
    const col = doc.createElement('col');
    const w = widths.get(c) ?? DEFAULT_COL_PX;
    col.style.width = `${w}px`;
    colgroup.append(col);
  }
  table.append(colgroup);
  const tbody = doc.createElement('tbody');
  for (let r = range.r0; r <= range.r1; r++) {
    const tr = doc.createElement('tr');
    for (let c = range.c0; c <= range.c1; c++) {
      const td = doc.createElement('td');
      const cell = sheet.cells?.[refOf(r, c)];
      td.textContent = cellText(cell);
      if (cell && (cell.calc?.k === 1 || typeof cell.v === 'number')) td.className = 'tv-num';
      if (cell?.bold) td.style.fontWeight = '700';
      if (cell?.italic) td.style.fontStyle = 'italic';
      tr.append(td);
    }
    tbody.append(tr);
  }
  table.append(tbody);
  host.append(table);
}

