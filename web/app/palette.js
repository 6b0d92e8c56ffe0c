// The task palette "할 일 찾기": a search field over the task list, category tabs and the
// results as a list box; running a task creates a document or opens the picker for its product.
import { RAILS } from './formats.js';
import { CATS, POPULAR, TASKS } from './tasks.js';
import { searchTasks, searchWords } from './task-search.js';
import { esc, mark, t, toast } from './ui.js';

const MAX_RESULTS = 8;
const NOTICE_MS = 8_000;
const NAMES = Object.freeze(Object.fromEntries(RAILS.map((r) => [r.id, r.name])));

const hooks = { closeMenus: () => {}, create: () => {}, writerCreate: () => {}, pick: () => {} };
let cat = '';
let selected = 0;
let shown = [];
let returnFocus = null;
const $ = (id) => document.getElementById(id);

export function setPaletteHooks(next) {
  Object.assign(hooks, next);
}

export const paletteOpen = () => !!$('palette') && !$('palette').hidden;

/** The results for a query and category: {list, heading}. */
export function results(query, category, locale = window.KovaI18n?.locale ?? 'ko') {
  const words = searchWords(query);
  if (words.length > 0) {
    const found = searchTasks(TASKS, query, { locale, translate: (s) => t(s), names: NAMES });
    return { list: found.filter((x) => !category || x.cat === category).slice(0, MAX_RESULTS), heading: '찾은 할 일', words };
  }
  if (category) return { list: TASKS.filter((x) => x.cat === category), heading: '이 분류의 할 일', words };
  return { list: POPULAR.map((id) => TASKS.find((x) => x.id === id)), heading: '자주 찾는 할 일', words };
}

/** Escaped text with every query word marked, case-insensitively. */
export function highlight(text, words) {
  const source = String(text ?? '');
  const lower = source.toLowerCase();
  const ranges = [];
  for (const w of words) {
    if (!w) continue;
    for (let at = lower.indexOf(w); at >= 0; at = lower.indexOf(w, at + w.length)) ranges.push([at, at + w.length]);
  }
  ranges.sort((a, b) => a[0] - b[0]);
  let out = '';
  let pos = 0;
  for (const [from, to] of ranges) {
    if (to <= pos) continue;
    const start = Math.max(from, pos);
    out += esc(source.slice(pos, start)) + `<mark>${esc(source.slice(start, to))}</mark>`;
    pos = to;
  }
  return out + esc(source.slice(pos));
}

function paintCats() {
  const box = $('cats');
  box.replaceChildren(
    ...CATS.map((c) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'tab');
      b.dataset.cat = c.id;
      b.tabIndex = -1;
      b.setAttribute('aria-selected', String(c.id === cat));
      b.textContent = t(c.label, 'web-search');
      return b;
    }),
  );
}

function select(index) {
  const items = [...$('results').querySelectorAll('[role="option"]')];
  const field = $('q');
  if (items.length === 0) {
    selected = 0;
    field.removeAttribute('aria-activedescendant');
    return;
  }
  selected = ((index % items.length) + items.length) % items.length;
  items.forEach((el, i) => el.setAttribute('aria-selected', String(i === selected)));
  field.setAttribute('aria-activedescendant', items[selected].id);
  items[selected].scrollIntoView?.({ block: 'nearest' });
}

function paintResults() {
  const { list, heading, words } = results($('q').value, cat);
  shown = list;
  $('pal-head').textContent = t(heading, 'web-search');
  const box = $('results');
  if (list.length === 0) {
    const li = document.createElement('li');
    li.className = 'pal-empty';
    li.textContent = t('찾는 할 일이 없어요. 파일을 끌어 놓으면 맞는 편집기로 열어요.', 'web-search');
    box.replaceChildren(li);
    select(0);
    return;
  }
  box.replaceChildren(
    ...list.map((task) => {
      const li = document.createElement('li');
      li.setAttribute('role', 'option');
      li.id = `opt-${task.id}`;
      li.dataset.task = task.id;
      li.dataset.app = task.app;
      li.innerHTML =
        `<span class="pal-mark">${mark(task.app, 30)}</span>` +
        `<span class="pal-text"><b>${highlight(t(task.t), words)}</b><small>${highlight(t(task.d), words)}</small></span>` +
        `<span class="pal-app" data-i18n-ignore>${esc(NAMES[task.app].replace(/^KOVA /, ''))}</span>`;
      return li;
    }),
  );
  select(0);
}

