// Page image export: sizes, names, ranges, the PNG cache and the image ZIP limit.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makePngCache } from '../../kit/page-images/cache.js';
import { zipImages } from '../../kit/page-images/exporter.js';
import { dimensions, filename, parseRange } from '../../kit/page-images/limits.js';

const TOO_LARGE = /이미지가 너무 큽니다/;

test('output sizes follow scale and width limits and refuse images that are too large', () => {
  const cases = [
    [[794, 1123, {}], [794, 1123]],
    [[794, 1123, { scale: 2 }], [1588, 2246]],
    [[1000, 500, { scale: 0.1 }], [100, 50]],
    [[1000, 500, { scale: 4, maxWidth: 800 }], [800, 400]],
    [[100.2, 50.1, { scale: 1 }], [101, 51]],
    [[5000, 7000, { scale: 4 }], TOO_LARGE],
    [[16_385, 10, {}], TOO_LARGE],
    [[8000, 4001, {}], TOO_LARGE],
    [[0.001, 10, {}], null],
    [[10, 10, { scale: 0.09 }], /배율은 0.1~4 사이여야 합니다/],
    [[10, 10, { scale: Number.NaN }], /배율은/],
    [[10, 10, { scale: '2' }], /배율은/],
    [[10, 10, { maxWidth: 0 }], /잘못된 이미지 너비입니다/],
    [[10, 10, { maxWidth: 16_385 }], /잘못된 이미지 너비입니다/],
  ];
  for (const [[w, h, options], want] of cases) {
    if (Array.isArray(want)) assert.deepEqual(dimensions(w, h, options), want);
    else if (want) assert.throws(() => dimensions(w, h, options), want, `${w}x${h} ${JSON.stringify(options)}`);
    else assert.deepEqual(dimensions(w, h, options), [1, 10]);
  }
});

test('file names are safe, bounded and numbered from 1', () => {
  assert.equal(filename('page-1', 0, 'png'), 'page-1-001.png');
  assert.equal(filename('a<b>:c"d/e\\f|g?h*i\u0001', 11, 'svg'), 'a_b__c_d_e_f_g_h_i_-012.svg');
  assert.equal(filename('x'.repeat(200), 999, 'png'), `${'x'.repeat(120)}-1000.png`);
});

test('dialog ranges: empty means all, duplicates dropped, bad spans refused', () => {
  assert.deepEqual(parseRange('', 3), [0, 1, 2]);
  assert.deepEqual(parseRange('3, 1-2,2', 5), [2, 0, 1]);
  for (const bad of ['a', '1-', '1,,2', '-3']) assert.throws(() => parseRange(bad, 5), /범위 예: 1,3-5/, bad);
  for (const bad of ['0', '4-2', '6', '1-501']) assert.throws(() => parseRange(bad, 1000 + (bad === '6' ? -995 : 0)), /잘못된 페이지 범위입니다/, bad);
});

test('the PNG cache keeps the newest within its budget and moves hits to the front', () => {
  const blob = (n) => ({ size: n });
  const cache = makePngCache(100);
  cache.set('a', blob(30)); // cost 32
  cache.set('b', blob(30));
  assert.equal(cache.get('a').size, 30);
  cache.set('c', blob(30)); // 96 in all
  cache.set('d', blob(10)); // over budget: "b" is the oldest now
  assert.equal(cache.get('b'), null);
  assert.ok(cache.get('a') && cache.get('c') && cache.get('d'));
  cache.set('huge', blob(99)); // more than the budget alone: not kept, nothing evicted for it
  assert.equal(cache.get('huge'), null);
  assert.equal(cache.size, 3);
  cache.clear();
  assert.equal(cache.used, 0);
});

test('image ZIPs refuse more than 256 MiB of content before reading the rest', async () => {
  let read = 0;
  const big = { size: 200 * 1024 * 1024, arrayBuffer: async () => (read++, new ArrayBuffer(1)) };
  await assert.rejects(zipImages([{ name: 'a', blob: big }, { name: 'b', blob: big }]), /ZIP은 최대 256 MiB입니다/);
  assert.equal(read, 1);
  const zip = await zipImages([{ name: 'page-1-001.png', blob: new Blob(['x']) }]);
  assert.equal(zip.type, 'application/zip');
});
