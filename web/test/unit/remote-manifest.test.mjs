import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, test } from 'node:test';
import { remoteManifest } from '../../build/lib/remote-manifest.mjs';

const sha256 = (b) => createHash('sha256').update(b).digest('hex');
const build = '90211331e7';
const tree = new Map([
  ['index.html', Buffer.from('<p>home</p>')],
  [`v/${build}/editors/pdf/ocr/core/engine.wasm`, Buffer.from([0, 0x61, 0x73, 0x6d, 1])],
  [`v/${build}/editors/pdf/ocr/lang/kor.traineddata`, Buffer.from('kor data')],
  [`v/${build}/editors/pdf/welcome.pdf`, Buffer.from('%PDF-1.7')],
  [`v/${build}/editors/pdf/pdf.embed.js`, Buffer.from('export {}')],
  ['v/72f2c8a142/editors/pdf/welcome.pdf', Buffer.from('another layer')],
]);
const parse = (bytes) => JSON.parse(bytes.toString('utf8'));

describe('remote manifest', () => {
  test('no remote files: site, build and an empty table', () => {
    assert.deepEqual(parse(remoteManifest({ files: tree, build })), { site: 'https://suite.veltrima.com', build, files: {} });
  });

  test('folders and single files of the editors layer, sorted, with length and SHA-256', () => {
    const m = parse(
      remoteManifest({ files: tree, build, site: 'https://kova.example', remote: ['editors/pdf/welcome.pdf', 'editors/pdf/ocr/'] }),
    );
    assert.equal(m.site, 'https://kova.example');
    assert.deepEqual(Object.keys(m.files), [
      'editors/pdf/ocr/core/engine.wasm',
      'editors/pdf/ocr/lang/kor.traineddata',
      'editors/pdf/welcome.pdf',
    ]);
    const wasm = tree.get(`v/${build}/editors/pdf/ocr/core/engine.wasm`);
    assert.deepEqual(m.files['editors/pdf/ocr/core/engine.wasm'], { size: wasm.length, sha256: sha256(wasm) });
    for (const entry of Object.values(m.files)) assert.match(entry.sha256, /^[0-9a-f]{64}$/);
  });

  test('refuses what the program could not use', () => {
    const cases = [
      ['a line that matches nothing', { remote: ['editors/pdf/missing.pdf'] }, /matches editors\/pdf\/missing\.pdf/],
      ['a folder line without its slash', { remote: ['editors/pdf/ocr'] }, /matches editors\/pdf\/ocr/],
      ['a plain http site', { site: 'http://kova.example' }, /https origin/],
      ['a site with a trailing slash', { site: 'https://kova.example/' }, /https origin/],
      ['a site with a path', { site: 'https://kova.example/web' }, /https origin/],
      ['no build name', { build: undefined }, /build name/],
    ];
    for (const [what, opts, error] of cases) {
      assert.throws(() => remoteManifest({ files: tree, build, ...opts }), error, what);
    }
  });
});
