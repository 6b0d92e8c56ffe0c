// Word-wise selection: word boundaries from the platform's segmenter (Korean eojeol units by
// default), else runs of letters, digits and "_".

const WORD_CHAR = /[\p{L}\p{N}\p{M}_]/u;
const segmenters = new Map();

function segmenter(locale) {
  if (typeof Intl === 'undefined' || typeof Intl.Segmenter !== 'function') return null;
  let s = segmenters.get(locale);
  if (!s) {
    try {
      s = new Intl.Segmenter(locale, { granularity: 'word' });
    } catch {
      s = new Intl.Segmenter('ko', { granularity: 'word' });
    }
    segmenters.set(locale, s);
  }
  return s;
}

function fallbackRange(text, offset) {
  const at = (i) => i >= 0 && i < text.length && WORD_CHAR.test(text[i]);
  if (!at(offset)) return [offset, Math.min(text.length, offset + 1)];
  let start = offset;
  let end = offset;
  while (at(start - 1)) start--;
  while (at(end)) end++;
  return [start, end];
}

/** [start, end] of the word (or the single other character) at `offset`. */
export function wordRange(text, offset, locale = 'ko', { useSegmenter = true } = {}) {
  const s = String(text ?? '');
  if (s.length === 0) return [0, 0];
  const i = Math.max(0, Math.min(s.length - 1, Math.floor(Number(offset) || 0)));
  const seg = useSegmenter ? segmenter(locale || 'ko') : null;
  if (!seg) return fallbackRange(s, i);
  const hit = seg.segment(s).containing(i);
  return hit ? [hit.index, hit.index + hit.segment.length] : [i, i + 1];
}

/**
 * A drag selection from `anchor` to `focus`: character-precise inside the word where the drag
 * started, snapped to whole words on both ends once the pointer has left it.
 */
export function extendByWord(text, anchor, focus, locale = 'ko', options) {
  const s = String(text ?? '');
  const [ws, we] = wordRange(s, anchor, locale, options);
  if (focus >= ws && focus <= we) return [Math.min(anchor, focus), Math.max(anchor, focus)];
  if (focus > anchor) return [ws, wordRange(s, focus - 1, locale, options)[1]];
  return [wordRange(s, focus, locale, options)[0], we];
}
