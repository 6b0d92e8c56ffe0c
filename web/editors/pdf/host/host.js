// The PDF editor's host: the worker of the open document, the toolbar and page view, and the
// editor adapter (open, save, export, info, read, undo, commands) with its automation tools.
import { create as markdownConverter } from '../../../kit/markdown/convert.js';
import { textLines } from '../../../kit/markdown/lines.js';
import { PAPERS, TEMPLATES, noteModeOffered } from '../note/model.js';
import { createNoteMode } from '../note/mode.js';
import { createNoteStore } from '../note/store.js';
import { createClient } from './client.js';
import { DEFAULT_LANGUAGE, LANGUAGES, OCR_SCALE, OCR_TEXT, checkLanguage, createRecognizer, progressText } from './ocr.js';
import { makeTools, toRect } from './tools.js';
import { createViewer } from './viewer.js';
import { createPanels } from './panels.js';
import { createObjectTool } from './objects.js';
import { createDialogs } from './dialogs.js';
import { createSplitView } from './split.js';
import { el } from './dom.js';
import { UNSUPPORTED_NOTICE } from '../worker/calc.js';
import { askUnsaved } from '../../../kit/saving.js';
import { hostSaved, takeHostSave } from '../../../kit/saving.js';

export const FORMATS = ['pdf', 'txt', 'png', 'md', 'json-md'];
const BLANK_NAME = '새 문서.pdf';
const LINK_LIFETIME_MS = 10_000;
export const READ_LIMIT = 20_000;
// What pending requests of a replaced worker fail with: the loading kit's abort text.
const CANCELLED = '문서 열기를 취소했습니다.';

export const TEXT = Object.freeze({
  analysing: 'PDF 페이지를 분석하는 중…',
  passwordTitle: 'PDF 암호',
  passwordFirst: '문서를 열기 위한 암호를 입력해 주세요.',
  passwordAgain: '암호가 맞지 않습니다. 다시 입력해 주세요.',
  passwordCancelled: 'PDF 를 열지 못했습니다(암호 입력 취소).',
  saved: 'PDF 저장 사본을 다운로드했습니다.',
  exportRefused: 'PDF 는 pdf · txt · png(지금 쪽) 로 내보냅니다: ',
  unknownCommand: '알 수 없는 명령: ',
  undone: '실행 취소',
  redone: '다시 실행',
  noText: '글자를 뽑을 수 없습니다(복사 금지 문서 등).',
  notePrompt: '메모 내용을 입력해 주세요.',
  textPrompt: '넣을 글자를 입력해 주세요.',
  noteTitle: '메모',
  textTitle: '텍스트 상자',
  ok: '확인',
  cancel: '취소',
  ownerTitle: '소유자 암호',
  ownerPrompt: '소유자 암호를 입력해 주세요.',
  noDoc: 'PDF 파일을 먼저 열어 주세요.',
  ready: '준비됨',
  found: '검색 결과',
  notFound: '찾는 글자가 없습니다.',
  printing: '인쇄할 쪽을 준비하는 중…',
  annotTitle: '주석',
  editTitle: '텍스트 편집',
  editPrompt: '바꿀 글자를 입력해 주세요.',
  remove: '삭제',
});

export const LABELS = Object.freeze({
  annotate: '주석 추가',
  deleteAnnotation: '주석 삭제',
  editContents: '주석 내용 수정',
  editStyle: '주석 서식',
  editMove: '주석 이동',
  content: '개체 편집',
  structure: '페이지 편집',
  form: '양식 입력',
  furniture: '머리글·쪽번호',
  metadata: '문서 정보',
  import: '문서 병합',
  encrypt: '암호 설정',
  removeEncryption: '암호 해제',
  image: '그림 넣기',
  ocrLayer: '검색층',
});

export const COMMANDS = [
  'prev', 'next', 'fit', 'width', 'zoom-in', 'zoom-out', 'nav', 'search', 'info', 'forms', 'print', 'save', 'undo',
  'redo', 'rotate', 'blank', 'new', 'sample', 'open', 'delete', 'move', 'crop', 'merge', 'extract', 'exportText', 'png',
  'metadata', 'unlock', 'signedCopy', 'encrypt', 'removeEncryption', 'ocr', 'applyRedact', 'image', 'scrollView',
  'pageView', 'noteCapable', 'noteEnter', 'noteLibrary', 'noteNew', 'zoom', 'zoomPreview', 'zoomCommit', 'tool', 'page',
  'furniture',
];

// The worker's refusal for signed documents, raised here before a slow recognition.
const SIGNED_TEXT = '전자서명 문서는 읽기 전용입니다. 문서 정보에서 편집 사본 만들기를 선택해 주세요.';

const PANEL = Object.freeze({
  nav: '쪽',
  outline: '책갈피',
  info: '문서 정보',
  forms: '양식',
  noForms: '이 문서에는 양식 칸이 없습니다.',
  notes: '노트',
  noNotes: '아직 노트가 없습니다. 필기 모드에서 펜으로 쓰면 노트가 만들어집니다.',
  newNote: '새 노트',
  create: '만들기',
  noteName: '노트 이름',
  untitled: '노트',
  template: '종이',
  paper: '용지 크기',
  rename: '노트 이름 바꾸기',
  renamePrompt: '새 이름을 입력해 주세요.',
  remove: '노트 삭제',
  removePrompt: '노트를 삭제할까요? 필기가 모두 지워집니다.',
  metadata: '문서 정보 편집',
  crop: '쪽 자르기',
  cropPrompt: '네 가장자리에서 잘라 낼 여백(mm)',
});
// Commands that this editor cannot carry out say so rather than doing nothing.
const REFUSED = Object.freeze({
  sample: '이 설치본에는 예제 PDF가 없습니다. 열기로 PDF 파일을 선택해 주세요.',
  noteGone: '노트를 찾을 수 없습니다.',
  noNotes: '이 기기에서는 필기를 쓸 수 없습니다.',
  splitPdfOnly: '나란히 노트는 PDF 옆에만 펼칠 수 있습니다.',
  redactNothing: '가릴 글자를 먼저 선택해 주세요.',
});

// The page's local-storage key that turns note mode on or off for this device.
const NOTE_SWITCH = 'kova-pdf-note';

const TOOLS = ['select', 'objects', 'highlight', 'note', 'ink', 'text', 'pen'];

const err = (message, code, data) => Object.assign(new Error(message), { code }, data === undefined ? {} : { data });

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

/**
 * win, doc: the instance's window and document; scope: the instance scope (emit, options, asset,
 * compileAsset, takeSaveIntent, onDispose). Returns the adapter.
 */
