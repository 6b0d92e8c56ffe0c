// The phone view: documents open reading first at the phone's width, with a slim bar of the page's
// own on top and a dock below. The editors are not changed: their hosts get "m-" classes, the
// style sheet hides their chrome, and everything else goes through their handles. The view
// switches without reloading, so open documents and their histories survive.
import * as tabs from './editors.js';
import { ENGINES } from './engines.js';
import { guardKeyboard, makeFitter, watchKeyboardGuard } from './mobile-fit.js';
import { FRAME_EDITORS, applyFrame, readyDoc, releaseFrame, watchFramePeek } from './mobile-frame.js';
import { makeFindBar, makeFinders } from './mobile-find.js';
import { backToPhone, buildMenu, docName, menuItems, pageText, paintMenu, swipeOf, wantsPhone } from './mobile-menus.js';
import { resetPinchZoom, startPinch } from './pinch.js';
import { getPref, setPref } from './prefs.js';
import { esc, icon, mark, t, toast } from './ui.js';

const CHOICE_KEY = 'kova-suite-mobile';
const FLOW_KEY = 'kova-suite-mobile-flow';
const RESIZE_MS = 220;
const PDF_SCROLL_MS = 120;
const STYLE_NOTICE_MS = 2_600;

// ---- Storage ------------------------------------------------------------------------------

let choiceMemo;
function readChoice() {
  try {
    const v = sessionStorage.getItem(CHOICE_KEY);
    return v === '1' ? true : v === '0' ? false : null;
  } catch {
    return choiceMemo ?? null;
  }
}
function writeChoice(value) {
  choiceMemo = value;
  try {
    if (value === null) sessionStorage.removeItem(CHOICE_KEY);
    else sessionStorage.setItem(CHOICE_KEY, value ? '1' : '0');
  } catch {
    // kept for this page only
  }
}
function readFlow() {
  try {
    return localStorage.getItem(FLOW_KEY) !== 'paper';
  } catch {
    return true;
  }
}
function writeFlow(on) {
  try {
    localStorage.setItem(FLOW_KEY, on ? 'flow' : 'paper');
  } catch {
    // kept for this page only
  }
}

// ---- State --------------------------------------------------------------------------------

const root = () => document.documentElement;
const $ = (id) => document.getElementById(id);

let active = false;
let built = false;
let external = false;
let flow = true;
const modes = new Map();
const stale = new Set();
let queue = Promise.resolve();
let shell = { showRoute: () => {}, pick: () => {}, writerCreate: () => {}, closeMenus: () => {} };
let hooks = { fit: () => {}, pcFit: () => {}, find: null, resetZoom: resetPinchZoom };
let lastProduct = null;
let savedViewport = null;
const labels = [];

/** Later touch layers (fitting, finding, zoom) plug in here. */
export function setMobileHooks(next) {
  hooks = { ...hooks, ...next };
}

const modeOf = (engine) => modes.get(engine) ?? 'edit';
const coarse = () => !!globalThis.matchMedia?.('(pointer: coarse)').matches;
const shortSide = () => Math.min(screen.width || innerWidth, screen.height || innerHeight);
const wanted = () => wantsPhone({ choice: readChoice(), coarse: coarse(), shortSide: shortSide() });
const front = () => tabs.activeInfo();
const frontReady = () => {
  const info = front();
  return info && info.handle ? info : null;
};

function afterFrame() {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      resolve();
    };
    requestAnimationFrame(() => requestAnimationFrame(finish));
    setTimeout(finish, 150);
  });
}

// ---- Labels -------------------------------------------------------------------------------

/** Writes a fixed Korean label translated and remembers it for the next language change. */
function own(el, kind, source) {
  labels.push({ el, kind, source });
  apply({ el, kind, source });
}
function apply({ el, kind, source }) {
  const text = t(source, 'web');
  if (kind === 'text') el.textContent = text;
  else el.setAttribute(kind, text);
}
const relabel = () => labels.forEach(apply);

// ---- Screen pieces -----------------------------------------------------------------------

