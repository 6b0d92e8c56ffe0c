// The bar's menus: the new-tab menu, the settings menu with its selects and touch preferences,
// and the Writer format dialog for new documents.
import { Theme } from './theme.js';
import { getPref, setPref, touchDevice } from './prefs.js';
import { esc, icon, t } from './ui.js';

const GAP = 4;
const MARGIN = 8;
const THEMES = [
  ['light', '밝게', 'sun'],
  ['dark', '어둡게', 'moon'],
  ['system', '시스템', 'monitor'],
];
// i18n-skip-begin: each language is named in its own language
const LANGS = [
  ['ko', '한국어'],
  ['en', 'English'],
  ['ja', '日本語'],
];
// i18n-skip-end
const WRITER_KINDS = new Set(['hwp', 'writer', 'md', 'jtd']);

const hooks = { create: () => {}, pick: () => {}, closePalette: () => {} };
const $ = (id) => document.getElementById(id);

export function setMenuHooks(next) {
  Object.assign(hooks, next);
}

function place(menu, button, align) {
  menu.hidden = false;
  const r = button.getBoundingClientRect();
  const w = menu.offsetWidth;
  const left = align === 'right' ? r.right - w : r.left;
  menu.style.left = `${Math.max(MARGIN, Math.min(window.innerWidth - MARGIN - w, left))}px`;
  menu.style.top = `${r.bottom + GAP}px`;
}

const isOpen = (id) => $(id) && !$(id).hidden;

function setOpen(button, on) {
  button?.setAttribute('aria-expanded', String(on));
}

export function closeAddMenu({ focus = false } = {}) {
  if (!isOpen('add-menu')) return;
  $('add-menu').hidden = true;
  setOpen($('tab-add'), false);
  if (focus) $('tab-add')?.focus();
}

function closeLists() {
  for (const list of document.querySelectorAll('#rail-menu .sel-list')) list.hidden = true;
  for (const b of document.querySelectorAll('#rail-menu .sel-btn')) b.setAttribute('aria-expanded', 'false');
}

export function closeRailMenu({ focus = false } = {}) {
  if (!isOpen('rail-menu')) return;
  closeLists();
  $('rail-menu').hidden = true;
  setOpen($('tab-gear'), false);
  if (focus) $('tab-gear')?.focus();
}

export function closeMenus() {
  closeAddMenu();
  closeRailMenu();
}

const addItems = () => [...$('add-menu').querySelectorAll('[role="menuitem"]')];

function openAddMenu() {
  closeRailMenu();
  place($('add-menu'), $('tab-add'), 'left');
  setOpen($('tab-add'), true);
  addItems()[0]?.focus();
}

// Settings selects.

const currentMode = () => Theme?.get?.().mode ?? document.documentElement.dataset.themeMode ?? 'light';

function currentLang() {
  const rt = window.KovaI18n?.locale;
  const lang = String(rt || document.documentElement.lang || 'ko').slice(0, 2);
  return LANGS.some(([id]) => id === lang) ? lang : 'ko';
}

function paintSelect(name, options, current) {
  const btn = document.querySelector(`#rail-menu .sel-btn[data-sel="${name}"]`);
  const list = document.querySelector(`#rail-menu .sel-list[data-sel="${name}"]`);
  if (!btn || !list) return;
  const shown = options.find((o) => o.value === current) ?? options[0];
  btn.innerHTML = `${shown.icon ?? ''}<span${shown.own ? ' data-i18n-ignore' : ''}>${esc(shown.label)}</span>`;
  list.replaceChildren(
    ...options.map((o) => {
      const li = document.createElement('li');
      li.setAttribute('role', 'option');
      li.tabIndex = -1;
      li.dataset.value = o.value;
      li.setAttribute('aria-selected', String(o.value === current));
      if (o.own) li.setAttribute('data-i18n-ignore', '');
      li.innerHTML = `${o.icon ?? ''}<span>${esc(o.label)}</span>`;
      return li;
    }),
  );
}

function paintPrefs() {
  const row = $('pref-rows');
  if (!row) return;
  row.hidden = !touchDevice();
  const fold = document.querySelector('#rail-menu [data-pref="ribbonFold"] .pref-v');
  const open = document.querySelector('#rail-menu [data-pref="openMode"] .pref-v');
  if (fold) fold.textContent = t(getPref('ribbonFold') ? '켬' : '끔');
  if (open) open.textContent = t(getPref('openMode') === 'edit' ? '바로 편집' : '보기 먼저');
}

export function paintRailMenu() {
  if (!$('rail-menu')) return;
  paintSelect(
    'theme',
    THEMES.map(([value, label, ic]) => ({ value, label: t(label, 'web-tabs'), icon: icon(ic) })),
    currentMode(),
  );
  paintSelect('lang', LANGS.map(([value, label]) => ({ value, label, own: true })), currentLang());
  paintPrefs();
}

function openRailMenu() {
  closeAddMenu();
  paintRailMenu();
  place($('rail-menu'), $('tab-gear'), 'right');
  setOpen($('tab-gear'), true);
}

function toggleList(btn) {
  const list = document.querySelector(`#rail-menu .sel-list[data-sel="${btn.dataset.sel}"]`);
  const opening = list.hidden;
  closeLists();
  if (!opening) return;
  list.hidden = false;
  btn.setAttribute('aria-expanded', 'true');
  (list.querySelector('[aria-selected="true"]') ?? list.firstElementChild)?.focus();
}

