// Loads both WebAssembly builds of the CRC-32 and checks them against the same
// values as the native tests. Module paths come from the environment (CTest sets them).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const RAW = process.env.KOVA_CRC32_RAW_WASM;
const EM = process.env.KOVA_CRC32_EM_JS;

// Byte-wise reference with a table built bit by bit from the polynomial.
const TABLE = new Uint32Array(256).map((_, i) => {
  let c = i;
  for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  return c >>> 0;
});
function referenceCrc32(bytes, prev = 0) {
  let c = ~prev >>> 0;
  for (let i = 0; i < bytes.length; i++) c = (c >>> 8) ^ TABLE[(c ^ bytes[i]) & 0xff];
  return ~c >>> 0;
}

function noise(n, seed) {
  const out = new Uint8Array(n);
  let x = seed >>> 0;
  for (let i = 0; i < n; i++) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    out[i] = x >>> 24;
  }
  return out;
}

const enc = (s) => new TextEncoder().encode(s);
const CHECK_VALUES = [
  [enc(''), 0x00000000],
  [enc('a'), 0xe8b7be43],
  [enc('abc'), 0x352441c2],
  [enc('123456789'), 0xcbf43926],
  [enc('The quick brown fox jumps over the lazy dog'), 0x414fa339],
  [new Uint8Array(32), 0x190a55ad],
  [new Uint8Array(32).fill(0xff), 0xff6cab0b],
];

async function loadRaw() {
  assert.ok(RAW, 'KOVA_CRC32_RAW_WASM is not set');
  const module = new WebAssembly.Module(readFileSync(RAW));
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  const e = new WebAssembly.Instance(module).exports;
  const crc32 = (bytes, prev = 0) => {
    e.kova_reset();
    const ptr = e.kova_alloc(bytes.length);
    assert.notEqual(ptr, 0, `kova_alloc(${bytes.length}) failed`);
    // Read memory.buffer after the allocation: growing it detaches the old one.
    new Uint8Array(e.memory.buffer, ptr, bytes.length).set(bytes);
    return e.kova_crc32(ptr, bytes.length, prev) >>> 0;
  };
  return { crc32, exports: e };
}

async function loadEm() {
  assert.ok(EM, 'KOVA_CRC32_EM_JS is not set');
  const factory = createRequire(import.meta.url)(EM);
  const m = await factory();
  // No >>> 0 here: the binding must hand back an unsigned value itself.
  return { crc32: (bytes, prev = 0) => m.crc32(bytes, prev) };
}

const builds = [['raw', loadRaw], ['emscripten', loadEm]];

for (const [name, load] of builds) {
  test(`${name}: check values, streaming, large input`, async (t) => {
    const { crc32 } = await load();

    await t.test('check values', () => {
      for (const [bytes, want] of CHECK_VALUES) assert.equal(crc32(bytes), want, new TextDecoder().decode(bytes));
    });

    await t.test('empty input keeps the running value', () => {
      for (const prev of [0, 1, 0xcbf43926, 0xffffffff]) assert.equal(crc32(new Uint8Array(0), prev), prev);
    });

    await t.test('pieces equal one shot at every split', () => {
      const data = noise(40, 7);
      const whole = crc32(data);
      assert.equal(whole, referenceCrc32(data));
      for (let split = 0; split <= data.length; split++) {
        assert.equal(crc32(data.subarray(split), crc32(data.subarray(0, split))), whole, `split ${split}`);
      }
    });

    // Larger than either module's initial memory, so both must grow.
    await t.test('large buffer matches the reference', () => {
      const data = noise(24 * 1024 * 1024 + 3, 12345);
      assert.equal(crc32(data), referenceCrc32(data));
    });
  });
}

test('raw: kova_alloc refuses a size it cannot provide', async () => {
  const { exports: e } = await loadRaw();
  e.kova_reset();
  assert.equal(e.kova_alloc(0xfffffff0), 0);
  assert.notEqual(e.kova_alloc(16), 0);
});
