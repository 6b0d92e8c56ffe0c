// The spreadsheet editor of one instance: the page chrome (title bar, ribbon, formula bar, grid,
// sheet tabs, status), the mirror of the workbook kept by the document worker, the command
// queue, opening and saving. Returns the editor interface hosts and the adapter use.
import { createGrid, cellText } from './grid.js';
import { ask } from './dialog.js';
import { parseTsv, toTsv } from './clipboard.js';
import { MAX_COLS, MAX_ROWS, parseCell, parseRange, rangeCells, rangeText, refOf, usedExtent } from './refs.js';
import { buildChrome } from './chrome.js';
import { MARGIN_PRESETS, pageRule, renderPages } from './print.js';
import { toBase64 } from '../formats/pictures.js';
import { captureRange, fitPlan } from './capture.js';
import { printPageImage } from './print-image.js';
import { deleteRecovery, readRecovery } from '../worker/recovery.js';
import { MSG_TIMEOUT } from '../worker/index.js';
import { KovaShortcuts } from '../../../kit/shortcuts/index.js';
import { hostSaved, takeHostSave } from '../../../kit/saving.js';
import { pickFile } from '../../../kit/pick-file.js';
import { KovaLocalFonts } from '../../../kit/fonts/local-fonts.js';
import { BASE_FONTS, attachFontList, usedFonts } from './fonts.js';
import { openFormatDialog } from './format-dialog.js';

export const VERSION = '0.13.2';
export const NORMAL_CELLS = 40_000;
export const CELL_CEILING = 160_000;
export const NORMAL_SHEETS = 100;
const SLOW_MS = 300;
const BLANK_NAME = '통합 문서1.xlsx';
const SUFFIX = ' - KOVA Spread';
const READ_ONLY_MARK = ' [읽기 전용]';
const MSG_READ_ONLY = '읽기 전용 문서입니다.';
const MSG_CHANGED = '문서가 바뀌었습니다.';
const MSG_NO_DOC = '문서를 여는 중입니다. 열기가 끝난 뒤 다시 해 주세요.';
const MSG_LIMIT_REFUSED = '셀 허용량을 늘리지 않아 이 작업을 적용하지 않았습니다. 기존 데이터는 바뀌지 않았습니다.';
const MSG_BAD_LIMIT = '허용량은 양의 정수 또는 Infinity 여야 합니다.';
const DEFAULT_FONT_NAME = BASE_FONTS[0];
// Keys of a spreadsheet beside the shared profiles: Ctrl+1 opens the cell format, Ctrl+D and
// Ctrl+R fill down and right, Ctrl+5 strikes through; the Office text-alignment keys do not apply.
export const SHEET_KEYS = Object.freeze({
  office: { font: ['Ctrl+1'], fillDown: ['Ctrl+D'], fillRight: ['Ctrl+R'], strike: ['Ctrl+5'], alignLeft: [], alignCenter: [], alignRight: [] },
});
// Commands whose keys belong to the text while a cell or the formula bar is being edited.
const TEXT_COMMANDS = new Set(['undo', 'redo']);
const SPREAD_EXT = /\.(xlsx|xltx|xlsm|xltm|xlsb|xls|xlt|csv|tsv|ods|ots|cell)$/i;

const err = (message, extra = {}) => Object.assign(new Error(message), extra);
const MSG_PICTURE_KIND = 'PNG 또는 JPEG 그림만 넣을 수 있습니다.';
const MSG_PICTURE_SIZE = '그림은 2MiB까지 넣을 수 있습니다.';

export function blankWorkbook(name = BLANK_NAME) {
  return {
    name,
    sheets: [{ id: 's1', name: 'Sheet1', state: 'visible', cells: {}, widths: {}, heights: {}, merges: [] }],
    activeSheet: 0,
    date1904: false,
    readOnly: false,
    imported: false,
    warnings: [],
    formulaIssues: [],
  };
}

