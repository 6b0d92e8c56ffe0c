// The spreadsheet's file layer: which files open by which route, saving with the audit, text exports.
import { ODF_WARNING } from '../../../kit/formats/odf-export.js';
import { decodeDelimited, displayedRows, parseDelimited, readBackDelimited, readDelimitedWorkbook, savesAsText, serializeDelimited, writeDelimited } from './delimited.js';
import { readWorkbook } from './xlsx-read.js';
import { cellsChanged, hasStored, newPackage, savedError, writeWorkbookBytes } from './xlsx-write.js';
import { checkXlsbParts, writeXlsb, xlsbValuesCopy as valuesCopy } from './xlsb.js';

export { readWorkbook, readDelimitedWorkbook, serializeDelimited, decodeDelimited, parseDelimited };

/** The `xlsx` export of an XLSB workbook: {blob, name, warning}, audited. */
export function xlsbValuesCopy(workbook, source) {
  return valuesCopy(workbook, source, { audit: auditWorkbookExport });
}

const MiB = 1024 * 1024;
export const XLS_LIMIT = 64 * MiB;
export const OPENABLE = ['cell', 'xlsx', 'xltx', 'xlsm', 'xltm', 'xlsb', 'xls', 'xlt', 'csv', 'tsv', 'ods', 'ots'];

const KINDS = {
  csv: 'CSV(쉼표로 분리)', tsv: '텍스트(탭으로 분리)', txt: '텍스트', prn: '텍스트', xlam: 'Excel 매크로 사용 통합 문서',
  xla: 'Excel 매크로 사용 통합 문서', xlw: 'Excel 바이너리 통합 문서', xltx: 'Excel 서식 파일', xlt: 'Excel 서식 파일',
  fods: 'OpenDocument 스프레드시트', ots: 'OpenDocument 스프레드시트', ods: 'OpenDocument 스프레드시트',
};

export const MSG = Object.freeze({
  noExtension: '확장자가 없는 파일은 열 수 없습니다. Excel 통합 문서(.xlsx)를 선택해 주세요.',
  unsupported: (kind, ext) => `${kind} 형식(.${ext})은 아직 열 수 없습니다. Excel 통합 문서(.xlsx)로 저장한 뒤 열어 주세요.`,
  xlsTooLarge: (mib) => `이 파일(${mib} MiB)은 구형 Office 파일 변환기가 한 번에 처리할 수 있는 크기(64 MiB)를 넘어 변환할 수 없습니다. Office 에서 새 형식(.xlsx·.pptx)으로 저장한 뒤 열어 주세요.`,
  xlsCopy: 'XLS에서 변환한 사본입니다. 변환 보고서에 누락·변경 가능성이 기록되어 있습니다. 원본 XLS를 보관하고 결과를 확인하세요.',
  auditFailed: (what) => `저장 검증 실패: ${what} — 다운로드를 중단했습니다. 원본 파일은 변경되지 않았습니다.`,
});

export const extOf = (name) => (/\.([^.\\/]+)$/.exec(String(name ?? ''))?.[1] ?? '').toLowerCase();
const stemOf = (name) => String(name ?? '').replace(/\.[^.\\/]+$/, '');

/** Null when a name can be opened, else the message that says why not. */
export function openRefusal(name) {
  const ext = extOf(name);
  if (!ext) return MSG.noExtension;
  if (OPENABLE.includes(ext)) return null;
  return MSG.unsupported(KINDS[ext] ?? '이 형식', ext);
}

class ConversionError extends Error {
  constructor(message, report, bytes) {
    super(message);
    this.report = report ?? null;
    this.bytes = bytes ?? null;
  }
}

async function fileBytes(file, session) {
  if (session?.read) return new Uint8Array(await session.read(file));
  if (file?.bytes instanceof Uint8Array) return file.bytes;
  return new Uint8Array(await file.arrayBuffer());
}

/**
 * Opens a file by its route. `deps`: {session, legacyClient (KovaLegacyClient), officeFormats
 * (KovaOfficeFormats), reading (a workbook package's reading options: lastRow, pause, entries)}.
 * Returns {workbook, source, notice?}.
 */
