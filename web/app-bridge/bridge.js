// The bridge's start: activation, page classes, the start-up record, the flows, and at the end
// window.KovaApp.
import { makeAsk } from './ask.js';
import { makeClosing } from './close.js';
import { watchDrops } from './drop.js';
import { makeExternal } from './external.js';
import { makeHost } from './host.js';
import { makeI18n } from './i18n.js';
import { makeMarks } from './marks.js';
import { followWindowSize } from './mobile.js';
import { localPath } from './names.js';
import { makeNotes } from './notes.js';
import { makeOpening } from './open.js';
import { makeOrigins } from './origins.js';
import { makeOverlay } from './overlay.js';
import { makePatcher } from './patch.js';
import { makeRecent } from './recent.js';
import { makeSaveVisible } from './save-visible.js';
import { makeSaving } from './save.js';
import { makeToast } from './toast.js';
import { makeWindowState } from './window-state.js';
import { makeWindows } from './windows.js';

function isTop(win) {
  try {
    return win.top === win;
  } catch {
    return false;
  }
}

/** Desktop: Windows, or the Linux desktop web view of this program; never a phone. */
export const isDesktop = (ua) => !/Android/.test(ua) && /Windows NT|X11|Linux/.test(ua);

/** Replaces the address by "<path>?new=<engine>" unless the query already asks for a new document. */
function askNewDocument(win, engine) {
  const query = win.location.search;
  if (/[?&]new=/.test(query)) return;
  try {
    win.history.replaceState(win.history.state, '', `${win.location.pathname}?new=${encodeURIComponent(engine)}`);
  } catch {
    // the address stays as it was
  }
}

export function startBridge(win) {
  const host0 = win.__kovaHost;
  if (!host0 || typeof host0.invoke !== 'function' || win.KovaApp !== undefined || !isTop(win)) return null;
  const doc = win.document;
  const root = doc.documentElement;
  const ua = win.navigator.userAgent;
  const desktop = isDesktop(ua);
  root.classList.add('kova-app');
  if (desktop) root.classList.add('kova-desktop');
  const boot = win.__KOVA_WIN__ && typeof win.__KOVA_WIN__ === 'object' ? win.__KOVA_WIN__ : {};
  const solo = boot.solo === true;
  if (desktop && solo) root.classList.add('kova-solo');
  if (boot.newDoc) askNewDocument(win, String(boot.newDoc));

  const host = makeHost(win);
  const { locale, t } = makeI18n(win, doc);
  const { marks, mark } = makeMarks(win);
  const state = { solo, opening: 0, shareAt: 0 };
  const ctx = { win, doc, host, t, marks, mark, state };
  ctx.toast = makeToast(win, doc);
  ctx.origins = makeOrigins(win, doc);
  ctx.recent = makeRecent(ctx);
  Object.assign(ctx, makeExternal(ctx));
  ctx.overlay = makeOverlay(ctx);
  const opening = makeOpening(ctx);
  opening.readEarly();
  const saving = makeSaving(ctx);
  ctx.save = saving.save;
  ctx.askSave = makeAsk(ctx);
  ctx.saveVisible = makeSaveVisible(ctx);
  ctx.windowState = makeWindowState(ctx);
  const onCloseRequest = makeClosing(ctx);
  const windows = makeWindows(ctx);

  doc.addEventListener('DOMContentLoaded', () => {
    // The host loaded this page again after its process ended; the documents come back through take_opened.
    if (boot.crashed === true) {
      mark('window:page-ended');
      ctx.toast(t('창이 예기치 않게 멈춰 문서를 다시 열었습니다. 저장하지 않은 변경은 복구본을 확인하세요.'), true);
    }
    followWindowSize(ctx);
    ctx.origins.follow();
    opening.feedQueued();
    opening.collect().catch((err) => win.console.warn('[kova-app] take_opened failed', err));
    ctx.windowState.start();
    windows.start(solo);
  });
  const listenFailed = (err) => win.console.warn('[kova-app] listen failed', err);
  host
    .listen('kova://opened', () => {
      opening.collect().catch((err) => win.console.warn('[kova-app] take_opened failed', err));
    })
    .catch(listenFailed);
  opening.interceptFileInput();

  makePatcher(ctx).patch(win);
  host.listen('kova://close-request', () => onCloseRequest()).catch(listenFailed);
  watchDrops(ctx);

  const stylus = Object.freeze({
    setActive(on) {
      try {
        win.KovaPen?.setActive?.(!!on);
      } catch {
        // no pen on this host
      }
    },
    buttonDown() {
      try {
        return !!win.KovaPen?.buttonDown?.();
      } catch {
        return false;
      }
    },
  });

  const app = {
    openUri: opening.openUri,
    firstOpening: opening.firstOpening,
    openRecent: opening.openRecent,
    pick: opening.pick,
    save: saving.save,
    share: saving.share,
    shareCurrent: saving.shareCurrent,
    reveal: ctx.reveal,
    localPath,
    toast: ctx.toast,
    marks,
    setBars: (top, bottom, lightTop, lightBottom) => host.plugin('set_bars', { top, bottom, lightTop, lightBottom }),
    t,
    get locale() {
      return locale();
    },
    openPage: ctx.overlay.openPage,
    closePage: ctx.overlay.closePage,
    openExternal: ctx.openExternal,
    desktop: true,
    mac: false,
    ios: false,
    saveVisible: ctx.saveVisible,
    askSave: ctx.askSave,
    get update() {
      return win.__kovaUpdate ?? null;
    },
    recent: { list: ctx.recent.list, remove: ctx.recent.remove, kindOf: ctx.recent.kindOf, sourceOf: ctx.recent.sourceOf },
    notes: makeNotes(ctx),
    stylus,
    get current() {
      return ctx.origins.current();
    },
    docs: ctx.origins.docs,
    solo,
    keyboardUp: () => false,
  };
  win.KovaApp = app;
  mark('bridge:ready', { ua });
  return app;
}
