// A subset of an OpenType font with CFF outlines (NotoSansKR-Regular.otf) for text the editor writes
// into a PDF: only the glyphs of the characters used keep their outlines, every other glyph becomes
// an empty one and every subroutine that no kept glyph calls is emptied. Glyph numbers stay as they
// were, so the charset can be the identity (CID = glyph number, as the engine writes them). The
// cmap holds only the characters asked for, so the engine's ToUnicode map and widths stay small.
// The PostScript name carries a six-letter subset tag.

const KEEP_TABLES = ['OS/2', 'head', 'hhea', 'hmtx', 'maxp', 'post'];

const u16 = (b, o) => (b[o] << 8) | b[o + 1];
const u32 = (b, o) => ((b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]) >>> 0;

/** The sfnt tables of a font: tag → bytes (views into the font). */
export function readTables(font) {
  const tables = new Map();
  const count = u16(font, 4);
  for (let i = 0; i < count; i++) {
    const at = 12 + i * 16;
    const tag = String.fromCharCode(font[at], font[at + 1], font[at + 2], font[at + 3]);
    const off = u32(font, at + 8);
    const len = u32(font, at + 12);
    tables.set(tag, font.subarray(off, off + len));
  }
  return tables;
}

/** Code point → glyph number from the font's Unicode cmap (format 12, else format 4). */
export function cmapLookup(cmap) {
  const n = u16(cmap, 2);
  let f12 = -1;
  let f4 = -1;
  for (let i = 0; i < n; i++) {
    const pid = u16(cmap, 4 + i * 8);
    const eid = u16(cmap, 6 + i * 8);
    const off = u32(cmap, 8 + i * 8);
    const format = u16(cmap, off);
    if (format === 12 && (pid === 0 || (pid === 3 && eid === 10))) f12 = off;
    if (format === 4 && (pid === 0 || (pid === 3 && eid === 1))) f4 = off;
  }
  if (f12 >= 0) {
    const groups = u32(cmap, f12 + 12);
    return (cp) => {
      let lo = 0;
      let hi = groups - 1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        const g = f12 + 16 + mid * 12;
        const start = u32(cmap, g);
        const end = u32(cmap, g + 4);
        if (cp < start) hi = mid - 1;
        else if (cp > end) lo = mid + 1;
        else return u32(cmap, g + 8) + (cp - start);
      }
      return 0;
    };
  }
  if (f4 < 0) return () => 0;
  const segs = u16(cmap, f4 + 6) / 2;
  const ends = f4 + 14;
  const starts = ends + segs * 2 + 2;
  const deltas = starts + segs * 2;
  const ranges = deltas + segs * 2;
  return (cp) => {
    if (cp > 0xffff) return 0;
    for (let i = 0; i < segs; i++) {
      if (cp > u16(cmap, ends + i * 2)) continue;
      const start = u16(cmap, starts + i * 2);
      if (cp < start) return 0;
      const ro = u16(cmap, ranges + i * 2);
      if (ro === 0) return (cp + u16(cmap, deltas + i * 2)) & 0xffff;
      const at = ranges + i * 2 + ro + (cp - start) * 2;
      const g = u16(cmap, at);
      return g === 0 ? 0 : (g + u16(cmap, deltas + i * 2)) & 0xffff;
    }
    return 0;
  };
}

// ---- CFF -------------------------------------------------------------------------------------

function readIndex(b, at) {
  const count = u16(b, at);
  if (count === 0) return { items: [], end: at + 2 };
  const offSize = b[at + 2];
  const off = (i) => {
    let v = 0;
    for (let k = 0; k < offSize; k++) v = v * 256 + b[at + 3 + i * offSize + k];
    return v;
  };
  const base = at + 2 + 1 + (count + 1) * offSize - 1;
  const items = [];
  for (let i = 0; i < count; i++) items.push(b.subarray(base + off(i), base + off(i + 1)));
  return { items, end: base + off(count) };
}