export async function openSpreadFile(file, { session = null, legacyClient = null, officeFormats = globalThis.KovaOfficeFormats, reading = {} } = {}) {
  const name = file?.name ?? '';
  const refusal = openRefusal(name);
  if (refusal) throw new Error(refusal);
  const ext = extOf(name);
  if (ext === 'csv' || ext === 'tsv') return readDelimitedWorkbook(file, session);
  if (ext === 'xls' || ext === 'xlt') {
    const size = file.size ?? file.bytes?.length ?? 0;
    if (size > XLS_LIMIT) throw new Error(MSG.xlsTooLarge(Math.ceil(size / MiB)));
    if (!legacyClient) throw new Error('구형 Office 파일 변환기를 사용할 수 없습니다.');
    const bytes = await fileBytes(file, session);
    let answer;
    try {
      answer = await legacyClient.convert(bytes, { mode: 'best-effort', filename: name });
    } catch (err) {
      throw new ConversionError(err?.message ?? String(err), err?.report ?? null, null);
    }
    const out = answer?.bytes ?? answer?.output;
    if (!(out instanceof Uint8Array) || out.length === 0) throw new ConversionError(answer?.error ?? '변환 결과가 비어 있습니다.', answer?.report ?? null, null);
    const converted = `${stemOf(name)}-converted.xlsx`;
    const { workbook, source } = await readWorkbook({ name: converted, bytes: out }, null, { name: converted });
    const issues = (answer?.report?.issues ?? answer?.report?.diagnostics ?? []).slice(0, 10).map((x) => `${x.code}: ${x.message}`);
    workbook.warnings.unshift(MSG.xlsCopy, ...issues);
    return { workbook, source, report: answer?.report ?? null, notice: 'XLS 변환본을 열었습니다. 결과를 확인하고 XLSX로 저장해 주세요.' };
  }
  if (ext === 'ods' || ext === 'ots') {
    if (!officeFormats?.spreadsheetImport) throw new Error('OpenDocument 변환기를 사용할 수 없습니다.');
    if (!session) throw new Error('OpenDocument 변환에는 문서 열기 세션이 필요합니다.'); // i18n-skip: a programming error
    const converted = await officeFormats.spreadsheetImport(file, session);
    const parts = new Map();
    const book = converted.workbook;
    const bytes = newPackage(book, 'xlsx');
    // Carry the source file inside the converted package.
    const { readZip } = await import('../../../kit/zip/read.js');
    for (const [k, v] of await readZip(bytes)) parts.set(k, v);
    officeFormats.preserveSource(parts, converted.bytes, name);
    addCarriedTypes(parts);
    const pkg = officeFormats.zip(parts);
    const { workbook, source } = await readWorkbook({ name: book.name, bytes: pkg }, null, { name: book.name });
    workbook.warnings.push(...(book.warnings ?? []));
    // Shown and saved under the file's own name and format (see saveExtension).
    workbook.name = name;
    source.convertedFrom = { format: ext, officeFormats };
    return { workbook, source, notice: book.warnings?.[0] };
  }
  const read = await readWorkbook(file, session, reading);
  // Its cells are exactly what the package says: the document worker can read them from the bytes itself.
  if (read.source.kind !== 'xlsb') read.source.cellsInPackage = true;
  return read;
}

function addCarriedTypes(parts) {
  const text = new TextDecoder().decode(parts.get('[Content_Types].xml'));
  const extra = '<Override PartName="/kova-source/original.bin" ContentType="application/octet-stream"/><Override PartName="/kova-source/provenance.json" ContentType="application/json"/>';
  parts.set('[Content_Types].xml', text.replace('</Types>', `${extra}</Types>`));
}

/**
 * The extension a save of the workbook writes: the source's own, except for a delimited file that
 * grew more sheets than text can hold, which is saved as a new XLSX.
 */
export function saveExtension(workbook, source) {
  if (source?.kind === 'delimited') return savesAsText(workbook, source) ? source.fileExtension : 'xlsx';
  if (source?.convertedFrom) return savesAsOdf(workbook) ? source.convertedFrom.format : 'xlsx';
  return source?.fileExtension ?? (source?.kind === 'xlsb' ? 'xlsb' : source?.format ?? 'xlsx');
}

