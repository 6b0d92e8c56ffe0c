// The HWP studio page: our engine's pages with a caret, typing, menus and tool bars, and the
// answers to the host's requests (protocol version 1) through serveStudio.
import '../../../kit/kova-tokens.css';
import '../../../kit/kova-ribbon-open.css';
import './studio.css';
import { createBlankDocument, openHwpDocument } from '../engine/index.js';
import { serveStudio } from '../protocol/studio-server.js';
import { productOfExtension } from '../../../kit/opening/formats.js';
import { pickFile } from '../../../kit/pick-file.js';
import { MENUS, createRegistry } from './commands.js';
import { makeHandlers } from './handlers.js';
import { pageData } from './page-data.js';
import { createPlugins } from './plugins.js';
import { installObjectCommands } from './objects.js';
import { cmp, createView } from './view.js';
import { showDialog } from './dialog.js';

const win = window;
const doc = document;
const root = doc.documentElement;
const params = new URL(win.location.href).searchParams;

const BLANK_NAME = '새 문서.hwpx'; // i18n-skip: a file name; the frame translates its base name
const UNSAVED = '저장하지 않은 변경 사항이 있습니다. 버리고 여시겠습니까?';
const STATUS = '{{0}} — {{1}}페이지';
const STATUS_ONE = '{{0}} — 1페이지';
const NOT_OURS = '{{0}} 은(는) 한글 문서가 아닙니다.';
const OUR_EXTENSIONS = ['hwp', 'hwpx', 'hml'];
const LOSS_QUESTION = '이 편집기가 아직 저장하지 못하는 내용이 있어 저장한 파일에서 빠집니다: {{0}}. 그래도 저장할까요?';

/** A message in the current language, with {{n}} slots filled. */
const t = (text, ...values) => {
  const i18n = win.KovaI18n;
  if (i18n) return values.length ? i18n.format(text, values) : i18n.t(text);
  return values.reduce((s, v, n) => s.replaceAll(`{{${n}}}`, String(v)), text);
};

let embed = null;
try {
  embed = win.frameElement?.__kovaEmbed ?? null;
} catch {
  embed = null; // a frame of another origin
}

const parentSameOrigin = () => {
  try {
    return win.parent !== win && win.parent.location.origin === win.location.origin;
  } catch {
    return false;
  }
};
const loadHost = params.get('kovaLoadHost') === '1' && parentSameOrigin();

let chromeProfile = params.get('chrome') ?? 'full';
if (chromeProfile !== 'full' && chromeProfile !== 'embed') {
  // i18n-skip-begin
  console.warn(`[main] 지원하지 않는 chrome 값입니다: ${chromeProfile}; full 프로파일을 사용합니다.`);
  // i18n-skip-end
  chromeProfile = 'full';
}
const EMBED_REMOVED = [
  'file:new-doc', 'file:open', 'file:open-recent', 'file:clear-recent', 'file:save', 'file:save-as', 'file:save-as-hwp',
  'file:save-as-hwpx', 'file:export-html', 'file:export-doc', 'file:print-to-pdf', 'file:print', 'edit:compare-documents',
];

// --- document state -------------------------------------------------------------------------
const S = {
  doc: null,
  name: BLANK_NAME,
  epoch: 0,
  seq: 0,
  dirty: false,
  pending: null, // format for the next typed text while the selection is collapsed
  message: '',
  editing: 0, // edits under way
};
let server = null;

let objects = null;
let linkShown = false;
const view = createView(win, {
  // Every page laid out: the status bar gives the exact count (until then the expected one).
  onPages: (state) => {
    if (!S.doc || !state.done) return;
    if (S.opening) {
      S.opening = false;
      performance.mark('hwp:laid-out'); // the whole of an opened document (bench/hwp)
    }
    const shown = message.textContent === S.message;
    setStatusMessage();
    // A note stays until its time is up; the same text is not written again (the frame reads it).
    if (shown && message.textContent !== S.message) message.textContent = S.message;
    updateBars();
  },
  onCaretMoved: () => {
    S.pending = null;
    if (!S.editing) updateBars(); // an edit brings the bars up to date once, at its end
    objects?.showLink();
  },
});
const input = doc.getElementById('hs-input');
const message = doc.getElementById('sb-message');
const pageLabel = doc.getElementById('sb-page');
const zoomRange = doc.getElementById('sb-zoom-range');
const zoomValue = doc.getElementById('sb-zoom-val');

function setDirty(on) {
  S.dirty = on;
  root.setAttribute('data-kova-dirty', on ? 'true' : 'false');
}

/** The page count as far as known: exact once the layout is done, expected until then. */
const pagesNow = () => S.doc.layoutState().estimate;

function setStatusMessage() {
  const pages = pagesNow();
  S.message = pages === 1 ? t(STATUS_ONE, S.name) : t(STATUS, S.name, pages);
}
function showStatus() {
  if (!S.doc) return;
  setStatusMessage();
  if (message.textContent !== S.message) message.textContent = S.message;
}
function note(text) {
  message.textContent = text;
  clearTimeout(note.timer);
  note.timer = setTimeout(() => {
    if (message.textContent === text) message.textContent = S.message;
  }, 6000);
}

function install(next, name) {
  S.doc = next;
  S.name = name;
  S.epoch += 1;
  S.seq = 0;
  S.pending = null;
  setDirty(false);
  view.setDocument(next);
  showStatus();
  updateBars();
}

function status() {
  return {
    schemaVersion: 1,
    format: S.doc.format,
    documentEpoch: S.epoch,
    changeSeq: S.seq,
    dirty: S.dirty,
    // As far as laid out: the exact count would lay out the whole document at once, and the host asks
    // for the status right after an open, which held the first page back until every page was laid out.
    pageCount: pagesNow(),
  };
}

/** Runs one document change: one change-sequence step, a redraw and the dirty mark. */
async function edit(fn) {
  S.editing += 1;
  let result;
  try {
    result = await fn();
  } finally {
    S.editing -= 1;
  }
  if (result === false) {
    updateBars(); // the engine found nothing to change
    return result;
  }
  S.seq += 1;
  setDirty(true);
  view.render();
  showStatus();
  updateBars();
  return result;
}

function fail(err) {
  console.warn(err); // the person sees it in the status bar
  note(err?.message ? String(err.message) : String(err));
}

// --- editing --------------------------------------------------------------------------------
function deleteSelection() {
  if (view.collapsed()) return false;
  const block = view.cellBlock();
  if (block) {
    // A block of cells is emptied, the cells themselves stay.
    const { section, paragraph, control } = block;
    S.doc.transaction(() => {
      for (const cell of S.doc.cellBlockIndexes(section, paragraph, control, block.from, block.to)) {
        const paras = S.doc.table(section, paragraph, control).cells[cell].paragraphs;
        for (let i = paras.length - 1; i >= 0; i -= 1) if (paras[i]) S.doc.setCellText({ section, paragraph, control, cell, cellParagraph: i }, '');
      }
    });
    view.set({ section, paragraph, control, cell: block.from, cellParagraph: 0, offset: 0 });
    return true;
  }
  const { start, end } = view.range();
  const pos = S.doc.deleteRange(start, end);
  view.set(pos ?? start);
  return true;
}

