// Page-wide actions: the file picker, clicks on elements that name an action, warming an editor
// when the pointer points at something that will need it, Ctrl+O on the home view, and the
// word processor's own "new" card, which goes to the format dialog instead.
import * as tabs from './editors.js';
import { ACCEPT, acceptFor } from './formats.js';
import { TASKS } from './tasks.js';

const hooks = {
  closePalette: () => {},
  closeMenus: () => {},
  showRoute: () => {},
  create: () => {},
  writerCreate: () => {},
  openFiles: () => {},
  onHome: () => false,
  blocked: () => false,
};

// The filter the shell's picker was last opened with. The document-loading kit widens the page's
// #file-input to every format on each click of it (for editor pages); the shell's own filter is
// put back at the input itself, after the kit's capture-phase listener has run.
let wanted = ACCEPT;

export function setPageHooks(next) {
  Object.assign(hooks, next);
}

/** Opens the file picker filtered to a rail or engine (every format without one). */
export function pick(key) {
  hooks.closePalette();
  const input = document.getElementById('file-input');
  if (!input) return;
  wanted = key ? acceptFor(key) : ACCEPT;
  input.accept = wanted;
  input.value = '';
  input.click();
}

const reducedMotion = () => globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches;

function onClick(e) {
  const el = e.target.closest?.('[data-go],[data-scroll],[data-pick],[data-action="pick"],[data-retry],[data-reload],[data-new],[data-writer-create]');
  if (!el || el.closest('#tabs')) return;
  if (el.matches('[data-go]')) {
    if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey) return;
    e.preventDefault();
    hooks.closePalette();
    hooks.closeMenus();
    hooks.showRoute(el.dataset.go || 'home');
  } else if (el.matches('[data-scroll]')) {
    if (!hooks.onHome()) return;
    const id = decodeURIComponent((el.getAttribute('href') ?? '').replace(/^[^#]*#?/, ''));
    const target = id ? document.getElementById(id) : null;
    if (!target) return;
    e.preventDefault();
    target.scrollIntoView({ behavior: reducedMotion() ? 'instant' : 'smooth', block: 'start' });
    target.focus?.({ preventScroll: true });
  } else if (el.matches('[data-writer-create]')) {
    hooks.writerCreate();
  } else if (el.matches('[data-new]')) {
    hooks.create(el.dataset.new);
  } else if (el.matches('[data-pick]')) {
    pick(el.dataset.pick);
  } else if (el.matches('[data-action="pick"]')) {
    pick();
  } else if (el.matches('[data-retry]')) {
    tabs.retry(el.dataset.retry);
  } else if (el.matches('[data-reload]')) {
    location.reload();
  }
}

function warmFor(el) {
  if (el.dataset.task) return TASKS.find((x) => x.id === el.dataset.task)?.app ?? null;
  if (el.hasAttribute('data-writer-create')) return 'writer';
  return el.dataset.go || el.dataset.new || null;
}

/** Inside a word-processor tab, the file screen's "new" card opens the format dialog. */
function onBackstageNew(e) {
  const el = e.target;
  if (!el?.closest?.('.editor-host[data-editor="writer"]')) return;
  const card = el.closest('#backstage [data-backstage-new], #backstage [data-backstage-panel="new"] [data-command="new"]');
  if (!card) return;
  e.preventDefault();
  e.stopPropagation();
  const stage = card.closest('#backstage');
  const closer = () => stage.querySelector('[data-backstage="close"]');
  closer()?.click();
  if (stage.isConnected && !stage.hidden && stage.getClientRects().length > 0) closer()?.click();
  hooks.writerCreate();
}

export function startPageActions() {
  const input = document.getElementById('file-input');
  if (input) {
    input.accept = ACCEPT;
    input.addEventListener('click', () => {
      input.accept = wanted;
    });
    input.addEventListener('change', () => {
      const files = [...input.files];
      input.value = '';
      if (files.length > 0) hooks.openFiles(files);
    });
  }
  document.addEventListener('click', onClick);
  document.addEventListener('click', onBackstageNew, true);
  document.addEventListener('pointerover', (e) => {
    const el = e.target.closest?.('[data-go],[data-new],[data-writer-create],[data-task]');
    const target = el ? warmFor(el) : null;
    if (target && target !== 'home') tabs.warm(target);
  });
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || !hooks.onHome() || hooks.blocked()) return;
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'o') {
      e.preventDefault();
      pick();
    }
  });
}
