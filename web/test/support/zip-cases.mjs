// The ZIP pre-check cases, run the same way in Node and in Chromium: each opens a headless
// session of `kind` that agrees to every question, and runs prepareZip.
//   want.error: the refusal; otherwise want.parts (retained names), want.counts, want.damaged,
//   want.asks ("metric:level" of each question), checked when present.
import { makeZip, overlappingZip } from './zip.mjs';

const sheet = (cells) => `<worksheet><sheetData><row>${'<c r="A1"><v>1</v></c>'.repeat(cells)}</row></sheetData></worksheet>`;
const utf16le = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
const utf16be = (text) => Buffer.from(text, 'utf16le').swap16();
const binary = (n) => Buffer.alloc(n, 7);

const ok = (name) => ({ name, data: '<x/>' });
const unsafe = (names) => makeZip(names.map(ok));

export function zipCases() {
  const xlsx = makeZip([
    { name: '[Content_Types].xml', data: '<Types/>' },
    { name: 'xl/', data: '', method: 0 },
    { name: 'xl/worksheets/sheet1.xml', data: sheet(2) },
    { name: 'xl/worksheets/sheet2.xml', data: '<x:worksheet xmlns:x="u"><x:sheetData><x:c/></x:sheetData></x:worksheet>' },
    { name: 'xl/styles.xml', data: '<styleSheet><c/><c/></styleSheet>' },
    { name: 'xl/worksheets/sheet3.xml', data: utf16le(sheet(1)) },
    { name: 'xl/worksheets/sheet4.xml', data: utf16be(sheet(1)), method: 0 },
  ]);
  const docxBody =
    '<?xml version="1.0"?><w:document><w:body><w:p><w:pPr/></w:p><w:p/><!-- <w:p/> <!DOCTYPE x> --><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>' +
    '<w:t><![CDATA[<w:p/> <!ENTITY y "z">]]></w:t><w:pict/></w:body></w:document>';
  const valid = makeZip([ok('a.xml')]);
  const cases = [
    {
      name: 'an XLSX: every part kept, cells of worksheets only, any prefix, UTF-16 either way',
      kind: 'xlsx',
      bytes: xlsx,
      want: {
        parts: ['[Content_Types].xml', 'xl/', 'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml', 'xl/styles.xml', 'xl/worksheets/sheet3.xml', 'xl/worksheets/sheet4.xml'],
        counts: { cells: 5, blocks: 0, slides: 0 },
        asks: [],
      },
    },
    {
      name: 'a DOCX: blocks outside comments and CDATA, nothing kept unless named',
      kind: 'docx',
      bytes: makeZip([{ name: 'word/document.xml', data: docxBody }, { name: 'word/styles.xml', data: '<w:styles/>' }]),
      retainParts: ['word/styles.xml'],
      want: { parts: ['word/styles.xml'], counts: { cells: 0, blocks: 4, slides: 0 }, damaged: null },
    },
    {
      name: 'a PPTX: slides of the presentation part',
      kind: 'pptx',
      bytes: makeZip([
        { name: 'ppt/presentation.xml', data: '<p:presentation><p:sldIdLst><p:sldId id="1"/><p:sldId id="2"/></p:sldIdLst></p:presentation>' },
        { name: 'ppt/slides/slide1.xml', data: '<p:sld><p:sldId/></p:sld>' },
      ]),
      want: { counts: { cells: 0, blocks: 0, slides: 2 } },
    },
    { name: 'a truncated file', kind: 'xlsx', bytes: valid.subarray(0, 21), want: { error: 'ZIP 파일이 잘렸습니다.' } },
    {
      name: 'no end record (last byte cut)',
      kind: 'xlsx',
      bytes: valid.subarray(0, valid.length - 1),
      want: { error: 'ZIP 중앙 디렉터리를 찾지 못했습니다. 암호화 또는 손상된 문서인지 확인해 주세요.' },
    },
    ...[
      ['ZIP64 entry count', (e) => ({ ...e, count: 0xffff, diskCount: 0xffff })],
      ['ZIP64 directory offset', (e) => ({ ...e, dirStart: 0xffffffff })],
      ['a split archive', (e) => ({ ...e, disk: 1 })],
      ['entries on this disk differ from the total', (e) => ({ ...e, diskCount: e.count + 1 })],
    ].map(([what, end]) => ({
      name: what,
      kind: 'xlsx',
      bytes: makeZip([ok('a.xml')], { end }),
      want: { error: 'ZIP64 또는 분할·손상된 ZIP은 지원하지 않습니다.' },
    })),
    ...[['../a.xml'], ['a//b.xml'], ['a\\b.xml'], ['/a.xml'], ['c:a.xml'], ['./a.xml'], ['a/\u0001.xml'], ['a.xml', 'a.xml'], ['A.xml', 'a.xml'], ['']].map(
      (names) => ({
        name: `unsafe or duplicate names ${JSON.stringify(names)}`,
        kind: 'xlsx',
        bytes: unsafe(names),
        want: { error: '안전하지 않거나 중복된 ZIP 경로입니다.' },
      }),
    ),
    // A DOCX is otherwise opened as damaged; these names it refuses, so a save cannot write them back.
    ...[['word/document.xml', '../evil.xml'], ['word/document.xml', 'word/../../x.xml'], ['word/document.xml', 'Word/Document.xml']].map((names) => ({
      name: `a DOCX with unsafe or duplicate names ${JSON.stringify(names)}`,
      kind: 'docx',
      bytes: unsafe(names),
      want: { error: '안전하지 않거나 중복된 ZIP 경로입니다.' },
    })),
    {
      name: 'an encrypted entry',
      kind: 'xlsx',
      bytes: makeZip([{ ...ok('a.xml'), flags: 1 }]),
      want: { error: '암호화 또는 미지원 ZIP 압축 방식입니다.' },
    },
    {
      name: 'an unknown compression method',
      kind: 'xlsx',
      bytes: makeZip([{ ...ok('a.xml'), method: 12, packedData: 'xx' }]),
      want: { error: '암호화 또는 미지원 ZIP 압축 방식입니다.' },
    },
    {
      name: 'a local header that names another entry',
      kind: 'xlsx',
      bytes: makeZip([{ ...ok('a.xml'), local: { name: 'b.xml' } }]),
      want: { error: 'ZIP 데이터 범위 또는 헤더 불일치' },
    },
    {
      name: 'a central record that points beside its local header',
      kind: 'xlsx',
      bytes: makeZip([ok('a.xml')], { central: (r) => ({ ...r, offset: r.offset + 1 }) }),
      want: { error: 'ZIP 로컬 헤더 오류' },
    },
    {
      name: 'data running into the directory',
      kind: 'xlsx',
      bytes: makeZip([ok('a.xml')], { central: (r) => ({ ...r, packed: r.packed + 1 }) }),
      want: { error: 'ZIP 데이터 범위 또는 헤더 불일치' },
    },
    {
      name: 'entries whose data overlap',
      kind: 'docx',
      bytes: overlappingZip(),
      want: { damaged: 'ZIP 데이터 범위 또는 헤더 불일치', parts: [] },
    },
    {
      name: 'a directory that holds more than its count',
      kind: 'xlsx',
      bytes: makeZip([ok('a.xml'), ok('b.xml')], { end: (e) => ({ ...e, count: 1, diskCount: 1 }) }),
      want: { error: 'ZIP 디렉터리 크기가 일치하지 않습니다.' },
    },
    {
      name: 'a count beyond the directory',
      kind: 'xlsx',
      bytes: makeZip([ok('a.xml')], { end: (e) => ({ ...e, count: 2, diskCount: 2 }) }),
      want: { error: '손상된 ZIP 디렉터리입니다.' },
    },
    {
      name: 'a stored entry with unequal sizes',
      kind: 'xlsx',
      bytes: makeZip([{ ...ok('a.xml'), method: 0, size: 5 }]),
      want: { error: 'ZIP 항목 크기가 일치하지 않습니다.' },
    },
    {
      name: 'inflating one byte over the declared size',
      kind: 'xlsx',
      bytes: makeZip([{ name: 'a.xml', data: '<x>1234567</x>', size: 13 }]),
      want: { error: '압축 해제 크기가 선언값을 초과했습니다.' },
    },
    {
      name: 'inflating short of the declared size',
      kind: 'xlsx',
      bytes: makeZip([{ name: 'a.xml', data: '<x>1234567</x>', size: 15 }]),
      want: { error: '압축 해제 크기가 일치하지 않습니다.' },
    },
    {
      name: 'a declared size deflate cannot reach is refused before any question',
      kind: 'xlsx',
      bytes: makeZip([{ name: 'a.xml', data: '<x/>', size: 100 * 1_048_576 }]),
      want: { error: '압축 해제 크기가 일치하지 않습니다.', asks: [] },
    },
    {
      name: 'a broken deflate stream',
      kind: 'xlsx',
      bytes: makeZip([{ ...ok('a.xml'), packedData: Buffer.from([0xff, 0xff, 0xff]) }]),
      want: { error: 'ZIP 항목의 압축 데이터가 손상되었습니다.' },
    },
    { name: 'a bad CRC', kind: 'xlsx', bytes: makeZip([{ ...ok('a.xml'), crc: 1234 }]), want: { error: 'ZIP CRC32 검사 실패: a.xml' } },
    ...[
      ['a DTD in the prolog', 'a.xml', '<?xml version="1.0"?>\n<!DOCTYPE x [<!ENTITY a "b">]><x>&a;</x>'],
      ['a DTD in any case', 'a.xml', '<!doctype x><x/>'],
      ['an entity declaration alone', 'a.xml', '<x/><!Entity a "b">'],
      ['a DTD in a relationship part', '_rels/.rels', '<!DOCTYPE r><Relationships/>'],
    ].map(([what, name, data]) => ({
      name: what,
      kind: 'xlsx',
      bytes: makeZip([{ name, data }]),
      want: { error: 'DTD/ENTITY가 포함된 XML은 열지 않습니다.' },
    })),
    {
      name: 'a DTD inside a comment or CDATA is text',
      kind: 'xlsx',
      bytes: makeZip([{ name: 'a.xml', data: '<!-- <!DOCTYPE x> --><x><![CDATA[<!ENTITY a "b">]]></x>' }]),
      want: { parts: ['a.xml'] },
    },
    {
      name: 'a large picture nobody keeps is left for the engine',
      kind: 'docx',
      bytes: makeZip([{ name: 'word/media/a.bin', data: binary(262_145), crc: 1 }, ok('word/document.xml')]),
      want: { damaged: null, parts: [] },
    },
    {
      name: 'the same picture is checked when it is kept',
      kind: 'docx',
      bytes: makeZip([{ name: 'word/media/a.bin', data: binary(262_145), crc: 1 }, ok('word/document.xml')]),
      retainParts: true,
      want: { damaged: 'ZIP CRC32 검사 실패: word/media/a.bin', parts: [], counts: { cells: 0, blocks: 0, slides: 0 } },
    },
    {
      name: 'a damaged XLSX fails',
      kind: 'xlsx',
      bytes: makeZip([{ name: 'xl/media/a.bin', data: binary(262_145), crc: 1 }]),
      want: { error: 'ZIP CRC32 검사 실패: xl/media/a.bin' },
    },
    {
      name: 'consent for the entry count and the cells, each once',
      kind: 'xlsx',
      bytes: makeZip([
        { name: 'xl/worksheets/sheet1.xml', data: sheet(40_001) },
        ...Array.from({ length: 3_000 }, (_, i) => ({ name: `e/${i}`, data: '', method: 0 })),
      ]),
      want: { counts: { cells: 40_001, blocks: 0, slides: 0 }, asks: ['entries:large', 'cells:large'] },
    },
  ];
  return cases;
}

/** What a test compares of a prepareZip result (the same in the page). */
export function summarize(result) {
  return { parts: [...result.parts.keys()], counts: result.counts, damaged: result.damaged ?? null, records: result.records.length };
}

/** Compares an outcome ({error, asks} or {summary, asks}) with a case's `want`. */
export function mismatch(want, got) {
  if (want.asks !== undefined && JSON.stringify(got.asks) !== JSON.stringify(want.asks)) {
    return `asks: want ${JSON.stringify(want.asks)}, got ${JSON.stringify(got.asks)}`;
  }
  if (want.error !== undefined) return got.error === want.error ? null : `want error ${want.error}, got ${JSON.stringify(got)}`;
  if (got.error !== undefined) return `unexpected error ${got.error}`;
  for (const key of ['parts', 'counts', 'damaged']) {
    if (want[key] !== undefined && JSON.stringify(got.summary[key]) !== JSON.stringify(want[key])) {
      return `${key}: want ${JSON.stringify(want[key])}, got ${JSON.stringify(got.summary[key])}`;
    }
  }
  return null;
}
