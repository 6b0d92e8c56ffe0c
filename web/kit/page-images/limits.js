// Sizes, names and ranges of page images.

export const LIMITS = Object.freeze({
  minScale: 0.1,
  maxScale: 4,
  maxSide: 16_384,
  maxPixels: 32_000_000,
  maxImages: 500,
  maxDownload: 256 * 1024 * 1024,
  maxZip: 256 * 1024 * 1024,
});

/** [output width, output height] for a source size and {scale, maxWidth}. */
export function dimensions(width, height, options = {}) {
  let scale = options.scale ?? 1;
  if (typeof scale !== 'number' || !Number.isFinite(scale) || scale < LIMITS.minScale || scale > LIMITS.maxScale) {
    throw new Error('배율은 0.1~4 사이여야 합니다.');
  }
  if (options.maxWidth !== undefined && options.maxWidth !== null) {
    const m = options.maxWidth;
    if (typeof m !== 'number' || !Number.isFinite(m) || m < 1 || m > LIMITS.maxSide) throw new Error('잘못된 이미지 너비입니다.');
    scale = Math.min(scale, m / width);
  }
  const w = Math.ceil(width * scale);
  const h = Math.ceil(height * scale);
  if (!(w >= 1 && h >= 1) || w > LIMITS.maxSide || h > LIMITS.maxSide || w * h > LIMITS.maxPixels) {
    throw new Error('이미지가 너무 큽니다. 범위나 해상도를 줄여 주세요.');
  }
  return [w, h];
}

/** "<safe name>-<nnn>.<format>" with the 1-based number of a 0-based index. */
export function filename(name, index, format) {
  const safe = String(name ?? '').replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_').slice(0, 120);
  return `${safe}-${String(index + 1).padStart(3, '0')}.${format}`;
}

/**
 * 0-based indexes of a range text "1,3-5" over `count` sources: empty means all, duplicates are
 * dropped. Throws the dialog's messages.
 */
export function parseRange(text, count) {
  const s = String(text ?? '').replace(/\s+/g, '');
  if (s === '') return Array.from({ length: count }, (_, i) => i);
  const out = new Set();
  for (const part of s.split(',')) {
    const m = /^(\d+)(?:-(\d+))?$/.exec(part);
    if (!m) throw new Error('범위 예: 1,3-5');
    const a = Number(m[1]);
    const b = m[2] === undefined ? a : Number(m[2]);
    if (a < 1 || b < a || b > count || b - a + 1 > LIMITS.maxImages) throw new Error('잘못된 페이지 범위입니다.');
    for (let n = a; n <= b; n++) out.add(n - 1);
  }
  return [...out];
}
