// Suite shell entry: wires the tab model, the views and the page rules, then takes the start-up
// route. Optional layers start guarded, so one failing does not stop the others.
import { Theme } from './theme.js';
import { hydrate } from './ui.js';
import * as embed from '../kit/embed.js';
import * as tabs from './editors.js';
import { acceptFor, ACCEPT } from './formats.js';
import { EDITORS_BASE } from './legacy.js';
import { watchEditorFrames, watchImmersive, watchLeaving, watchLocale, watchPrintShortcut, watchTheme } from './page-rules.js';
import { createDocument, openFiles, publishSuiteTabs } from './suite-tabs.js';
import { follow, listenHistory, repaintTitle, setViewHooks, showRoute, startRoute } from './views.js';

/** Runs one optional start step; a failure is logged with its tag. */
export function guarded(tag, fn) {
  try {
    const result = fn();
    if (result && typeof result.catch === 'function') result.catch((err) => console.warn(`[${tag}]`, err));
  } catch (err) {
    console.warn(`[${tag}]`, err);
  }
}

function pickFiles(key) {
  const input = document.getElementById('file-input');
  if (!input) return;
  input.accept = key ? acceptFor(key) : ACCEPT;
  input.click();
}

function wireControls() {
  const input = document.getElementById('file-input');
  if (input) {
    input.accept = ACCEPT;
    input.addEventListener('change', () => {
      const files = [...input.files];
      input.value = '';
      if (files.length > 0) openFiles(files);
    });
  }
  document.addEventListener('click', (e) => {
    const el = e.target.closest?.('[data-action="pick"],[data-pick],[data-new],[data-go]');
    if (!el) return;
    if (el.matches('[data-go]')) {
      e.preventDefault();
      showRoute(el.dataset.go === 'home' ? 'home' : el.dataset.go);
    } else if (el.matches('[data-new]')) {
      createDocument(el.dataset.new);
    } else {
      pickFiles(el.dataset.pick);
    }
  });
  window.addEventListener('dragover', (e) => {
    if (e.dataTransfer?.types?.includes('Files')) e.preventDefault();
  });
  window.addEventListener('drop', (e) => {
    if (!e.dataTransfer?.files?.length) return;
    e.preventDefault();
    openFiles(e.dataTransfer.files);
  });
}

function start() {
  embed.configure({ baseUrl: EDITORS_BASE });
  tabs.configure({ loader: embed, stage: document.getElementById('stage') });
  hydrate(document);
  const editors = document.getElementById('view-editors');
  if (editors) {
    editors.classList.add('is-off');
    editors.inert = true;
  }
  setViewHooks({ createDocument });
  tabs.onChange((snap) => follow(snap));
  listenHistory();
  wireControls();
  watchLeaving();
  watchPrintShortcut();
  watchImmersive();
  watchEditorFrames();
  guarded('theme', () => watchTheme());
  watchLocale({ repaint: repaintTitle });
  if (!Theme) tabs.setMode('light');
  publishSuiteTabs();
  startRoute();
  document.documentElement.dataset.kovaApp = 'ready';
}

start();

// For page tests and tools that import the shell module itself: a tab's editor handle by key.
export { handleOfKey } from './editors.js';
