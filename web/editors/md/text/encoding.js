// Text files in their own encoding and line ends: decoding with marks, strict UTF-8 and the
// EUC-KR / Shift_JIS guess, line-end detection, and writing back the way the file came.

export const MAX_TEXT_BYTES = 64 * 1_048_576;
export const TOO_LARGE = '64 MiB 보다 큰 글 파일은 열 수 없습니다.';
export const UNKNOWN_ENCODING = '글자 인코딩을 알 수 없어 일부 글자가 깨져 보일 수 있습니다. 저장하면 UTF-8 로 저장됩니다.';
export const MIXED_EOL = '줄 끝(LF·CRLF)이 섞여 있습니다. 저장할 때 하나로 맞춥니다.';

export const EOL = Object.freeze({ LF: '\n', CRLF: '\r\n', CR: '\r' });
const LEGACY = Object.freeze({ 'EUC-KR': 'euc-kr', Shift_JIS: 'shift_jis' });

const strict = (label, bytes) => {
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    return null;
  }
};

const count = (text, re) => (text.match(re) ?? []).length;
const HANGUL = /[\uAC00-\uD7A3]/g;
const JAPANESE = /[\u3040-\u30FF\u4E00-\u9FFF]/g;

/** { encoding, bom, text (line ends as in the file), replaced } for the bytes. */
export function decodeBytes(bytes) {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
    return { encoding: 'UTF-8', bom: true, text: new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes.subarray(3)), replaced: false };
  }
  if (bytes[0] === 0xff && bytes[1] === 0xfe) {
    return { encoding: 'UTF-16LE', bom: true, text: new TextDecoder('utf-16le', { ignoreBOM: true }).decode(bytes.subarray(2)), replaced: false };
  }
  if (bytes[0] === 0xfe && bytes[1] === 0xff) {
    return { encoding: 'UTF-16BE', bom: true, text: new TextDecoder('utf-16be', { ignoreBOM: true }).decode(bytes.subarray(2)), replaced: false };
  }
  const utf8 = strict('utf-8', bytes);
  if (utf8 !== null) return { encoding: 'UTF-8', bom: false, text: utf8, replaced: false };
  const kr = strict('euc-kr', bytes);
  const jp = strict('shift_jis', bytes);
  if (kr !== null || jp !== null) {
    // Each guess scores the characters of its own script; a tie goes to Korean.
    const krScore = kr === null ? -1 : count(kr, HANGUL);
    const jpScore = jp === null ? -1 : count(jp, JAPANESE);
    if (krScore >= jpScore) return { encoding: 'EUC-KR', bom: false, text: kr, replaced: false };
    return { encoding: 'Shift_JIS', bom: false, text: jp, replaced: false };
  }
  return { encoding: 'UTF-8', bom: false, text: new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes), replaced: true };
}

/** The line end the file uses most by the rule of the format, and whether kinds are mixed. */
export function detectEol(text) {
  let crlf = 0;
  let lf = 0;
  let cr = 0;
  for (let i = text.indexOf('\r'); i >= 0; i = text.indexOf('\r', i + 1)) {
    if (text.charCodeAt(i + 1) === 10) crlf++;
    else cr++;
  }
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) if (text.charCodeAt(i - 1) !== 13) lf++;
  const kinds = (crlf > 0) + (lf > 0) + (cr > 0);
  let eol = 'LF';
  if (crlf >= cr && crlf >= lf && crlf > lf) eol = 'CRLF';
  else if (cr > lf) eol = 'CR';
  return { eol, mixed: kinds > 1, counts: { crlf, lf, cr } };
}

export const toLf = (text) => text.replace(/\r\n?/g, '\n');

/**
 * Everything the studio needs of an opened file: { text (LF), encoding, bom, eol, warnings }.
 * Throws TOO_LARGE past 64 MiB.
 */
