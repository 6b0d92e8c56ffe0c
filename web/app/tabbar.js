// The tab bar: one tab per document painted from the tab model's snapshots, dense mode when the
// tabs do not fit, the name tip, clicks, keys and dragging, and the colour of the selected tab.
import * as tabs from './editors.js';
import { popOutHandler } from './suite-tabs.js';
import { sampleHeader } from './tab-colour.js';
import { focusTarget, moveTarget, tabColours, tabTitle } from './tab-look.js';
import { esc, mark, t } from './ui.js';
import { shownRoute } from './views.js';

const DRAG_PX = 6;
const TIP_GAP = 6;
const TIP_MARGIN = 8;
const SAMPLE_AT_MS = [60, 400, 1_500];

let strip = null;
let tip = null;
let signature = '';
let lastSnap = null;
let sampleTimers = [];
const colours = new Map(); // tab key → {bg, fg}
const hooks = { repaint: () => {}, afterPaint: () => {} };

export function setTabbarHooks(next) {
  Object.assign(hooks, next);
}

const tabEls = () => [...(strip?.querySelectorAll('.dtab') ?? [])];

function tabMarkup(tab, selected, pop) {
  const title = tabTitle(tab.name);
  const el = document.createElement('div');
  el.className = 'dtab';
  el.classList.toggle('is-dirty', tab.dirty);
  el.classList.toggle('is-loading', tab.loading && !tab.failed);
  el.classList.toggle('has-pop', pop);
  el.setAttribute('role', 'tab');
  el.id = `tab-${tab.key}`;
  el.dataset.key = tab.key;
  el.dataset.app = tab.rail;
  el.setAttribute('aria-selected', String(selected));
  el.setAttribute('aria-controls', `editor-${tab.key}`);
  el.tabIndex = selected ? 0 : -1;
  const colour = selected ? colours.get(tab.key) : null;
  if (colour) {
    el.style.setProperty('--tab-bg', colour.bg);
    el.style.setProperty('--tab-fg', colour.fg);
    el.classList.add('has-colour');
  }
  const close = esc(t('탭 닫기'));
  const popLabel = esc(t('새 창으로 열기'));
  el.innerHTML =
    `<span class="dtab-m">${mark(tab.rail, 24)}</span>` +
    `<span class="dtab-t" data-i18n-ignore>${esc(title)}</span>` +
    `<span class="dtab-dot" role="img" aria-label="${esc(t('저장 안 함'))}"></span>` +
    (pop ? `<button type="button" class="dtab-pop" tabindex="-1" aria-label="${popLabel}" title="${popLabel}"></button>` : '') +
    `<button type="button" class="dtab-x" tabindex="-1" aria-label="${close}" title="${close}"></button>`;
  return el;
}

/** Dense mode when the tabs are wider than the strip; the selected tab is kept in view. */
export function fit() {
  if (!strip) return;
  strip.classList.remove('is-dense');
  // An empty strip has nothing to fit; measuring it would force a layout of the whole page while it starts.
  if (!strip.firstElementChild) return;
  if (strip.scrollWidth > strip.clientWidth + 1) strip.classList.add('is-dense');
  const sel = strip.querySelector('.dtab[aria-selected="true"]');
  if (!sel) return;
  const box = strip.getBoundingClientRect();
  const r = sel.getBoundingClientRect();
  if (r.left < box.left) strip.scrollLeft -= box.left - r.left;
  else if (r.right > box.right) strip.scrollLeft += r.right - box.right;
}

function sigOf(snap, pop) {
  const lang = window.KovaI18n?.locale ?? '';
  return JSON.stringify([snap.activeKey, snap.tabs.map((x) => [x.key, x.name, x.dirty, x.loading, x.failed]), lang, pop]);
}

/** Paints the bar for a snapshot; `force` rebuilds even when nothing seems to have changed. */
export function paintTabs(snap = tabs.snapshot(), { force = false } = {}) {
  lastSnap = snap;
  if (strip) {
    const pop = !!popOutHandler();
    const sig = sigOf(snap, pop);
    if (force || sig !== signature) {
      signature = sig;
      const focusedKey = strip.contains(document.activeElement) ? document.activeElement.closest('.dtab')?.dataset.key : null;
      strip.replaceChildren(...snap.tabs.map((tab) => tabMarkup(tab, tab.key === snap.activeKey, pop)));
      if (focusedKey) document.getElementById(`tab-${focusedKey}`)?.focus({ preventScroll: true });
      fit();
      if (snap.activeKey) scheduleSampling();
    }
  }
  hooks.afterPaint(snap);
}

export const repaintTabs = (options) => paintTabs(lastSnap ?? tabs.snapshot(), options);

// Colour of the selected tab.

function sampleNow() {
  const info = tabs.activeInfo();
  const stage = document.getElementById('stage');
  if (!info?.handle || !stage || shownRoute() === 'home' || shownRoute() === null) return;
  const host = tabs.hostOf(info.id);
  if (!host || host.dataset.docTab !== info.key) return;
  const rgba = sampleHeader(stage, host);
  if (!rgba) return;
  const next = tabColours(rgba, host.dataset.app);
  const had = colours.get(info.key);
  if (had && had.bg === next.bg && had.fg === next.fg) return;
  colours.set(info.key, next);
  const el = document.getElementById(`tab-${info.key}`);
  if (el?.getAttribute('aria-selected') === 'true') {
    el.style.setProperty('--tab-bg', next.bg);
    el.style.setProperty('--tab-fg', next.fg);
    el.classList.add('has-colour');
  }
}

