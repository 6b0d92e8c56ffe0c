// Names and paths as the bridge compares them, and how it reads a download's intent and tab.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readIntent, tabKeyOf } from '../../app-bridge/intent.js';
import { extOf, folderOf, kindOf, localPath, sameDocName, sameUri, sourceOf } from '../../app-bridge/names.js';
import { nameFromTitle } from '../../app-bridge/ask.js';
import { routeOf } from '../../app-bridge/overlay.js';

test('a saved name is the same document name as the recorded one', () => {
  const cases = [
    ['report.docx', 'report.docx', true],
    ['Report.DOCX', 'report.docx', true],
    ['보고서.docx'.normalize('NFD'), '보고서.docx', true],
    ['보고서.docx', '보고서.docx'.normalize('NFD'), true],
    ['보고서_편집.xlsx', '보고서.xlsx', true],
    ['보고서_EDIT.xlsx', '보고서.xlsx', true],
    ['報告_編集.xlsx', '報告.xlsx', true],
    ['报告_编辑.xlsx', '报告.xlsx', true],
    // only the saved name is stripped, and only directly before the last extension
    ['보고서.xlsx', '보고서_편집.xlsx', false],
    ['보고서_편집본.xlsx', '보고서.xlsx', false],
    ['a_edit.b.xlsx', 'a.b.xlsx', false],
    ['summary.docx', 'report.docx', false],
    ['', '', false],
    ['report.docx', '', false],
  ];
  for (const [saved, recorded, want] of cases) assert.equal(sameDocName(saved, recorded), want, `${saved} / ${recorded}`);
});

test('paths: real file paths, same documents, folders', () => {
  const local = [
    ['C:\\Docs\\a.docx', true], ['d:/a.docx', true], ['\\\\srv\\share\\a.docx', true], ['/home/u/a.docx', true],
    ['C:a.docx', false], ['a.docx', false], ['file:///C:/a.docx', false], ['blob:x', false], [undefined, false],
  ];
  for (const [uri, want] of local) assert.equal(localPath(uri), want, String(uri));

  const same = [
    ['C:\\Docs\\Plan.docx', 'c:/docs/plan.DOCX', true],
    ['\\\\Srv\\S\\a.docx', '//srv/s/A.docx', true],
    ['/home/u/Plan.docx', '/home/u/plan.docx', false],
    ['/home/u/plan.docx', '/home/u/plan.docx', true],
  ];
  for (const [a, b, want] of same) assert.equal(sameUri(a, b), want, `${a} / ${b}`);

  const folders = [
    ['C:\\Docs\\a.docx', 'C:\\Docs'], ['C:\\a.docx', 'C:\\'], ['/home/u/a.docx', '/home/u'], ['/a.docx', '/'], ['a.docx', null],
  ];
  for (const [uri, want] of folders) assert.equal(folderOf(uri), want, uri);
});

test('recent entries: kind by extension, folder label', () => {
  const kinds = { 'a.XLSX': 'spread', 'b.csv': 'spread', 'c.cell': 'spread', 'd.show': 'present', 'e.ppt': 'present', 'f.pdf': 'pdf', 'g.hwp': 'writer', xlsx: 'spread', 'h.docx': 'writer' };
  for (const [name, want] of Object.entries(kinds)) assert.equal(kindOf(name), want, name);
  assert.equal(extOf('a.b.C'), 'c');
  assert.equal(sourceOf('C:\\Users\\u\\문서\\a.docx'), '문서');
  assert.equal(sourceOf('/home/u/a.docx'), 'u');
  assert.equal(sourceOf('a.docx'), '내 파일');
});

test('the intent of a download is read once', () => {
  const link = (attr) => ({ getAttribute: (n) => (n === 'data-kova-save' ? attr : null) });
  const now = Date.now();
  const cases = [
    { link: 'save-as', win: {}, want: 'save-as' },
    { link: null, win: { __kovaSaveIntent: 'save-as', __kovaSaveIntentAt: now - 1000 }, want: 'save-as' },
    { link: null, win: { __kovaSaveIntent: 'save-as', __kovaSaveIntentAt: now - 660_000 }, want: null },
    { link: null, win: { __kovaSaveIntent: 'save-as', __kovaSaveIntentAt: 'soon' }, want: 'save-as' },
    { link: null, win: { __kovaSaveIntent: 'save' }, want: null },
    // An export stays an export, whatever a window field left behind says.
    { link: 'export', win: {}, want: 'export' },
    { link: 'export', win: { __kovaSaveIntent: 'save-as', __kovaSaveIntentAt: now }, want: 'export' },
    { link: 'in-place', win: {}, want: null },
  ];
  for (const c of cases) {
    assert.equal(readIntent(link(c.link), c.win), c.want, JSON.stringify(c));
    assert.ok(!('__kovaSaveIntent' in c.win) && !('__kovaSaveIntentAt' in c.win), 'the window fields are removed');
  }
});

test("a download's tab: its own mark, its host, or its frame's host", () => {
  const el = (key, up = null, frameElement = null) => ({
    closest: () => (key ? { getAttribute: () => key } : up),
    ownerDocument: { defaultView: { frameElement } },
  });
  assert.equal(tabKeyOf(el('t2')), 't2');
  assert.equal(tabKeyOf(el(null, null, el('t5'))), 't5');
  assert.equal(tabKeyOf(el(null)), null);
});

test('names from titles and routes of addresses', () => {
  assert.equal(nameFromTitle('● 보고서.docx ● - KOVA Writer'), '보고서.docx');
  assert.equal(nameFromTitle('plan.xlsx - KOVA Spread'), 'plan.xlsx');
  const base = 'http://h/writer';
  const routes = [
    ['/licenses', { to: 'overlay', url: 'http://h/licenses' }],
    ['', { to: 'overlay', url: 'about:blank' }],
    ['https://example.com/', { to: 'external', url: 'https://example.com/' }],
    ['mailto:a@b.c', { to: 'external', url: 'mailto:a@b.c' }],
    ['ftp://x/', null],
    ['javascript:alert(1)', null],
  ];
  for (const [address, want] of routes) assert.deepEqual(routeOf(address, base, 'http://h'), want, address);
});
