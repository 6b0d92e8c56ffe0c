// One editor's shortcut runner: a capture-phase key listener that runs the editor's commands
// from the profile in effect, and holds them back while an input method is composing.
import { openShortcutDialog } from './dialog.js';
import { translator } from './i18n.js';
import { matches } from './keys.js';
import { bindings as bindingsOf, defaultProfile, family as familyOf, names, profiles } from './profiles.js';

const UNSUPPORTED = '지원하지 않는 단축키 방식입니다.';
const EDITABLE = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';
const DIALOGS = 'dialog[open], .studio-dialog-overlay, .dialog-overlay';

export function storageKey(kind, fam) {
  return `kova.shortcuts.v1.${kind}.${fam}`;
}

export function create(options = {}) {
  const doc = options.document ?? globalThis.document;
  const win = doc.defaultView ?? globalThis;
  const kind = options.kind ?? 'writer';
  // The trigger and the dialog are kept from the page's translation pass (editors restyle and
  // rebuild them), so they translate their own texts.
  const tr = translator(win);
  const commands = options.commands ?? {};
  let storage = options.storage;
  if (storage === undefined) {
    try {
      storage = win.localStorage;
    } catch {
      storage = null;
    }
  }
  const fileName = () => options.getFileName?.() ?? options.file ?? '';
  const call = (fn, ...args) => {
    try {
      return fn?.(...args);
    } catch (err) {
      options.onError?.(err);
      return undefined;
    }
  };

  let composing = false;
  let queue = [];
  let button = null;
  let lastReport = '';
  let destroyed = false;

  function state() {
    const fam = familyOf(fileName());
    let stored = null;
    try {
      stored = storage?.getItem(storageKey(kind, fam)) ?? null;
    } catch {
      stored = null;
    }
    const mode = Object.hasOwn(profiles, stored) ? stored : 'auto';
    return { mode, profile: mode === 'auto' ? defaultProfile(fileName()) : mode, family: fam };
  }
  const active = (profile = state().profile) => bindingsOf(profile, commands, options.overrides);

  function refresh() {
    const s = state();
    if (button) {
      const name = tr.t(names[s.profile]);
      button.textContent = s.mode === 'auto' ? tr.format('단축키: 자동 · {{0}}', [name]) : tr.format('단축키: {{0}}', [name]);
      button.title = tr.t('단축키 방식 선택');
    }
    const list = active(s.profile);
    const report = JSON.stringify([s, list]);
    if (report !== lastReport) {
      lastReport = report;
      call(options.onChange, s, list);
    }
    return s;
  }

  function setMode(value) {
    const fam = state().family;
    if (value === 'auto') storage?.removeItem(storageKey(kind, fam));
    else if (Object.hasOwn(profiles, value)) storage?.setItem(storageKey(kind, fam), value);
    else throw new Error(UNSUPPORTED);
    queue = [];
    return refresh();
  }

  function runCommand(id) {
    try {
      const r = commands[id]?.();
      if (r && typeof r.then === 'function') r.then(undefined, (err) => options.onError?.(err));
    } catch (err) {
      options.onError?.(err);
    }
  }

  const token = () => call(options.getDocumentToken);
  function runQueue() {
    const items = queue;
    queue = [];
    for (const item of items) {
      const s = state();
      if (item.family !== s.family || item.profile !== s.profile || item.token !== token()) break;
      runCommand(item.id);
    }
  }
  const composingNow = (event) =>
    composing || !!call(options.isComposing) || !!event?.isComposing || event?.keyCode === 229;

  function inRoot(target) {
    return !options.root || (target instanceof win.Node && options.root.contains(target));
  }
  function leftAlone(target) {
    if (doc.querySelector(DIALOGS)) return true;
    if (!(target instanceof win.Element)) return false;
    if (target.closest('[role="dialog"]')) return true;
    const editable = target.isContentEditable || target.matches(EDITABLE);
    return editable && !call(options.isEditorTarget, target);
  }

  const onKey = (event) => {
    if (destroyed || !inRoot(event.target)) return;
    const s = refresh();
    if (event.defaultPrevented && !options.handlePrevented) return;
    if (options.enabled && !call(options.enabled)) return;
    if (call(options.skip, event)) return;
    if (leftAlone(event.target)) return;
    const hit = active(s.profile).find((b) => matches(event, b.key));
    if (hit) {
      // An editor whose own keys follow this profile handles them itself.
      if (options.nativeProfile && options.nativeProfile === s.profile) return;
      event.preventDefault();
      event.stopPropagation();
      if (composingNow(event)) {
        if (!event.repeat) queue.push({ id: hit.id, family: s.family, profile: s.profile, token: token() });
        call(options.commitComposition);
        win.setTimeout(() => !composingNow() && runQueue(), 0);
        return;
      }
      runCommand(hit.id);
      return;
    }
    // Another profile's key for a supplied command must not fall through to an old hard-wired
    // mapping of the editor.
    const foreign = Object.keys(profiles).some(
      (p) => p !== s.profile && p !== options.nativeProfile && active(p).some((b) => matches(event, b.key)),
    );
    if (foreign) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  const onCompositionStart = (e) => {
    if (inRoot(e.target)) composing = true;
  };
  const onCompositionEnd = (e) => {
    if (!inRoot(e.target)) return;
    composing = false;
    win.setTimeout(runQueue, 0);
  };
  const onBlur = () => {
    queue = [];
  };
  const onStorage = (e) => {
    if (e.key === null || e.key === storageKey(kind, state().family)) refresh();
  };
  const titleWatch = win.MutationObserver ? new win.MutationObserver(() => refresh()) : null;
  const title = doc.querySelector?.('title');
  if (title && titleWatch) titleWatch.observe(title, { childList: true, characterData: true, subtree: true });

  win.addEventListener('keydown', onKey, true);
  win.addEventListener('compositionstart', onCompositionStart, true);
  win.addEventListener('compositionend', onCompositionEnd, true);
  win.addEventListener('blur', onBlur);
  win.addEventListener('storage', onStorage);
  refresh();

  const api = {
    state,
    setMode,
    refresh,
    mount(parent) {
      if (!button) {
        button = doc.createElement('button');
        button.type = 'button';
        button.className = 'kova-shortcut-trigger';
        button.setAttribute('data-i18n-ignore', '');
        button.addEventListener('click', () => api.openDialog());
      }
      parent.appendChild(button);
      refresh();
      return button;
    },
    openDialog() {
      return openShortcutDialog({
        document: doc,
        state,
        defaultProfile: () => defaultProfile(fileName()),
        bindings: () => active(),
        titles: options.titles,
        setMode,
        onError: options.onError,
        tr,
      });
    },
    destroy() {
      destroyed = true;
      queue = [];
      win.removeEventListener('keydown', onKey, true);
      win.removeEventListener('compositionstart', onCompositionStart, true);
      win.removeEventListener('compositionend', onCompositionEnd, true);
      win.removeEventListener('blur', onBlur);
      win.removeEventListener('storage', onStorage);
      titleWatch?.disconnect();
      button?.remove();
    },
    bindings: () => active(),
    keyFor: (id) => active().find((b) => b.id === id)?.key ?? null,
  };
  return api;
}
