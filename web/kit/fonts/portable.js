// Font CSS that travels inside an SVG image for image export: every registered face as a
// data-URL @font-face rule, and loading those rules before the first image is drawn (an SVG
// image can decode before its data-URL fonts are painted).
import { normName } from './inspect.js';
import { documentFaces } from './store.js';

const TOO_BIG = '렌더링에 필요한 글꼴 데이터가 너무 큽니다.';
const MAX_FONT_DATA = 64 * 1024 * 1024;
const MAX_CSS_CHARS = 96 * 1024 * 1024;
const MAX_KEY_CHARS = 64 * 1024 * 1024;
const BASE64_TTL_MS = 30_000;

const base64Cache = new WeakMap();

function toBase64(bytes, setTimer) {
  let hit = base64Cache.get(bytes);
  if (!hit) {
    const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    let binary = '';
    for (let i = 0; i < u8.length; i += 0x8000) binary += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
    hit = { text: btoa(binary), timer: 0 };
    base64Cache.set(bytes, hit);
  }
  // Re-encoding a large Korean font for every page dominated multi-page exports.
  if (hit.timer) clearTimeout(hit.timer);
  hit.timer = setTimer(() => base64Cache.delete(bytes), BASE64_TTL_MS);
  return hit.text;
}

export function portableCss(fontSet, families, setTimer = (fn, ms) => setTimeout(fn, ms)) {
  const wanted = Array.isArray(families) ? new Set(families.map(normName)) : null;
  const rules = [];
  let total = 0;
  for (const entry of documentFaces(fontSet).values()) {
    const info = entry.info;
    const names = [info.family, ...(info.familyAliases ?? [])].map(normName);
    if (wanted && !names.some((n) => wanted.has(n))) continue;
    total += entry.bytes.byteLength;
    if (total > MAX_FONT_DATA) throw new Error(TOO_BIG);
    rules.push(
      `@font-face{font-family:${JSON.stringify(info.family)};font-weight:${info.weight ?? '400'};font-style:${info.style ?? 'normal'};` +
        `font-stretch:${info.stretch ?? '100%'};src:url(data:font/ttf;base64,${toBase64(entry.bytes, setTimer)})}`,
    );
  }
  return rules.join('\n');
}

const ready = new Map();
let keyChars = 0;

function parseRules(css) {
  const out = [];
  for (const m of css.matchAll(/@font-face\s*\{([^}]*)\}/g)) {
    const body = m[1];
    const get = (name) => new RegExp(`${name}\\s*:\\s*([^;]+)`).exec(body)?.[1]?.trim();
    const family = get('font-family');
    const src = /src\s*:\s*(url\([^)]*\))/.exec(body)?.[1];
    if (!family || !src) continue;
    let name = family;
    try {
      name = JSON.parse(family);
    } catch {
      name = family.replace(/^['"]|['"]$/g, '');
    }
    out.push({ family: name, src, descriptors: { weight: get('font-weight') ?? '400', style: get('font-style') ?? 'normal', stretch: get('font-stretch') ?? '100%' } });
  }
  return out;
}

/** Loads the rules as detached faces: the document's font set and the font revision stay untouched. */
export async function readyPortableCss(css, FontFace = globalThis.FontFace) {
  const text = String(css ?? '');
  if (text.length > MAX_CSS_CHARS) throw new Error(TOO_BIG);
  const loads = [];
  for (const rule of parseRules(text)) {
    const key = JSON.stringify([rule.family, rule.src, rule.descriptors]);
    let p = ready.get(key);
    if (!p) {
      if (keyChars + key.length > MAX_KEY_CHARS) {
        ready.clear();
        keyChars = 0;
      }
      p = new FontFace(rule.family, rule.src, rule.descriptors).load();
      ready.set(key, p);
      keyChars += key.length;
      p.catch(() => {
        if (ready.get(key) === p) {
          ready.delete(key);
          keyChars -= key.length;
        }
      });
    }
    loads.push(p);
  }
  await Promise.all(loads);
}
