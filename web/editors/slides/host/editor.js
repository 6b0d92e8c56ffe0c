// The presentation editor inside its instance: ribbon, slide list, editing canvas, slide show,
// saving and recovery, and the adapter the embed runtime's handle calls.
import { ZipCore } from '../package/core.js';
import { KOVA_WASM_BASE64 } from '../package/core-wasm.js';
import { ZipPackage } from '../package/zip-package.js';
import { SlideDocument, imageKind, imageSize } from '../package/document.js';
import { ATTACHABLE, connectorPoints, siteIndex, sitePoint } from '../package/connector.js';
import { UnsafeTextEdit } from '../package/text-edit.js';
import { blankParts } from '../package/blank.js';
import { themeOfFile } from '../package/theme-file.js';
import { odpToPptx } from '../package/odp.js';
import { odpExport } from '../../../kit/formats/odf-export.js';
import { presentationImport } from '../../../kit/formats/odp-import.js';
import { RecoveryStore, isStorageRefusal } from '../package/recovery.js';
import { LOCALE_EVENT } from '../../../kit/i18n/runtime.js';
import { adjustHandles, adjustValue, renderSlide, renderSlideSteps, replaceObject, selectionLayer, tableLayout } from '../render/render.js';
import { presetPath } from '../render/geometry.js';
import { extensionOf, productOfExtension } from '../../../kit/opening/formats.js';
import { KovaLegacyClient } from '../../../kit/legacy/client.js';
import { makeTools } from './tools.js';
import { slidesMarkdown } from './markdown.js';
import { buildRibbon } from './ribbon.js';
import { placeNew } from './placement.js';
import { makeFonts } from './fonts.js';
import { KovaShortcuts } from '../../../kit/shortcuts/index.js';
import { KovaInteraction } from '../../../kit/interaction/index.js';
import { hostSaved, takeHostSave } from '../../../kit/saving.js';

export const FORMATS = ['pptx', 'show', 'potx', 'ppsx', 'pptm', 'potm', 'ppsm'];
const NO_DOCUMENT = '열린 프레젠테이션이 없습니다.';
const READ_ONLY = '읽기 전용 문서입니다.';
const UNSAFE_TEXT = '이 텍스트 상자의 글은 한 번에 안전하게 바꿀 수 없습니다. 더 작은 부분을 고치거나 새 텍스트 상자에 입력해 주세요.';
const AUTOSAVE_KEY = 'kova-slides-autosave';
const AUTOSAVE_DELAY_MS = 1_500;
// As long as Spread keeps its links: a large save (fonts embedded) on a busy machine may start late.
const LINK_LIFETIME_MS = 60_000;

// What the ribbon's chart button inserts: a small column chart to edit from.
const NEW_CHART = Object.freeze({
  type: 'column', title: '차트 제목', categories: ['1분기', '2분기', '3분기', '4분기'], legend: true, labels: false,
  series: [{ name: '계열 1', values: [4.3, 2.5, 3.5, 4.5] }, { name: '계열 2', values: [2.4, 4.4, 1.8, 2.8] }],
});
const err = (message, code) => Object.assign(new Error(message), code === undefined ? {} : { code });

/** The saved file name: characters no file system takes become underscores. */
export function safeFileName(name, ext) {
  let base = String(name ?? '').replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_').trim();
  if (!base) return `프레젠테이션.${ext}`;
  base = base.replace(/\.(show|pptx|potx|ppsx|pptm|potm|ppsm|ppt|pot|pps)$/i, '');
  return `${base}.${ext}`;
}

// Commands that stay available in a read-only document, and those that need no document at all.
const READ_ONLY_OK = new Set(['save', 'save-as', 'print', 'present', 'zoom-in', 'zoom-out', 'grid', 'autosave']);
const ALWAYS = new Set(['embed-fonts', 'show-system-fonts', 'add-font-file', 'shortcuts']);
// What the master view offers: its pages' placeholders are moved, sized, typed in and formatted.
const MASTER_OK = new Set([
  'save', 'save-as', 'print', 'undo', 'redo', 'master-view', 'zoom-in', 'zoom-out', 'grid', 'autosave', 'bold', 'italic', 'underline',
  'font-size-up', 'font-size-down', 'font-family', 'font-color', 'align-left', 'align-center', 'align-right', 'align-justify',
]);
const MASTER_VIEW = '슬라이드 마스터 보기에서는 편집할 수 없습니다. 기본 보기로 돌아가세요.';

