// Font inspection for session fonts and for embedding, the embedding plan and the EOT wrapper,
// on fonts generated for the test.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { inspectForEmbedding } from '../../kit/fonts/embed-inspect.js';
import { eot } from '../../kit/fonts/eot.js';
import { inspectFont } from '../../kit/fonts/inspect.js';
import { planEmbedding, requests, writerRequests } from '../../kit/fonts/plan.js';
import { makeTestFonts } from '../fonts/fonts.mjs';
import { removeTree } from '../support/tree.mjs';

let made;
let F;
before(async () => {
  made = await makeTestFonts();
  F = made.fonts;
});
after(() => made && removeTree(made.dir));

/** A copy of a font with bytes changed by `edit(DataView)`. */
function patched(buf, edit) {
  const copy = buf.slice(0);
  edit(new DataView(copy));
  return copy;
}
function tableOffset(buf, tag) {
  const v = new DataView(buf);
  for (let i = 0; i < v.getUint16(4); i++) {
    const at = 12 + i * 16;
    if (String.fromCharCode(...new Uint8Array(buf, at, 4)) === tag) return { entry: at, offset: v.getUint32(at + 8) };
  }
  throw new Error(`no ${tag}`);
}

describe('session font names', () => {
  test('family, style, weight and aliases', () => {
    const cases = [
      ['plain', { family: 'Kova Test Sans', styleName: 'Regular', weight: '400', style: 'normal', postscriptName: 'KovaTestSans-Regular', fullName: 'Kova Test Sans Regular', stretch: '100%' }],
      ['bold', { family: 'Kova Test Sans', styleName: 'Bold', weight: '700' }],
      // A named, non-elidable optical size: listed under its legacy family, legacy aliases only.
      ['optical', { family: 'Kova Optic Display', opticalFamily: 'Kova Optic Display', familyAliases: ['Kova Optic Display'], styleName: 'Display' }],
      ['optical-elidable', { family: 'Kova Optic', opticalFamily: null, familyAliases: ['Kova Optic Text', 'Kova Optic'] }],
    ];
    for (const [name, want] of cases) {
      const got = inspectFont(F[name]);
      for (const [k, v] of Object.entries(want)) assert.deepEqual(got[k], v, `${name}.${k}`);
    }
  });

  test('files that are not fonts, or damaged ones, are refused with their reason', () => {
    const name = () => tableOffset(F.plain, 'name');
    const cases = [
      [new ArrayBuffer(8), '글꼴 파일은 32 MB 이하의 TTF·OTF 파일을 선택하세요.'],
      [patched(F.plain, (v) => v.setUint32(0, 0x12345678)), '지원하는 TTF·OTF 글꼴 파일이 아닙니다.'],
      [patched(F.plain, (v) => v.setUint16(4, 4000)), '글꼴 파일의 정보가 손상되었습니다.'],
      [patched(F.plain, (v) => v.setUint32(name().entry + 12, 0x100000)), '글꼴 파일의 정보가 손상되었습니다.'],
      [patched(F.plain, (v) => v.setUint32(name().entry, 0x6e616d66 /* namf */)), '글꼴 이름을 읽을 수 없습니다.'],
      [patched(F.plain, (v) => v.setUint16(name().offset + 2, 3000)), '글꼴 이름 정보가 손상되었습니다.'],
    ];
    for (const [bytes, message] of cases) assert.throws(() => inspectFont(bytes), { message });
  });
});

