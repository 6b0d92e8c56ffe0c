// The adapter the handle factory wraps: the editor interface mapped onto the common handle's
// members (open, export, info, read, selection, reveal, tools, read-only …).
import { parseRange, rangeText, refOf } from '../page/refs.js';
import { cellText } from '../page/grid.js';
import { blankWorkbook, valueOf } from '../page/editor.js';
import { makeTools, toolError } from './tools.js';
import { KovaMarkdown } from '../../../kit/markdown/index.js';

export const FORMATS = Object.freeze(['xlsx', 'cell', 'xltx', 'xlsm', 'xltm', 'xlsb', 'ods', 'ots', 'md', 'json-md']);
const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
const XLS_TYPE = 'application/vnd.ms-excel';
const MSG_NO_SHEET = '시트를 찾을 수 없습니다. 실제 시트 ID를 다시 읽어주세요.';
const MSG_RANGE = 'A1 형식 범위를 쓰세요. 예: A1:C20';
const SELECTION_VALUES = 10_000;

const sheetInfo = (s, readOnly) => {
  const state = s.state ?? 'visible';
  return { id: s.id, name: s.name, state, hidden: state !== 'visible', readOnly };
};

/** editor: the editor interface; win: the instance window. */
export function makeAdapter({ editor, win, viewer = false }) {
  const tools = makeTools({ editor: () => editor, viewer, measure: (sheet, range, max) => editor.measureFit(sheet, range, max) });

  function info() {
    const m = editor.mirror;
    if (!m) throw toolError('no document', -32000);
    const status = editor.getDocumentStatus();
    const readOnly = editor.isReadOnly();
    return {
      product: 'spread',
      name: editor.name,
      dirty: status.dirty,
      readOnly,
      revision: status.revision,
      documentEpoch: status.documentEpoch,
      sheets: (m.sheets ?? []).map((s) => sheetInfo(s, readOnly)),
      activeSheet: editor.activeSheetId,
    };
  }

  function sheetOf(id) {
    const list = editor.mirror?.sheets ?? [];
    if (id === undefined || id === null) return list.find((s) => s.id === editor.activeSheetId) ?? list[0];
    const sheet = list.find((s) => s.id === id) ?? list.find((s) => s.name === id);
    if (!sheet) throw toolError(MSG_NO_SHEET, -32602);
    return sheet;
  }

  async function read(args = {}) {
    const sheet = sheetOf(args.sheetId ?? args.sheet);
    const limit = args.limit === undefined ? 2000 : args.limit;
    if (!Number.isInteger(limit) || limit < 1 || limit > 200_000) throw toolError('limit must be an integer from 1 to 200000', -32602);
    let bounds;
    if (args.range !== undefined) {
      const r = typeof args.range === 'string' ? parseRange(args.range.replace(/\$/g, '')) : null;
      if (!r) throw toolError(MSG_RANGE, -32602);
      bounds = [r.r0, r.c0, r.r1, r.c1];
    }
    const got = await editor.readRange(sheet.id, bounds, limit);
    const cells = {};
    for (const [ref, cell] of Object.entries(got.cells ?? {})) {
      const formula = typeof cell.f === 'string' && cell.f ? (cell.f.startsWith('=') ? cell.f : `=${cell.f}`) : null;
      cells[ref] = {
        input: formula ?? (cell.v ?? null),
        value: valueOf(cell),
        display: cellText(cell),
        formula,
        calculation: cell.calc ? { kind: cell.calc.k, ...(cell.calc.saved !== undefined ? { saved: cell.calc.saved } : {}) } : null,
      };
    }
    const readOnly = editor.isReadOnly();
    const m = editor.mirror;
    const out = {
      product: 'spread',
      name: editor.name,
      revision: got.revision ?? m.revision,
      sheet: {
        ...sheetInfo(sheet, readOnly),
        printLayout: sheet.printLayout ?? null,
        freeze: sheet.freeze ?? sheet.view?.freeze ?? null,
      },
      sheets: (m.sheets ?? []).map((s) => sheetInfo(s, readOnly)),
      merges: [...(sheet.merges ?? [])],
      charts: (sheet.charts ?? []).map((c) => ({ ...c })),
      images: (sheet.images ?? []).map((i) => ({ id: i.id, title: i.title ?? '', anchor: i.anchor ?? null, editable: i.editable !== false && !i.imported })),
      count: got.count ?? Object.keys(cells).length,
      cells,
      calculation: m.stats ?? null,
      truncated: (got.count ?? 0) > Object.keys(cells).length,
    };
    if (args.layout) {
      out.layoutAudit = {
        widths: { ...(sheet.widths ?? {}) },
        heights: { ...(sheet.heights ?? {}) },
        merges: [...(sheet.merges ?? [])],
      };
    }
    return out;
  }

  function selection() {
    if (!editor.mirror) return null;
    const sel = editor.selection;
    const sheet = sheetOf(sel.sheet);
    const r = sel.range;
    let values = null;
    if ((r.r1 - r.r0 + 1) * (r.c1 - r.c0 + 1) <= SELECTION_VALUES) {
      values = [];
      for (let row = r.r0; row <= r.r1; row++) {
        const line = [];
        for (let col = r.c0; col <= r.c1; col++) line.push(valueOf(sheet.cells?.[refOf(row, col)]));
        values.push(line);
      }
    }
    return { sheet: sheet.id, range: rangeText(r), values };
  }

  function reveal(targetArg) {
    const tgt = targetArg ?? {};
    if (tgt.sheet !== undefined) editor.activateSheet(sheetOf(tgt.sheet).id);
    if (tgt.range !== undefined) editor.select(String(tgt.range));
    return { sheet: editor.activeSheetId, range: editor.selection.text };
  }

  async function exportAs(format) {
    if (format === 'md' || format === 'json-md') {
      const snapshot = await editor.getSnapshot();
      const sheets = (snapshot.sheets ?? []).filter((s) => (s.state ?? 'visible') === 'visible').map((s) => sheetRows(s));
      return markdownConverter(editor.name, sheets).export(format);
    }
    const source = editor.getFileFormat().format;
    if (format === 'ods' || format === 'ots' || (format === 'xlsx' && source === 'xlsb')) {
      const out = await editor.exportFormat(format);
      return out.blob ?? out;
    }
    if (format !== undefined && format !== source) throw new Error(`Export format must match source package: ${source}`);
    return editor.exportBlob();
  }

  return {
    native: editor,
    ready: editor.ready,
    formats: [...FORMATS],
    async open(bytes, name) {
      const type = /\.xls$/i.test(name) ? XLS_TYPE : XLSX_TYPE;
      const file = new win.File([bytes], name, { type });
      return editor.importFile(file);
    },
    async newDocument() {
      await editor.loadWorkbook(blankWorkbook());
      return { ok: true, name: editor.name };
    },
    export: (format) => exportAs(format),
    isDirty: () => editor.isDirty(),
    acknowledgeSaved: (i) => editor.acknowledgeSaved({ revision: i?.nativeRevision, documentEpoch: i?.documentEpoch }),
    info,
    read,
    selection,
    reveal,
    capture: (args = {}) => editor.capture({ sheet: args.sheet ?? args.sheetId, range: args.range, scale: args.scale }),
    tools,
    setReadOnly: (on) => editor.setReadOnly(!!on),
    undo: () => editor.undo(),
    redo: () => editor.redo(),
    focus: () => editor.focus(),
    print: () => editor.print(),
    dispose: () => editor.dispose(),
  };
}

