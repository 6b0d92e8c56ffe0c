// The presentation package layer: ZIP scanning with its error codes, the two-layer package
// (unedited export gives the input back; an edited one keeps untouched entries' compressed
// bytes), part-name safety and the snapshot history.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';
import { ZipCore, zipScan, snapValue, pointInRect, scanMessage } from '../../editors/slides/package/core.js';
import { ZipPackage, safePartName } from '../../editors/slides/package/zip-package.js';
import { History } from '../../editors/slides/package/history.js';
import { resolveTarget, relativeTarget } from '../../editors/slides/package/xml.js';
import { KOVA_WASM_BASE64 } from '../../editors/slides/package/core-wasm.js';
import { pptx, zip, PNG } from './slides-fixture.mjs';

// The JavaScript core by default; the engine build runs these tests again on its module.
const core = process.env.KOVA_SLIDES_CORE_WASM ? await ZipCore.load(readFileSync(process.env.KOVA_SLIDES_CORE_WASM)) : ZipCore.create();
const text = (s) => new TextEncoder().encode(s);

/** Central-directory entries of bytes as {name, method, crc, packed, data}. */
function entries(bytes) {
  const r = zipScan(bytes, 1000);
  assert.ok(r.code >= 0, `scan ${r.code}`);
  return r.records.map(([nameAt, nameLen, dataAt, packed, size, crc, method]) => ({
    name: new TextDecoder().decode(bytes.subarray(nameAt, nameAt + nameLen)), method, crc, packed, size, data: bytes.subarray(dataAt, dataAt + packed),
  }));
}

test('unedited export is the input, byte for byte, also with descriptors, extra fields and comments', async () => {
  const cases = [
    pptx(),
    pptx({ comment: 'made elsewhere', entryOptions: { 'ppt/presentation.xml': { descriptor: true }, '_rels/.rels': { extra: new Uint8Array([0xca, 0xfe, 2, 0, 1, 2]) } } }),
    pptx({ images: { rIdImg: PNG }, entryOptions: { 'ppt/media/image1.png': { method: 0 } } }),
  ];
  for (const bytes of cases) {
    const pkg = new ZipPackage(core, bytes);
    await pkg.load();
    assert.ok(pkg.text('ppt/presentation.xml').includes('sldIdLst'));
    assert.deepEqual(pkg.export(), bytes);
    assert.notEqual(pkg.export().buffer, bytes.buffer, 'a copy');
  }
});

test('an edited export keeps untouched entries compressed as they came; the edited part is stored', async () => {
  const bytes = pptx({ images: { rIdImg: PNG } });
  const pkg = new ZipPackage(core, bytes);
  await pkg.load();
  const slide = pkg.text('ppt/slides/slide1.xml').replace('첫 슬라이드', '바뀐 제목');
  pkg.set('ppt/slides/slide1.xml', slide);
  pkg.set('ppt/kovaCopy1.xml', '<x/>');
  pkg.remove('docProps/none.xml');
  const out = pkg.export();
  const before = new Map(entries(bytes).map((e) => [e.name, e]));
  const after = entries(out);
  assert.deepEqual(after.map((e) => e.name), [...before.keys(), 'ppt/kovaCopy1.xml']);
  for (const e of after) {
    if (e.name === 'ppt/slides/slide1.xml' || e.name === 'ppt/kovaCopy1.xml') {
      assert.equal(e.method, 0);
      continue;
    }
    const old = before.get(e.name);
    assert.equal(e.method, old.method, e.name);
    assert.equal(e.crc, old.crc, e.name);
    assert.deepEqual(e.data, old.data, e.name);
  }
  const again = new ZipPackage(core, out);
  await again.load();
  assert.equal(again.text('ppt/slides/slide1.xml'), slide);
  assert.ok(!again.has('docProps/none.xml'));
});