async function typeText(text) {
  if (!S.doc || text === '') return;
  await edit(() => {
    deleteSelection();
    let pos = view.focus;
    const startPos = pos;
    const lines = text.split(/\r\n|\r|\n/);
    lines.forEach((line, i) => {
      if (i > 0) pos = S.doc.splitParagraph(pos);
      if (line) pos = S.doc.insertText(pos, line);
    });
    if (S.pending && lines.length === 1) S.doc.setCharFormat(startPos, pos, S.pending);
    const keep = S.pending;
    view.set(pos);
    S.pending = keep;
  });
  view.reveal();
}

async function removeBack(forward) {
  if (!S.doc) return;
  if (!view.collapsed()) {
    await edit(() => deleteSelection());
    return;
  }
  const here = view.focus;
  const there = view.stepFrom(here, forward ? 1 : -1);
  if (cmp(here, there) === 0) return;
  await edit(() => {
    const [a, b] = forward ? [here, there] : [there, here];
    view.set(S.doc.deleteRange(a, b) ?? a);
  });
  view.reveal();
}

async function splitHere() {
  if (!S.doc) return;
  await edit(() => {
    deleteSelection();
    view.set(S.doc.splitParagraph(view.focus));
  });
  view.reveal();
}

/** The format the bars show: the typing format at the caret, or the selection's first character. */
function formatAt() {
  if (!S.doc) return {};
  if (barsPass?.format) return barsPass.format;
  const format = formatHere();
  if (barsPass) barsPass.format = format;
  return format;
}
function formatHere() {
  let pos = view.focus;
  if (!view.collapsed()) {
    const { start } = view.range();
    const len = view.textOf(start).length;
    pos = start.offset < len ? { ...start, offset: start.offset + 1 } : start;
  }
  try {
    return { ...(S.doc.charFormatAt(pos) ?? {}), ...(view.collapsed() ? S.pending ?? {} : {}) };
  } catch {
    return {};
  }
}

async function applyFormat(patch) {
  if (!S.doc) return;
  if (view.collapsed()) {
    S.pending = { ...(S.pending ?? {}), ...patch };
    updateBars();
    return;
  }
  const { start, end } = view.range();
  await edit(() => S.doc.setCharFormat(start, end, patch));
}
const toggle = (key) => applyFormat({ [key]: !formatAt()[key] });

// Paragraph formats (alignment, line spacing) when the engine offers them.
const canPara = () => !!S.doc && typeof S.doc.setParaFormat === 'function' && typeof S.doc.paraFormatAt === 'function';
function paraAt() {
  if (!canPara()) return {};
  if (barsPass?.para) return barsPass.para;
  const para = paraHere();
  if (barsPass) barsPass.para = para;
  return para;
}
function paraHere() {
  try {
    return S.doc.paraFormatAt(view.collapsed() ? view.focus : view.range().start) ?? {};
  } catch {
    return {};
  }
}
async function applyPara(patch) {
  if (!canPara()) return;
  const { start, end } = view.range();
  await edit(() => S.doc.setParaFormat(start, end, patch));
}
const spacing = (delta) => {
  const now = Number(paraAt().lineSpacing) || 160;
  return applyPara({ lineSpacing: Math.max(50, Math.min(500, now + delta)), lineSpacingType: 'percent' });
};
const resize = (delta) => {
  const size = Number(formatAt().sizePt) || 10;
  return applyFormat({ sizePt: Math.max(1, Math.min(4096, size + delta)) });
};

async function history(redo) {
  if (!S.doc) return;
  const done = redo ? S.doc.redo() : S.doc.undo();
  if (!done) return;
  S.seq += 1;
  setDirty(true);
  // The selection may have been in paragraphs or sections the step took away.
  view.set(view.clamp(view.focus));
  view.render();
  view.set(view.clamp(view.focus));
  showStatus();
  updateBars();
}

// --- dialogs --------------------------------------------------------------------------------
const dialog = doc.getElementById('hs-dialog');
function ask(title, body, okLabel = '확인', { field = null } = {}) {
  return new Promise((resolve) => {
    doc.getElementById('hs-dialog-title').textContent = t(title);
    const box = doc.getElementById('hs-dialog-body');
    box.replaceChildren();
    let fieldEl = null;
    if (body) {
      const p = doc.createElement('p');
      p.textContent = body;
      box.append(p);
    }
    if (field !== null) {
      fieldEl = doc.createElement('input');
      fieldEl.className = 'hs-field';
      fieldEl.value = field;
      fieldEl.setAttribute('data-i18n-ignore', '');
      box.append(fieldEl);
    }
    doc.getElementById('hs-dialog-ok').textContent = t(okLabel);
    showDialog(dialog, (value) => {
      const ok = value === 'ok';
      input.focus({ preventScroll: true });
      resolve(fieldEl ? (ok ? fieldEl.value.trim() : null) : ok);
    });
    if (fieldEl) {
      fieldEl.focus();
      fieldEl.select();
    }
  });
}

const cancelled = () => {
  const err = new Error('cancelled');
  err.name = 'AbortError';
  return err;
};

// --- files ----------------------------------------------------------------------------------
const extOf = (name) => (/\.([^./\\]+)$/.exec(name)?.[1] ?? '').toLowerCase();

async function load(bytes, name, { skipUnsavedGuard = false, suppressDialogs = true } = {}) {
  if (S.dirty && !skipUnsavedGuard) {
    if (suppressDialogs) throw Object.assign(new Error(t('저장하지 않은 변경 사항이 있습니다.')), { code: 'UNSAVED_CHANGES' });
    if (!(await ask('열기', t(UNSAVED), '버리고 열기'))) throw cancelled();
  }
  // Marks for measuring an open: the bytes here, the first page on screen (bench/hwp).
  performance.mark('hwp:bytes');
  const next = await openHwpDocument(bytes, name);
  performance.mark('hwp:read');
  install(next, name);
  // What was laid out for the first picture: the rest of a long document follows in slices.
  const drawn = next.layoutState();
  performance.mark('hwp:installed');
  S.opening = !drawn.done;
  requestAnimationFrame(() => performance.mark('hwp:first-page', { detail: { pagesLaidOut: drawn.ready, done: drawn.done } }));
  return next;
}

// What the engine reads but cannot write yet, by the names a person knows them by.
const LOST_NAMES = [
  [/^(fn|footnote)$/i, '각주'],
  [/^(en|endnote)$/i, '미주'],
  [/^(eqed|equation)$/i, '수식'],
  [/^(head|foot|header|footer)$/i, '머리말·꼬리말'],
  [/^(gso|pic|picture|rect|rectangle|line|ellipse|arc|polygon|curve|connectline|container|textart|shapeobject|drawingobject|ole)$/i, '그림·도형'],
  [/^masterpage$/i, '바탕쪽'],
  [/^form$/i, '양식 개체'],
];
const confirmedLoss = new Set(); // `${epoch}:${format}` the user agreed to save with losses

