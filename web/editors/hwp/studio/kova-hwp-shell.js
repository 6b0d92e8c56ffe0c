// The studio's window frame: the document name and its saved state in the title bar, the name
// pop-up with the save commands, interaction hints in the status bar, and the language menu.
import { LOCALE_EVENT } from '../../../kit/i18n/runtime.js';

const doc = document;
const win = window;
const root = doc.documentElement;
const NAME = /^(.+\.(?:hwp|hwpx|hml)) — \d+/i;
const BLANK = '새 문서';

const t = (text) => win.KovaI18n?.t(text) ?? text;
const message = doc.getElementById('sb-message');
const mid = doc.querySelector('#menu-bar .sro-titlemid .sro-docname');

let name = '';
let hint = null;
let shownMessage = '';

function parts(file) {
  const m = /^(.*?)(\.[^.]+)?$/.exec(file);
  const base = m[1] === BLANK ? t(BLANK) : m[1];
  return { base, ext: m[2] ?? '' };
}

function paint() {
  if (!mid) return;
  const { base, ext } = parts(name);
  const baseEl = doc.createElement('span');
  baseEl.className = 'sro-docname-base';
  baseEl.textContent = base;
  const extEl = doc.createElement('span');
  extEl.className = 'sro-docname-ext';
  extEl.textContent = ext;
  const fmt = doc.createElement('span');
  fmt.className = 'sro-docformat';
  fmt.textContent = ext.slice(1).toUpperCase();
  const state = doc.createElement('span');
  state.className = 'sro-docstate';
  const dirty = root.getAttribute('data-kova-dirty') === 'true';
  state.dataset.state = dirty ? 'dirty' : 'saved';
  state.textContent = t(dirty ? '수정됨' : '저장됨');
  mid.replaceChildren(baseEl, extEl, fmt, state);
  mid.title = name;
}

function readName() {
  if (hint !== null) return;
  const text = message.textContent ?? '';
  shownMessage = text;
  const m = NAME.exec(text);
  if (m && m[1] !== name) {
    name = m[1];
    paint();
  }
}

new MutationObserver(readName).observe(message, { childList: true, characterData: true, subtree: true });
new MutationObserver(paint).observe(root, { attributes: true, attributeFilter: ['data-kova-dirty', 'lang'] });
// The language's catalog can arrive after the language changed: the name and state are written again then.
doc.addEventListener(LOCALE_EVENT, paint);
readName();

// Interaction hints stand in for the status message while they last.
win.addEventListener('kova-interaction-hint', (e) => {
  const text = typeof e.detail?.text === 'string' ? e.detail.text : '';
  if (text) {
    if (hint === null) shownMessage = message.textContent ?? '';
    hint = text;
    message.textContent = text;
  } else if (hint !== null) {
    hint = null;
    message.textContent = shownMessage;
  }
});

// --- name pop-up ------------------------------------------------------------------------------
let popup = null;
function closePopup() {
  popup?.remove();
  popup = null;
}
function openPopup() {
  closePopup();
  popup = doc.createElement('div');
  popup.className = 'hs-namepop';
  popup.setAttribute('role', 'dialog');
  const title = doc.createElement('div');
  title.className = 'hs-namepop-name';
  title.setAttribute('data-i18n-ignore', '');
  title.textContent = name;
  const state = doc.createElement('div');
  state.className = 'hs-namepop-state';
  state.textContent = t(root.getAttribute('data-kova-dirty') === 'true' ? '수정됨' : '저장됨');
  const buttons = doc.createElement('div');
  buttons.className = 'hs-namepop-actions';
  for (const [id, label, tip] of [
    ['file:save', '저장', '저장 (Ctrl+S)'],
    ['file:save-as', '다른 이름으로 저장…', '다른 이름으로 저장… (Ctrl+Shift+S)'],
  ]) {
    if (!win.rhwpStudio?.automation.list().some((c) => c.id === id)) continue;
    const b = doc.createElement('button');
    b.type = 'button';
    b.textContent = t(label);
    b.title = t(tip);
    b.addEventListener('click', () => {
      closePopup();
      win.rhwpStudio.automation.execute(id, {}, { allowDialog: true }).catch((err) => console.error(err));
    });
    buttons.append(b);
  }
  popup.append(title, state, buttons);
  doc.body.append(popup);
  const box = mid.getBoundingClientRect();
  popup.style.left = `${Math.max(8, box.left + box.width / 2 - popup.offsetWidth / 2)}px`;
  popup.style.top = `${box.bottom + 6}px`;
  buttons.querySelector('button')?.focus();
}
if (mid) {
  mid.addEventListener('click', (e) => {
    e.stopPropagation();
    if (popup) closePopup();
    else openPopup();
  });
}
doc.addEventListener('mousedown', (e) => {
  if (popup && !popup.contains(e.target) && !mid?.contains(e.target)) closePopup();
});
doc.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && popup) closePopup();
});

// --- language menu ------------------------------------------------------------------------------
function languageEntries() {
  const list = doc.querySelector('#menu-bar .menu-item[data-menu="view"] .menu-list');
  const i18n = win.KovaI18n;
  if (!list || !i18n?.languages) return;
  const sep = doc.createElement('div');
  sep.className = 'menu-sep';
  const head = doc.createElement('div');
  head.className = 'menu-head';
  head.textContent = '언어';
  list.append(sep, head);
  for (const [code, label] of Object.entries(i18n.languages)) {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = 'menu-entry menu-lang';
    b.dataset.kovaLang = code;
    b.setAttribute('data-i18n-ignore', '');
    b.textContent = label;
    b.addEventListener('click', () => i18n.setLocale(code));
    list.append(b);
  }
}
languageEntries();

