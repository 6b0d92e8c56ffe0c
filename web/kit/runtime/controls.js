// Host controls of an instance: input lock, permissions and their filters, print isolation,
// download interception, save intent, the cross-product route, host styling, accent,
// watermark and loading screen. makeControls runs before the product code; attach() adds what
// needs the rest of the scope (overlay, frames, width classes).
import { makeAccent } from './controls/accent.js';
import { makeDownloads } from './controls/downloads.js';
import { applyHostStyles } from './controls/host-style.js';
import { showLoading } from './controls/loading.js';
import { installPermissionFilter } from './controls/permissions.js';
import { makePrintIsolation } from './controls/print.js';
import { makeRoute } from './controls/route.js';
import { makeWatermark } from './controls/watermark.js';
import { tellLockedPress } from './locked-press.js';

/** Events that the input lock keeps from the product. Wheel and pointer moves stay: a locked
 * document can still be scrolled. */
export const INTERACTION_LOCK_EVENTS = [
  'keydown', 'keyup', 'keypress', 'beforeinput', 'input', 'paste', 'cut', 'drop', 'dragstart', 'dragenter',
  'dragover', 'compositionstart', 'compositionupdate', 'compositionend', 'pointerdown', 'pointerup',
  'mousedown', 'mouseup', 'click', 'dblclick', 'auxclick', 'contextmenu', 'touchstart', 'touchend',
];
const LOCKED = new Set(INTERACTION_LOCK_EVENTS);
const REPORTED = new Set(['pointerdown', 'keydown', 'paste', 'drop']);
const PERMISSIONS = ['open', 'download', 'print', 'copy'];
const INTENT_MAX_AGE_MS = 10 * 60 * 1000;
const PRINT_PASS_MS = 60_000;

/** "save-as" when the holder carries a fresh save-as marker; the marker is cleared either way. */
export function readSaveIntent(holder, now = Date.now()) {
  try {
    const intent = holder.__kovaSaveIntent;
    const at = holder.__kovaSaveIntentAt;
    delete holder.__kovaSaveIntent;
    delete holder.__kovaSaveIntentAt;
    if (intent !== 'save-as') return null;
    // An intent without a time never expires.
    if (typeof at === 'number' && now - at > INTENT_MAX_AGE_MS) return null;
    return 'save-as';
  } catch {
    // a holder of another origin
    return null;
  }
}

