// Font bytes for rendering: a copy whose format-12 cmap subtables carry language 0, the value
// browsers expect, with the checksums fixed up. The document's own bytes are never changed.

function readTable(view, count, tag) {
  for (let i = 0; i < count; i++) {
    const rec = 12 + i * 16;
    let name = '';
    for (let k = 0; k < 4; k++) name += String.fromCharCode(view.getUint8(rec + k));
    if (name === tag) return { record: rec, offset: view.getUint32(rec + 8), length: view.getUint32(rec + 12) };
  }
  return null;
}

function checksum(bytes, offset, length) {
  let sum = 0;
  for (let i = 0; i < length; i += 4) {
    let word = 0;
    for (let k = 0; k < 4; k++) word = (word * 256) + (i + k < length ? bytes[offset + i + k] : 0);
    sum = (sum + word) % 0x100000000;
  }
  return sum >>> 0;
}

export function normaliseFontForRender(source) {
  const bytes = new Uint8Array(source);  // a copy
  if (bytes.length < 12) return bytes;
  const view = new DataView(bytes.buffer);
  const count = view.getUint16(4);
  if (count < 1 || count > 256 || 12 + count * 16 > bytes.length) return bytes;
  const cmap = readTable(view, count, 'cmap');
  const head = readTable(view, count, 'head');
  if (!cmap || !head) return bytes;
  const inside = (offset, length) => offset + length <= bytes.length;
  if (!inside(cmap.offset, cmap.length) || cmap.length < 4 || !inside(head.offset, head.length) || head.length < 12) {
    return new Uint8Array(source);
  }
  const subtables = view.getUint16(cmap.offset + 2);
  if (!inside(cmap.offset + 4, subtables * 8)) return new Uint8Array(source);
  for (let i = 0; i < subtables; i++) {
    const rec = cmap.offset + 4 + i * 8;
    const platform = view.getUint16(rec);
    if (platform !== 0 && platform !== 3) continue;
    const at = cmap.offset + view.getUint32(rec + 4);
    if (!inside(at, 2)) return new Uint8Array(source);
    if (view.getUint16(at) !== 12) continue;
    if (!inside(at, 12)) return new Uint8Array(source);
    if (view.getUint32(at + 8) !== 0) view.setUint32(at + 8, 0);
  }
  view.setUint32(cmap.record + 4, checksum(bytes, cmap.offset, cmap.length));
  view.setUint32(head.offset + 8, 0);
  const whole = checksum(bytes, 0, bytes.length);
  view.setUint32(head.offset + 8, (0xB1B0AFBA - whole + 0x100000000) % 0x100000000);
  return bytes;
}

// Whether the font maps the character (formats 4 and 12); null when the cmap cannot be read.
export function fontHasChar(bytes, codePoint) {
  try {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const count = view.getUint16(4);
    const cmap = readTable(view, count, 'cmap');
    if (!cmap) return null;
    const subtables = view.getUint16(cmap.offset + 2);
    let best = null;
    for (let i = 0; i < subtables; i++) {
      const rec = cmap.offset + 4 + i * 8;
      const platform = view.getUint16(rec);
      if (platform !== 0 && platform !== 3) continue;
      const at = cmap.offset + view.getUint32(rec + 4);
      const format = view.getUint16(at);
      if (format === 12 || (format === 4 && !best)) best = { at, format };
    }
    if (!best) return null;
    const { at, format } = best;
    if (format === 12) {
      const groups = view.getUint32(at + 12);
      for (let g = 0; g < groups; g++) {
        const start = view.getUint32(at + 16 + g * 12), end = view.getUint32(at + 20 + g * 12);
        if (codePoint >= start && codePoint <= end) return view.getUint32(at + 24 + g * 12) + (codePoint - start) !== 0;
      }
      return false;
    }
    if (codePoint > 0xffff) return false;
    const segs = view.getUint16(at + 6) / 2;
    const ends = at + 14, starts = ends + segs * 2 + 2, deltas = starts + segs * 2, ranges = deltas + segs * 2;
    for (let s = 0; s < segs; s++) {
      const end = view.getUint16(ends + s * 2);
      if (codePoint > end) continue;
      const start = view.getUint16(starts + s * 2);
      if (codePoint < start) return false;
      const delta = view.getInt16(deltas + s * 2);
      const range = view.getUint16(ranges + s * 2);
      if (range === 0) return ((codePoint + delta) & 0xffff) !== 0;
      const glyph = view.getUint16(ranges + s * 2 + range + (codePoint - start) * 2);
      return glyph !== 0;
    }
    return false;
  } catch {
    return null;
  }
}
