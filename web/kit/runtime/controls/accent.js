// The host's accent colour as custom properties on the instance root and on the root element of
// every same-origin frame inside it.

const PRODUCT_COLOURS = ['writer', 'spread', 'slides', 'pdf'];
export const ACCENT_VARS = [
  '--kova-accent', '--accent', '--accent-strong', '--accent-soft', '--accent-ink', '--brand', '--on-accent',
  ...PRODUCT_COLOURS.flatMap((n) => [`--${n}`, `--${n}-strong`, `--${n}-soft`, `--${n}-ink`]),
];

/** Stored form: null, the text given, or {light, dark, onAccent}; anything else clears it. */
export function normaliseAccent(next) {
  if (typeof next === 'string') return next === '' ? null : next;
  if (next && typeof next === 'object' && ('light' in next || 'dark' in next)) {
    return { light: next.light, dark: next.dark, onAccent: next.onAccent };
  }
  return null;
}

/** Variable → value for an accent under the given theme; variables without a value are absent. */
export function accentValues(accent, dark) {
  if (accent === null || accent === undefined) return {};
  let c;
  if (typeof accent === 'string') c = accent;
  else c = dark && accent.dark ? accent.dark : accent.light || accent.dark;
  if (!c) return {};
  const strong = dark ? `color-mix(in srgb, ${c} 80%, #fff)` : `color-mix(in srgb, ${c} 84%, #000)`;
  const soft = dark ? `color-mix(in srgb, ${c} 26%, #1e1f22)` : `color-mix(in srgb, ${c} 12%, #fff)`;
  const ink = dark ? `color-mix(in srgb, ${c} 72%, #fff)` : c;
  const out = { '--kova-accent': c, '--accent': c, '--brand': c, '--accent-strong': strong, '--accent-soft': soft, '--accent-ink': ink };
  for (const n of PRODUCT_COLOURS) {
    out[`--${n}`] = c;
    out[`--${n}-strong`] = strong;
    out[`--${n}-soft`] = soft;
    out[`--${n}-ink`] = ink;
  }
  if (typeof accent === 'object' && accent.onAccent) out['--on-accent'] = accent.onAccent;
  return out;
}

function paintOne(el, values) {
  for (const name of ACCENT_VARS) {
    if (Object.hasOwn(values, name)) el.style.setProperty(name, values[name]);
    else el.style.removeProperty(name);
  }
}

/** Documents of the same-origin frames inside `el`, nested ones included. */
export function frameDocuments(el) {
  const out = [];
  for (const frame of el.querySelectorAll('iframe')) {
    let d = null;
    try {
      d = frame.contentDocument;
    } catch {
      // another origin
    }
    if (d?.documentElement) out.push(d, ...frameDocuments(d));
  }
  return out;
}

export function makeAccent({ win, root, frames, onDispose }) {
  let accent = null;
  const values = () => accentValues(accent, root.getAttribute('data-theme') === 'dark');
  function paint() {
    const v = values();
    paintOne(root, v);
    for (const d of frameDocuments(root)) paintOne(d.documentElement, v);
  }
  const themeWatch = new win.MutationObserver(() => accent !== null && paint());
  themeWatch.observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  onDispose(() => themeWatch.disconnect());
  frames.addHook((d) => {
    if (accent !== null && d.documentElement) paintOne(d.documentElement, values());
  });
  return {
    set(next) {
      const before = accent;
      accent = normaliseAccent(next);
      if (accent !== null || before !== null) paint();
      return accent;
    },
    get value() {
      return accent;
    },
  };
}
