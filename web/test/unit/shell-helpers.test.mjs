// Screen helpers without a page, the start language, saving names and Word files by content.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { esc, fileName, fmt } from '../../app/ui.js';
import { bootLanguage } from '../../app/lang-boot.js';
import { exportFormat, savedName } from '../../app/tab-actions.js';
import { ENCRYPTED_FILE, LOCK_FILE, TOO_LARGE, indexOfBytes, oleReadLimit, wordRoute } from '../../app/word-route.js';

test('esc, fileName and fmt without the translation runtime', () => {
  assert.equal(esc('<a href="x">&</a>'), '&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;');
  assert.equal(fileName('<img src=x onerror=1>.docx'), '<b data-i18n-ignore>&lt;img src=x onerror=1&gt;.docx</b>');
  assert.equal(fmt('{{0}}을(를) 열 수 없습니다.<small>{{1}}</small>', 'a'), 'a을(를) 열 수 없습니다.<small>{{1}}</small>');
  assert.equal(fmt('{{1}} / {{0}} / {{0}}', 'x', 'y'), 'y / x / x');
  assert.equal(fmt('{{0}}', '$&'), '$&', 'values are not replacement patterns');
});

test('the start language', () => {
  const offered = ['ko', 'en', 'ja'];
  for (const [args, want] of [
    [{ browser: ['ja-JP', 'en-US'] }, 'ja'],
    [{ browser: ['fr'] }, 'en'],
    [{ browser: ['fr-FR', 'ko-KR'] }, 'ko'],
    [{ query: 'ko', stored: 'en', browser: ['ja'] }, 'ko'],
    [{ stored: 'en', browser: ['ko'] }, 'en'],
    [{ query: 'de', stored: 'JA', browser: [] }, 'ja'],
    [{ browser: ['zh-CN'] }, 'en'],
    [{ browser: ['ja'], offered: ['ko', 'en'] }, 'en'],
    [{ browser: [] }, 'en'],
  ]) {
    assert.equal(bootLanguage({ offered, ...args }), want, JSON.stringify(args));
  }
});

test('saved names and export formats', () => {
  for (const [engine, name, saved, format] of [
    ['jtd', 'Letter.jtdc', 'Letter.jtd', 'jtd'],
    ['jtd', 'Memo.JTT', 'Memo.jtd', 'jtd'],
    ['jtd', 'plain', 'plain.jtd', 'jtd'],
    ['hwp', 'a.HWPX', 'a.HWPX', 'hwpx'],
    ['hwp', 'a.hwp', 'a.hwp', undefined],
    ['hwp', 'b.HML', 'b.HML', 'hml'],
    ['writer', 'b.jtdc', 'b.jtdc', undefined],
  ]) {
    assert.equal(savedName(engine, name), saved, `${engine} ${name}`);
    assert.equal(exportFormat(engine, name), format, `${engine} ${name}`);
  }
});

const OLE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const utf16 = (s) => [...s].flatMap((c) => [c.charCodeAt(0), 0]);
const bytes = (...parts) => new Uint8Array(parts.flat());

test('Word files are judged by content', async () => {
  const cases = [
    ['~$report.docx', bytes([0x50, 0x4b, 3, 4]), { action: 'refuse', reason: LOCK_FILE }],
    ['secret.docx', bytes(OLE, new Array(40).fill(0), utf16('EncryptedPackage'), [0, 0]), { action: 'refuse', reason: ENCRYPTED_FILE }],
    ['near.docx', bytes(OLE, utf16('EncryptedPackag'), [0x21, 0]), { action: 'convert' }],
    ['old.doc', bytes(OLE, [1, 2, 3]), { action: 'convert' }],
    ['ascii.doc', bytes(OLE, [...'EncryptedPackage'].map((c) => c.charCodeAt(0))), { action: 'convert' }],
  ];
  for (const [name, data, want] of cases) {
    assert.deepEqual(await wordRoute(new File([data], name)), want, name);
  }
  const zipDoc = await wordRoute(new File([bytes([0x50, 0x4b, 3, 4, 9])], 'Zipped.DOC', { type: 'application/msword' }));
  assert.equal(zipDoc.action, 'open');
  assert.equal(zipDoc.file.name, 'Zipped.docx');
  assert.equal(zipDoc.file.type, 'application/msword');
  assert.equal(zipDoc.file.size, 5);
  const plain = new File([bytes([0x50, 0x4b])], 'plain.docx');
  assert.equal((await wordRoute(plain)).file, plain);
});

test('an OLE file larger than the loading limit is refused before it is read whole', async () => {
  const big = new File([bytes(OLE, new Array(100).fill(0))], 'huge.doc');
  let read = false;
  const spy = {
    name: big.name,
    size: big.size,
    slice: (...a) => big.slice(...a),
    arrayBuffer: () => {
      read = true;
      return big.arrayBuffer();
    },
  };
  assert.deepEqual(await wordRoute(spy, { limit: 64 }), { action: 'refuse', reason: TOO_LARGE });
  assert.equal(read, false);
  assert.equal(oleReadLimit({ policies: { legacy: { file: 1000 } }, platformLimits: { file: 500 } }), 500);
  assert.equal(oleReadLimit({ policies: { legacy: { file: 1000 } } }), 1000);
  assert.equal(oleReadLimit(undefined), 128 * 1_048_576);
});

test('byte search finds a pattern at the edges and not past the end', () => {
  const n = Uint8Array.from([1, 2, 3]);
  assert.equal(indexOfBytes(Uint8Array.from([1, 2, 3]), n), 0);
  assert.equal(indexOfBytes(Uint8Array.from([9, 1, 2, 1, 2, 3]), n), 3);
  assert.equal(indexOfBytes(Uint8Array.from([9, 1, 2]), n), -1);
});