function button(m, { aria, text, ic, cls = 'm-ic' }) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = cls;
  b.dataset.m = m;
  if (ic) b.innerHTML = icon(ic);
  if (aria) own(b, 'aria-label', aria);
  if (text) {
    const span = document.createElement('span');
    own(span, 'text', text);
    b.append(span);
  }
  return b;
}

function piece(tag, id, cls) {
  const el = document.createElement(tag);
  el.id = id;
  el.className = cls;
  el.hidden = true;
  el.setAttribute('data-i18n-ignore', '');
  return el;
}

let menu = null;
let findBar = null;

function build() {
  if (built) return;
  built = true;
  const view = $('view-editors') ?? document.body;

  const bar = piece('header', 'm-bar', 'm-bar');
  const title = document.createElement('div');
  title.className = 'm-title';
  const name = document.createElement('b');
  name.id = 'm-name';
  const sub = document.createElement('span');
  sub.id = 'm-sub';
  title.append(name, sub);
  const markEl = document.createElement('span');
  markEl.className = 'm-mark';
  markEl.setAttribute('aria-hidden', 'true');
  bar.append(
    button('back', { aria: '처음 화면', ic: 'arrow-left' }),
    button('done', { text: '완료', cls: 'm-txt m-done' }),
    markEl,
    title,
    button('find', { aria: '문서에서 찾기', ic: 'search' }),
    button('show', { aria: '슬라이드 쇼 시작', ic: 'play' }),
    button('style', { ic: 'text-cursor' }),
    button('undo', { aria: '실행 취소', ic: 'undo' }),
    button('redo', { aria: '다시 실행', ic: 'redo' }),
    button('save', { aria: '내려받기', ic: 'download' }),
    button('more', { aria: '더 보기', ic: 'more-vertical' }),
    button('edit', { text: '편집', cls: 'm-txt m-edit-btn' }),
  );

  const pager = piece('div', 'm-pager', 'm-pager');
  const page = document.createElement('span');
  page.id = 'm-page';
  page.setAttribute('aria-live', 'polite');
  pager.append(button('prev', { aria: '앞 장', ic: 'chevron-left' }), page, button('next', { aria: '다음 장', ic: 'chevron-right' }));

  const dock = piece('div', 'm-dock', 'm-dock');
  dock.append(button('find', { text: '문서에서 찾기', ic: 'search', cls: 'm-find-wide' }), button('edit', { text: '편집', cls: 'm-txt m-edit-btn' }));

  const fab = piece('div', 'm-done-fab', 'm-fab');
  fab.append(
    button('undo', { aria: '실행 취소', ic: 'undo' }),
    button('redo', { aria: '다시 실행', ic: 'redo' }),
    button('more', { aria: '더 보기', ic: 'more-vertical' }),
    button('done', { text: '완료', cls: 'm-txt m-done' }),
  );

  view.prepend(bar, pager, dock, fab);
  for (const el of [bar, pager, dock, fab]) el.addEventListener('click', onAction);
  menu = buildMenu(document, { run: runMenu, own });
  findBar = makeFindBar({
    parent: view,
    finders: makeFinders({ handleOf: tabs.handleOf, hostOf: tabs.hostOf }),
    own,
    icon,
    onToggle: (open) => {
      if (open) closeMenu();
      paint();
    },
  });
}

const pieces = () => ['m-bar', 'm-pager', 'm-dock', 'm-done-fab'].map($).filter(Boolean);

// ---- Switching ----------------------------------------------------------------------------

function announce(by) {
  paintBackItem();
  document.dispatchEvent(new CustomEvent('kova-mobile-change', { detail: { active, by } }));
}

function isIOS() {
  return /iP(hone|ad|od)/.test(navigator.platform ?? '') || (/Mac/.test(navigator.platform ?? '') && navigator.maxTouchPoints > 1);
}

function decideOrientation() {
  root().classList.toggle('m-land', innerWidth > innerHeight);
}