test('zip_scan codes for damaged archives', () => {
  const good = zip([{ name: 'a.txt', data: 'hello hello hello', method: 0 }, { name: 'b.txt', data: 'world' }]);
  const mutate = (fn) => {
    const b = good.slice();
    fn(b, new DataView(b.buffer));
    return b;
  };
  const endAt = good.length - 22;
  const dirAt = new DataView(good.buffer).getUint32(endAt + 16, true);
  const cases = [
    ['too short', good.subarray(0, 21), -1],
    ['comment not reaching the end', mutate((b, v) => v.setUint16(endAt + 20, 5, true)), -1],
    ['split archive', mutate((b, v) => v.setUint16(endAt + 4, 1, true)), -2],
    ['zip64 marker', mutate((b, v) => v.setUint16(endAt + 10, 0xffff, true) || v.setUint16(endAt + 8, 0xffff, true)), -3],
    ['encrypted', mutate((b, v) => v.setUint16(dirAt + 8, 1, true)), -6],
    ['unknown method', mutate((b, v) => v.setUint16(dirAt + 10, 12, true)), -7],
    ['stored sizes differ', mutate((b, v) => v.setUint32(dirAt + 24, 3, true)), -8],
    ['local name differs', mutate((b) => { b[30] = 0x7a; }), -8],
    ['data runs into the directory', mutate((b, v) => { v.setUint32(dirAt + 20, dirAt, true); v.setUint32(dirAt + 24, dirAt, true); }), -8],
    ['directory signature', mutate((b, v) => v.setUint32(dirAt, 0x12345678, true)), -5],
  ];
  for (const [label, bytes, code] of cases) assert.equal(zipScan(bytes, 100).code, code, label);
  assert.equal(zipScan(good, 1).code, -4, 'more entries than allowed');
  assert.equal(zipScan(zip([]), 10).code, 0, 'an empty archive has no entries');
  assert.equal(scanMessage(-5), 'ZIP 중앙 디렉터리가 손상되었습니다.');
  assert.equal(scanMessage(-99), 'ZIP 오류 (-99)');
  assert.throws(() => core.scan(good.subarray(0, 10)), /ZIP\/PPTX 파일이 아니거나 파일이 잘렸습니다/);
});

test('opening refuses unsafe and duplicate names, OLE files and damaged parts before reading them', async () => {
  for (const name of ['a/../b', '/x', 'C:x', 'a//b', 'a\u0001b', 'a\\b', './a']) {
    assert.equal(safePartName(name), false, name);
    assert.throws(() => new ZipPackage(core, zip([{ name, data: 'x' }])), new RegExp(`안전하지 않은 ZIP 경로`), name);
  }
  assert.throws(() => new ZipPackage(core, zip([{ name: 'a', data: 'x' }, { name: 'a', data: 'y' }])), /중복된 ZIP 경로: a/);
  const ole = new Uint8Array(64);
  ole.set([0xd0, 0xcf, 0x11, 0xe0]);
  assert.throws(() => new ZipPackage(core, ole), /암호화된 PPTX 또는 구형 PPT 파일입니다/);
  assert.throws(() => new ZipPackage(core, 'bytes'), TypeError);
  const bad = zip([{ name: 'a.xml', data: 'some text that deflates', method: 0 }]);
  bad[30 + 5] ^= 0xff; // flip a data byte: the CRC no longer matches
  const pkg = new ZipPackage(core, bad);
  assert.throws(() => pkg.get('a.xml'), /CRC32 불일치: a.xml/);
  assert.throws(() => pkg.get('none.xml'), /필수 파트 없음: none.xml/);
  assert.throws(() => pkg.set('../x', 'y'), /잘못된 파트 이름/);
  assert.throws(() => pkg.set('x', 5), /파트 값은 문자열 또는 Uint8Array여야 합니다/);
  pkg.remove('a.xml');
  assert.throws(() => pkg.get('a.xml'), /파트 없음: a.xml/);
});

test('inflation is bounded by the declared size and reports damage', async () => {
  const packed = zip([{ name: 'a', data: 'x'.repeat(1000) }]);
  const [rec] = zipScan(packed, 10).records;
  const data = packed.subarray(rec[2], rec[2] + rec[3]);
  assert.equal((await core.inflate(data, 1000)).length, 1000);
  await assert.rejects(core.inflate(data, 999), /손상된 DEFLATE 데이터 \(-12\)/);
  await assert.rejects(core.inflate(data, 1001), /ZIP에 선언된 원본 크기와 실제 크기가 다릅니다/);
  await assert.rejects(core.inflate(new Uint8Array([0xff, 0xff, 0xff]), 10), /손상된 DEFLATE 데이터/);
  await assert.rejects(core.inflate(data, -1), /압축 해제 크기 한도 초과/);
  assert.equal(core.crc32(new Uint8Array(0)), 0);
  assert.equal(core.crc32(text('123456789')), 0xcbf43926);
});

