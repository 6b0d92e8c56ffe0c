// The editor page: ribbon, title bar, document canvas with page sheets, status bar, notices and
// dialogs. Typing goes through the browser's editing inside one paragraph at a time; everything
// that changes structure (new paragraphs, joins, pastes) is done on the model and re-rendered.
import * as layout from '../layout/index.js';
import * as ops from '../ops/index.js';
import { findParagraph, newId, paragraphText, replaceAt, replaceParagraphText } from '../host/model.js';
import { PT, renderBlock as ownRenderBlock } from './render.js';
import { describeSaveReason } from '../../../../engines/writer/js/save-texts.js';
import { createCommands } from './commands.js';
import { layoutSession } from './layout-consent.js';
import { create as iconOf } from '../../../kit/icons/icons.js';

const TABS = [
  { id: 'home', label: '홈' },
  { id: 'insert', label: '삽입' },
  { id: 'layout', label: '레이아웃' },
  { id: 'review', label: '검토' },
  { id: 'view', label: '보기' },
];
// Ribbon groups in the shared ribbon markup: [action, label, key hint, icon]. `prio` orders the
// folding when the window is narrow (lowest first; "keep" never folds).
const GROUPS = {
  home: [
    { name: '저장', icon: 'save', prio: 'keep', items: [['save', '저장', 'Ctrl+S', 'save'], ['save-as', '다른 이름으로 저장', 'Ctrl+Shift+S', 'save-as'], ['print', '인쇄', 'Ctrl+P', 'print']] },
    { name: '실행 취소', icon: 'undo', prio: 'keep', items: [['undo', '실행 취소', 'Ctrl+Z', 'undo'], ['redo', '다시 실행', 'Ctrl+Y', 'redo']] },
    {
      name: '글꼴',
      icon: 'bold',
      prio: 3,
      items: [['bold', '굵게', 'Ctrl+B', 'bold'], ['italic', '기울임꼴', 'Ctrl+I', 'italic'], ['underline', '밑줄', 'Ctrl+U', 'underline'], ['strike', '취소선', '', 'strikethrough'], ['font-dialog', '글꼴 설정', '', 'font'], ['font-grow', '글자 크게', '', 'font-size-up'], ['font-shrink', '글자 작게', '', 'font-size-down'], ['font-color', '글자 색', '', 'text-color'], ['highlight', '형광펜', '', 'highlight']],
    },
    {
      name: '단락',
      icon: 'align-left',
      prio: 2,
      items: [['align-left', '왼쪽 맞춤', 'Ctrl+L', 'align-left'], ['align-center', '가운데 맞춤', 'Ctrl+E', 'align-center'], ['align-right', '오른쪽 맞춤', 'Ctrl+R', 'align-right'], ['align-justify', '양쪽 맞춤', 'Ctrl+J', 'align-justify'], ['list-bullet', '글머리 기호', '', 'list-bullet'], ['list-number', '번호 매기기', '', 'list-number'], ['indent-less', '내어쓰기', '', 'outdent'], ['indent-more', '들여쓰기', '', 'indent'], ['paragraph-dialog', '단락 설정', '', 'line-spacing']],
    },
    { name: '스타일', icon: 'styles', prio: 1, items: [['style-normal', '본문', '', 'paragraph'], ['heading-1', '제목 1', '', 'heading-1'], ['heading-2', '제목 2', '', 'heading-2'], ['heading-3', '제목 3', '', 'heading-3'], ['style-dialog', '스타일', '', 'styles']] },
    { name: '편집', icon: 'find-replace', prio: 0, items: [['find', '찾기', 'Ctrl+F', 'search'], ['replace', '바꾸기', 'Ctrl+H', 'find-replace']] },
  ],
  insert: [
    { name: '단락', icon: 'paragraph', prio: 'keep', items: [['insert-paragraph', '단락 추가', '', 'paragraph'], ['page-break', '쪽 나누기', 'Ctrl+Enter', 'page-break']] },
    { name: '표', icon: 'table', prio: 2, items: [['insert-table', '표 삽입', '', 'table'], ['row-above', '위에 행 삽입', '', 'insert-row'], ['row-below', '아래에 행 삽입', '', 'insert-row'], ['row-delete', '행 삭제', '', 'delete-row'], ['column-left', '왼쪽에 열 삽입', '', 'insert-column'], ['column-right', '오른쪽에 열 삽입', '', 'insert-column'], ['column-delete', '열 삭제', '', 'delete-column'], ['cell-merge', '오른쪽 셀과 병합', '', 'merge'], ['cell-split', '셀 분할', '', 'unmerge'], ['cell-format', '셀 서식', '', 'borders'], ['table-delete', '표 삭제', '', 'trash']] },
    { name: '링크', icon: 'link', prio: 1, items: [['insert-link', '링크', 'Ctrl+K', 'link']] },
  ],
  layout: [{ name: '쪽 설정', icon: 'margins', prio: 'keep', items: [['page-setup', '쪽 설정', '', 'margins']] }],
  review: [
    { name: '메모', icon: 'comment', prio: 1, items: [['comment-add', '새 메모', '', 'comment-plus'], ['comments-pane', '메모 창', '', 'comment']] },
    { name: '변경 내용', icon: 'track-changes', prio: 'keep', items: [['track-changes', '변경 내용 추적', '', 'track-changes'], ['accept-change', '변경 적용', '', 'accept'], ['reject-change', '변경 거부', '', 'reject'], ['accept-all', '모두 적용', '', 'accept'], ['reject-all', '모두 거부', '', 'reject'], ['changes-pane', '변경 내용 창', '', 'sidebar']] },
  ],
  view: [
    { name: '탐색', icon: 'sidebar', prio: 1, items: [['nav-pane', '탐색 창', '', 'sidebar']] },
    { name: '확대/축소', icon: 'zoom-in', prio: 0, items: [['zoom-in', '확대', '', 'zoom-in'], ['zoom-out', '축소', '', 'zoom-out']] },
    { name: '단축키', icon: 'keyboard', prio: 0, items: [['shortcuts', '단축키 방식', '', 'keyboard']] },
  ],
};

