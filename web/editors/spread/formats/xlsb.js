// XLSB: a record reader for a values preview, a preserving writer that replaces exactly the edited
// cell records, and the values copy as a new XLSX that carries the source inside.
import { preserveSource, zip } from '../../../kit/formats/package.js';
import { readZip } from '../../../kit/zip/read.js';
import { parseRef, rangeText, refText } from '../worker/refs.js';
import { newPackage } from './xlsx-write.js';
import { XLSB_TYPE, readRels } from './xlsx-read.js';

const MAX_RECORD = 64 * 1024 * 1024;
const MAX_RECORDS = 1_000_000;
const MAX_SHEETS = 100;
const MAX_CELLS = 160_000;

export const MSG = Object.freeze({
  preview: 'XLSB: basic values preview. Styles and advanced features may display differently; VBA is never executed.',
  valuesOnly: 'Only existing value cells can be edited. Formula entry, formatting and structural edits are disabled.',
  readOnly: (list) => `Read-only original preservation: ${list}`,
  badType: 'Invalid XLSB workbook content type',
  forced: 'Read-only XLSB cannot be force-edited; export an explicit XLSX values copy',
  structure: 'XLSB structural save is not supported',
  property: (p) => `XLSB preserving save cannot change ${p}`,
  newCell: 'XLSB preserving save can only change existing value cells',
  untouched: (p) => `XLSB untouched part changed: ${p}`,
  valuesCopy: 'XLSB 값 복사본입니다. 수식은 저장된 계산값으로 복사하며 원본 XLSB를 패키지 안에 보관했습니다.',
});

const T = Object.freeze({
  ROW: 0, BLANK: 1, RK: 2, ERROR: 3, BOOL: 4, REAL: 5, ST: 6, ISST: 7, F_STRING: 8, F_NUM: 9, F_BOOL: 10, F_ERROR: 11,
  SHORT_BLANK: 12, SHORT_ISST: 18, SST_ITEM: 19, RSTRING: 62, BEGIN_BOOK: 131, END_BOOK: 132, WB_PROP: 153, BUNDLE_SH: 156, MERGE: 176,
});
const ERRORS = { 0x00: '#NULL!', 0x07: '#DIV/0!', 0x0f: '#VALUE!', 0x17: '#REF!', 0x1d: '#NAME?', 0x24: '#NUM!', 0x2a: '#N/A', 0x2b: '#GETTING_DATA' };
const ERROR_CODES = Object.fromEntries(Object.entries(ERRORS).map(([k, v]) => [v, Number(k)]));
// Workbook records a values preview may pass over; anything else is a restriction.
const BOOK_KNOWN = new Set([128, 131, 132, 135, 136, 143, 144, 153, 156, 157, 158, 37, 38, 35, 36, 2091, 2119, 2071, 2072, 3073, 1046, 1047]);
// The cell metadata part is kept byte for byte like the others: a value edit never touches it.
const CORE_PARTS = [/^\[Content_Types\]\.xml$/, /(^|\/)_rels\/.*\.rels$/, /^docProps\//, /^xl\/workbook\.bin$/, /^xl\/worksheets\/[^/]+\.bin$/, /^xl\/sharedStrings\.bin$/,
  /^xl\/styles\.bin$/, /^xl\/theme\/[^/]+\.xml$/, /^xl\/calcChain\.bin$/, /^xl\/metadata\.bin$/];