function writeIndex(items) {
  if (items.length === 0) return Uint8Array.of(0, 0);
  const total = items.reduce((n, it) => n + it.length, 0) + 1;
  const offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  const out = new Uint8Array(3 + (items.length + 1) * offSize + total - 1);
  out[0] = items.length >> 8;
  out[1] = items.length & 0xff;
  out[2] = offSize;
  let pos = 3;
  let off = 1;
  const put = (v) => {
    for (let k = offSize - 1; k >= 0; k--) out[pos + k] = v & 0xff, (v = Math.floor(v / 256));
    pos += offSize;
  };
  put(off);
  for (const it of items) put((off += it.length));
  for (const it of items) out.set(it, pos), (pos += it.length);
  return out;
}

/** A DICT as [{op, operands (numbers), raw (operand bytes)}]. */
function readDict(b) {
  const out = [];
  let operands = [];
  let start = 0;
  let i = 0;
  while (i < b.length) {
    const v = b[i];
    if (v <= 21) {
      const op = v === 12 ? 1200 + b[i + 1] : v;
      i += v === 12 ? 2 : 1;
      out.push({ op, operands, raw: b.subarray(start, i) });
      operands = [];
      start = i;
    } else if (v === 28) {
      operands.push(((b[i + 1] << 24) | (b[i + 2] << 16)) >> 16), (i += 3);
    } else if (v === 29) {
      operands.push((b[i + 1] << 24) | (b[i + 2] << 16) | (b[i + 3] << 8) | b[i + 4]), (i += 5);
    } else if (v === 30) {
      i++;
      while (i < b.length) {
        const x = b[i++];
        if ((x & 0x0f) === 0x0f || (x >> 4) === 0x0f) break;
      }
      operands.push(NaN); // a real: only kept as bytes
    } else if (v >= 32 && v <= 246) operands.push(v - 139), i++;
    else if (v >= 247 && v <= 250) operands.push((v - 247) * 256 + b[i + 1] + 108), (i += 2);
    else if (v >= 251 && v <= 254) operands.push(-(v - 251) * 256 - b[i + 1] - 108), (i += 2);
    else i++;
  }
  return out;
}