export function readTextFile(bytes) {
  if (bytes.length > MAX_TEXT_BYTES) throw new Error(TOO_LARGE);
  const decoded = decodeBytes(bytes);
  const { eol, mixed } = detectEol(decoded.text);
  const warnings = [];
  if (decoded.replaced) warnings.push(UNKNOWN_ENCODING);
  if (mixed) warnings.push(MIXED_EOL);
  return { text: toLf(decoded.text), encoding: decoded.encoding, bom: decoded.bom, eol, warnings };
}

// Reverse tables of the legacy encodings, built once from the platform's own decoder so that
// what we write is what the same decoder reads back.
const reverse = new Map();
function reverseTable(encoding) {
  let table = reverse.get(encoding);
  if (table) return table;
  table = new Map();
  const dec = new TextDecoder(LEGACY[encoding]);
  const one = new Uint8Array(1);
  for (let b = 0; b < 0x100; b++) {
    one[0] = b;
    const s = dec.decode(one);
    if (s.length === 1 && s !== '\uFFFD' && !table.has(s)) table.set(s, [b]);
  }
  const two = new Uint8Array(2);
  for (let lead = 0x81; lead <= 0xfe; lead++) {
    // Shift_JIS's NEC-selected IBM rows (ED, EE) repeat characters of the FA–FC rows; the
    // encoder of the web platform writes the latter, and so do we.
    if (encoding === 'Shift_JIS' && (lead === 0xed || lead === 0xee)) continue;
    for (let trail = 0x40; trail <= 0xfe; trail++) {
      two[0] = lead;
      two[1] = trail;
      const s = dec.decode(two);
      if (s !== '\uFFFD' && [...s].length === 1 && !table.has(s) && !s.includes('\uFFFD')) table.set(s, [lead, trail]);
    }
  }
  reverse.set(encoding, table);
  return table;
}

function encodeUtf16(text, bigEndian) {
  const out = new Uint8Array(2 + text.length * 2);
  const view = new DataView(out.buffer);
  view.setUint16(0, 0xfeff, !bigEndian);
  for (let i = 0; i < text.length; i++) view.setUint16(2 + i * 2, text.charCodeAt(i), !bigEndian);
  return out;
}

/** The characters of `text` that `encoding` cannot hold, each once, in order. */
export function unencodable(text, encoding) {
  if (!LEGACY[encoding]) return [];
  const table = reverseTable(encoding);
  const bad = new Set();
  for (const ch of text) if (!table.has(ch)) bad.add(ch);
  return [...bad];
}

/**
 * Bytes of `text` (LF line ends) written with `eol`, `encoding` and `bom`. Throws an error with
 * code "unencodable" and the characters in `characters` when a legacy encoding cannot hold them.
 */
export function encodeText(text, { encoding = 'UTF-8', bom = false, eol = 'LF' } = {}) {
  const body = eol === 'LF' ? text : text.replace(/\n/g, EOL[eol] ?? '\n');
  if (encoding === 'UTF-16LE' || encoding === 'UTF-16BE') return encodeUtf16(body, encoding === 'UTF-16BE');
  if (LEGACY[encoding]) {
    const bad = unencodable(body, encoding);
    if (bad.length > 0) {
      const err = new Error(`${encoding} 로 쓸 수 없는 글자가 있습니다: ${bad.join(' ')}`);
      err.code = 'unencodable';
      err.characters = bad;
      throw err;
    }
    const table = reverseTable(encoding);
    const out = [];
    for (const ch of body) out.push(...table.get(ch));
    return Uint8Array.from(out);
  }
  const utf8 = new TextEncoder().encode(body);
  if (!bom) return utf8;
  const out = new Uint8Array(utf8.length + 3);
  out.set([0xef, 0xbb, 0xbf]);
  out.set(utf8, 3);
  return out;
}

/** File names the studio opens itself. */
export const MARKDOWN_NAME = /\.(md|markdown|mdown|mkd|mkdn|mdwn|mdtxt|mdtext|mdx|txt)$/i;
