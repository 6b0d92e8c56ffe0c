// The product marks of the loading dialog: the brand kit's tile marks cut into pieces that
// enter one after another. Movements: g grow (strokes draw themselves), p pop, r rise,
// s spin in, f fly in from an offset.
import { COLORS, tint } from '../brand/marks.js';

const line = (d, w = 3.2) =>
  (ink) => `<path d="${d}" pathLength="1" fill="none" stroke="${ink}" stroke-width="${w}" stroke-linecap="round" stroke-linejoin="round"/>`;
const fill = (d, opacity = 1) => (ink) => `<path d="${d}" fill="${ink}"${opacity < 1 ? ` fill-opacity="${opacity}"` : ''}/>`;
const dot = (x, y, r) => (ink) => `<circle cx="${x}" cy="${y}" r="${r}" fill="${ink}"/>`;
const piece = (move, origin, draw, offset) => Object.freeze({ move, origin, draw, ...(offset ? { offset: Object.freeze(offset) } : {}) });

// A rounded square with its own radius per corner (suite pieces: outer corners rounder).
function corners(x, y, s, [tl, tr, br, bl]) {
  return (
    `M${x + tl} ${y}H${x + s - tr}A${tr} ${tr} 0 0 1 ${x + s} ${y + tr}V${y + s - br}A${br} ${br} 0 0 1 ${x + s - br} ${y + s}` +
    `H${x + bl}A${bl} ${bl} 0 0 1 ${x} ${y + s - bl}V${y + tl}A${tl} ${tl} 0 0 1 ${x + tl} ${y}Z`
  );
}
const SUITE_CELL = 18.96;
const SUITE_FAR = 3.5 + 41 - SUITE_CELL;

export const MARKS = Object.freeze({
  writer: Object.freeze({
    tile: COLORS.writer,
    pieces: Object.freeze([
      piece('p', '12.5px 15.5px', dot(12.5, 15.5, 2.1)),
      piece('s', '35.5px 15.5px', fill('M35.5 11.8L36.4 14.6L39.2 15.5L36.4 16.4L35.5 19.2L34.6 16.4L31.8 15.5L34.6 14.6Z')),
      piece('g', '15px 24px', line('M12.5 15.5L17.8 33')),
      piece('g', '24px 26px', line('M17.8 33L24 19.5L30.2 33')),
      piece('g', '33px 24px', line('M30.2 33L35.5 15.5')),
    ]),
  }),
  spread: Object.freeze({
    tile: COLORS.spread,
    pieces: Object.freeze([
      piece('p', '24px 24px', line('M16 13.5H32A2.5 2.5 0 0 1 34.5 16V32A2.5 2.5 0 0 1 32 34.5H16A2.5 2.5 0 0 1 13.5 32V16A2.5 2.5 0 0 1 16 13.5Z')),
      piece('s', '17.5px 17.25px', fill('M15 15H21.5V21H15Z', 0.45)),
      piece('g', '24px 21px', line('M13.5 21H34.5')),
      piece('r', '28px 31px', fill('M21.5 27.75H34.5V32A2.5 2.5 0 0 1 32 34.5H21.5Z', 0.45)),
      piece('g', '24px 27.75px', line('M13.5 27.75H34.5')),
      piece('g', '21.5px 24px', line('M21.5 13.5V34.5')),
      piece('g', '28px 24px', line('M28 21V34.5', 2.2)),
    ]),
  }),
  present: Object.freeze({
    tile: COLORS.present,
    pieces: Object.freeze([
      piece('p', '24px 24px', line('M24 13.5A10.5 10.5 0 1 0 34.5 24')),
      piece('s', '31.9px 16.1px', fill('M27 11.2A10.8 10.8 0 0 1 36.8 21H27Z')),
      piece('p', '24px 24px', dot(24, 24, 1.9)),
      piece('p', '24px 38.5px', line('M19 38.5H29', 2.6)),
    ]),
  }),
  pdf: Object.freeze({
    tile: COLORS.pdf,
    pieces: Object.freeze([
      piece('p', '23.5px 24px', line('M17 12.5H26.5L32.5 18.5V33A2.5 2.5 0 0 1 30 35.5H17A2.5 2.5 0 0 1 14.5 33V15A2.5 2.5 0 0 1 17 12.5Z')),
      piece('s', '29.25px 15.75px', line('M26 12.5V19H32.5')),
      piece('g', '20.5px 20px', line('M19 20H22')),
      piece('g', '23.5px 25px', line('M19 25H28')),
      piece('g', '22px 30px', line('M19 30H25')),
    ]),
  }),
  convert: Object.freeze({
    tile: COLORS.convert,
    pieces: Object.freeze([
      piece('s', '24px 24px', line('M14.5 22A9.5 9.5 0 0 1 31.5 17')),
      piece('s', '24px 24px', line('M33.5 26A9.5 9.5 0 0 1 16.5 31')),
      piece('g', '30px 15px', line('M32.5 12.5V17.5H27.5')),
      piece('g', '18px 33px', line('M15.5 35.5V30.5H20.5')),
    ]),
  }),
  suite: Object.freeze({
    tile: null,
    pieces: Object.freeze([
      piece('f', '13px 13px', fill(corners(3.5, 3.5, SUITE_CELL, [11, 3.5, 3.5, 3.5])), [-12, -12]),
      piece('f', '35px 13px', fill(corners(SUITE_FAR, 3.5, SUITE_CELL, [3.5, 11, 3.5, 3.5])), [12, -12]),
      piece('f', '13px 35px', fill(corners(3.5, SUITE_FAR, SUITE_CELL, [3.5, 3.5, 3.5, 11])), [-12, 12]),
      piece('f', '35px 35px', fill(corners(SUITE_FAR, SUITE_FAR, SUITE_CELL, [3.5, 3.5, 11, 3.5])), [12, 12]),
    ]),
  }),
});

