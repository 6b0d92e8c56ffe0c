// CSV and TSV: decoded by the kit's text decoder; read as literal text; saved back as the file
// came (encoding, mark, line ends) while the workbook is one sheet; exported as the displayed
// texts of the active sheet.
import { decodeText, detectEol, encodeText, EOL } from '../../../kit/text/decoding.js';
import { refText } from '../worker/refs.js';

export const LIMITS = Object.freeze({ chars: 64 * 1024 * 1024, fields: 160000, cols: 16384, rows: 1048576, exportCells: 160000 });
export const WARNING = 'CSV/TSV imported as literal text. Save keeps the file\'s own text form while the workbook has one sheet, else writes XLSX.';

/** Text of delimited bytes (kit decoder: marks, strict UTF-8, then the legacy guess), mark dropped. */
export function decodeDelimited(bytes) {
  return decodeText(bytes).text;
}

/** RFC 4180 records: an array of rows, each an array of fields. */
export function parseDelimited(text, delimiter = ',') {
  if (text.length > LIMITS.chars) throw new Error('CSV/TSV text exceeds 64 MiB');
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  let afterQuote = false;
  let fields = 0;
  let i = 0;
  const n = text.length;
  const endField = () => {
    row.push(field);
    field = '';
    afterQuote = false;
    if (++fields > LIMITS.fields) throw new Error('CSV/TSV exceeds 160,000 fields');
    if (row.length > LIMITS.cols) throw new Error('CSV/TSV exceeds 16,384 columns');
  };
  const endRow = () => {
    endField();
    rows.push(row);
    row = [];
    if (rows.length > LIMITS.rows) throw new Error('CSV/TSV exceeds 1,048,576 rows');
  };
  while (i < n) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i += 2;
          continue;
        }
        quoted = false;
        afterQuote = true;
        i++;
        continue;
      }
      field += ch;
      i++;
      continue;
    }
    if (ch === delimiter) {
      endField();
      i++;
    } else if (ch === '\r' || ch === '\n') {
      endRow();
      i += ch === '\r' && text[i + 1] === '\n' ? 2 : 1;
    } else if (afterQuote) {
      throw new Error('Unexpected characters after closing quote');
    } else if (ch === '"') {
      if (field !== '') throw new Error('Unexpected quote in unquoted field');
      quoted = true;
      i++;
    } else {
      field += ch;
      i++;
    }
  }
  if (quoted) throw new Error('Unterminated quoted field');
  if (field !== '' || row.length > 0 || afterQuote) endRow();
  return rows;
}

const extOf = (name) => (/\.([^.]+)$/.exec(String(name ?? ''))?.[1] ?? '').toLowerCase();
const stemOf = (name) => String(name ?? '').replace(/\.[^.]+$/, '');

async function bytesOf(file, session) {
  if (file instanceof Uint8Array) return file;
  if (session?.read) return new Uint8Array(await session.read(file));
  // Blob.bytes() is a method on newer platforms: only a plain record's `bytes` is data.
  if (file?.bytes instanceof Uint8Array) return file.bytes;
  return new Uint8Array(await file.arrayBuffer());
}

/**
 * Reads a CSV or TSV file as a one-sheet workbook of literal texts. The source record keeps what
 * saving back needs: the delimiter, the encoding and mark, and the record separator.
 */
export async function readDelimitedWorkbook(file, session = null) {
  const name = file?.name ?? 'data.csv';
  const bytes = await bytesOf(file, session);
  const decoded = decodeText(bytes);
  const delimiter = extOf(name) === 'tsv' ? '\t' : ',';
  const rows = parseDelimited(decoded.text, delimiter);
  const cells = {};
  let count = 0;
  rows.forEach((fields, r) => {
    fields.forEach((value, c) => {
      if (value === '') return;
      cells[refText(r + 1, c + 1)] = { v: value };
      count++;
    });
  });
  if (session?.check) await session.check('cells', count);
  const sheetName = stemOf(name).replace(/[\\/?*[\]:]/g, '_').replace(/^'+|'+$/g, '').slice(0, 31) || 'Sheet1';
  const ext = extOf(name) === 'tsv' ? 'tsv' : 'csv';
  return {
    workbook: {
      name,
      sheets: [{ id: 's1', name: sheetName, state: 'visible', cells, merges: [] }],
      activeSheet: 0,
      date1904: false,
      readOnly: false,
      imported: true,
      warnings: [WARNING],
    },
    source: {
      kind: 'delimited',
      format: ext,
      fileExtension: ext,
      mime: ext === 'tsv' ? 'text/tab-separated-values' : 'text/csv',
      original: bytes,
      delimiter,
      encoding: decoded.encoding,
      bom: decoded.bom,
      eol: rows.length > 0 ? recordEnd(decoded.text) : 'CRLF',
    },
  };
}

