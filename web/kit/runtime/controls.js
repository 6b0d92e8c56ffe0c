// Host controls of an instance: input lock, permission map, save intent, print and the accent.
// This is the core the handle needs; the capture filters for permissions, print isolation,
// download interception, host styling and the watermark build on it.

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

export function makeControls({ win, doc, root, options, emit, isDisposed, onDispose }) {
  let locked = false;
  let touchNavigation = false;
  let navigation = '';
  let accent = null;
  let printUntil = 0;
  const permissions = Object.fromEntries(PERMISSIONS.map((k) => [k, options.permissions?.[k] !== false]));
  const reported = new WeakSet();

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
  };
  for (const type of INTERACTION_LOCK_EVENTS) root.addEventListener(type, stopper, true);
  const unfocus = (event) => {
    if (locked && event.target !== root && !atNavigation(event)) event.target.blur?.();
  };
  root.addEventListener('focusin', unfocus, true);
  onDispose(() => {
    for (const type of INTERACTION_LOCK_EVENTS) root.removeEventListener(type, stopper, true);
    root.removeEventListener('focusin', unfocus, true);
  });

  function setInteractionLock(on, opts = {}) {
    if ('touchNavigation' in opts) touchNavigation = !!opts.touchNavigation;
    if ('navigation' in opts) navigation = opts.navigation ? String(opts.navigation) : '';
    const next = !!on;
    if (next) root.setAttribute('data-kova-interaction', opts.chrome === 'keep' ? 'locked' : 'viewer');
    else root.removeAttribute('data-kova-interaction');
    if (next === locked) return locked;
    locked = next;
    if (locked) {
      const focused = doc.activeElement;
      if (focused && focused !== root && root.contains(focused)) focused.blur?.();
    }
    return locked;
  }

  function setPermissions(next = {}) {
    for (const k of PERMISSIONS) if (next && k in next) permissions[k] = next[k] !== false;
    return { ...permissions };
  }
  const denied = (action) => permissions[action] === false;

  function takeSaveIntent(holder) {
    try {
      const intent = holder.__kovaSaveIntent;
      const at = holder.__kovaSaveIntentAt;
      delete holder.__kovaSaveIntent;
      delete holder.__kovaSaveIntentAt;
      if (intent !== 'save-as') return null;
      if (typeof at === 'number' && Date.now() - at > INTENT_MAX_AGE_MS) return null;
      return 'save-as';
    } catch {
      // a holder of another origin
      return null;
    }
  }

  function print() {
    if (isDisposed()) return;
    if (denied('print') && Date.now() > printUntil) {
      emit('permissiondenied', { action: 'print', via: 'print' });
      return;
    }
    printUntil = 0;
    win.print();
  }

  function setAccent(next) {
    if (next === undefined || next === null || next === '') accent = null;
    else if (typeof next === 'string') accent = next;
    else if (typeof next === 'object' && ('light' in next || 'dark' in next)) {
      accent = { light: next.light, dark: next.dark, onAccent: next.onAccent };
    } else accent = null;
    return accent;
  }

  return {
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
    setAccent,
    get accent() {
      return accent;
    },
    setWatermark() {
      return false;
    },
    get watermark() {
      return null;
    },
    setViewChrome(on) {
      if (on) root.setAttribute('data-kova-view', 'viewer');
      else root.removeAttribute('data-kova-view');
    },
    prepareElement: (el) => el,
    hideSavePicker: () => typeof options.onDownload === 'function' || denied('download'),
  };
}
