// The spreadsheet's automation tools (spread.*), over the editor interface. Changing tools check
// the caller's expected revision first and send their command with the current one, so a tool
// built on an outdated read fails instead of overwriting newer changes.
import { MAX_COLS, MAX_ROWS, parseCell, parseRange, rangeText } from '../page/refs.js';

export const CHART_LIMIT = 20;
const MAX_BATCH = 1_000;
const MAX_LAYOUT = 256;
const MAX_LAYOUT_AREA = 20_000;
const IMAGE_BYTES = 2 * 1024 * 1024;
const IMAGE_SIDE = 12_000;
const IMAGE_PIXELS = 16_000_000;
const HEX = /^#[0-9a-fA-F]{6}$/;
const CHART_TYPES = ['column', 'bar', 'line', 'area', 'pie'];
const BORDER_MODES = ['all', 'outside', 'bottom', 'none'];
const BORDER_STYLES = ['thin', 'medium', 'dotted', 'dashed', 'double', 'hair'];

// Operations that may share one command (one revision, one undo step) without a batch.
const MIXABLE = new Set(['set', 'richText', 'format', 'merge', 'unmerge']);
const batchOrPlain = (sheet, ops) =>
  ops.length > 0 && ops.every((op) => MIXABLE.has(op.type)) ? ops : ops.length === 1 ? ops : [{ type: 'sheet.layoutBatch', sheet, items: ops }];

const MSG_NO_SHEET = '시트를 찾을 수 없습니다. 실제 시트 ID를 다시 읽어주세요.';
const MSG_RANGE = 'A1 형식 범위를 쓰세요. 예: A1:C20';
const MSG_READ_ONLY = '읽기 전용 문서입니다.';
const MSG_VIEWER = '보기 전용(spread.viewer)으로 띄운 편집기에서는 쓸 수 없습니다.';

export const toolError = (message, code, data) => {
  const e = new Error(message);
  if (code !== undefined) e.code = code;
  if (data !== undefined) e.data = data;
  return e;
};
const invalid = (message) => toolError(message, -32602);
const obj = (properties, required = []) => ({ type: 'object', properties, required, additionalProperties: false });
const preflight = (tool, message, extra = {}) =>
  toolError(message, 'INPUT_INVALID', {
    ...extra,
    nativeMutationProof: { version: 1, phase: 'preflight', nativeTool: tool, nativeExecutionStarted: false, sideEffects: false },
  });

function int(v, name, min, max) {
  if (!Number.isInteger(v) || v < min || v > max) throw invalid(`${name} must be an integer from ${min} to ${max}`);
  return v;
}
function num(v, name, min, max) {
  if (typeof v !== 'number' || !Number.isFinite(v) || v < min || v > max) throw invalid(`${name} must be a number from ${min} to ${max}`);
  return v;
}
function text(v, name, min = 0, max = Infinity) {
  if (typeof v !== 'string' || v.length < min || v.length > max) throw invalid(`${name} must be a text of ${min} to ${max} characters`);
  return v;
}
function cellAddress(v, name = 'cell') {
  const p = typeof v === 'string' ? parseCell(v) : null;
  if (!p) throw invalid(`${name} must be one A1 address within A1:XFD1048576`);
  return `${v.trim().toUpperCase()}`;
}
function rangeArg(v) {
  const r = typeof v === 'string' ? parseRange(v.replace(/\$/g, '')) : null;
  if (!r) throw invalid(MSG_RANGE);
  return r;
}

/**
 * editor(): the editor interface (throws −32000 without a document); viewer: mounted as viewer;
 * measure(sheet, range, maxColumnWidthPx): the auto-fit plan {columns, rows} of [{index, size}].
 */