test('snapping and hit tests', () => {
  assert.equal(snapValue(12, 8), 16);
  assert.equal(snapValue(-12, 8), -16);
  assert.equal(snapValue(11.9, 8), 8);
  assert.equal(core.snap(5, 0.001), 5, 'grid below 0.01 leaves the value');
  assert.equal(core.snap(Infinity, 8), Infinity);
  assert.equal(pointInRect(10, 10, 0, 0, 10, 10), 1, 'edges count');
  assert.equal(pointInRect(10.01, 10, 0, 0, 10, 10), 0);
});

test('relationship targets resolve inside the package only', () => {
  assert.equal(resolveTarget('ppt/slides/slide1.xml', '../media/a%20b.png#x'), 'ppt/media/a b.png');
  assert.equal(resolveTarget('ppt/slides/slide1.xml', '/ppt/x.xml'), 'ppt/x.xml');
  assert.equal(resolveTarget('', 'ppt/presentation.xml'), 'ppt/presentation.xml');
  assert.throws(() => resolveTarget('ppt/a.xml', '../../x'), /패키지 밖을 가리키는 관계/);
  assert.throws(() => resolveTarget('ppt/a.xml', 'http://x/y'), /허용되지 않는 내부 관계 경로/);
  assert.throws(() => resolveTarget('ppt/a.xml', 'a\\b'), /허용되지 않는 내부 관계 경로/);
  assert.throws(() => resolveTarget('ppt/a.xml', '%E0%A4%A'), /잘못된 관계 URI/);
  assert.throws(() => resolveTarget('ppt/a.xml', '..'), /빈 관계 경로/);
  assert.equal(relativeTarget('ppt/presentation.xml', 'ppt/slides/slide2.xml'), 'slides/slide2.xml');
  assert.equal(relativeTarget('ppt/slides/slide2.xml', 'ppt/slideLayouts/slideLayout1.xml'), '../slideLayouts/slideLayout1.xml');
});

test('history: undo and redo restore overlay snapshots; failed steps roll back; big steps are dropped', async () => {
  const pkg = new ZipPackage(core, pptx());
  await pkg.load();
  const reloads = [];
  const doc = { pkg, reload: (changed) => reloads.push(changed) };
  const drops = [];
  const h = new History(doc, { maxBytes: 1000, onDrop: (n, went) => drops.push([n, went]) });
  assert.equal(h.dirty(), false);
  h.run('one', () => pkg.set('a.xml', 'A'));
  h.run('two', () => pkg.set('a.xml', 'B'));
  assert.equal(h.dirty(), true);
  assert.throws(() => h.run('bad', () => {
    pkg.set('a.xml', 'C');
    throw new Error('boom');
  }), /boom/);
  assert.equal(pkg.text('a.xml'), 'B', 'rolled back');
  assert.equal(h.undoStack.length, 2);
  assert.ok(h.undo());
  assert.equal(pkg.text('a.xml'), 'A');
  assert.deepEqual(h.lastChanged(), ['a.xml']);
  assert.ok(h.redo());
  assert.equal(pkg.text('a.xml'), 'B');
  h.markSaved();
  assert.equal(h.dirty(), false);
  h.undo();
  assert.equal(h.dirty(), true);
  h.undo();
  assert.equal(h.undo(), false);
  assert.equal(pkg.overlay.size, 0);
  assert.deepEqual(pkg.export(), pkg.buffer, 'back to the opening bytes');
  // A step holding more than the byte budget goes at once, and the caller is told.
  h.run('big', () => pkg.set('big.bin', new Uint8Array(800)));
  h.run('bigger', () => pkg.set('big.bin', new Uint8Array(900)));
  assert.equal(drops.length, 0, 'the current arrays belong to the document and do not count');
  h.run('biggest', () => pkg.set('big.bin', new Uint8Array(950)));
  assert.equal(drops.at(-1)[1], false, 'older steps went, the new one stayed');
  assert.equal(h.undoStack.at(-1).label, 'biggest');
  assert.ok(h.retainedBytes() <= 1000);
  h.run('huge', () => pkg.set('big.bin', new Uint8Array(5000)));
  // Replacing the huge part leaves 5000 bytes that only this step would hold: it goes at once.
  h.run('shrink', () => pkg.set('big.bin', 'small'));
  assert.equal(drops.at(-1)[1], true);
  assert.equal(h.undoStack.length, 0);
  assert.equal(pkg.text('big.bin'), 'small', 'the change itself stands');
});