/** Asks before an export that would leave out parts of the document; refuses when the user declines. */
async function confirmLoss(format) {
  const lost = new Map();
  for (const { kind, count } of S.doc.droppedContent?.(format) ?? []) {
    const name = LOST_NAMES.find(([re]) => re.test(String(kind).trim()))?.[1] ?? '기타 개체';
    lost.set(name, (lost.get(name) ?? 0) + count);
  }
  const key = `${S.epoch}:${format}`;
  if (lost.size === 0 || confirmedLoss.has(key)) return;
  const list = [...lost].map(([name, count]) => t('{{0}} {{1}}개', t(name), count)).join(', ');
  const ok = await ask('저장하면 빠지는 내용', t(LOSS_QUESTION, list), '그래도 저장');
  if (!ok) throw new Error(t('저장을 취소했습니다.'));
  confirmedLoss.add(key);
}

async function exportBytes(format, { confirm = true } = {}) {
  if (!S.doc) throw new Error('No document is open.');
  // An unedited document saves as the very bytes it came from.
  if (S.seq === 0 && S.doc.format === format && S.doc.sourceBytes?.length) return new Uint8Array(S.doc.sourceBytes);
  if (confirm) await confirmLoss(format);
  const out = format === 'hwp' ? S.doc.exportHwp() : format === 'hml' ? S.doc.exportHml() : S.doc.exportHwpx();
  return new Uint8Array(await out);
}

const MIME = { hwp: 'application/x-hwp', hwpx: 'application/hwp+zip', hml: 'application/xml' };
function download(bytes, name, format) {
  const url = URL.createObjectURL(new Blob([bytes], { type: MIME[format] ?? 'application/octet-stream' }));
  const a = doc.createElement('a');
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function withExt(name, format) {
  const base = name.replace(/\.(hwp|hwpx|hml)$/i, '');
  return `${base || '문서'}.${format}`;
}

async function save(name = S.name, format = null, saveAs = false) {
  if (!saveAs) {
    // A plain save drops a save-as mark left from a cancelled or earlier dialog.
    delete win.__kovaSaveIntent;
    delete win.__kovaSaveIntentAt;
  }
  const fmt = format ?? (OUR_EXTENSIONS.includes(extOf(name)) ? extOf(name) : S.doc.format === 'hwp' ? 'hwp' : 'hwpx');
  const target = OUR_EXTENSIONS.includes(extOf(name)) && extOf(name) === fmt ? name : withExt(name, fmt);
  const bytes = await exportBytes(fmt);
  download(bytes, target, fmt);
  // Inside the suite the host confirms the save (notifySaved); on its own a download is the save.
  if (!embed) {
    S.name = target;
    setDirty(false);
    showStatus();
  }
}

async function saveAs(format = null) {
  const proposed = format ? withExt(S.name, format) : S.name;
  const name = await ask('다른 이름으로 저장', '', '저장', { field: proposed });
  if (!name) return;
  win.__kovaSaveIntent = 'save-as';
  win.__kovaSaveIntentAt = Date.now();
  await save(name, format, true);
}

/** A file the user picked or dropped inside the studio. */
async function openFile(file) {
  if (!file) return;
  const name = file.name || 'document.hwp';
  if (S.dirty && !(await ask('열기', t(UNSAVED), '버리고 열기'))) return;
  if (loadHost) {
    const answer = await new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = (e) => {
        const m = e.data;
        if (m && typeof m === 'object' && 'progress' in m && !('ok' in m)) return;
        channel.port1.close();
        resolve(m);
      };
      win.parent.postMessage({ type: 'kova-hwp-open-file', name, file }, win.location.origin, [channel.port2]);
    });
    if (!answer || answer.ok !== true) throw new Error(typeof answer?.error === 'string' ? answer.error : t('문서를 열지 못했습니다.'));
    return;
  }
  const ext = extOf(name);
  if (!OUR_EXTENSIONS.includes(ext)) {
    let route = null;
    try {
      route = win.frameElement?.__kovaOfficeOpen;
    } catch {
      route = null;
    }
    if (typeof route === 'function') {
      await route(file, productOfExtension(ext));
      return;
    }
    throw new Error(t(NOT_OURS, name));
  }
  await load(new Uint8Array(await file.arrayBuffer()), name, { skipUnsavedGuard: true });
}

const picker = doc.getElementById('hs-file');
picker.addEventListener('change', () => {
  const file = picker.files?.[0];
  picker.value = '';
  openFile(file).catch(fail);
});
const container = doc.getElementById('scroll-container');
container.addEventListener('dragover', (e) => {
  if (e.dataTransfer?.types?.includes('Files')) e.preventDefault();
});
container.addEventListener('drop', (e) => {
  const file = e.dataTransfer?.files?.[0];
  if (!file) return;
  e.preventDefault();
  openFile(file).catch(fail);
});

// --- commands -------------------------------------------------------------------------------
const commands = createRegistry(t);
const has = () => !!S.doc;
const hasSel = () => !!S.doc && !view.collapsed();
const add = (id, label, menu, run, extra = {}) => commands.add(id, { label, menu, run, enabled: has, ...extra });
const never = () => false;

add('file:new-doc', '새 문서', 'file', async () => {
  if (S.dirty && !(await ask('새 문서', t(UNSAVED), '버리고 만들기'))) return { ok: false, reason: 'cancelled' };
  install(createBlankDocument(), BLANK_NAME);
  return { ok: true };
}, { enabled: () => true });
add('file:open', '열기…', 'file', () => picker.click(), { shortcut: 'Ctrl+O', opensDialog: true, enabled: () => true });
add('file:save', '저장', 'file', () => save(), { shortcut: 'Ctrl+S' });
add('file:save-as', '다른 이름으로 저장…', 'file', () => saveAs(), { shortcut: 'Ctrl+Shift+S', opensDialog: true });
add('file:save-as-hwp', 'HWP 문서로 저장…', 'file', () => saveAs('hwp'), { opensDialog: true });
add('file:save-as-hwpx', 'HWPX 문서로 저장…', 'file', () => saveAs('hwpx'), { opensDialog: true });
if (loadHost) {
  const viaHost = (setting, arg, fallback) => () => {
    if (typeof embed?.[setting] === 'function') return embed[setting](...arg);
    const page = win.parent.kovaWriterHwp;
    const fn = fallback(page);
    if (typeof fn === 'function') return fn();
    throw new Error(t('이 기능을 쓸 수 없습니다.'));
  };
  add('file:export-markdown', '전체 문서 Markdown (.md)', 'file', viaHost('markdownExport', ['md'], (p) => p?.markdown?.open && (() => p.markdown.open('md'))), { opensDialog: true });
  add('file:export-json-md', '페이지별 JSON + Markdown (.json)', 'file', viaHost('markdownExport', ['json-md'], (p) => p?.markdown?.open && (() => p.markdown.open('json-md'))), { opensDialog: true });
  add('file:export-images', '이미지로 내보내기', 'file', viaHost('imageExport', [], (p) => p?.images?.open && (() => p.images.open())), { opensDialog: true });
}
add('file:print', '인쇄', 'file', () => printPreview(), { shortcut: 'Ctrl+P', opensDialog: true });