/** Records of a part: [{type, start, end, body: [offset, length]}]. */
export function records(bytes) {
  const out = [];
  let at = 0;
  while (at < bytes.length) {
    const start = at;
    let type = bytes[at++];
    if (type & 0x80) {
      if (at >= bytes.length) throw new Error('XLSB record truncated');
      type = (type & 0x7f) | ((bytes[at++] & 0x7f) << 7);
    }
    let size = 0;
    for (let i = 0; i < 4; i++) {
      if (at >= bytes.length) throw new Error('XLSB record truncated');
      const b = bytes[at++];
      size |= (b & 0x7f) << (7 * i);
      if (!(b & 0x80)) break;
      if (i === 3) throw new Error('XLSB record size invalid');
    }
    if (size > MAX_RECORD) throw new Error('XLSB record exceeds 64 MiB');
    if (at + size > bytes.length) throw new Error('XLSB record truncated');
    out.push({ type, start, end: at + size, body: at, size });
    if (out.length > MAX_RECORDS) throw new Error('XLSB part exceeds 1,000,000 records');
    at += size;
  }
  return out;
}

/** One record's bytes. */
export function record(type, body) {
  const head = [];
  if (type >= 0x80) head.push((type & 0x7f) | 0x80, (type >> 7) & 0x7f);
  else head.push(type);
  let size = body.length;
  do {
    let b = size & 0x7f;
    size >>>= 7;
    if (size) b |= 0x80;
    head.push(b);
  } while (size);
  const out = new Uint8Array(head.length + body.length);
  out.set(head);
  out.set(body, head.length);
  return out;
}

const view = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

function wideString(bytes, at) {
  const n = view(bytes).getUint32(at, true);
  if (n === 0xffffffff) return { text: null, end: at + 4 };
  if (at + 4 + n * 2 > bytes.length) throw new Error('XLSB string out of range');
  return { text: new TextDecoder('utf-16le').decode(bytes.subarray(at + 4, at + 4 + n * 2)), end: at + 4 + n * 2 };
}

function encodeWide(text) {
  const out = new Uint8Array(4 + text.length * 2);
  const v = view(out);
  v.setUint32(0, text.length, true);
  for (let i = 0; i < text.length; i++) v.setUint16(4 + i * 2, text.charCodeAt(i), true);
  return out;
}

function rk(v) {
  const x100 = v & 1;
  const int = v & 2;
  let n;
  if (int) n = v >> 2;
  else {
    const buf = new DataView(new ArrayBuffer(8));
    buf.setUint32(4, v & 0xfffffffc, true);
    n = buf.getFloat64(0, true);
  }
  return x100 ? n / 100 : n;
}

function readBook(bytes, restrictions) {
  const recs = records(bytes);
  if (!recs.length || recs[0].type !== T.BEGIN_BOOK || recs[recs.length - 1].type !== T.END_BOOK) throw new Error('XLSB workbook is not bounded by its begin and end records');
  let date1904 = false;
  const sheets = [];
  for (const r of recs) {
    const body = bytes.subarray(r.body, r.end);
    if (r.type === T.WB_PROP && body.length >= 4) date1904 = (view(body).getUint32(0, true) & 1) === 1;
    else if (r.type === T.BUNDLE_SH) {
      const v = view(body);
      const state = v.getUint32(0, true);
      const tab = v.getUint32(4, true);
      const rel = wideString(body, 8);
      const name = wideString(body, rel.end);
      sheets.push({ state, tab, rid: rel.text, name: name.text });
    } else if (!BOOK_KNOWN.has(r.type)) restrictions.add(`workbook record ${r.type}`);
  }
  return { date1904, sheets };
}

function readStrings(bytes, restrictions) {
  if (!bytes) return [];
  const out = [];
  for (const r of records(bytes)) {
    if (r.type !== T.SST_ITEM) continue;
    const body = bytes.subarray(r.body, r.end);
    const flags = body[0];
    if (flags & 3) restrictions.add('rich or phonetic shared strings');
    out.push(wideString(body, 1).text ?? '');
  }
  return out;
}

/**
 * Cells and merges of a sheet part, with each cell record's place for the writer. A short cell record
 * (types 12 to 18, as newer writers store a cell that follows another in its row) has no column: it is
 * the column after the row's previous cell, and its value starts after the style.
 */
