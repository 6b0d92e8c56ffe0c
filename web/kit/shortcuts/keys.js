// Matching key events against shortcut texts such as "Ctrl+Shift+Period". The physical key code is
// compared when the event has one: it survives input-method processing and non-Latin layouts.

const SYMBOLS = { Period: '.', Comma: ',', BracketRight: ']', BracketLeft: '[', Equal: '=', Backslash: '\\', Space: ' ' };
const LABELS = { Period: '>', Comma: '<', BracketRight: ']', BracketLeft: '[', Backslash: '\\', Equal: '=', ArrowUp: '↑', ArrowDown: '↓' };

export function parseShortcut(shortcut) {
  const parts = String(shortcut).split('+');
  const key = parts.pop();
  const mods = new Set(parts.map((p) => p.toLowerCase()));
  return { ctrl: mods.has('ctrl'), shift: mods.has('shift'), alt: mods.has('alt'), key };
}

/** The KeyboardEvent.code values a shortcut key name stands for. */
export function codesFor(key) {
  if (/^[A-Za-z]$/.test(key)) return [`Key${key.toUpperCase()}`];
  if (/^[0-9]$/.test(key)) return [`Digit${key}`];
  // The JIS yen and ro keys sit where other layouts have the backslash.
  if (key === 'Backslash') return ['Backslash', 'IntlYen', 'IntlRo'];
  return [key];
}

export function matches(event, shortcut) {
  if (!event || !shortcut) return false;
  const s = parseShortcut(shortcut);
  if (event.getModifierState?.('AltGraph')) return false;
  if (!!(event.ctrlKey || event.metaKey) !== s.ctrl || !!event.shiftKey !== s.shift || !!event.altKey !== s.alt) return false;
  if (event.code) return codesFor(s.key).includes(event.code);
  const text = String(event.key ?? '').toLowerCase();
  return text === s.key.toLowerCase() || (Object.hasOwn(SYMBOLS, s.key) && text === SYMBOLS[s.key]);
}

/** A shortcut as shown to people: "Ctrl+Shift+>" for "Ctrl+Shift+Period". */
export function keyLabel(shortcut) {
  const parts = String(shortcut).split('+');
  const key = parts.pop();
  return [...parts, LABELS[key] ?? key].join('+');
}
