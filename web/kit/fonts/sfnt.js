// Reading the table directory and the name table of TrueType and OpenType files.

export const MAX_FONT_BYTES = 32 * 1024 * 1024;
const SIGNATURES = new Set([0x00010000, 0x4f54544f /* OTTO */, 0x74727565 /* true */]);

export const tag = (view, at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));

export function fontError(message, code) {
  const err = new Error(message);
  if (code) err.code = code;
  return err;
}

/** A DataView over bytes given as an ArrayBuffer or a typed array. */
export function viewOf(bytes) {
  if (bytes instanceof ArrayBuffer) return new DataView(bytes);
  if (ArrayBuffer.isView(bytes)) return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return null;
}

export function isSfntVersion(v) {
  return SIGNATURES.has(v);
}

/**
 * The table directory: Map tag → {offset, length}. `messages` name the errors: {version,
 * directory, range, duplicate, overlap}; a check without a message is not made.
 */
export function readDirectory(view, messages, { maxTables = Infinity } = {}) {
  if (view.byteLength < 12 || !isSfntVersion(view.getUint32(0))) throw fontError(messages.version);
  const count = view.getUint16(4);
  const dirEnd = 12 + count * 16;
  if (count === 0 || count > maxTables) throw fontError(messages.count ?? messages.directory);
  if (dirEnd > view.byteLength) throw fontError(messages.directory);
  const tables = new Map();
  for (let i = 0; i < count; i++) {
    const at = 12 + i * 16;
    const t = tag(view, at);
    const offset = view.getUint32(at + 8);
    const length = view.getUint32(at + 12);
    if (offset + length > view.byteLength) throw fontError(messages.range);
    if (messages.duplicate && tables.has(t)) throw fontError(messages.duplicate);
    if (messages.overlap && length > 0 && offset < dirEnd) throw fontError(messages.overlap);
    tables.set(t, { offset, length });
  }
  return tables;
}

const MAC_ROMAN_HIGH =
  'ÄÅÇÉÑÖÜáàâäãåçéèêëíìîïñóòôöõúùûü†°¢£§•¶ß®©™´¨≠ÆØ∞±≤≥¥µ∂∑∏π∫ªºΩæø¿¡¬√ƒ≈∆«»…\u00a0ÀÃÕŒœ–—“”‘’÷◊ÿŸ⁄€‹›ﬁﬂ‡·‚„‰ÂÊÁËÈÍÎÏÌÓÔ\uf8ffÒÚÛÙıˆ˜¯˘˙˚¸˝˛ˇ';

export function decodeUtf16be(view, at, length) {
  let s = '';
  for (let i = 0; i + 1 < length; i += 2) s += String.fromCharCode(view.getUint16(at + i));
  return s;
}

export function decodeMacRoman(view, at, length) {
  let s = '';
  for (let i = 0; i < length; i++) {
    const b = view.getUint8(at + i);
    s += b < 0x80 ? String.fromCharCode(b) : MAC_ROMAN_HIGH[b - 0x80];
  }
  return s;
}

/**
 * The name records of a `name` table: [{platform, encoding, language, id, offset, length}],
 * offsets absolute. Throws `corrupt` when the record list or a string lies outside the table.
 */
export function nameRecords(view, table, corrupt, { maxRecords = Infinity, checkStrings = true } = {}) {
  const base = table.offset;
  const count = view.getUint16(base + 2);
  const strings = base + view.getUint16(base + 4);
  const end = base + table.length;
  if (count > maxRecords || base + 6 + count * 12 > end || strings > end) throw fontError(corrupt);
  const out = [];
  for (let i = 0; i < count; i++) {
    const at = base + 6 + i * 12;
    const rec = {
      platform: view.getUint16(at),
      encoding: view.getUint16(at + 2),
      language: view.getUint16(at + 4),
      id: view.getUint16(at + 6),
      length: view.getUint16(at + 8),
      offset: strings + view.getUint16(at + 10),
    };
    rec.inside = rec.offset + rec.length <= end;
    if (checkStrings && !rec.inside) throw fontError(corrupt);
    out.push(rec);
  }
  return out;
}
