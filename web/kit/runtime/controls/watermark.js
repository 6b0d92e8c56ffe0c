// The watermark: a tiled SVG of the host's text over the whole editor, painted again whenever
// someone removes or restyles it. This discourages casual removal; it is no protection.

const DEFAULTS = {
  fontSize: 16,
  angle: -24,
  opacity: 0.16,
  gap: 96,
  fontFamily: 'system-ui, -apple-system, "Segoe UI", "Malgun Gothic", sans-serif',
  fontWeight: 600,
  color: '#7a7a7a',
};

const given = (v) => v !== undefined && v !== null && v !== '';
const finite = (v) => given(v) && Number.isFinite(Number(v));
const xml = (s) =>
  String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);

/** The stored configuration, or null when the value shows no watermark. */
export function normaliseWatermark(next) {
  if (next === null || next === undefined || next === false || next === '') return null;
  if (typeof next === 'string' || Array.isArray(next)) return { text: next };
  if (typeof next === 'object') return { ...next };
  return null;
}

export function watermarkLines(config) {
  const raw = Array.isArray(config.text) ? config.text : String(config.text ?? '').split(/\r\n|\r|\n/);
  return raw.map((l) => String(l ?? '').trim()).filter(Boolean);
}

export function watermarkParams(config) {
  const p = { ...DEFAULTS };
  if (finite(config.fontSize)) p.fontSize = Math.max(6, Number(config.fontSize));
  if (finite(config.angle)) p.angle = Number(config.angle);
  if (finite(config.opacity)) p.opacity = Math.min(1, Math.max(0, Number(config.opacity)));
  let gap = [p.gap, p.gap];
  if (Array.isArray(config.gap)) gap = [finite(config.gap[0]) ? Number(config.gap[0]) : p.gap, finite(config.gap[1]) ? Number(config.gap[1]) : p.gap];
  else if (finite(config.gap)) gap = [Number(config.gap), Number(config.gap)];
  p.gap = gap;
  if (given(config.fontFamily)) p.fontFamily = String(config.fontFamily);
  if (given(config.fontWeight)) p.fontWeight = config.fontWeight;
  if (given(config.color)) p.color = String(config.color);
  return p;
}

/** Tile size and the SVG text for the given lines; `measure(font, line)` gives a text width or null. */
export function watermarkTile(lines, p, measure) {
  const font = `${p.fontWeight} ${p.fontSize}px ${p.fontFamily}`;
  let textWidth = 0;
  for (const line of lines) {
    const w = measure?.(font, line);
    textWidth = Math.max(textWidth, Number.isFinite(w) ? w : 0);
  }
  if (!measure || textWidth === 0) textWidth = Math.max(...lines.map((l) => [...l].length)) * p.fontSize;
  const lineHeight = p.fontSize * 1.35;
  const textHeight = lineHeight * lines.length;
  const a = (Math.abs(p.angle) * Math.PI) / 180;
  const W = Math.ceil(textWidth * Math.cos(a) + textHeight * Math.sin(a) + Math.max(0, p.gap[0]));
  const H = Math.ceil(textWidth * Math.sin(a) + textHeight * Math.cos(a) + Math.max(0, p.gap[1]));
  const block = (cx, cy) => {
    const spans = lines
      .map((line, i) => `<tspan x="${cx}" y="${cy - textHeight / 2 + lineHeight * (i + 0.5)}">${xml(line)}</tspan>`)
      .join('');
    return `<text transform="rotate(${p.angle} ${cx} ${cy})" text-anchor="middle" dominant-baseline="central">${spans}</text>`;
  };
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${2 * H}">` +
    `<g font-family="${xml(p.fontFamily)}" font-size="${p.fontSize}" font-weight="${xml(p.fontWeight)}" fill="${xml(p.color)}" fill-opacity="${p.opacity}">` +
    block(W / 2, H / 2) + block(0, 1.5 * H) + block(W, 1.5 * H) +
    '</g></svg>';
  return { width: W, height: H, textWidth, svg };
}

export function makeWatermark({ win, doc, root, onDispose }) {
  let config = null;
  let element = null;
  let guard = null;
  let canvas;

  function measure(font, line) {
    try {
      canvas ??= doc.createElement('canvas').getContext('2d');
      if (!canvas) return null;
      canvas.font = font;
      return canvas.measureText(line).width;
    } catch {
      return null;
    }
  }

  function stopGuard() {
    guard?.disconnect();
    guard = null;
  }
  function removeElement() {
    stopGuard();
    element?.remove();
    element = null;
  }

  function paint() {
    removeElement();
    if (!config) return false;
    const lines = watermarkLines(config);
    if (lines.length === 0) return false;
    const tile = watermarkTile(lines, watermarkParams(config), measure);
    element = doc.createElement('div');
    element.className = 'kova-embed-watermark';
    element.setAttribute('aria-hidden', 'true');
    element.style.backgroundImage = `url("data:image/svg+xml;charset=utf-8,${encodeURIComponent(tile.svg)}")`;
    root.appendChild(element);
    guard = new win.MutationObserver((records) => {
      const tampered = records.some(
        (r) => (r.type === 'childList' && [...r.removedNodes].includes(element)) || (r.type === 'attributes' && r.target === element),
      );
      if (tampered) paint();
    });
    guard.observe(root, { childList: true });
    guard.observe(element, { attributes: true, attributeFilter: ['style', 'class'] });
    return true;
  }

  onDispose(removeElement);
  return {
    set(next) {
      config = normaliseWatermark(next);
      return paint();
    },
    get value() {
      return config ? { ...config } : null;
    },
    get element() {
      return element;
    },
  };
}