async function switchOn(by) {
  if (active) return;
  active = true;
  root().classList.add('m-on');
  const vp = document.querySelector('meta[name="viewport"]');
  if (vp && isIOS()) {
    savedViewport = vp.getAttribute('content');
    vp.setAttribute('content', `${savedViewport}, maximum-scale=1`);
  }
  build();
  decideOrientation();
  const inFront = front()?.id ?? null;
  for (const tab of tabs.snapshot().tabs) {
    if (tab.loading || tab.failed) continue;
    try {
      await tabs.setReading(tab.id, modeOf(tab.id) === 'read');
    } catch (err) {
      console.warn('[mobile] reading', err);
    }
    if (tab.id !== inFront) stale.add(tab.id);
  }
  paint();
  announce(by);
  const info = frontReady();
  if (info) {
    await afterFrame();
    if (active) fitFront(info.id);
    paint();
  }
}

async function switchOff(by) {
  if (!active) return;
  active = false;
  closeMenu();
  findBar?.hide();
  for (const el of pieces()) el.hidden = true;
  const r = root();
  r.classList.remove('m-on', 'm-land', 'm-in-editor', 'm-kb', 'm-pin');
  delete r.dataset.mMode;
  const vp = document.querySelector('meta[name="viewport"]');
  if (vp && savedViewport !== null) vp.setAttribute('content', savedViewport);
  savedViewport = null;
  const inFront = front()?.id ?? null;
  for (const tab of tabs.snapshot().tabs) {
    tabs.hostOf(tab.id)?.classList.remove('m-read', 'm-edit', 'm-flow', 'm-peek');
    guardKeyboard(tabs.hostOf(tab.id), false);
    if (FRAME_EDITORS[tab.id]) releaseFrame(tabs.hostOf(tab.id));
    if (tab.loading || tab.failed) continue;
    try {
      await tabs.setReading(tab.id, false);
    } catch (err) {
      console.warn('[mobile] reading', err);
    }
    if (tab.id !== inFront) stale.add(tab.id);
  }
  announce(by);
  const info = frontReady();
  if (info) {
    await afterFrame();
    if (!active) pcFitFront(info.id);
  }
}

function fitFront(engine, { undoZoom = false } = {}) {
  try {
    hooks.fit(engine, { flow, undoZoom });
  } catch (err) {
    console.warn('[mobile] fit', err);
  }
}
function pcFitFront(engine) {
  try {
    hooks.pcFit(engine);
  } catch (err) {
    console.warn('[mobile] fit', err);
  }
}

/** Queues a switch; resolves the new state. A failing switch is logged and the queue goes on. */
function queueSwitch(on, by) {
  const run = queue.then(() => (on ? switchOn(by) : switchOff(by))).catch((err) => console.warn('[mobile] switch', err));
  queue = run;
  return run.then(() => active);
}

// ---- Modes --------------------------------------------------------------------------------

async function setMode(engine, mode) {
  if (!engine) return;
  modes.set(engine, mode);
  if (!active) {
    if (['writer', 'hwp', 'jtd'].includes(engine) && coarse()) {
      await afterFrame();
      if (!active) pcFitFront(engine);
    }
    return;
  }
  try {
    await tabs.setReading(engine, mode === 'read');
  } catch (err) {
    console.warn('[mobile] reading', err);
  }
  tabs.hostOf(engine)?.classList.remove('m-peek');
  paint();
  await afterFrame();
  if (active) fitFront(engine);
  paint();
}

function onOpen({ id, kind }) {
  modes.set(id, kind === 'new' ? 'edit' : getPref('openMode'));
  stale.delete(id);
  findBar?.forget(id);
  if (!active) return;
  tabs
    .setReading(id, modeOf(id) === 'read')
    .catch((err) => console.warn('[mobile] reading', err))
    .then(afterFrame)
    .then(() => {
      if (active) fitFront(id);
      paint();
    });
  paint();
}

async function onTabs(snap) {
  paintSoon();
  const id = snap.active;
  if (id && stale.has(id) && snap.tabs.some((t) => t.key === snap.activeKey && !t.loading)) {
    stale.delete(id);
    const was = active;
    await afterFrame();
    if (active === was) {
      if (active) fitFront(id);
      else pcFitFront(id);
    }
    paintSoon();
  }
}