describe('embedding checks', () => {
  test('the embedding permission, variable and bitmap-only fonts', () => {
    const cases = [
      ['plain', null],
      ['fstype8', null],
      ['fstype2', '이 글꼴은 문서에 포함할 수 없습니다.'],
      ['bitmap', '이 글꼴은 문서에 포함할 수 없습니다.'],
      ['fstype4', '미리보기·인쇄만 허용된 글꼴은 편집용 파일에 새로 포함하지 않습니다.'],
      ['variable', '가변 글꼴은 고정 굵기의 TTF·OTF 파일을 추가해 주세요.'],
    ];
    for (const [name, message] of cases) {
      if (message) assert.throws(() => inspectForEmbedding(F[name]), { message }, name);
      else assert.equal(inspectForEmbedding(F[name]).fsType, name === 'fstype8' ? 8 : 0);
    }
  });

  test('names, variant and glyph coverage through format 4 and format 12 maps', () => {
    const plain = inspectForEmbedding(F.plain);
    assert.equal(plain.family, 'Kova Test Sans');
    assert.deepEqual(plain.aliases, ['Kova Test Sans']);
    assert.deepEqual([plain.weight, plain.style], [400, 'normal']);
    assert.equal(inspectForEmbedding(F.bold).weight, 700);
    const opt = inspectForEmbedding(F.optical);
    assert.equal(opt.family, 'Kova Optic');
    assert.deepEqual(opt.aliases.sort(), ['Kova Optic', 'Kova Optic Display']);
    const latin = inspectForEmbedding(F.latin);
    const has = (info, ch) => info.hasGlyph(ch.codePointAt(0));
    assert.deepEqual(['A', '가', '글', '\u{20000}', '中', '\u{20001}'].map((c) => has(plain, c)), [true, true, true, true, false, false]);
    assert.deepEqual(['A', 'z', '가'].map((c) => has(latin, c)), [true, true, false]);
  });

  test('damaged directories are refused', () => {
    const second = 12 + 16;
    const cases = [
      [patched(F.plain, (v) => v.setUint16(4, 0)), '글꼴 정보 한도를 초과했습니다.'],
      [patched(F.plain, (v) => v.setUint16(4, 300)), '글꼴 정보 한도를 초과했습니다.'],
      [patched(F.plain, (v) => v.setUint32(second, v.getUint32(12))), '글꼴 표가 손상되었습니다.'],
      [patched(F.plain, (v) => v.setUint32(second + 8, 4)), '글꼴 표가 손상되었습니다.'],
      [patched(F.plain, (v) => v.setUint32(second + 12, 0x7fffffff)), '글꼴 파일의 정보가 손상되었습니다.'],
      [patched(F.plain, (v) => v.setUint32(tableOffset(F.plain, 'head').offset + 12, 0)), '글꼴의 내장 권한을 확인할 수 없습니다.'],
      [patched(F.plain, (v) => v.setUint32(0, 0x504b0304)), 'TTF·OTF 글꼴만 파일에 포함할 수 있습니다.'],
    ];
    for (const [bytes, message] of cases) assert.throws(() => inspectForEmbedding(bytes), { message });
  });
});

describe('the embedding plan', () => {
  const source = (name, extra = {}) => ({ family: inspectFont(F[name]).family, bytes: F[name], ...extra });
  const hangul = { family: 'Kova Test Sans', weight: '400', style: 'normal', characters: 'Hi 한글' };

  test('a face with a file that covers its characters is included', async () => {
    const { fonts, report } = await planEmbedding([hangul], { sources: [source('plain')] });
    assert.deepEqual(report.included, [{ family: 'Kova Test Sans', weight: '400', style: 'normal', bytes: F.plain.byteLength }]);
    assert.equal(report.bytes, F.plain.byteLength);
    assert.equal(fonts[0].bytes.byteLength, F.plain.byteLength);
    assert.deepEqual(report.issues, []);
  });

  test('Hangul with a Latin-only file fails with the missing characters, or reports them when partial', async () => {
    const used = [{ ...hangul, family: 'Kova Latin Only' }];
    const options = { sources: [source('latin')] };
    await assert.rejects(planEmbedding(used, options), (err) => {
      assert.equal(err.code, 'FONT_EMBEDDING_INCOMPLETE');
      assert.equal(
        err.message,
        '포함할 수 없는 글꼴: Kova Latin Only (일반): 사용한 글자 중 일부가 이 글꼴 파일에 없습니다: 한글\n' +
          '파일 > 옵션에서 PC 글꼴을 읽거나 글꼴 파일을 추가해 주세요. 글꼴 포함 옵션을 끄면 기존 방식으로 저장합니다.',
      );
      assert.equal(err.report.issues.length, 1);
      return true;
    });
    const { fonts, report } = await planEmbedding(used, { ...options, allowPartial: true });
    assert.deepEqual(fonts, []);
    assert.match(report.issues[0].reason, /한글$/);
  });

  test('reasons: wrong variant, refused permission, nothing readable', async () => {
    const bold = { ...hangul, weight: '700', style: 'italic', characters: 'A' };
    const cases = [
      [[bold], [{ family: 'Kova Test Sans', bytes: F.plain }], 'Kova Test Sans (굵게·기울임): 요청한 굵기·기울임에 맞는 글꼴 파일이 필요합니다.'],
      [[{ ...hangul, family: 'Kova Type 2', characters: 'A' }], [source('fstype2')], 'Kova Type 2 (일반): 이 글꼴은 문서에 포함할 수 없습니다.'],
      [[{ ...hangul, family: 'Nowhere', characters: 'A' }], [], 'Nowhere (일반): 이 창에서 글꼴 파일을 읽을 수 없습니다.'],
    ];
    for (const [used, sources, line] of cases) {
      await assert.rejects(planEmbedding(used, { sources }), (err) => err.message.split('\n')[0] === `포함할 수 없는 글꼴: ${line}`);
    }
  });

  test('an editable, complete font already in the document is retained without reading files', async () => {
    const existing = [
      { family: 'kova test sans', weight: '400', style: 'normal', editable: true, subsetted: false },
      { family: 'Kova Test Sans', weight: '700', style: 'normal', editable: true, subsetted: true },
    ];
    let asked = 0;
    const local = async () => {
      asked++;
      return [];
    };
    const { report } = await planEmbedding([hangul], { existing }, local);
    assert.deepEqual(report.retained, [{ family: 'Kova Test Sans', weight: '400', style: 'normal' }]);
    assert.equal(asked, 0);
    await assert.rejects(planEmbedding([{ ...hangul, weight: '700' }], { existing }, local), { code: 'FONT_EMBEDDING_INCOMPLETE' });
    assert.equal(asked, 1);
  });
});

