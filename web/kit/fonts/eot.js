// The Embedded OpenType wrapper (version 0x00020001, uncompressed, not obfuscated) that
// presentations use to carry fonts.
import { inspectForEmbedding } from './embed-inspect.js';

function utf16le(text) {
  const out = new Uint8Array(text.length * 2);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    out[i * 2] = c & 0xff;
    out[i * 2 + 1] = c >> 8;
  }
  return out;
}

export function eot(font) {
  const info = font?.hasGlyph ? font : inspectForEmbedding(font?.bytes ?? font);
  const { view, tables, names } = info;
  const data = new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
  const os2 = tables.get('OS/2');
  const head = tables.get('head');
  const strings = [
    names[1]?.[0] ?? info.family,
    names[2]?.[0] ?? 'Regular',
    names[5]?.[0] ?? 'Version 1.0',
    names[4]?.[0] ?? info.family,
  ].map(utf16le);

  // 82 fixed bytes, four sized strings with padding after the first three, padding and root string
  const headerSize = 82 + strings.reduce((n, s) => n + 2 + s.byteLength, 0) + 3 * 2 + 4;
  const out = new Uint8Array(headerSize + data.byteLength);
  const w = new DataView(out.buffer);
  w.setUint32(0, out.byteLength, true);
  w.setUint32(4, data.byteLength, true);
  w.setUint32(8, 0x00020001, true);
  w.setUint32(12, 0, true);
  if (os2.length >= 42) out.set(data.subarray(os2.offset + 32, os2.offset + 42), 16);
  w.setUint8(26, 1);
  w.setUint8(27, info.style === 'italic' ? 1 : 0);
  w.setUint32(28, info.weight, true);
  w.setUint16(32, info.fsType, true);
  w.setUint16(34, 0x504c, true);
  if (os2.length >= 58) for (let i = 0; i < 4; i++) w.setUint32(36 + i * 4, view.getUint32(os2.offset + 42 + i * 4), true);
  if (os2.length >= 86) for (let i = 0; i < 2; i++) w.setUint32(52 + i * 4, view.getUint32(os2.offset + 78 + i * 4), true);
  w.setUint32(60, view.getUint32(head.offset + 8), true);
  // 64..79 reserved, 80 padding: zero
  let at = 82;
  strings.forEach((s, i) => {
    w.setUint16(at, s.byteLength, true);
    out.set(s, at + 2);
    at += 2 + s.byteLength + (i < 3 ? 2 : 0);
  });
  // padding and the empty root string
  at += 4;
  out.set(data, at);
  return out;
}
