// ZIP packages (HWPX): read entries on demand, write stored or deflated entries.
import { ByteWriter, concatBytes, utf8, fromUtf8 } from './bytes.js';
import { inflateRaw, deflateRawSync } from './deflate.js';
import { fail, limitError } from './errors.js';

export const isZip = (b) => b.length >= 4 && b[0] === 0x50 && b[1] === 0x4b && b[2] === 3 && b[3] === 4;

let crcTable = null;
export function crc32(bytes) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** Central directory → Map<name, {method, offset, csize, size}> with an async `read(name, limit)`. */
export function openZip(bytes) {
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let eocd = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); i--) {
    if (dv.getUint32(i, true) === 0x06054b50) { eocd = i; break; }
  }
  if (eocd < 0) throw fail('damaged', 'DAMAGED');
  const count = dv.getUint16(eocd + 10, true);
  let p = dv.getUint32(eocd + 16, true);
  const entries = new Map();
  for (let i = 0; i < count; i++) {
    if (p + 46 > bytes.length || dv.getUint32(p, true) !== 0x02014b50) throw fail('damaged', 'DAMAGED');
    const method = dv.getUint16(p + 10, true);
    const csize = dv.getUint32(p + 20, true);
    const size = dv.getUint32(p + 24, true);
    const nlen = dv.getUint16(p + 28, true), xlen = dv.getUint16(p + 30, true), clen = dv.getUint16(p + 32, true);
    const offset = dv.getUint32(p + 42, true);
    const name = fromUtf8(bytes.subarray(p + 46, p + 46 + nlen));
    entries.set(name, { method, csize, size, offset });
    p += 46 + nlen + xlen + clen;
  }
  const read = async (name, limit = Infinity) => {
    const e = entries.get(name);
    if (!e) return null;
    if (e.size > limit) throw limitError(limit);
    const h = e.offset;
    if (h + 30 > bytes.length || dv.getUint32(h, true) !== 0x04034b50) throw fail('damaged', 'DAMAGED');
    const start = h + 30 + dv.getUint16(h + 26, true) + dv.getUint16(h + 28, true);
    if (start + e.csize > bytes.length) throw fail('damaged', 'DAMAGED');
    const data = bytes.subarray(start, start + e.csize);
    if (e.method === 0) return data;
    if (e.method === 8) return inflateRaw(data, limit);
    throw fail('damaged', 'DAMAGED');
  };
  return { entries, read, readText: async (n, limit) => { const b = await read(n, limit); return b && fromUtf8(b); } };
}

/** files: [[name, Uint8Array|string, {store}]] in order. */
export function writeZip(files) {
  const locals = [];
  const central = new ByteWriter();
  let offset = 0;
  for (const [name, content, opts = {}] of files) {
    const data = typeof content === 'string' ? utf8(content) : content;
    const nameBytes = utf8(name);
    const crc = crc32(data);
    let body = data, method = 0;
    if (!opts.store && data.length > 64) { body = deflateRawSync(data); method = 8; }
    const lh = new ByteWriter();
    lh.u32(0x04034b50).u16(20).u16(0x0800).u16(method).u16(0).u16(0x21).u32(crc).u32(body.length).u32(data.length).u16(nameBytes.length).u16(0).bytes(nameBytes);
    const lb = lh.toBytes();
    locals.push(lb, body);
    central.u32(0x02014b50).u16(20).u16(20).u16(0x0800).u16(method).u16(0).u16(0x21).u32(crc).u32(body.length).u32(data.length);
    central.u16(nameBytes.length).u16(0).u16(0).u16(0).u16(0).u32(0).u32(offset).bytes(nameBytes);
    offset += lb.length + body.length;
  }
  const cd = central.toBytes();
  const end = new ByteWriter().u32(0x06054b50).u16(0).u16(0).u16(files.length).u16(files.length).u32(cd.length).u32(offset).u16(0);
  return concatBytes([...locals, cd, end.toBytes()]);
}