// --- command finder (Alt+Q) ---------------------------------------------------------------------
const FINDER_HINT = '↑↓ 선택 · Enter 실행 · Esc 닫기';
const NOTHING = '일치하는 명령이 없습니다.';
const UNAVAILABLE = '지금은 사용할 수 없습니다.';

const clean = (s) =>
  String(s ?? '')
    .toLowerCase()
    .replace(/\(&.\)|&/g, '')
    .replace(/…|\.\.\./g, '')
    .replace(/\s+/g, '');

/** Every command a person can reach: ribbon buttons (of every tab) and menu entries. */
function collect() {
  const out = [];
  const seen = new Set();
  for (const b of doc.querySelectorAll('.sro-ribbon [data-cmd], #icon-toolbar:not([hidden]) [data-cmd]')) {
    if (b.hidden) continue;
    const title = b.getAttribute('title') ?? '';
    const label = (b.textContent ?? '').trim() || title.replace(/\s*\(.*\)\s*$/, '');
    const shortcut = /\(([^)]+)\)\s*$/.exec(title)?.[1] ?? '';
    seen.add(b.dataset.cmd);
    out.push({ label, shortcut, extra: b.dataset.cmd, enabled: !b.disabled, button: b, tab: b.closest('.sro-group')?.dataset.panel ?? null });
  }
  for (const menu of win.rhwpStudio?.automation.menuModel() ?? []) {
    for (const item of menu.items) {
      if (seen.has(item.id)) continue;
      out.push({ label: item.label, shortcut: item.shortcutLabel, extra: item.id, enabled: item.enabled, id: item.id });
    }
  }
  return out;
}

export function score(entry, query) {
  const q = clean(query);
  if (!q) return 1;
  const name = clean(entry.label);
  if (name === q) return 4;
  if (name.startsWith(q)) return 3;
  if (name.includes(q)) return 2;
  const rest = clean(`${entry.shortcut} ${entry.extra}`);
  let i = 0;
  for (const ch of name) if (ch === q[i]) i += 1;
  return i === q.length || rest.includes(q) ? 1 : 0;
}

let finder = null;
function closeFinder() {
  finder?.box.remove();
  finder = null;
}
function openFinder() {
  if (finder || doc.querySelector('dialog[open]') || root.getAttribute('data-kova-interaction') === 'viewer') return;
  const box = doc.createElement('div');
  box.className = 'hs-finder';
  box.setAttribute('role', 'dialog');
  const field = doc.createElement('input');
  field.className = 'hs-finder-input';
  field.type = 'search';
  field.placeholder = '명령 찾기';
  field.setAttribute('aria-label', '명령 찾기');
  const list = doc.createElement('div');
  list.className = 'hs-finder-list';
  list.setAttribute('role', 'listbox');
  const foot = doc.createElement('div');
  foot.className = 'hs-finder-foot';
  foot.textContent = t(FINDER_HINT);
  box.append(field, list, foot);
  doc.body.append(box);
  const entries = collect();
  finder = { box, field, list, shown: [], at: 0 };

  const paintList = () => {
    const q = field.value;
    finder.shown = entries
      .map((e, i) => ({ e, s: score(e, q), i }))
      .filter((x) => x.s > 0)
      .sort((a, b) => b.s - a.s || a.i - b.i)
      .slice(0, 50)
      .map((x) => x.e);
    finder.at = Math.min(finder.at, Math.max(0, finder.shown.length - 1));
    list.replaceChildren();
    if (finder.shown.length === 0) {
      const none = doc.createElement('div');
      none.className = 'hs-finder-none';
      none.textContent = t(NOTHING);
      list.append(none);
      return;
    }
    finder.shown.forEach((e, i) => {
      const row = doc.createElement('div');
      row.className = 'hs-finder-row';
      row.setAttribute('role', 'option');
      row.setAttribute('aria-selected', i === finder.at ? 'true' : 'false');
      row.classList.toggle('disabled', !e.enabled);
      const name = doc.createElement('span');
      name.textContent = e.label;
      const key = doc.createElement('span');
      key.className = 'hs-finder-key';
      key.setAttribute('data-i18n-ignore', '');
      key.textContent = e.enabled ? e.shortcut : t(UNAVAILABLE);
      row.append(name, key);
      row.addEventListener('mousedown', (ev) => {
        ev.preventDefault();
        finder.at = i;
        runChosen();
      });
      list.append(row);
    });
    list.children[finder.at]?.scrollIntoView({ block: 'nearest' });
  };
  const runChosen = () => {
    const e = finder?.shown[finder.at];
    if (!e || !e.enabled) return;
    closeFinder();
    if (e.button) {
      if (e.tab) win.kovaHwpRibbon?.select(e.tab);
      e.button.click();
    } else {
      win.rhwpStudio.automation.execute(e.id, {}, { allowDialog: true }).catch((err) => console.error(err));
    }
  };
  field.addEventListener('input', () => {
    finder.at = 0;
    paintList();
  });
  field.addEventListener('keydown', (e) => {
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 8, PageUp: -8 };
    if (e.key in moves) {
      e.preventDefault();
      finder.at = Math.max(0, Math.min(finder.shown.length - 1, finder.at + moves[e.key]));
      paintList();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      runChosen();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      closeFinder();
      doc.getElementById('hs-input')?.focus({ preventScroll: true });
    }
  });
  field.addEventListener('blur', () => setTimeout(() => finder?.box.contains(doc.activeElement) || closeFinder(), 0));
  paintList();
  field.focus();
}
// The physical Q key, so that the finder opens while the Korean input method is on too.
win.addEventListener(
  'keydown',
  (e) => {
    if (e.altKey && !e.ctrlKey && !e.metaKey && e.code === 'KeyQ') {
      e.preventDefault();
      e.stopPropagation();
      openFinder();
    }
  },
  true,
);
