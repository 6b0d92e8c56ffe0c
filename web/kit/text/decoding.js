// Text files of every editor (plain text, HTML, RTF, CSV/TSV, Markdown): decoding by byte-order
// mark, strict UTF-8, then a guess between EUC-KR, Shift_JIS and Windows-1252; the file's line
// ends; and writing text back in the encoding, mark and line ends the file came with.

export const UNREADABLE = '텍스트 인코딩을 읽을 수 없습니다. UTF-8, EUC-KR, Shift_JIS 또는 Windows-1252로 저장한 뒤 다시 열어 주세요.';
export const EOL = Object.freeze({ LF: '\n', CRLF: '\r\n', CR: '\r' });

// Our names of the legacy encodings and the platform decoder's labels for them.
const LEGACY = Object.freeze({ 'EUC-KR': 'euc-kr', Shift_JIS: 'shift_jis', 'windows-1252': 'windows-1252' });

const strict = (label, bytes) => {
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    return null;
  }
};

/** Bytes of a Uint8Array, ArrayBuffer or view, without copying. */
export function asBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError('Expected bytes');
}

// Korean text in EUC-KR is mostly the 2,350 common syllables of KS X 1001 (lead B0–C8, trail A1–FE);
// Latin-1 text read as CP949 gives scattered extension syllables and hanja instead.
function koreanPairs(bytes) {
  let good = 0;
  let odd = 0;
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b < 0x80) continue;
    const t = bytes[i + 1] ?? 0;
    if (b >= 0xb0 && b <= 0xc8 && t >= 0xa1 && t <= 0xfe) good++;
    else odd++;
    i++;
  }
  return { good, odd };
}

// Japanese text is kana and kanji; Latin-1 read as Shift_JIS turns into half-width katakana.
function japaneseChars(text) {
  let good = 0;
  let odd = 0;
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if ((c >= 0x3040 && c <= 0x30ff) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3000 && c <= 0x303f) || (c >= 0xff01 && c <= 0xff5e)) good++;
    else if (c >= 0xff61 && c <= 0xff9f) odd++;
  }
  return { good, odd };
}

// Windows-1252: Latin-1 with printable characters in 80–9F (the five unassigned bytes stay C1
// controls, as the web platform reads them). Done here since not every runtime's decoder has it.
const CP1252_HIGH = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';
function decode1252(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    const chunk = bytes.subarray(i, i + 8192);
    out += String.fromCharCode(...Array.from(chunk, (b) => (b >= 0x80 && b < 0xa0 ? CP1252_HIGH.charCodeAt(b - 0x80) : b)));
  }
  return out;
}

// Control characters that no text file holds (Windows-1252 decodes every byte, so this is what
// tells a text from binary data).
const NOT_TEXT = /[\u0000-\u0008\u000b\u000e-\u001a\u001c-\u001f\u007f\u0081\u008d\u008f\u0090\u009d]/;

/**
 * { text (line ends as in the file), encoding, bom, replaced } for the bytes. `fallback` "replace"
 * answers UTF-8 with replacement characters (replaced: true) where nothing fits; "fail" throws.
 */
export function decodeText(input, { fallback = 'fail' } = {}) {
  const bytes = asBytes(input);
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
    const text = strict('utf-8', bytes.subarray(3));
    if (text !== null) return { encoding: 'UTF-8', bom: true, text, replaced: false };
  }
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return { encoding: 'UTF-16LE', bom: true, text: new TextDecoder('utf-16le', { ignoreBOM: true }).decode(bytes.subarray(2)), replaced: false };
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return { encoding: 'UTF-16BE', bom: true, text: new TextDecoder('utf-16be', { ignoreBOM: true }).decode(bytes.subarray(2)), replaced: false };
  const utf8 = strict('utf-8', bytes);
  if (utf8 !== null) return { encoding: 'UTF-8', bom: false, text: utf8, replaced: false };

  const kr = strict('euc-kr', bytes);
  const jp = strict('shift_jis', bytes);
  const krScore = kr === null ? { good: 0, odd: 0 } : koreanPairs(bytes);
  const jpScore = jp === null ? { good: 0, odd: 0 } : japaneseChars(jp);
  const krFits = kr !== null && krScore.good > 0 && krScore.good >= krScore.odd;
  const jpFits = jp !== null && jpScore.good > 0 && jpScore.good >= jpScore.odd;
  if (krFits && (!jpFits || krScore.good >= jpScore.good)) return { encoding: 'EUC-KR', bom: false, text: kr, replaced: false };
  if (jpFits) return { encoding: 'Shift_JIS', bom: false, text: jp, replaced: false };
  const latin = decode1252(bytes);
  if (!NOT_TEXT.test(latin)) return { encoding: 'windows-1252', bom: false, text: latin, replaced: false };
  if (fallback === 'replace') return { encoding: 'UTF-8', bom: false, text: new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes), replaced: true };
  throw new Error(UNREADABLE);
}

/** The line end the file uses most, and whether kinds are mixed. */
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

/** decodeText plus the line ends: { text, encoding, bom, eol, mixedEol, replaced }. */
export function readText(input, options) {
  const decoded = decodeText(input, options);
  const { eol, mixed } = detectEol(decoded.text);
  return { ...decoded, eol, mixedEol: mixed };
}

// Reverse tables of the legacy encodings, built once from the platform's own decoder so that
// what we write is what the same decoder reads back.
const reverse = new Map();
function reverseTable(encoding) {
  let table = reverse.get(encoding);
  if (table) return table;
  table = new Map();
  if (encoding === 'windows-1252') {
    for (let b = 0; b < 0x100; b++) table.set(decode1252(Uint8Array.of(b)), [b]);
  } else {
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
  }
  reverse.set(encoding, table);
  return table;
}

function encodeUtf16(text, bigEndian, bom) {
  const start = bom ? 2 : 0;
  const out = new Uint8Array(start + text.length * 2);
  const view = new DataView(out.buffer);
  if (bom) view.setUint16(0, 0xfeff, !bigEndian);
  for (let i = 0; i < text.length; i++) view.setUint16(start + i * 2, text.charCodeAt(i), !bigEndian);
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
 * Bytes of `text` written with `encoding` and `bom`; with `eol` given, the text's LF line ends are
 * written as that kind (without it the text is written as it is). Throws an error with code
 * "unencodable" and the characters in `characters` when a legacy encoding cannot hold them.
 */
export function encodeText(text, { encoding = 'UTF-8', bom = false, eol = null } = {}) {
  const body = !eol || eol === 'LF' ? text : text.replace(/\n/g, EOL[eol] ?? '\n');
  if (encoding === 'UTF-16LE' || encoding === 'UTF-16BE') return encodeUtf16(body, encoding === 'UTF-16BE', bom !== false);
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
