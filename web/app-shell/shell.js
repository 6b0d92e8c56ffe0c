// The app shell's start: the home, the sheets, the update banner, the window frame and the
// window-shape classes. Nothing happens without the bridge (a plain browser).
import { followBarColours } from './bar-colours.js';
import { makeDefaults } from './defaults.js';
import { retranslate, whenParsed } from './dom.js';
import { attachDrag } from './frame/drag.js';
import { buildButtons } from './frame/buttons.js';
import { makeDocuments } from './frame/documents.js';
import { makeFit } from './frame/fit.js';
import { makeFrameStyles } from './frame/frame-styles.js';
import { fitPrintPreview } from './frame/print-fit.js';
import { followShape } from './frame/shape.js';
import { followTitle } from './frame/title.js';
import { buildHome, hideSiteHome } from './home.js';
import { followPhoneBar } from './phone-bar.js';
import { buildSettings } from './settings.js';
import { makeThemeChip } from './theme-chip.js';
import { makeUpdate } from './update.js';

const OFFER_AFTER_MS = 4000;

function currentWindow(host) {
  try {
    return host?.window?.getCurrent?.() ?? null;
  } catch {
    return null;
  }
}

export function startShell(win) {
  const app = win.KovaApp;
  if (!app || typeof app !== 'object' || win.KovaAppShell) return null;
  const doc = win.document;
  const host = win.__kovaHost;
  const ctx = {
    win,
    doc,
    app,
    host,
    t: (phrase) => app.t(phrase),
    now: () => Date.now(),
    mark(what, data = {}) {
      app.marks.push({ what, t: Math.round(win.performance.now()), ...data });
      win.console.log('[kova-app]', what, JSON.stringify(data));
    },
  };

  followShape(win, doc);
  const documents = makeDocuments(win);
  const frameStyles = makeFrameStyles(ctx, documents);
  win.KovaAppShell = Object.freeze({ refreshChrome: () => frameStyles.refresh() });
  ctx.update = makeUpdate(ctx);
  const defaults = makeDefaults(ctx);
  app.openDefaults = () => defaults.open();

  whenParsed(doc, () => {
    const current = currentWindow(host);
    let buttons = null;
    if (current) {
      ctx.onRowWidth = (w) => frameStyles.setWidth(w);
      buttons = buildButtons(ctx, current);
      followTitle(ctx, current);
      documents.each((d) => attachDrag(d, { current, page: d === doc, solo: app.solo }));
      makeFit(ctx, documents, buttons.width);
    }
    documents.each((d) => {
      const frame = d.defaultView?.frameElement;
      if (frame?.id === 'kova-app-popup') fitPrintPreview(frame);
    });
    documents.start();

    const theme = makeThemeChip(ctx);
    const view = doc.getElementById('view-home');
    let home = null;
    if (view) {
      const settings = buildSettings(ctx, { parent: view, openDefaults: () => defaults.open(), theme });
      home = buildHome(ctx, { openSettings: () => settings.open() });
      hideSiteHome(doc);
      theme.paint();
    }
    if (home) {
      const repaint = () => home.recent.paint();
      repaint();
      doc.addEventListener('kova-app-recent', repaint);
      new win.MutationObserver(() => {
        if (!view.hidden) repaint();
      }).observe(view, { attributes: true, attributeFilter: ['hidden'] });
      const editors = doc.getElementById('view-editors');
      let off = editors?.classList.contains('is-off');
      if (editors) {
        new win.MutationObserver(() => {
          const now = editors.classList.contains('is-off');
          if (now && !off) repaint();
          off = now;
        }).observe(editors, { attributes: true, attributeFilter: ['class'] });
      }
      doc.addEventListener('kova-locale-change', repaint);
    }
    doc.addEventListener('kova-locale-change', () => {
      retranslate(ctx, doc);
      buttons?.paint();
      theme.paint();
      defaults.paint();
    });

    followPhoneBar(ctx);
    followBarColours(ctx, () => frameStyles.refresh());
    win.setTimeout(() => {
      defaults.offer(() => ctx.update.bannerShowing()).catch((err) => win.console.warn('[kova-app] default apps offer failed', err));
    }, OFFER_AFTER_MS);
  });

  return win.KovaAppShell;
}