add('edit:undo', '실행 취소', 'edit', () => history(false), { shortcut: 'Ctrl+Z' });
add('edit:redo', '다시 실행', 'edit', () => history(true), { shortcut: 'Ctrl+Y' });
add('edit:cut', '오려 두기', 'edit', () => clipboardOut(true), { shortcut: 'Ctrl+X', enabled: hasSel });
add('edit:copy', '복사하기', 'edit', () => clipboardOut(false), { shortcut: 'Ctrl+C', enabled: hasSel });
add('edit:paste', '붙이기', 'edit', async () => typeText(await navigator.clipboard.readText()), { shortcut: 'Ctrl+V' });
add('edit:select-all', '모두 선택', 'edit', () => view.selectAll(), { shortcut: 'Ctrl+A' });

add('view:zoom-in', '확대', 'view', () => setZoom(view.zoom + 0.1));
add('view:zoom-out', '축소', 'view', () => setZoom(view.zoom - 0.1));
add('view:zoom-100', '100%로 보기', 'view', () => setZoom(1));
add('view:theme-light', '밝은 화면', 'view', () => root.setAttribute('data-theme', 'light'), { active: () => root.getAttribute('data-theme') !== 'dark' });
add('view:theme-dark', '어두운 화면', 'view', () => root.setAttribute('data-theme', 'dark'), { active: () => root.getAttribute('data-theme') === 'dark' });

add('insert:paragraph-break', '문단 나누기', 'insert', () => splitHere(), { shortcut: 'Enter' });
add('insert:datetime', '날짜/시간', 'insert', () => typeText(new Date().toLocaleString('ko-KR')));

add('format:bold', '진하게', 'format', () => toggle('bold'), { shortcut: 'Ctrl+B', active: () => !!formatAt().bold });
add('format:italic', '기울임', 'format', () => toggle('italic'), { shortcut: 'Ctrl+I', active: () => !!formatAt().italic });
add('format:underline', '밑줄', 'format', () => toggle('underline'), { shortcut: 'Ctrl+U', active: () => !!formatAt().underline });
add('format:strike', '취소선', 'format', () => toggle('strike'), { active: () => !!formatAt().strike });
add('format:size-up', '글자 크기 크게', 'format', () => resize(1), { shortcut: 'Alt+Shift+E' });
add('format:size-down', '글자 크기 작게', 'format', () => resize(-1), { shortcut: 'Alt+Shift+R' });
for (const [id, label] of [
  ['format:char-shape', '글자 모양…'], ['format:bullet', '글머리표'], ['format:numbering', '문단 번호'],
  ['format:level-up', '한 수준 증가'], ['format:level-down', '한 수준 감소'], ['format:highlight', '형광펜'],
]) {
  add(id, label, id === 'format:highlight' ? null : 'format', () => {}, { enabled: never });
}
add('format:line-spacing-up', '줄 간격 넓게', null, () => spacing(10), { enabled: canPara });
add('format:line-spacing-down', '줄 간격 좁게', null, () => spacing(-10), { enabled: canPara });
for (const [align, label] of [['justify', '양쪽 정렬'], ['left', '왼쪽 정렬'], ['center', '가운데 정렬'], ['right', '오른쪽 정렬']]) {
  add(`format:align-${align}`, label, 'format', () => applyPara({ align }), {
    enabled: canPara,
    active: () => paraAt().align === align,
  });
}

add('page:prev', '이전 쪽', 'page', () => gotoPage(view.currentPage() - 1), { shortcut: 'PageUp' });
add('page:next', '다음 쪽', 'page', () => gotoPage(view.currentPage() + 1), { shortcut: 'PageDown' });
add('page:first', '첫 쪽', 'page', () => gotoPage(0), { shortcut: 'Ctrl+Home' });
add('page:last', '마지막 쪽', 'page', () => gotoPage(S.doc.pageCount() - 1), { shortcut: 'Ctrl+End' });

add('table:create', '표 만들기…', 'table', async () => {
  const answer = await ask('표 만들기', t('줄 수와 칸 수를 "줄×칸"으로 적으세요.'), '만들기', { field: '2×3' });
  const m = /^\s*(\d+)\s*[×xX*,]\s*(\d+)\s*$/.exec(answer ?? '');
  if (!m) return { ok: false, reason: 'cancelled' };
  const rows = Math.min(100, Math.max(1, Number(m[1])));
  const cols = Math.min(40, Math.max(1, Number(m[2])));
  const at = view.focus;
  await edit(() => S.doc.insertTable(at.section, at.paragraph, rows, cols));
  return { ok: true };
}, { enabled: () => !!S.doc && typeof S.doc.insertTable === 'function', opensDialog: true });
const inCell = (pos) => pos?.cell !== undefined && pos?.cell !== null;
// A section break at the caret: what follows starts a new section with the same page setup.
add('page:split-section', '구역 나누기', 'page', async () => {
  await edit(() => {
    deleteSelection();
    const at = view.focus;
    const { sectionIndex } = JSON.parse(S.doc.kovaSplitSection(at.section, at.paragraph, at.offset));
    view.set({ section: sectionIndex, paragraph: 0, offset: 0 });
  });
  view.reveal();
}, { shortcut: 'Alt+Shift+Enter', enabled: () => !!S.doc && !inCell(view.focus) });
// Another document inserted at the caret, each section of it a section here with its own page.
async function insertDocument() {
  const file = await pickFile(win, { accept: '.hwp,.hwpx,.hml' });
  if (!file || !S.doc) return { ok: false, reason: 'cancelled' };
  const at = view.focus;
  await edit(async () => {
    const { sectionIndex } = JSON.parse(await S.doc.kovaInsertDocuments(at.section, at.paragraph, at.offset, [file.bytes]));
    view.set({ section: sectionIndex, paragraph: 0, offset: 0 });
  });
  view.reveal();
  return { ok: true };
}
add('insert:documents', '문서 끼워 넣기…', 'insert', () => insertDocument(), { opensDialog: true, enabled: () => !!S.doc && !inCell(view.focus) });
// The body rows of the caret's table (all but the first, the header) in the order of the caret's
// column: numbers by value, other texts in Korean order.
add('table:sort', '표 정렬', 'table', async () => {
  const at = view.focus;
  const t = S.doc.table(at.section, at.paragraph, at.control);
  const col = t.cells[at.cell].col;
  const text = (r) => t.cells.find((c) => c.row === r && c.col === col)?.paragraphs.join(' ') ?? '';
  const rows = Array.from({ length: t.rows - 1 }, (_, k) => k + 1);
  const key = (r) => { const n = Number(text(r).replace(/,/g, '')); return Number.isFinite(n) && text(r).trim() !== '' ? n : null; };
  rows.sort((a, b) => {
    const x = key(a), y = key(b);
    if (x !== null && y !== null) return x - y;
    if ((x === null) !== (y === null)) return x === null ? 1 : -1;
    return text(a).localeCompare(text(b), 'ko');
  });
  await edit(() => S.doc.kovaReorderTableRows(at.section, at.paragraph, at.control, JSON.stringify({ firstRow: 1, firstColumn: 0, lastColumn: t.cols - 1, rows })));
  return { ok: true };
}, { enabled: () => !!S.doc && inCell(view.focus) && S.doc.table(view.focus.section, view.focus.paragraph, view.focus.control).rows > 2 });
// The cells below the caret in its column: numbers go on with the step from the cell above the
// caret to the caret's (8, 12 → 16, 20 …); anything else is repeated.
add('table:fill-down', '아래로 채우기', 'table', async () => {
  const at = view.focus;
  const t = S.doc.table(at.section, at.paragraph, at.control);
  const here = t.cells[at.cell];
  const cellAt = (r, c) => t.cells.find((x) => x.row === r && x.col === c);
  const value = (c) => c?.paragraphs.join(' ') ?? '';
  const num = (v) => (v.trim() !== '' && Number.isFinite(Number(v.replace(/,/g, ''))) ? Number(v.replace(/,/g, '')) : null);
  const a = num(value(here)), prev = num(value(cellAt(here.row - 1, here.col)));
  const step = a !== null && prev !== null ? a - prev : null;
  const fills = [];
  for (let r = here.row + (here.rowSpan || 1); r < t.rows; r++) {
    const c = cellAt(r, here.col);
    if (c) fills.push({ index: c.index, text: step !== null ? String(a + step * (r - here.row)) : value(here) });
  }
  if (!fills.length) return { ok: false, reason: 'nothing' };
  await edit(() => S.doc.kovaFillTableCells(at.section, at.paragraph, at.control, JSON.stringify(fills)));
  return { ok: true };
}, { enabled: () => !!S.doc && inCell(view.focus) });
objects = installObjectCommands({
  win, doc, add, view, edit, t, inCell, fail,
  docNow: () => S.doc,
  // A text shown while it holds (the link at the caret); null gives the status message back once.
  showMessage: (text) => {
    if (text) message.textContent = text;
    else if (linkShown) message.textContent = S.message;
    linkShown = !!text;
  },
});
add('edit:find', '찾기…', 'edit', () => openFind(), { shortcut: 'Ctrl+F' });
add('review:memo', '메모 넣기', 'review', () => {}, { enabled: never });
add('edit:compare-documents', '문서 비교…', 'review', () => {}, { enabled: never, opensDialog: true });
add('tool:word-count', '글자 수 세기…', 'tool', () => {
  const text = S.doc.toText();
  const chars = [...text.replace(/\s/g, '')].length;
  return ask('글자 수 세기', t('공백을 뺀 글자 {{0}}자, 공백을 넣은 글자 {{1}}자', chars, [...text].length));
}, { opensDialog: true });

