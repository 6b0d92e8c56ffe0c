// A small TrueType font for invisible text: one box glyph per code point it is asked for and a
// Unicode cmap for them. Embedded as a CID font, it gives every character of a recognised word a
// glyph, and the engine writes the ToUnicode map from its cmap, so the words extract as written.
// Nothing is drawn with it (the text is invisible), so each glyph is a plain box from the
// descender to the ascender: the characters' boxes then cover the word, for search and selection.

export const UNITS_PER_EM = 1000;
// With the font size equal to the word's height and the baseline at 85 % of it, the box fills the word.
const ASCENT = 850;
const DESCENT = -150;
const NAME = 'KOVAOcrText';

/** The advance of a code point in font units: wide for Hangul and CJK, narrow otherwise. */
export function advanceOf(cp) {
  const wide =
    (cp >= 0x1100 && cp <= 0x11ff) || (cp >= 0x2e80 && cp <= 0xa4cf) || (cp >= 0xac00 && cp <= 0xd7a3) ||
    (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xfe30 && cp <= 0xfe4f) || (cp >= 0xff00 && cp <= 0xff60) || (cp >= 0xffe0 && cp <= 0xffe6);
  return wide ? 1000 : 600;
}

/** The characters a font of this kind can carry: the Basic Multilingual Plane without controls or surrogates. */
export const carried = (cp) => cp >= 0x20 && cp <= 0xfffd && !(cp >= 0x7f && cp < 0xa0) && !(cp >= 0xd800 && cp <= 0xdfff);

class Writer {
  constructor() {
    this.bytes = [];
  }
  u8(v) {
    this.bytes.push(v & 0xff);
  }
  u16(v) {
    this.u8(v >> 8);
    this.u8(v);
  }
  i16(v) {
    this.u16(v < 0 ? v + 0x10000 : v);
  }
  u32(v) {
    this.u16((v >>> 16) & 0xffff);
    this.u16(v & 0xffff);
  }
  tag(s) {
    for (const c of s) this.u8(c.charCodeAt(0));
  }
  zeros(n) {
    for (let i = 0; i < n; i++) this.u8(0);
  }
  out() {
    return Uint8Array.from(this.bytes);
  }
}

function checksum(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    sum = (sum + (((bytes[i] << 24) | ((bytes[i + 1] ?? 0) << 16) | ((bytes[i + 2] ?? 0) << 8) | (bytes[i + 3] ?? 0)) >>> 0)) >>> 0;
  }
  return sum;
}

function cmapTable(codes) {
  // Format 4, one segment per run of consecutive code points (their glyphs are consecutive too).
  const segs = [];
  for (let i = 0; i < codes.length; i++) {
    const last = segs[segs.length - 1];
    if (last && codes[i] === last.end + 1) last.end = codes[i];
    else segs.push({ start: codes[i], end: codes[i], gid: i + 1 });
  }
  segs.push({ start: 0xffff, end: 0xffff, gid: 0, delta: 1 });
  const n = segs.length;
  const entrySelector = Math.floor(Math.log2(n));
  const searchRange = 2 ** entrySelector * 2;
  const w = new Writer();
  w.u16(0);
  w.u16(1);
  w.u16(3);
  w.u16(1);
  w.u32(12);
  w.u16(4);
  w.u16(16 + n * 8);
  w.u16(0);
  w.u16(n * 2);
  w.u16(searchRange);
  w.u16(entrySelector);
  w.u16(n * 2 - searchRange);
  for (const s of segs) w.u16(s.end);
  w.u16(0);
  for (const s of segs) w.u16(s.start);
  for (const s of segs) w.u16(s.delta ?? (s.gid - s.start + 0x10000) & 0xffff);
  for (let i = 0; i < n; i++) w.u16(0);
  return w.out();
}

function nameTable() {
  const names = [[1, NAME], [2, 'Regular'], [4, NAME], [6, NAME]];
  const w = new Writer();
  w.u16(0);
  w.u16(names.length);
  w.u16(6 + names.length * 12);
  let offset = 0;
  for (const [id, text] of names) {
    w.u16(3);
    w.u16(1);
    w.u16(0x409);
    w.u16(id);
    w.u16(text.length * 2);
    w.u16(offset);
    offset += text.length * 2;
  }
  for (const [, text] of names) for (const c of text) w.u16(c.charCodeAt(0));
  return w.out();
}

/**
 * The font for the code points `codePoints` (those it cannot carry are left out):
 * {bytes, glyphs (code point → glyph id), advance(code point) in font units}.
 */