export function repaintPalette() {
  if (!paletteOpen()) return;
  paintCats();
  paintResults();
}

export function openPalette() {
  const pal = $('palette');
  if (!pal) return;
  if (!pal.hidden) {
    $('q').focus();
    return;
  }
  hooks.closeMenus();
  returnFocus = document.activeElement;
  cat = '';
  pal.hidden = false;
  document.documentElement.classList.add('pal-open');
  paintCats();
  paintResults();
  $('q').focus();
}

export function closePalette() {
  const pal = $('palette');
  if (!pal || pal.hidden) return;
  pal.hidden = true;
  document.documentElement.classList.remove('pal-open');
  $('q').value = '';
  const back = returnFocus;
  returnFocus = null;
  if (back && back !== document.body && document.contains(back)) back.focus?.({ preventScroll: true });
}

function setCat(id) {
  cat = id;
  paintCats();
  paintResults();
}

function cycleCat(step) {
  const at = CATS.findIndex((c) => c.id === cat);
  setCat(CATS[(at + step + CATS.length) % CATS.length].id);
}

export function runTask(task) {
  if (!task) return;
  closePalette();
  if (task.make) {
    if (task.app === 'writer') hooks.writerCreate();
    else hooks.create(task.app);
    return;
  }
  hooks.pick(task.app);
  if (task.steps.length > 1) {
    const rest = task.steps.slice(1).map((s) => t(s)).join(' ');
    toast(`<b>${esc(t(task.t))}</b><small>${rest}</small>`, { ms: NOTICE_MS });
  }
}

function onFieldKey(e) {
  switch (e.key) {
    case 'ArrowDown':
      e.preventDefault();
      select(selected + 1);
      break;
    case 'ArrowUp':
      e.preventDefault();
      select(selected - 1);
      break;
    case 'Tab':
      e.preventDefault();
      cycleCat(e.shiftKey ? -1 : 1);
      break;
    case 'Enter':
      e.preventDefault();
      runTask(shown[selected]);
      break;
    default:
  }
}

const inText = (el) => !!el && (el.isContentEditable || el.localName === 'textarea' || el.localName === 'select' || (el.localName === 'input' && !/^(button|checkbox|radio|submit|reset|file|range|color)$/.test(el.type)));

/** Wires the palette and its page keys; `canOpen()` says whether the page keys apply now. */
export function startPalette({ canOpen = () => true } = {}) {
  const pal = $('palette');
  if (!pal) return;
  const field = $('q');
  field.addEventListener('input', paintResults);
  field.addEventListener('keydown', onFieldKey);
  pal.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    closePalette();
  });
  pal.addEventListener('pointerdown', (e) => {
    if (e.target === pal) {
      e.preventDefault();
      closePalette();
    }
  });
  $('cats').addEventListener('click', (e) => {
    const b = e.target.closest('[data-cat]');
    if (!b) return;
    setCat(b.dataset.cat);
    field.focus();
  });
  const list = $('results');
  list.addEventListener('pointermove', (e) => {
    const item = e.target.closest('[role="option"]');
    if (!item) return;
    const at = shown.findIndex((x) => x.id === item.dataset.task);
    if (at >= 0 && at !== selected) select(at);
  });
  list.addEventListener('click', (e) => {
    const item = e.target.closest('[role="option"]');
    if (item) runTask(shown.find((x) => x.id === item.dataset.task));
  });
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || paletteOpen() || !canOpen()) return;
    const k = e.key.toLowerCase();
    if (k === 'k' && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey) {
      e.preventDefault();
      openPalette();
    } else if (e.key === '/' && !e.ctrlKey && !e.metaKey && !e.altKey && !inText(e.target)) {
      e.preventDefault();
      openPalette();
    }
  });
}
