// The presentation editor's checks of a font list before it writes embedded fonts: limits on
// faces and bytes, family names, supported faces and doubles, each with its own message.
import assert from 'node:assert/strict';
import test from 'node:test';
import { checkFontFaces } from '../../editors/slides/package/document.js';

const face = (family, weight = 400, style = 'normal', size = 16) => ({ family, weight, style, data: new Uint8Array(size) });

test('a font list to embed is refused before anything is written when it breaks a limit', () => {
  const MiB = 1024 * 1024;
  const many = Array.from({ length: 65 }, (_, i) => face(`F${i}`));
  const cases = [
    ['65 faces', many, '포함할 글꼴 면은 최대 64개입니다.'],
    ['more than 64 MiB together', [face('A', 400, 'normal', 40 * MiB), face('B', 400, 'normal', 25 * MiB)], '포함할 글꼴 합계가 64 MiB를 넘습니다.'],
    ['an empty family', [face('')], '포함할 글꼴 목록이 잘못되었습니다.'],
    ['a family of 201 characters', [face('x'.repeat(201))], '포함할 글꼴 목록이 잘못되었습니다.'],
    ['a control character in the family', [face('Bad\nName')], '포함할 글꼴 목록이 잘못되었습니다.'],
    ['the same face twice', [face('Noto Sans'), face(' noto sans ')], '포함할 글꼴 목록이 잘못되었습니다.'],
    ['a semi-bold face', [face('A', 600)], '지원하지 않는 글꼴 면입니다.'],
    ['an oblique face', [face('A', 400, 'oblique')], '지원하지 않는 글꼴 면입니다.'],
    ['a face without bytes', [{ family: 'A', weight: 400, style: 'normal' }], '포함할 글꼴 목록이 잘못되었습니다.'],
  ];
  for (const [what, list, message] of cases) {
    assert.throws(() => checkFontFaces(list), { message }, what);
  }
});

test('the four faces of a family, 64 faces and exactly 64 MiB are accepted', () => {
  const MiB = 1024 * 1024;
  checkFontFaces([face('A'), face('A', 700), face('A', 400, 'italic'), face('A', 700, 'italic')]);
  checkFontFaces(Array.from({ length: 64 }, (_, i) => face(`F${i}`)));
  checkFontFaces([face('A', 400, 'normal', 32 * MiB), face('B', 400, 'normal', 32 * MiB)]);
  checkFontFaces([face('x'.repeat(200))]);
});

test('embedded-font parts give back their font file: plain and XOR-masked EOT, bare TTF; compressed or damaged ones nothing', async () => {
  const { readFileSync } = await import('node:fs');
  const { eot } = await import('../../kit/fonts/eot.js');
  const { unwrapEmbedded } = await import('../../editors/slides/host/fonts.js');
  const ttf = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'));
  const wrapped = eot({ bytes: ttf });
  const same = (a, b) => a !== null && Buffer.from(a).equals(Buffer.from(b));
  assert.ok(same(unwrapEmbedded(wrapped), ttf), 'plain EOT');
  assert.ok(same(unwrapEmbedded(ttf), ttf), 'bare TTF');

  const masked = wrapped.slice();
  const dv = new DataView(masked.buffer);
  dv.setUint32(12, 0x10000000, true);
  for (let i = masked.length - ttf.length; i < masked.length; i++) masked[i] ^= 0x50;
  assert.ok(same(unwrapEmbedded(masked), ttf), 'XOR-masked EOT');

  const edit = (fn) => {
    const b = wrapped.slice();
    fn(new DataView(b.buffer), b);
    return b;
  };
  const cases = [
    ['compressed', edit((v) => v.setUint32(12, 0x4, true))],
    ['size beyond the file', edit((v) => v.setUint32(4, wrapped.length, true))],
    ['total not the file length', edit((v) => v.setUint32(0, wrapped.length + 1, true))],
    ['no magic number', edit((v) => v.setUint16(34, 0, true))],
    ['not a font inside', edit((v, b) => b.fill(0, b.length - ttf.length, b.length - ttf.length + 4))],
    ['too short', new Uint8Array(10)],
  ];
  for (const [what, bytes] of cases) assert.equal(unwrapEmbedded(bytes), null, what);
});