export function createSlidesEditor({ win, doc, scope, ribbonCss = '' }) {
  const options = scope.options ?? {};
  const storage = scope.storage ?? null;
  // The core module travels inside the bundle; the page global names it as the platform expects.
  win.KOVA_WASM_BASE64 = KOVA_WASM_BASE64;
  const coreReady = ZipCore.load(KOVA_WASM_BASE64);
  let core = null;
  const recovery = new RecoveryStore(win);
  const state = {
    deck: null,
    // The slide shown; in the master view the part of the master or layout shown.
    slide: 0,
    // "normal", or "master" while the master and its layouts are shown; the slide to go back to.
    view: 'normal',
    normalSlide: 0,
    selection: [],
    readOnly: !!options.readOnly,
    grid: false,
    zoom: 1,
    editing: null,
    // {slide, id, from, to}: the text last selected in a text box, while its shape stays selected.
    textRange: null,
    // {id, ar, ac, r0, c0, r1, c1}: the cells picked in the selected table (ar, ac where the pick began).
    cells: null,
    show: null,
    lastToken: null,
    recoveryOn: false,
    saveSeq: 0,
    saveChain: Promise.resolve(),
    timer: 0,
    disposed: false,
    legacy: null,
    // A deck opened from an OpenDocument presentation: { deck, format, name } of the file it came from.
    odf: null,
  };
  // The embedded editor keeps recovery off unless the host asks for it.
  try {
    storage?.setItem(AUTOSAVE_KEY, options.autosave === true ? 'true' : 'false');
  } catch {
    // storage refused: recovery stays off
  }
  state.recoveryOn = storage?.getItem?.(AUTOSAVE_KEY) === 'true';

  // --- markup ----------------------------------------------------------------------------------

  const h = (tag, props = {}, ...children) => {
    const node = doc.createElement(tag);
    for (const [k, v] of Object.entries(props)) {
      if (k === 'class') node.className = v;
      else if (k === 'text') node.textContent = v;
      else node.setAttribute(k, v);
    }
    node.append(...children);
    return node;
  };
  const tr = (text, context) => win.KovaI18n?.t?.(text, context) ?? text;
  // An empty placeholder's prompt, drawn inside the slide (which the page's translation never enters).
  const hints = () => ({ title: tr('제목을 입력하려면 두 번 클릭하세요'), text: tr('텍스트를 입력하려면 두 번 클릭하세요') });
  const app = h('div', { id: 'app', class: 'sl-app', tabindex: '-1' });
  const thumbs = h('div', { class: 'sl-thumbs', role: 'listbox', 'aria-label': '슬라이드 목록', tabindex: '0' });
  const stage = h('div', { class: 'sl-stage' });
  // Slides, thumbnails and the show carry the document's own text: never translated.
  const canvas = h('div', { class: 'sl-canvas', 'data-i18n-ignore': '' });
  stage.append(canvas);
  // The speaker notes of the shown slide, under it; a change is one undo step when the box is left.
  // Its labels follow the interface language; what is typed in it never does.
  const notesBox = h('textarea', { class: 'sl-notes', 'aria-label': '발표자 노트', placeholder: '클릭하여 슬라이드 노트 추가', spellcheck: 'false' });
  // Over the slide while the master view is on: what it is and the way back.
  const masterBar = h('div', { class: 'sl-master-bar', hidden: '' }, h('span', { text: '슬라이드 마스터 보기' }), h('button', { type: 'button', 'data-action': 'master-view', text: '마스터 보기 닫기' }));
  const work = h('div', { class: 'sl-work' }, masterBar, stage, notesBox);
  const status = h('div', { class: 'sl-status', role: 'status', 'aria-live': 'polite' });
  const notice = h('div', { class: 'sl-notice', hidden: '' });
  // The status bar: messages and drag hints at the left, the shortcut profile at the right.
  const statusbar = h('div', { class: 'sl-statusbar' }, status);
  app.append(h('div', { class: 'sl-main' }, thumbs, work), statusbar, notice);
  // The shared ribbon style sheet; added to this instance's head, it is scoped to the instance.
  const ribbonStyle = h('style', { 'data-kova-ribbon': '' });
  ribbonStyle.textContent = ribbonCss;
  doc.head.append(ribbonStyle);
  doc.body.append(app);
  // The title row (the window frame colours it and keeps room for its buttons) and the ribbon.
  const bar = buildRibbon({ doc, win, app });
  const ribbon = bar.ribbon;

  // Status and notices are translated as they are set, not at the next frame: a screen reader
  // announces them (and a picture of the window shows them) at once.
  const setStatus = (text) => {
    status.textContent = text;
    win.KovaI18n?.apply?.(status);
  };
  let messageTimer = 0;
  const tell = (text) => {
    notice.replaceChildren(h('span', { text }));
    notice.hidden = false;
    win.KovaI18n?.apply?.(notice);
    win.clearTimeout(messageTimer);
    messageTimer = win.setTimeout(() => {
      notice.hidden = true;
    }, 6_000);
  };

  const fonts = makeFonts({ win, doc, core: () => core, tell });
  let shortcuts = null;

  // --- document state ----------------------------------------------------------------------------

  const need = () => {
    if (!state.deck) throw err(NO_DOCUMENT);
    return state.deck;
  };
  const revision = () => state.deck?.history.undoStack.length ?? 0;

  function emitChange(reason) {
    const deck = state.deck;
    const dirty = deck ? deck.history.dirty() : false;
    bar.setName(deck?.name ?? '', dirty);
    shortcuts?.refresh();
    scope.emit('change', { reason, dirty, revision: revision() });
  }

  const inMaster = () => state.view === 'master';

  function refresh(reason = 'edit') {
    const deck = state.deck;
    if (deck && inMaster()) {
      state.normalSlide = Math.max(0, Math.min(state.normalSlide, deck.slideCount - 1));
      const pages = deck.masterPages(state.normalSlide);
      if (!pages.length) leaveMaster();
      else if (!pages.some((p) => p.part === state.slide)) state.slide = pages[0].part;
    }
    if (deck && !inMaster()) {
      state.slide = Math.max(0, Math.min(state.slide, deck.slideCount - 1));
      state.selection = state.selection.filter((id) => deck.slide(state.slide).shapes.some((s) => s.id === id));
    }
    drawThumbs();
    drawCanvas();
    syncRibbon();
    const token = deck ? deck.history.token : null;
    if (reason === 'document') emitChange('document');
    else if (token !== state.lastToken) {
      emitChange('edit');
      scheduleRecovery();
    }
    state.lastToken = token;
    scope.emit('selectionchange', deck ? { slideIndex: state.slide, shapeIds: [...state.selection] } : null);
  }

  function syncRibbon() {
    const deck = state.deck;
    masterBar.hidden = !inMaster();
    for (const b of bar.buttons()) {
      const a = b.dataset.action;
      if (ALWAYS.has(a)) {
        if (a === 'embed-fonts') b.setAttribute('aria-pressed', String(fonts.embedding()));
        if (a === 'show-system-fonts') b.hidden = !fonts.offersSystem();
        continue;
      }
      let off = !deck;
      if (deck && state.readOnly && !READ_ONLY_OK.has(a)) off = true;
      if (deck && inMaster() && !MASTER_OK.has(a)) off = true;
      if (a === 'master-view') b.setAttribute('aria-pressed', String(inMaster()));
      if (a === 'undo') off ||= deck.history.undoStack.length === 0;
      if (a === 'redo') off ||= deck.history.redoStack.length === 0;
      if (a === 'delete-shape') off ||= state.selection.length === 0;
      if (a === 'delete-slide') off ||= deck.slideCount <= 1;
      if (a === 'move-slide-up') off ||= state.slide === 0;
      if (a === 'move-slide-down') off ||= inMaster() || state.slide >= deck.slideCount - 1;
      b.disabled = !!off;
      if (a === 'grid') b.setAttribute('aria-pressed', String(state.grid));
      if (a === 'autosave') b.setAttribute('aria-pressed', String(state.recoveryOn));
    }
  }

  /** Runs an edit as one undo step and redraws; a failed edit leaves the document as it was. */
  function edit(label, fn) {
    const deck = need();
    if (state.readOnly) throw err(READ_ONLY);
    const before = { slide: state.slide, view: state.view, normalSlide: state.normalSlide, selection: [...state.selection] };
    let result;
    try {
      result = deck.history.run(label, () => fn(deck), { screenBefore: before });
    } finally {
      refresh('edit');
    }
    return result;
  }

  function drop(count, went) {
    tell(went ? '이 변경은 너무 커서 메모리를 아끼려고 실행 취소 기록에 남기지 못했습니다. 필요하면 지금 저장해 두세요.' : `메모리를 아끼려고 오래된 실행 취소 단계 ${count}개를 지웠습니다.`);
  }

  async function install(deck, { dirty = false } = {}) {
    closeShow();
    endTextEdit(false);
    state.deck?.release();
    state.deck = deck;
    state.view = 'normal';
    deck.history.onDrop = drop;
    if (dirty) deck.history.savedToken = -1;
    state.slide = 0;
    state.selection = [];
    state.lastToken = deck.history.token;
    fonts.showEmbedded(deck);
    scope.emit('titlechange', { title: deck.name });
    refresh('document');
  }

  async function openBytes(bytes, name, opts = {}) {
    const deck = await SlideDocument.open(core, bytes, name, { win });
    if (deck.slideCount === 0) throw err('표시할 슬라이드가 없는 문서입니다. 새 프레젠테이션을 만들어 주세요.');
    await install(deck, opts);
    return deck;
  }

  async function blankBytes(layout, theme) {
    const pkg = new ZipPackage(core);
    for (const [name, text] of Object.entries(blankParts({ layout, ...(theme ? { theme } : {}) }))) pkg.set(name, text);
    return pkg.export();
  }

  // A theme file opens as a new presentation in the theme's colours, fonts and effects, named after it.
  async function openTheme(bytes, name) {
    const theme = await themeOfFile(core, bytes, win.DOMParser);
    const stem = String(name).split(/[\\/]/).pop().replace(/\.thmx$/i, '');
    const deck = await openBytes(await blankBytes('title', theme), `${stem}.pptx`);
    return { converted: true, name: deck.name };
  }

  async function newDocument(layout = options.slides?.layout ?? 'title') {
    const bytes = await blankBytes(layout === 'blank' ? 'blank' : 'title');
    return openBytes(bytes, `${tr('새 프레젠테이션')}.pptx`);
  }

  // --- drawing -----------------------------------------------------------------------------------

  // Thumbnails are redrawn only for slides whose part changed or that moved. A few (an edit's) are
  // drawn at once; more (a deck just opened) are drawn a few objects at a time after the slide in view,
  // so that the first slide shows before the list is done.
  let thumbCache = new Map();
  const THUMBS_AT_ONCE = 2;
  const THUMB_SLICE_MS = 40;
  const THUMB_PICTURE_BYTES = 2 * 1024 * 1024;
  let thumbJob = 0;
  function drawThumbs() {
    const deck = state.deck;
    thumbs.replaceChildren();
    if (!deck) {
      thumbCache = new Map();
      return;
    }
    if (inMaster()) {
      drawMasterThumbs(deck);
      return;
    }
    const next = new Map();
    const later = [];
    for (let i = 0; i < deck.slideCount; i++) {
      const part = deck.slides[i].part;
      const bytes = deck.pkg.get(part);
      // A change of the slide's layout or master redraws it too.
      const deps = deck.dependsOn(part);
      const hit = thumbCache.get(part);
      if (hit && hit.deck === deck && hit.bytes === bytes && hit.index === i && hit.deps.length === deps.length && hit.deps.every((b, k) => b === deps[k])) {
        hit.item.setAttribute('aria-selected', String(i === state.slide));
        thumbs.append(hit.item);
        next.set(part, hit);
        continue;
      }
      // Named here, outside the slide's untranslated frame, so that the name follows the interface language.
      const item = h('div', { class: 'sl-thumb', role: 'option', 'data-index': String(i), draggable: 'true', 'aria-selected': String(i === state.slide), 'aria-label': `슬라이드 ${i + 1}` });
      item.append(h('span', { class: 'sl-thumb-no', text: String(i + 1) }));
      const frame = h('div', { class: 'sl-thumb-frame', 'data-i18n-ignore': '' });
      frame.style.aspectRatio = `${deck.width} / ${deck.height}`;
      item.append(frame);
      thumbs.append(item);
      later.push({ i, frame, entry: { deck, bytes, deps, index: i, item } });
    }
    thumbCache = next;
    const job = ++thumbJob;
    const shown = (t) => {
      if (job === thumbJob) thumbCache.set(deck.slides[t.i]?.part, t.entry);
    };
    const failed = (t, e) => t.frame.replaceChildren(h('span', { class: 'sl-thumb-error', text: String(e.message) }));
    if (later.length <= THUMBS_AT_ONCE) {
      for (const t of later) {
        try {
          t.frame.append(renderSlide(deck, t.i, { document: doc }));
          shown(t);
        } catch (e) {
          failed(t, e);
        }
      }
      return;
    }
    // Drawn in slices between the page's other work; a newer list or another deck ends this one.
    // The pictures of the next slides are made ready together, about two megabytes at a time.
    let at = 0;
    let steps = null;
    let picturesUntil = 0;
    const picturesAhead = () => {
      const parts = new Set();
      let bytes = 0;
      try {
        for (; picturesUntil < later.length && (bytes < THUMB_PICTURE_BYTES || picturesUntil === at); picturesUntil++) {
          for (const part of deck.picturesOf(later[picturesUntil].i)) {
            if (!parts.has(part)) bytes += deck.pkg.size(part);
            parts.add(part);
          }
        }
        deck.preparePictures(parts);
      } catch {
        // Each picture is asked for again on its own, and a damaged one is told on its slide.
      }
    };
    const slice = () => {
      if (job !== thumbJob || state.deck !== deck) return;
      const until = win.performance.now() + THUMB_SLICE_MS;
      while (at < later.length && win.performance.now() < until) {
        const t = later[at];
        try {
          if (at >= picturesUntil) picturesAhead();
          steps ??= renderSlideSteps(deck, t.i, { document: doc });
          const { value, done } = steps.next();
          if (!done) continue;
          t.frame.append(value);
          shown(t);
        } catch (e) {
          failed(t, e);
        }
        steps = null;
        at++;
      }
      if (at < later.length) win.setTimeout(slice, 0);
    };
    win.setTimeout(slice, 0);
  }

  /** The master view's list: the master of the slide being edited, then its layouts. */
  function drawMasterThumbs(deck) {
    for (const page of deck.masterPages(state.normalSlide)) {
      const label = page.kind === 'master' ? '슬라이드 마스터' : `레이아웃: ${page.name}`;
      const item = h('div', { class: `sl-thumb sl-thumb-${page.kind}`, role: 'option', 'data-page': page.part, 'aria-selected': String(page.part === state.slide), 'aria-label': label, title: label });
      const frame = h('div', { class: 'sl-thumb-frame', 'data-i18n-ignore': '' });
      frame.style.aspectRatio = `${deck.width} / ${deck.height}`;
      try {
        frame.append(renderSlide(deck, page.part, { document: doc }));
      } catch (e) {
        frame.append(h('span', { class: 'sl-thumb-error', text: String(e.message) }));
      }
      item.append(frame);
      thumbs.append(item);
    }
  }

  /** Shows the master and layouts of the current slide, or goes back to the slides. */
  function toggleMaster() {
    const deck = need();
    endTextEdit(true);
    commitNotes();
    if (inMaster()) {
      leaveMaster();
    } else {
      const pages = deck.masterPages(state.slide);
      if (!pages.length) return tell('이 프레젠테이션에는 슬라이드 마스터가 없습니다.');
      state.normalSlide = state.slide;
      state.view = 'master';
      state.slide = pages[0].part;
    }
    state.selection = [];
    state.cells = null;
    state.textRange = null;
    refresh('view');
  }
  function leaveMaster() {
    state.view = 'normal';
    state.slide = state.normalSlide;
  }

  function drawCanvas() {
    const deck = state.deck;
    // A redraw while a text box is being typed in (fonts arriving, the notes pane resizing the stage)
    // keeps the box and its focus: taking it away would end the edit under the user's hands.
    const editing = state.editing;
    const typing = !!editing && doc.activeElement === editing.area;
    if (editing) editing.refocus = true;
    canvas.replaceChildren();
    showNotes();
    if (deck) {
      canvas.style.aspectRatio = `${deck.width} / ${deck.height}`;
      fitCanvas();
      const svg = renderSlide(deck, state.slide, { interactive: true, grid: state.grid, document: doc, hints: hints() });
      canvas.append(svg, selectionLayer(deck, doc));
      paintSelection();
      if (editing && state.editing === editing && editing.slide === state.slide) {
        canvas.append(editing.area);
        if (typing) editing.area.focus({ preventScroll: true });
      }
    }
    if (editing) editing.refocus = false;
  }
  // Placeholder prompts are drawn in the interface language: drawn again when it changes.
  doc.addEventListener(LOCALE_EVENT, () => {
    if (state.deck) drawCanvas();
  });

  // The notes box shows the stored notes of the slide unless the user is typing in it.
  let notesSlide = -1;
  function showNotes() {
    const deck = state.deck;
    notesBox.disabled = !deck || inMaster();
    notesBox.readOnly = !!state.readOnly;
    if (!deck || inMaster()) {
      notesBox.value = '';
      return;
    }
    if (doc.activeElement === notesBox && notesSlide === state.slide) return;
    notesSlide = state.slide;
    notesBox.value = deck.slide(state.slide).notes;
  }

  /** Writes what the notes box holds into its slide's notes, as one undo step, when it differs. */
  function commitNotes() {
    const deck = state.deck;
    if (!deck || state.readOnly || !Number.isInteger(notesSlide) || notesSlide < 0 || notesSlide >= deck.slideCount) return;
    const text = notesBox.value.replace(/\r\n?/g, '\n');
    if (text === deck.slide(notesSlide).notes) return;
    const at = notesSlide;
    edit('발표자 노트', (d) => d.setNotes(at, text));
  }
  notesBox.addEventListener('blur', () => run(() => commitNotes()));
  notesBox.addEventListener('keydown', (e) => {
    // Escape gives the slide back the keyboard; the notes stay as typed.
    if (e.key === 'Escape') {
      e.preventDefault();
      app.focus();
    }
  });

  // The slide fits the stage at zoom 1; zooming scales that width.
  function fitCanvas() {
    const deck = state.deck;
    if (!deck) return;
    const w = stage.clientWidth - 48;
    const hgt = stage.clientHeight - 48;
    const fit = w > 0 && hgt > 0 ? Math.min(w, (hgt * deck.width) / deck.height) : 960;
    canvas.style.width = `${Math.max(80, Math.round(fit * state.zoom))}px`;
  }
  const resizeWatch = win.ResizeObserver ? new win.ResizeObserver(() => fitCanvas()) : null;
  resizeWatch?.observe(stage);

  function paintSelection(offset = null) {
    const layer = canvas.querySelector('#selection-layer');
    const deck = state.deck;
    if (!layer || !deck) return;
    layer.replaceChildren();
    const model = deck.slide(state.slide);
    const svg = canvas.querySelector('#slide-svg');
    // Handles keep their size on screen whatever the zoom.
    const scale = svg && svg.clientWidth ? deck.width / svg.clientWidth : 1;
    for (const id of state.selection) {
      const s = model.shapes.find((x) => x.id === id);
      if (!s) continue;
      const dx = offset?.dx ?? 0;
      const dy = offset?.dy ?? 0;
      if (offset?.rect && offset.id === id) {
        // A resize in progress: the frame shows the new box.
        const r = offset.rect;
        const frame = doc.createElementNS('http://www.w3.org/2000/svg', 'rect');
        for (const [k, v] of Object.entries({ x: r.x, y: r.y, width: Math.max(r.w, 1), height: Math.max(r.h, 1), fill: 'none', stroke: '#2F6FD0', 'stroke-width': 1.5 * scale, 'stroke-dasharray': `${4 * scale} ${3 * scale}` })) frame.setAttribute(k, String(v));
        layer.append(frame);
        continue;
      }
      const frame = doc.createElementNS('http://www.w3.org/2000/svg', 'rect');
      for (const [k, v] of Object.entries({ x: s.x + dx, y: s.y + dy, width: Math.max(s.w, 1), height: Math.max(s.h, 1), fill: 'none', stroke: '#2F6FD0', 'stroke-width': 1.5 * scale, 'data-frame': id })) frame.setAttribute(k, String(v));
      if (s.rotation) frame.setAttribute('transform', `rotate(${s.rotation} ${s.x + dx + s.w / 2} ${s.y + dy + s.h / 2})`);
      layer.append(frame);
      const size = 8 * scale;
      for (const [hx, hy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
        const handle = doc.createElementNS('http://www.w3.org/2000/svg', 'rect');
        for (const [k, v] of Object.entries({ x: s.x + dx + hx * s.w - size / 2, y: s.y + dy + hy * s.h - size / 2, width: size, height: size, fill: '#ffffff', stroke: '#2F6FD0', 'stroke-width': scale, class: 'handle' })) handle.setAttribute(k, String(v));
        // Unrotated single shapes resize from their corners.
        if (state.selection.length === 1 && !s.rotation && !state.readOnly) {
          handle.setAttribute('data-handle', `${hx}${hy}`);
          handle.setAttribute('pointer-events', 'all');
          handle.style.cursor = hx === hy ? 'nwse-resize' : 'nesw-resize';
        }
        layer.append(handle);
      }
      // The rotation handle above the top edge, turning with the shape.
      if (state.selection.length === 1 && !state.readOnly && ['shape', 'picture', 'group'].includes(s.kind)) {
        const cx = s.x + dx + s.w / 2;
        const cy = s.y + dy + s.h / 2;
        const rad = ((s.rotation ?? 0) * Math.PI) / 180;
        const dist = s.h / 2 + 24 * scale;
        const knob = doc.createElementNS('http://www.w3.org/2000/svg', 'circle');
        for (const [k, v] of Object.entries({ cx: cx + Math.sin(rad) * dist, cy: cy - Math.cos(rad) * dist, r: 6 * scale, fill: '#ffffff', stroke: '#2F6FD0', 'stroke-width': 1.5 * scale, 'data-rotate': id, 'pointer-events': 'all' })) knob.setAttribute(k, String(v));
        knob.style.cursor = 'grab';
        layer.append(knob);
      }
      // The picked cells of a table.
      if (state.cells?.id === id && s.kind === 'table') {
        const { columns, rows } = tableLayout(s.table, s.w, s.h);
        const c = state.cells;
        const sum = (list, n) => list.slice(0, n).reduce((a, b) => a + b, 0);
        const heights = rows.map((row) => row.h);
        const shade = doc.createElementNS('http://www.w3.org/2000/svg', 'rect');
        for (const [k, v] of Object.entries({ x: s.x + dx + sum(columns, c.c0), y: s.y + dy + sum(heights, c.r0), width: sum(columns, c.c1 + 1) - sum(columns, c.c0), height: sum(heights, c.r1 + 1) - sum(heights, c.r0), fill: '#2F6FD0', 'fill-opacity': 0.18, stroke: '#2F6FD0', 'stroke-width': 1.5 * scale, 'data-cells': `${c.r0},${c.c0},${c.r1},${c.c1}` })) shade.setAttribute(k, String(v));
        layer.append(shade);
      }
      // The two ends of an editable connector, each dragged on its own (to a shape's site to attach it).
      const ends = state.selection.length === 1 && !state.readOnly && s.kind === 'connector' ? connectorPoints(s) : null;
      if (ends && !offset?.end) {
        for (const [which, [px, py]] of [['start', ends[0]], ['end', ends[ends.length - 1]]]) {
          const knob = doc.createElementNS('http://www.w3.org/2000/svg', 'circle');
          for (const [k, v] of Object.entries({ cx: px + dx, cy: py + dy, r: 6 * scale, fill: '#FFFFFF', stroke: '#2F6FD0', 'stroke-width': 2 * scale, 'data-end': which, 'pointer-events': 'all' })) knob.setAttribute(k, String(v));
          knob.style.cursor = 'crosshair';
          layer.append(knob);
        }
      }
      if (offset?.end && offset.id === id) {
        // An end being dragged: the would-be path, and the sites it may attach to.
        const line = doc.createElementNS('http://www.w3.org/2000/svg', 'polyline');
        for (const [k, v] of Object.entries({ points: offset.end.points.map((p) => p.join(',')).join(' '), fill: 'none', stroke: '#2F6FD0', 'stroke-width': 2 * scale, 'stroke-dasharray': `${5 * scale} ${3 * scale}` })) line.setAttribute(k, String(v));
        layer.append(line);
        for (const site of offset.end.sites) {
          const dot = doc.createElementNS('http://www.w3.org/2000/svg', 'circle');
          const on = offset.end.snap && offset.end.snap.shape.id === site.shape.id && offset.end.snap.site === site.site;
          for (const [k, v] of Object.entries({ cx: site.x, cy: site.y, r: (on ? 6 : 4) * scale, fill: on ? '#2F6FD0' : '#FFFFFF', stroke: '#2F6FD0', 'stroke-width': scale, 'data-site': `${site.shape.id}:${site.site}` })) dot.setAttribute(k, String(v));
          layer.append(dot);
        }
      }
      // Yellow adjustment handles of a preset shape.
      if (state.selection.length === 1 && !s.rotation && !s.flipH && !s.flipV && !state.readOnly && s.kind === 'shape') {
        for (const a of adjustHandles(s)) {
          const knob = doc.createElementNS('http://www.w3.org/2000/svg', 'rect');
          const half = 5 * scale;
          for (const [k, v] of Object.entries({ x: s.x + dx + a.x - half, y: s.y + dy + a.y - half, width: 2 * half, height: 2 * half, fill: '#FFD43B', stroke: '#7A5C00', 'stroke-width': scale, transform: `rotate(45 ${s.x + dx + a.x} ${s.y + dy + a.y})`, 'data-adjust': a.key, 'pointer-events': 'all' })) knob.setAttribute(k, String(v));
          knob.style.cursor = 'ew-resize';
          layer.append(knob);
        }
      }
    }
  }

  function select(ids, slide = state.slide) {
    const changedSlide = slide !== state.slide;
    const r = state.textRange;
    if (r && !(ids.length === 1 && ids[0] === r.id && slide === r.slide)) state.textRange = null;
    if (state.cells && !(ids.length === 1 && ids[0] === state.cells.id && slide === state.slide)) state.cells = null;
    state.slide = slide;
    state.selection = [...ids];
    if (changedSlide) {
      for (const t of thumbs.children) t.setAttribute('aria-selected', String((t.dataset.page ?? Number(t.dataset.index)) === slide));
      drawCanvas();
    } else paintSelection();
    syncRibbon();
    scope.emit('selectionchange', state.deck ? { slideIndex: state.slide, shapeIds: [...state.selection] } : null);
  }

  // --- canvas interaction ------------------------------------------------------------------------

  const slidePoint = (svg, e) => {
    const m = svg.getScreenCTM();
    if (!m) return { x: 0, y: 0 };
    const p = new win.DOMPoint(e.clientX, e.clientY).matrixTransform(m.inverse());
    return { x: p.x, y: p.y };
  };

  // Drags follow the shared pointer rules: a 3px threshold, pointer capture, Escape to cancel,
  // live modifier keys, auto-scroll of the stage, and smart guides to the other shapes.
  const IX = win.KovaInteraction ?? KovaInteraction;
  IX.installStyles();
  const tip = IX.tooltip();
  let drag = null;
  const guideLayer = () => {
    let layer = canvas.querySelector(':scope > .sl-guides');
    if (!layer) {
      layer = h('div', { class: 'sl-guides', 'aria-hidden': 'true' });
      canvas.append(layer);
    }
    return layer;
  };
  const clearGuides = () => canvas.querySelector(':scope > .sl-guides')?.replaceChildren();
  const round1 = (v) => Math.round(v * 10) / 10;

  /** Slide units per screen pixel, and the boxes a moving shape may align with. */
  function snapContext(svg, deck, ids) {
    const unit = svg.clientWidth ? deck.width / svg.clientWidth : 1;
    const targets = deck.slide(state.slide).shapes.filter((x) => !ids.includes(x.id) && !x.hidden && !x.rotation).map((x) => ({ x: x.x, y: x.y, width: x.w, height: x.h }));
    targets.push({ x: 0, y: 0, width: deck.width, height: deck.height });
    return { unit, targets, map: (v) => v / unit };
  }

  // Set while one of this editor's drags runs, so that only its hints reach the status bar.
  let dragging = false;
  const startDrag = (e, opts) => {
    dragging = true;
    return IX.startDrag(e, opts);
  };

  function endDragView() {
    dragging = false;
    drag = null;
    tip.hide();
    clearGuides();
  }

  function dragAdjust(e, s) {
    const svg = canvas.querySelector('#slide-svg');
    let value = null;
    const key = e.target.closest('[data-adjust]').getAttribute('data-adjust');
    drag = startDrag(e, {
      target: canvas,
      cursor: 'ew-resize',
      onClick: endDragView,
      onMove(st) {
        const p = slidePoint(svg, { clientX: st.x, clientY: st.y });
        value = adjustValue(s, key, { x: p.x - s.x, y: p.y - s.y });
        if (value === null) return;
        // The shape redraws at the new value while the handle moves.
        replaceObject(svg, { ...s, adjustments: { ...s.adjustments, [key]: value } }, state.deck, doc, hints());
        paintSelection();
      },
      onEnd() {
        endDragView();
        if (value === null) return;
        run(() => edit('도형 조정', (deck) => deck.setAdjustment(state.slide, s.id, key, value)));
      },
      onCancel() {
        endDragView();
        drawCanvas();
      },
    });
  }

  /**
   * Moves one end of a connector with the pointer; near a site of a rectangle, rounded rectangle or
   * ellipse the end snaps to it and attaches there. The new path is one undo step.
   */
  function dragConnectorEnd(e, s, which) {
    const svg = canvas.querySelector('#slide-svg');
    const deck = state.deck;
    const points = connectorPoints(s);
    if (!points) return;
    const unit = svg.clientWidth ? deck.width / svg.clientWidth : 1;
    const sites = deck.slide(state.slide).shapes
      .filter((x) => x.id !== s.id && x.kind === 'shape' && ATTACHABLE.has(x.geometry) && !x.rotation && !x.flipH && !x.flipV && !x.hidden)
      .flatMap((shape) => [0, 1, 2, 3].map((site) => {
        const [x, y] = sitePoint(shape, site);
        return { shape, site, x, y };
      }));
    const at = which === 'start' ? 0 : points.length - 1;
    let result = null;
    drag = startDrag(e, {
      target: canvas,
      scroller: stage,
      cursor: 'crosshair',
      onClick: endDragView,
      onMove(st) {
        const p = slidePoint(svg, { clientX: st.x, clientY: st.y });
        // Alt keeps the end free of the sites.
        const near = st.alt ? null : sites.map((x) => ({ ...x, d: Math.hypot(x.x - p.x, x.y - p.y) })).filter((x) => x.d <= 12 * unit).sort((a, b) => a.d - b.d)[0] ?? null;
        const point = near ? [near.x, near.y] : [Math.max(0, Math.min(deck.width, p.x)), Math.max(0, Math.min(deck.height, p.y))];
        const next = points.map((q, i) => (i === at ? point : q));
        result = { points: next, snap: near };
        paintSelection({ id: s.id, end: { points: next, sites, snap: near } });
        // The side is translated here: joined to the shape's own name, the page's translation cannot match it.
        tip.show(st.x, st.y, near ? `${near.shape.name || near.shape.id} · ${tr(['위', '왼쪽', '아래', '오른쪽'][near.site])}` : `${round1(point[0])}, ${round1(point[1])}`);
      },
      onEnd() {
        endDragView();
        const r = result;
        paintSelection();
        if (!r) return;
        const other = at === 0 ? points[points.length - 1] : points[0];
        const mine = r.points[at];
        // Both ends in one place make no line.
        if (Math.hypot(mine[0] - other[0], mine[1] - other[1]) < 1) return;
        const connections = { start: s.connections?.start ?? null, end: s.connections?.end ?? null };
        const was = connections[which];
        connections[which] = r.snap ? { id: r.snap.shape.id, idx: siteIndex(r.snap.shape.geometry, r.snap.site) } : null;
        // Dropped back where it was (a small nudge onto the same site) is no change and no undo step.
        const now = connections[which];
        const sameLink = (!was && !now) || (was && now && was.id === now.id && was.idx === now.idx);
        if (sameLink && Math.hypot(mine[0] - points[at][0], mine[1] - points[at][1]) < 0.01) return;
        run(() => {
          edit('연결선 끝 이동', (d) => d.setConnectorPath(state.slide, s.id, r.points, connections));
          select([s.id]);
        });
      },
      onCancel() {
        endDragView();
        paintSelection();
      },
    });
  }

  /** Turns the shape about its centre with the pointer; Shift in steps of 15°. */
  function dragRotate(e, s) {
    const svg = canvas.querySelector('#slide-svg');
    const cx = s.x + s.w / 2;
    const cy = s.y + s.h / 2;
    let angle = null;
    drag = startDrag(e, {
      target: canvas,
      cursor: 'grabbing',
      onClick: endDragView,
      onMove(st) {
        const p = slidePoint(svg, { clientX: st.x, clientY: st.y });
        let a = (Math.atan2(p.y - cy, p.x - cx) * 180) / Math.PI + 90;
        if (st.shift) a = Math.round(a / 15) * 15;
        angle = Math.round((((a % 360) + 360) % 360) * 10) / 10;
        replaceObject(svg, { ...s, rotation: angle }, state.deck, doc, hints());
        tip.show(st.x, st.y, `${angle}°`);
      },
      onEnd() {
        endDragView();
        if (angle === null) return;
        const value = angle;
        run(() => edit('회전', (deck) => deck.setTransform(state.slide, s.id, { rotation: value })));
      },
      onCancel() {
        endDragView();
        drawCanvas();
      },
    });
  }

  function dragResize(e, s, hx, hy) {
    const svg = canvas.querySelector('#slide-svg');
    const deck = state.deck;
    const start = slidePoint(svg, e);
    const b = { x: s.x, y: s.y, w: s.w, h: s.h };
    const ctx = snapContext(svg, deck, [s.id]);
    let rect = null;
    drag = startDrag(e, {
      target: canvas,
      scroller: stage,
      hint: tr(IX.HINTS.resize),
      onClick: endDragView,
      cursor: hx === hy ? 'nwse-resize' : 'nesw-resize',
      onMove(st) {
        const p = slidePoint(svg, { clientX: st.x, clientY: st.y });
        let dx = p.x - start.x;
        let dy = p.y - start.y;
        // Ctrl: from the centre, so both sides move.
        const k = st.ctrl ? 2 : 1;
        let w = Math.max(1, hx ? b.w + k * dx : b.w - k * dx);
        let hgt = Math.max(1, hy ? b.h + k * dy : b.h - k * dy);
        if (st.shift && b.w > 0 && b.h > 0) {
          // Shift: the original proportions, led by the larger change.
          const r = Math.max(w / b.w, hgt / b.h);
          w = b.w * r;
          hgt = b.h * r;
        }
        const place = (ww, hh) =>
          st.ctrl
            ? { x: b.x + (b.w - ww) / 2, y: b.y + (b.h - hh) / 2, w: ww, h: hh }
            : { x: hx ? b.x : b.x + b.w - ww, y: hy ? b.y : b.y + b.h - hh, w: ww, h: hh };
        rect = place(w, hgt);
        let guides = [];
        if (!st.alt && !st.shift && !st.ctrl) {
          const edges = [hx ? 'right' : 'left', hy ? 'bottom' : 'top'];
          const snapped = IX.snap({ x: rect.x, y: rect.y, width: rect.w, height: rect.h }, ctx.targets, { threshold: 6 * ctx.unit, edges });
          guides = snapped.guides;
          w = Math.max(1, w + (hx ? snapped.dx : -snapped.dx));
          hgt = Math.max(1, hgt + (hy ? snapped.dy : -snapped.dy));
          rect = place(w, hgt);
        }
        IX.drawGuides(guideLayer(), guides, ctx.map);
        paintSelection({ id: s.id, rect });
        tip.show(st.x, st.y, `${round1(rect.w)} × ${round1(rect.h)}`);
      },
      onEnd() {
        endDragView();
        if (!rect) return;
        const r = rect;
        run(() => edit('개체 크기', (d) => d.setBounds(state.slide, s.id, r)));
      },
      onCancel() {
        endDragView();
        paintSelection();
      },
    });
  }

  /** Picks the cell of the selected table under the pointer; with `extend` the range from the first pick. */
  function pickCell(id, e, extend) {
    const s = state.deck?.slide(state.slide).shapes.find((x) => x.id === id);
    if (s?.kind !== 'table' || s.rotation) return;
    const p = slidePoint(canvas.querySelector('#slide-svg'), e);
    const { columns, rows } = tableLayout(s.table, s.w, s.h);
    const find = (sizes, v) => {
      let at = 0;
      for (let i = 0; i < sizes.length; i++) {
        if (v < at + sizes[i]) return i;
        at += sizes[i];
      }
      return sizes.length - 1;
    };
    const r = find(rows.map((row) => row.h), p.y - s.y);
    const c = find(columns, p.x - s.x);
    const from = extend && state.cells?.id === id ? state.cells : { ar: r, ac: c };
    state.cells = { id, ar: from.ar, ac: from.ac, r0: Math.min(from.ar, r), c0: Math.min(from.ac, c), r1: Math.max(from.ar, r), c1: Math.max(from.ac, c) };
    paintSelection();
  }

  function dragMove(e, node, id, wasOnly = false) {
    const svg = canvas.querySelector('#slide-svg');
    const deck = state.deck;
    const s = deck.slide(state.slide).shapes.find((x) => x.id === id);
    if (!s) return;
    const start = slidePoint(svg, e);
    const base = node.getAttribute('transform') ?? '';
    const ctx = snapContext(svg, deck, state.selection);
    let move = { dx: 0, dy: 0, copy: false };
    drag = startDrag(e, {
      target: canvas,
      scroller: stage,
      bounds: stage,
      hint: tr(IX.HINTS.move),
      cursor: 'move',
      onClick() {
        // A plain click on one shape of a multiple selection selects that shape alone.
        dragging = false;
        drag = null;
        if (!e.shiftKey && state.selection.length > 1) select([id]);
        // A click in a table that was already selected picks a cell (Shift: a range of cells).
        else if (wasOnly) pickCell(id, e, e.shiftKey);
      },
      onMove(st) {
        const p = slidePoint(svg, { clientX: st.x, clientY: st.y });
        let dx = p.x - start.x;
        let dy = p.y - start.y;
        // Shift: only along the axis of the larger movement.
        if (st.shift) {
          if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
          else dx = 0;
        }
        let guides = [];
        if (!st.alt) {
          if (state.grid) {
            dx = core.snap(s.x + dx, 16) - s.x;
            dy = core.snap(s.y + dy, 16) - s.y;
          } else {
            const snapped = IX.snap({ x: s.x + dx, y: s.y + dy, width: s.w, height: s.h }, ctx.targets, { threshold: 6 * ctx.unit });
            if (!st.shift || dx !== 0) dx += snapped.dx;
            if (!st.shift || dy !== 0) dy += snapped.dy;
            guides = snapped.guides;
          }
        }
        move = { dx, dy, copy: st.ctrl };
        node.setAttribute('transform', `translate(${dx} ${dy}) ${base}`);
        IX.drawGuides(guideLayer(), guides, ctx.map);
        paintSelection({ dx, dy });
        tip.show(st.x, st.y, `${round1(s.x + dx)}, ${round1(s.y + dy)}`);
      },
      onEnd() {
        endDragView();
        const { dx, dy, copy } = move;
        if (Math.abs(dx) < 0.05 && Math.abs(dy) < 0.05) {
          node.setAttribute('transform', base);
          paintSelection();
          return;
        }
        const ids = [...state.selection];
        const shapes = deck.slide(state.slide).shapes;
        let made = [];
        run(() => {
          // Ctrl: the moved shapes are copies; the originals stay where they were.
          made = edit(copy ? '개체 복사' : '개체 이동', (d) => {
            const moves = ids.map((sid) => {
              const m = shapes.find((x) => x.id === sid);
              return m && { id: copy ? d.copyShape(state.slide, sid) : sid, box: { x: m.x + dx, y: m.y + dy, w: m.w, h: m.h } };
            }).filter(Boolean);
            d.setBoundsMany(state.slide, moves);
            return moves.map((m) => m.id);
          });
        });
        if (copy && made.length) select(made);
      },
      onCancel() {
        endDragView();
        node.setAttribute('transform', base);
        paintSelection();
      },
    });
  }

  canvas.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !state.deck || state.editing) return;
    // The presses below are kept from moving the focus, so a press on the slide hands the editor the
    // keyboard itself: the shell gives it only once the document's set-up ends, and until then a shape
    // picked and Ctrl+Z or Delete pressed went nowhere.
    keepKeys();
    // A drag still running here lost its release somewhere: it ends as cancelled.
    if (drag?.active) drag.cancel();
    const shapes = state.deck.slide(state.slide).shapes;
    const one = state.selection.length === 1 ? shapes.find((x) => x.id === state.selection[0]) : null;
    if (one && e.target.closest?.('[data-adjust]')) {
      e.preventDefault();
      dragAdjust(e, one);
      return;
    }
    const end = e.target.closest?.('[data-end]');
    if (one && end) {
      e.preventDefault();
      dragConnectorEnd(e, one, end.getAttribute('data-end'));
      return;
    }
    if (one && e.target.closest?.('[data-rotate]')) {
      e.preventDefault();
      dragRotate(e, one);
      return;
    }
    const handle = e.target.closest?.('[data-handle]');
    if (one && handle) {
      const [hx, hy] = [...handle.getAttribute('data-handle')].map(Number);
      e.preventDefault();
      dragResize(e, one, hx, hy);
      return;
    }
    const target = e.target.closest?.('g.slide-object');
    if (!target) {
      select([]);
      return;
    }
    const id = target.getAttribute('data-id');
    const wasOnly = state.selection.length === 1 && state.selection[0] === id;
    // A press on a shape already in a multiple selection keeps the selection, so all of it moves.
    if (e.shiftKey) select([...new Set([...state.selection, id])]);
    else if (!state.selection.includes(id)) select([id]);
    if (state.readOnly) return;
    e.preventDefault();
    dragMove(e, target, id, wasOnly);
  });

  // The release normally reaches the drag first; one that a page handler kept from it must not
  // leave the drag running.
  canvas.addEventListener('pointerup', (e) => {
    const d = drag;
    if (d?.active && d.state?.pointerId === e.pointerId) win.setTimeout(() => d.active && d.end(), 0);
  });

  // Ctrl+wheel zooms the slide: a wheel notch to the next 10 %, a touchpad pinch smoothly.
  stage.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey || !state.deck) return;
      e.preventDefault();
      const next = IX.wheelZoom(e, state.zoom, { min: 0.25, max: 4 });
      if (next === state.zoom) return;
      state.zoom = next;
      fitCanvas();
      paintSelection();
    },
    { passive: false },
  );

  // The drag hints stand at the left of the status bar while a drag runs.
  let statusBeforeHint = null;
  const onHint = (e) => {
    const text = String(e.detail?.text ?? '');
    if (text && dragging) {
      statusBeforeHint ??= status.textContent;
      setStatus(text);
    } else if (statusBeforeHint !== null) {
      setStatus(statusBeforeHint);
      statusBeforeHint = null;
    }
  };
  // The kit sends them on the page's own window, where every editor of the page hears them.
  const pageWindow = scope.host?.ownerDocument?.defaultView ?? win;
  pageWindow.addEventListener('kova-interaction-hint', onHint);

  canvas.addEventListener('dblclick', (e) => {
    // While the pointer was captured for a drag the event's target is the canvas itself.
    const under = doc.elementFromPoint?.(e.clientX, e.clientY) ?? (win.document ?? doc).elementFromPoint?.(e.clientX, e.clientY);
    const target = e.target.closest?.('g.slide-object') ?? under?.closest?.('g.slide-object');
    if (!target || state.readOnly) return;
    beginTextEdit(target.getAttribute('data-id'));
  });

  function beginTextEdit(id) {
    const deck = need();
    const s = deck.slide(state.slide).shapes.find((x) => x.id === id);
    if (!s || s.kind !== 'shape') return false;
    endTextEdit(true);
    const node = canvas.querySelector(`g.slide-object[data-id="${win.CSS.escape(id)}"]`);
    const box = node.getBoundingClientRect();
    const host = canvas.getBoundingClientRect();
    const area = h('textarea', { class: 'sl-text-editor', 'aria-label': '텍스트 편집', 'data-shape': id });
    area.value = s.text?.text ?? '';
    Object.assign(area.style, {
      left: `${box.left - host.left}px`, top: `${box.top - host.top}px`, width: `${Math.max(box.width, 60)}px`, height: `${Math.max(box.height, 28)}px`,
    });
    canvas.append(area);
    state.editing = { id, area, original: s.text?.text ?? '', slide: state.slide };
    area.addEventListener('keydown', (ev) => {
      if (ev.key === 'Escape') {
        ev.preventDefault();
        endTextEdit(false);
      } else if (ev.key === 'Enter' && (ev.ctrlKey || ev.metaKey)) {
        ev.preventDefault();
        endTextEdit(true);
      }
      ev.stopPropagation();
    });
    area.addEventListener('compositionstart', () => {
      if (state.editing?.area === area) state.editing.composing = true;
    });
    area.addEventListener('compositionend', () => {
      if (state.editing?.area === area) state.editing.composing = false;
    });
    area.addEventListener('blur', () => {
      if (!state.editing?.refocus) endTextEdit(true);
    });
    area.focus();
    area.select();
    return true;
  }

  function endTextEdit(commit) {
    const ed = state.editing;
    if (!ed) return;
    state.editing = null;
    const text = ed.area.value;
    // The range selected in the box stays the target of formatting while its shape stays selected.
    const range = { slide: ed.slide, id: ed.id, from: ed.area.selectionStart, to: ed.area.selectionEnd };
    state.textRange = commit && range.from < range.to ? range : null;
    // The keyboard stays with the editor (Ctrl+S, arrows) once the text box goes.
    const hadFocus = doc.activeElement === ed.area;
    ed.area.remove();
    if (hadFocus) app.focus({ preventScroll: true });
    if (commit && text !== ed.original && state.deck) {
      try {
        edit('텍스트 수정', (deck) => deck.setText(ed.slide, ed.id, text));
      } catch (ex) {
        if (!(ex instanceof UnsafeTextEdit)) {
          tell(ex.message);
          return;
        }
        // Nothing was changed; what was typed stays in the box to be changed in smaller steps.
        tell(UNSAFE_TEXT);
        if (ed.slide === state.slide && beginTextEdit(ed.id)) {
          state.editing.area.value = text;
          state.editing.original = ed.original;
        }
      }
    }
  }

  // --- slide list --------------------------------------------------------------------------------

  thumbs.addEventListener('click', (e) => {
    const item = e.target.closest?.('.sl-thumb');
    if (item) select([], item.dataset.page ?? Number(item.dataset.index));
  });
  let dragSlide = null;
  thumbs.addEventListener('dragstart', (e) => {
    const item = e.target.closest?.('.sl-thumb');
    dragSlide = item ? Number(item.dataset.index) : null;
    e.dataTransfer?.setData('text/plain', String(dragSlide));
  });
  thumbs.addEventListener('dragover', (e) => {
    if (dragSlide !== null) e.preventDefault();
  });
  thumbs.addEventListener('drop', (e) => {
    e.preventDefault();
    const item = e.target.closest?.('.sl-thumb');
    if (dragSlide === null || !item) return;
    const from = dragSlide;
    dragSlide = null;
    const to = Number(item.dataset.index);
    if (from !== to) run(() => moveSlide(from, to));
  });

  function moveSlide(from, to) {
    edit('슬라이드 이동', (deck) => deck.moveSlide(from, to));
    select([], to);
  }

  // --- slide show ----------------------------------------------------------------------------------

  function present(from = state.slide) {
    const deck = need();
    if (inMaster()) return tell(MASTER_VIEW);
    closeShow();
    const layer = h('div', { class: 'sl-show', tabindex: '0', role: 'dialog', 'aria-label': '슬라이드 쇼' });
    const slot = h('div', { class: 'sl-show-slide', 'data-i18n-ignore': '' });
    // The presenter's notes of the shown slide, over its foot; N shows or hides them.
    const notes = h('div', { class: 'sl-show-notes', 'data-i18n-ignore': '', hidden: '' });
    layer.append(slot, notes);
    app.append(layer);
    const visible = [...Array(deck.slideCount).keys()].filter((i) => !deck.slide(i).hidden);
    if (visible.length === 0) visible.push(from);
    let at = Math.max(0, visible.indexOf(from));
    const show = () => {
      slot.style.aspectRatio = `${deck.width} / ${deck.height}`;
      slot.replaceChildren(renderSlide(deck, visible[at], { document: doc }));
      layer.setAttribute('data-slide', String(visible[at]));
      notes.textContent = deck.slide(visible[at]).notes;
    };
    const step = (d) => {
      const next = at + d;
      if (next >= visible.length) closeShow();
      else if (next >= 0) {
        at = next;
        show();
      }
    };
    layer.addEventListener('keydown', (e) => {
      if (['ArrowRight', 'ArrowDown', 'PageDown', ' ', 'Enter'].includes(e.key)) step(1);
      else if (['ArrowLeft', 'ArrowUp', 'PageUp', 'Backspace'].includes(e.key)) step(-1);
      else if (e.key === 'Escape') closeShow();
      else if (e.key === 'n' || e.key === 'N') notes.hidden = !notes.hidden;
      else return;
      e.preventDefault();
      e.stopPropagation();
    });
    layer.addEventListener('click', (e) => {
      if (!e.target.closest?.('a')) step(1);
    });
    state.show = { layer, fullscreen: false };
    show();
    layer.focus();
    try {
      const req = layer.requestFullscreen?.();
      if (req) {
        state.show.fullscreen = true;
        req.catch(() => {
          if (state.show) state.show.fullscreen = false;
        });
      }
    } catch {
      // full screen refused: the layer still fills the editor
    }
    const onExit = () => {
      if (!doc.fullscreenElement && state.show?.layer === layer && state.show.fullscreen) closeShow();
    };
    (win.document ?? doc).addEventListener?.('fullscreenchange', onExit);
    state.show.off = () => (win.document ?? doc).removeEventListener?.('fullscreenchange', onExit);
  }

  function closeShow() {
    const s = state.show;
    if (!s) return;
    state.show = null;
    s.off?.();
    if (s.fullscreen && (win.document ?? doc).fullscreenElement) (win.document ?? doc).exitFullscreen?.().catch(() => {});
    s.layer.remove();
    app.focus?.();
  }

  // --- saving --------------------------------------------------------------------------------------

  /** The saved package (fonts embedded when that option is on). */
  async function exportBytes(format) {
    const deck = need();
    const own = deck.format;
    // The handle asks for the first listed format when its caller names none: that means the
    // document's own package, whatever its type.
    if (format && format !== own && format !== FORMATS[0]) throw err(`Export format must match source package: ${format}`);
    return fonts.savedBytes(deck);
  }

  // The OpenDocument exporter carries text frames only: a deck converted from ODP or OTP goes back
  // to its own file while every shape is a plain text frame; with more (a table, a picture, a drawn
  // shape) it is saved as PPTX under the document's name, so that nothing is lost.
  function odfSaveBack(deck) {
    const back = state.odf;
    if (!back || back.deck !== deck) return null;
    const plain = (s) => s.kind === 'shape' && (!s.geometry || s.geometry === 'rect') && !['solid', 'pattern', 'image'].includes(s.fill?.type) && !s.line?.width;
    for (let i = 0; i < deck.slideCount; i++) if (!deck.slide(i).shapes.every(plain)) return null;
    return back;
  }

  function odfBytes(deck, back, pptx) {
    const slides = Array.from({ length: deck.slideCount }, (_, i) => ({
      shapes: deck.slide(i).shapes.map((s) => ({ text: s.text?.text ?? '', x: s.x, y: s.y, w: s.w, h: s.h })),
    }));
    return odpExport(slides, deck.width, deck.height, pptx, back.format);
  }

  async function saveToFile(saveAs = false) {
    const deck = need();
    endTextEdit(true);
    commitNotes();
    const token = deck.history.token;
    let bytes = await exportBytes(deck.format);
    if (deck !== state.deck) return null;
    const ext = deck.format;
    let name = safeFileName(deck.name, ext);
    let type = deck.mime;
    const back = odfSaveBack(deck);
    if (back) {
      const out = odfBytes(deck, back, new Uint8Array(bytes));
      bytes = out.bytes;
      type = out.mime;
      name = back.name;
    }
    const blob = new win.Blob([bytes], { type });
    const url = win.URL.createObjectURL(blob);
    const a = doc.createElement('a');
    a.href = url;
    a.download = name;
    if (saveAs) win.__kovaSaveIntent = 'save-as';
    doc.body.appendChild(a);
    let pending = null;
    try {
      a.click();
    } finally {
      pending = takeHostSave(win);
      a.remove();
      if (saveAs) win.__kovaSaveIntent = undefined;
      win.setTimeout(() => win.URL.revokeObjectURL(url), LINK_LIFETIME_MS);
    }
    // Inside the program the host writes the file: saved only once it says so.
    if (!(await hostSaved(pending)).ok) return null;
    if (deck !== state.deck) return name;
    // An edit made while the fonts were being read is not in this file.
    if (deck.history.token === token) deck.history.markSaved();
    recovery.clear().catch(() => {});
    refresh('edit');
    emitChange('edit');
    tell(`'${name}'을(를) 저장했습니다.`);
    return name;
  }

  // --- recovery ------------------------------------------------------------------------------------

  function scheduleRecovery() {
    if (!state.recoveryOn || !state.deck) return;
    win.clearTimeout(state.timer);
    setStatus('자동 저장 예약');
    const seq = ++state.saveSeq;
    state.timer = win.setTimeout(() => {
      const idle = win.requestIdleCallback ? (fn) => win.requestIdleCallback(fn, { timeout: 1_000 }) : (fn) => win.setTimeout(fn, 0);
      idle(() => {
        state.saveChain = state.saveChain.then(() => recoverySave(seq));
      });
    }, AUTOSAVE_DELAY_MS);
  }

  async function recoverySave(seq) {
    const deck = state.deck;
    if (!deck || !state.recoveryOn || seq !== state.saveSeq) return;
    const token = deck.history.token;
    try {
      setStatus('자동 저장 중');
      const bytes = deck.save();
      if (deck !== state.deck || token !== deck.history.token || !state.recoveryOn) return;
      await recovery.put({ bytes, name: deck.name, updatedAt: new Date().toISOString() });
      setStatus(`자동 저장 완료 · ${new Date().toLocaleTimeString()}`);
    } catch (e) {
      if (isStorageRefusal(e)) {
        state.recoveryOn = false;
        setStatus('자동 저장 사용 불가 · 이 환경에서는 브라우저 저장소를 쓸 수 없습니다. PPTX 파일로 저장해 주세요.');
      } else {
        setStatus('자동 저장 실패');
        tell(`복구 저장에 실패했습니다. PPTX 파일로 저장해 주세요. ${e?.message ?? e}`);
      }
    }
  }

  function toggleRecovery() {
    state.recoveryOn = !state.recoveryOn;
    setStatus(state.recoveryOn ? '복구 저장 켜짐' : '복구 저장 꺼짐 · 이미 저장된 복구 사본은 남아 있습니다');
    if (state.recoveryOn) {
      state.lastToken = null;
      scheduleRecovery();
    }
    syncRibbon();
  }

  async function offerRecovery() {
    if (!state.recoveryOn) return;
    let rec = null;
    try {
      rec = await recovery.get();
    } catch {
      return;
    }
    if (!rec) return;
    const when = new Date(rec.updatedAt);
    const openBtn = h('button', { type: 'button', 'data-action': 'recovery-open', text: '복구본 열기' });
    const laterBtn = h('button', { type: 'button', 'data-action': 'recovery-later', text: '나중에' });
    notice.replaceChildren(
      h('strong', { text: '이전 작업의 복구본이 있습니다' }),
      h('span', { text: String(rec.name ?? '').replace(/\.[^.]+$/, '') }),
      h('span', { text: `${when.toLocaleDateString()} ${when.toLocaleTimeString()}에 자동 저장` }),
      h('span', { text: '파일로 저장하지 않은 편집을 되살립니다.' }),
      openBtn,
      laterBtn,
    );
    notice.hidden = false;
    openBtn.addEventListener('click', () => {
      notice.hidden = true;
      openBytes(rec.bytes, rec.name || '복구.pptx', { dirty: true }).catch((e) => tell(e.message));
    });
    laterBtn.addEventListener('click', () => {
      notice.hidden = true;
    });
  }

  // --- commands --------------------------------------------------------------------------------------

  function run(fn) {
    try {
      const out = fn();
      if (out && typeof out.catch === 'function') out.catch((e) => tell(e.message));
    } catch (e) {
      tell(e.message);
    }
  }

  function undo() {
    const deck = need();
    if (state.readOnly) throw err(READ_ONLY);
    // In a text box being typed in, undo first puts its text back as it was.
    const ed = state.editing;
    if (ed && ed.area.value !== ed.original) {
      ed.area.value = ed.original;
      return true;
    }
    endTextEdit(false);
    const step = deck.history.undo();
    if (step?.screenBefore) {
      // The view the step was made in comes back with it (a master edit undone shows the master).
      const screen = step.screenBefore;
      state.view = screen.view ?? 'normal';
      state.normalSlide = screen.normalSlide ?? state.normalSlide;
      state.slide = screen.slide ?? state.slide;
      state.selection = screen.selection ?? [];
    }
    refresh('edit');
    return !!step;
  }

  function redo() {
    const deck = need();
    if (state.readOnly) throw err(READ_ONLY);
    const step = deck.history.redo();
    refresh('edit');
    return !!step;
  }

  const actions = {
    save: () => saveToFile(false),
    'save-as': () => saveToFile(true),
    undo,
    redo,
    'add-slide': () => {
      const at = edit('새 슬라이드', (deck) => deck.addSlide(state.slide));
      select([], at);
    },
    'duplicate-slide': () => {
      const at = edit('슬라이드 복제', (deck) => deck.duplicateSlide(state.slide));
      select([], at);
    },
    'delete-slide': () => edit('슬라이드 삭제', (deck) => deck.deleteSlide(state.slide)),
    'move-slide-up': () => state.slide > 0 && moveSlide(state.slide, state.slide - 1),
    'move-slide-down': () => state.slide < need().slideCount - 1 && moveSlide(state.slide, state.slide + 1),
    'add-text': () => {
      const at = placeFor({ x: 80, y: 80, w: 500, h: 100 });
      const id = edit('텍스트 상자', (deck) => deck.addText(state.slide, { ...at, text: '텍스트' }));
      select([id]);
    },
    'add-shape': () => openShapeGallery(),
    'add-table': () => {
      const deck = need();
      const w = Math.min(600, deck.width * 0.7);
      const at = placeFor({ x: (deck.width - w) / 2, y: deck.height * 0.3, w, h: 120 });
      const id = edit('표 삽입', (d) => d.addTable(state.slide, { rows: 3, columns: 3, ...at }));
      select([id]);
    },
    'add-chart': () => {
      const deck = need();
      const w = Math.min(640, deck.width * 0.6);
      const h = Math.min(400, deck.height * 0.6);
      const at = placeFor({ x: (deck.width - w) / 2, y: (deck.height - h) / 2, w, h });
      const id = edit('차트 삽입', (d) => d.addChart(state.slide, NEW_CHART, at));
      select([id]);
    },
    'add-connector': () => {
      const deck = need();
      const at = placeFor({ x: deck.width * 0.35, y: deck.height / 2, w: deck.width * 0.3, h: 0 });
      const points = [[at.x, at.y], [at.x + at.w, at.y]];
      const id = edit('연결선', (d) => d.addConnector(state.slide, { points, stroke: '#404040', strokeWidth: 2, dash: 'solid', head: 'none', tail: 'triangle' }));
      select([id]);
    },
    'table-add-row': () => tableEdit('행 추가', (d, id) => d.addTableRow(state.slide, id)),
    'table-add-column': () => tableEdit('열 추가', (d, id) => d.addTableColumn(state.slide, id)),
    // With cells picked, their rows or columns go; else the last one.
    'table-delete-row': () => {
      const c = state.cells;
      tableEdit('행 삭제', (d, id) => {
        if (c?.id !== id) return d.deleteTableRow(state.slide, id);
        for (let r = c.r1; r >= c.r0; r--) d.deleteTableRow(state.slide, id, r);
      });
      state.cells = null;
      paintSelection();
    },
    'table-delete-column': () => {
      const c = state.cells;
      tableEdit('열 삭제', (d, id) => {
        if (c?.id !== id) return d.deleteTableColumn(state.slide, id);
        for (let k = c.c1; k >= c.c0; k--) d.deleteTableColumn(state.slide, id, k);
      });
      state.cells = null;
      paintSelection();
    },
    'new-slide-layout': () => openMenu('new-slide-layout', need().layouts().map((l) => ({ value: l.part, label: l.name }))),
    'slide-layout': () => openMenu('slide-layout', need().layouts().map((l) => ({ value: l.part, label: l.name }))),
    'table-merge': () => {
      const c = state.cells;
      if (!c || (c.r0 === c.r1 && c.c0 === c.c1)) return tell('병합할 셀을 둘 이상 고르세요.');
      tableEdit('셀 병합', (d, id) => d.mergeTableCells(state.slide, id, c));
      state.cells = null;
      paintSelection();
    },
    'table-cell-fill': () => {
      if (!selectedTable()) return tell('표를 먼저 선택하세요.');
      openMenu('table-cell-fill', [{ value: 'none', label: '채우기 없음' }, ...PALETTE.map(([value, label]) => ({ value, label, swatch: value }))]);
    },
    bold: () => toggleText('굵게', 'bold'),
    italic: () => toggleText('기울임꼴', 'italic'),
    underline: () => toggleText('밑줄', 'underline'),
    'font-size-up': () => stepSize(1),
    'font-size-down': () => stepSize(-1),
    'font-family': () => openMenu('font-family', FONT_CHOICES.map((f) => ({ value: f, label: f, font: f }))),
    'font-color': () => openMenu('font-color', PALETTE.map(([value, label]) => ({ value, label, swatch: value }))),
    'align-left': () => formatText('맞춤', () => ({ align: 'l' })),
    'align-center': () => formatText('맞춤', () => ({ align: 'ctr' })),
    'align-right': () => formatText('맞춤', () => ({ align: 'r' })),
    'align-justify': () => formatText('맞춤', () => ({ align: 'just' })),
    bullets: () => toggleList('글머리 기호', 'bullet'),
    numbering: () => toggleList('번호 매기기', 'number'),
    'line-spacing': () => openMenu('line-spacing', [100, 115, 150, 200, 250, 300].map((v) => ({ value: v, label: (v / 100).toFixed(v % 10 ? 2 : 1) }))),
    'shape-fill': () => openMenu('shape-fill', [{ value: 'none', label: '채우기 없음' }, ...PALETTE.map(([value, label]) => ({ value, label, swatch: value }))]),
    'shape-line': () => openMenu('shape-line', [{ value: 'none', label: '윤곽선 없음' }, ...PALETTE.map(([value, label]) => ({ value, label, swatch: value }))]),
    'bring-to-front': () => orderSelection('front'),
    'send-to-back': () => orderSelection('back'),
    'rotate-right': () => shapesEdit('회전', (d, s) => d.setTransform(state.slide, s.id, { rotation: ((s.rotation ?? 0) + 90) % 360 })),
    'flip-horizontal': () => shapesEdit('좌우 대칭', (d, s) => d.setTransform(state.slide, s.id, { flipH: !s.flipH })),
    group: () => {
      const ids = [...state.selection];
      if (ids.length < 2) return tell('그룹으로 묶을 개체를 둘 이상 선택하세요.');
      const id = edit('그룹', (d) => d.groupShapes(state.slide, ids));
      select([id]);
    },
    ungroup: () => {
      const g = selectedOne('group');
      if (!g) return tell('풀 그룹을 먼저 선택하세요.');
      const ids = edit('그룹 해제', (d) => d.ungroupShape(state.slide, g.id));
      select(ids);
    },
    'add-picture': () => insertPicture(),
    'replace-picture': () => {
      const p = selectedOne('picture');
      if (!p) return tell('바꿀 그림을 먼저 선택하세요.');
      return pickPicture().then((file) => file && edit('그림 바꾸기', (d) => d.replacePicture(state.slide, p.id, file.bytes)));
    },
    'crop-picture': () => {
      const p = selectedOne('picture');
      if (!p) return tell('자를 그림을 먼저 선택하세요.');
      openCropMenu(p);
    },
    'present-start': () => present(0),
    'master-view': () => toggleMaster(),
    'delete-shape': () => {
      // A master's placeholders are what the slides' text hangs from: they are moved, not removed.
      if (inMaster()) return tell('마스터 보기에서는 개체 틀을 지울 수 없습니다.');
      const ids = [...state.selection];
      if (ids.length) edit('개체 삭제', (deck) => ids.forEach((id) => deck.deleteShape(state.slide, id)));
    },
    grid: () => {
      state.grid = !state.grid;
      drawCanvas();
      syncRibbon();
    },
    'zoom-in': () => {
      state.zoom = Math.min(4, state.zoom * 1.25);
      drawCanvas();
    },
    'zoom-out': () => {
      state.zoom = Math.max(0.25, state.zoom / 1.25);
      drawCanvas();
    },
    present: () => present(),
    print: () => scope.print?.(),
    autosave: toggleRecovery,
    'embed-fonts': () => {
      fonts.setEmbedding(!fonts.embedding());
      syncRibbon();
    },
    'show-system-fonts': () => fonts.showSystem(),
    'add-font-file': () => fonts.addFile(),
    shortcuts: () => shortcuts?.openDialog(),
  };

  // --- formatting ----------------------------------------------------------------------------------

  // i18n-skip: font family names
  const FONT_CHOICES = ['Malgun Gothic', 'Noto Sans KR', 'Noto Serif KR', 'Arial', 'Calibri', 'Times New Roman', 'Georgia', 'Courier New'];
  const PALETTE = [
    ['#000000', '검정'], ['#FFFFFF', '흰색'], ['#7F7F7F', '회색'], ['#C00000', '진한 빨강'], ['#FF0000', '빨강'], ['#FFC000', '주황'],
    ['#FFFF00', '노랑'], ['#92D050', '연두'], ['#00B050', '초록'], ['#00B0F0', '하늘색'], ['#0070C0', '파랑'], ['#002060', '남색'], ['#7030A0', '보라'],
  ];
  const SIZES = [8, 9, 10, 10.5, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 44, 48, 54, 60, 66, 72, 80, 88, 96, 120];
  const ptOf = (px) => Math.round(((px * 72) / 96) * 10) / 10;

  /**
   * The text a formatting command changes: the selection inside the text box being typed in (with
   * only a caret, the word it stands in), the range last selected there while its shape is still the
   * one selected, or else all the text of every selected shape that holds text.
   */
  function textTargets() {
    const deck = need();
    const ed = state.editing;
    if (ed && ed.slide === state.slide) {
      let from = ed.area.selectionStart;
      let to = ed.area.selectionEnd;
      if (from === to) {
        const text = ed.area.value;
        while (from > 0 && /[^\s]/.test(text[from - 1])) from--;
        while (to < text.length && /[^\s]/.test(text[to])) to++;
      }
      return [{ id: ed.id, from, to }];
    }
    const r = state.textRange;
    if (r && r.slide === state.slide && state.selection.length === 1 && state.selection[0] === r.id) return [{ id: r.id, from: r.from, to: r.to }];
    const shapes = deck.slide(state.slide).shapes;
    return state.selection.filter((id) => shapes.find((x) => x.id === id)?.kind === 'shape').map((id) => ({ id, from: null, to: null }));
  }

  /** The runs of a shape's text that the range covers, each with its own start and end. */
  function runsIn(deck, id, from, to) {
    const s = deck.slide(state.slide).shapes.find((x) => x.id === id);
    const out = [];
    let at = 0;
    for (const [n, para] of (s?.text?.paragraphs ?? []).entries()) {
      if (n) at += 1;
      for (const run of para.runs) {
        const start = at;
        at += run.text.length;
        if (!run.text.length || run.text === '\n') continue;
        if (from === null || (start < to && at > from) || (from === to && start <= from && from <= at)) {
          out.push({ run, from: from === null ? start : Math.max(start, from), to: from === null ? at : Math.min(at, to) });
        }
      }
    }
    return out;
  }

  /**
   * Runs one formatting change as one undo step: what was typed in the open text box is kept first,
   * then `pieces(deck, target)` gives the [{from, to, style}] to apply to each target.
   */
  function formatText(label, pieces) {
    const targets = textTargets();
    if (!targets.length) {
      tell('서식을 바꿀 텍스트 상자를 먼저 선택하세요.');
      return;
    }
    const ed = state.editing;
    const typed = ed ? ed.area.value : null;
    const shapes = need().slide(state.slide).shapes;
    edit(label, (d) => {
      if (ed && typed !== ed.original) d.setText(ed.slide, ed.id, typed);
      for (const t of targets) {
        const list = pieces(d, t);
        // In the master view a placeholder is formatted whole, and so is the text of every slide under it.
        if (inMaster() && shapes.find((x) => x.id === t.id)?.placeholder) {
          d.stylePlaceholder(state.slide, t.id, Array.isArray(list) ? list[0]?.style ?? {} : list);
          continue;
        }
        for (const p of Array.isArray(list) ? list : [{ from: t.from, to: t.to, style: list }]) d.styleText(state.slide, t.id, { from: p.from, to: p.to }, p.style);
      }
    });
    if (ed && state.editing === ed) ed.original = typed;
  }

  // Bold, italic and underline go off when all the text already has them, else on for all of it.
  const toggleText = (label, key) =>
    formatText(label, (d, t) => {
      const runs = runsIn(d, t.id, t.from, t.to);
      return { [key]: !(runs.length && runs.every((r) => r.run[key])) };
    });

  const toggleList = (label, kind) =>
    formatText(label, (d, t) => {
      const s = d.slide(state.slide).shapes.find((x) => x.id === t.id);
      const paras = s?.text?.paragraphs ?? [];
      const on = paras.length && paras.every((p) => !p.runs.length || (kind === 'number' ? !!p.numbering : !!p.bullet && !p.numbering));
      return { bullet: on ? 'none' : kind };
    });

  // Each run grows or shrinks to the next size of the list from its own size.
  const stepSize = (dir) =>
    formatText(dir > 0 ? '글꼴 크기 크게' : '글꼴 크기 작게', (d, t) =>
      runsIn(d, t.id, t.from, t.to).map((r) => {
        const pt = ptOf(r.run.size);
        const next = dir > 0 ? SIZES.find((v) => v > pt) ?? Math.min(4000, pt + 10) : [...SIZES].reverse().find((v) => v < pt) ?? Math.max(1, pt - 1);
        return { from: r.from, to: r.to, style: { size: next } };
      }),
    );

  function selectedOne(kind) {
    if (state.selection.length !== 1) return null;
    const s = need().slide(state.slide).shapes.find((x) => x.id === state.selection[0]);
    return s?.kind === kind ? s : null;
  }

  /** One undo step over every selected shape. */
  function shapesEdit(label, fn) {
    const shapes = need().slide(state.slide).shapes.filter((x) => state.selection.includes(x.id));
    if (!shapes.length) {
      tell('개체를 먼저 선택하세요.');
      return;
    }
    const ids = shapes.map((x) => x.id);
    edit(label, (d) => shapes.forEach((x) => fn(d, x)));
    select(ids);
  }

  function orderSelection(direction) {
    const ids = [...state.selection];
    if (!ids.length) return tell('개체를 먼저 선택하세요.');
    edit(direction === 'front' ? '맨 앞으로 가져오기' : '맨 뒤로 보내기', (d) => d.orderShapes(state.slide, ids, direction));
    select(ids);
  }

  function pickMenu(action, value) {
    switch (action) {
      case 'font-family':
        return formatText('글꼴', () => ({ font: value }));
      case 'font-color':
        return formatText('글꼴 색', () => ({ color: value }));
      case 'line-spacing':
        return formatText('줄 간격', () => ({ lineSpacing: Number(value) }));
      case 'shape-fill':
        return shapesEdit('도형 채우기', (d, x) => ['shape', 'picture'].includes(x.kind) && d.setFill(state.slide, x.id, value));
      case 'new-slide-layout': {
        const at = edit('새 슬라이드', (d) => d.addSlide(state.slide, value));
        return select([], at);
      }
      case 'slide-layout':
        return edit('슬라이드 레이아웃', (d) => d.applyLayout(state.slide, value));
      case 'table-cell-fill': {
        // The picked cells, or every cell of the table.
        const t = selectedTable();
        if (!t) return tell('표를 먼저 선택하세요.');
        const c = state.cells?.id === t.id ? state.cells : { r0: 0, c0: 0, r1: t.table.rows.length - 1, c1: t.table.columns.length - 1 };
        return tableEdit('셀 채우기', (d, id) => {
          for (let r = c.r0; r <= c.r1; r++) for (let k = c.c0; k <= c.c1; k++) if (t.table.rows[r]?.cells[k]) d.styleTableCell(state.slide, id, r, k, { fill: value });
        });
      }
      case 'shape-line':
        return shapesEdit('도형 윤곽선', (d, x) => ['shape', 'picture', 'connector'].includes(x.kind) && d.setStroke(state.slide, x.id, value, x.line?.width || 1.5));
      default:
    }
  }

  // A drop-down of choices under its ribbon button. Its buttons keep the text box's selection, as
  // the ribbon's do.
  let menu = null;
  function closeMenu() {
    menu?.remove();
    menu = null;
  }
  function placeMenu(node, action) {
    const anchor = [...ribbon.querySelectorAll(`button[data-action="${action}"]`)].find((x) => x.offsetParent) ?? ribbon;
    const at = anchor.getBoundingClientRect();
    const base = app.getBoundingClientRect();
    node.style.left = `${Math.max(0, at.left - base.left)}px`;
    node.style.top = `${at.bottom - base.top + 4}px`;
    app.append(node);
  }
  // A picked menu's focused button goes with it: the keyboard comes back to the editor (Ctrl+S,
  // Delete, Page Down) unless something of it kept the focus (the text box being typed in).
  function keepKeys() {
    if (!app.contains(doc.activeElement)) app.focus({ preventScroll: true });
  }
  function openMenu(action, items) {
    need();
    closeMenu();
    menu = h('div', { class: 'sl-menu', role: 'menu', 'data-menu': action });
    for (const item of items) {
      const b = h('button', { type: 'button', role: 'menuitem', 'data-value': String(item.value), title: item.label, 'aria-label': item.label });
      if (item.swatch) {
        menu.classList.add('sl-swatches');
        b.append(h('span', { class: 'sl-swatch', style: `background:${item.swatch}` }));
      } else b.append(h('span', { text: item.label, ...(item.font ? { style: `font-family:"${item.font}"` } : {}) }));
      menu.append(b);
    }
    menu.addEventListener('click', (e) => {
      const b = e.target.closest?.('button[data-value]');
      if (!b) return;
      closeMenu();
      keepKeys();
      run(() => pickMenu(action, b.dataset.value));
    });
    menu.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        closeMenu();
        app.focus();
      }
    });
    placeMenu(menu, action);
  }

  /** The crop of a picture as percentages of each side, applied together. */
  function openCropMenu(p) {
    closeMenu();
    menu = h('form', { class: 'sl-menu sl-crop', 'data-menu': 'crop-picture', 'aria-label': '자르기' });
    const fields = [['l', '왼쪽'], ['t', '위쪽'], ['r', '오른쪽'], ['b', '아래쪽']].map(([k, label]) => {
      const input = h('input', { type: 'number', min: '0', max: '95', step: '1', name: k, value: String(Math.round(p.crop[k] * 100)) });
      menu.append(h('label', {}, h('span', { text: `${label} %` }), input));
      return input;
    });
    menu.append(h('button', { type: 'submit', text: '적용' }));
    menu.addEventListener('submit', (e) => {
      e.preventDefault();
      const [l, t, r, b] = fields.map((f) => Math.max(0, Number(f.value) || 0) / 100);
      closeMenu();
      keepKeys();
      run(() => {
        edit('그림 자르기', (d) => d.cropPicture(state.slide, p.id, { l, t, r, b }));
        select([p.id]);
      });
    });
    menu.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        closeMenu();
        app.focus();
      }
    });
    placeMenu(menu, 'crop-picture');
    fields[0].focus();
    fields[0].select();
  }

  // Pressing a ribbon or menu button leaves the keyboard (and the selection) in the text box.
  app.addEventListener('mousedown', (e) => {
    if (state.editing && e.target.closest?.('.sl-ribbon button, .sl-menu button')) e.preventDefault();
  });
  app.addEventListener('pointerdown', (e) => {
    if (menu && !e.target.closest?.('.sl-menu, .sl-ribbon button[aria-haspopup]')) closeMenu();
  });

  // --- pictures --------------------------------------------------------------------------------------

  /** A PNG or JPEG the user picks: through the program's own file dialog, or the page's file input in a browser. */
  async function pickPicture() {
    const host = pageWindow.__kovaHost;
    if (host?.invoke) {
      let answer;
      try {
        answer = await host.invoke('plugin:kova-native|pick_file', { payload: { accept: '.png,.jpg,.jpeg' } });
      } catch (e) {
        if (/cancel/i.test(`${e?.code ?? ''} ${e?.message ?? e}`)) return null;
        throw e;
      }
      if (!answer?.uri) return null;
      const bytes = new Uint8Array(await host.invoke('read_temp', { path: answer.uri }));
      return checkedPicture(bytes, String(answer.uri).split('/').pop());
    }
    return new Promise((resolve, reject) => {
      const input = h('input', { type: 'file', accept: 'image/png,image/jpeg', hidden: '' });
      input.addEventListener('change', () => {
        const file = input.files?.[0];
        input.remove();
        if (!file) return resolve(null);
        file.arrayBuffer().then((b) => resolve(checkedPicture(new Uint8Array(b), file.name)), reject);
      });
      input.addEventListener('cancel', () => {
        input.remove();
        resolve(null);
      });
      app.append(input);
      input.click();
    });
  }

  function checkedPicture(bytes, name) {
    if (!imageKind(bytes)) throw err('PNG 또는 JPEG 그림만 넣을 수 있습니다.');
    if (bytes.length > 32 * 1024 * 1024) throw err('32MB보다 큰 그림은 넣을 수 없습니다.');
    return { bytes, name };
  }

  /** Inserts a picked picture in the middle of the slide at its own proportions, at most 60 % of the slide. */
  async function insertPicture() {
    need();
    const file = await pickPicture();
    if (!file) return;
    const deck = need();
    const size = imageSize(file.bytes) ?? { width: 4, height: 3 };
    const k = Math.min((deck.width * 0.6) / size.width, (deck.height * 0.6) / size.height, 1);
    const w = Math.max(1, size.width * k);
    const hgt = Math.max(1, size.height * k);
    const at = placeFor({ x: (deck.width - w) / 2, y: (deck.height - hgt) / 2, w, h: hgt });
    const id = edit('그림 삽입', (d) => d.addPicture(state.slide, { bytes: file.bytes, name: file.name, ...at }));
    select([id]);
    app.focus();
  }

  /** The place of a new object on the current slide: its default place, or further on when that is taken. */
  function placeFor(wanted) {
    const deck = need();
    return placeNew({ width: deck.width, height: deck.height }, deck.slide(state.slide).shapes, wanted);
  }

  function selectedTable() {
    if (state.selection.length !== 1) return null;
    const s = need().slide(state.slide).shapes.find((x) => x.id === state.selection[0]);
    return s?.kind === 'table' ? s : null;
  }

  function tableEdit(label, fn) {
    const t = selectedTable();
    if (!t) {
      tell('표를 먼저 선택하세요.');
      return;
    }
    edit(label, (d) => fn(d, t.id));
    select([t.id]);
  }

  // The shape gallery: the common preset shapes, each drawn as its own outline.
  const GALLERY = [
    ['rect', '사각형'], ['roundRect', '둥근 사각형'], ['snip1Rect', '잘린 사각형'], ['ellipse', '타원'], ['triangle', '삼각형'], ['rtTriangle', '직각 삼각형'],
    ['parallelogram', '평행 사변형'], ['trapezoid', '사다리꼴'], ['diamond', '마름모'], ['pentagon', '오각형'], ['hexagon', '육각형'], ['octagon', '팔각형'],
    ['plus', '십자형'], ['donut', '도넛'], ['noSmoking', '금지 표시'], ['blockArc', '막힌 원호'], ['heart', '하트'], ['lightningBolt', '번개'],
    ['sun', '해'], ['moon', '달'], ['smileyFace', '웃는 얼굴'], ['cloud', '구름'], ['can', '원통'], ['cube', '정육면체'],
    ['rightArrow', '오른쪽 화살표'], ['leftArrow', '왼쪽 화살표'], ['upArrow', '위쪽 화살표'], ['downArrow', '아래쪽 화살표'], ['leftRightArrow', '양방향 화살표'], ['chevron', '갈매기형 수장'],
    ['homePlate', '오각형 화살표'], ['curvedRightArrow', '휘어진 화살표'], ['star4', '포인트가 4개인 별'], ['star5', '포인트가 5개인 별'], ['star8', '포인트가 8개인 별'], ['ribbon2', '리본'],
    ['wedgeRectCallout', '사각형 설명선'], ['wedgeEllipseCallout', '타원형 설명선'], ['cloudCallout', '구름 모양 설명선'], ['flowChartProcess', '순서도: 처리'], ['flowChartDecision', '순서도: 판단'], ['flowChartTerminator', '순서도: 단말'],
    ['line', '선'], ['bracePair', '중괄호'], ['wave', '물결'], ['frame', '액자'], ['foldedCorner', '접힌 모서리'], ['teardrop', '눈물 방울'],
  ];
  let gallery = null;
  function closeShapeGallery() {
    gallery?.remove();
    gallery = null;
  }
  function openShapeGallery() {
    need();
    // A second press (or a double click) leaves the open gallery as it is.
    if (gallery) return;
    gallery = h('div', { class: 'sl-gallery', role: 'menu', 'aria-label': '도형' });
    for (const [geometry, label] of GALLERY) {
      const b = h('button', { type: 'button', role: 'menuitem', 'data-geometry': geometry, title: label, 'aria-label': label });
      const svg = doc.createElementNS('http://www.w3.org/2000/svg', 'svg');
      svg.setAttribute('viewBox', '-2 -2 28 24');
      const path = doc.createElementNS('http://www.w3.org/2000/svg', 'path');
      path.setAttribute('d', presetPath(geometry, 24, 20));
      svg.append(path);
      b.append(svg);
      gallery.append(b);
    }
    gallery.addEventListener('click', (e) => {
      const b = e.target.closest?.('button[data-geometry]');
      if (!b) return;
      closeShapeGallery();
      run(() => {
        const deck = need();
        const at = placeFor({ x: deck.width / 2 - 120, y: deck.height / 2 - 80, w: 240, h: 160 });
        const id = edit('도형 삽입', (d) => d.addShape(state.slide, { geometry: b.dataset.geometry, ...at }));
        select([id]);
        app.focus();
      });
    });
    gallery.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        closeShapeGallery();
        app.focus();
      }
    });
    const anchor = [...ribbon.querySelectorAll('button[data-action="add-shape"]')].find((x) => x.offsetParent) ?? ribbon;
    const at = anchor.getBoundingClientRect();
    const base = app.getBoundingClientRect();
    gallery.style.left = `${Math.max(0, at.left - base.left)}px`;
    gallery.style.top = `${at.bottom - base.top + 4}px`;
    app.append(gallery);
    gallery.querySelector('button')?.focus();
  }
  app.addEventListener('pointerdown', (e) => {
    if (gallery && !e.target.closest?.('.sl-gallery, button[data-action="add-shape"]')) closeShapeGallery();
  });

  function execute(name) {
    const fn = actions[name];
    if (!fn) throw err(`Unknown action: ${name}`, -32602);
    return fn();
  }

  ribbon.addEventListener('click', (e) => {
    const b = e.target.closest?.('button[data-action]');
    if (b && !b.disabled) run(() => execute(b.dataset.action));
  });
  masterBar.addEventListener('click', (e) => {
    if (!e.target.closest?.('button[data-action]')) return;
    run(() => execute('master-view'));
    // The button hides with its bar; the keyboard stays with the editor (Ctrl+S, arrows, Page Down).
    app.focus({ preventScroll: true });
  });
  const onEmbeddingChange = () => syncRibbon();
  win.addEventListener('kova-font-embedding-change', onEmbeddingChange);

  // Profile keys (save, undo, the slide show …) come from the shared shortcut kit; the keys below
  // are the canvas's own (moving shapes, paging slides, editing text).
  function onKey(e) {
    if (state.show || state.editing || !state.deck || e.defaultPrevented) return;
    if (e.isComposing || e.keyCode === 229) return;
    if (e.target?.closest?.('textarea, input, select, [contenteditable="true"]')) return;
    if ((e.key === 'Delete' || e.key === 'Backspace') && state.selection.length) {
      e.preventDefault();
      run(() => execute('delete-shape'));
    } else if (e.key === 'Delete' && e.target?.closest?.('.sl-thumbs')) {
      e.preventDefault();
      run(() => execute('delete-slide'));
    } else if ((e.key === 'PageDown' || e.key === 'PageUp') && !inMaster()) {
      const next = state.slide + (e.key === 'PageDown' ? 1 : -1);
      if (next >= 0 && next < state.deck.slideCount) select([], next);
      e.preventDefault();
    } else if (e.key.startsWith('Arrow') && state.selection.length && !state.readOnly && !e.ctrlKey && !e.metaKey && !e.altKey) {
      const step = e.shiftKey ? 10 : 1;
      const [dx, dy] = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] }[e.key] ?? [0, 0];
      const shapes = state.deck.slide(state.slide).shapes;
      e.preventDefault();
      run(() => edit('개체 이동', (deck) => {
        const moves = state.selection.map((id) => shapes.find((x) => x.id === id)).filter(Boolean);
        deck.setBoundsMany(state.slide, moves.map((s) => ({ id: s.id, box: { x: s.x + dx, y: s.y + dy, w: s.w, h: s.h } })));
      }));
    } else if (e.key === 'F2' && state.selection.length === 1) {
      if (beginTextEdit(state.selection[0])) e.preventDefault();
    }
  }
  app.addEventListener('keydown', onKey);

  // Keys of the editor's own commands beyond the common profile table.
  // F5 shows from the first slide (as the task guide tells), Shift+F5 from the slide in view.
  const OWN_KEYS = { present: ['F5'], presentHere: ['Shift+F5'], newSlide: ['Ctrl+M'], duplicateSlide: ['Ctrl+D'] };
  shortcuts = KovaShortcuts.create({
    document: doc,
    storage: storage ?? null,
    kind: 'slides',
    getFileName: () => state.deck?.name ?? '프레젠테이션.pptx',
    root: app,
    commands: {
      undo: () => execute('undo'),
      redo: () => execute('redo'),
      save: () => execute('save'),
      saveAs: () => execute('save-as'),
      print: () => execute('print'),
      present: () => execute('present-start'),
      presentHere: () => execute('present'),
      newSlide: () => execute('add-slide'),
      duplicateSlide: () => execute('duplicate-slide'),
    },
    overrides: { office: OWN_KEYS, hancom: OWN_KEYS, ichitaro: OWN_KEYS },
    titles: {
      get present() {
        return tr('슬라이드 쇼');
      },
      get presentHere() {
        return tr('현재 슬라이드부터');
      },
      get newSlide() {
        return tr('새 슬라이드');
      },
      get duplicateSlide() {
        return tr('슬라이드 복제');
      },
    },
    enabled: () => !!state.deck && !state.show,
    // Inside the text box its own undo steps back through the typing.
    skip: (e) => e.target === state.editing?.area && ['Ctrl+Z', 'Ctrl+Y', 'Ctrl+Shift+Z'].some((k) => KovaShortcuts.matches(e, k)),
    // The text box being typed in is the editor's own: saving works from there too.
    isEditorTarget: (target) => target === state.editing?.area,
    isComposing: () => !!state.editing?.composing,
    commitComposition: () => {
      const ed = state.editing;
      if (!ed?.composing) return;
      // Moving the focus away and back makes the input method commit what it holds.
      ed.refocus = true;
      ed.area.blur();
      ed.area.focus();
      ed.refocus = false;
    },
    getDocumentToken: () => (state.deck ? `${state.deck.name}|${state.deck.history.token}` : null),
    onError: (e) => tell(e?.message ?? String(e)),
  });
  shortcuts.mount(statusbar);

  // --- opening -------------------------------------------------------------------------------------

  async function legacyClient() {
    if (state.legacy) return state.legacy;
    const fetchOk = async (name, as) => {
      const res = await win.fetch(scope.asset(name));
      if (!res.ok) throw err('구형 Office 문서 변환 엔진을 사용할 수 없습니다.');
      return as === 'text' ? res.text() : new Uint8Array(await res.arrayBuffer());
    };
    const [workerSource, wasmBytes] = await Promise.all([fetchOk('legacy/worker.bundle.js', 'text'), fetchOk('legacy/core.wasm', 'bytes')]);
    state.legacy = new KovaLegacyClient({ workerSource, wasmBytes });
    return state.legacy;
  }

  async function open(input, name = '프레젠테이션.pptx') {
    const bytes = input instanceof Uint8Array ? input : new Uint8Array(input instanceof ArrayBuffer ? input : await new win.Response(input).arrayBuffer());
    const ext = extensionOf(name);
    const product = ext === null ? null : productOfExtension(ext);
    if (product && product !== 'slides' && typeof win.KOVA_OFFICE_ROUTE === 'function') {
      await win.KOVA_OFFICE_ROUTE(new win.File([bytes], String(name)), product);
      return { routed: true };
    }
    await ready;
    if (/\.(ppt|pot|pps)$/i.test(name)) {
      setStatus('PPT를 로컬에서 변환하는 중…');
      let result;
      try {
        result = await (await legacyClient()).convert(bytes, { filename: name, mode: 'best-effort' });
      } catch (e) {
        state.legacy?.reset?.();
        state.legacy = null;
        throw e;
      } finally {
        setStatus('');
      }
      if (!result || result.error || !result.bytes?.length) throw err(result?.error ? String(result.error?.message ?? result.error) : '변환된 문서가 없습니다.');
      const converted = `${name.replace(/\.(ppt|pot|pps)$/i, '')}-converted.pptx`;
      const deck = await openBytes(new Uint8Array(result.bytes), converted);
      tell('PPT 변환본을 열었습니다. 원본과 다른 요소가 있는지 확인하고 PPTX로 저장해 주세요.');
      return { converted: true, name: deck.name, report: result.report ?? null };
    }
    if (/\.(odp|otp)$/i.test(name)) return openOdf(bytes, name);
    if (/\.thmx$/i.test(name)) return openTheme(bytes, name);
    setStatus('슬라이드를 준비하는 중…');
    try {
      const deck = await openBytes(bytes, name);
      return { name: deck.name };
    } finally {
      setStatus('');
    }
  }

  // An OpenDocument presentation converts through the format adapters under a loading session (its
  // dialog shows the work and can cancel it) and opens as a PPTX of the same name.
  async function openOdf(bytes, name) {
    const kit = win.KovaDocumentLoading ?? scope.host?.ownerDocument?.defaultView?.KovaDocumentLoading ?? globalThis.KovaDocumentLoading;
    if (typeof kit?.LoadSession !== 'function') throw err('이 화면에서는 문서 변환 기능을 쓸 수 없습니다.');
    const file = new win.File([bytes], String(name).split(/[\\/]/).pop());
    const session = new kit.LoadSession('pptx', file.name);
    let converted;
    try {
      converted = await presentationImport(file, session);
    } finally {
      session.close();
    }
    const deck = await openBytes(odpToPptx(converted, bytes, file.name), converted.name);
    state.odf = { deck, format: /\.otp$/i.test(file.name) ? 'otp' : 'odp', name: file.name };
    tell(converted.warning);
    return { converted: true, name: deck.name };
  }

  // --- the same-page interface and the adapter -------------------------------------------------------

  const native = {
    open: (bytes, name) => open(bytes, name),
    newDocument: (layout) => newDocument(layout),
    export: (format) => exportBytes(format),
    setReadOnly: (on) => setReadOnly(on),
    get document() {
      return state.deck;
    },
    get slideIndex() {
      return state.slide;
    },
    get zoom() {
      return state.zoom;
    },
    // An exact zoom (a pinch), drawn as the zoom buttons draw it.
    setZoom(z) {
      if (!(Number(z) > 0)) return state.zoom;
      state.zoom = Math.min(4, Math.max(0.25, Number(z)));
      drawCanvas();
      return state.zoom;
    },
    select: (ids, slide) => select(ids, slide),
    beginTextEdit,
    endTextEdit,
    present,
    closeShow,
    edit,
    execute,
    undo,
    redo,
  };
  win.KovaSlides = native;

  function setReadOnly(on) {
    state.readOnly = !!on;
    if (state.readOnly) endTextEdit(true);
    app.toggleAttribute('data-readonly', state.readOnly);
    syncRibbon();
  }

  function info() {
    const deck = need();
    return {
      product: 'slides', name: deck.name, dirty: deck.history.dirty(), readOnly: state.readOnly, revision: revision(), nativeRevision: revision(),
      token: deck.history.token, slideCount: deck.slideCount, slideIndex: inMaster() ? state.normalSlide : state.slide, view: state.view, canvas: { width: deck.width, height: deck.height },
    };
  }

  const ready = (async () => {
    core = await coreReady;
    if (options.sample === true) {
      try {
        const res = await win.fetch(scope.asset('sample.pptx'));
        if (res.ok) {
          await openBytes(new Uint8Array(await res.arrayBuffer()), 'KOVA Present 샘플.pptx');
          return;
        }
      } catch {
        // no sample among the assets: a new presentation instead
      }
    }
    await newDocument();
    offerRecovery().catch(() => {});
  })();
  ready.catch(() => {});

  /** One slide as PNG, its longer side maxSize (16–2,048) pixels. */
  async function capture({ slideIndex = state.slide, maxSize = 2_048 } = {}) {
    return captureDeck(need(), slideIndex, maxSize);
  }

  /** One slide of a deck (the open one or a scratch copy) as PNG. */
  async function captureDeck(deck, slideIndex, maxSize) {
    if (!Number.isInteger(slideIndex) || slideIndex < 0 || slideIndex >= deck.slideCount) throw err('Invalid slide index', -32602);
    const side = Math.max(16, Math.min(2_048, Math.round(Number(maxSize) || 2_048)));
    const scale = side / Math.max(deck.width, deck.height);
    const width = Math.max(1, Math.round(deck.width * scale));
    const height = Math.max(1, Math.round(deck.height * scale));
    const svg = renderSlide(deck, slideIndex, { document: doc, inlineImages: true });
    svg.setAttribute('width', String(width));
    svg.setAttribute('height', String(height));
    const text = new win.XMLSerializer().serializeToString(svg);
    // A data: URL keeps the drawing same-origin, so the canvas stays readable.
    const img = new win.Image();
    img.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`;
    await img.decode();
    const canvas = doc.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, width, height);
    ctx.drawImage(img, 0, 0, width, height);
    const data = canvas.toDataURL('image/png');
    return { mime: 'image/png', base64: data.slice(data.indexOf(',') + 1), width, height, slideIndex };
  }

  // A copy of the open deck to try changes on without touching it.
  const scratch = async () => {
    const deck = need();
    return SlideDocument.open(core, deck.pkg.export(), deck.name, { win });
  };
  const api = { need, edit, select, info, state, revision, execute, scratch, captureDeck };
  const tools = makeTools(api);

  return {
    ready,
    formats: [...FORMATS, 'md', 'json-md'],
    native,
    open,
    newDocument: () => newDocument(),
    async export(format) {
      const deck = need();
      // Text still being typed belongs to what is saved.
      endTextEdit(true);
      commitNotes();
      if (format === 'md' || format === 'json-md') return slidesMarkdown(deck).export(format);
      const bytes = await exportBytes(format);
      return new win.Blob([bytes], { type: deck.mime });
    },
    isDirty: () => (state.deck ? state.deck.history.dirty() : false),
    acknowledgeSaved(fence) {
      const deck = state.deck;
      if (!deck || !fence || state.editing) return false;
      if (notesSlide === state.slide && notesSlide < deck.slideCount && notesBox.value.replace(/\r\n?/g, '\n') !== deck.slide(notesSlide).notes) return false;
      if (fence.token !== deck.history.token || fence.nativeRevision !== revision()) return false;
      deck.history.markSaved();
      recovery.clear().catch(() => {});
      refresh('edit');
      emitChange('edit');
      return true;
    },
    info,
    read: (args = {}) => tools.read(args),
    selection() {
      if (!state.deck) return null;
      if (state.editing) {
        const a = state.editing.area;
        return { slideIndex: state.slide, shapeIds: [state.editing.id], text: a.value.slice(a.selectionStart, a.selectionEnd), editing: true };
      }
      if (!state.selection.length) return null;
      const shapes = state.deck.slide(state.slide).shapes;
      return { slideIndex: state.slide, shapeIds: [...state.selection], text: state.selection.map((id) => shapes.find((s) => s.id === id)?.text?.text ?? '').join('\n') };
    },
    reveal(target = {}) {
      const deck = need();
      const slide = Number(target.slide ?? target.slideIndex ?? state.slide);
      if (!Number.isInteger(slide) || slide < 0 || slide >= deck.slideCount) throw err('Invalid slide index', -32602);
      const id = target.id ?? target.shapeId;
      select(id === undefined ? [] : [String(id)], slide);
      return { ok: true };
    },
    capture: (args) => capture(args ?? {}),
    fontState: () => fonts.fontState(state.deck),
    get tools() {
      return tools.descriptors;
    },
    setReadOnly,
    undo,
    redo,
    execute: (name) => execute(name),
    print: () => scope.print?.(),
    focus() {
      app.focus?.();
    },
    dispose() {
      if (state.disposed) return;
      state.disposed = true;
      win.clearTimeout(state.timer);
      win.clearTimeout(messageTimer);
      app.removeEventListener('keydown', onKey);
      pageWindow.removeEventListener('kova-interaction-hint', onHint);
      drag?.cancel();
      tip.hide();
      win.removeEventListener('kova-font-embedding-change', onEmbeddingChange);
      shortcuts?.destroy();
      shortcuts = null;
      bar.detach();
      fonts.dispose();
      ribbonStyle.remove();
      resizeWatch?.disconnect();
      closeShow();
      state.legacy?.reset?.();
      state.deck?.release();
      state.deck = null;
      recovery.close();
      app.remove();
      if (win.KovaSlides === native) win.KovaSlides = undefined;
    },
  };
}
