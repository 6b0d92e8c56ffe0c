// The spreadsheet's use of the shared kits without a page: the font-list rows (sections, typed
// filtering, the workbook's fonts) and the sheet's key bindings in each profile.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BASE_FONTS, fontRows, usedFonts, validFontName } from '../../editors/spread/page/fonts.js';
import { SHEET_KEYS } from '../../editors/spread/page/editor.js';
import { KovaShortcuts } from '../../kit/shortcuts/index.js';

const names = (rows) => rows.map((r) => (r.head ? `# ${r.head}` : r.name));

test('font rows: the workbook’s fonts, added fonts, the base list, this PC’s fonts; typed text narrows by prefix', () => {
  const sections = [
    { id: 'files', title: '추가한 글꼴', names: ['Added One'] },
    { id: 'system', title: '이 PC의 글꼴', names: ['Noto Sans', 'Arimo'] },
  ];
  const rows = names(fontRows({ used: ['Georgia', 'Zeta'], sections }));
  assert.deepEqual(rows.slice(0, 6), ['# 문서에 사용된 글꼴', 'Georgia', 'Zeta', '# 추가한 글꼴', 'Added One', '# 모든 글꼴']);
  assert.deepEqual(rows.slice(6, 6 + BASE_FONTS.length), [...BASE_FONTS]);
  assert.deepEqual(rows.slice(6 + BASE_FONTS.length), ['# 이 PC의 글꼴', 'Noto Sans', 'Arimo']);
  // Empty sections leave no heading.
  assert.deepEqual(names(fontRows({})).slice(0, 2), ['# 모든 글꼴', '맑은 고딕']);

  const cases = [
    ['ar', ['Arial', 'Arimo']],
    ['  GE', ['Georgia']],
    ['굴림', ['굴림', '굴림체']],
    ['geo', ['Georgia']],
    ['nothing', []],
  ];
  for (const [query, want] of cases) {
    assert.deepEqual(names(fontRows({ used: ['Georgia', 'georgia'], sections, query })), want, query);
  }
});

test('used fonts: distinct names in first-seen order, invalid names skipped, at most 100', () => {
  const cell = (fontName) => ({ v: 1, effectiveStyle: { fontName } });
  const sheets = [
    { cells: { A1: cell('Georgia'), A2: cell('georgia '), A3: cell('<b>'), A4: { v: 2, fontName: 'Consolas' }, A5: { v: 3 } } },
    { cells: Object.fromEntries(Array.from({ length: 150 }, (_, i) => [`B${i + 1}`, cell(`Font ${i}`)])) },
  ];
  const used = usedFonts(sheets);
  assert.deepEqual(used.slice(0, 3), ['Georgia', 'Consolas', 'Font 0']);
  assert.equal(used.length, 100);
  for (const [name, ok] of [['Arial', true], ['', false], ['   ', false], ['a'.repeat(81), false], ['x\ny', false], ['a>b', false]]) {
    assert.equal(validFontName(name), ok, JSON.stringify(name));
  }
});

test('sheet keys: Ctrl+1 cell format, Ctrl+D/Ctrl+R fills in the Office style; other profiles keep theirs', () => {
  const commands = Object.fromEntries(
    ['undo', 'redo', 'save', 'bold', 'font', 'fillDown', 'fillRight', 'strike', 'alignLeft', 'alignCenter', 'alignRight'].map((id) => [id, () => {}]),
  );
  const keys = (profile) => {
    const out = {};
    for (const b of KovaShortcuts.bindings(profile, commands, SHEET_KEYS)) (out[b.id] ??= []).push(b.key);
    return out;
  };
  const office = keys('office');
  assert.deepEqual(office.font, ['Ctrl+1']);
  assert.deepEqual(office.fillDown, ['Ctrl+D']);
  assert.deepEqual(office.fillRight, ['Ctrl+R']);
  assert.deepEqual(office.redo, ['Ctrl+Y', 'Ctrl+Shift+Z']);
  assert.equal(office.alignRight, undefined, 'Ctrl+R fills right in a sheet');
  const hancom = keys('hancom');
  assert.deepEqual(hancom.alignCenter, ['Ctrl+Shift+C', 'Alt+Shift+C']);
  assert.deepEqual(hancom.font, ['Alt+L']);
  assert.equal(hancom.fillDown, undefined);
  assert.deepEqual(keys('ichitaro').font, ['F7']);
});
