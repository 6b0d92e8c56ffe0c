import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { MemoryStorage, PrefixedStorage } from '../../kit/runtime/storage.js';

describe('MemoryStorage', () => {
  test('keeps text values in insertion order and answers null when absent', () => {
    const s = new MemoryStorage();
    s.setItem('b', 1);
    s.setItem(2, { toString: () => 'obj' });
    assert.equal(s.getItem('b'), '1');
    assert.equal(s.getItem('2'), 'obj');
    assert.deepEqual([s.length, s.key(0), s.key(1), s.key(2), s.getItem('none')], [2, 'b', '2', null, null]);
    s.removeItem('b');
    assert.equal(s.key(0), '2');
    s.clear();
    assert.equal(s.length, 0);
  });
});

describe('PrefixedStorage', () => {
  test('writes prefixed keys and sees only its own', () => {
    const backend = new MemoryStorage();
    backend.setItem('other', 'x');
    const s = new PrefixedStorage(backend, 'p:');
    s.setItem('k', 1);
    assert.equal(backend.getItem('p:k'), '1');
    assert.deepEqual([s.length, s.key(0), s.key(1), s.getItem('k'), s.getItem('other')], [1, 'k', null, '1', null]);
    s.clear();
    assert.deepEqual([backend.length, backend.key(0)], [1, 'other']);
  });

  test('an empty prefix shares the whole store', () => {
    const backend = new MemoryStorage();
    backend.setItem('a', 'x');
    const s = new PrefixedStorage(backend, '');
    assert.deepEqual([s.length, s.getItem('a')], [1, 'x']);
  });
});