// ---- Frame editors ------------------------------------------------------------------------
// A frame editor builds its document late and may reload it: its rules and classes are applied
// once it is ready (asked again every 300 ms, about 15 s at most) and after every load.

const FRAME_TRIES = 50;
const FRAME_WAIT_MS = 300;
const frameWaits = new WeakMap();
const frameLoads = new WeakSet();

function frameState(engine) {
  const r = root().classList;
  return { mode: modeOf(engine), land: r.contains('m-land'), kb: r.contains('m-kb'), pin: !getPref('ribbonFold') };
}

function syncFrame(engine, host, tries = 0) {
  if (!active) return;
  for (const frame of host.querySelectorAll('iframe')) {
    if (frameLoads.has(frame)) continue;
    frameLoads.add(frame);
    frame.addEventListener('load', () => {
      if (!active) return;
      syncFrame(engine, host);
      if (front()?.id === engine) afterFrame().then(() => active && fitFront(engine));
    });
  }
  const doc = applyFrame(engine, host, frameState(engine));
  if (doc) {
    frameWaits.delete(host);
    const canPeek = () => {
      const r = root().classList;
      return active && getPref('ribbonFold') && (r.contains('m-land') || r.contains('m-kb')) && modeOf(engine) === 'edit';
    };
    watchFramePeek(engine, host, doc, { can: canPeek, changed: () => applyFrame(engine, host, frameState(engine)) });
    return;
  }
  if (frameWaits.has(host) || tries >= FRAME_TRIES) return;
  frameWaits.set(host, setTimeout(() => {
    frameWaits.delete(host);
    if (!active) return;
    syncFrame(engine, host, tries + 1);
    if (readyDoc(engine, host) && front()?.id === engine) afterFrame().then(() => active && fitFront(engine));
  }, FRAME_WAIT_MS));
}

// ---- Painting -----------------------------------------------------------------------------

let paintQueued = false;
function paintSoon() {
  if (paintQueued) return;
  paintQueued = true;
  requestAnimationFrame(() => {
    paintQueued = false;
    paint();
  });
}

function show(el, on) {
  if (el) el.hidden = !on;
}

function paint() {
  if (!active || !built) return;
  const snap = tabs.snapshot();
  const r = root();
  const engine = snap.activeKey ? snap.active : null;
  r.classList.toggle('m-in-editor', !!engine);
  r.classList.toggle('m-pin', !getPref('ribbonFold'));
  for (const tab of snap.tabs) {
    const host = tabs.hostOf(tab.id);
    if (!host) continue;
    const m = modeOf(tab.id);
    host.classList.toggle('m-read', m === 'read');
    host.classList.toggle('m-edit', m !== 'read');
    host.classList.toggle('m-flow', tab.id === 'writer' && flow);
    guardKeyboard(host, m === 'read');
    if (FRAME_EDITORS[tab.id]) syncFrame(tab.id, host);
  }
  if (!engine) {
    findBar?.hide();
    for (const el of pieces()) el.hidden = true;
    delete r.dataset.mMode;
    closeMenu();
    return;
  }
  const mode = modeOf(engine);
  const reading = mode === 'read';
  findBar?.check(engine, mode);
  const land = r.classList.contains('m-land');
  r.dataset.mMode = mode;
  const rail = snap.rail;
  for (const el of [...pieces(), menu]) if (el) el.dataset.app = rail;
  if (rail !== lastProduct) {
    lastProduct = rail;
    const m = document.querySelector('#m-bar .m-mark');
    if (m) m.innerHTML = mark(rail, 26);
  }
  const product = ENGINES[engine]?.name ?? '';
  $('m-name').textContent = docName(snap.title, product);
  const unsaved = snap.tabs.some((t) => t.rail === rail && t.dirty);
  $('m-sub').textContent = reading
    ? t('읽기', 'web') + (engine === 'writer' && flow ? ` · ${t('화면 맞춤', 'web')}` : '')
    : t('편집 중', 'web') + (unsaved ? ` · ${t('저장 안 함', 'web')}` : '');

  const bar = $('m-bar');
  const vis = {
    back: reading,
    done: !reading,
    find: reading && land && !!hooks.find,
    show: reading && engine === 'slides',
    style: reading && engine === 'writer',
    undo: !reading,
    redo: !reading,
    save: reading,
    more: true,
    edit: reading && land,
  };
  for (const b of bar.querySelectorAll('[data-m]')) show(b, vis[b.dataset.m] ?? true);
  const style = bar.querySelector('[data-m="style"]');
  style.setAttribute('aria-pressed', String(flow));
  style.innerHTML = icon(flow ? 'page' : 'text-cursor');
  // Named after the other style, the one a press switches to.
  style.setAttribute('aria-label', t(flow ? '종이 모양으로 읽기' : '화면 맞춤으로 읽기', 'web'));
  show(bar, !(land && !reading));
  const dock = $('m-dock');
  show(dock, reading && !land);
  show(dock.querySelector('[data-m="find"]'), !!hooks.find);
  show($('m-done-fab'), !reading && land);
  paintPager(engine, reading);
}