function scheduleSampling() {
  for (const id of sampleTimers) clearTimeout(id);
  sampleTimers = SAMPLE_AT_MS.map((ms) => setTimeout(sampleNow, ms));
}

/** After a theme change: forget every sampled colour and repaint. */
export function resample() {
  colours.clear();
  repaintTabs({ force: true });
}

// The name tip.

function hideTip() {
  if (tip) tip.hidden = true;
}

function showTip(el) {
  if (!tip || el.classList.contains('is-drag')) return;
  const title = el.querySelector('.dtab-t');
  const dense = strip.classList.contains('is-dense') && el.getAttribute('aria-selected') !== 'true';
  const cut = title && title.scrollWidth > title.clientWidth;
  if (!dense && !cut) {
    hideTip();
    return;
  }
  const text = title?.textContent ?? '';
  tip.textContent = el.classList.contains('is-dirty') ? `${text} · ${t('저장 안 함')}` : text;
  tip.hidden = false;
  const r = el.getBoundingClientRect();
  const w = tip.offsetWidth;
  const left = Math.max(TIP_MARGIN, Math.min(window.innerWidth - TIP_MARGIN - w, r.left + r.width / 2 - w / 2));
  tip.style.left = `${left}px`;
  tip.style.top = `${r.bottom + TIP_GAP}px`;
}

// Actions on tabs.

function closeKey(key) {
  hideTip();
  tabs.closeTab(key).catch((err) => console.warn(err));
}

function focusKey(key) {
  document.getElementById(`tab-${key}`)?.focus({ preventScroll: true });
}

function onKey(e) {
  const el = e.target.closest?.('.dtab');
  if (!el || e.target !== el) return;
  const list = tabEls();
  const index = list.indexOf(el);
  const key = el.dataset.key;
  if (e.ctrlKey && e.shiftKey) {
    const to = moveTarget(e.key, index, list.length);
    if (to === null) return;
    e.preventDefault();
    tabs.moveTab(key, to);
    repaintTabs({ force: true });
    focusKey(key);
    return;
  }
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  const to = focusTarget(e.key, index, list.length);
  if (to !== null) {
    e.preventDefault();
    list[to].focus({ preventScroll: true });
  } else if (e.key === 'Delete') {
    e.preventDefault();
    closeKey(key);
  } else if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    tabs.activate(key);
  }
}

function wireDrag() {
  let drag = null;
  let swallowClick = false;
  strip.addEventListener('pointerdown', (e) => {
    const el = e.target.closest('.dtab');
    if (!el || e.button !== 0 || e.target.closest('.dtab-x,.dtab-pop')) return;
    drag = { el, id: e.pointerId, x: e.clientX, on: false };
  });
  strip.addEventListener('pointermove', (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    if (!drag.on) {
      if (Math.abs(e.clientX - drag.x) < DRAG_PX) return;
      drag.on = true;
      drag.el.setPointerCapture?.(e.pointerId);
      drag.el.classList.add('is-drag');
      hideTip();
    }
    for (const other of tabEls()) {
      if (other === drag.el) continue;
      const r = other.getBoundingClientRect();
      if (e.clientX < r.left || e.clientX > r.right) continue;
      if (e.clientX > r.left + r.width / 2) other.after(drag.el);
      else other.before(drag.el);
      break;
    }
  });
  const end = (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    const { el, on } = drag;
    drag = null;
    if (!on) return;
    swallowClick = true;
    setTimeout(() => {
      swallowClick = false;
    }, 0);
    el.classList.remove('is-drag');
    tabs.moveTab(el.dataset.key, tabEls().indexOf(el));
    repaintTabs({ force: true });
  };
  strip.addEventListener('pointerup', end);
  strip.addEventListener('pointercancel', end);
  strip.addEventListener(
    'click',
    (e) => {
      if (!swallowClick) return;
      swallowClick = false;
      e.stopPropagation();
    },
    true,
  );
}

function wireStrip() {
  strip.addEventListener('click', (e) => {
    const el = e.target.closest('.dtab');
    if (!el) return;
    const key = el.dataset.key;
    if (e.target.closest('.dtab-x')) closeKey(key);
    else if (e.target.closest('.dtab-pop')) {
      hideTip();
      popOutHandler()?.(key);
    } else {
      hideTip();
      tabs.activate(key);
    }
  });
  strip.addEventListener('mousedown', (e) => {
    if (e.button === 1 && e.target.closest('.dtab')) e.preventDefault();
  });
  strip.addEventListener('auxclick', (e) => {
    const el = e.target.closest('.dtab');
    if (e.button === 1 && el) {
      e.preventDefault();
      closeKey(el.dataset.key);
    }
  });
  strip.addEventListener('keydown', onKey);
  strip.addEventListener('pointerover', (e) => {
    const el = e.target.closest('.dtab');
    if (el && e.pointerType === 'mouse') showTip(el);
  });
  strip.addEventListener('pointerleave', hideTip);
  strip.addEventListener('scroll', hideTip, { passive: true });
  wireDrag();
}

/** Finds the bar's elements and starts painting from the tab model. */
export function startTabbar() {
  strip = document.getElementById('tabs');
  tip = document.getElementById('tab-tip');
  if (!strip) return;
  wireStrip();
  const bar = document.getElementById('tabbar');
  if (bar && typeof ResizeObserver === 'function') new ResizeObserver(() => fit()).observe(bar);
  tabs.onChange((snap) => paintTabs(snap));
  paintTabs(tabs.snapshot(), { force: true });
}
