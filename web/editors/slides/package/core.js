// The package core: ZIP directory scanning, raw-DEFLATE inflation and CRC-32, with the same
// results and error codes on every path. Inflation goes through the platform's raw-deflate
// stream, bounded by the size the directory declares.
import { crc32 as crc } from '../../../kit/zip/crc32.js';

export const MiB = 1024 * 1024;
export const SCRATCH_LIMIT = 384 * MiB;
export const INFLATE_LIMIT = 512 * MiB;
export const VERSION = 65_536;

const SCAN_MESSAGES = {
  [-1]: 'ZIP/PPTX 파일이 아니거나 파일이 잘렸습니다.',
  [-2]: '분할 ZIP은 지원하지 않습니다.',
  [-3]: 'ZIP64 파일은 지원하지 않습니다.',
  [-4]: 'ZIP 내부 파일 개수 한도 초과',
  [-5]: 'ZIP 중앙 디렉터리가 손상되었습니다.',
  [-6]: '암호화된 파일은 지원하지 않습니다.',
  [-7]: '지원하지 않는 ZIP 압축 방식입니다.',
  [-8]: 'ZIP 로컬 헤더가 손상되었습니다.',
};

export const scanMessage = (code) => SCAN_MESSAGES[code] ?? `ZIP 오류 (${code})`;

const fail = (message, code) => Object.assign(new Error(message), code === undefined ? {} : { code });

/**
 * Scans the ZIP in `buf`: the number of entries and their records
 * [nameOffset, nameLength, dataOffset, packed, size, crc, method, flags], or a negative code.
 */
export function zipScan(buf, maxEntries) {
  const len = buf.length;
  if (len < 22) return { code: -1 };
  const v = new DataView(buf.buffer, buf.byteOffset, len);
  const u16 = (at) => v.getUint16(at, true);
  const u32 = (at) => v.getUint32(at, true);
  let end = -1;
  for (let at = len - 22; at >= 0 && at >= len - 65_557; at--) {
    if (u32(at) === 0x06054b50 && at + 22 + u16(at + 20) === len) {
      end = at;
      break;
    }
  }
  if (end < 0) return { code: -1 };
  if (u16(end + 4) !== 0 || u16(end + 6) !== 0 || u16(end + 8) !== u16(end + 10)) return { code: -2 };
  const total = u16(end + 10);
  const dirSize = u32(end + 12);
  const dirOffset = u32(end + 16);
  if (total === 0xffff || dirSize === 0xffffffff || dirOffset === 0xffffffff) return { code: -3 };
  if (total > maxEntries) return { code: -4 };
  const dirEnd = dirOffset + dirSize;
  if (dirOffset > end || dirEnd > end) return { code: -5 };
  if (total === 0) return dirSize === 0 ? { code: 0, records: [] } : { code: -5 };
  const records = [];
  let p = dirOffset;
  for (let i = 0; i < total; i++) {
    if (p >= dirEnd || len - p < 46 || u32(p) !== 0x02014b50) return { code: -5 };
    const flags = u16(p + 8);
    const method = u16(p + 10);
    const entryCrc = u32(p + 16);
    const packed = u32(p + 20);
    const size = u32(p + 24);
    const nameLen = u16(p + 28);
    const extraLen = u16(p + 30);
    const commentLen = u16(p + 32);
    const disk = u16(p + 34);
    const local = u32(p + 42);
    if (flags & 0x41) return { code: -6 };
    if (method !== 0 && method !== 8) return { code: -7 };
    if (packed === 0xffffffff || size === 0xffffffff || local === 0xffffffff) return { code: -3 };
    if (disk !== 0) return { code: -2 };
    if (nameLen === 0 || p + 46 + nameLen + extraLen + commentLen > dirEnd) return { code: -5 };
    // The local header must agree with its directory record and lie wholly before it.
    if (local + 30 > p || u32(local) !== 0x04034b50) return { code: -8 };
    const lFlags = u16(local + 6);
    const lMethod = u16(local + 8);
    const lPacked = u32(local + 18);
    const lSize = u32(local + 22);
    const lName = u16(local + 26);
    const lExtra = u16(local + 28);
    if (lMethod !== method || lFlags & 0x41 || lName !== nameLen) return { code: -8 };
    if (local + 30 + lName + lExtra > p) return { code: -8 };
    for (let k = 0; k < nameLen; k++) if (buf[local + 30 + k] !== buf[p + 46 + k]) return { code: -8 };
    const data = local + 30 + lName + lExtra;
    if (data + packed > p) return { code: -8 };
    if (method === 0 && packed !== size) return { code: -8 };
    // Sizes in a local header may be zero when a data descriptor follows; only disagreeing
    // non-zero sizes are damage.
    if (!(lFlags & 8) && ((lPacked && lPacked !== packed) || (lSize && lSize !== size))) return { code: -8 };
    records.push([p + 46, nameLen, data, packed, size, entryCrc, method, flags]);
    p += 46 + nameLen + extraLen + commentLen;
  }
  if (p !== dirEnd) return { code: -5 };
  return { code: records.length, records };
}

