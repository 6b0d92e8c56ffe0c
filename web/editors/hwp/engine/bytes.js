// Little-endian byte reading/writing and UTF-16 helpers shared by the binary readers and writers.
import { fail } from './errors.js';

export class ByteReader {
  constructor(bytes, offset = 0, end = bytes.length) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.pos = offset;
    this.end = end;
  }
  need(n) {
    if (this.pos + n > this.end) throw fail('damaged', 'DAMAGED');
  }
  left() { return this.end - this.pos; }
  u8() { this.need(1); return this.bytes[this.pos++]; }
  i8() { this.need(1); return this.view.getInt8(this.pos++); }
  u16() { this.need(2); const v = this.view.getUint16(this.pos, true); this.pos += 2; return v; }
  i16() { this.need(2); const v = this.view.getInt16(this.pos, true); this.pos += 2; return v; }
  u32() { this.need(4); const v = this.view.getUint32(this.pos, true); this.pos += 4; return v; }
  i32() { this.need(4); const v = this.view.getInt32(this.pos, true); this.pos += 4; return v; }
  skip(n) { this.need(n); this.pos += n; }
  take(n) { this.need(n); const v = this.bytes.subarray(this.pos, this.pos + n); this.pos += n; return v; }
  utf16(units) { return decodeUtf16(this.take(units * 2)); }
  /** A WCHAR string preceded by its length in units (u16). */
  hwpString() { return this.utf16(this.u16()); }
}

export class ByteWriter {
  constructor(size = 256) {
    this.buf = new Uint8Array(size);
    this.view = new DataView(this.buf.buffer);
    this.length = 0;
  }
  grow(n) {
    if (this.length + n <= this.buf.length) return;
    let size = this.buf.length * 2;
    while (size < this.length + n) size *= 2;
    const next = new Uint8Array(size);
    next.set(this.buf.subarray(0, this.length));
    this.buf = next;
    this.view = new DataView(next.buffer);
  }
  u8(v) { this.grow(1); this.buf[this.length++] = v & 0xff; return this; }
  u16(v) { this.grow(2); this.view.setUint16(this.length, v & 0xffff, true); this.length += 2; return this; }
  i16(v) { this.grow(2); this.view.setInt16(this.length, v, true); this.length += 2; return this; }
  u32(v) { this.grow(4); this.view.setUint32(this.length, v >>> 0, true); this.length += 4; return this; }
  u32be(v) { this.grow(4); this.view.setUint32(this.length, v >>> 0, false); this.length += 4; return this; }
  i32(v) { this.grow(4); this.view.setInt32(this.length, v | 0, true); this.length += 4; return this; }
  f64(v) { this.grow(8); this.view.setFloat64(this.length, v, true); this.length += 8; return this; }
  bytes(b) { this.grow(b.length); this.buf.set(b, this.length); this.length += b.length; return this; }
  zeros(n) { this.grow(n); this.buf.fill(0, this.length, this.length + n); this.length += n; return this; }
  utf16(s) { for (let i = 0; i < s.length; i++) this.u16(s.charCodeAt(i)); return this; }
  hwpString(s) { this.u16(s.length); return this.utf16(s); }
  toBytes() { return this.buf.slice(0, this.length); }
}

export function decodeUtf16(bytes) {
  let out = '';
  const n = bytes.length >> 1;
  for (let i = 0; i < n; i += 4096) {
    const parts = [];
    for (let j = i; j < Math.min(n, i + 4096); j++) parts.push(bytes[2 * j] | (bytes[2 * j + 1] << 8));
    out += String.fromCharCode.apply(null, parts);
  }
  return out;
}

export function concatBytes(list) {
  let n = 0;
  for (const b of list) n += b.length;
  const out = new Uint8Array(n);
  let o = 0;
  for (const b of list) { out.set(b, o); o += b.length; }
  return out;
}

const utf8Enc = new TextEncoder();
const utf8Dec = new TextDecoder('utf-8');
export const utf8 = (s) => utf8Enc.encode(s);
export const fromUtf8 = (b) => utf8Dec.decode(b);

/** COLORREF (0x00BBGGRR) ↔ "#rrggbb". */
export function colorrefToHex(v) {
  const r = v & 0xff, g = (v >> 8) & 0xff, b = (v >> 16) & 0xff;
  return '#' + [r, g, b].map((x) => x.toString(16).padStart(2, '0')).join('');
}
export function hexToColorref(hex) {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex || '');
  if (!m) return 0;
  const n = parseInt(m[1], 16);
  return ((n >> 16) & 0xff) | (n & 0xff00) | ((n & 0xff) << 16);
}
export function normalizeColor(c) {
  const m = /^#?([0-9a-f]{6})$/i.exec(String(c || '').trim());
  return m ? '#' + m[1].toLowerCase() : '#000000';
}