async function paintPager(engine, reading) {
  const pager = $('m-pager');
  if (!reading || (engine !== 'slides' && engine !== 'pdf')) {
    pager.hidden = true;
    return;
  }
  const text = $('m-page');
  let position = null;
  let count = null;
  try {
    const info = (await tabs.handleOf(engine)?.info()) ?? {};
    if (engine === 'slides') {
      position = Number.isFinite(info.slideIndex) ? info.slideIndex + 1 : null;
      count = info.slideCount;
    } else {
      const host = tabs.hostOf(engine);
      const num = host?.querySelector('#page-number');
      const total = host?.querySelector('#page-count');
      position = num && num.value !== '' ? Number(num.value) : info.page;
      const digits = total?.textContent?.match(/\d+/)?.[0];
      count = digits ? Number(digits) : info.pageCount;
    }
  } catch (err) {
    console.warn('[mobile] page', err);
    text.textContent = '';
    pager.hidden = true;
    return;
  }
  if (!active || modeOf(engine) !== 'read' || front()?.id !== engine) return;
  text.textContent = pageText(position, count);
  pager.hidden = !(Number(count) > 1);
  if (engine === 'pdf') watchPdfScroll();
}

let pdfScrollEl = null;
function watchPdfScroll() {
  const vp = tabs.hostOf('pdf')?.querySelector('#viewport');
  if (!vp || vp === pdfScrollEl) return;
  pdfScrollEl = vp;
  let last = 0;
  let timer = 0;
  vp.addEventListener(
    'scroll',
    () => {
      const now = Date.now();
      clearTimeout(timer);
      const wait = Math.max(0, PDF_SCROLL_MS - (now - last));
      timer = setTimeout(() => {
        last = Date.now();
        if (active && front()?.id === 'pdf') paintPager('pdf', modeOf('pdf') === 'read');
      }, wait);
    },
    { passive: true },
  );
}

// ---- Actions ------------------------------------------------------------------------------

function notice(source, options) {
  toast(esc(t(source, 'web')), options);
}

async function save() {
  const info = frontReady();
  if (!info) return;
  let name = '';
  try {
    name = (await info.handle.info())?.name ?? '';
  } catch {
    name = '';
  }
  name ||= $('m-name')?.textContent || 'document';
  try {
    await tabs.downloadDocument(info.id, info.handle, name, info.key);
    notice('내 기기에 내려받았습니다.');
  } catch (err) {
    toast(esc(err?.message ?? err), { error: true });
  }
}

function toggleFlow() {
  flow = !flow;
  writeFlow(flow);
  paint();
  if (front()?.id === 'writer') fitFront('writer');
  notice(flow ? '화면 맞춤으로 읽습니다. 저장되는 쪽 모양은 그대로입니다.' : '종이 모양으로 읽습니다.', { ms: STYLE_NOTICE_MS });
}

