// The format table: extension counts, the picker filters and the unsupported-format list, and
// agreement with the cross-product opening router's table.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ACCEPT, EXT, FAMILIES, FORMATS_TEXT, JTD_EXTS, RAILS, acceptFor, extensionOf } from '../../app/formats.js';
import { ENGINES, RAIL_ENGINE, engineFor } from '../../app/engines.js';
import { FORMATS as ROUTER_FORMATS } from '../../kit/opening/formats.js';

test('extension counts per rail and in all', () => {
  const perRail = {};
  for (const [ext, engine] of Object.entries(EXT)) {
    const rail = ENGINES[engine].rail;
    perRail[rail] = (perRail[rail] ?? 0) + 1;
    assert.equal(ext, ext.toLowerCase());
  }
  assert.deepEqual(perRail, { writer: 24, spread: 12, present: 13, pdf: 1 });
  assert.equal(Object.keys(EXT).length, 50);
  assert.equal(FAMILIES.length, 14);
  assert.deepEqual(RAILS.map((r) => r.id), ['writer', 'spread', 'present', 'pdf']);
});

test('the exact ACCEPT and FORMATS_TEXT strings', () => {
  assert.equal(
    ACCEPT,
    '.hwp,.hwpx,.docx,.dotx,.docm,.dotm,.doc,.dot,.md,.markdown,.mdown,.mkd,.mkdn,.mdwn,.mdtxt,.mdtext,.mdx,' +
      '.odt,.ott,.txt,.rtf,.html,.htm,.hml,.cell,.xlsx,.xlsm,.xlsb,.xltx,.xltm,.xls,.xlt,.csv,.tsv,.ods,.ots,.show,.pptx,.pptm,' +
      '.ppsx,.ppsm,.potx,.potm,.ppt,.pps,.pot,.odp,.otp,.thmx,.pdf',
  );
  assert.equal(FORMATS_TEXT, 'HWP·HWPX·DOCX·DOC·MD · XLSX·XLS·CSV·ODS · PPTX·PPT·ODP · PDF');
});

test('acceptFor a rail, an engine and an unknown key', () => {
  const count = (s) => s.split(',').length;
  const present = '.show,.pptx,.pptm,.ppsx,.ppsm,.potx,.potm,.ppt,.pps,.pot,.odp,.otp,.thmx';
  for (const [key, want] of [
    ['present', present],
    ['slides', present],
    ['md', '.md,.markdown,.mdown,.mkd,.mkdn,.mdwn,.mdtxt,.mdtext,.mdx'],
    ['hwp', '.hwp,.hwpx'],
    ['pdf', '.pdf'],
    ['nothing', ACCEPT],
    ['', ACCEPT],
  ]) {
    assert.equal(acceptFor(key), want, key);
  }
  assert.equal(count(acceptFor('writer')), 24, 'the writer rail and engine together');
  assert.equal(count(acceptFor('spread')), 12);
});

test('the opening router knows the same extensions for the same editors; JTD only to be refused', () => {
  const router = Object.entries(ROUTER_FORMATS).flatMap(([product, list]) => list.split(' ').map((ext) => [ext, product]));
  const jtd = router.filter(([, product]) => product === 'jtd').map(([ext]) => ext);
  assert.deepEqual(jtd.sort(), [...JTD_EXTS].sort());
  const rest = router.filter(([, product]) => product !== 'jtd');
  assert.deepEqual(Object.fromEntries(rest.sort()), Object.fromEntries(Object.entries(EXT).sort()));
  for (const ext of JTD_EXTS) assert.ok(!ACCEPT.includes(`.${ext},`) && !ACCEPT.endsWith(`.${ext}`), ext);
});

test('extensions of names and engines of files', async () => {
  for (const [name, ext] of [
    ['a.DOCX', 'docx'],
    ['archive.tar.gz', 'gz'],
    ['noext', ''],
    ['trailing.', ''],
    ['x.md~', 'md'],
    ['.hidden', 'hidden'],
  ]) {
    assert.equal(extensionOf(name), ext, name);
  }
  const file = (name, text) => new File([text], name);
  for (const [f, want] of [
    [file('Report.HWPX', ''), 'hwp'],
    [file('theme.thmx', ''), 'slides'],
    [file('a.cell', ''), 'spread'],
    [file('b.show', ''), 'slides'],
    [file('scan', '%PDF-1.7\n'), 'pdf'],
    [file('scan.bin', '%PDF-1.4'), 'pdf'],
    [file('scan', '%PD'), null],
    [file('notes.zzz', 'hello'), null],
  ]) {
    assert.equal(await engineFor(f), want, f.name);
  }
  assert.deepEqual(Object.values(RAIL_ENGINE), ['writer', 'spread', 'slides', 'pdf']);
});