export function makeControls({ win, doc, root, options, emit, isDisposed, onDispose, activity }) {
  let locked = false;
  let touchNavigation = false;
  let navigation = '';
  let printUntil = 0;
  let overlay = null;
  const permissions = Object.fromEntries(PERMISSIONS.map((k) => [k, options.permissions?.[k] !== false]));
  const reported = new WeakSet();
  const body = root.querySelector(':scope>.kova-embed-body') ?? root;
  const head = root.querySelector(':scope>.kova-embed-head') ?? root;
  const host = root.parentElement;
  const denied = (action) => permissions[action] === false;

  function atNavigation(event) {
    if (!navigation) return false;
    const t = event.target;
    try {
      const hit = t instanceof win.Element ? t.closest(navigation) : null;
      return !!hit && root.contains(hit);
    } catch {
      return false;
    }
  }

  /** Whether the lock keeps this event from the product. Script-made events always pass. */
  function blocks(event) {
    if (!locked || !event?.isTrusted || !LOCKED.has(event.type)) return false;
    if (touchNavigation && (event.type === 'touchstart' || event.type === 'touchend')) return false;
    return !atNavigation(event);
  }
  function reportBlocked(event, addressed) {
    if (!addressed || !REPORTED.has(event.type) || reported.has(event)) return;
    reported.add(event);
    emit('interactionblocked', { type: event.type });
  }

  // Stops blocked input at the root before any listener inside it sees it.
  const stopper = (event) => {
    if (!blocks(event)) return;
    event.stopImmediatePropagation();
    if (event.cancelable) event.preventDefault();
    reportBlocked(event, true);
    if (touchNavigation) tellLockedPress(doc, event);
  };
  for (const type of INTERACTION_LOCK_EVENTS) root.addEventListener(type, stopper, true);
  // No element may hold focus while locked, so no input method composition can start.
  const unfocus = (event) => {
    if (locked && event.target !== root && !atNavigation(event)) event.target.blur?.();
  };
  root.addEventListener('focusin', unfocus, true);
  onDispose(() => {
    for (const type of INTERACTION_LOCK_EVENTS) root.removeEventListener(type, stopper, true);
    root.removeEventListener('focusin', unfocus, true);
  });

  function quietProduct() {
    const focused = doc.activeElement;
    const inside = focused && focused !== root && root.contains(focused);
    // Products close their open menus on Escape.
    const escape = new win.KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', keyCode: 27, bubbles: true, cancelable: true });
    if (escape.keyCode !== 27) Object.defineProperties(escape, { keyCode: { value: 27 }, which: { value: 27 } });
    (inside ? focused : body).dispatchEvent(escape);
    for (const dialog of root.querySelectorAll('dialog[open]')) dialog.close();
    const now = doc.activeElement;
    if (now && now !== root && root.contains(now)) now.blur?.();
    // A selection left in an editable area could still receive text from an input method.
    const sel = win.getSelection?.();
    if (sel && sel.rangeCount > 0 && sel.anchorNode && root.contains(sel.anchorNode)) sel.removeAllRanges();
  }

  function setInteractionLock(on, opts = {}) {
    if ('touchNavigation' in opts) touchNavigation = !!opts.touchNavigation;
    if ('navigation' in opts) navigation = opts.navigation ? String(opts.navigation) : '';
    const next = !!on;
    if (next) root.setAttribute('data-kova-interaction', opts.chrome === 'keep' ? 'locked' : 'viewer');
    else root.removeAttribute('data-kova-interaction');
    if (next === locked) return locked;
    locked = next;
    if (locked) quietProduct();
    return locked;
  }

  function setPermissions(next = {}) {
    for (const k of PERMISSIONS) if (next && k in next) permissions[k] = next[k] !== false;
    return { ...permissions };
  }

  const takeSaveIntent = (holder) => readSaveIntent(holder);
  const downloads = makeDownloads({
    win,
    options,
    product: options.product,
    denied,
    emit,
    takeSaveIntent: () => (overlay ? readSaveIntent(overlay) : null),
  });
  const printer = makePrintIsolation(win, body);
  onDispose(() => printer.stop());

  function print() {
    if (isDisposed()) return;
    if (denied('print') && Date.now() > printUntil) {
      emit('permissiondenied', { action: 'print', via: 'print' });
      return;
    }
    printUntil = 0;
    printer.print();
  }

  const watermark = makeWatermark({ win, doc, root, onDispose });
  let accent = null;

  /** ctx: { overlay, frames, widths, id, scopeClass, rootSelector, bodySelector } */
  function attach(ctx) {
    overlay = ctx.overlay;
    accent = makeAccent({ win, root, frames: ctx.frames, onDispose });
    overlay.KOVA_OFFICE_ROUTE = makeRoute(win, emit);
    installPermissionFilter({ win, denied, emit, activity, frames: ctx.frames, onDispose, viewer: options.variant === 'viewer' });
    applyHostStyles({ doc, root, head, options, ...ctx });
    if (options.theme?.accent !== undefined) accent.set(options.theme.accent);
    if (options.watermark !== undefined) watermark.set(options.watermark);
    if (host) showLoading({ win, doc, host, root, options, onDispose });
  }

  return {
    attach,
    blocks,
    reportBlocked,
    setInteractionLock,
    get interactionLocked() {
      return locked;
    },
    denied,
    setPermissions,
    get permissions() {
      return { ...permissions };
    },
    allowPrint() {
      printUntil = Date.now() + PRINT_PASS_MS;
    },
    takeSaveIntent,
    print,
    setAccent: (next) => accent?.set(next) ?? null,
    get accent() {
      return accent?.value ?? null;
    },
    setWatermark: (next) => watermark.set(next),
    get watermark() {
      return watermark.value;
    },
    setViewChrome(on) {
      if (on) root.setAttribute('data-kova-view', 'viewer');
      else root.removeAttribute('data-kova-view');
    },
    prepareElement: (el) => downloads.prepareElement(el),
    hideSavePicker: () => downloads.hostGiven || denied('download'),
  };
}