/** Value rounded to the nearest multiple of grid, halves away from zero. */
export function snapValue(value, grid) {
  if (!(grid > 0)) return value;
  const q = value / grid;
  return Math.sign(q) * Math.round(Math.abs(q)) * grid;
}

export const pointInRect = (px, py, x, y, w, h) => (x <= px && px <= x + w && y <= py && py <= y + h ? 1 : 0);

async function inflateStream(data, size) {
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  const reader = stream.getReader();
  const out = new Uint8Array(size);
  let at = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (at + value.length > size) {
        reader.cancel().catch(() => {});
        return { code: -12 };
      }
      out.set(value, at);
      at += value.length;
    }
  } catch (err) {
    // The stream refuses bytes behind the final block; the output is complete by then.
    if (at === size && /junk|trailing|after end/i.test(String(err?.message))) return { code: at, out };
    return { code: /unexpected end|incomplete|truncat/i.test(String(err?.message)) ? -10 : -11 };
  }
  return { code: at, out };
}

const INFLATE_CODES = { [-10]: -10, [-11]: -11, [-12]: -12, [-13]: -13 };

function decodeBase64(text) {
  if (typeof atob === 'function') return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  return new Uint8Array(Buffer.from(text, 'base64'));
}

/**
 * One core per editor, shared by every package it builds; counts its calls. Made from the core
 * module (`load`): every call copies its input to the module's scratch area and runs there, and
 * inflation is synchronous. Made without it (`create`), the same calls run in JavaScript and
 * inflation waits for the platform's raw-deflate stream.
 */
export class ZipCore {
  constructor(exports = null) {
    this.calls = { scan: 0, inflate: 0, crc: 0 };
    this.wasm = exports;
    this.scratchBase = exports ? exports.scratch_base() >>> 0 : 263_392;
    this.version = exports ? exports.version() : VERSION;
  }

  static create() {
    return new ZipCore();
  }

  /** The core from module bytes, or from base64 text of them. */
  static async load(module) {
    const bytes = typeof module === 'string' ? decodeBase64(module) : module;
    const { instance } = await WebAssembly.instantiate(bytes, {});
    const core = new ZipCore(instance.exports);
    if (core.version !== VERSION) throw fail('ZIP core version mismatch');
    return core;
  }

  /** True when parts inflate without waiting. */
  get sync() {
    return !!this.wasm;
  }

  reserve(n) {
    if (!Number.isInteger(n) || n < 0 || n > SCRATCH_LIMIT) throw fail('WASM 작업 메모리 한도 초과');
    if (!this.wasm) return;
    const memory = this.wasm.memory;
    const need = this.scratchBase + n;
    if (need > memory.buffer.byteLength) {
      try {
        memory.grow(Math.ceil((need - memory.buffer.byteLength) / 65_536));
      } catch {
        throw fail('WASM 작업 메모리 한도 초과');
      }
    }
  }

