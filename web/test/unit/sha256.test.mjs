import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { test } from 'node:test';
import { sha256Bytes, sha256Hex } from '../../kit/runtime/sha256.js';

const hex = (b) => Buffer.from(b).toString('hex');

test('our SHA-256 agrees with the platform at every padding boundary', () => {
  for (const n of [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000]) {
    const data = Buffer.alloc(n, 0).map((_, i) => (i * 31 + 7) & 255);
    assert.equal(hex(sha256Bytes(data)), createHash('sha256').update(data).digest('hex'), `${n} bytes`);
  }
});

test('the hex digest is the same with and without Web Crypto', async () => {
  const text = '[1,3,null,null,0] 한글';
  const want = createHash('sha256').update(text, 'utf8').digest('hex');
  assert.equal(await sha256Hex(text), want);
  assert.equal(await sha256Hex(text, null), want);
  assert.equal(await sha256Hex(text, { digest: () => Promise.reject(new Error('insecure context')) }), want);
});
