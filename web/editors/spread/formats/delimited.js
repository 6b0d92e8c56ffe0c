// CSV and TSV: decoded by byte-order mark, then strict UTF-8, then EUC-KR; read as literal text;
// exported as the displayed texts of the active sheet.
import { refText } from '../worker/refs.js';

export const LIMITS = Object.freeze({ chars: 64 * 1024 * 1024, fields: 160000, cols: 16384, rows: 1048576, exportCells: 160000 });
export const WARNING = 'CSV/TSV imported as literal text. Save writes XLSX; text export contains only the active sheet.';

/** Text of delimited bytes: UTF-16 by its mark, else strict UTF-8 (mark dropped), else EUC-KR. */
export function decodeDelimited(bytes) {
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  const body = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? bytes.subarray(3) : bytes;
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(body);
  } catch {
    try {
      return new TextDecoder('euc-kr', { fatal: true }).decode(body);
    } catch {
      throw new Error('텍스트 인코딩을 읽을 수 없습니다. UTF-8 또는 EUC-KR로 저장한 뒤 다시 열어 주세요.');
    }
  }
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

/** Reads a CSV or TSV file as a one-sheet workbook of literal texts. */
export async function readDelimitedWorkbook(file, session = null) {
  const name = file?.name ?? 'data.csv';
  const bytes = file instanceof Uint8Array ? file : session?.read ? new Uint8Array(await session.read(file)) : file?.bytes ?? new Uint8Array(await file.arrayBuffer());
  const text = decodeDelimited(bytes);
  const rows = parseDelimited(text, extOf(name) === 'tsv' ? '\t' : ',');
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
  return {
    workbook: {
      name: `${stemOf(name)}.xlsx`,
      sheets: [{ id: 's1', name: sheetName, state: 'visible', cells, merges: [] }],
      activeSheet: 0,
      date1904: false,
      readOnly: false,
      // Read from a file, but saved as a new XLSX: there is no source package to preserve.
      imported: true,
      warnings: [WARNING],
    },
    source: null,
  };
}

/** The active sheet as delimited text: A1 to the last used cell, every field quoted, CRLF, with a BOM. */
export function serializeDelimited(sheet, delimiter = ',') {
  let rows = 0;
  let cols = 0;
  const grid = new Map();
  for (const [ref, cell] of Object.entries(sheet.cells ?? {})) {
    const m = /^([A-Z]+)(\d+)$/.exec(ref);
    if (!m || !cell) continue;
    let c = 0;
    for (const ch of m[1]) c = c * 26 + ch.charCodeAt(0) - 64;
    const r = Number(m[2]);
    const text = cell.calc?.display ?? (cell.error ? cell.error : cell.v === undefined || cell.v === null ? '' : typeof cell.v === 'boolean' ? (cell.v ? 'TRUE' : 'FALSE') : String(cell.v));
    if (text === '') continue;
    grid.set(`${r},${c}`, text);
    if (r > rows) rows = r;
    if (c > cols) cols = c;
  }
  if (rows * cols > LIMITS.exportCells) throw new Error('CSV/TSV export exceeds 160,000 cells');
  const lines = [];
  for (let r = 1; r <= rows; r++) {
    const fields = [];
    for (let c = 1; c <= cols; c++) fields.push(`"${(grid.get(`${r},${c}`) ?? '').replace(/"/g, '""')}"`);
    lines.push(fields.join(delimiter));
  }
  return `\ufeff${lines.join('\r\n')}${lines.length ? '\r\n' : ''}`;
}
