// Raw deflate through the platform's compression streams (browsers and Node ≥ 18 both have them).
// Output is capped while it is produced so a small bomb cannot exhaust memory.
import { concatBytes } from './bytes.js';
import { HwpError, limitError, fail } from './errors.js';

async function pump(stream, bytes, limit) {
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const written = writer.write(bytes).then(() => writer.close()).catch(() => {});
  const chunks = [];
  let total = 0;
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > limit) {
        reader.cancel().catch(() => {});
        throw limitError(limit);
      }
      chunks.push(value);
    }
  } catch (e) {
    if (e instanceof HwpError) throw e;
    throw fail('damaged', 'DAMAGED');
  }
  await written;
  return concatBytes(chunks);
}

export async function inflateRaw(bytes, limit = Infinity) {
  if (typeof DecompressionStream !== 'function') throw fail('damaged', 'NO_INFLATE');
  return pump(new DecompressionStream('deflate-raw'), bytes, limit);
}

export async function deflateRaw(bytes) {
  return pump(new CompressionStream('deflate-raw'), bytes, Infinity);
}

// Synchronous raw deflate (fixed Huffman codes, LZ77 with hash chains) so exports can return
// bytes directly instead of a promise.
const LEN_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
const LEN_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577];
const DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];

class BitWriter {
  constructor(n) { this.buf = new Uint8Array(Math.max(64, n)); this.len = 0; this.acc = 0; this.nbits = 0; }
  bits(v, n) {
    this.acc |= v << this.nbits;
    this.nbits += n;
    while (this.nbits >= 8) {
      if (this.len >= this.buf.length) { const b = new Uint8Array(this.buf.length * 2); b.set(this.buf); this.buf = b; }
      this.buf[this.len++] = this.acc & 0xff;
      this.acc >>>= 8;
      this.nbits -= 8;
    }
  }
  /** Huffman codes go most significant bit first. */
  code(c, n) { let r = 0; for (let i = 0; i < n; i++) r = (r << 1) | ((c >>> i) & 1); this.bits(r, n); }
  finish() { if (this.nbits) this.bits(0, 8 - this.nbits); return this.buf.slice(0, this.len); }
}

function lit(w, v) {
  if (v < 144) w.code(0x30 + v, 8);
  else if (v < 256) w.code(0x190 + v - 144, 9);
  else if (v < 280) w.code(v - 256, 7);
  else w.code(0xc0 + v - 280, 8);
}

function findIndex(base, v) { let i = base.length - 1; while (base[i] > v) i--; return i; }

export function deflateRawSync(data) {
  const w = new BitWriter(data.length / 2 + 64);
  w.bits(1, 1); w.bits(1, 2); // final block, fixed codes
  const HBITS = 15, WIN = 32768;
  const head = new Int32Array(1 << HBITS).fill(-1);
  const prev = new Int32Array(WIN);
  const hash = (i) => (((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & ((1 << HBITS) - 1));
  const insert = (i) => { if (i + 2 < data.length) { const h = hash(i); prev[i & (WIN - 1)] = head[h]; head[h] = i; } };
  let i = 0;
  const n = data.length;
  while (i < n) {
    let bestLen = 0, bestDist = 0;
    if (i + 2 < n) {
      let cand = head[hash(i)];
      let chain = 48;
      const maxLen = Math.min(258, n - i);
      while (cand >= 0 && i - cand <= WIN && chain-- > 0) {
        if (data[cand + bestLen] === data[i + bestLen]) {
          let l = 0;
          while (l < maxLen && data[cand + l] === data[i + l]) l++;
          if (l > bestLen) { bestLen = l; bestDist = i - cand; if (l === maxLen) break; }
        }
        const next = prev[cand & (WIN - 1)];
        if (next >= cand) break;
        cand = next;
      }
    }
    if (bestLen >= 3) {
      const li = findIndex(LEN_BASE, bestLen);
      lit(w, 257 + li);
      if (LEN_EXTRA[li]) w.bits(bestLen - LEN_BASE[li], LEN_EXTRA[li]);
      const di = findIndex(DIST_BASE, bestDist);
      w.code(di, 5);
      if (DIST_EXTRA[di]) w.bits(bestDist - DIST_BASE[di], DIST_EXTRA[di]);
      for (let k = 0; k < bestLen; k++) insert(i + k);
      i += bestLen;
    } else {
      lit(w, data[i]);
      insert(i);
      i++;
    }
  }
  lit(w, 256);
  return w.finish();
}
