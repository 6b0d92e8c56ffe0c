// The exporters' ZIP writer: entries in the given order, raw DEFLATE (the platform's
// compression stream) where it pays and the entry is not an already-compressed picture,
// UTF-8 names, the time of writing, no extra fields, no ZIP64.
import { crc32 } from '../../../kit/zip/crc32.js';

const PACKED = /\.(png|jpe?g|gif|webp)$/i;
const utf8 = new TextEncoder();

async function deflateRaw(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function dosTime(d) {
  return {
    time: (d.getHours() << 11) | (d.getMinutes() << 5) | Math.floor(d.getSeconds() / 2),
    date: ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
  };
}

/** files: [[name, Uint8Array | string]] → ZIP bytes. */
export async function writeZip(files, now = new Date()) {
  const { time, date } = dosTime(now);
  const entries = [];
  let offset = 0;
  for (const [name, content] of files) {
    const data = typeof content === 'string' ? utf8.encode(content) : content;
    const nameBytes = utf8.encode(name);
    let stored = data;
    let method = 0;
    if (data.length > 64 && !PACKED.test(name)) {
      const packed = await deflateRaw(data);
      if (packed.length < data.length) {
        stored = packed;
        method = 8;
      }
    }
    entries.push({ nameBytes, data, stored, method, crc: crc32(data), offset });
    offset += 30 + nameBytes.length + stored.length;
  }
  const dirSize = entries.reduce((n, e) => n + 46 + e.nameBytes.length, 0);
  if (offset + dirSize + 22 > 0xffffffff || entries.length > 0xffff) throw new Error('ZIP32 limit exceeded');
  const out = new Uint8Array(offset + dirSize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (v) => {
    view.setUint16(at, v, true);
    at += 2;
  };
  const u32 = (v) => {
    view.setUint32(at, v >>> 0, true);
    at += 4;
  };
  const common = (e) => {
    u16(20);
    u16(0x0800);
    u16(e.method);
    u16(time);
    u16(date);
    u32(e.crc);
    u32(e.stored.length);
    u32(e.data.length);
    u16(e.nameBytes.length);
    u16(0);
  };
  for (const e of entries) {
    u32(0x04034b50);
    common(e);
    out.set(e.nameBytes, at);
    at += e.nameBytes.length;
    out.set(e.stored, at);
    at += e.stored.length;
  }
  const dirStart = at;
  for (const e of entries) {
    u32(0x02014b50);
    u16(20);
    common(e);
    u16(0);
    u16(0);
    u16(0);
    u32(0);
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