/** A sheet as rows of displayed texts over its used range. */
function sheetRows(sheet) {
  let rows = 0;
  let cols = 0;
  for (const ref of Object.keys(sheet.cells ?? {})) {
    const m = /^([A-Z]+)([0-9]+)$/.exec(ref);
    if (!m) continue;
    let c = 0;
    for (const ch of m[1]) c = c * 26 + ch.charCodeAt(0) - 64;
    rows = Math.max(rows, Number(m[2]));
    cols = Math.max(cols, c);
  }
  const out = [];
  for (let r = 1; r <= rows; r++) {
    const line = [];
    for (let c = 1; c <= cols; c++) line.push(cellText(sheet.cells?.[refOf(r, c)]));
    out.push(line);
  }
  return { name: sheet.name, rows: out };
}

/** The shared Markdown conversion over the sheets: one page per sheet, its name and its table. */
export function markdownConverter(name, sheets) {
  return KovaMarkdown.create(
    async () => ({
      product: 'spread',
      name,
      pageUnit: 'sheet',
      count: Math.max(1, sheets.length),
      page(i) {
        const sheet = sheets[i] ?? { name: '', rows: [] };
        const blocks = [{ type: 'heading', level: 2, text: sheet.name }];
        if (sheet.rows.length > 0) {
          const width = Math.max(...sheet.rows.map((r) => r.length));
          const rows = sheet.rows.map((r) => Array.from({ length: width }, (_, j) => ({ text: r[j] ?? '' })));
          blocks.push({ type: 'table', header: true, rows });
        }
        return { blocks };
      },
    }),
    { product: 'spread' },
  );
}