const int5 = (v) => [29, (v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff];
const opBytes = (op) => (op >= 1200 ? [12, op - 1200] : [op]);

/** A DICT written back with the operators in `set` given new whole-number operands (5-byte form). */
function writeDict(entries, set) {
  const parts = [];
  for (const e of entries) {
    if (set.has(e.op)) parts.push(...set.get(e.op).flatMap(int5), ...opBytes(e.op));
    else parts.push(...e.raw);
  }
  return Uint8Array.from(parts);
}

const bias = (n) => (n < 1240 ? 107 : n < 33900 ? 1131 : 32768);

/** Marks the subroutines a charstring calls (following calls), with the hint-mask bytes skipped. */
function walk(code, state, locals, globals) {
  const stack = state.stack;
  let i = 0;
  while (i < code.length) {
    const v = code[i];
    if (v === 28) {
      stack.push(((code[i + 1] << 24) | (code[i + 2] << 16)) >> 16);
      i += 3;
    } else if (v >= 32 && v <= 246) {
      stack.push(v - 139);
      i++;
    } else if (v >= 247 && v <= 250) {
      stack.push((v - 247) * 256 + code[i + 1] + 108);
      i += 2;
    } else if (v >= 251 && v <= 254) {
      stack.push(-(v - 251) * 256 - code[i + 1] - 108);
      i += 2;
    } else if (v === 255) {
      stack.push(((code[i + 1] << 24) | (code[i + 2] << 16) | (code[i + 3] << 8) | code[i + 4]) / 65536);
      i += 5;
    } else if (v === 1 || v === 3 || v === 18 || v === 23) {
      state.stems += stack.length >> 1;
      stack.length = 0;
      i++;
    } else if (v === 19 || v === 20) {
      state.stems += stack.length >> 1;
      stack.length = 0;
      i += 1 + ((state.stems + 7) >> 3);
    } else if (v === 10 || v === 29) {
      const list = v === 10 ? locals : globals;
      const n = Math.trunc(stack.pop() ?? 0) + bias(list.items.length);
      i++;
      if (n < 0 || n >= list.items.length) continue;
      list.used.add(n);
      if (state.depth > 10) continue;
      state.depth++;
      const done = walk(list.items[n], state, locals, globals);
      state.depth--;
      if (done) return true;
    } else if (v === 11) {
      return false;
    } else if (v === 14) {
      return true;
    } else {
      if (v === 12) i++;
      stack.length = 0;
      i++;
    }
  }
  return false;
}

/** The FDSelect table's length in bytes. */
function fdSelectLength(b, at, glyphs) {
  if (b[at] === 0) return 1 + glyphs;
  if (b[at] === 3) return 1 + 2 + u16(b, at + 1) * 3 + 2;
  throw new Error('FDSelect format');
}
function fdOf(b, at, gid) {
  if (b[at] === 0) return b[at + 1 + gid];
  const n = u16(b, at + 1);
  for (let i = 0; i < n; i++) {
    const first = u16(b, at + 3 + i * 3);
    const next = i + 1 < n ? u16(b, at + 3 + (i + 1) * 3) : u16(b, at + 3 + n * 3);
    if (gid >= first && gid < next) return b[at + 3 + i * 3 + 2];
  }
  return 0;
}

/** A CID-keyed CFF with only `keep` glyphs drawn, the given font name and an identity charset. */
function subsetCff(cff, keep, fontName) {
  const hdrSize = cff[2];
  const names = readIndex(cff, hdrSize);
  const tops = readIndex(cff, names.end);
  const strings = readIndex(cff, tops.end);
  const gsubrs = readIndex(cff, strings.end);
  const top = readDict(tops.items[0]);
  const get = (op) => top.find((e) => e.op === op)?.operands;
  const csAt = get(17)?.[0];
  const fdArrayAt = get(1236)?.[0];
  const fdSelectAt = get(1237)?.[0];
  if (!get(1230) || csAt === undefined || fdArrayAt === undefined || fdSelectAt === undefined) throw new Error('not a CID-keyed CFF');
  const charStrings = readIndex(cff, csAt);
  const glyphs = charStrings.items.length;
  const fdArray = readIndex(cff, fdArrayAt);
  const fds = fdArray.items.map((item) => {
    const dict = readDict(item);
    const [size, at] = dict.find((e) => e.op === 18)?.operands ?? [0, 0];
    const priv = readDict(cff.subarray(at, at + size));
    const subrsRel = priv.find((e) => e.op === 19)?.operands[0];
    const subrs = subrsRel === undefined ? { items: [] } : readIndex(cff, at + subrsRel);
    return { dict, priv, subrs: { items: subrs.items, used: new Set() } };
  });
  const globals = { items: gsubrs.items, used: new Set() };
  const kept = new Set([0, ...keep].filter((g) => g >= 0 && g < glyphs));
  for (const g of kept) {
    const fd = fds[fdOf(cff, fdSelectAt, g)] ?? fds[0];
    walk(charStrings.items[g], { stack: [], stems: 0, depth: 0 }, fd.subrs, globals);
  }
  const empty = new Uint8Array(0);
  const endchar = Uint8Array.of(14);
  const newCharStrings = writeIndex(charStrings.items.map((cs, g) => (kept.has(g) ? cs : endchar)));
  const newGlobals = writeIndex(gsubrs.items.map((s, i) => (globals.used.has(i) ? s : empty)));
  const fdSelect = cff.subarray(fdSelectAt, fdSelectAt + fdSelectLength(cff, fdSelectAt, glyphs));
  // Identity charset: format 2, one range of CIDs 1… for glyphs 1….
  const charset = Uint8Array.of(2, 0, 1, ((glyphs - 2) >> 8) & 0xff, (glyphs - 2) & 0xff);
  const nameIndex = writeIndex([new TextEncoder().encode(fontName)]);
  // Private DICTs and their subroutines, laid out after the FDArray.
  const privates = fds.map((fd) => {
    const subrs = writeIndex(fd.subrs.items.map((s, i) => (fd.subrs.used.has(i) ? s : empty)));
    const hasSubrs = fd.priv.some((e) => e.op === 19);
    const probe = writeDict(fd.priv, new Map(hasSubrs ? [[19, [0]]] : []));
    const dict = writeDict(fd.priv, new Map(hasSubrs ? [[19, [probe.length]]] : []));
    return { dict, subrs: hasSubrs ? subrs : empty };
  });
  // Offsets are written in the 5-byte form, so every size is known before the places are.
  const topProbe = writeDict(top, new Map([[15, [0]], [17, [0]], [1236, [0]], [1237, [0]]]));
  const topIndexLen = writeIndex([topProbe]).length;
  const head = cff.subarray(0, hdrSize);
  let pos = hdrSize + nameIndex.length + topIndexLen;
  const stringsBytes = cff.subarray(tops.end, strings.end);
  pos += stringsBytes.length + newGlobals.length;
  const charsetAt = pos;
  pos += charset.length;
  const fdSelectNew = pos;
  pos += fdSelect.length;
  const charStringsAt = pos;
  pos += newCharStrings.length;
  const fdArrayNew = pos;
  const fontDictProbe = fds.map((fd) => writeDict(fd.dict, new Map([[18, [0, 0]]])));
  pos += writeIndex(fontDictProbe).length;
  const fontDicts = fds.map((fd, i) => {
    const at = pos;
    pos += privates[i].dict.length + privates[i].subrs.length;
    return writeDict(fd.dict, new Map([[18, [privates[i].dict.length, at]]]));
  });
  const topDict = writeDict(top, new Map([[15, [charsetAt]], [17, [charStringsAt]], [1236, [fdArrayNew]], [1237, [fdSelectNew]]]));
  const parts = [head, nameIndex, writeIndex([topDict]), stringsBytes, newGlobals, charset, fdSelect, newCharStrings, writeIndex(fontDicts)];
  for (const p of privates) parts.push(p.dict, p.subrs);
  return concat(parts);
}

function concat(parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) out.set(p, at), (at += p.length);
  return out;
}

