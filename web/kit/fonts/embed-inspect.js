// Embedding checks of a font file: the format, the embedding permission (fsType), fixed
// weight, names, and which characters it has glyphs for.
import { MAX_FONT_BYTES, fontError, isSfntVersion, nameRecords, readDirectory, viewOf } from './sfnt.js';

const NOT_SFNT = 'TTF·OTF 글꼴만 파일에 포함할 수 있습니다.';
const REFUSED = '이 글꼴은 문서에 포함할 수 없습니다.';
const PREVIEW_ONLY = '미리보기·인쇄만 허용된 글꼴은 편집용 파일에 새로 포함하지 않습니다.';
const NO_NAME = '글꼴 이름을 확인할 수 없습니다.';
const NAME_IDS = new Set([1, 2, 4, 5, 6, 16, 17]);
const MAX_SUBTABLES = 256;
const MAX_GROUPS = 1_000_000;
const MAX_SEGMENTS = 8192;

/** Whether the fsType of an OS/2 table of the given version allows new embedding; the refusal text otherwise. */
export function embeddingRefusal(fsType, version) {
  const bits = fsType & 0x000e;
  if (bits === 2) return REFUSED;
  if (version >= 3 && bits !== 0 && bits !== 4 && bits !== 8) return REFUSED;
  if (version >= 2 && fsType & 0x0200) return REFUSED;
  if (bits & 4 && !(bits & 8)) return PREVIEW_ONLY;
  return null;
}

const utf16 = new TextDecoder('utf-16be', { fatal: true });

function readNames(view, table) {
  if (!table || table.length < 6) throw fontError(NO_NAME);
  const records = nameRecords(view, table, '글꼴 이름 정보가 손상되었습니다.', { maxRecords: 4096, checkStrings: false });
  const names = {};
  for (const r of records) {
    if (!NAME_IDS.has(r.id) || (r.platform !== 0 && r.platform !== 3)) continue;
    if (r.length > 1024 || r.length % 2 === 1) continue;
    if (!r.inside) throw fontError('글꼴 이름 범위가 잘못되었습니다.');
    let text;
    try {
      text = utf16.decode(new Uint8Array(view.buffer, view.byteOffset + r.offset, r.length));
    } catch {
      continue;
    }
    if (/[\u0000-\u001f\u007f]/.test(text) || text.trim() === '') continue;
    (names[r.id] ??= []).push(text.trim());
  }
  return names;
}

function unicodeSubtables(view, table) {
  if (!table || table.length < 4) return [];
  const base = table.offset;
  const end = base + table.length;
  const count = Math.min(view.getUint16(base + 2), MAX_SUBTABLES);
  const out = [];
  for (let i = 0; i < count; i++) {
    const at = base + 4 + i * 8;
    if (at + 8 > end) break;
    const platform = view.getUint16(at);
    const encoding = view.getUint16(at + 2);
    if (!(platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10)))) continue;
    const sub = base + view.getUint32(at + 4);
    if (sub + 2 > end) continue;
    out.push({ at: sub, end, format: view.getUint16(sub) });
  }
  return out;
}

function lookup12(view, { at, end }, cp) {
  if (at + 16 > end) return false;
  const groups = view.getUint32(at + 12);
  if (groups > MAX_GROUPS || at + 16 + groups * 12 > end) return false;
  let lo = 0;
  let hi = groups - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >>> 1;
    const g = at + 16 + mid * 12;
    const start = view.getUint32(g);
    const stop = view.getUint32(g + 4);
    if (cp < start) hi = mid - 1;
    else if (cp > stop) lo = mid + 1;
    else return view.getUint32(g + 8) + (cp - start) !== 0;
  }
  return false;
}

function lookup4(view, { at, end }, cp) {
  if (cp > 0xffff || at + 14 > end) return false;
  const segX2 = view.getUint16(at + 6);
  const segs = segX2 / 2;
  if (segs > MAX_SEGMENTS || at + 16 + segX2 * 4 > end) return false;
  const ends = at + 14;
  const starts = at + 16 + segX2;
  const deltas = starts + segX2;
  const ranges = deltas + segX2;
  for (let i = 0; i < segs; i++) {
    if (view.getUint16(ends + i * 2) < cp) continue;
    const start = view.getUint16(starts + i * 2);
    if (start > cp) return false;
    const delta = view.getUint16(deltas + i * 2);
    const rangeAt = ranges + i * 2;
    const range = view.getUint16(rangeAt);
    if (range === 0) return ((cp + delta) & 0xffff) !== 0;
    const glyphAt = rangeAt + range + 2 * (cp - start);
    if (glyphAt + 2 > end) return false;
    const glyph = view.getUint16(glyphAt);
    return glyph !== 0 && ((glyph + delta) & 0xffff) !== 0;
  }
  return false;
}

export function inspectForEmbedding(input) {
  const view = viewOf(input);
  if (!view || view.byteLength > MAX_FONT_BYTES || view.byteLength < 12 || !isSfntVersion(view.getUint32(0))) {
    throw fontError(NOT_SFNT);
  }
  const damaged = '글꼴 파일의 정보가 손상되었습니다.';
  const tables = readDirectory(
    view,
    { version: NOT_SFNT, count: '글꼴 정보 한도를 초과했습니다.', directory: damaged, range: damaged, duplicate: '글꼴 표가 손상되었습니다.', overlap: '글꼴 표가 손상되었습니다.' },
    { maxTables: 256 },
  );
  const head = tables.get('head');
  const os2 = tables.get('OS/2');
  if (!head || head.length < 54 || view.getUint32(head.offset + 12) !== 0x5f0f3cf5 || !os2 || os2.length < 10) {
    throw fontError('글꼴의 내장 권한을 확인할 수 없습니다.');
  }
  const os2Version = view.getUint16(os2.offset);
  const fsType = view.getUint16(os2.offset + 8);
  const refusal = embeddingRefusal(fsType, os2Version);
  if (refusal) throw fontError(refusal);
  if (tables.has('fvar')) throw fontError('가변 글꼴은 고정 굵기의 TTF·OTF 파일을 추가해 주세요.');

  const names = readNames(view, tables.get('name'));
  const family = names[16]?.[0] ?? names[1]?.[0];
  if (!family) throw fontError(NO_NAME);
  const aliases = [...new Set([...(names[1] ?? []), ...(names[16] ?? [])])];
  const italic = os2.length >= 64 && (view.getUint16(os2.offset + 62) & 1) === 1;

  const subtables = unicodeSubtables(view, tables.get('cmap'));
  const hasGlyph = (codePoint) =>
    subtables.some((s) => (s.format === 12 ? lookup12(view, s, codePoint) : s.format === 4 ? lookup4(view, s, codePoint) : false));

  return {
    bytes: input,
    view,
    tables,
    names,
    family,
    aliases,
    weight: os2.length >= 6 ? view.getUint16(os2.offset + 4) || 400 : 400,
    style: italic ? 'italic' : 'normal',
    fsType,
    hasGlyph,
  };
}