function readSheetBin(bytes, strings) {
  const cells = {};
  const slots = {};
  const merges = [];
  let row = 0;
  let lastCol = -1;
  for (const r of records(bytes)) {
    const body = bytes.subarray(r.body, r.end);
    const v = view(body);
    if (r.type === T.ROW) {
      row = v.getUint32(0, true) + 1;
      lastCol = -1;
      continue;
    }
    if (r.type === T.MERGE && body.length >= 16) {
      const [r0, r1, c0, c1] = [0, 4, 8, 12].map((o) => v.getUint32(o, true) + 1);
      merges.push(rangeText([r0, c0, r1, c1]));
      continue;
    }
    if (r.type === T.RSTRING && body.length >= 8) lastCol = v.getUint32(0, true);
    const short = r.type >= T.SHORT_BLANK && r.type <= T.SHORT_ISST;
    if (short ? body.length < 4 : r.type > T.F_ERROR || body.length < 8) continue;
    const col0 = short ? lastCol + 1 : v.getUint32(0, true);
    lastCol = col0;
    const at = short ? 4 : 8;
    const type = short ? r.type - (T.SHORT_BLANK - T.BLANK) : r.type;
    const col = col0 + 1;
    if (row < 1 || row > 1048576 || col < 1 || col > 16384) throw new Error('XLSB cell out of range');
    const ref = refText(row, col);
    let cell = null;
    switch (type) {
      case T.BLANK: cell = null; break;
      case T.RK: cell = { v: rk(v.getInt32(at, true)) }; break;
      case T.ERROR: cell = { error: ERRORS[body[at]] ?? '#VALUE!' }; break;
      case T.BOOL: cell = { v: body[at] !== 0 }; break;
      case T.REAL: cell = { v: v.getFloat64(at, true) }; break;
      case T.ST: cell = { v: wideString(body, at).text ?? '' }; break;
      case T.ISST: cell = { v: strings[v.getUint32(at, true)] ?? '' }; break;
      case T.F_STRING: cell = { v: wideString(body, at).text ?? '', xlsbFormula: true }; break;
      case T.F_NUM: cell = { v: v.getFloat64(at, true), xlsbFormula: true }; break;
      case T.F_BOOL: cell = { v: body[at] !== 0, xlsbFormula: true }; break;
      case T.F_ERROR: cell = { error: ERRORS[body[at]] ?? '#VALUE!', xlsbFormula: true }; break;
    }
    slots[ref] = { start: r.start, end: r.end, type: r.type, col: col0, short };
    if (cell) cells[ref] = cell;
  }
  return { cells, slots, merges };
}

const SHEET_NAME_BAD = /[\\/?*[\]:\u0000-\u001f]/;

