// The shared stored-ZIP writer and the bounded ZIP reader.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { deflateRawSync } from 'node:zlib';
import { zip } from '../../kit/formats/package.js';
import { crc32 } from '../../kit/zip/crc32.js';
import { readZip } from '../../kit/zip/read.js';
import { storedZip } from '../../kit/zip/stored.js';

const run = promisify(execFile);
const enc = new TextEncoder();

/** A ZIP built by hand: entries {name, data, method (0 or 8), size (declared)}. */
function handZip(entries) {
  const chunks = [];
  const central = [];
  let offset = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const packed = e.method === 8 ? deflateRawSync(e.data) : Buffer.from(e.data);
    const size = e.size ?? e.data.length;
    const crc = e.crc ?? crc32(e.data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(e.method, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(name.length, 26);
    const c = Buffer.alloc(46);
    c.writeUInt32LE(0x02014b50, 0);
    c.writeUInt16LE(20, 4);
    c.writeUInt16LE(20, 6);
    c.writeUInt16LE(e.method, 10);
    c.writeUInt32LE(crc, 16);
    c.writeUInt32LE(packed.length, 20);
    c.writeUInt32LE(size, 24);
    c.writeUInt16LE(name.length, 28);
    c.writeUInt32LE(offset, 42);
    central.push(c, name);
    chunks.push(local, name, packed);
    offset += 30 + name.length + packed.length;
  }
  const dir = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...chunks, dir, end]));
}

test('stored entries carry version 20, UTF-8 names, time 0, the given date and CRC-32 in both headers', () => {
  const data = enc.encode('hello');
  for (const date of [0, 33]) {
    const bytes = Buffer.from(storedZip([['한/a.txt', data]], { date }));
    const nameLength = Buffer.byteLength('한/a.txt');
    assert.equal(bytes.readUInt32LE(0), 0x04034b50);
    assert.deepEqual([bytes.readUInt16LE(4), bytes.readUInt16LE(6), bytes.readUInt16LE(8), bytes.readUInt16LE(10), bytes.readUInt16LE(12)], [20, 0x0800, 0, 0, date]);
    assert.equal(bytes.readUInt32LE(14), 0x3610a686); // CRC-32 of "hello"
    assert.deepEqual([bytes.readUInt32LE(18), bytes.readUInt32LE(22), bytes.readUInt16LE(28)], [5, 5, 0]);
    const dir = 30 + nameLength + 5;
    assert.equal(bytes.readUInt32LE(dir), 0x02014b50);
    assert.deepEqual([bytes.readUInt16LE(dir + 4), bytes.readUInt16LE(dir + 6), bytes.readUInt16LE(dir + 8), bytes.readUInt16LE(dir + 14)], [20, 20, 0x0800, date]);
    assert.equal(bytes.readUInt32LE(dir + 42), 0);
    const end = bytes.length - 22;
    assert.deepEqual([bytes.readUInt32LE(end), bytes.readUInt16LE(end + 8), bytes.readUInt32LE(end + 12), bytes.readUInt32LE(end + 16)], [0x06054b50, 1, 46 + nameLength, dir]);
  }
});

test('the format adapters write parts in map order dated 1980-01-01, and unzip accepts both variants', async (t) => {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'kova-zip-'));
  t.after(() => rm(dir, { recursive: true, force: true }));
  const adapters = zip(new Map([['mimetype', 'x'], ['b/c.xml', '<a/>'], ['a.bin', new Uint8Array([1, 2, 3])]]));
  const images = storedZip([['page-1-001.png', new Uint8Array(10)], ['page-2-002.png', new Uint8Array(3)]]);
  await writeFile(path.join(dir, 'a.zip'), adapters);
  await writeFile(path.join(dir, 'b.zip'), images);
  const listed = await run('unzip', ['-Z1', path.join(dir, 'a.zip')]);
  assert.deepEqual(listed.stdout.trim().split('\n'), ['mimetype', 'b/c.xml', 'a.bin']);
  const verbose = await run('unzip', ['-l', path.join(dir, 'a.zip')]);
  assert.match(verbose.stdout, /1980-01-01 00:00/);
  for (const f of ['a.zip', 'b.zip']) await run('unzip', ['-tq', path.join(dir, f)]);
});

test('part names and sizes ZIP cannot hold are refused', () => {
  for (const name of ['', '../a', 'a/../b', '/abs', 'a\\b', 'x'.repeat(65_536)]) {
    assert.throws(() => zip(new Map([[name, 'x']])), /^Error: Invalid ZIP part$/, JSON.stringify(name.slice(0, 10)));
  }
  assert.throws(() => storedZip(Array.from({ length: 65_536 }, (_, i) => [`${i}`, new Uint8Array(0)])), /ZIP32 limit exceeded/);
  const tooLarge = () => new Error('too large');
  assert.throws(() => storedZip([['a', new Uint8Array(6)], ['b', new Uint8Array(5)]], { maxContent: 10, tooLarge }), /too large/);
});

test('the reader returns stored and deflated parts and refuses hostile archives', async () => {
  const text = enc.encode('<w:document>'.repeat(50));
  const parts = await readZip(handZip([{ name: 'a.xml', data: text, method: 8 }, { name: 'b.bin', data: enc.encode('bb'), method: 0 }]));
  assert.deepEqual([...parts.keys()], ['a.xml', 'b.bin']);
  assert.deepEqual(parts.get('a.xml'), text);
  const own = await readZip(storedZip([['x', enc.encode('y')]]));
  assert.equal(new TextDecoder().decode(own.get('x')), 'y');

  const cases = [
    [[{ name: '../evil', data: text, method: 0 }], /Unsafe/],
    [[{ name: 'a//b', data: text, method: 0 }], /Unsafe/],
    [[{ name: 'a', data: text, method: 0 }, { name: 'a', data: text, method: 0 }], /duplicate/],
    [[{ name: 'a', data: text, method: 0, crc: 1 }], /CRC-32 mismatch: a/],
    [[{ name: 'a', data: text, method: 8, size: text.length - 1 }], /beyond its declared size/],
    [[{ name: 'a', data: text, method: 8, size: text.length + 1 }], /size mismatch/],
  ];
  for (const [entries, message] of cases) await assert.rejects(readZip(handZip(entries)), message);
  await assert.rejects(readZip(new Uint8Array(30)), /central directory not found/);
  await assert.rejects(readZip(new Uint8Array(5)), /truncated/);
});