export function createPdfHost({ win, doc, scope }) {
  const options = scope.options ?? {};
  const pdfOptions = options.pdf && typeof options.pdf === 'object' ? options.pdf : {};
  const WorkerCtor = win.Worker ?? globalThis.Worker;

  // ---- the frame -----------------------------------------------------------------------------
  const root = el(doc, 'div', 'kpdf', { 'data-kova-pdf': '' });
  const bar = el(doc, 'div', 'kpdf-bar', { role: 'toolbar' });
  const button = (action, label, title = label) => {
    const b = el(doc, 'button', 'kpdf-btn', { type: 'button', 'data-action': action, title, 'aria-label': title }, label);
    bar.appendChild(b);
    return b;
  };
  const sep = () => bar.appendChild(el(doc, 'span', 'kpdf-sep'));
  const fileInput = el(doc, 'input', 'kpdf-file', { type: 'file', accept: '.pdf,application/pdf', hidden: '' });
  const mergeInput = el(doc, 'input', 'kpdf-file', { type: 'file', accept: '.pdf,application/pdf', hidden: '' });
  const imageInput = el(doc, 'input', 'kpdf-file', { type: 'file', accept: 'image/png,image/jpeg', hidden: '' });
  button('nav', '☰', '쪽 목록');
  button('open', '열기');
  button('save', '저장');
  button('print', '인쇄');
  button('info', 'ⓘ', '문서 정보');
  button('forms', '양식');
  sep();
  button('undo', '↶', '실행 취소');
  button('redo', '↷', '다시 실행');
  sep();
  button('prev', '‹', '이전 쪽');
  const pageNumber = el(doc, 'input', 'kpdf-pagenum', { id: 'page-number', type: 'number', min: '1', value: '1', 'aria-label': '쪽 번호' });
  bar.appendChild(pageNumber);
  const pageTotal = el(doc, 'span', 'kpdf-total', {}, '/ 0');
  bar.appendChild(pageTotal);
  button('next', '›', '다음 쪽');
  sep();
  button('zoom-out', '−', '축소');
  const zoomBox = el(doc, 'span', 'kpdf-zoom', { id: 'zoom' }, '100%');
  bar.appendChild(zoomBox);
  button('zoom-in', '+', '확대');
  button('width', '↔', '폭 맞춤');
  button('fit', '▣', '쪽 맞춤');
  sep();
  const toolButtons = {
    select: button('tool-select', '선택'),
    objects: button('tool-objects', '개체', '개체 선택·이동'),
    highlight: button('tool-highlight', '형광펜'),
    note: button('tool-note', '메모'),
    ink: button('tool-ink', '펜'),
    text: button('tool-text', '글상자'),
  };
  const noteButtons = [button('noteEnter', '필기'), button('noteSplit', '나란히', '나란히 노트'), button('noteExport', '필기 내보내기')];
  for (const b of noteButtons) b.hidden = true;
  // The pens, the eraser and the notes' own undo, shown while writing.
  const noteBar = el(doc, 'span', 'kpdf-notebar', { role: 'group', 'aria-label': '필기 도구', hidden: '' });
  const NOTE_TOOLS = [
    ['fountain', '만년필'], ['ball', '볼펜'], ['pencil', '연필'], ['marker', '형광펜'], ['eraser', '지우개'],
    ['undo', '필기 실행 취소'], ['redo', '필기 다시 실행'],
  ];
  const noteToolButtons = Object.fromEntries(NOTE_TOOLS.map(([key, label]) => {
    const b = el(doc, 'button', 'kpdf-btn', { type: 'button', 'data-note': key, title: label, 'aria-label': label }, label);
    noteBar.appendChild(b);
    return [key, b];
  }));
  bar.appendChild(noteBar);
  let notePen = 'ball'; // the note mode's first pen
  sep();
  button('rotate', '⟳', '쪽 회전');
  button('delete', '쪽 삭제');
  button('move-up', '쪽 앞으로');
  button('move-down', '쪽 뒤로');
  button('blank', '빈 쪽');
  button('image', '그림');
  button('furniture', '머리글·쪽번호');
  button('ocr', '문자 인식');
  sep();
  const searchPanel = el(doc, 'span', 'kpdf-search', { id: 'search-panel' });
  const searchBox = el(doc, 'input', 'kpdf-query', { type: 'search', 'aria-label': '찾기', placeholder: '찾기' });
  searchPanel.appendChild(searchBox);
  bar.appendChild(searchPanel);
  button('search', '찾기');

  // The pages carry the document's own text and notes: never translated.
  const pagesBox = el(doc, 'div', 'kpdf-pages', { tabindex: '0', 'data-i18n-ignore': '' });
  const status = el(doc, 'div', 'kpdf-status', { role: 'status', 'aria-live': 'polite' });
  const printBox = el(doc, 'div', 'kpdf-print');
  // The title row: the window frame colours it and keeps room for the window buttons.
  const titleName = el(doc, 'span', 'kpdf-title', { 'data-i18n-ignore': '' });
  const saveState = el(doc, 'span', 'kpdf-savestate', { id: 'save-state' });
  const titlebar = el(doc, 'header', 'titlebar kpdf-titlebar');
  titlebar.append(el(doc, 'span', 'kpdf-product', {}, 'KOVA PDF'), titleName, saveState);
  const main = el(doc, 'div', 'kpdf-main');
  main.appendChild(pagesBox);
  root.append(titlebar, bar, main, status, printBox, fileInput, mergeInput, imageInput);
  doc.body.appendChild(root);
  const panels = createPanels({ doc, parent: main, before: pagesBox });

  const say = (text) => {
    status.textContent = text;
  };

  // ---- the worker ----------------------------------------------------------------------------
  let client = null; // the client of the open document (or the first, unused worker)
  let used = false; // a document has been opened in `client`'s worker
  let info = null;
  let busy = 0;
  let redacted = false;
  let disposed = false;
  const labels = new Map(); // revision → {label, page}

  // A host may name its own engine file; otherwise the worker carries it.
  const wasmUrl = typeof pdfOptions.wasmUrl === 'string' ? pdfOptions.wasmUrl : undefined;
  // Font files from elsewhere, by file name (the editor's own fonts/ folder otherwise).
  const fontMap = Object.fromEntries(Object.entries(pdfOptions.fonts && typeof pdfOptions.fonts === 'object' ? pdfOptions.fonts : {})
    .filter(([k, v]) => typeof k === 'string' && typeof v === 'string'));

  async function startClient() {
    const worker = new WorkerCtor(scope.asset('worker/worker.js'), { type: 'module', name: 'kova-pdf' });
    const c = createClient(worker, { onProgress: say, timers: win });
    try {
      await c.request('init', { wasmUrl, fontBase: scope.asset('fonts/'), fontMap });
    } catch (e) {
      c.destroy();
      throw e;
    }
    return c;
  }
  let first = startClient().then((c) => {
    client = c;
    return c;
  });
  first.catch(() => {});
  const ready = first.then(() => undefined);

  async function call(method, args, transfer) {
    await ready;
    busy++;
    try {
      return await client.request(method, args, transfer);
    } finally {
      busy--;
    }
  }

  let objectTool = null;
  const viewer = createViewer({
    doc,
    win,
    container: pagesBox,
    request: (m, a) => call(m, a),
    onPage: (index) => {
      pageNumber.value = String(index + 1);
      markCurrent(index);
    },
    onTool: (kind, detail) => toolDone(kind, detail).catch(report),
    onZoom: (z) => {
      zoomBox.textContent = `${Math.round(z * 100)}%`;
    },
    onObjects: (index) => objectTool?.laid(index),
  });
  objectTool = createObjectTool({
    doc,
    container: pagesBox,
    viewer,
    state: () => info,
    // The view stays where the objects are being moved.
    edit: (method, args, page) => edit(method, args, LABELS.content, page, { keepView: true }),
    say,
    report,
  });
  toolButtons.text.after(objectTool.group);

  function markCurrent(index) {
    for (const p of pagesBox.querySelectorAll('.kpdf-page[data-current]')) if (Number(p.dataset.page) !== index) p.removeAttribute('data-current');
    pagesBox.querySelector(`.kpdf-page[data-page="${index}"]`)?.setAttribute('data-current', '');
  }

  function report(e) {
    say(e?.message ?? String(e));
    scope.emit('error', e);
  }

  // ---- state -----------------------------------------------------------------------------------
  function apply(next, { label, page, rebuild = false } = {}) {
    const before = info;
    info = next;
    if (label && next) labels.set(next.revision, { label, page });
    pageTotal.textContent = `/ ${next?.pageCount ?? 0}`;
    pageNumber.max = String(next?.pageCount ?? 1);
    viewer.update(next, { rebuild });
    zoomBox.textContent = `${Math.round(viewer.zoom * 100)}%`;
    root.toggleAttribute('data-readonly', !!next?.readOnly);
    if (!before || !next || before.name !== next.name) scope.emit('titlechange', { title: next?.name ?? '' });
    titleName.textContent = next?.name ?? '';
    saveState.textContent = next ? (isDirty() ? '수정됨' : '저장됨') : '';
    scope.emit('change', { reason: 'state', dirty: isDirty(), revision: next?.revision ?? 0, pageCount: next?.pageCount ?? 0 });
    markCurrent(viewer.page);
    if (panels.kind && panels.kind !== 'notes') panels.refresh().catch(report);
  }
  const isDirty = () => !!info?.dirty || redacted;
  const translate = (text) => {
    try {
      return win.KovaI18n?.t?.(text) ?? text;
    } catch {
      return text;
    }
  };

  function needDoc() {
    if (!info) throw err(TEXT.noDoc, -32000);
    return info;
  }

  const { formDialog, ask, fieldsDialog } = createDialogs({ doc, root, TEXT });

  // ---- opening and saving ------------------------------------------------------------------
  let openChain = Promise.resolve();

  /** Opens bytes in a fresh worker (or the unused first one); false when the password prompt was cancelled. */
  function openBytes(bytes, name, { password, book = null } = {}) {
    const job = openChain.then(() => openNow(bytes, name, password, book));
    openChain = job.catch(() => {});
    return job;
  }

  async function openNow(input, name, password, book) {
    await ready;
    if (capable) await noteMode.flush().catch(report);
    if (split.open) await split.hide().catch(report);
    const reuse = !used;
    const c = reuse ? client : await startClient();
    // The worker gets its own copy, moved rather than copied again.
    let buffer = input.slice().buffer;
    let pass = password ?? (typeof pdfOptions.password === 'string' ? pdfOptions.password : '');
    let wrong = false;
    say(TEXT.analysing);
    busy++;
    try {
      for (;;) {
        try {
          install(c, reuse, await c.request('open', { bytes: buffer, name, password: pass, returnBytes: true }, [buffer]));
          say(TEXT.ready);
          scope.emit('change', { reason: 'open' });
          if (capable) {
            // A notebook chosen in the library is bound before anything can be written on it.
            const bound = noteMode.opened(input, { book }).then(restoreMode);
            if (book) await bound;
            else bound.catch(report);
          }
          return true;
        } catch (e) {
          const passwordNeeded = e.code === 4 || /암호|password/i.test(e.message ?? '');
          if (!passwordNeeded || !(e.bytes instanceof ArrayBuffer)) throw e;
          buffer = e.bytes;
          const answer = await ask({ title: TEXT.passwordTitle, message: wrong || pass ? TEXT.passwordAgain : TEXT.passwordFirst, password: true });
          if (answer === null) return false;
          pass = answer;
          wrong = true;
        }
      }
    } catch (e) {
      say(e.message);
      throw e;
    } finally {
      busy--;
      if (!reuse && client !== c) c.destroy(CANCELLED);
    }
  }

  /** Puts a document the worker `c` has opened in place; a fresh worker replaces the old one only now. */
  function install(c, reuse, next) {
    if (!reuse) {
      const old = client;
      client = c;
      old?.destroy(CANCELLED);
    }
    used = true;
    redacted = false;
    labels.clear();
    objectTool.clear();
    apply(next, { rebuild: true });
  }

  async function newDocument() {
    await ready;
    const reuse = !used;
    const c = reuse ? client : await startClient();
    install(c, reuse, await c.request('new', { name: BLANK_NAME.replace('새 문서', translate('새 문서')) }));
    // The notebook of the document before belongs to that document alone.
    if (split.open) await split.hide().catch(report);
    if (capable) await noteMode.release().catch(report);
    scope.emit('change', { reason: 'new' });
    return true;
  }

  async function download(blob, name, intent) {
    let handled = false;
    if (typeof options.onDownload === 'function') {
      try {
        handled = (await options.onDownload({ blob, name, product: 'pdf', intent })) === true;
      } catch (e) {
        console.error(e);
      }
    }
    let pending = null;
    if (!handled) {
      const a = el(doc, 'a', '', { download: name });
      const url = win.URL.createObjectURL(blob);
      a.href = url;
      if (intent) a.setAttribute('data-kova-save', intent);
      root.appendChild(a);
      a.click();
      pending = takeHostSave(win);
      a.remove();
      win.setTimeout(() => win.URL.revokeObjectURL(url), LINK_LIFETIME_MS);
    }
    scope.emit('download', { blob, name, handled, intent });
    return hostSaved(pending);
  }

  async function save() {
    const now = needDoc();
    const bytes = await call('save');
    const intent = typeof scope.takeSaveIntent === 'function' ? scope.takeSaveIntent(win) : null;
    let name = now.name;
    if (now.signatures > 0 && now.modified && intent !== 'save-as') name = name.replace(/(\.pdf)?$/i, '-edited$1');
    // Inside the program the host writes the file: saved only once it says so.
    if (!(await download(new Blob([bytes], { type: 'application/pdf' }), name, intent)).ok) return false;
    // An edit made while the host wrote the file is not in it.
    if (info?.revision !== now.revision) return true;
    apply(await call('saved'));
    redacted = false;
    say(TEXT.saved);
    return true;
  }

  // ---- editing -----------------------------------------------------------------------------
  const pageLabel = (page) => (Number.isInteger(page) ? ` · ${page + 1}쪽` : '');

  async function edit(method, args, label, page, { keepView = false } = {}) {
    const before = info;
    const next = await call(method, args);
    if (capable) noteMode.pdfChanged({ method, args, before, after: next });
    apply(next, { label, page, rebuild: method === 'structure' || method === 'import' });
    if (!keepView && Number.isInteger(page) && page < next.pageCount) viewer.goTo(page);
    return next;
  }

  /** A form value; the calculated fields follow, and the user hears of those that cannot. */
  async function fillForm(d) {
    const next = await edit('form', d, LABELS.form, d.pageIndex);
    if (next?.calculation?.unsupported > 0) say(UNSUPPORTED_NOTICE);
    return next;
  }

  async function undoRedo(which) {
    const now = needDoc();
    const can = which === 'undo' ? now.canUndo : now.canRedo;
    if (!can) return false;
    const fromRevision = now.revision;
    const next = await call(which, {});
    if (capable) noteMode.pdfChanged({ method: which, before: now, after: next });
    const step = which === 'undo' ? labels.get(fromRevision) : labels.get(next.revision);
    apply(next, { rebuild: true });
    say(`${which === 'undo' ? TEXT.undone : TEXT.redone}: ${step?.label ?? ''}${pageLabel(step?.page)}`);
    if (Number.isInteger(step?.page) && step.page < next.pageCount) viewer.goTo(step.page);
    return true;
  }

  async function toolDone(kind, d) {
    if (!info) return;
    if (kind === 'form') return fillForm(d);
    if (kind === 'pen' || kind === 'erase') lastInk = noteMode;
    if (kind === 'pen') return noteMode.addStroke(d.pageIndex, d.points);
    if (kind === 'erase') return noteMode.erase(d.pageIndex, d.points);
    if (kind === 'annotation') {
      const a = d.annotation;
      const answer = await ask({ title: TEXT.annotTitle, message: a.author || '', value: a.contents ?? '', extra: { label: TEXT.remove } });
      if (answer === null) return;
      if (answer?.extra) return edit('deleteAnnotation', { pageIndex: d.pageIndex, id: a.id }, LABELS.deleteAnnotation, d.pageIndex);
      if (answer !== (a.contents ?? '')) {
        return edit('editAnnotation', { pageIndex: d.pageIndex, id: a.id, contents: answer, expectedRevision: info.revision }, LABELS.editContents, d.pageIndex);
      }
      return;
    }
    if (kind === 'highlight') {
      const xs = d.rects;
      const x0 = Math.min(...xs.map((r) => r.origin.x));
      const y0 = Math.min(...xs.map((r) => r.origin.y));
      const x1 = Math.max(...xs.map((r) => r.origin.x + r.size.width));
      const y1 = Math.max(...xs.map((r) => r.origin.y + r.size.height));
      win.getSelection?.()?.removeAllRanges();
      return edit('annotate', {
        pageIndex: d.pageIndex,
        annotation: { type: 'highlight', rect: { origin: { x: x0, y: y0 }, size: { width: x1 - x0, height: y1 - y0 } }, segmentRects: xs },
      }, LABELS.annotate, d.pageIndex);
    }
    if (kind === 'ink') {
      const pts = d.points;
      const xs = pts.map((p) => p.x);
      const ys = pts.map((p) => p.y);
      const size = info.pages[d.pageIndex].size;
      const x0 = Math.max(0, Math.min(...xs) - 2);
      const y0 = Math.max(0, Math.min(...ys) - 2);
      const rect = {
        origin: { x: x0, y: y0 },
        size: { width: Math.min(size.width - x0, Math.max(1, Math.max(...xs) - x0 + 2)), height: Math.min(size.height - y0, Math.max(1, Math.max(...ys) - y0 + 2)) },
      };
      return edit('annotate', { pageIndex: d.pageIndex, annotation: { type: 'ink', rect, inkList: [pts], color: '#1f3a8a', strokeWidth: 2 } }, LABELS.annotate, d.pageIndex);
    }
    if (kind === 'note' || kind === 'text') {
      const note = kind === 'note';
      const answer = await ask({ title: note ? TEXT.noteTitle : TEXT.textTitle, message: note ? TEXT.notePrompt : TEXT.textPrompt });
      if (!answer) return;
      const size = info.pages[d.pageIndex].size;
      const w = note ? 20 : Math.min(200, size.width - d.point.x);
      const h = note ? 20 : Math.min(40, size.height - d.point.y);
      const x = Math.min(d.point.x, size.width - w);
      const y = Math.min(d.point.y, size.height - h);
      return edit('annotate', {
        pageIndex: d.pageIndex,
        annotation: { type: note ? 'text' : 'freetext', rect: { origin: { x, y }, size: { width: w, height: h } }, contents: answer },
      }, LABELS.annotate, d.pageIndex);
    }
  }

  // The last search: its query, its hits and the hit in view (from 0), for stepping through them.
  let found = { q: '', client: null, revision: -1, hits: [], at: -1 };

  /**
   * Marks every hit of `query` and shows one: `at` (from 0) when given, else the next (step 1) or
   * previous (step -1) after the one in view, wrapping around; a new query starts at its first hit.
   */
  async function showHits(query, { at = null, step = 0 } = {}) {
    const q = String(query ?? '').trim();
    if (!q) {
      found = { q: '', client: null, revision: -1, hits: [], at: -1 };
      viewer.setHits([]);
      return found;
    }
    // Another document (each has its own worker) or another revision is searched anew.
    const revision = info?.revision ?? -1;
    const fresh = q !== found.q || client !== found.client || revision !== found.revision;
    if (fresh) found = { q, client, revision, hits: await call('search', { keyword: q }), at: -1 };
    const n = found.hits.length;
    if (n === 0) found.at = -1;
    else if (Number.isInteger(at)) found.at = ((at % n) + n) % n;
    else if (fresh || found.at < 0) found.at = 0;
    else found.at = (((found.at + (step || 1)) % n) + n) % n;
    viewer.setHits(found.hits, found.at);
    const hit = found.hits[found.at];
    if (hit) viewer.goTo(hit.pageIndex, hit.rects[0]);
    say(n > 0 ? `${TEXT.found}: ${found.at + 1} / ${n}` : TEXT.notFound);
    return found;
  }
  const runSearch = async (query) => (await showHits(query)).hits;

  async function print() {
    needDoc();
    await call('printPermission');
    say(TEXT.printing);
    printBox.replaceChildren();
    const urls = [];
    try {
      for (const p of info.pages) {
        const img = await call('render', { pageIndex: p.index, scale: 2 });
        const canvas = el(doc, 'canvas');
        canvas.width = img.width;
        canvas.height = img.height;
        canvas.getContext('2d').putImageData(new win.ImageData(new Uint8ClampedArray(img.data.buffer, img.data.byteOffset, img.data.byteLength), img.width, img.height), 0, 0);
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
        const url = win.URL.createObjectURL(blob);
        urls.push(url);
        const pic = el(doc, 'img', 'kpdf-print-page', { alt: '' });
        pic.src = url;
        printBox.appendChild(pic);
      }
      say(TEXT.ready);
      // The instance's print isolates the editor and honours the host's print permission.
      win.print();
    } finally {
      win.setTimeout(() => {
        printBox.replaceChildren();
        for (const u of urls) win.URL.revokeObjectURL(u);
      }, LINK_LIFETIME_MS);
    }
    return true;
  }

  async function pagePng(page, scale = 2, maxSize) {
    const img = await call('render', { pageIndex: page, scale });
    const canvas = el(doc, 'canvas');
    let w = img.width;
    let h = img.height;
    canvas.width = w;
    canvas.height = h;
    const data = new win.ImageData(new Uint8ClampedArray(img.data.buffer, img.data.byteOffset, img.data.byteLength), w, h);
    canvas.getContext('2d').putImageData(data, 0, 0);
    let out = canvas;
    if (maxSize && Math.max(w, h) > maxSize) {
      const k = maxSize / Math.max(w, h);
      out = el(doc, 'canvas');
      out.width = Math.max(1, Math.round(w * k));
      out.height = Math.max(1, Math.round(h * k));
      out.getContext('2d').drawImage(canvas, 0, 0, out.width, out.height);
      w = out.width;
      h = out.height;
    }
    const blob = await new Promise((resolve) => out.toBlob(resolve, 'image/png'));
    return { blob, width: w, height: h };
  }

  // ---- text recognition ----------------------------------------------------------------------
  const recognize = createRecognizer({ files: (name) => scope.asset(`ocr/${name}`), onProgress: (p) => say(progressText(p)) });
  // One recognition at a time: each holds a page picture and a recogniser of its own.
  let ocrChain = Promise.resolve();

  /** {page, text, confidence, words}: the page's words in points, those below the floor dropped. */
  function recognizePage(page, language) {
    const lang = checkLanguage(language);
    const checkPage = () => {
      const now = needDoc();
      if (!Number.isInteger(page) || page < 0 || page >= now.pageCount) {
        throw err(`page 는 0 부터 ${now.pageCount - 1} 사이의 정수여야 합니다(0 부터 셈).`, -32602);
      }
      return now.pages[page].size;
    };
    checkPage();
    const job = ocrChain.then(async () => {
      busy++;
      try {
        // The document may have changed while an earlier recognition ran.
        const size = checkPage();
        await call('copyPermission');
        const shot = await pagePng(page, OCR_SCALE);
        const png = new Uint8Array(await shot.blob.arrayBuffer());
        const out = await recognize(png, lang, shot.width / size.width);
        say(out.words.length > 0 ? OCR_TEXT.done : OCR_TEXT.none);
        return { page, ...out };
      } catch (e) {
        if (e?.code !== undefined || /[\uAC00-\uD7A3]/.test(e?.message ?? '')) throw e;
        // The recogniser's own faults (a file it could not load, a broken picture) are English.
        throw Object.assign(new Error(`${OCR_TEXT.failed} (${e?.message ?? e})`), { cause: e });
      } finally {
        busy--;
      }
    });
    ocrChain = job.catch(() => {});
    return job;
  }

  /**
   * Recognises a page and writes its words as an invisible, searchable text layer.
   * expectedRevision: the revision the caller saw; the document must not move during recognition.
   */
  async function addOcrLayer(page, language, expectedRevision) {
    const start = needDoc().revision;
    if (expectedRevision !== undefined && expectedRevision !== start) {
      throw err(`문서 revision 이 바뀌었습니다: ${start}`, -32030, { revision: start });
    }
    const found = await recognizePage(page, language);
    const now = needDoc();
    if (now.revision !== start) throw err(`문서 revision 이 바뀌었습니다: ${now.revision}`, -32030, { revision: now.revision });
    if (found.words.length === 0) return { page, wordCount: 0, changed: false };
    // A box the recogniser put on the page edge or made thinner than a point still takes its word.
    const size = now.pages[page].size;
    const fit = ({ origin, size: s }) => {
      const width = Math.min(size.width, Math.max(1, s.width));
      const height = Math.min(size.height, Math.max(1, s.height));
      const x = Math.min(Math.max(0, origin.x), size.width - width);
      const y = Math.min(Math.max(0, origin.y), size.height - height);
      return { origin: { x, y }, size: { width, height } };
    };
    const words = found.words.map((w) => ({ text: w.text, rect: fit(w.rect) }));
    await edit('ocrLayer', { pageIndex: page, words }, LABELS.ocrLayer, page);
    return { page, wordCount: words.length, changed: true };
  }

  /** The language picker of the screen command; null when cancelled. */
  function askLanguage() {
    return formDialog({
      title: OCR_TEXT.title,
      className: 'kpdf-ocr',
      okLabel: OCR_TEXT.layer,
      fill(box) {
        const label = el(doc, 'label', 'kpdf-dialog-text', {}, OCR_TEXT.languageLabel);
        const select = el(doc, 'select', 'kpdf-dialog-input kpdf-ocr-language', { name: 'language' });
        const names = { 'kor+eng': OCR_TEXT.korEng, kor: OCR_TEXT.kor, eng: OCR_TEXT.eng };
        for (const lang of LANGUAGES) select.appendChild(el(doc, 'option', '', { value: lang }, names[lang]));
        select.value = DEFAULT_LANGUAGE;
        label.appendChild(select);
        box.appendChild(label);
        return { field: select, value: () => select.value };
      },
    });
  }


  // ---- commands ------------------------------------------------------------------------------
  async function execute(command, args = {}) {
    const page = viewer.page;
    switch (command) {
      case 'prev':
        return viewer.goTo(Math.max(0, page - 1));
      case 'next':
        return viewer.goTo(Math.min((info?.pageCount ?? 1) - 1, page + 1));
      case 'fit':
        return zoomTo('fit-page');
      case 'width':
        return zoomTo('fit-width');
      case 'zoom-in':
        return zoomTo(viewer.zoom * 1.25);
      case 'zoom-out':
        return zoomTo(viewer.zoom / 1.25);
      case 'zoom':
        return zoomTo(args?.zoom ?? viewer.zoom);
      case 'zoomPreview':
      case 'zoomCommit':
        return zoomAround(args?.zoom ?? viewer.zoom, args?.anchor);
      case 'search':
        return (await runSearch(args?.query ?? searchBox.value)).length;
      case 'print':
        return print();
      case 'save':
        return save();
      case 'undo':
        return undoRedo('undo');
      case 'redo':
        return undoRedo('redo');
      case 'rotate':
        needDoc();
        await edit('structure', { pageIndex: page, action: 'rotate' }, LABELS.structure, page);
        return true;
      case 'delete':
        needDoc();
        await edit('structure', { pageIndex: page, action: 'delete' }, LABELS.structure, Math.max(0, page - 1));
        return true;
      case 'blank':
        needDoc();
        await edit('structure', { pageIndex: page, action: 'blank' }, LABELS.structure, page + 1);
        return true;
      case 'move': {
        needDoc();
        const from = Number.isInteger(args?.from) ? args.from : page;
        const to = Number.isInteger(args?.to) ? args.to : from + (args?.by === -1 ? -1 : 1);
        if (to < 0 || to >= info.pageCount || to === from) return false;
        await edit('structure', { indices: [from], action: 'move', destination: to }, LABELS.structure, to);
        return true;
      }
      case 'new':
        return newDocument();
      case 'open':
        fileInput.click();
        return true;
      case 'tool': {
        const name = args?.tool;
        if (!TOOLS.includes(name)) return false;
        setTool(name);
        return true;
      }
      case 'page':
        return viewer.goTo(Number(args?.page));
      case 'unlock': {
        needDoc();
        const answer = args?.password ?? (await ask({ title: TEXT.ownerTitle, message: TEXT.ownerPrompt, password: true }));
        if (answer === null) return false;
        apply(await call('unlock', { password: answer }));
        return true;
      }
      case 'signedCopy':
        needDoc();
        apply(await call('signedCopy'));
        return true;
      case 'exportText':
        needDoc();
        await download(new Blob([await call('text', {})], { type: 'text/plain;charset=utf-8' }), info.name.replace(/\.pdf$/i, '') + '.txt');
        return true;
      case 'png': {
        needDoc();
        const out = await pagePng(page);
        await download(out.blob, `${info.name.replace(/\.pdf$/i, '')}-${page + 1}.png`);
        return true;
      }
      case 'extract': {
        needDoc();
        const pages = Array.isArray(args?.pages) ? args.pages : [page];
        const bytes = await call('extract', { indices: pages });
        await download(new Blob([bytes], { type: 'application/pdf' }), `${info.name.replace(/\.pdf$/i, '')}-${pages.map((p) => p + 1).join(',')}.pdf`);
        return true;
      }
      case 'merge': {
        needDoc();
        if (args?.bytes) {
          await edit('import', { bytes: args.bytes, password: args.password }, LABELS.import, info.pageCount);
          return true;
        }
        mergeInput.click();
        return true;
      }
      case 'image': {
        needDoc();
        if (!args?.bytes) {
          imageInput.click();
          return true;
        }
        const target = Number.isInteger(args.page) ? args.page : page;
        await edit('image', { pageIndex: target, rect: args.rect, bytes: args.bytes, mimeType: args.mimeType }, LABELS.image, target);
        return true;
      }
      case 'ocr': {
        needDoc();
        if (info.readOnly) throw new Error(SIGNED_TEXT);
        const language = args?.language ?? (await askLanguage());
        if (language === null) return false;
        return addOcrLayer(Number.isInteger(args?.page) ? args.page : page, language);
      }
      case 'removeEncryption':
        needDoc();
        await edit('removeEncryption', {}, LABELS.removeEncryption);
        return true;
      case 'noteCapable':
        return capable;
      case 'noteEnter': {
        needDoc();
        const on = args?.on ?? (viewer.tool !== 'pen' && viewer.tool !== 'eraser');
        noteMode.active = on;
        setTool(on ? 'pen' : 'select');
        return on;
      }
      case 'noteExport':
        needDoc();
        return noteMode.exportPdf(args?.mode === 'flatten' ? 'flatten' : 'annotations');
      case 'nav':
        needDoc();
        return panels.show('nav', PANEL.nav, fillNav);
      case 'info':
        needDoc();
        return panels.show('info', PANEL.info, fillInfo);
      case 'forms':
        needDoc();
        return panels.show('forms', PANEL.forms, fillForms);
      case 'noteLibrary':
        // Asked for again (the suite's "노트 열기"), the list stays open and is read anew.
        return panels.show('notes', PANEL.notes, fillLibrary, { keep: args?.keep !== false });
      case 'metadata':
        return editMetadata(args);
      case 'encrypt':
        return encryptDocument(args);
      case 'crop':
        return cropPage(page, args);
      case 'applyRedact':
        return applyRedaction(args);
      case 'scrollView':
      case 'pageView': {
        const single = command === 'pageView';
        pagesBox.dataset.view = single ? 'page' : 'scroll';
        markCurrent(page);
        viewer.goTo(page);
        return true;
      }
      case 'furniture':
        return editFurniture(args);
      case 'noteNew':
        await panels.show('notes', PANEL.notes, fillLibrary, { keep: true });
        // Given its paper, the note is made at once; else the new-note window stays on top.
        if (args?.template || args?.title) return newNote(args);
        newNote().catch(report);
        return true;
      case 'sample':
        throw new Error(REFUSED[command]);
      default:
        throw new Error(`${TEXT.unknownCommand}${command} (${COMMANDS.join(', ')})`);
    }
  }

  // ---- panels and the commands behind dialogs ------------------------------------------------

  const item = (label, onClick, attrs = {}) => {
    const b = el(doc, 'button', 'kpdf-item', { type: 'button', ...attrs }, label);
    b.addEventListener('click', () => Promise.resolve(onClick()).catch(report));
    return b;
  };

  function fillNav(body) {
    const now = needDoc();
    const list = el(doc, 'ul', 'kpdf-nav-pages');
    for (const p of now.pages) {
      const li = el(doc, 'li');
      li.appendChild(item(`${p.index + 1}쪽`, () => viewer.goTo(p.index), { 'data-page': String(p.index), 'aria-current': String(p.index === viewer.page) }));
      list.appendChild(li);
    }
    body.appendChild(list);
    const marks = (now.bookmarks ?? []).flatMap(function walk(b, depth = 0) {
      return [{ title: b.title ?? '', page: b.target?.destination?.pageIndex ?? b.target?.action?.destination?.pageIndex, depth }, ...(b.children ?? []).flatMap((c) => walk(c, depth + 1))];
    });
    if (marks.length) {
      body.appendChild(el(doc, 'h3', '', {}, PANEL.outline));
      const ul = el(doc, 'ul', 'kpdf-nav-outline');
      for (const m of marks) {
        const li = el(doc, 'li');
        li.style.paddingLeft = `${m.depth * 12}px`;
        li.appendChild(item(m.title, () => (Number.isInteger(m.page) ? viewer.goTo(m.page) : false)));
        ul.appendChild(li);
      }
      body.appendChild(ul);
    }
  }

  function fillInfo(body) {
    const now = needDoc();
    const p = now.pages[viewer.page] ?? now.pages[0];
    const mm = (pt) => Math.round((pt * 25.4) / 72);
    const rows = [
      ['파일', now.name],
      ['쪽 수', String(now.pageCount)],
      ['용지', `${mm(p.size.width)} × ${mm(p.size.height)} mm`],
      ['PDF 버전', now.compatibility?.pdfVersion ? String(now.compatibility.pdfVersion) : '-'],
      ['제목', now.metadata?.title || '-'],
      ['작성자', now.metadata?.author || '-'],
      ['주제', now.metadata?.subject || '-'],
      ['암호', now.isEncrypted ? (now.isOwnerUnlocked ? '암호 있음 · 소유자 권한 해제됨' : '암호 있음') : '없음'],
      ['전자서명', now.signatures > 0 ? `${now.signatures}개${now.readOnly ? ' · 읽기 전용' : ''}` : '없음'],
      ['양식', now.compatibility?.formType > 0 ? '있음' : '없음'],
    ];
    const dl = el(doc, 'dl', 'kpdf-info');
    for (const [k, v] of rows) dl.append(el(doc, 'dt', '', {}, k), el(doc, 'dd', '', { 'data-i18n-ignore': '' }, v));
    body.appendChild(dl);
    const actions = el(doc, 'div', 'kpdf-row');
    actions.appendChild(item('문서 정보 편집', () => execute('metadata'), { 'data-action': 'metadata' }));
    if (now.readOnly) actions.appendChild(item('편집 사본 만들기', () => execute('signedCopy'), { 'data-action': 'signedCopy' }));
    body.appendChild(actions);
  }

  async function fillForms(body) {
    const now = needDoc();
    const list = el(doc, 'ul', 'kpdf-form-list');
    for (const p of now.pages) {
      const { widgets } = await call('pageData', { pageIndex: p.index });
      for (const w of widgets) {
        const li = el(doc, 'li');
        const shown = w.fieldType === 2 ? (w.value && w.value !== 'Off' ? '☑' : '☐') : w.value;
        li.appendChild(item(`${w.label || w.name} · ${shown || '-'} (${p.index + 1}쪽)`, () => viewer.goTo(p.index, w.rect ?? undefined), { 'data-field': w.name }));
        list.appendChild(li);
      }
    }
    if (!list.childElementCount) body.appendChild(el(doc, 'p', 'kpdf-empty', {}, PANEL.noForms));
    else body.appendChild(list);
  }

  async function fillLibrary(body) {
    const s = await notes();
    const books = (await s.list()).filter((m) => !m.trashedAt);
    const top = el(doc, 'div', 'kpdf-row');
    top.appendChild(item(PANEL.newNote, () => newNote(), { 'data-do': 'new', 'data-action': 'noteNew' }));
    body.appendChild(top);
    if (!books.length) {
      body.appendChild(el(doc, 'p', 'kpdf-empty', {}, PANEL.noNotes));
      return;
    }
    const list = el(doc, 'ul', 'kpdf-note-list');
    for (const m of books) {
      const li = el(doc, 'li', 'kpdf-row', { 'data-book': m.id });
      const when = new Date(m.updatedAt ?? 0).toLocaleDateString('ko-KR');
      li.append(
        item(`${m.title} · ${m.strokeCount ?? 0}획 · ${when}`, () => openNotebook(m.id), { 'data-do': 'open' }),
        item('이름', () => renameNotebook(m), { 'data-do': 'rename', title: '이름 바꾸기' }),
        item('삭제', () => removeNotebook(m), { 'data-do': 'delete', title: '삭제' }),
      );
      list.appendChild(li);
    }
    body.appendChild(list);
  }

  /**
   * A PDF notebook opens with its stored PDF, whose ink the note layer then shows; a blank-paper
   * notebook opens on empty pages of its paper, ready for the pen.
   */
  async function openNotebook(id) {
    const s = await notes();
    const meta = await s.meta(id);
    let bytes = null;
    if (meta?.kind === 'pdf') bytes = (await s.file(id))?.bytes ?? null;
    else if (meta?.kind === 'note') bytes = noteMode.standIn(await s.load(id));
    if (!bytes) throw new Error(REFUSED.noteGone);
    if (isDirty() && !(await askUnsaved(win, info?.name))) return false;
    const ok = await openBytes(new Uint8Array(bytes), `${meta.title}.pdf`, { book: id });
    if (!ok) return false;
    panels.hide();
    if (meta.kind === 'note') await execute('noteEnter', { on: true });
    return true;
  }

  /** The new-note window: a title, the paper's ruling and size; the note opens ready for the pen. */
  async function newNote(args = {}) {
    const answer = args.template || args.title
      ? { title: args.title, template: args.template, paper: args.paper }
      : await formDialog({
        title: PANEL.newNote,
        className: 'kpdf-newnote',
        okLabel: PANEL.create,
        fill(box) {
          // Left empty, the note is called by the placeholder's name.
          const name = el(doc, 'input', 'kpdf-dialog-input', { type: 'text', name: 'title', 'aria-label': PANEL.noteName, maxlength: '200', placeholder: PANEL.untitled });
          const label = el(doc, 'label', 'kpdf-newnote-field', {}, PANEL.noteName);
          label.appendChild(name);
          const kinds = el(doc, 'fieldset', 'kpdf-templates');
          kinds.appendChild(el(doc, 'legend', '', {}, PANEL.template));
          for (const [key, text] of Object.entries(TEMPLATES)) {
            const option = el(doc, 'label', 'kpdf-template', { 'data-template': key });
            const radio = el(doc, 'input', '', { type: 'radio', name: 'template', value: key });
            if (key === 'plain') radio.checked = true;
            option.append(radio, el(doc, 'span', '', {}, text));
            kinds.appendChild(option);
          }
          const size = el(doc, 'select', 'kpdf-dialog-input', { name: 'paper', 'aria-label': PANEL.paper });
          for (const key of Object.keys(PAPERS)) size.appendChild(el(doc, 'option', '', { value: key }, key));
          const sizeLabel = el(doc, 'label', 'kpdf-newnote-field', {}, PANEL.paper);
          sizeLabel.appendChild(size);
          box.append(label, kinds, sizeLabel);
          return {
            field: name,
            value: () => ({ title: name.value.trim(), template: kinds.querySelector('input:checked')?.value, paper: size.value }),
          };
        },
      });
    if (!answer) return false;
    const meta = await noteMode.createBlank({ title: answer.title || PANEL.untitled, template: answer.template, paper: answer.paper });
    await panels.refresh().catch(() => {});
    return openNotebook(meta.id);
  }

  async function renameNotebook(m) {
    const answer = await ask({ title: PANEL.rename, message: PANEL.renamePrompt, value: m.title });
    const title = answer === null ? '' : String(answer).trim().slice(0, 200);
    if (!title) return false;
    const s = await notes();
    const meta = await s.meta(m.id);
    await s.putMeta({ ...meta, title, updatedAt: Date.now() });
    if (noteMode.notebook?.meta.id === m.id) noteMode.notebook.meta.title = title;
    await panels.refresh();
    return true;
  }

  async function removeNotebook(m) {
    const answer = await formDialog({
      title: PANEL.remove,
      okLabel: TEXT.remove,
      fill(box) {
        const p = el(doc, 'p', 'kpdf-dialog-text', {}, `'${m.title}' ${PANEL.removePrompt}`);
        box.appendChild(p);
        return { field: box, value: () => true };
      },
    });
    if (!answer) return false;
    const s = await notes();
    await s.remove(m.id);
    noteMode.forget?.(m.id);
    await panels.refresh();
    return true;
  }

  /** Asks for the new wording of the text object under `point` and puts it in place. */
  async function editTextAt(pageIndex, point) {
    const { objects } = await call('pageData', { pageIndex });
    const inside = (r) => point.x >= r.origin.x - 2 && point.x <= r.origin.x + r.size.width + 2 && point.y >= r.origin.y - 2 && point.y <= r.origin.y + r.size.height + 2;
    const hit = objects
      .filter((o) => o.type === 'text' && o.text && inside(o.rect))
      .sort((a, b) => a.rect.size.width * a.rect.size.height - b.rect.size.width * b.rect.size.height)[0];
    if (!hit) return false;
    win.getSelection?.()?.removeAllRanges();
    const answer = await ask({ title: TEXT.editTitle, message: TEXT.editPrompt, value: hit.text });
    if (answer === null || answer === hit.text) return false;
    await edit('content', { pageIndex, action: 'replace', objectIndex: hit.objectIndex, expectedText: hit.text, text: answer.replace(/\s*\n\s*/g, ' ') }, LABELS.content, pageIndex);
    return true;
  }

  /** Headers, footers and page numbers on every page: args.value, or the settings asked for. */
  async function editFurniture(args = {}) {
    const now = needDoc();
    let value = args?.value ?? null;
    if (!value) {
      const old = await call('pageFurniture', { pageIndex: 0 });
      const slot = (band, name, fallback = '') => old?.[band]?.[name] ?? fallback;
      const answer = await fieldsDialog(LABELS.furniture, [
        { key: 'hl', label: '머리글 왼쪽', value: slot('header', 'left') },
        { key: 'hc', label: '머리글 가운데', value: slot('header', 'center') },
        { key: 'hr', label: '머리글 오른쪽', value: slot('header', 'right') },
        { key: 'fl', label: '바닥글 왼쪽', value: slot('footer', 'left') },
        { key: 'fc', label: '바닥글 가운데 ({page} 쪽 번호, {pages} 쪽 수, {date} 날짜)', value: slot('footer', 'center', old ? '' : '{page} / {pages}') },
        { key: 'fr', label: '바닥글 오른쪽', value: slot('footer', 'right') },
        { key: 'start', label: '시작 번호', type: 'number', value: String(old?.startNumber ?? 1) },
        { key: 'size', label: '글자 크기(pt)', type: 'number', value: String(old?.fontSize ?? 10) },
        { key: 'margin', label: '여백(mm)', type: 'number', value: String(old?.marginMm ?? 12) },
      ]);
      if (!answer) return false;
      value = {
        startNumber: Number(answer.start),
        fontSize: Number(answer.size),
        marginMm: Number(answer.margin),
        differentFirst: false,
        header: { left: answer.hl, center: answer.hc, right: answer.hr },
        footer: { left: answer.fl, center: answer.fc, right: answer.fr },
      };
    }
    const indices = Array.isArray(args?.pages) ? args.pages : now.pages.map((p) => p.index);
    await edit('setPageFurniture', { indices, value, expectedRevision: now.revision }, LABELS.furniture, viewer.page);
    return true;
  }

  async function editMetadata(args = {}) {
    const now = needDoc();
    let next = ['title', 'author', 'subject'].some((k) => typeof args?.[k] === 'string') ? args : null;
    if (!next) {
      next = await fieldsDialog(PANEL.metadata, [
        { key: 'title', label: '제목', value: now.metadata?.title ?? '' },
        { key: 'author', label: '작성자', value: now.metadata?.author ?? '' },
        { key: 'subject', label: '주제', value: now.metadata?.subject ?? '' },
      ]);
      if (!next) return false;
    }
    await edit('metadata', { title: next.title, author: next.author, subject: next.subject }, LABELS.metadata);
    return true;
  }

  async function encryptDocument(args = {}) {
    needDoc();
    let pair = args?.userPassword && args?.ownerPassword ? args : null;
    if (!pair) {
      pair = await fieldsDialog(LABELS.encrypt, [
        { key: 'userPassword', label: '열기 암호', type: 'password' },
        { key: 'ownerPassword', label: '소유자 암호', type: 'password' },
      ]);
      if (!pair) return false;
    }
    await edit('encrypt', { userPassword: pair.userPassword, ownerPassword: pair.ownerPassword }, LABELS.encrypt);
    return true;
  }

  /** Crops a page to args.rect, or to margins (mm) asked for. */
  async function cropPage(page, args = {}) {
    const now = needDoc();
    const target = Number.isInteger(args?.page) ? args.page : page;
    const p = now.pages[target];
    if (!p) throw new Error('페이지가 존재하지 않습니다.');
    let rect = args?.rect ? toRect(args.rect) : null;
    if (!rect) {
      const answer = await fieldsDialog(PANEL.crop, [{ key: 'mm', label: PANEL.cropPrompt, type: 'number', value: '10' }]);
      if (!answer) return false;
      const m = (Number(answer.mm) * 72) / 25.4;
      if (!(m > 0) || p.size.width - 2 * m < 1 || p.size.height - 2 * m < 1) throw new Error('영역을 페이지 안에 지정해 주세요.');
      rect = { origin: { x: m, y: m }, size: { width: p.size.width - 2 * m, height: p.size.height - 2 * m } };
    }
    await edit('structure', { pageIndex: target, action: 'crop', rect }, LABELS.structure, target);
    return true;
  }

  /** A redacted copy of regions [{page, rect}] or of the selected text, opened in place of the document. */
  async function applyRedaction(args = {}) {
    const now = needDoc();
    let regions = Array.isArray(args?.regions) ? args.regions.map((r) => ({ pageIndex: r.page ?? r.pageIndex, rect: toRect(r.rect) })) : null;
    if (!regions) regions = viewer.selectionRegions?.() ?? [];
    if (!regions.length) throw new Error(REFUSED.redactNothing);
    const bytes = await call('secureRedact', { regions });
    return api.openRedacted(bytes, now.name.replace(/(\.pdf)?$/i, '-redacted.pdf'));
  }

  function zoomTo(value) {
    const z = viewer.setZoom(value);
    zoomBox.textContent = `${Math.round(z * 100)}%`;
    return z;
  }

  /**
   * Zooms so that the page point that was under (clientX, clientY) comes to lie under (toX, toY):
   * two fingers keep what they hold under them.
   */
  function zoomAround(value, anchor) {
    const x = Number(anchor?.clientX);
    const y = Number(anchor?.clientY);
    if (![x, y].every(Number.isFinite)) return zoomTo(value);
    const box = doc.elementFromPoint(x, y)?.closest?.('.kpdf-page') ?? pagesBox.querySelector('.kpdf-page');
    const before = box?.getBoundingClientRect();
    const z = zoomTo(value);
    if (!box || !before?.width || !before?.height) return z;
    const after = box.getBoundingClientRect();
    const toX = Number.isFinite(Number(anchor.toX)) ? Number(anchor.toX) : x;
    const toY = Number.isFinite(Number(anchor.toY)) ? Number(anchor.toY) : y;
    pagesBox.scrollBy({
      left: after.left + ((x - before.left) * after.width) / before.width - toX,
      top: after.top + ((y - before.top) * after.height) / before.height - toY,
      behavior: 'instant',
    });
    return z;
  }

  function setTool(name) {
    viewer.setTool(name);
    objectTool.setActive(name === 'objects');
    for (const [k, b] of Object.entries(toolButtons)) b.setAttribute('aria-pressed', String(k === name));
    const writing = name === 'pen' || name === 'eraser';
    noteButtons[0].setAttribute('aria-pressed', String(writing));
    noteBar.hidden = !writing;
    const pen = notePen;
    for (const [k, b] of Object.entries(noteToolButtons)) {
      if (k === 'undo' || k === 'redo') continue;
      b.setAttribute('aria-pressed', String(name === 'eraser' ? k === 'eraser' : name === 'pen' && k === pen));
    }
  }
  noteBar.addEventListener('click', (event) => {
    const key = event.target.closest?.('button[data-note]')?.dataset.note;
    if (!key) return;
    let job = null;
    // Undo and redo act on the notebook last written on: the PDF's or the one beside it.
    const target = split.open && lastInk === split.book ? split.book : noteMode;
    if (key === 'undo') job = target.undo();
    else if (key === 'redo') job = target.redo();
    else if (key === 'eraser') setTool('eraser');
    else {
      noteMode.setPen(key);
      split.setPen(key);
      notePen = key;
      setTool('pen');
    }
    Promise.resolve(job).catch(report);
  });
  setTool('select');

  bar.addEventListener('click', (event) => {
    const b = event.target.closest?.('button[data-action]');
    if (!b || !bar.contains(b)) return;
    const action = b.dataset.action;
    let job;
    if (action.startsWith('tool-')) job = execute('tool', { tool: action.slice(5) });
    else if (action === 'move-up') job = execute('move', { by: -1 });
    else if (action === 'move-down') job = execute('move', { by: 1 });
    else if (action === 'noteSplit') job = showSplit(!split.open);
    else job = execute(action);
    Promise.resolve(job).catch(report);
  });
  pageNumber.addEventListener('change', () => viewer.goTo(Number(pageNumber.value) - 1));
  // A double click on a line of the page's own text (select tool) edits that text object.
  pagesBox.addEventListener('dblclick', (event) => {
    if (viewer.tool !== 'select' || !info || info.readOnly) return;
    const box = event.target.closest?.('.kpdf-page');
    if (!box || event.target.closest('.kpdf-field, .kpdf-annot')) return;
    const index = Number(box.dataset.page);
    const size = info.pages[index]?.size;
    if (!size) return;
    const b = box.getBoundingClientRect();
    const k = b.width / size.width;
    editTextAt(index, { x: (event.clientX - b.left) / k, y: (event.clientY - b.top) / k }).catch(report);
  });
  searchBox.addEventListener('keydown', (e) => {
    // Enter shows the next hit, Shift+Enter the one before.
    if (e.key === 'Enter' && !e.isComposing) showHits(searchBox.value, { step: e.shiftKey ? -1 : 1 }).catch(report);
  });
  fileInput.addEventListener('change', async () => {
    const file = fileInput.files?.[0];
    fileInput.value = '';
    if (!file) return;
    try {
      if (isDirty()) {
        const answer = await askUnsaved({ doc, t: translate, name: info?.name ?? '' });
        if (answer === 'cancel') return;
        if (answer === 'save' && !(await save())) return;
      }
      await openBytes(new Uint8Array(await file.arrayBuffer()), file.name);
    } catch (e) {
      report(e);
    }
  });
  mergeInput.addEventListener('change', async () => {
    const file = mergeInput.files?.[0];
    mergeInput.value = '';
    if (!file) return;
    execute('merge', { bytes: await file.arrayBuffer() }).catch(report);
  });
  // A picture goes in the middle of the current page, at most half its width and height.
  imageInput.addEventListener('change', async () => {
    const file = imageInput.files?.[0];
    imageInput.value = '';
    if (!file || !info) return;
    try {
      const bytes = await file.arrayBuffer();
      const bitmap = await win.createImageBitmap(new Blob([bytes], { type: file.type }));
      const size = info.pages[viewer.page].size;
      const k = Math.min(size.width / 2 / bitmap.width, size.height / 2 / bitmap.height, 1);
      const w = Math.max(1, bitmap.width * k);
      const h = Math.max(1, bitmap.height * k);
      bitmap.close();
      const rect = { origin: { x: (size.width - w) / 2, y: (size.height - h) / 2 }, size: { width: w, height: h } };
      await execute('image', { bytes, mimeType: file.type, rect });
    } catch (e) {
      report(e);
    }
  });
  root.addEventListener('keydown', (e) => {
    const mod = e.ctrlKey || e.metaKey;
    // Saving works from anywhere in the editor, the Find box included, as the toolbar button does.
    if (mod && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 's' && !e.target?.closest?.('.kpdf-dialog')) {
      e.preventDefault();
      if (info) execute('save').catch(report);
      return;
    }
    if (e.target?.closest?.('input, textarea, .kpdf-dialog')) return;
    if (objectTool.keydown(e)) return;
    let job = null;
    if (mod && !e.shiftKey && e.key.toLowerCase() === 'z') job = execute('undo');
    else if (mod && (e.key.toLowerCase() === 'y' || (e.shiftKey && e.key.toLowerCase() === 'z'))) job = execute('redo');
    else if (mod && e.key.toLowerCase() === 'f') {
      searchBox.focus();
      job = Promise.resolve();
    } else if (!mod && e.key === 'PageDown') job = execute('next');
    else if (!mod && e.key === 'PageUp') job = execute('prev');
    if (!job) return;
    e.preventDefault();
    job.catch(report);
  });
  doc.addEventListener('selectionchange', () => {
    const s = viewer.selection();
    if (s) scope.emit('selectionchange', s);
  });

  // The notebooks of note mode: the host's notes folder, else IndexedDB, else memory.
  let noteStore = null;
  async function notes() {
    if (!noteStore) {
      noteStore = createNoteStore({ notes: win.KovaApp?.notes ?? null, indexedDB: win.indexedDB ?? null, timers: win });
      await noteStore.open();
    }
    return noteStore;
  }
  function noteCapable() {
    let param = null;
    let stored = null;
    try {
      param = new URL(win.location.href).searchParams.get('note');
    } catch {
      // no address to read
    }
    try {
      stored = noteSwitch();
    } catch {
      // storage refused: only the device decides
    }
    const screen = win.screen ?? {};
    return noteModeOffered({
      param,
      stored,
      maxTouchPoints: win.navigator?.maxTouchPoints ?? 0,
      userAgent: win.navigator?.userAgent ?? '',
      shortSide: Math.min(screen.width ?? 0, screen.height ?? 0),
    });
  }

  /**
   * The note switch is the page's own `kova-pdf-note`, the key the suite writes. Earlier builds read
   * it from this editor's prefixed storage: a value found only there moves to the page's key once.
   */
  function noteSwitch() {
    const page = scope?.host?.ownerDocument?.defaultView?.localStorage ?? null;
    const own = win.localStorage;
    let value = page?.getItem(NOTE_SWITCH) ?? null;
    const old = own && own !== page ? own.getItem(NOTE_SWITCH) : null;
    if (old !== null) {
      if (value === null) {
        value = old;
        page?.setItem(NOTE_SWITCH, old);
      }
      if (page) own.removeItem(NOTE_SWITCH);
    }
    return value;
  }

  const capable = noteCapable();
  for (const b of noteButtons) b.hidden = !capable;
  const noteMode = createNoteMode({
    store: notes,
    info: () => info,
    call: (m, a) => call(m, a),
    say,
    download: (blob, name) => download(blob, name),
    onChange: () => viewer.setNotes((i) => noteMode.strokesOf(i), (i) => noteMode.paperMarks(i)),
  });

  let lastInk = null; // the note mode last written on
  const split = createSplitView({
    doc, parent: main, store: notes, say, tool: () => viewer.tool, onInk: () => {
      lastInk = split.book;
    },
  });

  /**
   * The split view on or off for the open PDF: its notebook (made now if it has none) keeps the
   * companion beside it and the mode, so that the PDF opened again comes back the same way.
   */
  async function showSplit(on) {
    needDoc();
    if (!capable) throw new Error(REFUSED.noNotes);
    if (noteMode.notebook?.meta.kind === 'note') throw new Error(REFUSED.splitPdfOnly);
    const nb = await noteMode.bind();
    if (on) {
      await split.show(nb.meta);
      await execute('noteEnter', { on: true });
    } else {
      await split.hide();
    }
    nb.meta.lastMode = on ? 'split' : 'dock';
    (await notes()).schedule(nb);
    root.querySelector('button[data-action="noteSplit"]')?.setAttribute('aria-pressed', String(on));
    return on;
  }
  /** A PDF notebook last used beside its companion (or fixed to that mode) opens that way again. */
  function restoreMode(meta) {
    const mode = meta?.openMode === 'split' || meta?.openMode === 'dock' ? meta.openMode : meta?.lastMode;
    if (meta?.kind === 'pdf' && meta.companion && mode === 'split') return showSplit(true).then(() => meta);
    return meta;
  }

  // ---- the adapter -------------------------------------------------------------------------
  const api = {
    noteMode,
    async step(which) {
      const before = needDoc();
      const next = await call(which, {});
      if (capable) noteMode.pdfChanged({ method: which, before, after: next });
      apply(next, { rebuild: true });
      return next;
    },
    notes,
    call,
    edit,
    get info() {
      return info;
    },
    get page() {
      return viewer.page;
    },
    get busy() {
      return busy > 0;
    },
    goTo: (i) => viewer.goTo(i),
    runSearch,
    showHits,
    pagePng,
    recognizePage,
    addOcrLayer,
    openRedacted(bytes, name) {
      return openBytes(bytes, name).then((ok) => {
        if (ok) {
          redacted = true;
          apply(info); // tells the host about the unsaved copy
        }
        return ok;
      });
    },
    apply,
  };

  // Markdown and json-md: the pages' text runs grouped into lines and paragraphs by the kit.
  const markdown = markdownConverter(
    async () => {
      const now = needDoc();
      // One session: every page is read from the same revision, or the export stops and says so.
      const token = await call('markdownBegin');
      return {
        count: now.pageCount,
        name: now.name.replace(/\.pdf$/i, ''),
        product: 'pdf',
        dispose: () => call('markdownEnd', { token }).catch(() => {}),
        async page(index) {
          const p = now.pages[index];
          const pd = await call('markdownPageData', { pageIndex: index, token });
          const runs = pd.runs.map((r, i) => ({
            text: r.text,
            bbox: { x: r.rect.origin.x, y: r.rect.origin.y, w: r.rect.size.width, h: r.rect.size.height },
            fontSize: r.fontSize ?? undefined,
            sourceIndex: i,
          }));
          return { width: p.size.width, height: p.size.height, blocks: textLines(runs) };
        },
      };
    },
    { product: 'pdf' },
  );

  async function read(args = {}) {
    const now = needDoc();
    const limit = Number.isInteger(args.limit) && args.limit >= 0 ? args.limit : READ_LIMIT;
    let pages = Array.isArray(args.pages) ? args.pages : Number.isInteger(args.page) ? [args.page] : now.pages.map((p) => p.index);
    pages = pages.filter((p) => Number.isInteger(p) && p >= 0 && p < now.pageCount);
    let budget = limit;
    let truncated = false;
    const out = [];
    for (const index of pages) {
      const p = now.pages[index];
      const row = { page: index, width: p.size.width, height: p.size.height, rotation: p.rotation, text: null, chars: 0 };
      if (budget <= 0) {
        row.skipped = true;
        truncated = true;
        out.push(row);
        continue;
      }
      try {
        const [text] = await call('pageTexts', { indices: [index], limit: Number.MAX_SAFE_INTEGER });
        row.chars = text.length;
        if (text.length > budget) {
          row.text = text.slice(0, budget);
          row.truncated = true;
          truncated = true;
          budget = 0;
        } else {
          row.text = text;
          budget -= text.length;
        }
      } catch {
        row.error = TEXT.noText;
      }
      out.push(row);
    }
    const outline = [];
    const walk = (list, depth) => {
      for (const b of list ?? []) {
        outline.push({ title: b.title ?? '', page: b.target?.destination?.pageIndex ?? null, depth });
        walk(b.children, depth + 1);
      }
    };
    walk(now.bookmarks, 0);
    return {
      name: now.name,
      revision: now.revision,
      dirty: isDirty(),
      pageCount: now.pageCount,
      currentPage: viewer.page,
      metadata: { title: now.metadata?.title ?? null, author: now.metadata?.author ?? null, subject: now.metadata?.subject ?? null },
      outline,
      pages: out,
      truncated,
    };
  }

  scope.onDispose?.(() => {
    disposed = true;
    viewer.dispose();
    client?.destroy(CANCELLED);
    root.remove();
  });

  return {
    ready,
    formats: FORMATS,
    get native() {
      return api;
    },
    async open(bytes, name) {
      const ok = await openBytes(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), name || '문서.pdf');
      if (!ok) throw new Error(TEXT.passwordCancelled);
      return { ok: true, pageCount: info.pageCount };
    },
    newDocument,
    async export(format) {
      const fmt = format ?? 'pdf';
      needDoc();
      if (fmt === 'pdf') return new Blob([await call('save')], { type: 'application/pdf' });
      if (fmt === 'txt') return new Blob([await call('text', {})], { type: 'text/plain;charset=utf-8' });
      if (fmt === 'png') return (await pagePng(viewer.page)).blob;
      if (fmt === 'md' || fmt === 'json-md') return markdown.export(fmt);
      throw new Error(`${TEXT.exportRefused}${fmt}`);
    },
    info() {
      return {
        product: 'pdf',
        name: info?.name ?? null,
        dirty: isDirty(),
        readOnly: !!info?.readOnly,
        revision: info?.revision ?? 0,
        pageCount: info?.pageCount ?? 0,
        page: viewer.page,
        hasDocument: !!info,
        canUndo: !!info?.canUndo,
        canRedo: !!info?.canRedo,
        encrypted: !!info?.isEncrypted,
        signatures: info?.signatures ?? 0,
        metadata: { title: info?.metadata?.title ?? null, author: info?.metadata?.author ?? null, subject: info?.metadata?.subject ?? null },
      };
    },
    read,
    selection: () => viewer.selection(),
    isDirty,
    async acknowledgeSaved(savedInfo) {
      if (!info || savedInfo?.nativeRevision !== info.revision) return false;
      apply(await call('saved'));
      redacted = false;
      return true;
    },
    async reveal(target = {}) {
      needDoc();
      // Tools hand out {x, y, width, height}; the viewer works in the engine's {origin, size}.
      return viewer.goTo(Number(target.page), target.rect == null ? undefined : toRect(target.rect));
    },
    async capture(args = {}) {
      const now = needDoc();
      const page = Number.isInteger(args.page) ? args.page : viewer.page;
      if (page < 0 || page >= now.pageCount) throw err(`page 는 0 부터 ${now.pageCount - 1} 사이의 정수여야 합니다(0 부터 셈).`, -32602);
      const maxSize = Math.min(2048, Number.isInteger(args.maxSize) && args.maxSize > 0 ? args.maxSize : 2048);
      const out = await pagePng(page, Number(args.scale) > 0 ? Number(args.scale) : 2, maxSize);
      return { mime: 'image/png', page, width: out.width, height: out.height, base64: base64(new Uint8Array(await out.blob.arrayBuffer())) };
    },
    focus: () => pagesBox.focus(),
    print,
    execute,
    undo: () => undoRedo('undo'),
    redo: () => undoRedo('redo'),
    setReadOnly(on) {
      root.toggleAttribute('data-locked', !!on);
      return true;
    },
    tools: makeTools(api),
    dispose() {
      if (disposed) return;
      disposed = true;
      viewer.dispose();
      client?.destroy(CANCELLED);
      root.remove();
    },
  };
}