if (chromeProfile === 'embed') for (const id of EMBED_REMOVED) commands.remove(id);

// The status bar's zoom: a slider (10 %–100 % over its first half, 100 %–500 % over the second,
// each on a log scale) and a percentage box; both always show the view's zoom.
const MIN_ZOOM = 0.1;
const MAX_ZOOM = 5;
const zoomOfPosition = (p) => (p <= 500 ? 0.1 * 10 ** (p / 500) : 5 ** ((p - 500) / 500));
const positionOfZoom = (z) => (z <= 1 ? (Math.log10(z / 0.1)) * 500 : 500 + (Math.log(z) / Math.log(5)) * 500);
function setZoom(z, { exact = false } = {}) {
  if (!Number.isFinite(z)) return;
  const next = Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, exact ? Math.round(z * 100) / 100 : Math.round(z * 10) / 10));
  view.setZoom(next);
  zoomValue.value = `${Math.round(next * 100)}%`;
  zoomRange.value = String(Math.round(positionOfZoom(next)));
}
zoomRange.addEventListener('input', () => setZoom(zoomOfPosition(Number(zoomRange.value)), { exact: true }));
zoomValue.addEventListener('change', () => {
  const v = Number.parseFloat(zoomValue.value);
  if (Number.isFinite(v) && v > 0) setZoom(v / 100, { exact: true });
  else setZoom(view.zoom, { exact: true });
});
zoomValue.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    zoomValue.dispatchEvent(new Event('change'));
    input.focus({ preventScroll: true });
  }
});

function gotoPage(index) {
  if (!S.doc || !Number.isInteger(index) || index < 0 || !S.doc.hasPage(index)) return false;
  view.gotoPage(index);
  updateBars();
  return true;
}

function clipboardOut(cut, event = null) {
  if (view.collapsed()) return;
  const { start, end } = view.range();
  // A body selection (over sections too) takes its tables along, and its formats as HTML; a block
  // of cells is what a later cell paste puts in.
  const body = !inCell(start);
  const block = view.cellBlock();
  const text = body ? S.doc.kovaCopySelectionRange(start.section, start.paragraph, start.offset, end.section, end.paragraph, end.offset)
    : block ? S.doc.kovaCopyCellBlock(block.section, block.paragraph, block.control, block.from, block.to) : view.selectedText();
  if (!text) return;
  if (event?.clipboardData) {
    event.clipboardData.setData('text/plain', text);
    if (body) event.clipboardData.setData('text/html', S.doc.kovaExportSelectionRangeHtml(start.section, start.paragraph, start.offset, end.section, end.paragraph, end.offset));
  } else navigator.clipboard?.writeText(text).catch(() => {});
  if (cut) edit(() => deleteSelection()).catch(fail);
}

async function run(id) {
  const c = commands.get(id);
  if (!c || !commands.enabled(id)) return;
  try {
    await c.run({});
  } catch (err) {
    if (err?.name !== 'AbortError') fail(err);
  }
  updateBars();
}

// --- menus, tool bars, status --------------------------------------------------------------
function fillMenus() {
  for (const menu of MENUS) {
    const list = doc.querySelector(`#menu-bar .menu-item[data-menu="${menu}"] .menu-list`);
    if (!list) continue;
    list.replaceChildren();
    for (const c of commands.entries().filter((x) => x.menu === menu)) {
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = 'menu-entry';
      b.setAttribute('role', 'menuitem');
      b.dataset.cmd = c.id;
      const label = doc.createElement('span');
      label.className = 'menu-label';
      label.textContent = c.label;
      const key = doc.createElement('span');
      key.className = 'menu-key';
      key.setAttribute('data-i18n-ignore', '');
      key.textContent = c.shortcut ?? '';
      b.append(label, key);
      list.append(b);
    }
  }
}

