// A minimal PNG writer (8-bit RGB, no filter) for pictures the engine draws itself.
import { deflateRawSync } from './deflate.js';
import { crc32 } from './zip.js';
import { ByteWriter, concatBytes } from './bytes.js';

function adler32(b) {
  let a = 1, s = 0;
  for (let i = 0; i < b.length; i++) { a = (a + b[i]) % 65521; s = (s + a) % 65521; }
  return ((s << 16) | a) >>> 0;
}
function chunk(type, data) {
  const body = concatBytes([new TextEncoder().encode(type), data]);
  return new ByteWriter(data.length + 12).u32be(data.length).bytes(body).u32be(crc32(body)).toBytes();
}

/** PNG bytes of a width × height RGB pixel buffer (3 bytes a pixel, rows top to bottom). */
export function encodePng(width, height, rgb) {
  const raw = new Uint8Array(height * (width * 3 + 1));
  for (let y = 0; y < height; y++) raw.set(rgb.subarray(y * width * 3, (y + 1) * width * 3), y * (width * 3 + 1) + 1);
  const ihdr = new ByteWriter(13).u32be(width).u32be(height).bytes([8, 2, 0, 0, 0]).toBytes();
  // zlib: header, raw deflate, Adler-32 of the uncompressed rows.
  const z = new ByteWriter().bytes([0x78, 0x01]).bytes(deflateRawSync(raw)).u32be(adler32(raw)).toBytes();
  return concatBytes([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', z), chunk('IEND', new Uint8Array(0))]);
}