/** Bytes of the workbook in its source's format without the audit (a promise of a Blob). */
export async function writeWorkbookUnchecked(workbook, source) {
  if (source?.kind === 'delimited') {
    if (savesAsText(workbook, source)) return new Blob([writeDelimited(workbook, source)], { type: source.mime });
    source = null;
  }
  const bytes = source?.kind === 'xlsb' ? writeXlsb(workbook, source) : await writeWorkbookBytes(workbook, source);
  return new Blob([bytes], { type: source?.mime ?? 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
}

/**
 * The plain save offered when a forced-edit workbook cannot be saved preservingly: a new XLSX of
 * what the editor supports, pinned formulas written as their saved values. Audited.
 */
export async function writePlainWorkbook(workbook) {
  const copy = structuredClone(workbook);
  for (const sheet of copy.sheets) {
    for (const [ref, cell] of Object.entries(sheet.cells ?? {})) {
      if (!cell.preserved) continue;
      const next = { ...cell };
      delete next.f;
      delete next.preserved;
      delete next.calc;
      if (cell.cachedError !== undefined) next.error = cell.cachedError;
      else next.v = cell.cached ?? null;
      delete next.cached;
      delete next.cachedError;
      sheet.cells[ref] = next;
    }
    for (const key of ['conditionalFormats', 'validations']) if (Array.isArray(sheet[key])) sheet[key] = sheet[key].filter((r) => !r.imported);
  }
  copy.definedNames = [];
  return writeWorkbook(copy, null);
}

let lastAudit = null;
export const getLastSaveAudit = () => lastAudit;

// What the OpenDocument export cannot carry (names, pictures, charts, a page header or footer) sends
// the save to XLSX instead.
const savesAsOdf = (workbook) => !(workbook.definedNames ?? []).length &&
  !workbook.sheets.some((s) => s.images?.length || s.charts?.length || s.printLayout?.header || s.printLayout?.footer);

/** Writes and audits; throws (and downloads nothing) when the audit fails. */
export async function writeWorkbook(workbook, source) {
  if (source?.convertedFrom && savesAsOdf(workbook)) {
    const { format, officeFormats } = source.convertedFrom;
    return (await exportOds(workbook, source, { format, officeFormats })).blob;
  }
  return writeOoxml(workbook, source);
}

async function writeOoxml(workbook, source) {
  const blob = await writeWorkbookUnchecked(workbook, source);
  const audit = await auditWorkbookExport(blob, workbook, source);
  lastAudit = audit;
  if (audit.status === 'failed') throw new Error(audit.error);
  return blob;
}

const sameBytes = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
const normFormula = (f) => String(f ?? '').replace(/^=/, '').replace(/_xlfn\.|_xlws\.|_xlpm\./gi, '').replace(/(^|[^\w.])@(?=[A-Za-z_$])/g, '$1SINGLE(');

function valueOf(cell) {
  if (!cell) return null;
  if (cell.f !== undefined) return null;
  if (cell.error) return { e: cell.error };
  return cell.v === undefined || cell.v === '' ? null : cell.v;
}

function sameValue(a, b) {
  if (a === b) return true;
  if (typeof a === 'number' && typeof b === 'number') return Math.abs(a - b) <= 1e-12 * Math.max(Math.abs(a), Math.abs(b));
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Reads the saved bytes back with the editor's own reader and compares them with the model. */
/** Whether a read-back print page lost or changed what the model's sets (margins within 0.01 mm). */
function printDiffers(a, b) {
  if (!a) return false;
  if (!b) return true;
  for (const k of ['range', 'titleRows', 'titleCols', 'paper', 'orientation', 'fitToWidth', 'fitToHeight', 'header', 'footer']) if (a[k] !== undefined && a[k] !== b[k]) return true;
  if (!!a.horizontalCentered !== !!b.horizontalCentered) return true;
  return Object.entries(a.marginsMm ?? {}).some(([k, v]) => !(Math.abs(v - (b.marginsMm?.[k] ?? NaN)) <= 0.01));
}

export async function auditWorkbookExport(blob, workbook, source) {
  const t0 = performance.now();
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const record = { version: 1, bytes: bytes.length, sheets: workbook.sheets.length, cells: 0, formulas: 0, checks: [], scope: 'round-trip check with the editor\'s own reader; not a certification' };
  for (const s of workbook.sheets) {
    const cells = s.cells ?? {};
    for (const ref in cells) {
      record.cells++;
      if (cells[ref].f !== undefined) record.formulas++;
    }
  }
  const done = (status, extra = {}) => Object.assign(record, { status, ms: Math.round(performance.now() - t0) }, extra);
  if (source?.original && sameBytes(bytes, source.original)) return done('original-byte-exact', { checks: ['bytes'] });
  const fail = (what) => done('failed', { error: MSG.auditFailed(what) });
  if (source?.kind === 'delimited') {
    if (savesAsText(workbook, source)) {
      let rows;
      try {
        rows = readBackDelimited(bytes, source);
      } catch (err) {
        return fail(`다시 읽기 (${err.message})`);
      }
      const want = displayedRows(workbook.sheets[0]);
      const trim = (r) => {
        const out = [...r];
        while (out.length && out.at(-1) === '') out.pop();
        return out;
      };
      if (rows.length !== want.length) return fail('행 수');
      for (const [i, row] of want.entries()) if (JSON.stringify(trim(row)) !== JSON.stringify(trim(rows[i]))) return fail(`${i + 1}행`);
      record.checks.push('text', 'rows', 'fields');
      return done('round-trip-verified');
    }
    source = null;
  }
  let back;
  try {
    back = (await readWorkbook({ name: `check.${source?.fileExtension ?? 'xlsx'}`, bytes }, null)).workbook;
  } catch (err) {
    return fail(`다시 읽기 (${err.message})`);
  }
  // Line styles and colours as drawn (a border kept by its record may also hold what the model does not).
  const lines = (c) => (c?.border && typeof c.border === 'object' ? c.border : null);
  record.checks.push('package', 'sheets', 'cells', 'formulas', 'borders', 'pictures', 'charts', 'merges', 'hyperlinks', 'comments', 'conditional formats', 'print layout', 'date system');
  // Saved results are rewritten only after value edits; otherwise the file keeps its own.
  const caches = source?.kind !== 'xlsb' && cellsChanged(workbook, source);
  if (caches) record.checks.push('formula results');
  if (back.sheets.length !== workbook.sheets.length) return fail('시트 수');
  for (const [i, sheet] of workbook.sheets.entries()) {
    const other = back.sheets[i];
    if (other.name !== sheet.name) return fail(`시트 이름 ${sheet.name}`);
    if ((other.state ?? 'visible') !== (sheet.state ?? 'visible')) return fail(`시트 상태 ${sheet.name}`);
    const mine = sheet.cells ?? {};
    const theirs = other.cells ?? {};
    // Every cell of either side once, without gathering the references of a large sheet first.
    const differs = (ref) => {
      const a = mine[ref];
      const b = theirs[ref];
      if (a && a.spillParent && a.f === undefined && a.v === undefined) return null;
      const la = lines(a);
      const lb = lines(b);
      if ((la || lb) && JSON.stringify(la) !== JSON.stringify(lb)) return `${sheet.name}!${ref} 테두리`;
      if (!hasStored(a) && !hasStored(b)) return null;
      if (!a && b && (b.v !== undefined || b.f !== undefined)) return `${sheet.name}!${ref} 예상하지 않은 셀`;
      if ((a?.f === undefined) !== (b?.f === undefined)) return `${sheet.name}!${ref} 수식`;
      if (a?.f !== undefined) {
        if (normFormula(a.f) !== normFormula(b.f)) return `${sheet.name}!${ref} 수식`;
        if (caches && a.calc && !a.preserved && a.calc.k !== 4) {
          const want = a.calc.k >= 10 ? { e: savedError(String(a.calc.v)) } : a.calc.v;
          const got = b.cachedError !== undefined ? { e: b.cachedError } : b.cached;
          if (!sameValue(want, got)) return `${sheet.name}!${ref} 계산 결과`;
        }
        return null;
      }
      const va = valueOf(a);
      const vb = valueOf(b);
      if (va && typeof va === 'object' && va.e) {
        if (!vb || vb.e !== savedError(va.e)) return `${sheet.name}!${ref} 오류 값`;
      } else if (!sameValue(va, vb)) return `${sheet.name}!${ref} 값`;
      const fa = a?.excelFormat ?? null;
      const fb = b?.excelFormat ?? null;
      if (fa && fa !== fb) return `${sheet.name}!${ref} 표시 형식`;
      return null;
    };
    for (const ref in mine) {
      const problem = differs(ref);
      if (problem) return fail(problem);
    }
    for (const ref in theirs) {
      if (ref in mine) continue;
      const problem = differs(ref);
      if (problem) return fail(problem);
    }
    const links = (x) => JSON.stringify(Object.entries(x.hyperlinks ?? {}).map(([ref, l]) => [ref, String(l?.target ?? l)]).sort());
    if (links(sheet) !== links(other)) return fail(`${sheet.name} 하이퍼링크`);
    const notes = (x) => JSON.stringify(Object.entries(x.comments ?? {}).map(([ref, c]) => [ref, String(c?.text ?? '')]).sort());
    if (notes(sheet) !== notes(other)) return fail(`${sheet.name} 메모`);
    if ((sheet.conditionalFormats ?? []).length !== (other.conditionalFormats ?? []).length) return fail(`${sheet.name} 조건부 서식`);
    // Pictures: a new package carries the PNG and JPEG ones, a preserving save every one.
    const pictures = (x) => (x.images ?? []).filter((i) => source || i.mime === 'image/png' || i.mime === 'image/jpeg').map((i) => i.base64).sort().join(',');
    if (pictures(sheet) !== pictures(other)) return fail(`${sheet.name} 그림`);
    if (source && (sheet.charts ?? []).length !== (other.charts ?? []).length) return fail(`${sheet.name} 차트`);
    if (printDiffers(sheet.printLayout, other.printLayout)) return fail(`${sheet.name} 인쇄 설정`);
    const ma = [...(sheet.merges ?? [])].sort().join(',');
    const mb = [...(other.merges ?? [])].sort().join(',');
    if (ma !== mb) return fail(`${sheet.name} 병합`);
  }
  if (!!back.date1904 !== !!workbook.date1904) return fail('날짜 체계');
  if (source?.kind === 'xlsb') {
    const problem = await checkXlsbParts(bytes, workbook, source);
    if (problem) return fail(problem);
    record.checks.push('untouched XLSB parts');
  }
  if (source?.preservedMacroParts?.length) {
    const { readZip } = await import('../../../kit/zip/read.js');
    const parts = await readZip(bytes);
    for (const p of source.preservedMacroParts) {
      if (!parts.has(p) || !sameBytes(parts.get(p), source.entries.get(p))) return fail(`VBA 파트 ${p}`);
    }
    record.checks.push('VBA parts');
  }
  return done(source?.kind === 'xlsb' ? 'xlsb-values-and-source-verified' : 'round-trip-verified');
}

/** CSV or TSV text export of the active sheet, as a Blob. */
export function exportDelimited(workbook, format = 'csv') {
  const sheet = workbook.sheets[workbook.activeSheet ?? 0] ?? workbook.sheets[0];
  const text = serializeDelimited(sheet, format === 'tsv' ? '\t' : ',');
  return new Blob([text], { type: format === 'tsv' ? 'text/tab-separated-values' : 'text/csv' });
}

/** ODS/OTS export: the audited XLSX first, then the shared adapters. */
export async function exportOds(workbook, source, { format = 'ods', name = stemOf(workbook.name), officeFormats = globalThis.KovaOfficeFormats } = {}) {
  const xlsx = await writeOoxml(workbook, source);
  const backup = new Uint8Array(await xlsx.arrayBuffer());
  const made = officeFormats.odsExport(workbook, backup, format);
  const bytes = made instanceof Uint8Array || made instanceof Blob ? made : made.bytes;
  const blob = bytes instanceof Blob ? bytes : new Blob([bytes], { type: format === 'ots' ? 'application/vnd.oasis.opendocument.spreadsheet-template' : 'application/vnd.oasis.opendocument.spreadsheet' });
  return { blob, name: `${name}.${format}`, warning: ODF_WARNING };
}

export { ConversionError };