test('saved file names lose the characters file systems refuse and take the package extension', async () => {
  const { safeFileName } = await import('../../editors/slides/host/editor.js');
  const cases = [
    ['a<b>:c"d/e\\f|g?h*i\u0001.pptx', 'pptx', 'a_b__c_d_e_f_g_h_i_.pptx'],
    ['   ', 'potx', '프레젠테이션.potx'],
    ['발표.show', 'pptx', '발표.pptx'],
    ['보고서', 'ppsx', '보고서.ppsx'],
  ];
  for (const [name, ext, want] of cases) assert.equal(safeFileName(name, ext), want, name);
});

test('the core module the editor carries gives the same answers as the JavaScript core', async () => {
  const wasm = await ZipCore.load(KOVA_WASM_BASE64);
  const js = ZipCore.create();
  assert.equal(wasm.scratchBase, 263_392);
  assert.equal(wasm.version, 65_536);
  const archives = [
    pptx({ images: { rIdImg: PNG }, comment: 'c', entryOptions: { 'ppt/presentation.xml': { descriptor: true }, '_rels/.rels': { extra: new Uint8Array([1, 0, 2, 0, 7, 7]) } } }),
    zip([]),
    new Uint8Array(10),
  ];
  const good = archives[0];
  const endAt = good.length - 22 - 1;
  for (let i = 0; i < 64; i++) {
    // Single-byte damage all over the directory and end record, and a few cuts.
    const b = good.slice();
    const at = endAt - 200 + ((i * 37) % 222);
    b[at] ^= 0x5a;
    archives.push(b, good.subarray(0, good.length - i * 3 - 1));
  }
  for (const bytes of archives) {
    const answer = (c) => {
      try {
        return c.scan(bytes, 100);
      } catch (e) {
        return e.code;
      }
    };
    assert.deepEqual(answer(wasm), answer(js));
  }
  const pkg = new ZipPackage(wasm, good);
  assert.ok(pkg.text('ppt/presentation.xml').includes('sldIdLst'), 'parts inflate on first read');
  assert.equal(pkg.get('ppt/media/image1.png').length, PNG.length);
  for (const sample of [new Uint8Array(0), text('123456789'), PNG, good]) assert.equal(wasm.crc32(sample), js.crc32(sample));
  for (const [v, g] of [[12, 8], [-12, 8], [4, 8], [-4, 8], [11.9, 8], [5, 0.001], [1e9, 8], [7.5, 2.5]]) assert.equal(wasm.snap(v, g), js.snap(v, g), `${v} ${g}`);
  assert.equal(wasm.pointInRect(10, 10, 0, 0, 10, 10), 1);
  assert.equal(wasm.pointInRect(10.01, 10, 0, 0, 10, 10), 0);
  const packed = zip([{ name: 'a', data: 'x'.repeat(70_000) }]);
  const [rec] = js.scan(packed);
  const data = packed.subarray(rec[2], rec[2] + rec[3]);
  assert.equal(wasm.inflateSync(data, 70_000).length, 70_000);
  assert.throws(() => wasm.inflateSync(data, 69_999), /손상된 DEFLATE 데이터 \(-12\)/);
  assert.throws(() => wasm.inflateSync(data.subarray(0, 20), 70_000), /손상된 DEFLATE 데이터 \(-10\)/);
  assert.throws(() => wasm.inflateSync(new Uint8Array([0xff, 0xff]), 10), /손상된 DEFLATE 데이터 \(-1[01]\)/);
  // A match of length 3 at distance 1 as the stream's first symbol reaches before the output.
  assert.throws(() => wasm.inflateSync(new Uint8Array([0x03, 0x02, 0x00, 0x00]), 10), /손상된 DEFLATE 데이터 \(-13\)/);
  assert.throws(() => wasm.reserve(385 * 1024 * 1024), /WASM 작업 메모리 한도 초과/);
  // A large part grows the module's memory as needed.
  const big = zip([{ name: 'big', data: new Uint8Array(3 * 1024 * 1024).fill(65) }]);
  const [bigRec] = wasm.scan(big);
  assert.equal(wasm.inflateSync(big.subarray(bigRec[2], bigRec[2] + bigRec[3]), bigRec[4]).length, 3 * 1024 * 1024);
});