async function page(dir) {
  const info = frontReady();
  if (!info) return;
  try {
    if (info.id === 'slides') {
      const now = (await info.handle.info()) ?? {};
      const count = Number(now.slideCount) || 0;
      const at = Number(now.slideIndex) || 0;
      const to = Math.max(0, Math.min(count - 1, at + (dir === 'next' ? 1 : -1)));
      if (to !== at && count > 0) await info.handle.call('slides.switchSlide', { slideIndex: to });
    } else if (info.id === 'pdf') {
      await info.handle.execute(dir);
    }
  } catch (err) {
    console.warn('[mobile] page', err);
  }
  paintPager(info.id, modeOf(info.id) === 'read');
}

async function print() {
  const info = frontReady();
  if (!info) return;
  try {
    if (info.id === 'writer' && flow) {
      // Printing shows the pages as they look; the stored style stays.
      flow = false;
      paint();
      fitFront('writer');
      await afterFrame();
    }
    await tabs.printDocument(info.id);
  } catch (err) {
    toast(esc(err?.message ?? err), { error: true });
  }
}

function onAction(e) {
  const b = e.target.closest?.('[data-m]');
  if (!b || !active) return;
  const engine = front()?.id ?? null;
  const handle = frontReady()?.handle;
  switch (b.dataset.m) {
    case 'back':
      shell.showRoute('home');
      break;
    case 'edit':
      setMode(engine, 'edit');
      break;
    case 'done':
      setMode(engine, 'read');
      break;
    case 'undo':
    case 'redo':
      Promise.resolve()
        .then(() => handle?.[b.dataset.m]())
        .catch((err) => console.warn('[mobile]', err));
      break;
    case 'save':
      save();
      break;
    case 'style':
      toggleFlow();
      break;
    case 'show':
      Promise.resolve()
        .then(() => handle?.execute('present-current'))
        .catch(() => handle?.execute('present'))
        .catch((err) => console.warn('[mobile] show', err));
      break;
    case 'prev':
    case 'next':
      page(b.dataset.m);
      break;
    case 'find':
      hooks.find?.(engine);
      break;
    case 'more':
      openMenu(b);
      break;
    default:
  }
}

// ---- "More" menu ---------------------------------------------------------------------------

let menuOpener = null;

function openMenu(opener) {
  if (!menu) return;
  menuOpener = opener;
  const engine = front()?.id ?? null;
  const barSave = document.querySelector('#m-bar [data-m="save"]');
  const saveHidden = !barSave?.getClientRects().length;
  paintMenu(menu, menuItems({ engine, mode: modeOf(engine), flow, ribbonFold: getPref('ribbonFold'), saveHidden }), { t: (s) => t(s, 'web'), icon });
  menu.hidden = false;
  menu.querySelector('[data-m-item]')?.focus();
}

function closeMenu() {
  if (menu) menu.hidden = true;
}

function runMenu(act) {
  closeMenu();
  const info = front();
  const engine = info?.id ?? null;
  switch (act) {
    case 'style':
      toggleFlow();
      break;
    case 'save':
      save();
      break;
    case 'print':
      print();
      break;
    case 'fit':
      // Fitting forgets the hand zoom itself; asked for by the user it also undoes any zoom.
      if (engine) fitFront(engine, { undoZoom: true });
      break;
    case 'edit':
    case 'read':
      setMode(engine, act);
      break;
    case 'fold':
      setPref('ribbonFold', !getPref('ribbonFold'));
      break;
    case 'new':
      menuOpener?.focus();
      shell.writerCreate();
      break;
    case 'open':
      shell.pick(info ? tabs.snapshot().rail : undefined);
      break;
    case 'theme':
      document.querySelector('[data-theme-toggle]')?.click();
      break;
    case 'home':
      shell.showRoute('home');
      break;
    case 'pc':
      writeChoice(false);
      dropQueryParam();
      queueSwitch(false, 'user');
      break;
    default:
      menuOpener?.focus();
  }
}

function dropQueryParam() {
  const url = new URL(location.href);
  if (!url.searchParams.has('mobile')) return;
  url.searchParams.delete('mobile');
  history.replaceState(history.state, '', url.pathname + url.search + url.hash);
}

