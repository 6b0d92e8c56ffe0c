// Suite shell entry: wires the tab model, the views, the bar, menus, palette and page rules, then
// takes the start-up route. Optional layers start guarded, so one failing does not stop the others.
import { Theme } from './theme.js';
import { hydrate } from './ui.js';
import * as embed from '../kit/embed.js';
import * as tabs from './editors.js';
import { EDITORS_BASE } from './legacy.js';
import { EXT, extensionOf } from './formats.js';
import { startVeil } from './drop-veil.js';
import { watchHostSaves } from './host-saves.js';
import { closeMenus, colourRailMenu, dialogOpen, paintRailMenu, setMenuHooks, startMenus, writerCreate } from './menus.js';
import { pick, setPageHooks, startPageActions } from './page-actions.js';
import { watchEditorFrames, watchImmersive, watchLeaving, watchLocale, watchPrintShortcut, watchTheme } from './page-rules.js';
import { closePalette, openPalette, paletteOpen, repaintPalette, setPaletteHooks, startPalette } from './palette.js';
import { getPref, publishPrefs } from './prefs.js';
import { createDocument, openFiles, publishSuiteTabs, setSuiteHooks } from './suite-tabs.js';
import { repaintTabs, resample, setTabbarHooks, startTabbar } from './tabbar.js';
import { startMobile } from './mobile.js';
import { initSamples } from './samples.js';
import { initHead } from './site-head.js';
import { initEditorsPreview } from './home.js';
import { startNote } from './note.js';
import { initShortPc } from './short-pc.js';
import { initRibbonEdges } from './ribbon-edges.js';
import { initRibbonLabels } from './ribbon-labels.js';
import { initRibbonLaunch } from './ribbon-launch.js';
import { initWebkitSlides } from './webkit-slides.js';
import { initPdfPanel } from './pdf-panel.js';
import * as ui from './ui.js';
import { follow, listenHistory, repaintTitle, setViewHooks, showRoute, shownRoute, startRoute } from './views.js';

/** Runs one optional start step; a failure is logged with its tag. */
export function guarded(tag, fn) {
  try {
    const result = fn();
    if (result && typeof result.catch === 'function') result.catch((err) => console.warn(`[${tag}]`, err));
  } catch (err) {
    console.warn(`[${tag}]`, err);
  }
}

const onHome = () => shownRoute() === 'home' || shownRoute() === null;

function repaintAll() {
  repaintTitle();
  repaintTabs({ force: true });
  paintRailMenu();
  repaintPalette();
}

function wireLayers() {
  const create = (target) => createDocument(target);
  setViewHooks({ createDocument, openPalette, leaveEditor: closeMenus, repaint: () => repaintTabs() });
  setSuiteHooks({ closePalette, repaint: () => repaintTabs() });
  setMenuHooks({ create, pick: () => pick(), closePalette });
  setPaletteHooks({ closeMenus, create, writerCreate, pick });
  setPageHooks({
    closePalette,
    closeMenus,
    showRoute,
    create,
    writerCreate,
    openFiles,
    onHome,
    blocked: () => dialogOpen() || paletteOpen(),
  });
  setTabbarHooks({
    afterPaint: (snap) => {
      repaintTitle();
      colourRailMenu(snap.rail);
    },
  });
}

function start() {
  embed.configure({ baseUrl: EDITORS_BASE });
  tabs.configure({ loader: embed, stage: document.getElementById('stage') });
  // The editor of the document the window starts with loads (bundle, styles, engine compiled) while the
  // page and the document's bytes still arrive, not after them.
  guarded('warm-first', () =>
    window.KovaApp?.firstOpening?.().then((uri) => {
      const id = uri ? EXT[extensionOf(uri)] : null;
      if (id) tabs.warm(id);
    }),
  );
  // The site's showcase (device samples, the editors' preview) lives in parts of the home the program
  // never shows: in the program they are not built at all.
  const site = !document.documentElement.classList.contains('kova-app');
  if (site) guarded('samples', () => initSamples());
  hydrate(document);
  const editors = document.getElementById('view-editors');
  if (editors) {
    editors.classList.add('is-off');
    editors.inert = true;
  }
  guarded('prefs', () => {
    publishPrefs();
    tabs.setRibbonFolding(getPref('ribbonFold'));
    document.addEventListener('kova-prefs-change', () => tabs.setRibbonFolding(getPref('ribbonFold')));
  });
  wireLayers();
  tabs.onChange((snap) => follow(snap));
  listenHistory();
  startPageActions();
  guarded('veil', () => startVeil({ inEditor: () => !onHome(), open: openFiles }));
  guarded('host-saves', () => watchHostSaves({ handleOf: tabs.handleOfKey, setDirty: tabs.setHostDirty }));
  watchLeaving();
  watchPrintShortcut();
  watchImmersive();
  watchEditorFrames();
  guarded('theme', () => watchTheme({ resample }));
  watchLocale({ repaint: repaintAll });
  if (!Theme) tabs.setMode('light');
  guarded('tabbar', () => startTabbar());
  guarded('menus', () => startMenus());
  guarded('palette', () => startPalette({ canOpen: () => onHome() && !dialogOpen() }));
  guarded('head', () => initHead({ onSearch: () => openPalette(), onPick: () => pick() }));
  if (site) guarded('preview', () => initEditorsPreview());
  publishSuiteTabs();
  guarded('mobile', () => startMobile({ showRoute, pick: (key) => pick(key), writerCreate, closeMenus }));
  guarded('short-pc', () => initShortPc({ getFold: () => getPref('ribbonFold'), onTabs: tabs.onChange, onOpen: tabs.onOpen }));
  guarded('ribbon-labels', () => initRibbonLabels({ onTabs: tabs.onChange, onOpen: tabs.onOpen }));
  guarded('ribbon-edges', () => initRibbonEdges({ onTabs: tabs.onChange, onOpen: tabs.onOpen }));
  guarded('ribbon-launch', () => initRibbonLaunch({ onTabs: tabs.onChange, onOpen: tabs.onOpen }));
  guarded('webkit-slides', () => initWebkitSlides({ onTabs: tabs.onChange, onOpen: tabs.onOpen }));
  guarded('pdf-panel', () => initPdfPanel({ onTabs: tabs.onChange, onOpen: tabs.onOpen }));
  guarded('note', () => startNote({ tabs, ...ui, openFile: (file) => tabs.openFile(file), newDocument: (id) => tabs.newDocument(id) }));
  startRoute();
  document.documentElement.dataset.kovaApp = 'ready';
}

start();

// For page tests and tools that import the shell module itself: a tab's editor handle by key and
// saving a tab by download.
export { downloadDocument, handleOfKey } from './editors.js';