let openMenuEl = null;
function closeMenu() {
  if (!openMenuEl) return;
  openMenuEl.querySelector('.menu-list').hidden = true;
  openMenuEl.classList.remove('open');
  openMenuEl = null;
}
function openMenu(item, focusFirst = false) {
  closeMenu();
  if (!item) return;
  openMenuEl = item;
  item.classList.add('open');
  const list = item.querySelector('.menu-list');
  list.hidden = false;
  updateBars();
  if (focusFirst) list.querySelector('.menu-entry:not([disabled])')?.focus();
}
doc.getElementById('menu-bar').addEventListener('click', (e) => {
  const title = e.target.closest('.menu-title');
  if (!title) return;
  const item = title.closest('.menu-item');
  if (openMenuEl === item) closeMenu();
  else openMenu(item);
});
doc.addEventListener('mousedown', (e) => {
  if (openMenuEl && !openMenuEl.contains(e.target)) closeMenu();
});
doc.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && openMenuEl) {
    closeMenu();
    input.focus({ preventScroll: true });
    return;
  }
  // Arrow keys walk the entries of an open menu.
  const list = e.target.closest?.('.menu-list');
  if (!list || !['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(e.key)) return;
  const entries = [...list.querySelectorAll('.menu-entry:not(:disabled)')];
  if (!entries.length) return;
  e.preventDefault();
  const at = entries.indexOf(doc.activeElement);
  const next = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: entries.length - 1 }[e.key];
  entries[(next + entries.length) % entries.length].focus();
});
// The ribbon opens a tab's menu from its caret button.
win.addEventListener('kova-hwp-open-menu', (e) => {
  const item = doc.querySelector(`#menu-bar .menu-item[data-menu="${e.detail?.menu}"]`);
  if (item) openMenu(item, !!e.detail?.focus);
});
win.addEventListener('kova-hwp-leave-tabs', () => input.focus({ preventScroll: true }));

// Buttons keep the caret's focus so that a format applies to the selection.
for (const bar of ['menu-bar', 'icon-toolbar', 'style-bar', 'ribbon']) {
  doc.getElementById(bar)?.addEventListener('mousedown', (e) => {
    if (e.target.closest('[data-cmd]')) e.preventDefault();
  });
}
doc.addEventListener('click', (e) => {
  const el = e.target.closest?.('[data-cmd]');
  if (!el || !el.closest('#menu-bar, #icon-toolbar, #style-bar, .sro-ribbon, .sro-titletabs, .hs-context')) return;
  if (el.disabled) return;
  e.preventDefault();
  closeMenu();
  run(el.dataset.cmd).then(() => input.focus({ preventScroll: true }));
});

const fontName = doc.getElementById('font-name');
const fontSize = doc.getElementById('font-size');
const textColor = doc.getElementById('text-color');
fontName.addEventListener('change', () => applyFormat({ font: fontName.value.trim() || undefined }).catch(fail));
fontSize.addEventListener('change', () => {
  const v = Number(fontSize.value);
  if (v > 0) applyFormat({ sizePt: v }).catch(fail);
});
textColor.addEventListener('change', () => applyFormat({ color: textColor.value }).catch(fail));
const lineSpacing = doc.getElementById('linespacing-select');
lineSpacing.addEventListener('change', () => {
  applyPara({ lineSpacing: Number(lineSpacing.value), lineSpacingType: 'percent' })
    .then(() => input.focus({ preventScroll: true }))
    .catch(fail);
});
fontSize.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') input.focus({ preventScroll: true });
});

// --- find ---------------------------------------------------------------------------------------
const NOT_FOUND = '찾는 글이 없습니다: {{0}}';
let findBar = null;
// Document order of a position or hit: body text of a paragraph, then its tables' cells.
const orderKey = (p) => (p.cell === undefined || p.cell === null
  ? [p.section, p.paragraph, 0, 0, 0, 0, p.offset]
  : [p.section, p.paragraph, 1, p.control ?? 0, p.cell, p.cellParagraph ?? 0, p.offset]);
const before = (a, b) => {
  const x = orderKey(a), y = orderKey(b);
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return x[i] < y[i];
  return false;
};
/** Selects the next (or previous) occurrence of `query` after the selection, table cells included; wraps around. */
function findNext(query, backwards = false) {
  if (!S.doc || !query) return false;
  const hits = S.doc.searchAllText(query, false, true);
  if (!hits.length) return false;
  const { start, end } = view.range();
  const hit = backwards
    ? hits.findLast((h) => before(h, start)) ?? hits[hits.length - 1]
    : hits.find((h) => !before(h, end)) ?? hits[0];
  const { length, ...at } = hit;
  view.set(at);
  view.set({ ...at, offset: at.offset + length }, true);
  view.reveal();
  return true;
}
let closeFind = null;
// Escape closes the find bar wherever the focus went after a hit was shown (the hit may take it).
doc.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape' || !closeFind || e.defaultPrevented) return;
  e.preventDefault();
  closeFind();
});
function openFind() {
  if (findBar) {
    findBar.querySelector('input').select();
    findBar.querySelector('input').focus();
    return;
  }
  findBar = doc.createElement('div');
  findBar.className = 'hs-findbar';
  const field = doc.createElement('input');
  field.type = 'search';
  field.placeholder = t('찾을 글');
  field.setAttribute('aria-label', t('찾을 글'));
  field.setAttribute('data-i18n-ignore', '');
  const selected = view.selectedText();
  if (selected && !selected.includes('\n')) field.value = selected;
  const close = doc.createElement('button');
  close.type = 'button';
  close.textContent = '×';
  close.title = t('닫기');
  const done = () => {
    findBar?.remove();
    findBar = null;
    closeFind = null;
    input.focus({ preventScroll: true });
  };
  closeFind = done;
  close.addEventListener('click', done);
  field.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      done();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (!findNext(field.value, e.shiftKey)) note(t(NOT_FOUND, field.value));
    }
  });
  findBar.append(field, close);
  doc.getElementById('scroll-container').before(findBar);
  field.focus();
  field.select();
}

// --- context menu ---------------------------------------------------------------------------
const CONTEXT = [
  ['edit:cut', '오려 두기'], ['edit:copy', '복사하기'], ['edit:paste', '붙이기'], null,
  ['format:bold', '진하게'], ['format:italic', '기울임'], ['format:underline', '밑줄'], null, ['edit:select-all', '모두 선택'],
];
let contextEl = null;
function closeContext() {
  if (!contextEl) return;
  contextEl.remove();
  contextEl = null;
  win.dispatchEvent(new CustomEvent('kova-context-menu', { detail: { open: false } }));
}
container.addEventListener('contextmenu', (e) => {
  if (!S.doc) return;
  e.preventDefault();
  closeContext();
  contextEl = doc.createElement('div');
  contextEl.className = 'menu-list hs-context';
  contextEl.setAttribute('role', 'menu');
  for (const entry of CONTEXT) {
    if (!entry) {
      const sep = doc.createElement('div');
      sep.className = 'menu-sep';
      contextEl.append(sep);
      continue;
    }
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = 'menu-entry';
    b.dataset.cmd = entry[0];
    const label = doc.createElement('span');
    label.className = 'menu-label';
    label.textContent = t(entry[1]);
    b.append(label);
    b.addEventListener('mousedown', (ev) => ev.preventDefault());
    contextEl.append(b);
  }
  doc.body.append(contextEl);
  const left = Math.min(e.clientX, win.innerWidth - contextEl.offsetWidth - 4);
  const top = Math.min(e.clientY, win.innerHeight - contextEl.offsetHeight - 4);
  contextEl.style.position = 'fixed';
  contextEl.style.left = `${Math.max(0, left)}px`;
  contextEl.style.top = `${Math.max(0, top)}px`;
  updateBars();
  win.dispatchEvent(new CustomEvent('kova-context-menu', { detail: { open: true, left, top } }));
});
doc.addEventListener('mousedown', (e) => {
  if (contextEl && !contextEl.contains(e.target)) closeContext();
});
doc.addEventListener('click', (e) => {
  if (contextEl && contextEl.contains(e.target)) setTimeout(closeContext, 0);
});
doc.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') closeContext();
});

