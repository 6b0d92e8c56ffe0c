// The drawings of the product and suite marks, on a 48-unit grid. Glyph: a white shape on the
// product's coloured tile (3.25–44.75); tile: the shape in the product colour on a white tile
// (3.5–44.5); the suite symbol: four pieces in the product colours.

export const COLORS = Object.freeze({
  suite: '#111216',
  writer: '#2270ED',
  spread: '#23B861',
  present: '#FF51AB',
  pdf: '#EF394C',
  convert: '#a3590d',
  assist: '#7b45c4',
  embed: '#3d4a5c',
});

export const NAMES = Object.freeze({
  suite: 'KOVA Suite',
  writer: 'KOVA Writer',
  spread: 'KOVA Spread',
  present: 'KOVA Present',
  pdf: 'KOVA PDF',
  convert: 'KOVA Convert',
  assist: 'KOVA Assist',
  embed: 'KOVA Embed SDK',
});

export const VARIANTS = Object.freeze({
  suite: Object.freeze(['symbol', 'tile', 'dark']),
  writer: Object.freeze(['glyph', 'tile']),
  spread: Object.freeze(['glyph', 'tile']),
  present: Object.freeze(['glyph', 'tile']),
  pdf: Object.freeze(['glyph', 'tile']),
  convert: Object.freeze(['tile']),
  assist: Object.freeze(['tile']),
  embed: Object.freeze(['tile']),
});

/** Crop boxes for favicons, by variant. */
export const BLEED = Object.freeze({ glyph: '3.25 3.25 41.5 41.5', symbol: '3.5 3.5 41 41', tile: '3.5 3.5 41 41', dark: '3.5 3.5 41 41' });

// The shapes, drawn with a 3.2-unit round stroke (or filled where the shape says so) in `ink`.
const SHAPES = {
  writer: (ink) => stroke(ink, 'M12.5 15.5L17.8 33L24 19.5L30.2 33L35.5 15.5'),
  spread: (ink) =>
    stroke(ink, 'M16 13.5H32A2.5 2.5 0 0 1 34.5 16V32A2.5 2.5 0 0 1 32 34.5H16A2.5 2.5 0 0 1 13.5 32V16A2.5 2.5 0 0 1 16 13.5ZM13.5 21H34.5M13.5 27.75H34.5M21.5 13.5V34.5'),
  present: (ink) =>
    stroke(ink, 'M24 13.5A10.5 10.5 0 1 0 34.5 24') + `<path d="M27 11.2A10.8 10.8 0 0 1 36.8 21H27Z" fill="${ink}"/>`,
  pdf: (ink) =>
    stroke(ink, 'M17 12.5H26.5L32.5 18.5V33A2.5 2.5 0 0 1 30 35.5H17A2.5 2.5 0 0 1 14.5 33V15A2.5 2.5 0 0 1 17 12.5ZM26 12.5V19H32.5M19 25H28M19 30H25'),
  convert: (ink) =>
    stroke(ink, 'M14.5 22A9.5 9.5 0 0 1 31.5 17M32.5 12.5V17.5H27.5M33.5 26A9.5 9.5 0 0 1 16.5 31M15.5 35.5V30.5H20.5'),
  assist: (ink) =>
    `<path d="M21 11.5C21.9 17.6 24.4 20.1 30.5 21C24.4 21.9 21.9 24.4 21 30.5C20.1 24.4 17.6 21.9 11.5 21C17.6 20.1 20.1 17.6 21 11.5Z" fill="${ink}" stroke="${ink}" stroke-width="1.6" stroke-linejoin="round"/>` +
    `<path d="M31.5 27.5C31.9 30.3 33.2 31.6 36 32C33.2 32.4 31.9 33.7 31.5 36.5C31.1 33.7 29.8 32.4 27 32C29.8 31.6 31.1 30.3 31.5 27.5Z" fill="${ink}" stroke="${ink}" stroke-width="1.2" stroke-linejoin="round"/>`,
  embed: (ink) => stroke(ink, 'M18.5 16.5L11.5 24L18.5 31.5M29.5 16.5L36.5 24L29.5 31.5M26.5 13.5L21.5 34.5'),
};

function stroke(ink, d, width = 3.2) {
  return `<path d="${d}" fill="none" stroke="${ink}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"/>`;
}

/** "#rrggbb" mixed with white by `t` (0–1). */
export function tint(hex, t) {
  const n = parseInt(hex.slice(1), 16);
  const mix = (c) => Math.round(c + (255 - c) * t);
  const [r, g, b] = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map(mix);
  return `#${((1 << 24) | (r << 16) | (g << 8) | b).toString(16).slice(1)}`;
}

// A rectangle with its own radius at each corner (top-left, top-right, bottom-right, bottom-left).
function corners(x, y, w, h, [tl, tr, br, bl]) {
  return (
    `M${x + tl} ${y}H${x + w - tr}A${tr} ${tr} 0 0 1 ${x + w} ${y + tr}V${y + h - br}A${br} ${br} 0 0 1 ${x + w - br} ${y + h}` +
    `H${x + bl}A${bl} ${bl} 0 0 1 ${x} ${y + h - bl}V${y + tl}A${tl} ${tl} 0 0 1 ${x + tl} ${y}Z`
  );
}

// The four pieces of the suite symbol inside the square (x, y, size); outer corners rounder.
function pieces(x, y, size, outer, inner) {
  const gap = size * 0.075;
  const s = (size - gap) / 2;
  const r = (n) => Math.round(n * 100) / 100;
  const cells = [
    [x, y, COLORS.writer, [outer, inner, inner, inner]],
    [x + s + gap, y, COLORS.spread, [inner, outer, inner, inner]],
    [x, y + s + gap, COLORS.present, [inner, inner, inner, outer]],
    [x + s + gap, y + s + gap, COLORS.pdf, [inner, inner, outer, inner]],
  ];
  return cells.map(([cx, cy, fill, radii]) => `<path d="${corners(r(cx), r(cy), r(s), r(s), radii)}" fill="${fill}"/>`).join('');
}

/** The inner drawing of a mark in a variant; `gid` names its gradient. */
export function drawMark(id, variant, gid) {
  if (id === 'suite') {
    if (variant === 'symbol') return pieces(3.5, 3.5, 41, 11, 3.5);
    const bg = variant === 'dark' ? COLORS.suite : '#ffffff';
    const edge = variant === 'dark' ? '' : ' stroke="#dfe1e6" stroke-width="1"';
    return `<rect x="4" y="4" width="40" height="40" rx="9.5" fill="${bg}"${edge}/>${pieces(12, 12, 24, 6.5, 2)}`;
  }
  const color = COLORS[id];
  if (variant === 'glyph') {
    return (
      `<defs><linearGradient id="${gid}" x1="0" y1="0" x2="0" y2="1">` +
      `<stop offset="0" stop-color="${tint(color, 0.16)}"/><stop offset="1" stop-color="${color}"/></linearGradient></defs>` +
      `<rect x="3.25" y="3.25" width="41.5" height="41.5" rx="10.5" fill="url(#${gid})"/>${SHAPES[id]('#ffffff')}`
    );
  }
  return `<rect x="4" y="4" width="40" height="40" rx="9.5" fill="#ffffff" stroke="#dfe1e6" stroke-width="1"/>${SHAPES[id](color)}`;
}
