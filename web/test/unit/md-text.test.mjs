// The Markdown editor's text files: encodings, line ends, the size limit and unedited saves.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MAX_TEXT_BYTES, MIXED_EOL, TOO_LARGE, UNKNOWN_ENCODING, detectEol, encodeText, readTextFile, unencodable } from '../../editors/md/text/encoding.js';
import { makeDocFile } from '../../editors/md/studio/doc.js';
import { extensionsUsed, flagsFor, frontMatter, headingsOf } from '../../editors/md/studio/markdown.js';

const bytes = (...parts) => Uint8Array.from(parts.flat());
const utf8 = (s) => [...new TextEncoder().encode(s)];

test('decoding picks the encoding by mark, strict UTF-8, then the script each legacy guess yields', () => {
  const cases = [
    ['UTF-8 without mark', bytes(utf8('# 제목\n')), 'UTF-8', false, '# 제목\n'],
    ['UTF-8 with mark', bytes([0xef, 0xbb, 0xbf], utf8('a\n')), 'UTF-8', true, 'a\n'],
    ['UTF-16 LE with mark', bytes([0xff, 0xfe, 0x41, 0x00, 0x00, 0xac]), 'UTF-16LE', true, 'A가'],
    ['UTF-16 BE with mark', bytes([0xfe, 0xff, 0x00, 0x41, 0xac, 0x00]), 'UTF-16BE', true, 'A가'],
    // Without its mark UTF-16 is not guessed: these bytes are valid UTF-8.
    ['UTF-16 LE without mark', bytes([0x41, 0x00, 0x42, 0x00]), 'UTF-8', false, 'A\0B\0'],
    ['EUC-KR', bytes([0xc7, 0xd1, 0xb1, 0xdb, 0x0a]), 'EUC-KR', false, '한글\n'],
    ['Shift_JIS', bytes([0x82, 0xa0, 0x82, 0xa2, 0x93, 0xfa, 0x96, 0x7b]), 'Shift_JIS', false, 'あい日本'],
    // Latin-1 text is also valid CP949 ("Gr廻e, 훣ger") but uses none of the common syllables.
    ['Latin-1 German', bytes(utf8('Gr'), [0xfc, 0xdf], utf8('e, '), [0xc4], utf8('rger')), 'windows-1252', false, 'Grüße, Ärger'],
    ['Latin-1 French', bytes(utf8('caf'), [0xe9], utf8(' r'), [0xe9], utf8('sum'), [0xe9]), 'windows-1252', false, 'café résumé'],
    ['Windows-1252 quotes', bytes([0x93], utf8('hi'), [0x94, 0x20, 0x80]), 'windows-1252', false, '\u201chi\u201d \u20ac'],
  ];
  for (const [what, input, encoding, bom, text] of cases) {
    const got = readTextFile(input);
    assert.deepEqual([got.encoding, got.bom, got.text, got.warnings], [encoding, bom, text, []], what);
  }
});

test('bytes no decoder takes open as UTF-8 with replacements, a warning, and save as UTF-8', () => {
  // Not UTF-8, EUC-KR or Shift_JIS, and a control character no Windows-1252 text holds.
  const input = bytes([0x61, 0x01, 0xff, 0xff, 0x62]);
  const got = readTextFile(input);
  assert.equal(got.encoding, 'UTF-8');
  assert.match(got.text, /^a\u0001\uFFFD+b$/);
  assert.deepEqual(got.warnings, [UNKNOWN_ENCODING]);
  const doc = makeDocFile();
  doc.open(input, 'x.md');
  assert.deepEqual([...doc.encode(doc.open(input, 'x.md').text)], utf8(got.text));
});

test('line ends: the majority rule, the mixed warning, and text held with LF', () => {
  const cases = [
    ['a\nb\n', 'LF', false],
    ['a\r\nb\r\n', 'CRLF', false],
    ['a\rb\r', 'CR', false],
    ['a\r\nb\r\nc\n', 'CRLF', true],
    ['a\r\nb\nc\n', 'LF', true], // CRLF not more frequent than LF
    ['a\rb\rc\r\n', 'CR', true],
    ['a\r\nb\rc\n', 'LF', true], // a tie of all three
    ['no end', 'LF', false],
  ];
  for (const [text, eol, mixed] of cases) {
    assert.deepEqual([detectEol(text).eol, detectEol(text).mixed], [eol, mixed], JSON.stringify(text));
    const read = readTextFile(new TextEncoder().encode(text));
    assert.equal(read.text.includes('\r'), false);
    assert.deepEqual(read.warnings, mixed ? [MIXED_EOL] : []);
  }
});

