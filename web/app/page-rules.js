// Page-wide rules of the tab model: leaving with unsaved changes, the print shortcut, immersive
// editors, theme and language in step with every editor, and thin scrollbars in editor frames.
import * as tabs from './editors.js';
import { Theme } from './theme.js';
import { esc, toast } from './ui.js';
import { shownRoute } from './views.js';

const SCROLL_STYLE_ID = 'suite-scroll';
const SCROLL_CSS =
  '@supports (scrollbar-width:thin){' +
  '::-webkit-scrollbar{width:10px;height:10px}' +
  '::-webkit-scrollbar-track,::-webkit-scrollbar-corner{background:transparent}' +
  '::-webkit-scrollbar-thumb{border:2px solid transparent;border-radius:8px;background-clip:padding-box;' +
  'background-color:color-mix(in srgb,currentColor 26%,transparent)}' +
  '::-webkit-scrollbar-thumb:hover{background-color:color-mix(in srgb,currentColor 44%,transparent)}' +
  '::-webkit-scrollbar-button{display:none;width:0;height:0}}';

const resizeSoon = () => setTimeout(() => window.dispatchEvent(new Event('resize')), 30);

export function watchLeaving() {
  window.addEventListener('beforeunload', (e) => {
    if (!tabs.anyDirty()) return;
    e.preventDefault();
    e.returnValue = '';
  });
}

export function watchPrintShortcut() {
  let held = false;
  window.addEventListener('keyup', () => {
    held = false;
  });
  window.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || e.altKey || e.shiftKey || !(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== 'p') return;
    const info = tabs.activeInfo();
    if (!info?.handle || shownRoute() === 'home' || shownRoute() === null) return;
    e.preventDefault();
    if (e.repeat || held) return;
    held = true;
    tabs.printDocument(info.id, { shortcut: true }).catch((err) => toast(esc(err?.message ?? err), { error: true }));
  });
}

export function watchImmersive() {
  document.addEventListener('kova-immersive', (e) => {
    const host = e.target?.closest?.('.editor-host');
    if (!host) return;
    host.toggleAttribute('data-suite-immersive', !!e.detail?.on);
    tabs.markActiveEditor();
    resizeSoon();
  });
}

/** Theme: the skin is always "simple", the mode follows the site; editors that ask get their way. */
export function watchTheme({ resample = () => {} } = {}) {
  const later = () => setTimeout(resample, 120);
  if (Theme) {
    const now = Theme.get();
    if (now.skin !== 'simple') Theme.set({ skin: 'simple' });
    tabs.setMode(Theme.get().mode);
    document.addEventListener('kova-theme-change', () => {
      tabs.setMode(Theme.get().mode);
      later();
    });
  }
  tabs.onThemeRequest((mode) => {
    if (Theme) Theme.set({ skin: 'simple', mode });
    else {
      tabs.setMode(mode);
      later();
    }
  });
}

export function watchLocale({ repaint = () => {} } = {}) {
  document.addEventListener('kova-locale-change', () => {
    const next = window.KovaI18n?.locale;
    if (!next) return;
    tabs.setLocale(next).catch((err) => toast(esc(err?.message ?? err), { error: true }));
    repaint();
  });
}

export function watchEditorFrames() {
  document.addEventListener(
    'load',
    (e) => {
      const frame = e.target;
      if (frame?.tagName !== 'IFRAME' || !frame.closest('.editor-host')) return;
      let doc = null;
      try {
        doc = frame.contentDocument;
      } catch {
        doc = null;
      }
      if (!doc?.head || doc.getElementById(SCROLL_STYLE_ID)) return;
      if (!CSS.supports?.('scrollbar-width', 'thin')) return;
      const style = doc.createElement('style');
      style.id = SCROLL_STYLE_ID;
      style.textContent = SCROLL_CSS;
      doc.head.prepend(style);
    },
    true,
  );
}