// The record separator: line ends outside quoted fields decide (a field may hold other ones).
function recordEnd(text) {
  const outside = text.replace(/"(?:[^"]|"")*"/g, '""');
  const { eol, counts } = detectEol(outside);
  return counts.crlf + counts.lf + counts.cr === 0 ? 'CRLF' : eol;
}

/** Displayed text of a cell, as the grid shows it. */
const cellText = (cell) =>
  cell.calc?.display ?? (cell.error ? cell.error : cell.v === undefined || cell.v === null ? '' : typeof cell.v === 'boolean' ? (cell.v ? 'TRUE' : 'FALSE') : String(cell.v));

// A text field opening like a formula (or with a tab or carriage return, which some programs skip
// before looking) would be run by a spreadsheet program opening the export: it goes out behind an
// apostrophe, as Excel itself shows such text. Numbers keep their sign.
const FORMULA_LIKE = /^[=+\-@\t\r]/;
const isNumber = (cell) => typeof (cell.calc?.v ?? cell.v) === 'number';
const inertText = (cell, text) => (FORMULA_LIKE.test(text) && !isNumber(cell) ? `'${text}` : text);

/** Rows of displayed texts from A1 to the last used cell; `inert`: formula-like texts made inert. */
function gridOf(sheet, { inert = false } = {}) {
  let rows = 0;
  let cols = 0;
  const grid = new Map();
  for (const [ref, cell] of Object.entries(sheet.cells ?? {})) {
    const m = /^([A-Z]+)(\d+)$/.exec(ref);
    if (!m || !cell) continue;
    let c = 0;
    for (const ch of m[1]) c = c * 26 + ch.charCodeAt(0) - 64;
    const r = Number(m[2]);
    const shown = cellText(cell);
    if (shown === '') continue;
    const text = inert ? inertText(cell, shown) : shown;
    grid.set(`${r},${c}`, text);
    if (r > rows) rows = r;
    if (c > cols) cols = c;
  }
  if (rows * cols > LIMITS.exportCells) throw new Error('CSV/TSV export exceeds 160,000 cells');
  const out = [];
  for (let r = 1; r <= rows; r++) {
    const fields = [];
    for (let c = 1; c <= cols; c++) fields.push(grid.get(`${r},${c}`) ?? '');
    out.push(fields);
  }
  return out;
}

/** Whether the workbook fits its delimited source: one sheet (more would be lost). */
export function savesAsText(workbook, source) {
  return source?.kind === 'delimited' && (workbook.sheets ?? []).length === 1;
}

/**
 * Bytes of the workbook's one sheet in the file's own form: its delimiter, encoding, mark and
 * record separator; a field is quoted only when it must be, and its own line ends stay as they are.
 */
export function writeDelimited(workbook, source) {
  const d = source.delimiter;
  const quote = (f) => (f.includes(d) || /["\r\n]/.test(f) ? `"${f.replace(/"/g, '""')}"` : f);
  const lines = gridOf(workbook.sheets[0]).map((fields) => fields.map(quote).join(d));
  const sep = EOL[source.eol] ?? '\r\n';
  const text = lines.length ? `${lines.join(sep)}${sep}` : '';
  return encodeText(text, { encoding: source.encoding, bom: source.bom });
}

/** Reads saved delimited bytes back: the rows of texts, for the save check. */
export function readBackDelimited(bytes, source) {
  return parseDelimited(decodeText(bytes).text, source.delimiter);
}

/** Rows of displayed texts the save writes, for comparing with the bytes read back. */
export const displayedRows = (sheet) => gridOf(sheet);

/**
 * The active sheet as delimited text for export: A1 to the last used cell, every field quoted,
 * CRLF, with a BOM; text that a spreadsheet program would take for a formula is made inert.
 */
export function serializeDelimited(sheet, delimiter = ',') {
  const lines = gridOf(sheet, { inert: true }).map((fields) => fields.map((f) => `"${f.replace(/"/g, '""')}"`).join(delimiter));
  return `\ufeff${lines.join('\r\n')}${lines.length ? '\r\n' : ''}`;
}
