// The ZIP writer shared by the format adapters, the spreadsheet and the image exporter. All write
// version 20, UTF-8 names (flag 0x0800), time 0 and no extra fields; they differ in the DOS date,
// their size limit and whether an entry arrives already deflated (deflatedEntry).
import { crc32 } from './crc32.js';

const utf8 = new TextEncoder();
const U32 = 0x1_0000_0000;

/**
 * Writes `files` ([name, Uint8Array] in order) as one ZIP. An entry given as
 * [name, data, {packed, crc}] is written deflated (method 8) with `packed` as its raw-deflate
 * stream; `data` may then be null, `size` giving its inflated length. Options: `date` (DOS date field,
 * default 0), `maxContent` and `tooLarge` (an error made when the running total of file bytes
 * would pass maxContent). Archives that ZIP32 cannot hold fail with "ZIP32 limit exceeded".
 */
export function storedZip(files, { date = 0, maxContent = Infinity, tooLarge } = {}) {
  if (files.length > 0xffff) throw new Error('ZIP32 limit exceeded');
  const entries = [];
  let content = 0;
  let offset = 0;
  for (const [name, data, deflated] of files) {
    const size = deflated?.size ?? data.length;
    content += size;
    if (content > maxContent) throw tooLarge();
    const nameBytes = utf8.encode(name);
    const body = deflated ? deflated.packed : data;
    entries.push({ nameBytes, body, size, method: deflated ? 8 : 0, crc: deflated?.crc ?? crc32(data), offset });
    offset += 30 + nameBytes.length + body.length;
    if (offset >= U32) throw new Error('ZIP32 limit exceeded');
  }
  const dirStart = offset;
  const dirSize = entries.reduce((n, e) => n + 46 + e.nameBytes.length, 0);
  if (dirStart + dirSize + 22 > U32) throw new Error('ZIP32 limit exceeded');

  const out = new Uint8Array(dirStart + dirSize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (v) => {
    view.setUint16(at, v, true);
    at += 2;
  };
  const u32 = (v) => {
    view.setUint32(at, v, true);
    at += 4;
  };
  const common = (e) => {
    u16(20); // version needed
    u16(0x0800);
    u16(e.method);
    u16(0); // time
    u16(date);
    u32(e.crc);
    u32(e.body.length);
    u32(e.size);
    u16(e.nameBytes.length);
    u16(0); // extra
  };
  for (const e of entries) {
    u32(0x04034b50);
    common(e);
    out.set(e.nameBytes, at);
    at += e.nameBytes.length;
    out.set(e.body, at);
    at += e.body.length;
  }
  for (const e of entries) {
    u32(0x02014b50);
    u16(20); // version made by
    common(e);
    u16(0); // comment
    u16(0); // disk
    u16(0); // internal attributes
    u32(0); // external attributes
    u32(e.offset);
    out.set(e.nameBytes, at);
    at += e.nameBytes.length;
  }
  u32(0x06054b50);
  u16(0);
  u16(0);
  u16(entries.length);
  u16(entries.length);
  u32(dirSize);
  u32(dirStart);
  u16(0);
  return out;
}

/**
 * [name, data, {packed, crc, size}] for the writer: `data` raw-deflated through the platform's
 * compression stream (zlib quality in WebKit and Node).
 */
export async function deflatedEntry(name, data) {
  const stream = new Blob([data]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const packed = new Uint8Array(await new Response(stream).arrayBuffer());
  return [name, data, { packed, crc: crc32(data), size: data.length }];
}