/** Reads an XLSB package whose entries are already unpacked (from readWorkbook). */
export async function readXlsb({ entries, types, main, bytes, name, fileExtension, session }) {
  if (types.typeOf(main) !== XLSB_TYPE.main) throw new Error(MSG.badType);
  const restrictions = new Set();
  for (const p of entries.keys()) if (!CORE_PARTS.some((re) => re.test(p))) restrictions.add(`part ${p}`);
  const book = readBook(entries.get(main), restrictions);
  const rels = readRels(entries, main);
  const stringsRel = rels.find((r) => /\/sharedStrings$/.test(r.type));
  const strings = readStrings(stringsRel ? entries.get(stringsRel.path) : null, restrictions);
  if (book.sheets.length === 0 || book.sheets.length > MAX_SHEETS) throw new Error('XLSB workbook must hold 1 to 100 sheets');
  const tabs = new Set();
  const names = new Set();
  const sheets = [];
  const layout = [];
  let count = 0;
  for (const [i, s] of book.sheets.entries()) {
    if (s.state > 2 || s.tab < 1 || s.tab > 65535 || tabs.has(s.tab)) throw new Error('XLSB sheet entry has an invalid identity');
    if (!s.name || s.name.length > 31 || SHEET_NAME_BAD.test(s.name) || names.has(s.name.toLowerCase())) throw new Error('XLSB sheet entry has an invalid name');
    tabs.add(s.tab);
    names.add(s.name.toLowerCase());
    const rel = rels.find((r) => r.id === s.rid);
    if (!rel || rel.external || !/\/worksheet$/.test(rel.type) || !entries.has(rel.path)) throw new Error('XLSB sheet entry does not point to an internal worksheet');
    const read = readSheetBin(entries.get(rel.path), strings);
    count += Object.keys(read.cells).length;
    if (count > MAX_CELLS) throw new Error('XLSB workbook exceeds 160,000 cells');
    sheets.push({ id: `s${i + 1}`, name: s.name, state: ['visible', 'hidden', 'veryHidden'][s.state], cells: read.cells, merges: read.merges });
    layout.push({ id: `s${i + 1}`, path: rel.path, slots: read.slots });
  }
  if (!sheets.some((s) => s.state === 'visible')) throw new Error('XLSB workbook has no visible sheet');
  if (session?.check) await session.check('cells', count);
  const list = [...restrictions];
  const readOnly = list.length > 0;
  const warnings = [MSG.preview, readOnly ? MSG.readOnly(list.slice(0, 12).join(', ')) : MSG.valuesOnly];
  const workbook = {
    name, sheets, activeSheet: Math.max(0, sheets.findIndex((s) => s.state === 'visible')), date1904: book.date1904,
    readOnly, imported: true, restrictions: list, warnings, xlsbValuesOnly: !readOnly, xlsbOriginalReadOnly: readOnly,
  };
  const source = {
    kind: 'xlsb', format: 'xlsb', fileExtension, mime: XLSB_TYPE.mime, original: bytes, entries, main, layout,
    initial: structuredClone(workbook), name: name.replace(/\.[^.]+$/, ''),
  };
  return { workbook, source };
}

function cellRecord(slot, bytes, cell) {
  const head = bytes.subarray(slot.start, slot.end);
  const recs = records(head);
  // The edited cell is written whole, its column named: a short record's column was implied.
  const prefix = new Uint8Array(8);
  if (slot.short) {
    view(prefix).setUint32(0, slot.col, true);
    prefix.set(head.subarray(recs[0].body, recs[0].body + 4), 4);
  } else prefix.set(head.subarray(recs[0].body, recs[0].body + 8));
  const build = (type, extra) => {
    const body = new Uint8Array(8 + extra.length);
    body.set(prefix);
    body.set(extra, 8);
    return record(type, body);
  };
  if (!cell || ((cell.v === undefined || cell.v === null || cell.v === '') && !cell.error)) return build(T.BLANK, new Uint8Array(0));
  if (cell.error) return build(T.ERROR, new Uint8Array([ERROR_CODES[cell.error] ?? 0x0f]));
  if (typeof cell.v === 'number') {
    const b = new Uint8Array(8);
    view(b).setFloat64(0, cell.v, true);
    return build(T.REAL, b);
  }
  if (typeof cell.v === 'boolean') return build(T.BOOL, new Uint8Array([cell.v ? 1 : 0]));
  return build(T.ST, encodeWide(String(cell.v)));
}

const valueKey = (c) => JSON.stringify(c ? [c.v ?? null, c.error ?? null] : [null, null]);

