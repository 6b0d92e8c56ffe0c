// A stored (uncompressed) ZIP writer shared by the format adapters and the image exporter. Both
// write version 20, UTF-8 names (flag 0x0800), time 0 and no extra fields; they differ only in
// the DOS date and in their size limit, which callers pass in.
import { crc32 } from './crc32.js';

const utf8 = new TextEncoder();
const U32 = 0x1_0000_0000;

/**
 * Writes `files` ([name, Uint8Array] in order) as one ZIP. Options: `date` (DOS date field,
 * default 0), `maxContent` and `tooLarge` (an error made when the running total of file bytes
 * would pass maxContent). Archives that ZIP32 cannot hold fail with "ZIP32 limit exceeded".
 */
export function storedZip(files, { date = 0, maxContent = Infinity, tooLarge } = {}) {
  if (files.length > 0xffff) throw new Error('ZIP32 limit exceeded');
  const entries = [];
  let content = 0;
  let offset = 0;
  for (const [name, data] of files) {
    content += data.length;
    if (content > maxContent) throw tooLarge();
    const nameBytes = utf8.encode(name);
    entries.push({ nameBytes, data, crc: crc32(data), offset });
    offset += 30 + nameBytes.length + data.length;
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
    u16(0); // method: stored
    u16(0); // time
    u16(date);
    u32(e.crc);
    u32(e.data.length);
    u32(e.data.length);
    u16(e.nameBytes.length);
    u16(0); // extra
  };
  for (const e of entries) {
    u32(0x04034b50);
    common(e);
    out.set(e.nameBytes, at);
    at += e.nameBytes.length;
    out.set(e.data, at);
    at += e.data.length;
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