/** The text a user edits for a cell: its formula, else its value as typed. */
export function inputOf(cell) {
  if (!cell) return '';
  if (typeof cell.f === 'string' && cell.f) return cell.f.startsWith('=') ? cell.f : `=${cell.f}`;
  if (cell.error && (cell.v === null || cell.v === undefined)) return String(cell.error);
  if (cell.v === null || cell.v === undefined) return '';
  if (typeof cell.v === 'boolean') return cell.v ? 'TRUE' : 'FALSE';
  if (typeof cell.v === 'string' && /^(=|'|[+-]?[0-9.,]|TRUE$|FALSE$)/i.test(cell.v) && cell.v !== '') {
    // Text that would be read back as something else keeps its literal mark.
    return `'${cell.v}`;
  }
  return String(cell.v);
}

/** The calculated value of a cell for automation and copies. */
export function valueOf(cell) {
  if (!cell) return null;
  if (cell.calc) {
    if (cell.calc.k >= 10) return cell.calc.display ?? cell.error ?? null;
    if (cell.calc.k === 0) return null;
    return cell.calc.v ?? null;
  }
  if (cell.error) return cell.error;
  return cell.v ?? null;
}

/**
 * ctx: { win, doc, body (element to build in), scope, i18n: {t, format}, files, workers, options }
 *   files: { read(file) → {workbook, source}, write(workbook, source) → Blob, exportFormat(...) }
 *   workers: { start() → bridge, kernel() → wasm, mergeWorkbookPatch }
 */
export function createEditor(ctx) {
  const { win, doc, body, i18n, files, workers } = ctx;
  const options = { ...(ctx.options ?? {}) };
  const t = (s) => i18n.t(s);
  const fmt = (s, ...values) => i18n.format(s, values.map(String));

  const st = {
    bridge: null,
    mirror: null,
    source: null,
    name: BLANK_NAME,
    suggested: null,
    epoch: 0,
    savedStateId: 0,
    savedRevision: 0,
    hostReadOnly: false,
    viewUndo: 0,
    sheetId: null,
    queue: Promise.resolve(),
    cellLimit: NORMAL_CELLS,
    sheetLimit: NORMAL_SHEETS,
    lastAudit: null,
    userName: typeof options.userName === 'string' && options.userName ? options.userName.slice(0, 255) : '사용자',
    disposed: false,
    // While a large file opens with its values shown: {typed} (values typed meanwhile).
    opening: null,
  };

  const app = doc.createElement('div');
  app.className = 'tv-app';
  body.append(app);
  const chrome = buildChrome({ win, doc, app, t, defaultFont: DEFAULT_FONT_NAME, onAction: (action, value) => runAction(action, value) });
  const grid = createGrid({
    win,
    doc,
    host: chrome.gridHost,
    on: {
      select: () => showActive(),
      canEdit: () => editable(),
      inputOf: (ref) => inputOf(currentSheet()?.cells?.[ref]),
      editing: (text) => {
        if (text !== null) chrome.formula.value = text;
        else showActive();
      },
      edit: (ref, text) => userSet(ref, text),
      clear: (range) => userClear(range),
      copyText: (range) => copyText(range),
      paste: (at, text) => userPaste(at, text),
      resize: (axis, index, size) => userResize(axis, index, size),
      fill: (source, target, { ctrl }) => userFill(source, target, ctrl),
      autofit: (axis, index) => userAutofit(index),
      rangeValues: (ref) => rangeValues(ref),
      movePicture: (id, anchor) => userCommand([{ type: 'image.move', sheet: st.sheetId, id, anchor }], '그림 이동').catch(report),
      deletePicture: (id) => userCommand([{ type: 'image.delete', sheet: st.sheetId, id }], '그림 삭제').catch(report),
      deleteChart: (id) => userCommand([{ type: 'chart.delete', sheet: st.sheetId, id }], '차트 삭제').catch(report),
      moveChart: (id, anchor) => userCommand([{ type: 'chart.update', sheet: st.sheetId, id, chart: { anchor } }], anchor.width === undefined ? '차트 이동' : '차트 크기 조정').catch(report),
      hint: (text) => chrome.setHint(text ? t(text) : ''),
      zoom: (z) => chrome.setZoom(z),
    },
  });


  // ── keyboard: the shared shortcut profiles ────────────────────────────
  const keyCommands = {
    undo: () => undo(),
    redo: () => redo(),
    save: () => runAction('save'),
    saveAs: () => runAction('save-as'),
    print: () => runAction('print-preview'),
    bold: () => runAction('bold'),
    italic: () => runAction('italic'),
    underline: () => runAction('underline'),
    strike: () => runAction('strike'),
    alignLeft: () => runAction('align', 'left'),
    alignCenter: () => runAction('align', 'center'),
    alignRight: () => runAction('align', 'right'),
    font: () => runAction('format-dialog'),
    goto: () => {
      chrome.nameBox.focus();
      chrome.nameBox.select();
    },
    fillDown: () => fillAlong('down'),
    fillRight: () => fillAlong('right'),
  };
  let shortcuts = null;
  shortcuts = KovaShortcuts.create({
    document: doc,
    storage: ctx.storage,
    kind: 'sheet',
    getFileName: () => st.name,
    commands: keyCommands,
    overrides: SHEET_KEYS,
    titles: { font: t('셀 서식') },
    root: app,
    enabled: () => !st.disposed,
    isEditorTarget: (target) => grid.isEditorTarget(target) || target === chrome.formula || target === chrome.nameBox,
    skip: (event) => {
      const typing = !!grid.editing || event.target === chrome.formula || event.target === chrome.nameBox;
      return typing && shortcuts.bindings().some((b) => TEXT_COMMANDS.has(b.id) && KovaShortcuts.matches(event, b.key));
    },
    isComposing: () => grid.composing,
    commitComposition: () => grid.commitComposition(),
    getDocumentToken: () => st.epoch,
    onChange: () => chrome.setKeys((id) => shortcuts?.keyFor(id) ?? null),
    onError: (e) => report(e),
  });
  chrome.setKeys((id) => shortcuts.keyFor(id));
  shortcuts.mount(chrome.status);

  // ── fonts: the font-name box, the cell-format dialog and the session's local fonts ──
  const fontKit = win.KovaLocalFonts ?? KovaLocalFonts;
  const fontLists = new Set();
  const redrawFonts = () => {
    grid.refresh();
    for (const l of fontLists) l.refresh();
  };
  const fontConnection = fontKit.connect({
    document: doc,
    notice: (text, error) => chrome.setNotice(text, error),
    onSystem: () => redrawFonts(),
    onImport: () => redrawFonts(),
    onRestore: () => redrawFonts(),
  });
  const workbookFonts = () => usedFonts(sheets());
  const ribbonFonts = attachFontList({
    doc,
    input: chrome.fontBox,
    t,
    fonts: fontKit,
    connection: fontConnection,
    used: workbookFonts,
    onPick: (name) => applyFont(name),
  });
  fontLists.add(ribbonFonts);
  /**
   * Loads the added or installed faces of these names (never asking for permission; a localized
   * name such as 맑은 고딕 may be listed by the browser only under its English name), then redraws.
   */
  function prepareFonts(names) {
    if (names.length === 0) return;
    Promise.resolve(fontKit.prepareFamilies?.(names))
      .catch(() => {})
      .finally(() => !st.disposed && grid.refresh());
  }
  async function applyFont(name) {
    prepareFonts([name]);
    await userFormat({ fontName: name });
    grid.focus();
  }

  // ── state helpers ─────────────────────────────────────────────────────
  const sheets = () => st.mirror?.sheets ?? [];
  function sheetBy(idOrName) {
    if (idOrName === undefined || idOrName === null || idOrName === '') return currentSheet();
    const list = sheets();
    return list.find((s) => s.id === idOrName) ?? list.find((s) => s.name === idOrName) ?? null;
  }
  function currentSheet() {
    const list = sheets();
    return list.find((s) => s.id === st.sheetId) ?? list.find((s) => (s.state ?? 'visible') === 'visible') ?? list[0] ?? null;
  }
  const readOnly = () => !!st.mirror?.readOnly || st.hostReadOnly || !!options.viewer;
  const editable = () => !!st.mirror && !readOnly();
  const dirty = () => !!st.mirror && st.mirror.stateId !== st.savedStateId && st.mirror.revision !== st.savedRevision;

  function title() {
    return `${dirty() ? '● ' : ''}${st.name}${readOnly() ? READ_ONLY_MARK : ''}${SUFFIX}`;
  }
  function notifyTitle() {
    const info = { name: st.name, dirty: dirty(), readOnly: readOnly(), title: title() };
    chrome.setTitle(st.name, info.dirty, info.readOnly);
    chrome.setUndo(!!st.mirror?.canUndo && !st.hostReadOnly, !!st.mirror?.canRedo && !st.hostReadOnly);
    try {
      options.onTitleChange?.(info);
    } catch (e) {
      console.error(e);
    }
  }

  function showActive() {
    const sel = grid.getSelection();
    chrome.nameBox.value = sel.text === sel.activeRef ? sel.activeRef : sel.text;
    if (!grid.editing) {
      const cell = currentSheet()?.cells?.[sel.activeRef];
      chrome.formula.value = inputOf(cell);
    }
    chrome.formula.readOnly = !editable();
    chrome.setStatus(statusText(sel.range));
    const cell = currentSheet()?.cells?.[sel.activeRef];
    chrome.setFormatState(cell?.effectiveStyle ?? cell ?? {});
    chrome.setPageLayout(pageState(currentSheet()));
  }

  function statusText(range) {
    const sheet = currentSheet();
    if (!sheet || rangeCells(range) <= 1) return '';
    let sum = 0;
    let count = 0;
    let numbers = 0;
    const limit = 20_000;
    let seen = 0;
    for (const [ref, cell] of Object.entries(sheet.cells ?? {})) {
      if (++seen > limit * 10) break;
      const p = parseCell(ref);
      if (!p || p.row < range.r0 || p.row > range.r1 || p.col < range.c0 || p.col > range.c1) continue;
      const v = valueOf(cell);
      if (v === null || v === '') continue;
      count++;
      if (typeof v === 'number') {
        numbers++;
        sum += v;
      }
    }
    if (count === 0) return '';
    if (numbers === 0) return fmt('개수: {{0}}', count);
    return fmt('평균: {{0}} 개수: {{1}} 합계: {{2}}', +(sum / numbers).toPrecision(12), count, +sum.toPrecision(12));
  }

  function renderAll({ keepSelection = true, touched = null } = {}) {
    const sheet = currentSheet();
    if (sheet) st.sheetId = sheet.id;
    grid.setSheet(sheet, { keepSelection, touched, date1904: !!st.mirror?.date1904 });
    chrome.setTabs(
      sheets()
        .filter((s) => (s.state ?? 'visible') === 'visible')
        .map((s) => ({ id: s.id, name: s.name, active: s.id === st.sheetId })),
    );
    showActive();
    notifyTitle();
  }

  // ── worker and document loading ───────────────────────────────────────
  let kernelBytes = null;
  async function kernel() {
    kernelBytes ??= workers.kernel();
    return kernelBytes;
  }

  const LARGE_CELLS = 20_000;

  // The sheet a workbook opens at: its file's active sheet when visible, else the first visible one.
  function openingSheet(book) {
    const active = book.activeSheet;
    const list = book.sheets ?? [];
    const pick = (typeof active === 'number' ? list[active] : list.find((s) => s.id === active || s.name === active)) ?? null;
    return pick && (pick.state ?? 'visible') === 'visible' ? pick.id : (list.find((s) => (s.state ?? 'visible') === 'visible') ?? list[0])?.id;
  }

  /**
   * A large file's values as read are shown at once, while the worker calculates: the grid shows
   * the workbook as read (formulas with the results the file saved) and takes typed values, which
   * are applied in order once the worker is ready. Answers how to undo the preview if opening fails.
   */
  function showPreview(workbook, name, firstRows = null) {
    const was = { mirror: st.mirror, name: st.name, sheetId: st.sheetId };
    // Shown from its first rows only: the sheets whose later rows are still being read.
    const unread = new Set((workbook.sheets ?? []).filter((s) => s.cellsLeft !== undefined).map((s) => s.id));
    st.opening = { typed: [], firstRows, unread };
    st.mirror = { ...workbook, revision: 0, stateId: 0, canUndo: false, canRedo: false };
    st.name = name ?? workbook.name ?? BLANK_NAME;
    st.sheetId = openingSheet(workbook);
    grid.cancelEdit();
    grid.forgetZooms();
    grid.select({ r0: 1, c0: 1, r1: 1, c1: 1 }, { row: 1, col: 1 }, { silent: true });
    renderAll();
    return () => {
      Object.assign(st, was);
      grid.forgetZooms();
      renderAll();
    };
  }

  /** A preview shown of a workbook's first rows takes the whole workbook once it is read. */
  function fillPreview(workbook) {
    if (st.opening) st.opening.firstRows = null;
    st.mirror = { ...workbook, revision: 0, stateId: 0, canUndo: false, canRedo: false };
    renderAll();
  }

  /** Puts back what a preview replaced; values typed into it are refused with a notice. */
  function dropPreview(unpreview) {
    const typed = st.opening.typed;
    st.opening = null;
    unpreview();
    for (const job of typed) job.reject(err(t('문서를 열지 못해 여는 중에 입력한 값은 반영하지 않았습니다.')));
    if (typed.length) chrome.setNotice(t('문서를 열지 못해 여는 중에 입력한 값은 반영하지 않았습니다.'));
  }

  /**
   * Starts a worker for a workbook; replaces the current one only once its init succeeded.
   * `shown`: the undo of a preview already shown of its first rows.
   */
  async function load(workbook, source, name, shown = null) {
    const bridge = workers.start();
    let state;
    let lean = false;
    let changed = null;
    let unpreview = shown;
    try {
      const count = sheetsCellCount(workbook);
      // A large file's cells stay here as read: the worker answers only what it computed.
      lean = count > LARGE_CELLS && !!source && source.initial === workbook;
      if (shown) fillPreview(workbook);
      else if (lean && !st.opening) unpreview = showPreview(workbook, name);
      const wasm = await kernel();
      const init = (book) => bridge.rpc(
        'init',
        { wasm, ...book, viewer: !!options.viewer, cellLimit: st.cellLimit, sheetLimit: st.sheetLimit, lean },
        workers.initTimeout(count),
      );
      state = await init(initialBook(workbook, source, lean)).catch((e) => {
        if (e?.code !== 'CELLS_UNREAD') throw e;
        return init({ workbook });
      });
      if (lean) changed = withSentCells(state, workbook);
    } catch (e) {
      bridge.close();
      if (unpreview) dropPreview(unpreview);
      throw plainOpenError(e, sheetsCellCount(workbook));
    }
    const typed = unpreview ? st.opening.typed : [];
    if (unpreview) st.opening = null;
    const old = st.bridge;
    st.bridge = bridge;
    old?.close();
    st.mirror = state;
    st.lean = lean;
    st.changedRefs = changed;
    st.source = source ?? null;
    st.name = name ?? workbook.name ?? BLANK_NAME;
    st.suggested = null;
    st.epoch++;
    st.savedStateId = state.stateId ?? 0;
    st.savedRevision = state.revision ?? 0;
    st.viewUndo = 0;
    st.queue = Promise.resolve();
    const list = state.sheets ?? [];
    // After a preview the person may have moved on: the sheet and the selection stay theirs.
    if (!unpreview || !list.some((s) => s.id === st.sheetId)) {
      st.sheetId = openingSheet(state);
      grid.cancelEdit();
      grid.forgetZooms();
      grid.select({ r0: 1, c0: 1, r1: 1, c1: 1 }, { row: 1, col: 1 }, { silent: true });
    }
    renderAll();
    prepareFonts(usedFonts(list));
    const warnings = Array.isArray(state.warnings) ? state.warnings : [];
    chrome.setNotice(warnings.length > 0 ? warnings[0] : '');
    chrome.setNoticeAction(canForceEdit() ? t('그래도 편집') : null, () => forceEdit().catch(report));
    offerRecovery(st.epoch);
    // Values typed while the preview was shown, in the order they were typed.
    for (const job of typed) command(job.ops, job.label).then(job.resolve, job.reject);
    return state;
  }

  // A large file read straight from its package crosses to the worker as the package's bytes: the
  // worker reads the cells from them on its own thread, and the page does not copy its million
  // cells into a message. Everything else goes as the page read it.
  function initialBook(workbook, source, lean) {
    if (!lean || !source?.cellsInPackage || !(source.original instanceof Uint8Array)) return { workbook };
    const sheets = workbook.sheets.map(({ cells, ...rest }) => rest);
    return { workbook: { ...workbook, sheets }, cellsFrom: { name: workbook.name, bytes: source.original.slice() } };
  }

  // Returns, per sheet, the cells that may differ from the file as read: those the worker computed
  // (the save writes their results), to which every later edit adds its cells.
  function withSentCells(state, workbook) {
    const changed = new Map();
    (state.sheets ?? []).forEach((sheet, i) => {
      changed.set(sheet.id, new Set(Object.keys(sheet.cells ?? {})));
      if (!sheet.leanCells) return;
      delete sheet.leanCells;
      sheet.cells = Object.assign({}, workbook.sheets[i]?.cells, sheet.cells);
    });
    return changed;
  }

  // A copy the worker kept of unsaved work (the program was closed or ended meanwhile) is
  // offered after a document loads, until the user opened it.
  let recoveryTaken = false;
  async function offerRecovery(epoch) {
    if (recoveryTaken || options.viewer || !recoveryOn() || !win.indexedDB) return;
    let record = null;
    try {
      record = await readRecovery(win.indexedDB);
    } catch {
      return;
    }
    if (!record?.workbook || epoch !== st.epoch || recoveryTaken || dirty()) return;
    const when = new Date(record.time ?? Date.now()).toLocaleString();
    chrome.setNotice(fmt('복구본이 있습니다: {{0}} · {{1}}', record.displayName ?? record.workbook.name ?? BLANK_NAME, when));
    chrome.setNoticeAction(t('복구본 열기'), () => restoreRecovery(record).catch(report));
  }

  async function restoreRecovery(record) {
    const name = record.displayName ?? record.workbook.name ?? BLANK_NAME;
    let source = null;
    if (record.original) {
      const bytes = record.original instanceof Uint8Array ? record.original : new Uint8Array(record.original);
      source = (await files.read(new win.File([bytes], name))).source ?? null;
    }
    recoveryTaken = true;
    await load(record.workbook, source, name);
    // The recovered edits are not in any file yet.
    st.savedStateId = -1;
    st.savedRevision = -1;
    notifyTitle();
    scheduleRecovery();
    chrome.setNotice(t('복구본을 열었습니다. 저장(Ctrl+S)해 파일로 남겨 주세요.'));
  }

  function plainOpenError(e, count) {
    const text = String(e?.message ?? e);
    if (e instanceof RangeError || /memory|allocation|Invalid array length|Worker 실행 실패|DataCloneError/i.test(text) || e?.name === 'DataCloneError') {
      return err(fmt('메모리가 부족해 이 문서(실제 셀 {{0}}개)를 열지 못했습니다. 지금 편집 중인 문서는 그대로 있습니다. 다른 탭이나 프로그램을 닫은 뒤 다시 열거나, 파일을 나누어 열어 주세요.', count));
    }
    if (text === MSG_TIMEOUT) {
      return err(fmt('문서(실제 셀 {{0}}개)를 준비하는 데 너무 오래 걸려 열기를 멈췄습니다. 지금 편집 중인 문서는 그대로 있습니다. 파일을 나누어 열어 주세요.', count));
    }
    return e;
  }

  function sheetsCellCount(workbook) {
    let n = 0;
    for (const s of workbook?.sheets ?? []) n += Object.keys(s.cells ?? {}).length;
    return n;
  }

  async function loadWorkbook(workbook) {
    return load(workbook, null, workbook?.name ?? BLANK_NAME);
  }

  // A workbook past the normal allowances opens only after the user agreed, once for the
  // recommended ceiling and again beyond it; the allowances agreed to go to the worker.
  const BYTES_PER_CELL = 2_000;
  const SHEETS_ASKED = 20;
  async function consentToOpen(workbook, name, count = sheetsCellCount(workbook)) {
    const sheetCount = workbook?.sheets?.length ?? 0;
    const heap = Number(win.performance?.memory?.jsHeapSizeLimit) || 4 * 1024 ** 3;
    const manageable = Math.floor((heap * 0.85) / BYTES_PER_CELL);
    if (count > manageable) {
      throw err(fmt('이 문서(실제 셀 {{0}}개)는 이 기기에서 쓸 수 있는 메모리({{1}} MiB)로 다룰 수 있는 양({{2}}개)을 넘어 열 수 없습니다. 파일을 나누어 열어 주세요.', count, Math.round(heap / 1024 ** 2), manageable));
    }
    if (count <= st.cellLimit && sheetCount <= Math.min(st.sheetLimit, SHEETS_ASKED)) return;
    const kit = win.KovaDocumentLoading ?? globalThis.KovaDocumentLoading;
    const session = typeof kit?.LoadSession === 'function'
      ? new kit.LoadSession('xlsx', name, { title: t('문서 열기') })
      : null;
    try {
      if (session) {
        if (count > st.cellLimit) await session.check('cells', count);
        if (sheetCount > st.sheetLimit || sheetCount > SHEETS_ASKED) await session.check('sheets', sheetCount);
        st.cellLimit = Math.max(st.cellLimit, session.allowance('cells'));
        st.sheetLimit = Math.max(st.sheetLimit, session.allowance('sheets'));
        return;
      }
      // No loading kit on this page: the editor's own question, with the same words.
      if (count > st.cellLimit) {
        const beyond = count > CELL_CEILING;
        const answer = await ask(doc, app, {
          title: t('문서 열기'),
          lines: [beyond
            ? fmt('전체 셀 수가 권장 상한({{0}}개)을 넘습니다: {{1}}개. 이 기기에서 매우 느리거나, 메모리가 부족해 열기에 실패하거나 화면이 멈출 수 있습니다. 편집 중인 다른 문서는 저장해 두는 것이 좋습니다. 그래도 열까요?', CELL_CEILING, count)
            : fmt('전체 셀 수가 기본 허용량({{0}}개)을 넘습니다: {{1}}개. 파일이 커서 읽는 데 시간이 오래 걸리거나 열리지 않을 수 있습니다. 계속 열까요?', NORMAL_CELLS, count)],
          buttons: [
            { label: t(beyond ? '그래도 열기' : '계속 열기'), value: 'ok', primary: true },
            { label: t('취소'), value: 'cancel' },
          ],
        });
        if (answer !== 'ok') throw err(t('문서 열기를 취소했습니다.'), { name: 'AbortError' });
        st.cellLimit = Math.max(st.cellLimit, beyond ? Infinity : CELL_CEILING);
      }
      if (sheetCount > SHEETS_ASKED) st.sheetLimit = Math.max(st.sheetLimit, sheetCount > NORMAL_SHEETS ? Infinity : NORMAL_SHEETS);
    } finally {
      session?.close();
    }
  }

  const FIRST_ROWS = 200;
  // A turn for the page between parts of a long read: the frame drawn and input taken (a hidden
  // page gets no frames: the timer then ends the turn).
  const takeTurn = () => new Promise((resolve) => {
    const done = () => win.setTimeout(resolve, 0);
    const timer = win.setTimeout(done, 50);
    win.requestAnimationFrame?.(() => {
      win.clearTimeout(timer);
      done();
    });
  });

  let openingNow = false;
  async function importFile(file) {
    if (openingNow) throw err('다른 문서를 여는 중입니다.');
    openingNow = true;
    try {
      // A workbook package is read up to its first rows first: a large one shows them as soon as the
      // question about its size is answered, while the rest is read in turns the page can work between.
      const kept = new Map();
      const first = await files.read(file, { lastRow: FIRST_ROWS, kept });
      const unread = (first.workbook?.sheets ?? []).filter((s) => s.cellsLeft !== undefined);
      if (!unread.length) {
        await consentToOpen(first.workbook, file.name);
        const state = await load(first.workbook, first.source, first.workbook?.name ?? file.name);
        return { ok: true, name: st.name, sheets: state.sheets.length, readOnly: readOnly() };
      }
      const count = sheetsCellCount(first.workbook) + unread.reduce((n, s) => n + s.cellsLeft, 0);
      await consentToOpen(first.workbook, file.name, count);
      const name = first.workbook?.name ?? file.name;
      const shown = count > LARGE_CELLS && !st.opening ? showPreview(first.workbook, name, FIRST_ROWS) : null;
      let read;
      try {
        read = await files.read(file, { entries: first.source.entries, kept, pause: shown ? takeTurn : null });
      } catch (e) {
        if (shown) dropPreview(shown);
        throw e;
      }
      const state = await load(read.workbook, read.source, name, shown);
      return { ok: true, name: st.name, sheets: state.sheets.length, readOnly: readOnly() };
    } finally {
      openingNow = false;
    }
  }

  function beyondRead(op) {
    const o = st.opening;
    if (!o?.firstRows || !o.unread.has(op.sheet)) return false;
    const row = Number(/(\d+)$/.exec(String(op.cell))?.[1]);
    return !(row <= o.firstRows);
  }

  // ── command queue ─────────────────────────────────────────────────────
  /**
   * Runs operations through the worker after every earlier command. baseRevision (when given)
   * must still be the mirror's revision when the command's turn comes. limit: "ask" lets the
   * user raise the cell allowance; anything else decides without asking.
   */
  function command(ops, label, baseRevision, { limit = 'ask', view = false, join = false } = {}) {
    // While a large file opens, typed values wait for the worker; nothing else can be done yet.
    if (st.opening) {
      if (!ops.every((op) => op?.type === 'set')) return Promise.reject(err(MSG_NO_DOC));
      // A row past those read so far looks empty but may hold a value the person has not seen:
      // typing there waits until the whole sheet is read.
      if (ops.some(beyondRead)) return Promise.reject(err(MSG_NO_DOC));
      return new Promise((resolve, reject) => st.opening.typed.push({ ops, label, resolve, reject }));
    }
    const job = st.queue.then(async () => {
      if (!st.bridge || !st.mirror) throw err(MSG_NO_DOC);
      if (baseRevision !== undefined && baseRevision !== null && baseRevision !== st.mirror.revision) throw err(MSG_CHANGED);
      if (st.hostReadOnly && !view) throw err(MSG_READ_ONLY);
      const timer = win.setTimeout(() => chrome.setBusy(true), SLOW_MS);
      try {
        return await sendCommand(ops, label, view, join, limit);
      } finally {
        win.clearTimeout(timer);
        chrome.setBusy(false);
      }
    });
    st.queue = job.catch(() => {});
    return job;
  }

  async function sendCommand(ops, label, view, join, limit) {
    for (;;) {
      try {
        const answer = await st.bridge.rpc('command', { ops, baseRevision: st.mirror.revision, label, view, join });
        applyAnswer(answer);
        if (view && st.hostReadOnly) st.viewUndo++;
        return answer;
      } catch (e) {
        if (e?.code !== 'CELL_LIMIT' || !(await raiseCells(e, limit))) throw e;
      }
    }
  }

  async function raiseCells(e, limit) {
    const count = Number(e.data?.count) || 0;
    const within = count <= CELL_CEILING;
    if (limit !== 'ask') {
      if (!within || st.cellLimit >= CELL_CEILING) {
        throw err(
          fmt('이 작업으로 실제 셀이 {{0}}개가 되어 권장 상한({{1}}개)을 넘습니다. 셀 허용량을 먼저 올려 주세요(setLimits). 기존 데이터는 바뀌지 않았습니다.', count, CELL_CEILING),
          { code: 'CELL_LIMIT', data: { count, limit: st.cellLimit, ceiling: CELL_CEILING } },
        );
      }
      await setLimits({ cells: CELL_CEILING });
      return true;
    }
    const beyond = st.cellLimit >= CELL_CEILING || !within;
    const answer = await ask(doc, app, {
      title: t('셀 허용량 늘리기'),
      lines: beyond
        ? [
            fmt('이 작업으로 실제 셀이 {{0}}개가 되어 권장 상한({{1}}개)을 넘습니다.', count, CELL_CEILING),
            t('이 기기에서 매우 느리거나, 메모리가 부족해 저장에 실패하거나 화면이 멈출 수 있습니다. 먼저 저장해 두는 것이 좋습니다. 그래도 계속할까요?'),
          ]
        : [
            fmt('이 작업으로 실제 셀이 {{0}}개가 되어 기본 허용량({{1}}개)을 넘습니다.', count, NORMAL_CELLS),
            fmt('편집·저장이 느려지거나 메모리가 부족할 수 있습니다. 셀 허용량을 {{0}}개까지 늘려 계속할까요?', CELL_CEILING),
          ],
      buttons: [
        { label: t(beyond ? '그래도 계속' : '늘리고 계속'), value: 'ok', primary: true },
        { label: t('취소'), value: 'cancel' },
      ],
    });
    if (answer !== 'ok') throw err(MSG_LIMIT_REFUSED, { code: 'CELL_LIMIT' });
    await setLimits({ cells: beyond ? Infinity : CELL_CEILING });
    return true;
  }

  // A patch to a large workbook changes the mirror's cell maps in place: copying a map of many
  // thousand cells for every edit would cost more than the edit. The grid then takes the extent
  // from the changed cells instead of scanning them all.
  function applyAnswer(answer) {
    const inPlace = !!answer?.patch && (st.mirror?.stats?.cells ?? 0) > LARGE_CELLS;
    const change = inPlace ? answer.sheets?.find((s) => s.id === st.sheetId) : null;
    st.mirror = workers.mergeWorkbookPatch(st.mirror, answer, { inPlace });
    noteChanged(answer);
    if (!sheets().some((s) => s.id === st.sheetId)) st.sheetId = null;
    const touched = inPlace && !(change?.shift?.length) ? Object.keys(change?.cells ?? {}) : null;
    renderAll({ touched });
    scheduleRecovery();
  }

  // The cells a lean workbook's edits touched since it was opened; moved rows or columns, or a
  // whole new state, leave every cell in question (the save then compares them all).
  function noteChanged(answer) {
    if (!st.changedRefs) return;
    if (!answer?.patch || answer.added?.length) {
      st.changedRefs = null;
      return;
    }
    for (const change of answer.sheets ?? []) {
      if (change.shift?.length) {
        st.changedRefs = null;
        return;
      }
      if (!st.changedRefs.has(change.id)) st.changedRefs.set(change.id, new Set());
      const set = st.changedRefs.get(change.id);
      for (const ref of Object.keys(change.cells ?? {})) set.add(ref);
    }
  }

  // ── recovery copies (written by the worker, only when the host allows them) ──
  const RECOVERY_MS = 1_200;
  const RECOVERY_LARGE_MS = 10_000;
  const RECOVERY_SOURCE_MAX = 32 * 1024 * 1024;
  let recoveryTimer = 0;
  let recoveryTooLarge = false;
  function recoveryOn() {
    try {
      return ctx.storage?.getItem('kova-spread-autosave') !== 'false';
    } catch {
      return false;
    }
  }
  function scheduleRecovery() {
    win.clearTimeout(recoveryTimer);
    if (!recoveryOn() || options.viewer || readOnly() || !dirty()) return;
    const original = st.source?.original ?? null;
    if (original && original.length > RECOVERY_SOURCE_MAX) {
      if (!recoveryTooLarge) {
        recoveryTooLarge = true;
        chrome.setNotice('이 파일은 로컬 자동 복구 용량을 초과합니다. XLSX로 자주 저장하세요.');
      }
      return;
    }
    const cells = st.mirror?.stats?.cells ?? 0;
    const bridge = st.bridge;
    recoveryTimer = win.setTimeout(() => {
      // A newer change or document supersedes this write; it waits for the command queue.
      st.queue = st.queue.then(async () => {
        if (bridge !== st.bridge || !dirty()) return;
        try {
          await bridge.rpc('recoverySave', { time: Date.now(), original, displayName: st.name });
        } catch (e) {
          if (!recoveryFailed) {
            recoveryFailed = true;
            chrome.setNotice(fmt('자동 복구 저장에 실패했습니다: {{0}}', e?.message ?? e), true);
          }
        }
      });
    }, cells > 160_000 ? RECOVERY_LARGE_MS : RECOVERY_MS);
  }
  let recoveryFailed = false;
  function dropRecovery() {
    win.clearTimeout(recoveryTimer);
    if (!recoveryOn() || !win.indexedDB) return;
    deleteRecovery(win.indexedDB).catch(() => {});
  }

  async function setLimits({ cells, sheets: sheetCount } = {}) {
    const ok = (v) => v === undefined || v === Infinity || (Number.isInteger(v) && v > 0);
    if (!ok(cells) || !ok(sheetCount)) throw err(MSG_BAD_LIMIT);
    if (cells !== undefined) st.cellLimit = Math.max(st.cellLimit, cells);
    if (sheetCount !== undefined) st.sheetLimit = Math.max(st.sheetLimit, sheetCount);
    if (st.bridge) await st.bridge.rpc('limits', { cellLimit: st.cellLimit, sheetLimit: st.sheetLimit });
    return getLimits();
  }
  function getLimits() {
    return { cells: st.cellLimit, sheets: st.sheetLimit, cellCeiling: CELL_CEILING, large: st.cellLimit > NORMAL_CELLS };
  }

  // ── user edits ───────────────────────────────────────────────────────
  function report(e) {
    if (!e) return;
    chrome.setNotice(e.message ?? String(e), true);
  }
  function userCommand(ops, label, extra) {
    return command(ops, label, undefined, extra).catch((e) => {
      report(e);
      return null;
    });
  }
  function userSet(ref, text) {
    if (!editable()) {
      report(err(MSG_READ_ONLY));
      return null;
    }
    return userCommand([{ type: 'set', sheet: st.sheetId, cell: ref, input: text === '' ? null : text }], '셀 편집');
  }
  function userClear(range) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    const sheet = currentSheet();
    const ops = [];
    for (const ref of Object.keys(sheet?.cells ?? {})) {
      const p = parseCell(ref);
      if (!p || p.row < range.r0 || p.row > range.r1 || p.col < range.c0 || p.col > range.c1) continue;
      const cell = sheet.cells[ref];
      if (cell.spillParent && !cell.f) continue;
      if (cell.v === null && !cell.f && !cell.error) continue;
      ops.push({ type: 'set', sheet: sheet.id, cell: ref, input: null });
    }
    if (ops.length === 0) return null;
    return inChunks(ops, '지우기');
  }
  function copyText(range) {
    const sheet = currentSheet();
    if (!sheet) return '';
    const ext = usedExtent(sheet.cells);
    const r1 = Math.min(range.r1, Math.max(ext.rows, range.r0));
    const c1 = Math.min(range.c1, Math.max(ext.cols, range.c0));
    if ((r1 - range.r0 + 1) * (c1 - range.c0 + 1) > 1_000_000) return '';
    const rows = [];
    for (let r = range.r0; r <= r1; r++) {
      const row = [];
      for (let c = range.c0; c <= c1; c++) row.push(cellText(sheet.cells?.[refOf(r, c)], !!st.mirror?.date1904));
      rows.push(row);
    }
    return toTsv(rows);
  }
  function userPaste(at, text) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    const rows = parseTsv(text);
    const ops = [];
    rows.forEach((fields, i) =>
      fields.forEach((field, j) => {
        const row = at.row + i;
        const col = at.col + j;
        if (row > MAX_ROWS || col > MAX_COLS) return;
        ops.push({ type: 'set', sheet: st.sheetId, cell: refOf(row, col), input: field === '' ? null : field });
      }),
    );
    if (ops.length === 0) return null;
    const height = rows.length;
    const width = Math.max(...rows.map((r) => r.length));
    grid.select({ r0: at.row, c0: at.col, r1: Math.min(MAX_ROWS, at.row + height - 1), c1: Math.min(MAX_COLS, at.col + width - 1) }, at, { scroll: false });
    return inChunks(ops, '붙여넣기');
  }
  /** A long list of cell operations as commands of at most 10,000 operations each. */
  function inChunks(ops, label) {
    const chunks = [];
    for (let i = 0; i < ops.length; i += 10_000) chunks.push(ops.slice(i, i + 10_000));
    return chunks.reduce((p, chunk) => p.then(() => userCommand(chunk, label)), Promise.resolve());
  }
  function userResize(axis, index, size) {
    if (!st.mirror || st.hostReadOnly || options.viewer) return report(err(MSG_READ_ONLY));
    // On a read-only workbook a size change is a view change: undoable, never saved.
    const view = !!st.mirror.readOnly;
    return userCommand([{ type: 'sheet.resize', sheet: st.sheetId, axis, index, size }], axis === 'column' ? '열 너비' : '행 높이', { view });
  }
  /** The selection, with whole rows or columns stopping at the used area. */
  function selectedArea() {
    const sel = grid.getSelection().range;
    const ext = usedExtent(currentSheet()?.cells);
    return {
      r0: sel.r0,
      c0: sel.c0,
      r1: sel.r1 === MAX_ROWS ? Math.max(sel.r0, ext.rows) : sel.r1,
      c1: sel.c1 === MAX_COLS ? Math.max(sel.c0, ext.cols) : sel.c1,
    };
  }

  function userFormat(style) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    const range = selectedArea();
    return userCommand([{ type: 'format', sheet: st.sheetId, range: rangeText(range), style }], '서식');
  }

  /** Lines of the selection (the ribbon's border group); whole rows or columns stop at the used area. */
  function userBorders(mode) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    const range = selectedArea();
    const style = chrome.borderStyle();
    return userCommand([{ type: 'range.borders', sheet: st.sheetId, range: rangeText(range), mode, style }], '셀 테두리');
  }

  /** The cells a chart's series names ('Sheet'!$A$1:$A$9), as {value, text}; null when not in this workbook. */
  function rangeValues(ref) {
    const m = /^(?:'((?:[^']|'')+)'|([^'!]+))!\$?([A-Z]+)\$?(\d+)(?::\$?([A-Z]+)\$?(\d+))?$/i.exec(String(ref).trim());
    if (!m) return null;
    const name = m[1] !== undefined ? m[1].replace(/''/g, "'") : m[2];
    const sheet = sheets().find((x) => x.name === name);
    const a = parseCell(`${m[3]}${m[4]}`);
    const b = parseCell(`${m[5] ?? m[3]}${m[6] ?? m[4]}`);
    if (!sheet || !a || !b || (b.row - a.row + 1) * (b.col - a.col + 1) > 10_000) return null;
    const out = [];
    for (let r = a.row; r <= b.row; r++) {
      for (let c = a.col; c <= b.col; c++) {
        const cell = sheet.cells?.[refOf(r, c)];
        const value = cell?.calc ? cell.calc.v : cell?.v;
        out.push({ value: value ?? null, text: cellText(cell, !!st.mirror?.date1904) });
      }
    }
    return out;
  }

  /** A PNG or JPEG picked by the user, placed at the active cell at its own size (at most 480 px a side). */
  async function userPicture() {
    if (!editable()) return report(err(MSG_READ_ONLY));
    try {
      const file = await pickFile(win, { accept: '.png,.jpg,.jpeg,image/png,image/jpeg', parent: app });
      if (file) await insertPicture(file);
    } catch (e) {
      report(e);
    }
  }

  async function insertPicture({ bytes, name }) {
    const png = bytes.length > 24 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47;
    const jpeg = bytes.length > 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
    if (!png && !jpeg) throw err(MSG_PICTURE_KIND);
    if (bytes.length > 2 * 1024 * 1024) throw err(MSG_PICTURE_SIZE);
    const mime = png ? 'image/png' : 'image/jpeg';
    const url = URL.createObjectURL(new Blob([bytes], { type: mime }));
    let w;
    let h;
    try {
      const img = new win.Image();
      img.src = url;
      await img.decode();
      [w, h] = [img.naturalWidth, img.naturalHeight];
    } catch {
      throw err(MSG_PICTURE_KIND);
    } finally {
      URL.revokeObjectURL(url);
    }
    const scale = Math.min(1, 480 / Math.max(w, h, 1));
    const anchor = { cell: grid.getSelection().activeRef, xOffset: 0, yOffset: 0, width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)) };
    const title = String(name ?? '').replace(/\.[^.]*$/, '').slice(0, 256);
    return userCommand([{ type: 'image.create', sheet: st.sheetId, image: { mime, base64: toBase64(bytes), title, anchor } }], '그림 넣기');
  }

  async function formatDialog() {
    if (!editable()) return report(err(MSG_READ_ONLY));
    grid.commitEdit();
    const sel = grid.getSelection();
    const c = currentSheet()?.cells?.[sel.activeRef];
    let style;
    try {
      style = await openFormatDialog({
        doc,
        host: app,
        t,
        style: c?.effectiveStyle ?? c ?? {},
        defaultFont: DEFAULT_FONT_NAME,
        fonts: fontKit,
        connection: fontConnection,
        used: workbookFonts,
        // The dialog's list follows added fonts while it is open.
        track: (list) => {
          fontLists.add(list);
          return () => fontLists.delete(list);
        },
      });
    } finally {
      grid.focus();
    }
    if (!style) return null;
    if (style.fontName) prepareFonts([style.fontName]);
    return userFormat(style);
  }

  /** Fills the selection's cells from its top row (down) or left column (right). */
  function fillAlong(way) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    grid.commitEdit();
    const sel = grid.getSelection().range;
    const ext = usedExtent(currentSheet()?.cells);
    const r1 = sel.r1 === MAX_ROWS ? Math.max(sel.r0, ext.rows) : sel.r1;
    const c1 = sel.c1 === MAX_COLS ? Math.max(sel.c0, ext.cols) : sel.c1;
    let source;
    let target;
    if (way === 'down') {
      // A single row takes the row above it, as other spreadsheets do.
      const top = sel.r0 === r1 && sel.r0 > 1 ? sel.r0 - 1 : sel.r0;
      source = { r0: top, c0: sel.c0, r1: top, c1 };
      target = { r0: top, c0: sel.c0, r1, c1 };
    } else {
      const left = sel.c0 === c1 && sel.c0 > 1 ? sel.c0 - 1 : sel.c0;
      source = { r0: sel.r0, c0: left, r1, c1: left };
      target = { r0: sel.r0, c0: left, r1, c1 };
    }
    if (source.r0 === target.r0 && source.r1 === target.r1 && source.c0 === target.c0 && source.c1 === target.c1) return null;
    return userCommand([{ type: 'range.fill', sheet: st.sheetId, source: rangeText(source), target: rangeText(target), mode: 'copy' }], '채우기');
  }

  /** A drag of the fill handle; Ctrl swaps counting on and copying. */
  function userFill(source, target, ctrl) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    const cellsIn = (r) => (r.r1 - r.r0 + 1) * (r.c1 - r.c0 + 1);
    if (cellsIn(target) > 1_000_000) return report(err('채울 범위가 너무 큽니다.'));
    const height = source.r1 - source.r0 + 1;
    const mode = ctrl ? (height >= 2 ? 'copy' : 'series') : 'auto';
    return userCommand([{ type: 'range.fill', sheet: st.sheetId, source: rangeText(source), target: rangeText(target), mode }], '채우기');
  }

  /** Fits a column to its widest shown text (up to 1,200 px). */
  function userAutofit(index) {
    const sheet = currentSheet();
    if (!sheet) return null;
    const ext = usedExtent(sheet.cells);
    if (ext.rows < 1) return null;
    // Measured from a 1 px start, so that a too-wide column narrows as well.
    const plan = fitPlan(doc, { ...sheet, widths: { [index]: 1 } }, { r0: 1, c0: index, r1: Math.min(ext.rows, 10_000), c1: index }, 1200);
    const size = plan.columns.find((c) => c.index === index)?.size;
    if (!size || size === grid.columnSize(index)) return null;
    return userResize('column', index, Math.max(4, size));
  }

  /** Inserts or deletes the selected rows or columns (as many as are selected). */
  function userStructure(what) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    const [axis, mode] = what.split('-');
    const sel = grid.getSelection().range;
    const index = axis === 'row' ? sel.r0 : sel.c0;
    const count = axis === 'row' ? sel.r1 - sel.r0 + 1 : sel.c1 - sel.c0 + 1;
    return userCommand([{ type: 'sheet.structure', sheet: st.sheetId, axis: axis === 'row' ? 'row' : 'column', index, count, mode }], mode === 'insert' ? '삽입' : '삭제');
  }

  async function commitPending() {
    const job = grid.commitEdit();
    if (job) await job;
    await st.queue;
  }

  async function runAction(action, value) {
    const cell = () => {
      const sel = grid.getSelection();
      const c = currentSheet()?.cells?.[sel.activeRef];
      return c?.effectiveStyle ?? c ?? {};
    };
    try {
      switch (action) {
        case 'save':
          await save();
          break;
        case 'save-as':
          await save({ as: true });
          break;
        case 'print':
        case 'print-preview':
          printPreview();
          break;
        case 'chart':
          await userChart(value);
          break;
        case 'page-orientation':
          await userPageLayout({ orientation: value });
          break;
        case 'page-paper':
          await userPageLayout({ paper: value });
          break;
        case 'page-margins':
          if (MARGIN_PRESETS[value]) await userPageLayout({ marginsMm: { ...MARGIN_PRESETS[value] } });
          break;
        case 'page-fit':
          await userPageLayout(pageState(currentSheet()).fit ? { fitToWidth: undefined, fitToHeight: undefined } : { fitToWidth: 1, fitToHeight: 0 });
          break;
        case 'page-area':
        case 'page-titles': {
          const sel = grid.getSelection().range;
          const one = rangeCells(sel) <= 1;
          await userPageLayout(action === 'page-area' ? { range: one ? undefined : rangeText(sel) } : { titleRows: one ? undefined : `${sel.r0}:${sel.r1}` });
          break;
        }
        case 'export':
          await exportText(value);
          break;
        case 'undo':
          await undo();
          break;
        case 'redo':
          await redo();
          break;
        case 'bold':
        case 'italic':
        case 'strike':
          await userFormat({ [action]: !cell()[action] });
          break;
        case 'underline':
          await userFormat({ underline: cell().underline && cell().underline !== 'none' ? 'none' : 'single' });
          break;
        case 'wrap':
          await userFormat({ wrap: !cell().wrap });
          break;
        case 'align':
          await userFormat({ align: value });
          break;
        case 'fmt':
          await userFormat({ fmt: value });
          break;
        case 'borders':
          await userBorders(value);
          break;
        case 'picture':
          userPicture();
          break;
        case 'sheet':
          activateSheet(value);
          break;
        case 'format-dialog':
          await formatDialog();
          break;
        case 'structure':
          await userStructure(value);
          break;
        case 'goto': {
          const r = parseRange(value);
          if (r) grid.select(r, { row: r.r0, col: r.c0 });
          grid.focus();
          break;
        }
        case 'formula-commit': {
          const ref = grid.getSelection().activeRef;
          const before = inputOf(currentSheet()?.cells?.[ref]);
          if (grid.editing) grid.cancelEdit();
          if (value !== before) await userSet(ref, value);
          grid.focus();
          break;
        }
        case 'formula-cancel':
          grid.cancelEdit();
          showActive();
          grid.focus();
          break;
        case 'formula-input':
          if (!grid.editing && editable()) grid.startEdit(value, { external: true });
          else grid.setEditorText(value);
          break;
        default:
          break;
      }
    } catch (e) {
      report(e);
    }
  }

  // ── undo and redo ─────────────────────────────────────────────────────
  function history(type) {
    if (st.opening) return Promise.resolve(false);
    const job = st.queue.then(async () => {
      if (!st.bridge) return false;
      // Under the host's lock nothing changes; a read-only workbook undoes only its view changes (the worker decides).
      if (st.hostReadOnly || options.viewer) return false;
      let answer;
      try {
        answer = await st.bridge.rpc(type);
      } catch (e) {
        report(e);
        return false;
      }
      applyAnswer(answer);
      const focus = answer?.focus;
      if (focus?.sheet && sheets().some((s) => s.id === focus.sheet)) {
        if (focus.sheet !== st.sheetId) activateSheet(focus.sheet);
        const r = parseRange(focus.range);
        if (r) grid.select(r, { row: r.r0, col: r.c0 });
      }
      return true;
    });
    st.queue = job.catch(() => {});
    return job;
  }
  const undo = () => history('undo');
  const redo = () => history('redo');

  // ── saving, exporting, printing ───────────────────────────────────────
  function packageType() {
    return st.source?.format ?? 'xlsx';
  }
  function extension() {
    return st.source?.fileExtension ?? (packageType() === 'xlsb' ? 'xlsb' : packageType());
  }
  function suggestedName() {
    if (st.suggested) return st.suggested;
    const base = st.name.replace(SPREAD_EXT, '');
    return base || t('통합 문서1');
  }
  async function snapshotWorkbook() {
    await commitPending();
    if (!st.bridge) throw err(MSG_NO_DOC);
    return st.bridge.rpc('snapshot');
  }
  // The zoom the user chose for a sheet is kept in the file (it is no edit of its own: no undo step).
  function withChosenZoom(state) {
    const chosen = grid.chosenZooms();
    if (!chosen.size || !Array.isArray(state?.sheets)) return state;
    state.sheets = state.sheets.map((s) => (chosen.has(s.id) && chosen.get(s.id) !== (s.zoom ?? 100) ? { ...s, zoom: chosen.get(s.id) } : s));
    return state;
  }
  /**
   * What a save writes. A large file opened lean is saved from the mirror, which holds every stored
   * cell and every computed result the worker sent (copying a million cells back would cost more
   * than the save). Edits change its cell maps in place, so the save holds the command queue until
   * it is written (edits made meanwhile wait their turn), and it names the cells edits touched so
   * the writer compares only those with the file as read.
   */
  async function saveState() {
    if (st.opening) throw err(MSG_NO_DOC);
    if (!st.lean) return { state: withChosenZoom(await snapshotWorkbook()), release: () => {} };
    await commitPending();
    if (!st.bridge) throw err(MSG_NO_DOC);
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    st.queue = st.queue.then(() => held);
    const state = withChosenZoom({ ...st.mirror, sheets: [...st.mirror.sheets] });
    if (st.changedRefs) state.changedRefs = new Map([...st.changedRefs].map(([id, refs]) => [id, new Set(refs)]));
    return { state, release };
  }
  async function exportBlob() {
    const state = withChosenZoom(await snapshotWorkbook());
    const blob = await files.write(state, st.source);
    st.lastAudit = files.lastAudit?.() ?? st.lastAudit;
    return blob;
  }
  async function exportFormat(format) {
    const state = await snapshotWorkbook();
    if (typeof files.exportFormat !== 'function') throw err(`Export format must match source package: ${packageType()}`);
    return files.exportFormat(format, state, st.source, suggestedName());
  }
  function getFileFormat() {
    const format = packageType();
    return { format, mime: st.source?.mime ?? files.mimeOf?.(format) ?? 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' };
  }

  /**
   * Downloads through the instance's document, so the host's onDownload and save intent apply.
   * `copy`: the file is an export, not the document's own: the host asks for a place and the tab
   * keeps its file (the link names a tab no document has).
   */
  function download(blob, name, { copy = false } = {}) {
    const a = doc.createElement('a');
    const url = win.URL.createObjectURL(blob);
    a.href = url;
    a.download = name;
    if (copy) {
      a.setAttribute('data-doc-tab', 'spread-export');
      a.setAttribute('data-kova-save', 'save-as');
    }
    a.hidden = true;
    app.append(a);
    a.click();
    const pending = takeHostSave(win);
    a.remove();
    win.setTimeout(() => win.URL.revokeObjectURL(url), 60_000);
    return pending;
  }

  let saving = null;
  async function save({ as = false } = {}) {
    if (saving) return saving;
    saving = (async () => {
      const { state, release } = await saveState();
      const revision = state.revision;
      const stateId = state.stateId;
      const epoch = st.epoch;
      let blob;
      try {
        blob = await files.write(state, st.source);
      } finally {
        release();
      }
      st.lastAudit = files.lastAudit?.() ?? st.lastAudit;
      const name = `${suggestedName()}.${files.saveExtension?.(state, st.source) ?? extension()}`;
      if (as) win.__kovaSaveIntent = 'save-as';
      let pending;
      try {
        pending = download(blob, name);
      } finally {
        if (as) delete win.__kovaSaveIntent;
      }
      // Inside the program the host writes the file: saved only once it says so.
      const answer = await hostSaved(pending);
      if (!answer.ok) return { name, blob, saved: false };
      if (epoch === st.epoch) {
        st.savedRevision = revision;
        st.savedStateId = stateId;
        if (st.mirror.revision === revision) dropRecovery();
      }
      // Inside the program the file was written to disk, not downloaded.
      const done = answer.hosted ? fmt("'{{0}}'을(를) 저장했습니다.", name) : fmt('"{{0}}"를 내려받았습니다.', name);
      chrome.setNotice(readOnly() ? t('읽기 전용 문서의 원본 파일을 저장했습니다.') : done);
      notifyTitle();
      return { name, blob };
    })();
    try {
      return await saving;
    } catch (e) {
      report(e);
      throw e;
    } finally {
      saving = null;
    }
  }

  /** CSV or TSV of the sheet in view, saved where the user chooses; the workbook stays as it is. */
  async function exportText(format) {
    const state = await snapshotWorkbook();
    const index = state.sheets.findIndex((s) => s.id === currentSheet()?.id);
    if (index >= 0) state.activeSheet = index;
    const { blob, name } = await files.exportFormat(format, state, st.source, suggestedName());
    if ((await hostSaved(download(blob, name, { copy: true }))).ok) chrome.setNotice(fmt('"{{0}}"로 내보냈습니다.', name));
  }

  /** A chart of the selected table (header row, category column), placed to the right of it. */
  function userChart(type) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    const sel = grid.getSelection().range;
    if (sel.r1 - sel.r0 < 1) return report(err(t('차트로 만들 표를 머리글 행과 함께 선택하세요.')));
    const anchor = { cell: refOf(sel.r0, Math.min(MAX_COLS, sel.c1 + 2)), width: 480, height: 288 };
    return userCommand([{ type: 'chart.create', sheet: st.sheetId, chart: { type, range: rangeText(sel), anchor } }], '차트 만들기');
  }

  // The print page of the sheet as the page-layout group shows it.
  function pageState(sheet) {
    const l = sheet?.printLayout ?? {};
    const m = { ...MARGIN_PRESETS.normal, ...(l.marginsMm ?? {}) };
    const preset = Object.entries(MARGIN_PRESETS).find(([, p]) => ['left', 'right', 'top', 'bottom'].every((k) => Math.abs(p[k] - m[k]) < 0.05));
    return { orientation: l.orientation ?? 'portrait', paper: l.paper ?? 'A4', margins: preset?.[0] ?? 'custom', fit: l.fitToWidth > 0 };
  }
  function userPageLayout(change) {
    if (!editable()) return report(err(MSG_READ_ONLY));
    const sheet = currentSheet();
    if (!sheet) return null;
    const layout = { ...(sheet.printLayout ?? {}), ...change };
    for (const k of Object.keys(layout)) if (layout[k] === undefined) delete layout[k];
    return userCommand([{ type: 'sheet.printLayout', sheet: sheet.id, layout }], '인쇄 페이지 설정');
  }
  const chartOf = (chart, w, h) => grid.chartElement(chart, w, h);

  /** Prints the active sheet's pages through the page's own print. */
  function print() {
    const sheet = currentSheet();
    chrome.printArea.replaceChildren();
    const plan = sheet ? renderPages(doc, chrome.printArea, sheet, { chartOf, file: st.name }) : null;
    if (plan) {
      const style = doc.createElement('style');
      style.textContent = pageRule(plan);
      chrome.printArea.prepend(style);
    }
    win.print();
  }

  /** The pages as they will print, with their breaks; printing starts from here (Ctrl+P). */
  function printPreview() {
    doc.querySelector('.tv-preview')?.remove();
    const sheet = currentSheet();
    const dialog = doc.createElement('dialog');
    dialog.className = 'tv-dialog tv-preview';
    const head = doc.createElement('h2');
    head.textContent = t('인쇄 미리 보기');
    const info = doc.createElement('p');
    info.className = 'tv-preview-info';
    const pages = doc.createElement('div');
    pages.className = 'tv-preview-pages';
    const plan = sheet ? renderPages(doc, pages, sheet, { chartOf, file: st.name }) : null;
    const layout = sheet?.printLayout ?? {};
    info.textContent = plan
      ? fmt('{{0}}쪽 · {{1}} {{2}} · 배율 {{3}}%', plan.pages.length, layout.paper ?? 'A4', t(layout.orientation === 'landscape' ? '가로' : '세로'), Math.round(plan.scale * 100))
      : t('인쇄할 내용이 없습니다.');
    const row = doc.createElement('div');
    row.className = 'tv-dialog-buttons';
    const close = () => {
      if (dialog.open) dialog.close();
      dialog.remove();
      grid.focus();
    };
    const printButton = doc.createElement('button');
    printButton.type = 'button';
    printButton.className = 'tv-primary';
    printButton.dataset.value = 'print';
    printButton.textContent = t('인쇄');
    printButton.disabled = !plan;
    printButton.addEventListener('click', () => {
      close();
      print();
    });
    const closeButton = doc.createElement('button');
    closeButton.type = 'button';
    closeButton.dataset.value = 'close';
    closeButton.textContent = t('닫기');
    closeButton.addEventListener('click', close);
    row.append(printButton, closeButton);
    dialog.append(head, info, pages, row);
    dialog.addEventListener('cancel', (e) => {
      e.preventDefault();
      close();
    });
    app.append(dialog);
    dialog.showModal();
    (plan ? printButton : closeButton).focus();
  }

  // ── read-only, selection, sheets ─────────────────────────────────────
  async function setReadOnly(on) {
    const next = !!on;
    if (next === st.hostReadOnly) return next;
    if (next) {
      grid.cancelEdit();
      st.hostReadOnly = true;
      st.viewUndo = 0;
    } else {
      // Editing starts again from the document as it was: view changes made meanwhile go.
      st.hostReadOnly = false;
      while (st.viewUndo > 0) {
        st.viewUndo--;
        await history('undo');
      }
    }
    app.toggleAttribute('data-tv-readonly', readOnly());
    renderAll();
    return next;
  }

  function activateSheet(id) {
    const sheet = sheetBy(id);
    if (!sheet) throw err('시트를 찾을 수 없습니다. 실제 시트 ID를 다시 읽어주세요.');
    if (sheet.id === st.sheetId) return sheet.id;
    grid.commitEdit();
    st.sheetId = sheet.id;
    grid.select({ r0: 1, c0: 1, r1: 1, c1: 1 }, { row: 1, col: 1 }, { silent: true });
    renderAll({ keepSelection: false });
    return sheet.id;
  }

  function select(range) {
    const r = typeof range === 'string' ? parseRange(range) : range;
    if (!r) throw err('A1 형식 범위를 쓰세요. 예: A1:C20');
    grid.select(r, { row: r.r0, col: r.c0 });
    return rangeText(r);
  }

  function getDocumentStatus() {
    return { documentEpoch: st.epoch, revision: st.mirror?.revision ?? 0, dirty: dirty() };
  }
  function acknowledgeSaved({ revision, documentEpoch } = {}) {
    if (!st.mirror || documentEpoch !== st.epoch || revision !== st.mirror.revision) return false;
    if (grid.editing) return false;
    st.savedRevision = st.mirror.revision;
    st.savedStateId = st.mirror.stateId;
    notifyTitle();
    return true;
  }

  // ── editing anyway, pictures ─────────────────────────────────────────
  function canForceEdit() {
    const m = st.mirror;
    return !!m && !!m.imported && !!m.readOnly && !!st.source && st.source.kind !== 'xlsb' && !m.xlsbOriginalReadOnly && !options.viewer;
  }
  async function forceEdit({ confirm } = {}) {
    if (!canForceEdit()) return false;
    const restrictions = (st.mirror.restrictions ?? []).map(String);
    if (confirm !== true) {
      const issues = st.mirror.formulaIssues?.length ?? 0;
      const answer = await ask(doc, app, {
        title: t('편집 강제'),
        lines: [
          t('지원하지 않는 요소가 있어도 이 파일을 편집할까요?'),
          ...restrictions.slice(0, 6),
          ...(issues > 0 ? [fmt('계산할 수 없는 수식: {{0}}개', issues)] : []),
        ],
        buttons: [
          { label: t('편집'), value: 'ok', primary: true },
          { label: t('취소'), value: 'cancel' },
        ],
      });
      if (answer !== 'ok') return false;
    }
    const base = st.source.initial ?? (await st.bridge.rpc('document'));
    const book = JSON.parse(JSON.stringify(base));
    book.forcedEdit = true;
    book.warnings = [
      fmt('편집 강제: 지원하지 않는 요소({{0}})가 있는 파일을 편집합니다. 저장하면 일부 내용이 바뀌거나 사라질 수 있습니다.', restrictions.join(', ')),
      ...(book.warnings ?? []),
    ];
    await load(book, st.source, st.name);
    return true;
  }
  function capture({ sheet, range, scale = 1 } = {}) {
    const s = sheetBy(sheet);
    if (!s) throw err('시트를 찾을 수 없습니다. 실제 시트 ID를 다시 읽어주세요.', { code: -32602 });
    let r;
    if (range !== undefined) {
      r = parseRange(String(range).replace(/\$/g, ''));
      if (!r) throw err('A1 형식 범위를 쓰세요. 예: A1:C20', { code: -32602 });
    } else {
      const ext = usedExtent(s.cells);
      r = { r0: 1, c0: 1, r1: Math.max(1, ext.rows), c1: Math.max(1, ext.cols) };
    }
    const k = Number(scale);
    return captureRange(doc, s, r, Number.isFinite(k) && k > 0 ? Math.min(k, 4) : 1);
  }

  /** The first printed page of a sheet as a PNG, with its drawings and its header and footer. */
  async function renderPrintPage(sheetId, { scale = 1 } = {}) {
    const s = sheetBy(sheetId);
    if (!s) throw err('시트를 찾을 수 없습니다. 실제 시트 ID를 다시 읽어주세요.', { code: -32602 });
    const k = Number(scale);
    const shot = await printPageImage(doc, s, { scale: Number.isFinite(k) && k > 0 ? Math.min(k, 4) : 1, chartSvgOf: grid.chartSvg, file: st.name });
    if (!shot) throw err(t('인쇄할 내용이 없습니다.'), { code: -32602 });
    return shot;
  }

  async function readRange(sheet, bounds, limit) {
    await st.queue;
    if (!st.bridge) throw err(MSG_NO_DOC);
    const data = { sheet };
    if (bounds) data.bounds = bounds;
    if (limit !== undefined) data.limit = limit;
    return st.bridge.rpc('readRange', data);
  }

  const ready = (async () => {
    // A new workbook is named in the interface language.
    const blank = `${t('통합 문서1')}.xlsx`;
    await load(options.workbook ?? blankWorkbook(blank), null, options.workbook?.name ?? blank);
  })();
  ready.catch(() => {});

  const api = {
    ready,
    version: VERSION,
    get zoom() {
      return grid.zoom;
    },
    setZoom: (z) => grid.setZoom(z),
    importFile,
    loadWorkbook,
    exportBlob,
    exportFormat,
    getFileFormat,
    getSnapshot: async () => {
      await st.queue;
      return st.bridge.rpc('snapshot');
    },
    getOutline: async () => {
      await st.queue;
      return st.bridge.rpc('outline');
    },
    readRange,
    command: (ops, label, baseRevision, opts = {}) => command(ops, label, baseRevision, { limit: opts.limit ?? 'ask', view: !!opts.view, join: !!opts.join }),
    copyRange: async (spec, label, baseRevision) => {
      const clip = await st.queue.then(() => st.bridge.rpc('capture', { sheet: spec.sheet, range: spec.range, ...spec.options }));
      return command(
        [{ type: 'range.paste', sheet: spec.targetSheet ?? spec.sheet, clipId: clip.id, target: spec.target, mode: spec.mode ?? 'all', transpose: !!spec.transpose }],
        label,
        baseRevision,
        { limit: 'auto' },
      );
    },
    select,
    activateSheet,
    selectObject: () => false,
    undo,
    redo,
    getDocumentStatus,
    acknowledgeSaved,
    getLimits,
    setLimits,
    setReadOnly,
    isReadOnly: () => readOnly(),
    resetView: () => setReadOnly(false).then(() => true),
    hasViewChanges: () => st.viewUndo > 0,
    setUserName(name) {
      st.userName = String(name ?? '').slice(0, 255) || '사용자';
      return st.userName;
    },
    getUserName: () => st.userName,
    canForceEdit,
    forceEdit,
    capture,
    renderPrintPage,
    measureFit: (sheet, range, max) => fitPlan(doc, sheet, range, max),
    getLastSaveAudit: () => st.lastAudit,
    getLegacyImportReport: () => null,
    getCompatibilityReport: () => ({ warnings: [...(st.mirror?.warnings ?? [])], formulaIssues: [...(st.mirror?.formulaIssues ?? [])] }),
    getCellDisplay(ref, sheetId) {
      const sheet = sheetBy(sheetId);
      return sheet ? cellText(sheet.cells?.[String(ref).toUpperCase()], !!st.mirror?.date1904) : null;
    },
    getViewState: () => {
      const sel = grid.getSelection();
      return { sheet: st.sheetId, range: sel.text, active: sel.activeRef, scrollTop: grid.viewport.scrollTop, scrollLeft: grid.viewport.scrollLeft, zoom: grid.zoom };
    },
    save,
    print,
    dispose() {
      if (st.disposed) return;
      st.disposed = true;
      shortcuts.destroy();
      chrome.dispose();
      fontConnection.dispose?.();
      win.clearTimeout(recoveryTimer);
      st.bridge?.close();
      st.bridge = null;
      files.dispose?.();
      grid.dispose();
      app.remove();
    },
    // for the adapter
    get mirror() {
      return st.mirror;
    },
    get name() {
      return st.name;
    },
    get epoch() {
      return st.epoch;
    },
    get activeSheetId() {
      return st.sheetId;
    },
    get selection() {
      const s = grid.getSelection();
      return { sheet: st.sheetId, range: s.range, text: s.text };
    },
    isDirty: dirty,
    focus: () => grid.focus(),
    grid,
    chrome,
  };
  return api;
}