test('the EOT header', () => {
  const out = eot(F.plain);
  const v = new DataView(out.buffer);
  assert.equal(v.getUint32(0, true), out.byteLength);
  assert.equal(v.getUint32(4, true), F.plain.byteLength);
  assert.equal(v.getUint32(8, true), 0x00020001);
  assert.equal(v.getUint32(12, true), 0);
  assert.deepEqual([...out.subarray(16, 26)], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  assert.deepEqual([out[26], out[27], v.getUint32(28, true), v.getUint16(32, true)], [1, 0, 400, 0]);
  assert.equal(v.getUint16(34, true), 0x504c);
  assert.equal(v.getUint32(36, true), 0x80000003);
  assert.equal(v.getUint32(52, true), 0x00080001);
  // the names, each sized, padded after the first three, then padding and an empty root string
  const strings = [];
  let at = 82;
  for (let i = 0; i < 4; i++) {
    const size = v.getUint16(at, true);
    strings.push(new TextDecoder('utf-16le').decode(out.subarray(at + 2, at + 2 + size)));
    at += 2 + size + (i < 3 ? 2 : 0);
  }
  assert.deepEqual(strings, ['Kova Test Sans', 'Regular', 'Version 1.000', 'Kova Test Sans Regular']);
  assert.deepEqual([v.getUint16(at, true), v.getUint16(at + 2, true)], [0, 0]);
  assert.deepEqual(out.subarray(at + 4), new Uint8Array(F.plain));
});

describe('embedding requests', () => {
  test('characters per face, without spaces, zero-width marks or variation selectors', () => {
    const set = requests();
    set.add('Kova Test Sans', 400, 'normal', 'a b\u200b\ufe0fa');
    set.add('kova test sans', '400', undefined, '가\n');
    set.add('Kova Test Sans', 'bold', 'oblique', 'x');
    assert.deepEqual(set.list(), [
      { family: 'Kova Test Sans', weight: '400', style: 'normal', characters: 'ab가' },
      { family: 'Kova Test Sans', weight: '700', style: 'italic', characters: 'x' },
    ]);
    for (let i = 0; i < 62; i++) set.add(`F${i}`, 400, 'normal', 'a');
    assert.throws(() => set.add('one too many', 400, 'normal', 'a'), { message: '포함할 글꼴 면은 최대 64개입니다.' });
  });

  test('word-processor runs ask East Asian text of the East Asian font and the rest of the Latin font', () => {
    const para = (runs) => ({ id: 'p', type: 'paragraph', runs });
    const model = {
      blocks: [
        para([{ text: 'Hello 한국 漢字', marks: { font: 'Latin Face', fontEA: 'EA Face', bold: true } }, { type: 'image' }]),
        { type: 'table', rows: [{ cells: [{ blocks: [para([{ text: '표', marks: { fontEA: 'Arial', italic: true } }])] }] }] },
        para([{ text: 'x가', marks: {} }, { text: '나', marks: { fontEA: 'Times New Roman' } }]),
      ],
    };
    assert.deepEqual(writerRequests(model, { latin: 'Theme Latin', eastAsia: 'Theme EA' }), [
      { family: 'Latin Face', weight: '700', style: 'normal', characters: 'Helo' },
      { family: 'EA Face', weight: '700', style: 'normal', characters: '한국漢字' },
      { family: 'Batang', weight: '400', style: 'italic', characters: '표' },
      { family: 'Theme Latin', weight: '400', style: 'normal', characters: 'x' },
      { family: 'Theme EA', weight: '400', style: 'normal', characters: '가' },
      { family: 'Batang', weight: '400', style: 'normal', characters: '나' },
    ]);
  });
});