test('saving writes back the encoding, mark and line end; unedited files come back byte for byte', () => {
  const files = [
    bytes(utf8('# 제목\r\n\r\n본문\r\n')),
    bytes([0xef, 0xbb, 0xbf], utf8('a\nb\n')),
    bytes([0xff, 0xfe], [...new Uint8Array(new Uint16Array([0x41, 0x0d, 0x0a, 0xac00]).buffer)]),
    bytes([0xfe, 0xff, 0x00, 0x41, 0x00, 0x0d, 0xac, 0x00]),
    bytes([0xc7, 0xd1, 0xb1, 0xdb, 0x0d, 0x0a, 0xb9, 0xae, 0xc0, 0xe5]),
    // Shift_JIS with a character that has two codes (NEC row 87 and IBM row FA): re-encoding alone
    // could not know which one the file used.
    bytes([0x82, 0xa0, 0x0a, 0x87, 0x90, 0x0a, 0xed, 0x40]),
  ];
  for (const input of files) {
    const doc = makeDocFile();
    const { text } = doc.open(input, 'f.md');
    assert.deepEqual([...doc.encode(text)], [...input], `${doc.encoding} unedited`);
    // An edit keeps encoding, mark and line end.
    const edited = `${text}x`;
    const again = readTextFile(doc.encode(edited));
    assert.deepEqual([again.encoding, again.bom, again.text], [doc.encoding, doc.bom, edited], `${doc.encoding} edited`);
    if (doc.eol !== 'LF' && text.includes('\n')) assert.equal(detectEol(new TextDecoder(again.encoding === 'Shift_JIS' ? 'shift_jis' : again.encoding === 'EUC-KR' ? 'euc-kr' : again.encoding.toLowerCase()).decode(doc.encode(edited))).eol, doc.eol);
  }
});

test('a mixed file is saved with its majority line end even when unedited', () => {
  const doc = makeDocFile();
  const { text } = doc.open(new TextEncoder().encode('a\r\nb\r\nc\n'), 'm.md');
  assert.equal(new TextDecoder().decode(doc.encode(text)), 'a\r\nb\r\nc\r\n');
});

test('characters a legacy encoding cannot hold are listed once each and refused', () => {
  assert.deepEqual(unencodable('한글 😀 ★ 😀', 'EUC-KR'), ['😀']);
  assert.deepEqual(unencodable('あ한', 'Shift_JIS'), ['한']);
  assert.throws(
    () => encodeText('가😀', { encoding: 'EUC-KR' }),
    (err) => err.code === 'unencodable' && err.characters.join('') === '😀' && err.message === 'EUC-KR 로 쓸 수 없는 글자가 있습니다: 😀',
  );
  const doc = makeDocFile();
  doc.open(bytes([0xc7, 0xd1]), 'k.md');
  doc.useUtf8();
  assert.deepEqual([...doc.encode('한😀')], utf8('한😀'));
});

test('the 64 MiB edge: exactly 64 MiB opens, one byte more is refused', () => {
  const edge = new Uint8Array(MAX_TEXT_BYTES).fill(0x61);
  assert.equal(readTextFile(edge).text.length, MAX_TEXT_BYTES);
  assert.throws(() => readTextFile(new Uint8Array(MAX_TEXT_BYTES + 1)), { message: TOO_LARGE });
});

test('revisions: a save is acknowledged only for the current revision', () => {
  const doc = makeDocFile();
  doc.open(new TextEncoder().encode('a'), 'a.md');
  const before = doc.revision;
  doc.edited();
  assert.equal(doc.dirty, true);
  assert.equal(doc.markSaved(before), false);
  assert.equal(doc.dirty, true);
  assert.equal(doc.markSaved(doc.revision), true);
  assert.equal(doc.dirty, false);
  doc.edited();
  assert.equal(doc.markSaved(), true);
});

test('outline, front matter and syntax detection skip code and read the switches', () => {
  const text = '---\ntitle: "보고서"\nmarp: true\n---\n# 하나\n```\n# not a heading\n```\n## 둘 ##\n$x^2$\n- [x] done\n';
  assert.deepEqual(headingsOf(text), [{ level: 1, text: '하나', line: 5 }, { level: 2, text: '둘', line: 9 }]);
  assert.deepEqual(frontMatter(text).data, { title: '보고서', marp: true });
  assert.deepEqual(extensionsUsed(text), ['math', 'tasks', 'frontMatter']);
  assert.equal(flagsFor('rec').slides, false);
  assert.equal(flagsFor('rec', { slides: true, bogus: true }).slides, true);
  assert.equal(flagsFor('commonmark').math, false);
});
