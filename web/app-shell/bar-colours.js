// The colours at the top and bottom edge of the window, for a host that tints its system bars
// (the desktop host ignores them).

/** [r, g, b, a] of a CSS colour text, or null. */
export function parseColour(text) {
  const s = String(text ?? '').trim();
  let m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:\s*[,/]\s*([\d.]+%?))?\s*\)$/.exec(s);
  if (m) return [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : m[4].endsWith('%') ? parseFloat(m[4]) / 100 : +m[4]];
  m = /^color\(srgb\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)(?:\s*\/\s*([\d.]+%?))?\s*\)$/.exec(s);
  if (m) return [m[1] * 255, m[2] * 255, m[3] * 255, m[4] === undefined ? 1 : m[4].endsWith('%') ? parseFloat(m[4]) / 100 : +m[4]];
  return null;
}

const hex = ([r, g, b]) => `#${[r, g, b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;
export const isLight = ([r, g, b]) => (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 > 0.6;

function sample(d, x, y) {
  const view = d.defaultView;
  let el = d.elementFromPoint(x, y);
  if (el?.localName === 'iframe') {
    try {
      const inner = el.contentDocument;
      if (inner) {
        const r = el.getBoundingClientRect();
        return sample(inner, x - r.left, y - r.top);
      }
    } catch {
      // another origin: its frame element's colours below
    }
  }
  for (; el; el = el.parentElement) {
    const c = parseColour(view.getComputedStyle(el).backgroundColor);
    if (c && c[3] >= 0.5) return c;
  }
  const body = d.body && parseColour(view.getComputedStyle(d.body).backgroundColor);
  return body && body[3] >= 0.5 ? body : [255, 255, 255, 1];
}

export function followBarColours(ctx, refreshChrome) {
  const { win, doc, app } = ctx;
  let last = '';
  function tick() {
    if (doc.visibilityState === 'hidden') return;
    refreshChrome();
    const w = win.innerWidth;
    const h = win.innerHeight;
    const top = sample(doc, w / 2, 1);
    const bottom = sample(doc, w / 2, h - 1);
    const key = `${hex(top)}|${hex(bottom)}|${w}x${h}`;
    if (key === last) return;
    last = key;
    Promise.resolve()
      .then(() => app.setBars(hex(top), hex(bottom), isLight(top), isLight(bottom)))
      .catch(() => {
        last = '';
      });
  }
  win.setInterval(tick, 500);
  doc.addEventListener('kova-mobile-change', tick);
  return tick;
}
