// Paper sizes for page-size menus: key → label, width × height in mm, Office paper-size code.

export const PAPER_SIZES = Object.freeze(
  Object.fromEntries(
    [
      ['a3', 'A3', 297, 420, 8],
      ['a4', 'A4', 210, 297, 9],
      ['a5', 'A5', 148, 210, 11],
      ['a6', 'A6', 105, 148, 70],
      ['b4', 'B4 (JIS)', 257, 364, 12],
      ['b5', 'B5 (JIS)', 182, 257, 13],
      ['isoB4', 'B4 (ISO)', 250, 353, 42],
      ['isoB5', 'B5 (ISO)', 176, 250, 34],
      ['letter', 'Letter', 215.9, 279.4, 1],
      ['legal', 'Legal', 215.9, 355.6, 5],
      ['tabloid', 'Tabloid', 279.4, 431.8, 3],
      ['executive', 'Executive', 184.15, 266.7, 7],
      ['statement', 'Statement', 139.7, 215.9, 6],
      ['postcard', '우편엽서', 100, 148, 43],
      ['envelopeDL', '봉투 DL', 110, 220, 27],
      ['envelopeC5', '봉투 C5', 162, 229, 28],
    ].map(([key, label, width, height, code]) => [key, Object.freeze({ label, width, height, code })]),
  ),
);

const MIN_MM = 25.4;
const MAX_MM = 1422.4;

/** [width, height] in mm of a paper key (or `custom` with [w, h]) in the orientation. */
export function paperDimensions(key, orientation = 'portrait', custom) {
  const size = key === 'custom' ? custom : PAPER_SIZES[key] && [PAPER_SIZES[key].width, PAPER_SIZES[key].height];
  const [w, h] = Array.isArray(size) ? size : [NaN, NaN];
  if (![w, h].every((v) => typeof v === 'number' && Number.isFinite(v) && v >= MIN_MM && v <= MAX_MM)) {
    throw new Error('용지 너비·높이를 확인하세요.');
  }
  if (orientation !== 'portrait' && orientation !== 'landscape') throw new Error('용지 방향을 확인하세요.');
  const [short, long] = w <= h ? [w, h] : [h, w];
  return orientation === 'portrait' ? [short, long] : [long, short];
}