const SUITE_INKS = [COLORS.writer, COLORS.spread, COLORS.present, COLORS.pdf];

/** The pieces of a mark: {move, origin, offset?}, without their drawing. */
export function pieces(id) {
  const mark = MARKS[id];
  if (!mark) throw new Error(`Unknown KOVA brand mark: ${id}`);
  return mark.pieces.map(({ move, origin, offset }) => ({ move, origin, ...(offset ? { offset: [...offset] } : {}) }));
}

let drawings = 0;

/** The mark as SVG text; `still` draws it whole, without the entry movements. */
export function markHTML(id, { still = false, size } = {}) {
  const mark = MARKS[id] ?? MARKS.writer;
  const name = MARKS[id] ? id : 'writer';
  const gid = `sdl-g-${name}-${(++drawings).toString(36)}`;
  let body = '';
  if (mark.tile) {
    body +=
      `<defs><linearGradient id="${gid}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${tint(mark.tile, 0.16)}"/>` +
      `<stop offset="1" stop-color="${mark.tile}"/></linearGradient></defs>` +
      `<rect class="sdl-tile" x="3.25" y="3.25" width="41.5" height="41.5" rx="10.5" fill="url(#${gid})"/>`;
  }
  mark.pieces.forEach((p, i) => {
    const ink = mark.tile ? '#ffffff' : SUITE_INKS[i];
    const offset = p.offset ? `;--dx:${p.offset[0]}px;--dy:${p.offset[1]}px` : '';
    body += `<g class="sdl-pc" data-move="${p.move}" style="--i:${i};transform-origin:${p.origin}${offset}">${p.draw(ink)}</g>`;
  });
  const sized = size ? ` width="${size}" height="${size}"` : '';
  const classes = `sdl-mark sdl-mark--${name}${still ? ' sdl-still' : ''}`;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48"${sized} class="${classes}" aria-hidden="true" focusable="false">${body}</svg>`;
}

/** The page's product as a mark id, from the root's data-product. */
function pageMark(doc) {
  const product = doc?.documentElement?.getAttribute('data-product') ?? '';
  if (product === 'slides' || product === 'present') return 'present';
  return ['writer', 'spread', 'pdf', 'convert'].includes(product) ? product : null;
}

/** The mark a loading session of `kind` shows on a page. */
export function markFor(kind, doc = typeof document === 'undefined' ? null : document) {
  if (kind === 'hwp' || kind === 'hwpx' || kind === 'docx') return 'writer';
  if (kind === 'xlsx') return 'spread';
  if (kind === 'pptx') return 'present';
  if (kind === 'pdf') return 'pdf';
  const page = pageMark(doc);
  if (kind === 'legacy') return page === 'spread' || page === 'present' ? page : 'convert';
  return page ?? 'writer';
}
