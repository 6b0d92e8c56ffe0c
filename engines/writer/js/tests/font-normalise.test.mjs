import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fontHasChar, normaliseFontForRender } from '../font-normalise.js';
import { sfnt } from './helpers.mjs';

// cmap with a Windows format-12 subtable (language 7) mapping U+AC00..U+AC02 and a format-4
// subtable mapping 'A'..'C'.
function cmapTable(language = 7) {
  const f12 = new DataView(new ArrayBuffer(28));
  f12.setUint16(0, 12);
  f12.setUint32(4, 28);
  f12.setUint32(8, language);
  f12.setUint32(12, 1);
  f12.setUint32(16, 0xac00);
  f12.setUint32(20, 0xac02);
  f12.setUint32(24, 5);
  const segs = 2;
  const f4 = new DataView(new ArrayBuffer(16 + segs * 8));
  f4.setUint16(0, 4);
  f4.setUint16(2, 16 + segs * 8);
  f4.setUint16(6, segs * 2);
  f4.setUint16(14, 0x43);
  f4.setUint16(16, 0xffff);
  f4.setUint16(20, 0x41);
  f4.setUint16(22, 0xffff);
  f4.setInt16(24, 1 - 0x41);
  f4.setInt16(26, 1);
  const header = new DataView(new ArrayBuffer(4 + 2 * 8));
  header.setUint16(2, 2);
  header.setUint16(4, 3);
  header.setUint16(6, 10);
  header.setUint32(8, 20);
  header.setUint16(12, 3);
  header.setUint16(14, 1);
  header.setUint32(16, 20 + 28);
  const out = new Uint8Array(20 + 28 + f4.byteLength);
  out.set(new Uint8Array(header.buffer), 0);
  out.set(new Uint8Array(f12.buffer), 20);
  out.set(new Uint8Array(f4.buffer), 48);
  return out;
}

function sum(bytes, offset = 0, length = bytes.length) {
  let s = 0;
  for (let i = 0; i < length; i += 4) {
    let w = 0;
    for (let k = 0; k < 4; k++) w = w * 256 + (i + k < length ? bytes[offset + i + k] : 0);
    s = (s + w) % 0x100000000;
  }
  return s;
}

test('format-12 languages become 0 and both checksums are fixed', () => {
  const font = sfnt({ cmap: cmapTable(), head: new Uint8Array(54) });
  const copy = normaliseFontForRender(font);
  assert.notEqual(copy.buffer, font.buffer);
  const v = new DataView(copy.buffer);
  const cmapAt = v.getUint32(12 + 8);
  assert.equal(v.getUint32(cmapAt + 20 + 8), 0);
  assert.equal(new DataView(font.buffer).getUint32(cmapAt + 20 + 8), 7, 'the source stays as it was');
  assert.equal(v.getUint32(12 + 4), sum(copy, cmapAt, v.getUint32(12 + 12)));
  assert.equal(sum(copy), 0xB1B0AFBA);
});

test('tables outside the file leave the copy unchanged', () => {
  const broken = [
    (v) => v.setUint32(12 + 12, 0xffff),                            // cmap length past the end
    (v) => v.setUint32(12 + 16 + 8, 0xfffff0),                      // head offset past the end
    (v) => v.setUint32(v.getUint32(12 + 8) + 8, 0xfffff),           // subtable offset past the end
    (v) => v.setUint16(4, 300),                                     // too many tables
  ];
  for (const breakIt of broken) {
    const font = sfnt({ cmap: cmapTable(), head: new Uint8Array(54) });
    breakIt(new DataView(font.buffer));
    assert.deepEqual(normaliseFontForRender(font), font);
  }
  const noHead = sfnt({ cmap: cmapTable() });
  assert.deepEqual(normaliseFontForRender(noHead), noHead);
});

test('glyph lookup through format 12 and format 4', () => {
  const font = sfnt({ cmap: cmapTable(), head: new Uint8Array(54) });
  assert.equal(fontHasChar(font, 0xac01), true);
  assert.equal(fontHasChar(font, 0xac05), false);
  assert.equal(fontHasChar(new Uint8Array(20), 0x41), null);
});
