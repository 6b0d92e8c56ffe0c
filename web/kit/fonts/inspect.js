// What a session font file says about itself: family, aliases, style, weight, italic, stretch
// and PostScript name, from its name, STAT and OS/2 tables.
import { MAX_FONT_BYTES, decodeMacRoman, decodeUtf16be, fontError, nameRecords, readDirectory, tag, viewOf } from './sfnt.js';

const STRETCH = ['50%', '62.5%', '75%', '87.5%', '100%', '112.5%', '125%', '150%', '200%'];
const MAX_ALIASES = 64;

/** A name a font list may show: non-blank, at most 80 characters, no markup, breaks or NUL. */
export function validFontName(name) {
  if (typeof name !== 'string') return false;
  const t = name.trim();
  return t !== '' && t.length <= 80 && !/[<>\r\n\0]/.test(t);
}
export const normName = (s) => String(s ?? '').trim().toLocaleLowerCase();

function pushUnique(list, name) {
  if (list.length >= MAX_ALIASES || !validFontName(name)) return;
  if (!list.some((n) => normName(n) === normName(name))) list.push(name.trim());
}

/** Whether STAT names a non-elidable value on an opsz axis: the face is an optical-size family. */
export function hasNamedOpticalSize(view, table) {
  if (!table || table.length < 18) return false;
  const base = table.offset;
  const end = base + table.length;
  const axisSize = view.getUint16(base + 4);
  const axisCount = view.getUint16(base + 6);
  const axesAt = base + view.getUint32(base + 8);
  const valueCount = view.getUint16(base + 12);
  const valuesAt = base + view.getUint32(base + 14);
  let opsz = -1;
  for (let i = 0; i < axisCount; i++) {
    const at = axesAt + i * axisSize;
    if (at + 4 > end) return false;
    if (tag(view, at) === 'opsz') opsz = i;
  }
  if (opsz < 0) return false;
  for (let i = 0; i < valueCount; i++) {
    const ref = valuesAt + i * 2;
    if (ref + 2 > end) return false;
    const at = valuesAt + view.getUint16(ref);
    if (at + 6 > end) return false;
    const format = view.getUint16(at);
    if (format < 1 || format > 3) continue;
    const axis = view.getUint16(at + 2);
    const flags = view.getUint16(at + 4);
    if (axis === opsz && (flags & 2) === 0) return true;
  }
  return false;
}

function bestNames(view, records) {
  const best = new Map();
  const familyAliases = [];
  const legacyAliases = [];
  for (const r of records) {
    if (![1, 2, 6, 16, 17].includes(r.id) || !r.inside) continue;
    let text;
    if (r.platform === 0 || r.platform === 3) {
      if (r.length % 2 === 1) continue;
      text = decodeUtf16be(view, r.offset, r.length);
    } else if (r.platform === 1) {
      text = decodeMacRoman(view, r.offset, r.length);
    } else continue;
    text = text.replace(/\0/g, '').trim();
    if (!text) continue;
    if (r.id === 1 || r.id === 16) pushUnique(familyAliases, text);
    if (r.id === 1) pushUnique(legacyAliases, text);
    const score = (r.platform === 3 ? 3 : r.platform === 0 ? 2 : 0) + (r.language === 0x409 ? 4 : 0);
    const had = best.get(r.id);
    if (!had || score > had.score) best.set(r.id, { score, text });
  }
  const get = (id) => best.get(id)?.text ?? null;
  return { get, familyAliases, legacyAliases };
}

export function inspectFont(bytes) {
  const view = viewOf(bytes);
  if (!view || view.byteLength < 12 || view.byteLength > MAX_FONT_BYTES) {
    throw fontError('글꼴 파일은 32 MB 이하의 TTF·OTF 파일을 선택하세요.');
  }
  const tables = readDirectory(view, {
    version: '지원하는 TTF·OTF 글꼴 파일이 아닙니다.',
    directory: '글꼴 파일의 정보가 손상되었습니다.',
    range: '글꼴 파일의 정보가 손상되었습니다.',
  });
  const name = tables.get('name');
  if (!name || name.length < 6) throw fontError('글꼴 이름을 읽을 수 없습니다.');
  const { get, familyAliases, legacyAliases } = bestNames(view, nameRecords(view, name, '글꼴 이름 정보가 손상되었습니다.'));

  const legacy = get(1);
  const typographic = get(16);
  let opticalFamily = null;
  if (legacy && typographic && normName(legacy) !== normName(typographic) && hasNamedOpticalSize(view, tables.get('STAT'))) {
    opticalFamily = legacy;
  }
  const family = opticalFamily ?? typographic ?? legacy;
  if (!validFontName(family ?? '')) throw fontError('글꼴 이름을 읽을 수 없습니다.');
  const styleName = get(17) ?? get(2) ?? 'Regular';

  const os2 = tables.get('OS/2');
  let weight = /bold/i.test(styleName) ? 700 : 400;
  let italic = /italic|oblique/i.test(styleName);
  let stretch = '100%';
  if (os2 && os2.length >= 8) {
    weight = Math.min(1000, Math.max(1, view.getUint16(os2.offset + 4)));
    const width = view.getUint16(os2.offset + 6);
    if (width >= 1 && width <= 9) stretch = STRETCH[width - 1];
  }
  if (os2 && os2.length >= 64) italic = (view.getUint16(os2.offset + 62) & 1) === 1;
  const postscriptName = get(6) ?? `${family.replace(/\s+/g, '')}-${styleName}`;
  return {
    family: family.trim(),
    familyAliases: opticalFamily ? legacyAliases : familyAliases,
    opticalFamily,
    postscriptName,
    fullName: `${family.trim()} ${styleName}`,
    styleName,
    weight: String(weight),
    style: italic ? 'italic' : 'normal',
    stretch,
  };
}
