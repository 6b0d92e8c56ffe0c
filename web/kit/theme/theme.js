// The theme switch: skin × brightness on the root element, one stored setting for the origin.

export const KEY = 'kova-office-theme';
export const SKINS = Object.freeze([Object.freeze(['simple', '심플']), Object.freeze(['soft', '소프트'])]);
export const MODES = Object.freeze([
  Object.freeze(['light', '밝게']),
  Object.freeze(['dark', '어둡게']),
  Object.freeze(['system', '시스템 설정']),
]);
export const CHANGE_EVENT = 'kova-theme-change';
const DARK_QUERY = '(prefers-color-scheme: dark)';

const has = (list, v) => list.some(([value]) => value === v);

/** A stored or requested setting cleaned: unknown members fall back to simple and light. */
export function cleanSetting(value) {
  let v = value;
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      v = null;
    }
  }
  const o = v && typeof v === 'object' ? v : {};
  return { skin: has(SKINS, o.skin) ? o.skin : 'simple', mode: has(MODES, o.mode) ? o.mode : 'light' };
}

/** The theme interface of one window and document (a page, or an editor instance's substitutes). */
export function createTheme(win, doc) {
  // A setting kept here when storage refuses it: it then holds for this window only.
  let override = null;

  const media = (() => {
    try {
      return win.matchMedia?.(DARK_QUERY) ?? null;
    } catch {
      return null;
    }
  })();

  function get() {
    if (override) return { ...override };
    try {
      return cleanSetting(win.localStorage.getItem(KEY));
    } catch {
      return cleanSetting(null);
    }
  }

  function resolved() {
    const { skin, mode } = get();
    const theme = mode === 'system' ? (media?.matches ? 'dark' : 'light') : mode;
    return { skin, theme };
  }

  function apply() {
    const { mode } = get();
    const { skin, theme } = resolved();
    const root = doc.documentElement;
    root.setAttribute('data-skin', skin);
    root.setAttribute('data-theme', theme);
    const meta = doc.querySelector('meta[name="color-scheme"]');
    if (meta) meta.setAttribute('content', theme);
    doc.dispatchEvent(new win.CustomEvent(CHANGE_EVENT, { detail: { skin, mode, theme } }));
  }

  function set(next = {}) {
    const current = get();
    const merged = cleanSetting({
      skin: next.skin === undefined ? current.skin : next.skin,
      mode: next.mode === undefined ? current.mode : next.mode,
    });
    try {
      win.localStorage.setItem(KEY, JSON.stringify(merged));
      override = null;
    } catch {
      override = merged;
    }
    apply();
    return { ...merged };
  }

  win.addEventListener('storage', (e) => {
    if (e.key !== KEY) return;
    override = null;
    apply();
  });
  const onMedia = () => {
    if (get().mode === 'system') apply();
  };
  if (media?.addEventListener) media.addEventListener('change', onMedia);
  else media?.addListener?.(onMedia);

  return Object.freeze({ KEY, SKINS, MODES, get, resolved, set, apply });
}