// While the bars are brought up to date: each command's state and the formats at the caret, asked
// once per pass (a command has a menu entry and a ribbon button; the format tests share one answer).
let barsPass = null;
function updateBars() {
  barsPass = { states: new Map() };
  try {
    for (const el of doc.querySelectorAll('[data-cmd]')) {
      const id = el.dataset.cmd;
      if (commands.isRemoved(id)) {
        if (el.classList.contains('menu-entry')) el.remove();
        else el.hidden = true;
        continue;
      }
      let state = barsPass.states.get(id);
      if (!state) {
        state = { off: !commands.enabled(id), on: commands.active(id) };
        barsPass.states.set(id, state);
      }
      // Only what changed is written: every write makes the page restyle the bars.
      if (el.disabled !== state.off) el.disabled = state.off;
      if (el.classList.contains('active') !== state.on) el.classList.toggle('active', state.on);
    }
    const f = formatAt();
    const setValue = (el, value) => {
      if (doc.activeElement !== el && el.value !== value) el.value = value;
    };
    if (f.font) setValue(fontName, f.font);
    if (f.sizePt) setValue(fontSize, String(f.sizePt));
    if (f.color && /^#[0-9a-f]{6}$/i.test(f.color) && textColor.value !== f.color.toLowerCase()) textColor.value = f.color;
    const ls = paraAt().lineSpacing;
    lineSpacing.disabled = !canPara();
    if (ls && doc.activeElement !== lineSpacing) {
      if (![...lineSpacing.options].some((o) => o.value === String(ls))) {
        const o = doc.createElement('option');
        o.value = String(ls);
        o.textContent = `${ls}%`;
        lineSpacing.append(o);
      }
      setValue(lineSpacing, String(ls));
    }
    if (S.doc) {
      const label = t('{{0}} / {{1}}쪽', view.currentPage() + 1, pagesNow());
      if (pageLabel.textContent !== label) pageLabel.textContent = label;
    }
  } finally {
    barsPass = null;
  }
}

const chromeState = { menu: true, toolbar: true, statusbar: true };
const chrome = {
  get: () => ({ ...chromeState }),
  set(visibility) {
    for (const key of Object.keys(chromeState)) if (typeof visibility[key] === 'boolean') chromeState[key] = visibility[key];
    doc.getElementById('menu-bar').hidden = !chromeState.menu;
    for (const id of ['icon-toolbar', 'style-bar']) doc.getElementById(id).hidden = !chromeState.toolbar;
    doc.querySelector('.sro-ribbon')?.toggleAttribute('hidden', !chromeState.toolbar);
    doc.getElementById('status-bar').hidden = !chromeState.statusbar;
    return { ...chromeState };
  },
};

// --- keyboard and text input ---------------------------------------------------------------
let composing = false;
input.addEventListener('compositionstart', () => {
  composing = true;
});
input.addEventListener('compositionupdate', (e) => view.showComposition(e.data ?? ''));
input.addEventListener('compositionend', () => {
  composing = false;
  view.showComposition('');
  const text = input.value;
  input.value = '';
  typeText(text).catch(fail);
});
input.addEventListener('input', (e) => {
  if (composing || e.isComposing) return;
  const text = input.value;
  input.value = '';
  typeText(text).catch(fail);
});
input.addEventListener('copy', (e) => {
  e.preventDefault();
  clipboardOut(false, e);
});
input.addEventListener('cut', (e) => {
  e.preventDefault();
  clipboardOut(true, e);
});
input.addEventListener('paste', (e) => {
  e.preventDefault();
  typeText(e.clipboardData?.getData('text/plain') ?? '').catch(fail);
});

const KEYS = {
  ArrowLeft: (e) => view.step(-1, e.shiftKey),
  ArrowRight: (e) => view.step(1, e.shiftKey),
  ArrowUp: (e) => view.vertical(-1, e.shiftKey),
  ArrowDown: (e) => view.vertical(1, e.shiftKey),
  Home: (e) => (e.ctrlKey ? view.docEdge(false, e.shiftKey) : view.lineEdge(false, e.shiftKey)),
  End: (e) => (e.ctrlKey ? view.docEdge(true, e.shiftKey) : view.lineEdge(true, e.shiftKey)),
  PageUp: (e) => view.page(-1, e.shiftKey),
  PageDown: (e) => view.page(1, e.shiftKey),
  Backspace: () => removeBack(false),
  Delete: () => removeBack(true),
  Enter: () => splitHere(),
  Tab: () => typeText('\t'),
};
const CTRL = { b: 'format:bold', i: 'format:italic', u: 'format:underline', z: 'edit:undo', y: 'edit:redo', a: 'edit:select-all', o: 'file:open', p: 'file:print', f: 'edit:find', k: 'insert:hyperlink' };

input.addEventListener('keydown', (e) => {
  if (composing || e.isComposing || e.keyCode === 229) return;
  const mod = e.ctrlKey || e.metaKey;
  if (mod && !e.altKey) {
    const k = e.key.toLowerCase();
    if (k === 's') {
      e.preventDefault();
      if (chromeProfile !== 'embed') run(e.shiftKey ? 'file:save-as' : 'file:save');
      return;
    }
    if (k === 'p' && chromeProfile === 'embed') {
      e.preventDefault();
      return;
    }
    const id = k === 'z' && e.shiftKey ? 'edit:redo' : CTRL[k];
    if (id) {
      e.preventDefault();
      run(id);
      return;
    }
    if (k === 'c' || k === 'x' || k === 'v') return; // the clipboard events follow
  }
  if (e.key === 'Enter' && e.altKey && e.shiftKey && !mod) {
    e.preventDefault();
    run('page:split-section');
    return;
  }
  const fn = KEYS[e.key];
  if (!fn || e.altKey || (mod && !['Home', 'End', 'ArrowLeft', 'ArrowRight'].includes(e.key))) return;
  e.preventDefault();
  Promise.resolve(fn(e))
    .then(() => {
      view.reveal();
      updateBars();
    })
    .catch(fail);
});
container.addEventListener('focus', () => input.focus({ preventScroll: true }));
container.addEventListener('scroll', () => {
  if (S.doc) pageLabel.textContent = t('{{0}} / {{1}}쪽', view.visiblePage() + 1, pagesNow());
});

// --- host interface -------------------------------------------------------------------------
const studio = {
  doc: () => S.doc,
  ready: () => !!S.doc,
  status,
  settled: () => view.settled(),
  load,
  async reopen(bytes) {
    return openHwpDocument(bytes, S.name);
  },
  edit,
  exportBytes,
  markSaved(name) {
    const was = S.dirty;
    if (name) S.name = name;
    setDirty(false);
    showStatus();
    return was;
  },
  selection() {
    const { start, end } = view.range();
    return { start, end, collapsed: view.collapsed(), text: view.selectedText(), page: Math.max(0, view.currentPage()) };
  },
  focus(pos) {
    view.set(pos);
    view.reveal();
    input.focus({ preventScroll: true });
    updateBars();
    return Math.max(0, view.currentPage());
  },
  pageData: (index) => pageData(S.doc, index),
  fontAvailable(family) {
    try {
      return doc.fonts ? doc.fonts.check(`12px "${String(family).replace(/"/g, '')}"`) : null;
    } catch {
      return null;
    }
  },
  emit(payload) {
    try {
      server?.emitDocumentChanged(payload);
    } catch (err) {
      console.error(err);
    }
  },
  commands,
  chrome,
};
studio.plugins = createPlugins({
  doc: () => S.doc,
  edit,
  exportBytes: (format) => exportBytes(format, { confirm: false }),
  undo: () => history(false),
  redo: () => history(true),
}, t);

const CAPABILITIES = [
  'transferable-array-buffer', 'hml-export', 'notify-saved-v1', 'document-status-v1', 'document-state-v1', 'paragraph-evidence-v1',
  'office-document-tools-v1', 'selection-context-v1', 'document-agent-command-v1', 'target-navigation-v1',
  'document-change-events-v1', 'renderer-diagnostics-v1', 'font-decision-trace-v1', 'automation-v1', 'plugin-loader-v1', 'hwpctrl-v1', 'chrome-v1',
];

win.rhwpStudio = Object.freeze({
  gotoPage: (index) => gotoPage(index),
  searchAllText: (query, caseSensitive = false, includeCells = true) => (S.doc ? S.doc.searchAllText(query, caseSensitive, includeCells) : []),
  // Selects one hit of searchAllText and scrolls it into view, as the find bar's Enter does.
  showHit(hit) {
    if (!S.doc || !hit || !Number.isSafeInteger(hit.offset) || !Number.isSafeInteger(hit.length)) return false;
    const { length, ...at } = hit;
    view.set(at);
    view.set({ ...at, offset: at.offset + length }, true);
    view.reveal();
    return true;
  },
  pageCount: () => (S.doc ? S.doc.pageCount() : 0),
  // What the print page shows: the document's name and every page as SVG with its size.
  printData() {
    if (!S.doc) return null;
    const pages = [];
    for (let i = 0; i < S.doc.pageCount(); i++) pages.push({ svg: S.doc.pageSvg(i), ...S.doc.pageSize(i) });
    return { name: S.name, pages };
  },
  async prepareDocumentFonts() {
    await doc.fonts?.ready;
    return true;
  },
  notifySaved: (fileName) => ({ ok: true, wasDirty: studio.markSaved(typeof fileName === 'string' && fileName ? fileName : null) }),
  acknowledgeSaved(info) {
    if (!info || info.documentEpoch !== S.epoch || info.changeSeq !== S.seq) return false;
    studio.markSaved(null);
    return true;
  },
  automation: Object.freeze({
    list: () => commands.list(),
    menuModel: () => commands.menuModel(),
    isEnabled: (id) => commands.isEnabled(id),
    execute: (id, p, o) => commands.execute(id, p, o),
    context: () => context(),
    register: (id, entry) => {
      commands.register(id, entry);
      updateBars();
    },
  }),
  plugins: studio.plugins,
});

function context() {
  return {
    hasDocument: !!S.doc,
    name: S.name,
    format: S.doc?.format ?? null,
    dirty: S.dirty,
    collapsed: view.collapsed(),
    page: S.doc ? view.currentPage() + 1 : 0,
    pageCount: S.doc ? S.doc.pageCount() : 0,
    chrome: chromeProfile,
  };
}
commands.context = context;

// Fonts the user adds: registered through the local-fonts kit and offered in the font list.
win.KovaOfficeFonts = Object.freeze({
  async importFile(file) {
    const { KovaLocalFonts } = await import('../../../kit/fonts/local-fonts.js');
    const info = await KovaLocalFonts.importFile(file);
    const list = doc.getElementById('font-list');
    for (const family of KovaLocalFonts.families()) {
      if (![...list.options].some((o) => o.value === family)) {
        const option = doc.createElement('option');
        option.value = family;
        list.append(option);
      }
    }
    win.dispatchEvent(new CustomEvent('kova-local-fonts-change'));
    view.render();
    return info;
  },
});

// First paint on its own: the stored brightness (inside the suite the settings bridge set it).
if (!embed && !root.hasAttribute('data-theme')) {
  try {
    const theme = JSON.parse(localStorage.getItem('rhwp-settings') ?? '{}')?.theme ?? {};
    root.setAttribute('data-theme', theme.mode === 'dark' ? 'dark' : 'light');
    root.setAttribute('data-skin', typeof theme.skin === 'string' ? theme.skin : 'default');
  } catch {
    root.setAttribute('data-theme', 'light');
  }
}

// Printing shows every page, also those not yet drawn.
win.addEventListener('beforeprint', () => view.paintAll());

// Print preview: the print page in a frame over the studio, every page on its sheet; its print
// button prints that page alone. Escape or the close button ends it.
let closePrint = null;
function printPreview() {
  if (!S.doc) throw new Error(t('인쇄할 문서가 없습니다.'));
  closePrint?.();
  const box = doc.createElement('div');
  box.className = 'hs-print';
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-modal', 'true');
  box.setAttribute('aria-label', t('인쇄 미리보기'));
  const bar = doc.createElement('div');
  bar.className = 'hs-print-bar';
  const title = doc.createElement('span');
  title.className = 'hs-print-title';
  title.textContent = t('인쇄 미리보기');
  const go = doc.createElement('button');
  go.type = 'button';
  go.id = 'hs-print-go';
  go.className = 'hs-primary';
  go.textContent = t('인쇄');
  const close = doc.createElement('button');
  close.type = 'button';
  close.id = 'hs-print-close';
  close.textContent = t('닫기');
  bar.append(title, go, close);
  const frame = doc.createElement('iframe');
  frame.className = 'hs-print-frame';
  frame.title = t('인쇄 미리보기');
  frame.src = new URL('print.html', doc.baseURI).href;
  box.append(bar, frame);
  doc.body.append(box);
  const onKey = (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    closePrint?.();
  };
  closePrint = () => {
    box.remove();
    win.removeEventListener('keydown', onKey, true);
    frame.contentWindow?.removeEventListener('keydown', onKey, true);
    closePrint = null;
    input.focus({ preventScroll: true });
  };
  win.addEventListener('keydown', onKey, true);
  frame.addEventListener('load', () => frame.contentWindow?.addEventListener('keydown', onKey, true));
  go.addEventListener('click', () => frame.contentWindow?.print());
  close.addEventListener('click', () => closePrint?.());
  go.focus();
  return { ok: true };
}

// --- start ----------------------------------------------------------------------------------
fillMenus();
try {
  install(createBlankDocument(), BLANK_NAME);
} catch (err) {
  fail(err);
}
server = serveStudio({ window: win, handlers: makeHandlers(studio), capabilities: CAPABILITIES });
doc.addEventListener('kova-locale-change', () => {
  showStatus();
  updateBars();
});
input.focus({ preventScroll: true });
root.setAttribute('data-hwp-studio', 'ready');