export function makeOcrFont(codePoints) {
  const codes = [...new Set([...codePoints].filter(carried))].sort((a, b) => a - b);
  const numGlyphs = codes.length + 1;
  const widths = [500, ...codes.map(advanceOf)];
  const first = codes[0] ?? 0x20;
  const last = codes[codes.length - 1] ?? 0x20;

  const head = new Writer();
  head.u32(0x00010000);
  head.u32(0x00010000);
  head.u32(0); // checkSumAdjustment, filled in below
  head.u32(0x5f0f3cf5);
  head.u16(0x000b);
  head.u16(UNITS_PER_EM);
  head.zeros(16);
  head.i16(0);
  head.i16(DESCENT);
  head.i16(1000);
  head.i16(ASCENT);
  head.u16(0);
  head.u16(8);
  head.i16(2);
  head.i16(1); // long offsets in loca
  head.i16(0);

  const hhea = new Writer();
  hhea.u32(0x00010000);
  hhea.i16(ASCENT);
  hhea.i16(DESCENT);
  hhea.i16(0);
  hhea.u16(1000);
  hhea.i16(0);
  hhea.i16(0);
  hhea.i16(1000);
  hhea.i16(1);
  hhea.i16(0);
  hhea.i16(0);
  hhea.zeros(8);
  hhea.i16(0);
  hhea.u16(numGlyphs);

  const maxp = new Writer();
  maxp.u32(0x00010000);
  maxp.u16(numGlyphs);
  maxp.u16(4);
  maxp.u16(1);
  maxp.zeros(4);
  maxp.u16(2);
  maxp.zeros(16);

  const hmtx = new Writer();
  for (const wd of widths) {
    hmtx.u16(wd);
    hmtx.i16(0);
  }
  // .notdef is empty; every other glyph is one box contour of its advance.
  const loca = new Writer();
  const glyf = new Writer();
  loca.u32(0);
  loca.u32(0);
  for (const wd of widths.slice(1)) {
    glyf.i16(1);
    glyf.i16(0);
    glyf.i16(DESCENT);
    glyf.i16(wd);
    glyf.i16(ASCENT);
    glyf.u16(3);
    glyf.u16(0);
    for (let i = 0; i < 4; i++) glyf.u8(0x01);
    for (const dx of [0, 0, wd, 0]) glyf.i16(dx);
    for (const dy of [DESCENT, ASCENT - DESCENT, 0, DESCENT - ASCENT]) glyf.i16(dy);
    loca.u32(glyf.bytes.length);
  }
  if (glyf.bytes.length === 0) glyf.zeros(4);

  const post = new Writer();
  post.u32(0x00030000);
  post.u32(0);
  post.i16(-100);
  post.i16(50);
  post.zeros(20);

  const os2 = new Writer();
  os2.u16(4);
  os2.i16(600);
  os2.u16(400);
  os2.u16(5);
  os2.u16(0); // installable embedding
  os2.zeros(16);
  os2.i16(50);
  os2.i16(250);
  os2.i16(0);
  os2.zeros(10);
  os2.u32(0x00000003); // Basic Latin, Latin-1
  os2.u32(0x01000000); // Hangul syllables (bit 56)
  os2.u32(0);
  os2.u32(0);
  os2.tag('KOVA');
  os2.u16(0x0040);
  os2.u16(Math.min(first, 0xffff));
  os2.u16(Math.min(last, 0xffff));
  os2.i16(ASCENT);
  os2.i16(DESCENT);
  os2.i16(0);
  os2.u16(ASCENT);
  os2.u16(-DESCENT);
  os2.u32(0x00080001); // Latin 1, Korean Wansung
  os2.u32(0);
  os2.i16(500);
  os2.i16(ASCENT);
  os2.u16(0);
  os2.u16(0x20);
  os2.u16(1);

  const tables = [
    ['OS/2', os2.out()],
    ['cmap', cmapTable(codes)],
    ['glyf', glyf.out()],
    ['head', head.out()],
    ['hhea', hhea.out()],
    ['hmtx', hmtx.out()],
    ['loca', loca.out()],
    ['maxp', maxp.out()],
    ['name', nameTable()],
    ['post', post.out()],
  ];
  const entrySelector = Math.floor(Math.log2(tables.length));
  const searchRange = 2 ** entrySelector * 16;
  const dir = new Writer();
  dir.u32(0x00010000);
  dir.u16(tables.length);
  dir.u16(searchRange);
  dir.u16(entrySelector);
  dir.u16(tables.length * 16 - searchRange);
  let offset = 12 + tables.length * 16;
  const placed = [];
  for (const [tag, data] of tables) {
    dir.tag(tag);
    dir.u32(checksum(data));
    dir.u32(offset);
    dir.u32(data.length);
    placed.push([offset, data]);
    offset += (data.length + 3) & ~3;
  }
  const font = new Uint8Array(offset);
  font.set(dir.out(), 0);
  for (const [at, data] of placed) font.set(data, at);
  const headAt = placed[3][0];
  const adjust = (0xb1b0afba - checksum(font)) >>> 0;
  new DataView(font.buffer).setUint32(headAt + 8, adjust);

  const glyphs = new Map(codes.map((cp, i) => [cp, i + 1]));
  return { bytes: font, glyphs, advance: (cp) => (glyphs.has(cp) ? advanceOf(cp) : 0) };
}
