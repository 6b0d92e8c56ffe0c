// ODS/OTS import: values, local formulas and merges of every sheet, bounded before expansion, with the
// sheet's pictures and its page header and footer.
import { ODF_TYPES, archive } from './archive.js';
import { odfFormula } from './formula.js';
import { pageFurniture, picturesOf } from './ods-page.js';
import { stem } from './text.js';
import { NS, attr, odfText, xml } from './xml.js';

const MAX_SHEETS = 100;
const MAX_ROWS = 1_048_576;
const MAX_COLS = 16_384;
const MAX_CELLS = 160_000;
const MAX_CHARS = 32 * 1024 * 1024;
const OFFICE = NS.office;
const WARNING = 'ODS/OTS content conversion: values, local formulas and merges. Styles, charts, objects and print layout require review. Original source retained in package.';

export function columnName(index) {
  let s = '';
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

const ref = (row, col) => `${columnName(col)}${row + 1}`;

function repeat(el, name, max) {
  const raw = attr(el, NS.table, name);
  if (raw === null) return 1;
  const n = Number(raw);
  if (!/^\d+$/.test(raw) || n < 1 || n > max) throw new Error('OpenDocument repetition exceeds bounds');
  return n;
}

function span(el, name) {
  const raw = attr(el, NS.table, name);
  if (raw === null) return 1;
  const n = Number(raw);
  if (!/^\d+$/.test(raw) || n < 1) throw new Error('Invalid ODF merge');
  return n;
}

function cellValue(cell, skipped) {
  const formula = attr(cell, NS.table, 'formula');
  const type = attr(cell, OFFICE, 'value-type');
  const number = () => {
    const v = Number(attr(cell, OFFICE, 'value'));
    if (attr(cell, OFFICE, 'value') === null || !Number.isFinite(v)) throw new Error('Invalid ODF numeric value');
    return v;
  };
  if (formula !== null) {
    const saved = plainValue(cell, type, number);
    let f;
    try {
      f = odfFormula(formula);
    } catch (err) {
      // A formula the editor cannot take (another file, a 3-D range…) keeps its saved result;
      // the original file stays inside the package.
      skipped.push(err.message);
      return saved;
    }
    const out = { f };
    if (saved && typeof saved.v === 'number') out.cached = saved.v;
    return out;
  }
  return plainValue(cell, type, number);
}

function plainValue(cell, type, number) {
  if (type === 'float' || type === 'currency' || type === 'percentage') return { v: number() };
  if (type === 'boolean') {
    const b = attr(cell, OFFICE, 'boolean-value');
    if (b === 'true' || b === '1') return { v: true };
    if (b === 'false' || b === '0') return { v: false };
    throw new Error('Invalid ODF boolean');
  }
  if (type === 'date') return { v: attr(cell, OFFICE, 'date-value') ?? '' };
  if (type === 'time') return { v: attr(cell, OFFICE, 'time-value') ?? '' };
  const s = attr(cell, OFFICE, 'string-value');
  const paragraphs = [...cell.childNodes].filter((c) => c.nodeType === 1 && c.namespaceURI === NS.text && c.localName === 'p');
  const text = s ?? paragraphs.map((p) => odfText(p)).join('\n');
  return text === '' && type === null ? null : { v: text };
}

// The rows of a table in order, through header rows, row groups and row sets.
function* rowsOf(node) {
  for (const c of node.children) {
    if (c.namespaceURI !== NS.table) continue;
    if (c.localName === 'table-row') yield c;
    else if (c.localName === 'table-header-rows' || c.localName === 'table-rows' || c.localName === 'table-row-group') yield* rowsOf(c);
  }
}

/** Converts an ODS/OTS file under an `xlsx` loading session. */
export async function spreadsheetImport(file, session) {
  const bytes = await session.read(file);
  const name = file?.name ?? session.name ?? 'workbook.ods';
  const parts = await archive(bytes, session, ODF_TYPES.spreadsheet);
  const doc = xml(parts.get('content.xml'));
  const body = doc.getElementsByTagNameNS(OFFICE, 'spreadsheet')[0];
  if (!body) throw new Error('Missing spreadsheet body');
  const tables = [...body.children].filter((c) => c.namespaceURI === NS.table && c.localName === 'table');
  if (tables.length > MAX_SHEETS) throw new Error('ODF sheet conversion exceeds 100 sheets');

  let populated = 0;
  let chars = 0;
  const skipped = [];
  let last = performance.now();
  const sheets = [];
  const furniture = pageFurniture(parts, doc, tables);
  for (const [t, table] of tables.entries()) {
    const cells = {};
    const merges = [];
    const pictures = picturesOf(parts);
    let row = 0;
    for (const tr of rowsOf(table)) {
      const rowRepeat = repeat(tr, 'number-rows-repeated', MAX_ROWS);
      if (row + rowRepeat > MAX_ROWS) throw new Error('OpenDocument sheet bounds exceeded');
      let col = 0;
      const rowCells = [];
      for (const tc of tr.children) {
        if (tc.namespaceURI !== NS.table || (tc.localName !== 'table-cell' && tc.localName !== 'covered-table-cell')) continue;
        const colRepeat = repeat(tc, 'number-columns-repeated', MAX_COLS);
        if (col + colRepeat > MAX_COLS) throw new Error('OpenDocument sheet bounds exceeded');
        const value = tc.localName === 'table-cell' ? cellValue(tc, skipped) : null;
        pictures.cell(tc, ref(row, col));
        if (value) {
          populated += colRepeat * rowRepeat;
          if (populated > MAX_CELLS) throw new Error('ODF conversion exceeds 160,000 populated cells');
          chars += (typeof value.v === 'string' ? value.v.length : 0) * colRepeat * rowRepeat;
          if (chars > MAX_CHARS) throw new Error('ODF text expansion exceeds 32 MiB');
          rowCells.push([col, colRepeat, value]);
        }
        const cs = tc.localName === 'table-cell' ? span(tc, 'number-columns-spanned') : 1;
        const rs = tc.localName === 'table-cell' ? span(tc, 'number-rows-spanned') : 1;
        if (cs > 1 || rs > 1) {
          if (colRepeat > 1 || rowRepeat > 1) throw new Error('Repeated merged ODF cells require explicit conversion');
          if (col + cs > MAX_COLS || row + rs > MAX_ROWS) throw new Error('Invalid ODF merge');
          merges.push(`${ref(row, col)}:${ref(row + rs - 1, col + cs - 1)}`);
        }
        col += colRepeat;
      }
      for (let r = 0; r < rowRepeat && rowCells.length > 0; r++) {
        for (const [c0, n, value] of rowCells) for (let c = 0; c < n; c++) cells[ref(row + r, c0 + c)] = { ...value };
      }
      row += rowRepeat;
      if (performance.now() - last > 16) {
        await session.checkpoint('Converting OpenDocument rows');
        last = performance.now();
      }
    }
    pictures.page(table);
    const sheet = { id: `s${t + 1}`, name: attr(table, NS.table, 'name') || `Sheet${t + 1}`, cells, merges };
    if (pictures.list.length) sheet.images = pictures.list;
    if (furniture.has(table)) sheet.printLayout = furniture.get(table);
    sheets.push(sheet);
  }
  await session.check('cells', populated);
  if (sheets.length === 0) throw new Error('No ODF sheets');
  const warnings = [WARNING];
  if (skipped.length) warnings.push(`${skipped.length} formula(s) kept as their saved values: ${[...new Set(skipped)].join('; ')}`);
  return { bytes, workbook: { name: `${stem(name)}-converted.xlsx`, sheets, readOnly: false, warnings } };
}