/** The preserving save of an XLSB workbook: only edited value records change. */
export function writeXlsb(book, source) {
  const initial = source.initial;
  if (book.forcedEdit && source.initial.xlsbOriginalReadOnly) throw new Error(MSG.forced);
  if (book.readOnly || initial.readOnly) return source.original;
  if (book.sheets.length !== initial.sheets.length || book.sheets.some((s, i) => s.id !== initial.sheets[i].id)) throw new Error(MSG.structure);
  if (!!book.date1904 !== !!initial.date1904) throw new Error(MSG.property('date1904'));
  const entries = new Map(source.entries);
  let changedAny = false;
  for (const [i, sheet] of book.sheets.entries()) {
    const before = initial.sheets[i];
    for (const key of Object.keys({ ...sheet, ...before })) {
      if (key === 'cells' || key === 'filterState') continue;
      if (JSON.stringify(sheet[key] ?? null) !== JSON.stringify(before[key] ?? null) && !(Array.isArray(sheet[key]) && !sheet[key].length && before[key] === undefined)) {
        throw new Error(MSG.property(key));
      }
    }
    const layout = source.layout[i];
    const edits = [];
    for (const ref of new Set([...Object.keys(sheet.cells ?? {}), ...Object.keys(before.cells ?? {})])) {
      const now = sheet.cells?.[ref];
      const old = before.cells?.[ref];
      if (valueKey(now) === valueKey(old)) continue;
      const slot = layout.slots[ref];
      if (!slot || old?.xlsbFormula || now?.f !== undefined) throw new Error(MSG.newCell);
      edits.push([slot, now]);
    }
    if (!edits.length) continue;
    changedAny = true;
    const bytes = entries.get(layout.path);
    edits.sort((a, b) => a[0].start - b[0].start);
    const pieces = [];
    let at = 0;
    for (const [slot, cell] of edits) {
      pieces.push(bytes.subarray(at, slot.start), cellRecord(slot, bytes, cell));
      at = slot.end;
    }
    pieces.push(bytes.subarray(at));
    const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
    let o = 0;
    for (const p of pieces) {
      out.set(p, o);
      o += p.length;
    }
    entries.set(layout.path, out);
  }
  if (!changedAny) return source.original;
  return zip(entries);
}

/** The audit's XLSB part: every part except the edited sheets must be byte-identical. */
export async function checkXlsbParts(bytes, book, source) {
  const parts = await readZip(bytes);
  const edited = new Set();
  for (const [i, sheet] of book.sheets.entries()) {
    const before = source.initial.sheets[i];
    const refs = new Set([...Object.keys(sheet.cells ?? {}), ...Object.keys(before.cells ?? {})]);
    for (const ref of refs) if (valueKey(sheet.cells?.[ref]) !== valueKey(before.cells?.[ref])) edited.add(source.layout[i].path);
  }
  for (const [p, data] of source.entries) {
    if (edited.has(p)) continue;
    const got = parts.get(p);
    if (!got || got.length !== data.length || got.some((b, k) => b !== data[k])) return MSG.untouched(p);
  }
  return null;
}

/** A new XLSX of the values (formulas as their saved results) with the source XLSB carried inside. */
export async function xlsbValuesCopy(book, source, { audit } = {}) {
  const copy = {
    name: `${source.name}-values.xlsx`,
    date1904: !!book.date1904,
    activeSheet: book.activeSheet ?? 0,
    sheets: book.sheets.map((s) => {
      const cells = {};
      for (const [ref, c] of Object.entries(s.cells ?? {})) {
        if (!parseRef(ref) || !c) continue;
        if (c.error) cells[ref] = { error: c.error };
        else if (c.v !== undefined && c.v !== null && c.v !== '') cells[ref] = { v: c.v };
      }
      return { id: s.id, name: s.name, state: s.state, cells, merges: [...(s.merges ?? [])] };
    }),
  };
  const parts = await readZip(newPackage(copy, 'xlsx'));
  preserveSource(parts, source.original, `${source.name}.xlsb`);
  const types = new TextDecoder().decode(parts.get('[Content_Types].xml'));
  parts.set('[Content_Types].xml', types.replace('</Types>', '<Override PartName="/kova-source/original.bin" ContentType="application/octet-stream"/><Override PartName="/kova-source/provenance.json" ContentType="application/json"/></Types>'));
  const blob = new Blob([zip(parts)], { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
  if (audit) {
    const record = await audit(blob, copy, null);
    if (record.status === 'failed') throw new Error(record.error);
  }
  return { blob, name: copy.name, warning: MSG.valuesCopy };
}