function choose(sel, value) {
  if (sel === 'theme') {
    if (Theme) Theme.set({ skin: 'simple', mode: value });
  } else if (sel === 'lang') {
    window.KovaI18n?.setLocale?.(value);
  }
  closeLists();
  paintRailMenu();
  document.querySelector(`#rail-menu .sel-btn[data-sel="${sel}"]`)?.focus();
}

function moveIn(items, e) {
  const at = items.indexOf(document.activeElement);
  let to = null;
  if (e.key === 'ArrowDown') to = (at + 1) % items.length;
  else if (e.key === 'ArrowUp') to = (at - 1 + items.length) % items.length;
  else if (e.key === 'Home') to = 0;
  else if (e.key === 'End') to = items.length - 1;
  if (to === null) return false;
  e.preventDefault();
  items[to]?.focus();
  return true;
}

// The Writer format dialog.

/** Opens the format dialog; resolves the chosen engine, or null. */
export function openWriterCreate() {
  hooks.closePalette();
  closeMenus();
  const dlg = $('writer-create');
  if (!dlg) return Promise.resolve(null);
  if (dlg.open) return Promise.resolve(null);
  dlg.returnValue = '';
  return new Promise((resolve) => {
    dlg.addEventListener('close', () => resolve(WRITER_KINDS.has(dlg.returnValue) ? dlg.returnValue : null), { once: true });
    dlg.showModal();
  });
}

export async function writerCreate() {
  const kind = await openWriterCreate();
  if (kind) hooks.create(kind);
}

export const dialogOpen = () => !!$('writer-create')?.open;

// Wiring.

function wireAddMenu() {
  $('tab-add')?.addEventListener('click', () => (isOpen('add-menu') ? closeAddMenu() : openAddMenu()));
  const menu = $('add-menu');
  menu.addEventListener('click', (e) => {
    const item = e.target.closest('[role="menuitem"]');
    if (!item) return;
    closeAddMenu();
    if (item.hasAttribute('data-add-writer')) writerCreate();
    else if (item.dataset.addNew) hooks.create(item.dataset.addNew);
    else if (item.hasAttribute('data-add-pick')) hooks.pick();
  });
  menu.addEventListener('keydown', (e) => moveIn(addItems(), e));
}

function wireRailMenu() {
  $('tab-gear')?.addEventListener('click', () => (isOpen('rail-menu') ? closeRailMenu() : openRailMenu()));
  const menu = $('rail-menu');
  menu.addEventListener('click', (e) => {
    const btn = e.target.closest('.sel-btn');
    if (btn) {
      toggleList(btn);
      return;
    }
    const option = e.target.closest('.sel-list [role="option"]');
    if (option) {
      choose(option.closest('.sel-list').dataset.sel, option.dataset.value);
      return;
    }
    const pref = e.target.closest('[data-pref]');
    if (pref) {
      const name = pref.dataset.pref;
      if (name === 'ribbonFold') setPref(name, !getPref(name));
      else setPref(name, getPref(name) === 'edit' ? 'read' : 'edit');
      return;
    }
    if (!e.target.closest('.sel')) closeLists();
  });
  menu.addEventListener('keydown', (e) => {
    const list = e.target.closest('.sel-list');
    if (!list) return;
    if (moveIn([...list.querySelectorAll('[role="option"]')], e)) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      choose(list.dataset.sel, document.activeElement.dataset.value);
    }
  });
  document.addEventListener('kova-prefs-change', paintPrefs);
}

function wireWriterCreate() {
  const dlg = $('writer-create');
  dlg?.addEventListener('click', (e) => {
    const b = e.target.closest('button[value]');
    if (b) dlg.close(b.value);
  });
}

function wireClosing() {
  document.addEventListener(
    'pointerdown',
    (e) => {
      const inside = (menu, button) => $(menu)?.contains(e.target) || $(button)?.contains(e.target);
      if (isOpen('add-menu') && !inside('add-menu', 'tab-add')) closeAddMenu();
      if (isOpen('rail-menu') && !inside('rail-menu', 'tab-gear')) closeRailMenu();
    },
    true,
  );
  // Presses inside an editor frame never reach the page; the window losing focus tells of them.
  window.addEventListener('blur', closeMenus);
  window.addEventListener('resize', closeMenus);
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    if (isOpen('add-menu')) {
      e.preventDefault();
      closeAddMenu({ focus: true });
      return;
    }
    const list = document.querySelector('#rail-menu .sel-list:not([hidden])');
    if (list && isOpen('rail-menu')) {
      e.preventDefault();
      const sel = list.dataset.sel;
      closeLists();
      document.querySelector(`#rail-menu .sel-btn[data-sel="${sel}"]`)?.focus();
      return;
    }
    if (isOpen('rail-menu')) {
      e.preventDefault();
      closeRailMenu({ focus: true });
    }
  });
}

/** Wires the menus found in the page. */
export function startMenus() {
  if ($('add-menu')) wireAddMenu();
  if ($('rail-menu')) wireRailMenu();
  wireWriterCreate();
  wireClosing();
  document.addEventListener('kova-theme-change', () => isOpen('rail-menu') && paintRailMenu());
  paintRailMenu();
}

/** The settings menu takes the colour of the rail in front. */
export function colourRailMenu(rail) {
  const menu = $('rail-menu');
  if (menu) menu.dataset.app = rail && rail !== 'home' ? rail : 'writer';
}