// ---- Back-to-phone item -------------------------------------------------------------------

let paintBack = () => {};
function paintBackItem() {
  paintBack(!active && readChoice() === false && coarse());
}

// ---- Swipes and the slide show -------------------------------------------------------------

const NOT_EMPTY = '[data-id], [contenteditable="true"], [contenteditable=""], input, select, button, textarea';

function slideSwipeStart(e) {
  if (e.touches.length !== 1) return null;
  const host = tabs.hostOf('slides');
  if (!host || !host.contains(e.target) || front()?.id !== 'slides') return null;
  if (host.querySelector('#presentation:not([hidden])')?.contains(e.target)) return null;
  if (active) return modeOf('slides') === 'read' ? host : null;
  const area = host.querySelector('#stage-scroll');
  if (!area || !area.contains(e.target) || e.target.closest(NOT_EMPTY)) return null;
  if (area.scrollWidth > area.clientWidth + 1) return null;
  return host;
}

function showSwipeStart(e) {
  if (e.touches.length !== 1) return null;
  const show = tabs.hostOf('slides')?.querySelector('#presentation');
  if (!show || show.hidden || !show.contains(e.target)) return null;
  const help = show.querySelector('#presentation-help');
  if (help && !help.hidden) return null;
  if (e.target.closest('button, a, input, select, [role="button"]')) return null;
  return show;
}

/** Listens for single-finger swipes; `begin` decides whether a touch counts, `done` gets the direction. */
function watchSwipes(begin, done) {
  let cur = null;
  const end = (e) => {
    if (!cur || e.__mSwipeSeen) return;
    e.__mSwipeSeen = true;
    const touch = [...e.changedTouches].find((x) => x.identifier === cur.id);
    const start = cur;
    cur = null;
    start.target.removeEventListener('touchend', end);
    if (!touch) return;
    const dir = swipeOf({ dx: touch.clientX - start.x, dy: touch.clientY - start.y, ms: performance.now() - start.at });
    if (dir) done(dir, start.scope);
  };
  document.addEventListener(
    'touchstart',
    (e) => {
      const scope = begin(e);
      if (!scope) {
        cur = null;
        return;
      }
      const touch = e.touches[0];
      cur = { id: touch.identifier, x: touch.clientX, y: touch.clientY, at: performance.now(), target: e.target, scope };
      // The editor may take the touched element out of the document before the touch ends.
      e.target.addEventListener('touchend', end, { once: true });
    },
    { capture: true, passive: true },
  );
  document.addEventListener('touchend', end, { capture: true, passive: true });
  document.addEventListener('kova-pinch-start', () => {
    cur = null;
  }, true);
}

function watchShow() {
  let queued = false;
  const recompute = () => {
    queued = false;
    const host = front()?.id === 'slides' ? tabs.hostOf('slides') : null;
    const show = host?.querySelector('#presentation');
    root().classList.toggle('m-show', !!show && !show.hidden);
  };
  new MutationObserver(() => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(recompute);
  }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['hidden', 'class'] });
}

// ---- Keyboard watch ------------------------------------------------------------------------

function watchKeyboard() {
  const vv = globalThis.visualViewport;
  if (!vv) return;
  vv.addEventListener('resize', () => {
    const up = active && modeOf(front()?.id) === 'edit' && getPref('ribbonFold') && vv.height < innerHeight * 0.75;
    if (root().classList.contains('m-kb') === !!up) return;
    root().classList.toggle('m-kb', !!up);
    paint();
  });
}

// ---- Ribbon peeking ------------------------------------------------------------------------
// With the ribbon folded (landscape or keyboard editing), a tap on a ribbon tab shows it and a tap
// elsewhere in the document folds it again. Clicks, not touches: the tap that reveals the ribbon
// still reaches the tab.

const RIBBON_TAB = '.kw-tab';
const RIBBON_KEEP = '.kw-ribbon, dialog, [role="menu"], [role="dialog"]';