// ---- new small tables --------------------------------------------------------------------------

function cmapTable(pairs) {
  const bmp = pairs.filter(([cp]) => cp <= 0xffff);
  const segs = bmp.length + 1;
  const f4 = [];
  const w = (v) => f4.push((v >> 8) & 0xff, v & 0xff);
  const len4 = 16 + segs * 8;
  w(4), w(len4), w(0), w(segs * 2);
  let p = 1;
  while (p * 2 <= segs) p *= 2;
  w(p * 2), w(Math.log2(p)), w(segs * 2 - p * 2);
  for (const [cp] of bmp) w(cp);
  w(0xffff), w(0);
  for (const [cp] of bmp) w(cp);
  w(0xffff);
  for (const [cp, g] of bmp) w((g - cp) & 0xffff);
  w(1);
  for (let i = 0; i < segs; i++) w(0);
  const f12 = [];
  const d = (v) => f12.push((v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff);
  f12.push(0, 12, 0, 0);
  d(16 + pairs.length * 12), d(0), d(pairs.length);
  for (const [cp, g] of pairs) d(cp), d(cp), d(g);
  const head = [0, 0, 0, 2, 0, 3, 0, 1, 0, 0, 0, 20, 0, 3, 0, 10];
  const off12 = 20 + f4.length;
  head.push((off12 >>> 24) & 0xff, (off12 >>> 16) & 0xff, (off12 >>> 8) & 0xff, off12 & 0xff);
  return Uint8Array.from([...head, ...f4, ...f12]);
}

function nameTable(family, psName) {
  const records = [[1, family], [2, 'Regular'], [4, `${family} Regular`], [6, psName]];
  const strings = records.map(([, s]) => {
    const out = [];
    for (const c of s) out.push(c.charCodeAt(0) >> 8, c.charCodeAt(0) & 0xff);
    return out;
  });
  const bytes = [];
  const w = (v) => bytes.push((v >> 8) & 0xff, v & 0xff);
  w(0), w(records.length), w(6 + records.length * 12);
  let off = 0;
  records.forEach(([id], i) => {
    w(3), w(1), w(0x409), w(id), w(strings[i].length), w(off);
    off += strings[i].length;
  });
  for (const s of strings) bytes.push(...s);
  return Uint8Array.from(bytes);
}

function checksum(b) {
  let sum = 0;
  for (let i = 0; i < b.length; i += 4) sum = (sum + (((b[i] << 24) | ((b[i + 1] ?? 0) << 16) | ((b[i + 2] ?? 0) << 8) | (b[i + 3] ?? 0)) >>> 0)) >>> 0;
  return sum;
}

function sfnt(tables) {
  const tags = [...tables.keys()].sort();
  const n = tags.length;
  let p = 1;
  while (p * 2 <= n) p *= 2;
  const dir = 12 + n * 16;
  let size = dir;
  for (const t of tags) size += (tables.get(t).length + 3) & ~3;
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  view.setUint32(0, 0x4f54544f); // 'OTTO'
  view.setUint16(4, n);
  view.setUint16(6, p * 16);
  view.setUint16(8, Math.log2(p));
  view.setUint16(10, n * 16 - p * 16);
  let at = dir;
  let headAt = -1;
  tags.forEach((t, i) => {
    const data = tables.get(t);
    const e = 12 + i * 16;
    for (let k = 0; k < 4; k++) out[e + k] = t.charCodeAt(k);
    out.set(data, at);
    if (t === 'head') {
      headAt = at;
      view.setUint32(at + 8, 0);
    }
    view.setUint32(e + 4, checksum(out.subarray(at, at + data.length)));
    view.setUint32(e + 8, at);
    view.setUint32(e + 12, data.length);
    at += (data.length + 3) & ~3;
  });
  if (headAt >= 0) view.setUint32(headAt + 8, (0xb1b0afba - checksum(out)) >>> 0);
  return out;
}

/** Six capital letters naming a subset. */
export function subsetTag(random = Math.random) {
  let s = '';
  for (let i = 0; i < 6; i++) s += String.fromCharCode(65 + Math.floor(random() * 26));
  return s;
}

/**
 * Six capital letters that follow from the characters of a subset, so that the same characters
 * make the very same font file (and a page can share one).
 */
export function subsetTagFor(codePoints) {
  let h = 0x811c9dc5;
  for (const cp of [...new Set(codePoints)].sort((a, b) => a - b)) {
    h ^= cp;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  let s = '';
  for (let i = 0; i < 6; i++, h = Math.floor(h / 26)) s += String.fromCharCode(65 + (h % 26));
  return s;
}

/**
 * font: the OpenType (CFF) font file; codePoints: the characters to keep. Returns {bytes, missing
 * (code points the font has no glyph for), name (the tagged PostScript name)}.
 */
export function subsetFont(font, codePoints, { family = 'NotoSansKR', style = 'Regular', tag = subsetTag() } = {}) {
  const tables = readTables(font);
  const lookup = cmapLookup(tables.get('cmap'));
  const pairs = [];
  const missing = [];
  for (const cp of [...new Set(codePoints)].sort((a, b) => a - b)) {
    const g = lookup(cp);
    if (g > 0) pairs.push([cp, g]);
    else missing.push(cp);
  }
  const name = `${tag}+${family}-${style}`;
  const out = new Map();
  for (const t of KEEP_TABLES) if (tables.has(t)) out.set(t, Uint8Array.from(tables.get(t)));
  out.set('CFF ', subsetCff(tables.get('CFF '), pairs.map(([, g]) => g), name));
  out.set('cmap', cmapTable(pairs));
  out.set('name', nameTable(family, name));
  return { bytes: sfnt(out), missing, name, glyphs: new Map(pairs) };
}
