// The studio's own settings in local storage (kova-md-settings), merged over the defaults.
export const SETTINGS_KEY = 'kova-md-settings';
export const DEFAULTS = Object.freeze({
  mode: 'live', lastMode: null, rememberMode: true, nav: true, lineNumbers: true, wrap: true, sync: true,
  previewStyle: 'github', paper: 'theme', sourceFont: 14, zoom: 100, preset: 'rec', ext: null, pasteMode: 'markdown',
  recovery: false, remoteAlways: [], focusMode: false, showSlides: true, breaksAsked: false, ribbon: true, imageMode: 'auto',
});

export function loadSettings(storage) {
  let saved = {};
  try {
    saved = JSON.parse(storage.getItem(SETTINGS_KEY) ?? '{}') ?? {};
  } catch {
    saved = {};
  }
  const out = { ...DEFAULTS };
  for (const k of Object.keys(DEFAULTS)) if (k in saved) out[k] = saved[k];
  return out;
}

export function saveSettings(storage, settings) {
  try {
    storage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // storage refused: the settings last for this page
  }
}
