// Line heights as Word and LibreOffice take them: single spacing is the height (ascent, descent and gap)
// of the fonts a line actually draws, not a fixed multiple of the size. Korean text in a Latin face
// falls back to a CJK face about 1.45 em high; drawn at 1.2 em its glyphs would touch the lines around it.
import { FLOW_FAMILY } from './measure.js';

// Per document: family + "|" + sample → single line height in em. Dropped when new faces arrive.
const caches = new WeakMap();

function cacheOf(doc) {
  let cache = caches.get(doc);
  if (!cache) {
    cache = new Map();
    caches.set(doc, cache);
    doc.fonts?.addEventListener?.('loadingdone', () => cache.clear());
  }
  return cache;
}

// One character per script that the text holds beyond Latin, so that the probe draws the faces the
// text falls back to. Scripts share one character each; other blocks of 256 code points their first one.
function scriptSample(text) {
  const seen = new Set();
  let sample = '';
  for (const ch of String(text ?? '')) {
    const cp = ch.codePointAt(0);
    if (cp < 0x250 || (cp >= 0x2000 && cp <= 0x206f) || cp === 0xfffc || (cp >= 0xfe00 && cp <= 0xfe0f)) continue;
    let key;
    let rep = ch;
    if ((cp >= 0x1100 && cp <= 0x11ff) || (cp >= 0x3130 && cp <= 0x318f) || (cp >= 0xa960 && cp <= 0xa97f) || (cp >= 0xac00 && cp <= 0xd7ff)) [key, rep] = ['hangul', '\uac00'];
    else if ((cp >= 0x3400 && cp <= 0x9fff) || (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0x20000 && cp <= 0x3ffff)) [key, rep] = ['han', '\u6f22'];
    else if (cp >= 0x3040 && cp <= 0x30ff) [key, rep] = ['kana', '\u3042'];
    else key = cp >> 8;
    if (seen.has(key)) continue;
    seen.add(key);
    sample += rep;
    if (seen.size >= 8) break;
  }
  return sample;
}

function measure(doc, family, sample) {
  const root = doc?.documentElement;
  if (!root || typeof doc.createElement !== 'function') return 0;
  const probe = doc.createElement('div');
  probe.setAttribute('aria-hidden', 'true');
  probe.style.cssText = 'position:absolute;left:-100000px;top:0;visibility:hidden;pointer-events:none;margin:0;padding:0;border:0;'
    + 'white-space:pre;font-size:100px;line-height:normal;font-weight:400;font-style:normal;letter-spacing:normal';
  probe.style.fontFamily = family;
  probe.textContent = `Hg${sample}`;
  root.append(probe);
  const height = probe.getBoundingClientRect?.().height ?? 0;
  probe.remove();
  return height > 0 ? height / 100 : 0;
}

// Where nothing can be measured (no layout), the browser's usual normal height.
const FALLBACK_EM = 1.2;

/**
 * The single line height, in em, of text drawn in `family` (a CSS font-family list; the flow's own when
 * empty): the tallest of the faces that draw "Hg" and one character of each further script in `text`.
 */
export function singleLineEm(doc, family, text = '') {
  const fam = family || FLOW_FAMILY;
  const sample = scriptSample(text);
  const key = `${fam}|${sample}`;
  const cache = doc ? cacheOf(doc) : null;
  const known = cache?.get(key);
  if (known) return known;
  const em = measure(doc, fam, sample) || FALLBACK_EM;
  cache?.set(key, em);
  return em;
}