  /** Copies bytes to the scratch area (after reserving `extra` more); the output start. */
  #stage(bytes, extra) {
    this.reserve(bytes.length + extra);
    new Uint8Array(this.wasm.memory.buffer).set(bytes, this.scratchBase);
    return (this.scratchBase + bytes.length + 7) & ~7;
  }

  crc32(bytes) {
    this.calls.crc++;
    if (bytes.length === 0) return 0;
    if (!this.wasm) return crc(bytes);
    this.#stage(bytes, 0);
    return this.wasm.crc32(this.scratchBase, bytes.length) >>> 0;
  }

  inflateSync(data, size) {
    return this.inflateChecked(data, size).plain;
  }

  /** Inflates and sums the output's CRC-32 while it is still in the core's memory (no second copy in). */
  inflateChecked(data, size) {
    if (!Number.isInteger(size) || size < 0 || size > INFLATE_LIMIT) throw fail('압축 해제 크기 한도 초과');
    if (!this.wasm) throw fail('WASM core not loaded');
    this.calls.inflate++;
    const out = this.#stage(data, size + 16);
    const r = this.wasm.inflate_raw(this.scratchBase, data.length, out, size);
    if (r < 0) throw fail(`손상된 DEFLATE 데이터 (${INFLATE_CODES[r] ?? r})`);
    if (r !== size) throw fail('ZIP에 선언된 원본 크기와 실제 크기가 다릅니다.');
    this.calls.crc++;
    const crc = size === 0 ? 0 : this.wasm.crc32(out, size) >>> 0;
    return { plain: new Uint8Array(this.wasm.memory.buffer, out, size).slice(), crc };
  }

  async inflate(data, size) {
    if (this.wasm) return this.inflateSync(data, size);
    if (!Number.isInteger(size) || size < 0 || size > INFLATE_LIMIT) throw fail('압축 해제 크기 한도 초과');
    this.reserve(Math.min(SCRATCH_LIMIT, data.length + size + 16));
    this.calls.inflate++;
    const r = await inflateStream(data, size);
    if (r.code < 0) throw fail(`손상된 DEFLATE 데이터 (${r.code})`);
    if (r.code !== size) throw fail('ZIP에 선언된 원본 크기와 실제 크기가 다릅니다.');
    return r.out;
  }

  scan(bytes, maxEntries = 10_000) {
    this.calls.scan++;
    if (!this.wasm) {
      this.reserve(Math.min(SCRATCH_LIMIT, bytes.length + 32 * maxEntries + 16));
      const r = zipScan(bytes, maxEntries);
      if (r.code < 0) throw fail(scanMessage(r.code), r.code);
      return r.records;
    }
    const out = this.#stage(bytes, 32 * maxEntries + 16);
    const n = this.wasm.zip_scan(this.scratchBase, bytes.length, out, maxEntries);
    if (n < 0) throw fail(scanMessage(n), n);
    const words = new Uint32Array(this.wasm.memory.buffer.slice(out, out + n * 32));
    const records = [];
    for (let i = 0; i < n; i++) records.push(Array.from(words.subarray(i * 8, i * 8 + 8)));
    return records;
  }

  snap(value, grid = 8) {
    if (!Number.isFinite(value) || !Number.isFinite(grid) || Math.abs(value) > 10_000_000 || grid < 0.01) return value;
    return this.wasm ? this.wasm.snap_value(value, grid) : snapValue(value, grid);
  }

  pointInRect(px, py, x, y, w, h) {
    return this.wasm ? this.wasm.point_in_rect(px, py, x, y, w, h) : pointInRect(px, py, x, y, w, h);
  }
}