function el(doc, tag, cls, text) {
  const e = doc.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

/** Strips source identities from a copied block so the engine treats it as new. */
function fresh(value) {
  if (Array.isArray(value)) return value.map(fresh);
  if (!value || typeof value !== 'object') return value;
  const out = {};
  for (const [k, v] of Object.entries(value)) if (k !== 'sid' && k !== 'tn') out[k] = fresh(v);
  return out;
}

/**
 * ctx: { doc, win, scope, writer: {api, internal}, onCommand(id) }.
 */
export function createView({ doc, win, scope, writer, onCommand, loadSession = null }) {
  const { internal } = writer;
  const st = internal.st;
  const root = scope.body;
  const app = el(doc, 'div', 'kw-app');
  app.setAttribute('data-kova-writer', '');

  // The title bar and the ribbon use the shared ribbon markup (sro- classes), so the kit's fit
  // and title centring work on them; the kw- classes stay for the page and the shell.
  const titlebar = el(doc, 'header', 'titlebar kw-titlebar sro-titletabs');
  const fileButton = el(doc, 'button', 'kw-file-button sro-tab sro-tab-file', '파일');
  fileButton.type = 'button';
  const titleMid = el(doc, 'div', 'sro-titlemid');
  const docName = el(doc, 'span', 'sro-docname');
  const titleText = el(doc, 'span', 'kw-title sro-docname-base');
  titleText.setAttribute('data-i18n-ignore', '');
  const saveState = el(doc, 'span', 'kw-savestate sro-docstate');
  docName.append(titleText, saveState);
  titleMid.appendChild(docName);
  const titleAi = el(doc, 'span', 'kw-title-ai');
  titlebar.append(fileButton, el(doc, 'span', 'sro-divider'), titleMid, titleAi);
  const icon = (name) => {
    try {
      return iconOf(name, 'writer', 'kw-icon', doc);
    } catch {
      return null;
    }
  };

  const ribbon = el(doc, 'nav', 'kw-ribbon');
  ribbon.setAttribute('role', 'toolbar');
  const tabRow = el(doc, 'div', 'kw-tabs');
  const groups = el(doc, 'div', 'kw-groups sro-ribbon');
  ribbon.append(tabRow, groups);
  const panels = {};
  for (const tab of TABS) {
    const t = el(doc, 'button', 'kw-tab', tab.label);
    t.type = 'button';
    t.setAttribute('data-tab', tab.id);
    tabRow.appendChild(t);
    const panel = el(doc, 'div', 'kw-panel');
    panel.setAttribute('data-panel', tab.id);
    panel.hidden = tab.id !== 'home';
    for (const g of GROUPS[tab.id]) {
      const group = el(doc, 'div', 'sro-group');
      group.setAttribute('role', 'group');
      group.setAttribute('aria-label', g.name);
      group.setAttribute('data-sro-name', g.name);
      group.setAttribute('data-sro-icon', g.icon);
      group.setAttribute('data-sro-prio', String(g.prio));
      for (const [action, label, key, iconName] of g.items) {
        const b = el(doc, 'button', 'kw-btn sro-ctl');
        b.type = 'button';
        b.setAttribute('data-action', action);
        b.setAttribute('aria-label', label);
        if (key) b.title = `${label} (${key})`;
        b.setAttribute('data-label', label);
        const glyph = icon(iconName);
        if (glyph) b.appendChild(glyph);
        b.appendChild(el(doc, 'span', 'sro-label', label));
        group.appendChild(b);
      }
      group.appendChild(el(doc, 'span', 'sro-group-label', g.name));
      panel.appendChild(group);
    }
    groups.appendChild(panel);
    panels[tab.id] = panel;
  }
  const aiGroup = el(doc, 'div', 'kw-ai-group sro-group');
  aiGroup.setAttribute('data-sro-name', 'AI');
  aiGroup.setAttribute('data-sro-prio', 'keep');
  groups.appendChild(aiGroup);

  const banner = el(doc, 'div', 'kw-banner');
  banner.hidden = true;
  const findBar = el(doc, 'div', 'kw-findbar');
  findBar.hidden = true;
  const findInput = el(doc, 'input', 'kw-find-input');
  findInput.type = 'search';
  findInput.placeholder = '찾을 내용';
  const findCount = el(doc, 'span', 'kw-find-count');
  const replaceInput = el(doc, 'input', 'kw-replace-input');
  replaceInput.type = 'text';
  replaceInput.placeholder = '바꿀 내용';
  replaceInput.hidden = true;
  const replaceAll = el(doc, 'button', 'kw-btn kw-replace-all', '모두 바꾸기');
  replaceAll.type = 'button';
  replaceAll.hidden = true;
  findBar.append(findInput, findCount, replaceInput, replaceAll);

  const main = el(doc, 'div', 'kw-main');
  const scroller = el(doc, 'div', 'kw-scroller');
  const canvas = el(doc, 'div', 'kw-canvas');
  canvas.setAttribute('role', 'document');
  // Document content is never translated.
  canvas.setAttribute('data-i18n-ignore', '');
  canvas.spellcheck = false;
  const highlightLayer = el(doc, 'div', 'kw-highlights');
  scroller.append(canvas, highlightLayer);
  const pane = el(doc, 'aside', 'kw-pane');
  pane.hidden = true;
  main.append(scroller, pane);

  const status = el(doc, 'footer', 'kw-status');
  const engineStatus = el(doc, 'span', 'kw-engine');
  const pageStatus = el(doc, 'span', 'kw-pages');
  const planStatus = el(doc, 'span', 'kw-plan');
  const recoveryStatus = el(doc, 'span', 'kw-recovery');
  status.append(engineStatus, pageStatus, planStatus, recoveryStatus);

  const toasts = el(doc, 'div', 'kw-toasts');
  toasts.setAttribute('role', 'status');
  const fileScreen = el(doc, 'div', 'kw-filescreen');
  fileScreen.hidden = true;

  app.append(titlebar, ribbon, banner, findBar, main, status, toasts, fileScreen);
  root.appendChild(app);

  let editable = true;
  let composing = false;
  let titleShown = null;
  let stateShown = null;
  let recoveryShown = null;
  let pageShown = null;
  let zoom = 1;
  let layoutEpoch = 0;
  let searchHits = [];

  // Zoom scales the laid-out pages as a picture: the pages keep the line and page breaks measured at
  // full size (a CSS zoom would lay the text out again at the zoomed font size, so a page's content
  // would no longer fit where it was measured). Margins give the scroller the scaled extent.
  function fitZoom() {
    canvas.dataset.zoom = String(zoom);
    if (zoom === 1) {
      canvas.style.transform = canvas.style.transformOrigin = canvas.style.width = '';
      canvas.style.marginRight = canvas.style.marginBottom = '';
      return;
    }
    const pageWidth = Math.max(0, ...[...canvas.children].map((c) => c.offsetWidth || 0));
    const width = Math.max(scroller.clientWidth / zoom, pageWidth + 32);
    canvas.style.transformOrigin = '0 0';
    canvas.style.transform = `scale(${zoom})`;
    canvas.style.width = `${width}px`;
    canvas.style.marginRight = `${width * (zoom - 1)}px`;
    canvas.style.marginBottom = `${canvas.offsetHeight * (zoom - 1)}px`;
  }
  if (typeof ResizeObserver === 'function') {
    const watch = new ResizeObserver(() => zoom !== 1 && fitZoom());
    watch.observe(canvas);
    watch.observe(scroller);
  }

  // --- rendering ------------------------------------------------------------------------------
  // The layout module's renderer when it is there and works; our own otherwise.
  let layoutRenderer = typeof layout.renderBlock === 'function';
  function renderBlock(block, model) {
    if (layoutRenderer) {
      try {
        const out = layout.renderBlock(doc, block, model);
        if (out && out.nodeType === 1) return out;
      } catch {
        layoutRenderer = false;
      }
      layoutRenderer = false;
    }
    return ownRenderBlock(doc, block, model);
  }

  // The paginator lays the model out on page sheets straight in the canvas. `laid` is the model of
  // the layout on screen: after an edit the paginator patches or resumes from it instead of laying
  // the whole document out again, and finishes what a 12 ms slice left in the background.
  let laid = null;
  let layoutInfo = null;
  let cancelContinuation = null;
  let lastKeyAt = -Infinity;

  function shown(info) {
    layoutInfo = info;
    layoutEpoch++;
    showPageSoon();
  }

  // The status bar names the page in view (the one across the scroller's middle) and the count.
  function pageInView() {
    const sheets = canvas.querySelectorAll(':scope > .page-sheet');
    if (!sheets.length) return 1;
    const box = scroller.getBoundingClientRect();
    const middle = box.top + box.height / 2;
    let lo = 0;
    let hi = sheets.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (sheets[mid].getBoundingClientRect().bottom < middle) lo = mid + 1;
      else hi = mid;
    }
    return Number(sheets[lo].dataset.page) || lo + 1;
  }
  // The label is translated as it is written: set inside a frame callback, the translation runtime's
  // own pass would come a frame later, and a picture of the window (or a screen reader) takes the
  // Korean source in between.
  function showPage() {
    if (opening) return;
    const total = layoutInfo?.pages || 1;
    const text = `${Math.min(pageInView(), total)} / ${total}쪽`;
    if (pageShown === text) return;
    pageStatus.textContent = pageShown = text;
    win.KovaI18n?.apply?.(pageStatus);
  }
  // Once per frame, where the browser lays the pages out for painting anyway (read at once after each
  // key it would lay out every sheet a second time).
  let pageFrame = 0;
  function showPageSoon() {
    if (pageFrame) return;
    pageFrame = win.requestAnimationFrame(() => {
      pageFrame = 0;
      showPage();
    });
  }
  scroller.addEventListener('scroll', showPageSoon, { passive: true });

  // Background layout that replaced the page holding the caret leaves the caret between pages:
  // it goes back where the model has it.
  function keepCaret() {
    if (doc.activeElement !== canvas || readSelection() || !st.selection) return;
    applySelection(st.selection);
  }

  function continueLayout(info) {
    cancelContinuation?.();
    cancelContinuation = null;
    if (!info?.pending) return;
    cancelContinuation = layout.scheduleContinuation(canvas, {
      getModel: () => laid,
      lastKeyAt: () => lastKeyAt,
      composing: () => composing,
      onInfo: (next) => {
        shown(next);
        keepCaret();
        if (!next.pending) cancelContinuation = null;
        if (searchHits.length) highlightSearch(searchHits, { scroll: false });
      },
    });
  }

  // New font faces change every measurement: the pages are laid out again in place.
  function relayout() {
    if (!laid || !st.model) return;
    const selection = readSelection() ?? st.selection;
    layout.forgetLayout(canvas);
    render(st.model, { selection });
  }
  let fontTimer = 0;
  doc.fonts?.addEventListener?.('loadingdone', () => {
    clearTimeout(fontTimer);
    fontTimer = setTimeout(function again() {
      if (composing) return (fontTimer = setTimeout(again, 200));
      fontTimer = 0;
      relayout();
    }, 100);
  });

  // A document just opened is laid out in steps that yield to the page, its first page shown as
  // soon as it is complete; any edit or other layout in the meantime replaces that run.
  let opening = null;
  function cancelOpening() {
    opening?.abort();
    opening = null;
  }
  function openLayout(model, keep) {
    const ctl = new AbortController();
    opening = ctl;
    layout.forgetLayout(canvas);
    canvas.textContent = '';
    laid = null;
    layoutInfo = null;
    const session = layoutSession({
      signal: ctl.signal,
      progress: (text) => {
        if (opening !== ctl) return;
        pageStatus.textContent = pageShown = text;
        win.KovaI18n?.apply?.(pageStatus);
      },
      name: () => st.name,
      makeSession: loadSession,
    });
    const onFirstPage = (sheet) => {
      if (opening !== ctl || sheet.isConnected) return;
      canvas.appendChild(sheet);
      if (keep) applySelection(keep);
    };
    layout.paginateAsync(canvas, model, null, session, { onFirstPage }).finally(() => session.dispose()).then((info) => {
      if (opening !== ctl) return;
      opening = null;
      laid = model;
      shown(info);
      if (st.model !== model) return render(st.model, { selection: st.selection });
      continueLayout(info);
      if (searchHits.length) highlightSearch(searchHits, { scroll: false });
      // A caret the user placed on a page shown while the rest was being laid out stays there.
      if (keep && !readSelection()) applySelection(keep);
      commands?.refreshPane();
    }, (e) => {
      if (opening !== ctl) return;
      opening = null;
      toast(e?.message ?? String(e), { error: true });
      render(st.model, { selection: st.selection });
    });
  }

  // Written only when it changes: the attribute restyles every page below the canvas, even when set
  // to the value it had.
  function setEditable() {
    const value = editable && !internal.readOnly() ? 'true' : 'false';
    if (canvas.contentEditable !== value) canvas.contentEditable = value;
  }

  function render(model, { selection, fresh = false } = {}) {
    // The same model laid out again: the caret on the page is the user's latest (the model's copy
    // waits for the selection event).
    const keep = selection ?? (model === laid ? readSelection() : null) ?? st.selection;
    // Whether typing is being tracked shows on its button.
    ribbon.querySelector('[data-action="track-changes"]')?.setAttribute('aria-pressed', String(!!model?.trackChanges));
    cancelContinuation?.();
    cancelContinuation = null;
    cancelOpening();
    if (!model) {
      layout.forgetLayout(canvas);
      laid = null;
      canvas.textContent = '';
      return;
    }
    setEditable();
    if (fresh) return openLayout(model, keep);
    let info;
    if (!laid) {
      layout.forgetLayout(canvas);
      info = layout.paginate(canvas, model, null, {});
    } else {
      info = layout.repaginate(canvas, laid, model, null);
    }
    laid = model;
    shown(info);
    continueLayout(info);
    setEditable();
    if (searchHits.length) highlightSearch(searchHits, { scroll: false });
    if (keep) applySelection(keep);
    commands?.refreshPane();
  }

  const cssId = (id) => (win.CSS?.escape ? win.CSS.escape(String(id)) : String(id).replace(/["\\]/g, '\\$&'));
  /** Every element that shows part of a paragraph, in document order (page headers excluded). */
  function paragraphEls(id) {
    // The layout's own record, when it has one: searching every page costs more than a key's layout.
    const known = layout.elementsOf?.(canvas, id);
    if (known) return known.filter((e) => e.matches('p.kova-para'));
    return [...canvas.querySelectorAll(`.page-content p.kova-para[data-block-id="${cssId(id)}"], .kova-unpaged p.kova-para[data-block-id="${cssId(id)}"]`)];
  }
  function paragraphEl(id) {
    return paragraphEls(id)[0] ?? null;
  }
  /** The fragment showing a paragraph offset: start ≤ offset < end, else the last one. */
  function fragmentAt(id, offset) {
    const list = paragraphEls(id);
    for (const el of list) {
      const s = Number(el.dataset.startOffset ?? 0);
      const e = Number(el.dataset.endOffset ?? Infinity);
      if (s <= offset && offset < e) return el;
    }
    return list[list.length - 1] ?? null;
  }

  function rerenderParagraph() {
    render(st.model);
  }

  // --- selection ------------------------------------------------------------------------------
  function offsetInParagraph(p, node, off) {
    const range = doc.createRange();
    range.setStart(p, 0);
    try {
      range.setEnd(node, off);
    } catch {
      return 0;
    }
    // Count units: text of text runs, one per object run.
    let count = 0;
    const walker = doc.createTreeWalker(p, 5 /* element | text */);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (!range.intersectsNode(n)) continue;
      if (n.nodeType === 1 && n.classList?.contains('kova-obj')) {
        const r2 = doc.createRange();
        r2.selectNode(n);
        if (range.compareBoundaryPoints(2 /* END_TO_END */, r2) >= 0) count += Number(n.getAttribute('data-length') || 1);
        continue;
      }
      if (n.nodeType === 3 && !n.parentElement?.closest('.kova-obj, .kova-list-marker')) {
        if (n === node) count += off;
        else if (range.comparePoint(n, n.length) <= 0 || range.comparePoint(n, n.length) === 0) count += n.length;
      }
    }
    return count;
  }

  function pointOf(node, off) {
    const host = node?.nodeType === 1 ? node : node?.parentElement;
    const p = host?.closest?.('p.kova-para');
    if (!p || !canvas.contains(p) || !p.closest('.page-content, .kova-unpaged')) return null;
    // A fragment counts from its own first character.
    return { id: p.getAttribute('data-block-id'), offset: Number(p.dataset.startOffset ?? 0) + offsetInParagraph(p, node, off) };
  }

  function readSelection() {
    const sel = doc.getSelection?.() ?? win.getSelection?.();
    if (!sel || !sel.rangeCount) return null;
    const r = sel.getRangeAt(0);
    const start = pointOf(r.startContainer, r.startOffset);
    const end = pointOf(r.endContainer, r.endOffset);
    if (!start || !end) return null;
    return { start, end };
  }

  function domPoint(id, offset) {
    const p = fragmentAt(id, offset);
    if (!p) return null;
    let last = null;
    for (const span of p.querySelectorAll('span.kova-run, span.kova-obj')) {
      const at = Number(span.getAttribute('data-offset'));
      const len = Number(span.getAttribute('data-length'));
      if (span.classList.contains('kova-run')) {
        const t = span.firstChild;
        if (offset >= at && offset <= at + len) {
          if (t && t.nodeType === 3) return [t, Math.min(offset - at, t.length)];
          return [span, 0];
        }
        last = t && t.nodeType === 3 ? [t, t.length] : [span, 0];
      } else if (offset <= at) {
        return [p, [...p.childNodes].indexOf(span)];
      }
    }
    return last ?? [p, 0];
  }

  function applySelection(selection, { scroll = false } = {}) {
    if (!selection) return;
    const a = domPoint(selection.start.id, selection.start.offset);
    const b = domPoint(selection.end.id, selection.end.offset);
    if (!a || !b) return;
    const sel = doc.getSelection?.() ?? win.getSelection?.();
    if (!sel) return;
    // Already there (the browser's own caret after a key): setting it again costs the browser a
    // selection update per key.
    const now = sel.rangeCount ? sel.getRangeAt(0) : null;
    const there = now && now.startContainer === a[0] && now.startOffset === a[1] && now.endContainer === b[0] && now.endOffset === b[1];
    if (!there) {
      try {
        const range = doc.createRange();
        range.setStart(a[0], a[1]);
        range.setEnd(b[0], b[1]);
        sel.removeAllRanges();
        sel.addRange(range);
      } catch {
        return;
      }
    }
    if (scroll) fragmentAt(selection.start.id, selection.start.offset)?.scrollIntoView?.({ block: 'center' });
  }

  // --- editing through the DOM -----------------------------------------------------------------
  // Elements the renderer adds that are not document text: list labels, paragraph marks, fillers.
  const decoration = (n) => n.classList.contains('kova-list-marker') || n.classList.contains('kova-mark') || n.hasAttribute('data-filler');

  // The run texts of a paragraph as the browser left them, read across its fragments. `p` (the
  // fragment typed in) always counts; another element counts only where it shows other offsets
  // (a repeated table header row shows the same ones again).
  function fragmentsOf(p, block) {
    const range = (el) => [Number(el.dataset.startOffset ?? 0), Number(el.dataset.endOffset ?? Infinity)];
    const kept = [p];
    for (const el of paragraphEls(block.id)) {
      if (el === p) continue;
      const [a, b] = range(el);
      if (kept.every((k) => { const [c, d] = range(k); return b <= c || a >= d; })) kept.push(el);
    }
    return kept.sort((x, y) => range(x)[0] - range(y)[0]);
  }

  function readRuns(p, block) {
    const texts = new Map();
    let lastText = null;
    let prefix = '';
    for (const node of fragmentsOf(p, block).flatMap((f) => [...f.childNodes])) {
      if (node.nodeType === 1 && node.classList.contains('kova-run')) {
        const i = Number(node.getAttribute('data-run'));
        texts.set(i, (texts.get(i) ?? '') + prefix + node.textContent);
        prefix = '';
        lastText = i;
      } else if (node.nodeType === 1 && node.classList.contains('kova-obj')) {
        continue;
      } else if (node.nodeType === 1 && decoration(node)) {
        continue;
      } else {
        const text = node.textContent ?? '';
        if (lastText !== null) texts.set(lastText, texts.get(lastText) + text);
        else prefix += text;
      }
    }
    const runs = block.runs ?? [];
    let out = runs.map((r, i) => (r.type === 'text' ? (texts.has(i) ? (texts.get(i) === r.text ? r : { ...r, text: texts.get(i) }) : r.text ? { ...r, text: '' } : r) : r));
    if (prefix) {
      const first = out.findIndex((r) => r.type === 'text');
      if (first >= 0) out[first] = { ...out[first], text: prefix + out[first].text };
      else out = [{ type: 'text', text: prefix, marks: {} }, ...out];
    }
    return out;
  }

  function onInput() {
    if (composing || !st.model) return;
    const sel = readSelection();
    const host = (doc.getSelection?.() ?? win.getSelection?.())?.anchorNode;
    const p = (host?.nodeType === 1 ? host : host?.parentElement)?.closest?.('p.kova-para');
    if (!p) return render(st.model);
    const id = p.getAttribute('data-block-id');
    const found = findParagraph(st.model, id);
    if (!found) return render(st.model);
    const runs = readRuns(p, found.block);
    const same = runs.length === found.block.runs.length && runs.every((r, i) => r === found.block.runs[i]);
    if (same) return;
    let next = replaceAt(st.model, found.path, { ...found.block, runs });
    let caret = sel;
    if (st.model.trackChanges && typeof ops.trackDOMChange === 'function') {
      // With change tracking on, the difference becomes a tracked insertion or deletion.
      try {
        const out = ops.trackDOMChange(st.model, id, runs);
        next = out.model;
        caret = out.selection ?? sel;
      } catch (e) {
        toast(e.message, { error: true });
        render(st.model);
        return;
      }
    }
    try {
      internal.commit(next, caret ?? st.selection, { group: 'typing' });
    } catch (e) {
      toast(e.message, { error: true });
      render(st.model);
      return;
    }
    rerenderParagraph(id);
    if (caret) applySelection(caret);
  }

  function selectionInfo() {
    const sel = readSelection();
    if (!sel) return null;
    return sel;
  }

  /** Deletes a selection that spans paragraphs of one block list; returns the caret point. */
  function deleteRange(model, sel) {
    const a = findParagraph(model, sel.start.id);
    const b = findParagraph(model, sel.end.id);
    if (!a || !b) return null;
    if (a.block.id === b.block.id) {
      const from = Math.min(sel.start.offset, sel.end.offset);
      const to = Math.max(sel.start.offset, sel.end.offset);
      const block = replaceParagraphText(a.block, from, to, '');
      return { model: replaceAt(model, a.path, block), at: { id: a.block.id, offset: from } };
    }
    if (typeof ops.replaceSelection === 'function') {
      try {
        const out = ops.replaceSelection(model, sel, []);
        if (out?.model) return { model: out.model, at: out.selection?.start ?? sel.start };
      } catch {
        // fall back to our own join below
      }
    }
    const sameList = a.path.length === b.path.length && a.path.slice(0, -1).every((v, i) => v === b.path[i]);
    if (!sameList) throw new Error('표 안과 밖을 함께 지울 수 없습니다.');
    const first = a.path[a.path.length - 1];
    const last = b.path[b.path.length - 1];
    const [s, e, sp, ep] = first <= last ? [a, b, sel.start, sel.end] : [b, a, sel.end, sel.start];
    const head = replaceParagraphText(s.block, sp.offset, paragraphText(s.block).length, '');
    const tail = replaceParagraphText(e.block, 0, ep.offset, '');
    const joined = { ...head, runs: [...head.runs, ...fresh(tail.runs)] };
    let out = replaceAt(model, s.path, joined);
    const si = s.path[s.path.length - 1];
    const ei = e.path[e.path.length - 1];
    for (let i = ei; i > si; i--) out = replaceAt(out, [...s.path.slice(0, -1), i], undefined);
    return { model: out, at: { id: s.block.id, offset: sp.offset } };
  }

  function splitAt(model, at) {
    if (typeof ops.splitParagraph === 'function') {
      try {
        const out = ops.splitParagraph(model, { start: at, end: { ...at } });
        if (out?.model) return { model: out.model, at: out.selection?.start ?? at };
      } catch {
        // our own split below
      }
    }
    const found = findParagraph(model, at.id);
    const len = paragraphText(found.block).length;
    const head = replaceParagraphText(found.block, at.offset, len, '');
    const tailBlock = replaceParagraphText(found.block, 0, at.offset, '');
    const id = newId(model, 'p');
    const tail = { ...fresh(tailBlock), id };
    return { model: replaceAt(model, found.path, [head, tail]), at: { id, offset: 0 } };
  }

  function joinWithNeighbour(model, at, backward) {
    if (typeof ops.deleteAt === 'function') {
      try {
        const out = ops.deleteAt(model, { start: at, end: { ...at } }, backward ? -1 : 1);
        if (out?.model) return { model: out.model, at: out.selection?.start ?? at };
      } catch {
        // our own join below
      }
    }
    const found = findParagraph(model, at.id);
    const list = found.path.slice(0, -1);
    const i = found.path[found.path.length - 1];
    const container = list.length === 0 ? model.blocks : null;
    if (!container) return null; // inside tables: keep cell structure
    const j = backward ? i - 1 : i + 1;
    const other = container[j];
    if (!other || other.type !== 'paragraph') return null;
    const [first, second, fi] = backward ? [other, found.block, j] : [found.block, other, i];
    const offset = paragraphText(first).length;
    const joined = { ...first, runs: [...first.runs, ...fresh(second.runs)] };
    let out = replaceAt(model, [fi], joined);
    out = replaceAt(out, [fi + 1], undefined);
    return { model: out, at: { id: first.id, offset } };
  }

  function structural(fn) {
    if (!st.model || internal.readOnly()) return;
    const sel = readSelection() ?? st.selection;
    if (!sel) return;
    try {
      const out = fn(st.model, sel);
      if (!out) return;
      const selection = out.keep ?? { start: out.at, end: { ...out.at } };
      internal.commit(out.model, selection, { group: null });
      render(st.model, { selection });
    } catch (e) {
      toast(e.message, { error: true });
    }
  }

  function insertTextAt(model, sel, text) {
    if (typeof ops.insertMultiline === 'function') {
      try {
        const out = ops.insertMultiline(model, sel, String(text));
        if (out?.model) return { model: out.model, at: out.selection?.start ?? out.selection?.end ?? sel.start };
      } catch {
        // our own insertion below
      }
    }
    let cur = sel.start.id === sel.end.id && sel.start.offset === sel.end.offset ? { model, at: sel.start } : deleteRange(model, sel);
    const lines = String(text).replace(/\r\n?/g, '\n').split('\n');
    lines.forEach((line, k) => {
      if (k > 0) cur = splitAt(cur.model, cur.at);
      if (!line) return;
      const f = findParagraph(cur.model, cur.at.id);
      const block = replaceParagraphText(f.block, cur.at.offset, cur.at.offset, line.replace(/\t/g, ' '));
      cur = { model: replaceAt(cur.model, f.path, block), at: { id: cur.at.id, offset: cur.at.offset + line.length } };
    });
    return cur;
  }

  canvas.addEventListener('beforeinput', (e) => {
    if (!st.model) return;
    const type = e.inputType;
    if (type === 'historyUndo' || type === 'historyRedo') {
      e.preventDefault();
      if (type === 'historyUndo') internal.undo();
      else internal.redo();
      return;
    }
    if (type.startsWith('format')) {
      e.preventDefault();
      return;
    }
    const sel = readSelection();
    if (!sel) {
      e.preventDefault();
      return;
    }
    const multi = sel.start.id !== sel.end.id;
    const collapsed = !multi && sel.start.offset === sel.end.offset;
    if (type === 'insertParagraph' || type === 'insertLineBreak') {
      e.preventDefault();
      structural((m, s) => {
        const cleared = collapsed ? { model: m, at: s.start } : deleteRange(m, s);
        return splitAt(cleared.model, cleared.at);
      });
      return;
    }
    if (type === 'insertFromPaste' || type === 'insertFromDrop' || type === 'insertReplacementText' && multi) {
      e.preventDefault();
      const text = e.dataTransfer?.getData('text/plain') ?? e.data ?? '';
      structural((m, s) => insertTextAt(m, s, text));
      return;
    }
    if (multi) {
      e.preventDefault();
      structural((m, s) => (type.startsWith('insert') && e.data ? insertTextAt(m, s, e.data) : deleteRange(m, s)));
      return;
    }
    if (collapsed && type === 'deleteContentBackward' && sel.start.offset === 0) {
      e.preventDefault();
      structural((m, s) => joinWithNeighbour(m, s.start, true));
      return;
    }
    // At the seam between two pieces of a paragraph split over pages the browser would join the
    // two elements instead of deleting a character: the model deletes it.
    if (collapsed && (type === 'deleteContentBackward' || type === 'deleteContentForward')) {
      const anchor = (doc.getSelection?.() ?? win.getSelection?.())?.anchorNode;
      const piece = (anchor?.nodeType === 1 ? anchor : anchor?.parentElement)?.closest?.('p.kova-para');
      const from = Number(piece?.dataset.startOffset ?? 0);
      const to = Number(piece?.dataset.endOffset ?? NaN);
      const f = findParagraph(st.model, sel.start.id);
      const seam = type === 'deleteContentBackward' ? from > 0 && sel.start.offset === from
        : !!f && sel.start.offset === to && to < paragraphText(f.block).length;
      if (seam) {
        e.preventDefault();
        structural((m, s) => {
          const out = ops.deleteAt(m, { start: s.start, end: { ...s.start } }, type === 'deleteContentBackward' ? -1 : 1);
          return out?.model ? { model: out.model, at: out.selection?.start ?? s.start } : null;
        });
        return;
      }
    }
    if (collapsed && type === 'deleteContentForward') {
      const f = findParagraph(st.model, sel.start.id);
      if (f && sel.start.offset >= paragraphText(f.block).length) {
        e.preventDefault();
        structural((m, s) => joinWithNeighbour(m, s.start, false));
      }
    }
  });
  canvas.addEventListener('input', onInput);
  // Background layout waits while the user types.
  canvas.addEventListener('keydown', () => {
    lastKeyAt = win.performance?.now?.() ?? Date.now();
  });
  canvas.addEventListener('compositionstart', () => {
    composing = true;
    st.composing = true;
  });
  canvas.addEventListener('compositionend', () => {
    composing = false;
    st.composing = false;
    onInput();
  });
  doc.addEventListener('selectionchange', () => {
    if (!st.model || composing) return;
    const sel = readSelection();
    if (sel) internal.setSelection(sel);
  });
  canvas.addEventListener('click', (e) => {
    const link = e.target?.closest?.('[data-href]');
    if (link && (e.ctrlKey || e.metaKey)) win.open?.(link.getAttribute('data-href'), '_blank', 'noopener');
    const box = e.target?.closest?.('.kova-textbox[data-editable]');
    if (box && !internal.readOnly()) editTextBox(box.closest('p.kova-para')?.getAttribute('data-block-id'), Number(box.dataset.run));
  });

  // A text box's paragraphs in a form, one line each; each changed line replaces only the part that
  // differs, so the rest keeps its format, and the whole change is one undo step.
  async function editTextBox(paragraphId, runIndex) {
    const texts = (model) => {
      const run = findParagraph(model, paragraphId)?.block.runs?.[runIndex];
      return (run?.blocks ?? []).filter((b) => b?.type === 'paragraph').map(paragraphText);
    };
    const before = texts(st.model);
    if (!before.length) return;
    const values = await formDialog('글상자 편집', before.map((t, i) => ({ name: `line${i}`, label: `${i + 1}번째 줄`, type: 'text', value: t })));
    if (!values || !st.model) return;
    let model = st.model;
    try {
      before.forEach((old, i) => {
        const now = String(values[`line${i}`] ?? '');
        if (now === old) return;
        let a = 0;
        while (a < old.length && a < now.length && old[a] === now[a]) a++;
        let z = 0;
        while (z < old.length - a && z < now.length - a && old[old.length - 1 - z] === now[now.length - 1 - z]) z++;
        // Earlier lines may have changed length already: count from the box as it is now.
        const from = texts(model).slice(0, i).reduce((n, t) => n + t.length + 1, 0) + a;
        const out = ops.replaceTextBoxText(model, paragraphId, runIndex, old.slice(a, old.length - z), now.slice(a, now.length - z), from, from + old.length - z - a);
        model = out.model;
      });
    } catch (e) {
      toast(e.message, { error: true });
      return;
    }
    commitModel(model, st.selection);
  }

  // --- commands -------------------------------------------------------------------------------
  // Command keys belong to the shortcut profiles (host.js); the page keeps only Escape.
  scope.body.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || fileScreen.hidden || e.isComposing) return;
    e.preventDefault();
    e.stopPropagation();
    onCommand('close-file');
  });
  ribbon.addEventListener('click', (e) => {
    const tab = e.target.closest('[data-tab]');
    if (tab) {
      for (const [id, panel] of Object.entries(panels)) panel.hidden = id !== tab.getAttribute('data-tab');
      return;
    }
    const b = e.target.closest('[data-action]');
    if (b) onCommand(b.getAttribute('data-action'));
  });
  fileButton.addEventListener('click', () => onCommand('file'));
  replaceAll.addEventListener('click', () => {
    const query = findInput.value;
    if (!query || !st.model || internal.readOnly()) return;
    try {
      const out = ops.replaceAll(st.model, query, replaceInput.value);
      if (!out?.count) return toast('바꿀 내용을 찾지 못했습니다.');
      commitModel(out.model, st.selection);
      highlightSearch([]);
      findCount.textContent = '';
      toast(`${out.count}건을 바꿨습니다.`);
    } catch (e) {
      toast(e.message, { error: true });
    }
  });
  findInput.addEventListener('input', () => {
    const r = writer.api.search(findInput.value);
    findCount.textContent = findInput.value ? `${r.total}건` : '';
  });

  // --- notices and dialogs --------------------------------------------------------------------
  function toast(text, { error = false, ms = 4000 } = {}) {
    const t = el(doc, 'div', `kw-toast${error ? ' is-error' : ''}`, String(text));
    toasts.appendChild(t);
    setTimeout(() => t.remove(), ms);
  }

  function dialog({ title, lines = [], details = null, check = null, buttons }) {
    return new Promise((resolve) => {
      const d = el(doc, 'dialog', 'kw-dialog');
      d.appendChild(el(doc, 'h2', 'kw-dialog-title', title));
      for (const line of lines) d.appendChild(el(doc, 'p', '', line));
      if (details) {
        const det = el(doc, 'details', '');
        det.appendChild(el(doc, 'summary', '', details.summary));
        for (const line of details.lines) det.appendChild(el(doc, 'p', '', line));
        d.appendChild(det);
      }
      let box = null;
      if (check) {
        const label = el(doc, 'label', 'kw-check');
        box = el(doc, 'input');
        box.type = 'checkbox';
        label.append(box, doc.createTextNode(check));
        d.appendChild(label);
      }
      const row = el(doc, 'div', 'kw-dialog-buttons');
      const finish = (id) => {
        d.close?.();
        d.remove();
        resolve({ id, checked: !!box?.checked });
      };
      for (const b of buttons) {
        const btn = el(doc, 'button', b.primary ? 'kw-btn is-primary' : 'kw-btn', b.label);
        btn.type = 'button';
        btn.setAttribute('data-dialog-button', b.id);
        btn.addEventListener('click', () => finish(b.id));
        row.appendChild(btn);
      }
      d.addEventListener('cancel', (e) => {
        e.preventDefault();
        finish('cancel');
      });
      d.addEventListener('keydown', (e) => {
        const hit = buttons.find((b) => b.key && e.key.toLowerCase() === b.key && !e.ctrlKey && !e.metaKey);
        if (hit) {
          e.preventDefault();
          finish(hit.id);
        }
      });
      d.appendChild(row);
      app.appendChild(d);
      if (typeof d.showModal === 'function') d.showModal();
      else d.setAttribute('open', '');
      row.querySelector('.is-primary')?.focus();
    });
  }

  async function confirmGeneral(reason) {
    const described = reason ? describeSaveReason(reason) : null;
    const r = await dialog({
      title: '저장 확인',
      lines: ['서식 변경이 포함되어 문서 전체를 다시 저장합니다. Word에서 배치가 조금 다르게 보일 수 있습니다. 계속할까요?'],
      details: {
        summary: '자세히',
        lines: [
          `바뀐 내용: ${described?.text ?? described?.details ?? reason}`,
          '원래 파일의 일부 서식을 다시 쓰는 방식으로 저장합니다. 취소하면 저장하지 않으며, 편집한 내용과 실행 취소 기록은 그대로 남습니다. 저장 방식은 [파일] > 정보 > 저장 방식에서 볼 수 있습니다.',
        ],
      },
      check: '이 문서를 닫을 때까지 다시 묻지 않기',
      buttons: [
        { id: 'save', label: '저장', primary: true },
        { id: 'cancel', label: '취소' },
      ],
    });
    return { ok: r.id === 'save', always: r.checked };
  }

  async function askSave(name) {
    const r = await dialog({
      title: 'KOVA Writer',
      lines: [`'${name}'의 변경 내용을 저장하시겠습니까?`, '저장하지 않으면 마지막으로 저장한 뒤 바꾼 내용이 사라집니다.'],
      buttons: [
        { id: 'save', label: '저장', primary: true, key: 's' },
        { id: 'discard', label: '저장 안 함', key: 'n' },
        { id: 'cancel', label: '취소' },
      ],
    });
    return r.id;
  }

  /** The new file name for save-as; null when cancelled. */
  function askName(current) {
    return new Promise((resolve) => {
      const d = el(doc, 'dialog', 'kw-dialog');
      d.appendChild(el(doc, 'h2', 'kw-dialog-title', '다른 이름으로 저장'));
      const input = el(doc, 'input', 'kw-name-input');
      input.type = 'text';
      input.value = current;
      d.appendChild(input);
      const row = el(doc, 'div', 'kw-dialog-buttons');
      const done = (value) => {
        d.close?.();
        d.remove();
        resolve(value);
      };
      const ok = el(doc, 'button', 'kw-btn is-primary', '저장');
      ok.type = 'button';
      ok.setAttribute('data-dialog-button', 'save');
      ok.addEventListener('click', () => done(input.value));
      const cancel = el(doc, 'button', 'kw-btn', '취소');
      cancel.type = 'button';
      cancel.setAttribute('data-dialog-button', 'cancel');
      cancel.addEventListener('click', () => done(null));
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          done(input.value);
        }
      });
      d.addEventListener('cancel', (e) => {
        e.preventDefault();
        done(null);
      });
      row.append(ok, cancel);
      d.appendChild(row);
      app.appendChild(d);
      if (typeof d.showModal === 'function') d.showModal();
      else d.setAttribute('open', '');
      input.select();
    });
  }

  function pickFile() {
    const input = el(doc, 'input');
    input.type = 'file';
    input.accept = '.docx,.dotx,.docm,.dotm,.doc,.dot,.txt,.rtf,.html,.htm,.odt,.ott,.hml';
    input.hidden = true;
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      input.remove();
      if (file) writer.api.importFile(file).catch((e) => toast(e.message, { error: true }));
    });
    app.appendChild(input);
    input.click();
  }

  function notice(text, action) {
    banner.textContent = '';
    banner.appendChild(el(doc, 'span', '', text));
    if (action) {
      const b = el(doc, 'button', 'kw-btn', action.label ?? action.action);
      b.type = 'button';
      b.addEventListener('click', () => {
        banner.hidden = true;
        action.run();
      });
      banner.appendChild(b);
    }
    banner.hidden = false;
  }

  function download(blob, name) {
    const a = doc.createElement('a');
    const url = win.URL.createObjectURL(blob);
    a.href = url;
    a.download = name;
    a.hidden = true;
    app.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => win.URL.revokeObjectURL(url), 60_000);
  }

  function highlightSearch(hits, { scroll = true } = {}) {
    searchHits = hits;
    for (const m of canvas.querySelectorAll('.kw-search-hit')) m.classList.remove('kw-search-hit');
    for (const h of hits) fragmentAt(h.id, h.from ?? 0)?.classList.add('kw-search-hit');
    if (scroll && hits[0]) fragmentAt(hits[0].id, hits[0].from ?? 0)?.scrollIntoView?.({ block: 'center' });
  }

  function showFileScreen() {
    fileScreen.textContent = '';
    const close = el(doc, 'button', 'kw-btn', '닫기');
    close.type = 'button';
    close.setAttribute('data-action', 'close-file');
    const info = el(doc, 'section', 'kw-file-info');
    info.appendChild(el(doc, 'h2', '', '정보'));
    const plan = writer.api.getSavePlan();
    info.appendChild(el(doc, 'p', 'kw-file-plan', `저장 방식: ${plan.label}`));
    if (plan.reasonText) info.appendChild(el(doc, 'p', '', plan.reasonText.text ?? `자세한 정보: ${plan.reasonText.details}`));
    info.appendChild(el(doc, 'p', 'kw-file-recovery', `복구 저장: ${internal.recovery.state}`));
    const actions = el(doc, 'div', 'kw-file-actions');
    for (const [id, label] of [
      ['open', '열기'],
      ['new', '새 문서'],
      ['save', '저장'],
      ['save-as', '다른 이름으로 저장'],
      ['print', '인쇄'],
      ['export-txt', '텍스트로 내보내기'],
      ['recovery-toggle', internal.recoveryOn() ? '자동 복구 저장 끄기' : '자동 복구 저장 켜기'],
      ['recovery-clear', '복구본 삭제'],
      ['save-audit', '저장 검사 기록 받기'],
    ]) {
      const b = el(doc, 'button', 'kw-btn', label);
      b.type = 'button';
      b.setAttribute('data-action', id);
      actions.appendChild(b);
    }
    fileScreen.append(close, info, actions);
    // The docx font-embedding option with its two font actions (the font kit's own settings row).
    const control = writer.fontOptionControl?.(doc);
    if (control) {
      const options = el(doc, 'section', 'kw-file-options');
      options.append(el(doc, 'h2', '', '옵션'), control);
      fileScreen.appendChild(options);
    }
    fileScreen.hidden = false;
  }
  fileScreen.addEventListener('click', (e) => {
    const b = e.target.closest('[data-action]');
    if (b) onCommand(b.getAttribute('data-action'));
  });

  // Styles carried into a page picture; the copy leaves the editor's style sheet behind.
  const CAPTURE_PROPS = [
    'display', 'box-sizing', 'width', 'height', 'min-height', 'padding-top', 'padding-right', 'padding-bottom', 'padding-left',
    'margin-top', 'margin-right', 'margin-bottom', 'margin-left', 'font-family', 'font-size', 'font-weight', 'font-style',
    'line-height', 'text-align', 'text-indent', 'text-decoration-line', 'color', 'background-color', 'white-space',
    'vertical-align', 'border-top', 'border-right', 'border-bottom', 'border-left', 'border-collapse', 'table-layout', 'overflow',
    'overflow-wrap', 'tab-size', 'letter-spacing', 'position', 'left', 'top', 'right', 'bottom', 'flex', 'align-items',
    'column-gap', 'border-spacing',
  ];

  /** The laid-out page as a PNG: {width, height, base64}; highlights are never part of it. */
  async function capture(index, scale = 1) {
    const sheet = canvas.querySelectorAll('.page-sheet')[index];
    if (!sheet) return null;
    const width = sheet.offsetWidth;
    const height = sheet.offsetHeight;
    const clone = sheet.cloneNode(true);
    const from = [sheet, ...sheet.querySelectorAll('*')];
    const to = [clone, ...clone.querySelectorAll('*')];
    for (let i = 0; i < from.length; i++) {
      const cs = win.getComputedStyle(from[i]);
      to[i].setAttribute('style', CAPTURE_PROPS.map((p) => `${p}:${cs.getPropertyValue(p)}`).join(';'));
      to[i].removeAttribute('contenteditable');
      to[i].classList.remove('kw-search-hit', 'kw-flash');
    }
    clone.style.boxShadow = 'none';
    const xhtml = new XMLSerializer().serializeToString(clone);
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><foreignObject x="0" y="0" width="${width}" height="${height}">${xhtml}</foreignObject></svg>`;
    let k = Math.min(scale, 2048 / width, 2048 / height);
    const img = new win.Image();
    img.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
    await img.decode();
    const out = doc.createElement('canvas');
    out.width = Math.max(1, Math.floor(width * k));
    out.height = Math.max(1, Math.floor(height * k));
    const g = out.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, out.width, out.height);
    g.drawImage(img, 0, 0, out.width, out.height);
    const url = out.toDataURL('image/png');
    out.width = 1;
    out.height = 1;
    return { width: Math.floor(width * k), height: Math.floor(height * k), base64: url.slice(url.indexOf(',') + 1) };
  }

  function showFind({ replace = false } = {}) {
    findBar.hidden = false;
    if (replace) replaceInput.hidden = replaceAll.hidden = false;
    findInput.focus();
  }

  /** Commits a whole new model (an operation without a selection) and lays it out. */
  function commitModel(model, selection) {
    if (!model || model === st.model || internal.readOnly()) return;
    internal.commit(model, selection ?? st.selection, { group: null });
    render(st.model, { selection: st.selection });
  }

  // Whether every page's text stays inside its body area, apart from pages the paginator marked as
  // holding something too tall for any page.
  function pagesFit() {
    for (const sheet of canvas.querySelectorAll(':scope > .page-sheet')) {
      if (sheet.classList.contains('layout-overflow')) continue;
      const body = sheet.querySelector('.page-body');
      if (!body) continue;
      const limit = body.getBoundingClientRect().bottom + 1;
      for (const column of body.querySelectorAll('.page-content')) {
        const last = column.lastElementChild;
        if (last && last.getBoundingClientRect().bottom > limit) return false;
      }
    }
    return true;
  }

  /** One small form as a dialog; resolves to {name: value} or null when cancelled. */
  function formDialog(title, fields) {
    return new Promise((resolve) => {
      const d = el(doc, 'dialog', 'kw-dialog kw-form');
      d.appendChild(el(doc, 'h2', 'kw-dialog-title', title));
      const inputs = {};
      for (const f of fields) {
        const label = el(doc, 'label', 'kw-field');
        label.appendChild(el(doc, 'span', 'kw-field-label', f.label));
        let input;
        if (f.type === 'select') {
          input = el(doc, 'select');
          for (const [value, text] of f.options) {
            const o = el(doc, 'option', '', text);
            o.value = value;
            input.appendChild(o);
          }
        } else if (f.type === 'textarea') {
          input = el(doc, 'textarea');
          input.rows = 3;
        } else {
          input = el(doc, 'input');
          input.type = f.type;
          for (const k of ['min', 'max', 'step']) if (f[k] !== undefined) input[k] = String(f[k]);
          if (f.list) {
            const list = el(doc, 'datalist');
            list.id = `kw-list-${f.name}`;
            for (const v of f.list) list.appendChild(Object.assign(el(doc, 'option'), { value: v }));
            label.appendChild(list);
            input.setAttribute('list', list.id);
          }
        }
        input.name = f.name;
        input.value = String(f.value ?? '');
        label.appendChild(input);
        d.appendChild(label);
        inputs[f.name] = input;
      }
      const row = el(doc, 'div', 'kw-dialog-buttons');
      const done = (ok) => {
        d.close?.();
        d.remove();
        resolve(ok ? Object.fromEntries(Object.entries(inputs).map(([k, i]) => [k, i.value])) : null);
      };
      const ok = el(doc, 'button', 'kw-btn is-primary', '확인');
      ok.type = 'button';
      ok.setAttribute('data-dialog-button', 'ok');
      ok.addEventListener('click', () => done(true));
      const cancel = el(doc, 'button', 'kw-btn', '취소');
      cancel.type = 'button';
      cancel.setAttribute('data-dialog-button', 'cancel');
      cancel.addEventListener('click', () => done(false));
      d.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' && e.target?.tagName !== 'TEXTAREA' && !e.isComposing) {
          e.preventDefault();
          done(true);
        }
      });
      d.addEventListener('cancel', (e) => {
        e.preventDefault();
        done(false);
      });
      row.append(ok, cancel);
      d.appendChild(row);
      app.appendChild(d);
      if (typeof d.showModal === 'function') d.showModal();
      else d.setAttribute('open', '');
      const first = Object.values(inputs)[0];
      first?.focus();
      first?.select?.();
    });
  }

  const commands = createCommands({
    doc,
    el,
    st,
    internal,
    pane,
    structural,
    commitModel,
    formDialog,
    toast,
    showFind,
    applySelection,
    toggleMark: (mark) => toggleMark(mark),
    selection: () => readSelection(),
    focus: () => {
      canvas.focus({ preventScroll: true });
    },
    author: () => writer.api.getAuthor?.(),
  });

  function setAlign(shown) {
    if (typeof ops.setParagraphs !== 'function') return;
    structural((m, s) => {
      const out = ops.setParagraphs(m, s, { align: shown });
      return out?.model && out.model !== m ? { model: out.model, at: s.end, keep: s } : null;
    });
  }

  /** Ribbon tooltips follow the keys of the profile in effect. */
  function setKeyHints(list, actions) {
    const keys = new Map();
    for (const { id, key } of list ?? []) {
      const action = actions?.[id];
      if (action && !keys.has(action)) keys.set(action, key);
    }
    for (const b of ribbon.querySelectorAll('[data-action][data-label]')) {
      const label = b.getAttribute('data-label');
      const key = keys.get(b.getAttribute('data-action'));
      if (key) b.title = `${label} (${key})`;
      else if (b.getAttribute('data-action') !== 'shortcuts') b.removeAttribute('title');
    }
  }

  function toggleMark(mark) {
    if (typeof ops.formatSelection !== 'function') return;
    structural((m, s) => {
      const on = typeof ops.markIsActive === 'function' ? !ops.markIsActive(m, s, mark) : true;
      const out = ops.formatSelection(m, s, { [mark]: on });
      return out?.model ? { model: out.model, at: s.end, keep: s } : null;
    });
  }

  return {
    t: (s) => s,
    toggleMark,
    setAlign,
    setKeyHints,
    statusBar: status,
    capture,
    render,
    toast,
    notice,
    dialog,
    askSave,
    askName,
    pickFile,
    confirmGeneral,
    confirm: async (label) => (await dialog({ title: 'KOVA Writer', lines: [label], buttons: [{ id: 'ok', label, primary: true }, { id: 'cancel', label: '취소' }] })).id === 'ok',
    download,
    applySelection,
    readSelection: selectionInfo,
    highlightSearch,
    showFileScreen,
    closeMenus() {
      fileScreen.hidden = true;
    },
    hideFileScreen() {
      fileScreen.hidden = true;
    },
    showFind,
    hasCommand: (id) => commands.has(id),
    runCommand: (id) => commands.run(id),
    // Called after every edit: unchanged texts are not written again, so the title bar is not measured
    // and centred anew (nor translated) on each key.
    setTitle(title, state) {
      if (titleShown === title && stateShown === (state ?? '')) return;
      titleShown = title;
      stateShown = state ?? '';
      titleText.textContent = title;
      saveState.textContent = state ?? '';
      saveState.setAttribute('data-state', state === '저장됨' ? 'saved' : state ? 'dirty' : '');
      saveState.hidden = !state;
    },
    setEngineStatus(text) {
      engineStatus.textContent = text;
    },
    planChanged() {
      planStatus.textContent = writer.api.getSavePlan().label;
    },
    recoveryChanged(state) {
      const text = `복구 저장: ${state}`;
      if (recoveryShown !== text) recoveryStatus.textContent = recoveryShown = text;
    },
    showRecoveryBanner(record, restore) {
      const when = new Date(record.time ?? Date.now()).toLocaleString('ko-KR');
      notice(`복구 가능한 문서: ${record.name} · ${when}`, { label: '복구', run: restore });
      banner.setAttribute('data-recovery', '');
    },
    hideRecoveryBanner() {
      if (banner.hasAttribute('data-recovery')) {
        banner.hidden = true;
        banner.removeAttribute('data-recovery');
      }
    },
    setEditable(on) {
      editable = !!on;
      setEditable();
      app.toggleAttribute('data-read-only', !editable || internal.readOnly());
    },
    setZoom(z) {
      zoom = Math.min(4, Math.max(0.25, z));
      st.zoom = zoom;
      fitZoom();
    },
    get zoom() {
      return zoom;
    },
    // The largest whole percentage at which the widest page, with the canvas's 16 px each side,
    // fits the scroller (a narrow screen would keep wide margins after the 10 % steps).
    fitWidth() {
      const page = Math.max(0, ...[...canvas.children].map((c) => c.offsetWidth || 0));
      const cs = win.getComputedStyle(scroller);
      const room = scroller.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0) - 2;
      if (!(page > 0) || !(room > 0)) return false;
      const next = Math.max(25, Math.min(100, Math.floor((room / (page + 32)) * 100))) / 100;
      if (next !== zoom) {
        zoom = next;
        st.zoom = zoom;
        fitZoom();
      }
      return true;
    },
    composing: () => composing,
    commitComposition() {
      if (composing) {
        composing = false;
        st.composing = false;
        onInput();
      }
    },
    focus() {
      canvas.focus({ preventScroll: true });
      if (st.selection) applySelection(st.selection);
    },
    layoutEpoch: () => layoutEpoch,
    resetMetrics: relayout,
    layoutPending: () => !!opening || !!fontTimer || !!layoutInfo?.pending,
    /** Finishes what the background layout still owes, so that the pages are complete. */
    flushLayout() {
      if (opening) render(st.model, { selection: st.selection });
      if (!laid || !layoutInfo?.pending) return layoutInfo;
      cancelContinuation?.();
      cancelContinuation = null;
      const info = layout.flushLayout(canvas, laid, null);
      if (info) shown(info);
      continueLayout(info);
      return layoutInfo;
    },
    layoutInfo() {
      if (!layoutInfo) return null;
      return {
        ...layoutInfo,
        pages: [...canvas.querySelectorAll(':scope > .page-sheet')].map((s) => ({
          page: Number(s.getAttribute('data-page')),
          section: Number(s.getAttribute('data-section')),
          blocks: [...new Set([...s.querySelectorAll('.page-content > [data-block-id]')].map((b) => b.getAttribute('data-block-id')))],
        })),
        pageCount: layoutInfo.pages,
      };
    },
    /** Lays the document out afresh apart from the screen and compares it with the pages shown. */
    verifyLayout() {
      this.flushLayout();
      if (!laid) return false;
      return layout.verifyLayout(canvas, laid, null).same === true && pagesFit();
    },
    pageCount: () => canvas.querySelectorAll(':scope > .page-sheet').length || 1,
    sheets: () => [...canvas.querySelectorAll(':scope > .page-sheet')],
    paragraphEl,
    blockEl: (id) => canvas.querySelector(`[data-block-id="${win.CSS?.escape ? win.CSS.escape(String(id)) : String(id)}"]`),
    canvas,
    scroller,
    highlightLayer,
    pane,
    aiGroup,
    titleAi,
    titlebar,
    ribbonGroups: groups,
    app,
  };
}
