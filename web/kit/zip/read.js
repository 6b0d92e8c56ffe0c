// A bounded ZIP reader for packages the page itself produced or already accepted (stored and
// deflated entries, no ZIP64, no encryption). Inflation uses the platform's raw-deflate stream
// and stops as soon as an entry grows past its declared size.
import { crc32 } from './crc32.js';

export const READ_LIMITS = Object.freeze({ entries: 32_768, entry: 256 * 1024 * 1024, total: 1024 * 1024 * 1024 });

const names = new TextDecoder('utf-8', { fatal: true });

function fail(message) {
  throw new Error(message);
}

/** The central directory of `bytes`: [{name, method, flags, crc, packed, size, local}]. */
export function zipDirectory(bytes, limits = READ_LIMITS) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 22) fail('ZIP archive is truncated');
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 65_557); at--) {
    if (view.getUint32(at, true) === 0x06054b50 && at + 22 + view.getUint16(at + 20, true) === bytes.length) {
      end = at;
      break;
    }
  }
  if (end < 0) fail('ZIP central directory not found');
  const count = view.getUint16(end + 10, true);
  const dirSize = view.getUint32(end + 12, true);
  const dirStart = view.getUint32(end + 16, true);
  if (view.getUint16(end + 4, true) || view.getUint16(end + 6, true) || count !== view.getUint16(end + 8, true) || count === 0xffff || dirStart + dirSize > end) {
    fail('ZIP64 or split ZIP archives are not supported');
  }
  if (count > limits.entries) fail('ZIP has too many entries');
  const seen = new Set();
  const list = [];
  let at = dirStart;
  for (let i = 0; i < count; i++) {
    if (at + 46 > dirStart + dirSize || view.getUint32(at, true) !== 0x02014b50) fail('Damaged ZIP directory');
    const nameLength = view.getUint16(at + 28, true);
    const next = at + 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    if (next > dirStart + dirSize) fail('Damaged ZIP directory');
    let name;
    try {
      name = names.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    } catch {
      fail('Unsafe ZIP entry name');
    }
    if (!safeName(name) || seen.has(name)) fail('Unsafe or duplicate ZIP entry name');
    seen.add(name);
    const entry = {
      name,
      flags: view.getUint16(at + 8, true),
      method: view.getUint16(at + 10, true),
      crc: view.getUint32(at + 16, true),
      packed: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      local: view.getUint32(at + 42, true),
    };
    if (entry.flags & 1 || (entry.method !== 0 && entry.method !== 8)) fail('Encrypted or unsupported ZIP entry');
    if (entry.size > limits.entry) fail('ZIP entry exceeds the size limit');
    list.push(entry);
    at = next;
  }
  return list;
}

function safeName(name) {
  if (name === '' || name.includes('\\') || name.startsWith('/') || /[\u0000-\u001f\u007f:]/.test(name)) return false;
  const segments = name.split('/');
  return segments.every((s, i) => (s !== '' || i === segments.length - 1) && s !== '.' && s !== '..');
}

async function inflate(packed, size) {
  const out = new Uint8Array(size);
  let length = 0;
  const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  const reader = stream.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (length + value.length > size) fail('ZIP entry inflates beyond its declared size');
      out.set(value, length);
      length += value.length;
    }
  } catch (err) {
    reader.cancel().catch(() => {});
    throw err.message?.startsWith('ZIP') ? err : new Error('Damaged deflate data in ZIP');
  }
  if (length !== size) fail('ZIP entry size mismatch');
  return out;
}

/**
 * Reads the entries of a ZIP into a Map name → bytes, in directory order. `only` (a function of
 * the name) limits which entries are inflated; the others are still checked in the directory.
 */
export async function readZip(bytes, { limits = READ_LIMITS, only = () => true } = {}) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const parts = new Map();
  let total = 0;
  for (const e of zipDirectory(bytes, limits)) {
    if (!only(e.name)) continue;
    total += e.size;
    if (total > limits.total) fail('ZIP content exceeds the size limit');
    if (e.local + 30 > bytes.length || view.getUint32(e.local, true) !== 0x04034b50) fail('ZIP local header error');
    const start = e.local + 30 + view.getUint16(e.local + 26, true) + view.getUint16(e.local + 28, true);
    if (start + e.packed > bytes.length) fail('ZIP entry data out of range');
    const packed = bytes.subarray(start, start + e.packed);
    let data;
    if (e.method === 0) {
      if (e.packed !== e.size) fail('ZIP entry size mismatch');
      data = packed.slice();
    } else {
      data = await inflate(packed, e.size);
    }
    if (crc32(data) !== e.crc) fail(`ZIP CRC-32 mismatch: ${e.name}`);
    parts.set(e.name, data);
  }
  return parts;
}