function watchPeek() {
  document.addEventListener(
    'click',
    (e) => {
      const r = root();
      if (!active || !getPref('ribbonFold') || !(r.classList.contains('m-land') || r.classList.contains('m-kb'))) return;
      const host = e.target.closest?.('.m-edit');
      if (!host) return;
      if (e.target.closest(RIBBON_TAB)) host.classList.add('m-peek');
      else if (!e.target.closest(RIBBON_KEEP)) host.classList.remove('m-peek');
    },
    true,
  );
}

// ---- Start ----------------------------------------------------------------------------------

function readAddress() {
  const asked = new URLSearchParams(location.search).get('mobile');
  if (asked === '1' || asked === '0') writeChoice(asked === '1');
}

function watchResize() {
  let width = innerWidth;
  let timer = 0;
  addEventListener('resize', () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      if (innerWidth === width) return;
      width = innerWidth;
      if (!external && wanted() !== active) {
        queueSwitch(!active, 'auto');
      } else if (active) {
        decideOrientation();
        paint();
        const info = frontReady();
        if (info) fitFront(info.id);
      }
    }, RESIZE_MS);
  });
}

function publish() {
  const api = Object.freeze({
    set(on) {
      external = true;
      return queueSwitch(!!on, 'api');
    },
    get mode() {
      return modeOf(front()?.id ?? null);
    },
    edit() {
      const id = front()?.id;
      return id ? setMode(id, 'edit') : Promise.resolve();
    },
    read() {
      const id = front()?.id;
      return id ? setMode(id, 'read') : Promise.resolve();
    },
    get active() {
      return active;
    },
    get choice() {
      return readChoice();
    },
  });
  if (!window.KovaSuiteMobile) {
    Object.defineProperty(window, 'KovaSuiteMobile', { value: api, writable: false, configurable: false, enumerable: true });
  }
}

/** Starts the phone view once; the shell hands in its route, picker and Writer format dialog. */
export function startMobile(given = {}) {
  shell = { ...shell, ...Object.fromEntries(Object.entries(given).filter(([, fn]) => typeof fn === 'function')) };
  const fitter = makeFitter({ tabs, resetZoom: (engine) => hooks.resetZoom(engine) });
  setMobileHooks({
    fit: fitter.fit,
    pcFit: fitter.pcFit,
    find: (engine) => {
      if (active && frontReady()) findBar?.show(engine);
    },
  });
  try {
    startPinch(tabs);
  } catch (err) {
    console.warn('[pinch]', err);
  }
  readAddress();
  paintBack = backToPhone(document, {
    own,
    icon,
    press: () => {
      writeChoice(null);
      shell.closeMenus();
      queueSwitch(true, 'user');
    },
  });
  paintBackItem();
  flow = readFlow();
  watchKeyboard();
  watchPeek();
  watchKeyboardGuard(document, (el) => (active ? el.closest('.m-read') : null));
  watchResize();
  watchSwipes(slideSwipeStart, (dir) => {
    if (front()?.id === 'slides') page(dir);
  });
  watchSwipes(showSwipeStart, (dir, show) => show.querySelector(dir === 'next' ? '#show-next' : '#show-prev')?.click());
  watchShow();
  tabs.onChange((snap) => onTabs(snap));
  tabs.onOpen(onOpen);
  document.addEventListener('kova-prefs-change', () => {
    for (const tab of tabs.snapshot().tabs) tabs.hostOf(tab.id)?.classList.remove('m-peek');
    paint();
  });
  document.addEventListener('kova-locale-change', () => {
    relabel();
    paint();
  });
  // A tap in the slide list moves the presentation; the position follows once it has.
  document.addEventListener(
    'click',
    (e) => {
      if (active && front()?.id === 'slides' && modeOf('slides') === 'read' && tabs.hostOf('slides')?.contains(e.target)) {
        setTimeout(() => paintPager('slides', modeOf('slides') === 'read'), 120);
      }
    },
    true,
  );
  publish();
  if (wanted()) queueSwitch(true, 'start');
  return window.KovaSuiteMobile;
}