export function makeTools({ editor, viewer = false, measure }) {
  const ed = () => {
    const e = editor();
    if (!e || !e.mirror) throw toolError('no document', -32000);
    return e;
  };
  function sheetOf(id, english = false) {
    const e = ed();
    const list = e.mirror.sheets ?? [];
    const want = id ?? e.activeSheetId;
    const sheet = list.find((s) => s.id === want) ?? list.find((s) => s.name === want);
    if (!sheet) throw toolError(english ? `Sheet does not exist: ${want}` : MSG_NO_SHEET, english ? -32602 : -32602);
    return sheet;
  }
  /** Checks before a change: viewer, read-only, expected revision. */
  function guard(args) {
    if (viewer) throw toolError(MSG_VIEWER, -32000);
    const e = ed();
    if (e.isReadOnly()) throw toolError(MSG_READ_ONLY, -32000);
    const expected = args?.expectedRevision;
    const revision = e.mirror.revision;
    if (expected !== undefined && expected !== null) {
      if (typeof expected !== 'number' || !Number.isInteger(expected)) throw invalid('expectedRevision must be an integer');
      if (expected !== revision) throw toolError(`통합 문서 revision 이 바뀌었습니다: ${revision}`, -32030, { revision });
    }
    return { e, revision };
  }
  const run = (e, ops, label, revision, extra) => e.command(ops, label, revision, { limit: 'auto', ...extra });
  const target = (kind, sheet, range, id, label) => {
    const out = { kind, sheet };
    if (range !== undefined) out.range = range;
    if (id !== undefined) out.id = id;
    if (label !== undefined) out.label = label;
    return out;
  };
  const sheetList = (e) => (e.mirror.sheets ?? []).map((s) => ({ id: s.id, name: s.name, state: s.state ?? 'visible' }));

  function styleArg(style) {
    if (!style || typeof style !== 'object' || Array.isArray(style)) throw invalid('style must be an object');
    return style;
  }
  function sizes(list, axis) {
    if (!Array.isArray(list) || list.length === 0) throw invalid('sizes must be a non-empty list');
    const [lo, hi] = axis === 'column' ? [4, 1200] : [6, 540];
    return list.map((s) => ({
      index: int(s?.index, 'sizes[].index', 1, axis === 'column' ? MAX_COLS : MAX_ROWS),
      size: num(s?.size, 'sizes[].size', lo, hi),
    }));
  }
  /** One layout item as worker operations (used by applyLayout and composeSheet). */
  function layoutOps(sheet, item) {
    switch (item?.kind ?? item?.type ?? item?.operation) {
      case 'merge':
        return [{ type: 'merge', sheet, range: rangeText(rangeArg(item.range)) }];
      case 'format':
        return [{ type: 'format', sheet, range: rangeText(rangeArg(item.range)), style: styleArg(item.style) }];
      case 'borders':
        return [borderOp(sheet, item)];
      case 'resize_columns':
        return sizes(item.sizes, 'column').map((s) => ({ type: 'sheet.resize', sheet, axis: 'column', index: s.index, size: s.size }));
      case 'resize_rows':
        return sizes(item.sizes, 'row').map((s) => ({ type: 'sheet.resize', sheet, axis: 'row', index: s.index, size: s.size }));
      case 'view':
        return [viewOp(sheet, item)];
      default:
        throw invalid('layout items are merge, format, borders, resize_columns, resize_rows or view');
    }
  }
  function borderOp(sheet, a) {
    const mode = a.mode ?? 'all';
    if (!BORDER_MODES.includes(mode)) throw invalid(`mode must be one of ${BORDER_MODES.join(', ')}`);
    const style = a.style ?? 'thin';
    if (!BORDER_STYLES.includes(style)) throw invalid(`style must be one of ${BORDER_STYLES.join(', ')}`);
    const color = a.color ?? '#000000';
    if (!HEX.test(color)) throw invalid('color must be #rrggbb');
    return { type: 'range.borders', sheet, range: rangeText(rangeArg(a.range)), mode, style, color };
  }
  function viewOp(sheet, a) {
    const op = { type: 'sheet.view', sheet };
    if (a.gridlines !== undefined) {
      if (typeof a.gridlines !== 'boolean') throw invalid('gridlines must be true or false');
      op.gridLines = a.gridlines;
    }
    if (a.freeze !== undefined) {
      op.freeze = { rows: int(a.freeze?.rows ?? 0, 'freeze.rows', 0, 1000), cols: int(a.freeze?.cols ?? 0, 'freeze.cols', 0, 100) };
    }
    if (!('gridLines' in op) && !op.freeze) throw invalid('give gridlines or freeze');
    return op;
  }
  function cellOps(sheet, cells) {
    if (!Array.isArray(cells) || cells.length < 1 || cells.length > MAX_BATCH) throw invalid(`cells must hold 1 to ${MAX_BATCH} items`);
    return cells.map((c) => {
      const ref = cellAddress(c?.cell);
      const input = c?.input;
      if (!(input === null || typeof input === 'string' || typeof input === 'boolean' || (typeof input === 'number' && Number.isFinite(input)))) {
        throw invalid('input must be a text, a finite number, a boolean or null');
      }
      return { type: 'set', sheet, cell: ref, input };
    });
  }

  // Charts: checks made before anything is sent.
  // What a chart shows: its series references, or its table (the sheet by id, the chart's own sheet when none is named).
  function chartBinding(c, sheet) {
    if (Array.isArray(c.seriesRefs)) {
      return JSON.stringify(c.seriesRefs.map((s) => [s.categories ?? null, s.values ?? null]));
    }
    const src = c.sourceSheet === undefined || c.sourceSheet === null ? sheet.id : (ed().mirror.sheets ?? []).find((x) => x.id === c.sourceSheet || x.name === c.sourceSheet)?.id ?? c.sourceSheet;
    return JSON.stringify([src, String(c.range ?? '').replace(/\$/g, '').toUpperCase()]);
  }
  function chartPreflight(tool, sheet, chart, { exceptId = null, copy = false } = {}) {
    if ((sheet.state ?? 'visible') !== 'visible' || ed().isReadOnly()) throw preflight(tool, '편집 가능한 표시 시트가 필요합니다.');
    if (!chart || typeof chart !== 'object') throw preflight(tool, 'chart must be an object');
    if (chart.type !== undefined && !CHART_TYPES.includes(chart.type)) throw preflight(tool, `chart.type must be one of ${CHART_TYPES.join(', ')}`);
    if (chart.title !== undefined && (typeof chart.title !== 'string' || chart.title.length < 1 || chart.title.length > 255)) {
      throw preflight(tool, 'chart.title must be 1 to 255 characters');
    }
    if (chart.range !== undefined && !parseRange(String(chart.range))) throw preflight(tool, MSG_RANGE);
    const total = (ed().mirror.sheets ?? []).reduce((n, s) => n + (s.charts?.length ?? 0), 0);
    if (!exceptId && total >= CHART_LIMIT) throw preflight(tool, '차트는 통합 문서당 20개까지 지원합니다.');
    if (!copy && chart.type !== undefined) {
      const binding = chartBinding(chart, sheet);
      const same = (sheet.charts ?? []).find((c) => c.id !== exceptId && c.type === chart.type && chartBinding(c, sheet) === binding);
      if (same) {
        throw preflight(
          tool,
          `An equivalent chart already exists as ${same.id}. Read its exact ID and use spread.updateChart to change it, or spread.deleteChart to remove an unintended duplicate. Use spread.copyChart only for an explicitly requested additional copy.`,
          { chartId: same.id },
        );
      }
    }
  }
  /** A file's chart series as series references (a copy is the editor's own chart of the same data). */
  function seriesRefsOf(chart) {
    const ref = (text) => {
      const m = /^(?:'((?:[^']|'')+)'|([^!']+))!(\$?[A-Z]+\$?\d+(?::\$?[A-Z]+\$?\d+)?)$/.exec(String(text ?? ''));
      return m ? { sheet: (m[1] ?? m[2]).replace(/''/g, "'"), range: m[3].replace(/\$/g, '') } : null;
    };
    return (chart.series ?? []).slice(0, 8).map((x) => {
      const out = {};
      out.values = ref(x.valuesRef) ?? { literal: x.values ?? [] };
      const cats = ref(x.categoriesRef);
      if (cats) out.categories = cats;
      else if (x.categories?.length) out.categories = { literal: x.categories };
      const name = ref(x.nameRef);
      if (name) out.name = name;
      else if (x.name) out.literalName = x.name;
      return out;
    });
  }
  function existingChart(tool, sheet, id) {
    const chart = (sheet.charts ?? []).find((c) => c.id === id);
    if (!chart) throw preflight(tool, 'Chart not found; read the exact sheet charts before editing.');
    if (chart.locked || chart.editable === false) throw preflight(tool, 'This original chart is locked; preserve it.');
    return chart;
  }

  function imageCheck(b64) {
    if (typeof b64 !== 'string' || b64.length > 2_800_000) throw invalid('Invalid image base64.');
    let bytes;
    try {
      const bin = atob(b64.replace(/\s+/g, ''));
      bytes = Uint8Array.from(bin, (ch) => ch.charCodeAt(0));
    } catch {
      throw invalid('Invalid image base64.');
    }
    if (bytes.length > IMAGE_BYTES) throw invalid('Image must be at most 2MiB.');
    const png = bytes.length >= 24 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47;
    const jpeg = bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
    if (!png && !jpeg) throw invalid('Image must contain PNG or JPEG bytes.');
    if (png) {
      const dv = new DataView(bytes.buffer, bytes.byteOffset);
      const w = dv.getUint32(16);
      const h = dv.getUint32(20);
      if (w > IMAGE_SIDE || h > IMAGE_SIDE || w * h > IMAGE_PIXELS) throw invalid('Image pixel dimensions exceed the bounded image limit.');
    }
    return { mime: png ? 'image/png' : 'image/jpeg' };
  }
  function anchorArg(a, { maxOffset = 4000, minW = 0, maxW = 4000, minH = 0, maxH = 4000 } = {}) {
    if (!a || typeof a !== 'object') throw invalid('anchor must be an object');
    const out = { cell: cellAddress(a.cell, 'anchor.cell') };
    out.xOffset = num(a.xOffset ?? 0, 'anchor.xOffset', 0, maxOffset);
    out.yOffset = num(a.yOffset ?? 0, 'anchor.yOffset', 0, maxOffset);
    if (a.width !== undefined) out.width = num(a.width, 'anchor.width', minW, maxW);
    if (a.height !== undefined) out.height = num(a.height, 'anchor.height', minH, maxH);
    return out;
  }
  const sameAnchor = (a, b) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

  const tools = {
    'spread.setCells': {
      description: 'Set cell inputs (values or formulas beginning "="; null clears), one undo step.',
      params: obj(
        {
          sheetId: { type: 'string' },
          expectedRevision: { type: 'integer' },
          cells: {
            type: 'array',
            minItems: 1,
            maxItems: MAX_BATCH,
            items: obj({ cell: { type: 'string' }, input: { type: ['string', 'number', 'boolean', 'null'] } }, ['cell', 'input']),
          },
        },
        ['cells'],
      ),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId);
        const ops = cellOps(sheet.id, args.cells);
        const answer = await run(e, ops, '셀 편집', revision);
        return {
          revision: answer.revision,
          changed: ops.length,
          targets: ops.map((op) => target('cell', sheet.id, op.cell)),
        };
      },
    },
    'spread.edit': {
      description: 'One structural edit: add_sheet, rename_sheet, format, merge, chart, resize_columns, resize_rows.',
      params: {
        type: 'object',
        properties: {
          operation: { type: 'string', enum: ['add_sheet', 'rename_sheet', 'format', 'merge', 'chart', 'resize_columns', 'resize_rows'] },
          sheetId: { type: 'string' },
          expectedRevision: { type: 'integer' },
          expectedName: { type: 'string' },
          name: { type: 'string' },
          range: { type: 'string' },
          style: { type: 'object' },
          chart: { type: 'object' },
          sizes: { type: 'array' },
        },
        required: ['operation'],
      },
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const op = args.operation;
        let ops;
        let targets;
        if (op === 'add_sheet') {
          const name = text(args.name, 'name', 1, 31);
          ops = [{ type: 'addSheet', name }];
          targets = [];
        } else if (op === 'chart') {
          return tools['spread.createChart'].run({ ...args, chart: args.chart });
        } else {
          const sheet = sheetOf(args.sheetId);
          if (op === 'rename_sheet') {
            const name = text(args.name, 'name', 1, 31);
            if (typeof args.expectedName === 'string' && args.expectedName !== sheet.name) {
              throw toolError(`Sheet name changed: ${sheet.name}`, 'SHEET_NAME_CONFLICT', { name: sheet.name, sheets: sheetList(e) });
            }
            ops = [{ type: 'sheet.manage', sheet: sheet.id, action: 'rename', name }];
            targets = [target('sheet', sheet.id, undefined, undefined, name)];
          } else if (op === 'format') {
            const r = rangeText(rangeArg(args.range));
            ops = [{ type: 'format', sheet: sheet.id, range: r, style: styleArg(args.style) }];
            targets = [target('range', sheet.id, r)];
          } else if (op === 'merge') {
            const r = rangeText(rangeArg(args.range));
            ops = [{ type: 'merge', sheet: sheet.id, range: r }];
            targets = [target('range', sheet.id, r)];
          } else if (op === 'resize_columns' || op === 'resize_rows') {
            const axis = op === 'resize_columns' ? 'column' : 'row';
            const list = sizes(args.sizes, axis);
            const one = (s) => ({ type: 'sheet.resize', sheet: sheet.id, axis, index: s.index, size: s.size });
            ops = list.length === 1 ? [one(list[0])] : [{ type: 'sheet.layoutBatch', sheet: sheet.id, items: list.map(one) }];
            targets = [target('sheet', sheet.id)];
          } else throw invalid('unknown operation');
        }
        const answer = await run(e, ops, '문서 구조 편집', revision);
        const book = ed().mirror;
        if (op === 'add_sheet') {
          const added = (book.sheets ?? []).find((s) => s.name === args.name);
          if (added) targets.push(target('sheet', added.id, undefined, undefined, added.name));
        }
        return { operation: op, revision: answer.revision, sheets: sheetList(ed()), targets };
      },
    },
    'spread.command': {
      description: 'Run worker operations as they are (advanced).',
      params: obj({ ops: { type: 'array', minItems: 1, maxItems: 10_000 }, label: { type: 'string' }, expectedRevision: { type: 'integer' } }, ['ops']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        if (!Array.isArray(args.ops) || args.ops.length < 1 || args.ops.length > 10_000) throw invalid('ops must hold 1 to 10000 operations');
        const answer = await run(e, args.ops, typeof args.label === 'string' ? args.label : '자동화 편집', revision);
        const out = { revision: answer.revision };
        if (answer.operationResult !== undefined) out.operationResult = answer.operationResult;
        return out;
      },
    },
    'spread.setBorders': {
      description: 'Borders of a range: mode all/outside/bottom/none, style, color.',
      params: obj({
        sheetId: { type: 'string' }, range: { type: 'string' }, mode: { type: 'string', enum: BORDER_MODES },
        style: { type: 'string', enum: BORDER_STYLES }, color: { type: 'string' }, expectedRevision: { type: 'integer' },
      }, ['range']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId);
        const op = borderOp(sheet.id, args);
        const answer = await run(e, [op], '셀 테두리', revision);
        return { revision: answer.revision, targets: [target('range', sheet.id, op.range)] };
      },
    },
    'spread.setView': {
      description: 'Grid lines and frozen panes of a sheet (kept in the saved file).',
      params: obj({ sheetId: { type: 'string' }, gridlines: { type: 'boolean' }, freeze: { type: 'object' }, expectedRevision: { type: 'integer' } }),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId);
        const answer = await run(e, [viewOp(sheet.id, args)], '보기', revision);
        return { revision: answer.revision, targets: [target('sheet', sheet.id)] };
      },
    },
    'spread.select': {
      description: 'Select a range (A1 style) on a sheet.',
      params: obj({ range: { type: 'string' }, sheetId: { type: 'string' } }, ['range']),
      mutating: false,
      run(args) {
        const r = rangeArg(args.range);
        const e = ed();
        if (args.sheetId !== undefined) e.activateSheet(sheetOf(args.sheetId).id);
        return { sheet: e.activeSheetId, range: e.select(r) };
      },
    },
    'spread.activateSheet': {
      description: 'Switch to a sheet.',
      params: obj({ sheetId: { type: 'string' } }, ['sheetId']),
      mutating: false,
      run(args) {
        const sheet = sheetOf(args.sheetId);
        return { sheet: ed().activateSheet(sheet.id) };
      },
    },
    'spread.copyRange': {
      description: 'Copy a range through the engine clipboard (relative references shift as in a paste).',
      params: obj({
        sheetId: { type: 'string' }, range: { type: 'string' }, targetSheetId: { type: 'string' }, target: { type: 'string' },
        fillRange: { type: 'string' }, mode: { type: 'string', enum: ['all', 'values', 'formulas', 'formats'] },
        transpose: { type: 'boolean' }, skipBlanks: { type: 'boolean' }, expectedRevision: { type: 'integer' },
      }, ['range', 'target']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId);
        const to = sheetOf(args.targetSheetId ?? sheet.id);
        const r = rangeArg(args.range);
        if ((r.r1 - r.r0 + 1) * (r.c1 - r.c0 + 1) > 10_000) throw invalid('copies take at most 10,000 source cells');
        const dest = cellAddress(args.target, 'target');
        const answer = await e.copyRange(
          { sheet: sheet.id, range: rangeText(r), targetSheet: to.id, target: dest, mode: args.mode ?? 'all', transpose: !!args.transpose },
          '범위 복사',
          revision,
        );
        return { revision: answer.revision, targets: [target('range', to.id, dest)] };
      },
    },
    'spread.applyLayout': {
      description: 'Several layout items (merge, format, borders, resize_columns, resize_rows, view) as one undo step.',
      params: obj({ sheetId: { type: 'string' }, items: { type: 'array', minItems: 1, maxItems: MAX_LAYOUT }, expectedRevision: { type: 'integer' } }, ['items']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId);
        if (!Array.isArray(args.items) || args.items.length < 1 || args.items.length > MAX_LAYOUT) throw invalid(`items must hold 1 to ${MAX_LAYOUT} entries`);
        let area = 0;
        for (const item of args.items) {
          if (item?.range) {
            const r = rangeArg(item.range);
            area += (r.r1 - r.r0 + 1) * (r.c1 - r.c0 + 1);
          }
        }
        if (area > MAX_LAYOUT_AREA) throw invalid(`layout items may cover at most ${MAX_LAYOUT_AREA} cells together`);
        // Merges are checked before anything else.
        const merges = args.items.filter((i) => (i?.kind ?? i?.type ?? i?.operation) === 'merge').map((i) => rangeArg(i.range));
        for (let a = 0; a < merges.length; a++) {
          for (let b = a + 1; b < merges.length; b++) {
            const x = merges[a];
            const y = merges[b];
            if (x.r0 <= y.r1 && y.r0 <= x.r1 && x.c0 <= y.c1 && y.c0 <= x.c1) throw invalid(`merges overlap: ${rangeText(x)} and ${rangeText(y)}`);
          }
        }
        const items = args.items.flatMap((item) => layoutOps(sheet.id, item));
        const answer = await run(e, batchOrPlain(sheet.id, items), '문서 레이아웃', revision);
        return { revision: answer.revision, targets: [target('sheet', sheet.id)] };
      },
    },
    'spread.setPrintLayout': {
      description: 'Store the print page (A4, orientation, margins, fit 1×1) in the standard print settings.',
      params: obj({ sheetId: { type: 'string' }, layout: { type: 'object' }, expectedRevision: { type: 'integer' } }, ['layout']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId);
        const layout = printLayoutArg(args.layout);
        // The file's page header and footer stay with the page.
        for (const k of ['header', 'footer']) if (sheet.printLayout?.[k]) layout[k] = sheet.printLayout[k];
        const answer = await run(e, [{ type: 'sheet.printLayout', sheet: sheet.id, layout }], '인쇄 페이지 설정', revision);
        return { revision: answer.revision, targets: [target('sheet', sheet.id, layout.range)] };
      },
    },
    'spread.createChart': {
      description: 'An editable chart of a table range or series references.',
      params: obj({ sheetId: { type: 'string' }, chart: { type: 'object' }, expectedRevision: { type: 'integer' } }, ['chart']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId, true);
        const chart = args.chart;
        if (chart?.type === undefined) throw preflight('spread.createChart', 'chart.type is required');
        chartPreflight('spread.createChart', sheet, chart);
        const answer = await run(e, [{ type: 'chart.create', sheet: sheet.id, chart }], '차트 만들기', revision);
        return { revision: answer.revision, chart: answer.operationResult ?? null };
      },
    },
    'spread.updateChart': {
      description: 'Change a chart in place, keeping its identity.',
      params: obj({ sheetId: { type: 'string' }, chartId: { type: 'string' }, chart: { type: 'object' }, expectedRevision: { type: 'integer' } }, ['chartId', 'chart']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId, true);
        const old = existingChart('spread.updateChart', sheet, args.chartId);
        chartPreflight('spread.updateChart', sheet, { ...old, ...args.chart }, { exceptId: old.id });
        const answer = await run(e, [{ type: 'chart.update', sheet: sheet.id, id: old.id, chart: args.chart }], '차트 편집', revision);
        return { revision: answer.revision, chart: answer.operationResult ?? null };
      },
    },
    'spread.deleteChart': {
      description: 'Delete one chart.',
      params: obj({ sheetId: { type: 'string' }, chartId: { type: 'string' }, expectedRevision: { type: 'integer' } }, ['chartId']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId, true);
        const old = existingChart('spread.deleteChart', sheet, args.chartId);
        const answer = await run(e, [{ type: 'chart.delete', sheet: sheet.id, id: old.id }], '차트 삭제', revision);
        return { revision: answer.revision, deletedChartId: old.id };
      },
    },
    'spread.copyChart': {
      description: 'An explicit additional copy of a chart at a different anchor.',
      params: obj({ sheetId: { type: 'string' }, sourceChartId: { type: 'string' }, title: { type: 'string' }, anchor: { type: 'object' }, expectedRevision: { type: 'integer' } }, ['sourceChartId', 'anchor']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId, true);
        const old = existingChart('spread.copyChart', sheet, args.sourceChartId);
        if (sameAnchor(old.anchor, args.anchor)) throw preflight('spread.copyChart', 'A copied chart needs a different anchor.');
        const title = args.title ?? old.title;
        const chart = { type: old.type, ...(title ? { title } : {}), anchor: args.anchor, ...(old.imported ? { seriesRefs: seriesRefsOf(old) } : old.seriesRefs ? { seriesRefs: old.seriesRefs } : { sourceSheet: old.sourceSheet, range: old.range }) };
        chartPreflight('spread.copyChart', sheet, chart, { copy: true });
        const answer = await run(e, [{ type: 'chart.create', sheet: sheet.id, chart }], '차트 복사', revision);
        return { revision: answer.revision, chart: answer.operationResult ?? null };
      },
    },
    'spread.insertImage': {
      description: 'An editable PNG or JPEG picture anchored to a cell.',
      params: obj({ sheetId: { type: 'string' }, imageBase64: { type: 'string' }, anchor: { type: 'object' }, title: { type: 'string' }, expectedRevision: { type: 'integer' } }, ['imageBase64', 'anchor', 'title']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId, true);
        const { mime } = imageCheck(args.imageBase64);
        const anchor = anchorArg(args.anchor, { minW: Number.MIN_VALUE, minH: Number.MIN_VALUE });
        if (anchor.width === undefined || anchor.height === undefined) throw invalid('anchor.width and anchor.height are required');
        const title = text(args.title, 'title', 1, 256);
        const answer = await run(e, [{ type: 'image.create', sheet: sheet.id, image: { mime, base64: args.imageBase64, anchor, title } }], '그림 넣기', revision);
        return { revision: answer.revision, image: answer.operationResult ?? null };
      },
    },
    'spread.setImageBounds': {
      description: 'Move or resize a picture made in the editor.',
      params: obj({ sheetId: { type: 'string' }, imageId: { type: 'string' }, expectedAnchor: { type: 'object' }, anchor: { type: 'object' }, expectedRevision: { type: 'integer' } }, ['imageId', 'anchor']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId, true);
        const image = imageOf(sheet, args.imageId, args.expectedAnchor);
        const anchor = anchorArg(args.anchor, { minW: Number.MIN_VALUE, minH: Number.MIN_VALUE });
        const answer = await run(e, [{ type: 'image.move', sheet: sheet.id, id: image.id, anchor }], '그림 이동', revision);
        return { revision: answer.revision, image: answer.operationResult ?? null };
      },
    },
    'spread.deleteImage': {
      description: 'Delete a picture made in the editor.',
      params: obj({ sheetId: { type: 'string' }, imageId: { type: 'string' }, expectedAnchor: { type: 'object' }, expectedRevision: { type: 'integer' } }, ['imageId']),
      mutating: true,
      async run(args) {
        const { e, revision } = guard(args);
        const sheet = sheetOf(args.sheetId, true);
        const image = imageOf(sheet, args.imageId, args.expectedAnchor);
        const answer = await run(e, [{ type: 'image.delete', sheet: sheet.id, id: image.id }], '그림 삭제', revision);
        return { revision: answer.revision, deletedImageId: image.id };
      },
    },
  };

  tools['spread.autoFit'] = {
    description: 'Widen columns to their displayed text (up to maxColumnWidthPx), wrap the range and grow row heights; never shrinks.',
    params: obj({ sheetId: { type: 'string' }, range: { type: 'string' }, maxColumnWidthPx: { type: 'integer', minimum: 48, maximum: 1200 }, expectedRevision: { type: 'integer' } }, ['range']),
    mutating: true,
    async run(args) {
      const { e, revision } = guard(args);
      const sheet = sheetOf(args.sheetId);
      const r = rangeArg(args.range);
      const max = args.maxColumnWidthPx === undefined ? 320 : int(args.maxColumnWidthPx, 'maxColumnWidthPx', 48, 1200);
      if ((r.r1 - r.r0 + 1) * (r.c1 - r.c0 + 1) > 10_000 || r.r1 - r.r0 >= 1000 || r.c1 - r.c0 >= 1000) {
        throw invalid('auto-fit takes at most 10,000 cells and 1,000 rows or columns');
      }
      if (typeof measure !== 'function') throw toolError('Text measuring is not available.', -32000);
      const plan = measure(sheet, r, max);
      const tall = plan.rows.find((x) => x.size > 540);
      if (tall) throw invalid(`row ${tall.index} would need ${Math.ceil(tall.size)} px (more than 540)`);
      const ops = [{ type: 'format', sheet: sheet.id, range: rangeText(r), style: { wrap: true } }];
      for (const c of plan.columns) ops.push({ type: 'sheet.resize', sheet: sheet.id, axis: 'column', index: c.index, size: c.size });
      for (const x of plan.rows) ops.push({ type: 'sheet.resize', sheet: sheet.id, axis: 'row', index: x.index, size: x.size });
      const answer = await run(e, batchOrPlain(sheet.id, ops), '문서 레이아웃', revision);
      return { revision: answer.revision, columns: plan.columns, rows: plan.rows };
    },
  };
  tools['spread.composeSheet'] = {
    description: 'Write one visible sheet atomically: cells, layout items, name and one A4 print page fitted 1 by 1.',
    params: obj({
      sheetId: { type: 'string' }, expectedRevision: { type: 'integer' }, cells: { type: 'array', minItems: 1, maxItems: MAX_BATCH },
      items: { type: 'array', maxItems: MAX_LAYOUT }, name: { type: 'string' }, expectedName: { type: 'string' }, printLayout: { type: 'object' },
    }, ['expectedRevision', 'cells']),
    mutating: true,
    async run(args) {
      if (args.expectedRevision === undefined || args.expectedRevision === null) throw invalid('expectedRevision is required');
      const { e, revision } = guard(args);
      const sheet = sheetOf(args.sheetId);
      if ((sheet.state ?? 'visible') !== 'visible') throw invalid('the sheet must be visible');
      const cells = cellOps(sheet.id, args.cells);
      const items = Array.isArray(args.items) ? args.items : [];
      if (items.length > MAX_LAYOUT) throw invalid(`items must hold 0 to ${MAX_LAYOUT} entries`);
      const layout = items.flatMap((item) => layoutOps(sheet.id, item));
      const op = { type: 'sheet.compose', sheet: sheet.id, cells, items: layout };
      if (args.name !== undefined) {
        op.name = text(args.name, 'name', 1, 31);
        if (typeof args.expectedName === 'string' && args.expectedName !== sheet.name) {
          throw toolError(`Sheet name changed: ${sheet.name}`, 'SHEET_NAME_CONFLICT', { name: sheet.name, sheets: sheetList(e) });
        }
      }
      if (args.printLayout !== undefined) op.printLayout = printLayoutArg(args.printLayout);
      const plain = op.name === undefined && op.printLayout === undefined && layout.every((x) => MIXABLE.has(x.type));
      const answer = await run(e, plain ? [...cells, ...layout] : [op], '문서 시트 작성', revision);
      return { revision: answer.revision, targets: [target('sheet', sheet.id)] };
    },
  };
  tools['spread.capturePrintPage'] = {
    description: 'PNG of the stored print page.',
    params: obj({ sheetId: { type: 'string' }, scale: { type: 'number', minimum: 0.1, maximum: 4 } }),
    mutating: false,
    async run(args) {
      const sheet = sheetOf(args.sheetId);
      const scale = args.scale === undefined ? 1 : num(args.scale, 'scale', 0.1, 4);
      const layout = sheet.printLayout;
      if (!layout?.range) throw invalid('No print page is stored for this sheet; use spread.setPrintLayout first.');
      const shot = await ed().renderPrintPage(sheet.id, { scale });
      return { mime: shot.mime, width: shot.width, height: shot.height, base64: shot.base64, printLayout: layout, contentScale: shot.contentScale };
    },
  };

  function printLayoutArg(l) {
    if (!l || typeof l !== 'object') throw invalid('layout must be an object');
    const layout = { range: rangeText(rangeArg(l.range)), paper: 'A4', fitToWidth: 1, fitToHeight: 1 };
    if (l.paper !== undefined && l.paper !== 'A4') throw invalid('paper must be "A4"');
    if (l.fitToWidth !== undefined && l.fitToWidth !== 1) throw invalid('fitToWidth must be 1');
    if (l.fitToHeight !== undefined && l.fitToHeight !== 1) throw invalid('fitToHeight must be 1');
    if (l.orientation !== undefined) {
      if (l.orientation !== 'portrait' && l.orientation !== 'landscape') throw invalid('orientation must be portrait or landscape');
      layout.orientation = l.orientation;
    }
    if (l.marginsMm !== undefined) {
      if (!l.marginsMm || typeof l.marginsMm !== 'object') throw invalid('marginsMm must be an object');
      layout.marginsMm = {};
      for (const k of ['left', 'right', 'top', 'bottom', 'header', 'footer']) {
        if (l.marginsMm[k] !== undefined) layout.marginsMm[k] = num(l.marginsMm[k], `marginsMm.${k}`, 0, 60);
      }
    }
    if (l.horizontalCentered !== undefined) layout.horizontalCentered = !!l.horizontalCentered;
    return layout;
  }

  function imageOf(sheet, id, expectedAnchor) {
    const image = (sheet.images ?? []).find((i) => i.id === id);
    if (!image) throw invalid(`Image does not exist: ${id}`);
    if (image.editable === false || image.imported) throw invalid('Imported pictures stay protected.');
    if (expectedAnchor !== undefined && !sameAnchor(image.anchor, expectedAnchor)) {
      throw toolError('The picture moved; read its anchor again.', -32030, { anchor: image.anchor });
    }
    return image;
  }

  return tools;
}
