// The translator's lookup and the start-language rules, on small fixture catalogs.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { matchLanguage, offeredLanguages, startLanguage } from '../../kit/i18n/languages.js';
import { makeTranslator } from '../../kit/i18n/translate.js';

const UNSAVED = '"{{0}}" 문서에 저장하지 않은 변경사항이 있습니다. 계속하기 전에 저장하시겠습니까?';
const catalogs = {
  en: {
    저장: 'Save',
    정렬: 'Align',
    '@data-sort:정렬': 'Sort',
    굵게: 'Bold',
    '@writer:굵게': 'Strong',
    그대로: '그대로',
    '"{{0}}" 파일': 'File "{{0}}"',
  },
  ja: { 저장: '保存' },
  'zh-CN': {},
};
const patterns = {
  en: {
    [UNSAVED]: 'Document "{{0}}" has unsaved changes. Would you like to save before continuing?',
    '{{0}} 열기': 'Open {{0}}',
    '{{0}} 파일 열기': 'Open the file {{0}}',
    '{{0}}에서 {{1}}(으)로 이동': 'Move to {{1}} from {{0}}',
    '{{0}} 무시': '{{0}} 무시',
    '{{0}} 빈칸': '',
    '{{0}} 없는 칸 {{1}}': '{{0}} / {{2}}',
  },
};
const tr = makeTranslator(() => ({ catalogs, patterns }));

describe('lookup', () => {
  const cases = [
    ['Korean is returned as it is', 'ko', '  저장  ', undefined, '  저장  '],
    ['spaces around the text are kept', 'en', '  저장 \n', undefined, '  Save \n'],
    ['inner white space is collapsed for the key', 'en', UNSAVED.replace('{{0}}', '보고서').replace(' 계속', '\n   계속'), undefined,
      'Document "보고서" has unsaved changes. Would you like to save before continuing?'],
    ['the context entry wins over the plain one', 'en', '정렬', 'data-sort', 'Sort'],
    ['another context falls back to the plain entry', 'en', '정렬', 'spread', 'Align'],
    ['no entry keeps the value', 'en', '없는 말', undefined, '없는 말'],
    ['an entry equal to its key keeps the value', 'en', ' 그대로', undefined, ' 그대로'],
    ['the unsaved-changes pattern keeps the file name', 'en', UNSAVED.replace('{{0}}', '2024 예산(최종).xlsx'), undefined,
      'Document "2024 예산(최종).xlsx" has unsaved changes. Would you like to save before continuing?'],
    ['the longest literal text wins', 'en', '보고서 파일 열기', undefined, 'Open the file 보고서'],
    ['slots may change order', 'en', '홈에서 삽입(으)로 이동', undefined, 'Move to 삽입 from 홈'],
    ['a pattern translated to itself does not count', 'en', '이것 무시', undefined, '이것 무시'],
    ['an empty target does not count', 'en', '이것 빈칸', undefined, '이것 빈칸'],
    ['a slot without a capture becomes empty', 'en', 'A 없는 칸 B', undefined, 'A / '],
    ['the shortcut rule translates the command', 'en', '굵게 (Ctrl+B)', undefined, 'Bold (Ctrl+B)'],
    ['the shortcut rule uses the context entry', 'en', '굵게 (Ctrl+B)', 'writer', 'Strong (Ctrl+B)'],
    ['a function key counts as a shortcut', 'en', '저장 (F12)', undefined, 'Save (F12)'],
    ['one capital letter counts as a shortcut', 'en', '저장 (S)', undefined, 'Save (S)'],
    ['a word in brackets is not a shortcut', 'en', '저장 (Control)', undefined, '저장 (Control)'],
    ['"Ctrlx" is not a modifier word', 'en', '저장 (Ctrlx)', undefined, '저장 (Ctrlx)'],
  ];
  for (const [name, lang, value, context, want] of cases) {
    test(name, () => assert.equal(tr.translate(lang, value, context), want));
  }
});

describe('counted and numbered forms', () => {
  const cases = [
    ['3개', { en: '3 items', ja: '3 個', 'zh-CN': '3 个', fr: '3 个' }],
    ['1개', { en: '1 item', ja: '1 個', 'zh-CN': '1 个' }],
    ['1,024개', { en: '1,024 items' }],
    ['슬라이드 2 / 12', { en: 'Slide 2 of 12', ja: 'スライド 2 / 12', 'zh-CN': '幻灯片 2 / 12' }],
    ['1개 슬라이드를 열었습니다.', { en: 'Opened 1 slide.', ja: '1枚のスライドを開きました。', 'zh-CN': '已打开 1 张幻灯片。' }],
    ['12개 슬라이드를 열었습니다.', { en: 'Opened 12 slides.' }],
    ['계획 v2.hwp — 1페이지', { en: '계획 v2.hwp — 1 page', ja: '계획 v2.hwp — 1ページ', 'zh-CN': '계획 v2.hwp — 1 页' }],
    ['계획.hwp — 30페이지', { en: '계획.hwp — 30 pages' }],
    ['개', { en: '개' }],
  ];
  for (const [value, want] of cases) {
    for (const [lang, out] of Object.entries(want)) {
      test(`${value} in ${lang}`, () => assert.equal(tr.translate(lang, value), out));
    }
  }
});

describe('format', () => {
  test('translates the template before the values go in', () => {
    const name = '저장'; // a file name that is also a catalog word stays as it is
    assert.equal(tr.format('en', UNSAVED, [name]), `Document "${name}" has unsaved changes. Would you like to save before continuing?`);
    assert.equal(tr.format('en', '"{{0}}" 파일', ['보고서']), 'File "보고서"');
  });
  test('a missing value leaves its slot as written; values become text', () => {
    assert.equal(tr.format('en', '{{0}}에서 {{1}}(으)로 이동', [3]), 'Move to {{1}} from 3');
    assert.equal(tr.format('ko', '{{0}}개 / {{1}}', [null, 0]), 'null개 / 0');
  });
});

test('a replaced pattern object is compiled again', () => {
  const own = { catalogs: {}, patterns: { en: { '{{0}} 닫기': 'Close {{0}}' } } };
  const t = makeTranslator(() => own);
  assert.equal(t.translate('en', '창 닫기'), 'Close 창');
  own.patterns.en = { '{{0}} 닫기': 'Shut {{0}}' };
  assert.equal(t.translate('en', '창 닫기'), 'Shut 창');
});

describe('languages', () => {
  const ALL = ['ko', 'en', 'ja', 'zh-CN'];
  const offered = [
    [null, ALL],
    ['', ALL],
    ['en ja', ['ko', 'en', 'ja']],
    ['ko, en,ja', ['ko', 'en', 'ja']],
    ['fr de', ALL],
    ['zh-CN', ['ko', 'zh-CN']],
  ];
  for (const [attr, want] of offered) test(`offered for ${JSON.stringify(attr)}`, () => assert.deepEqual(offeredLanguages(attr), want));

  const matches = [
    ['en-US', ALL, 'en'],
    ['EN_gb', ALL, 'en'],
    ['zh-TW', ALL, 'zh-CN'],
    ['zh_Hans', ALL, 'zh-CN'],
    ['ja-JP', ALL, 'ja'],
    ['ko-KR', ALL, 'ko'],
    ['fr', ALL, null],
    ['zh-CN', ['ko', 'en', 'ja'], null],
    ['', ALL, null],
  ];
  for (const [value, list, want] of matches) test(`${JSON.stringify(value)} matches ${want}`, () => assert.equal(matchLanguage(value, list), want));

  const site = ['ko', 'en', 'ja'];
  const starts = [
    ['the URL parameter comes first', { query: 'ja', stored: 'en', offered: ALL }, 'ja'],
    ['an unusable URL parameter is passed over', { query: 'xx', stored: 'en', offered: ALL }, 'en'],
    ['then the stored choice', { stored: 'zh-CN', browser: ['en'], followsBrowser: true, offered: ALL }, 'zh-CN'],
    ['a page that does not follow the browser starts in Korean', { browser: ['ja-JP'], offered: ALL }, 'ko'],
    ['the first matching browser language', { browser: ['fr-FR', 'ja-JP', 'en'], followsBrowser: true, offered: ALL }, 'ja'],
    ['no match falls back to English on a following page', { browser: ['fr'], followsBrowser: true, offered: ALL }, 'en'],
    ['a page offering ko en ja ignores stored zh-CN and a Chinese browser', { stored: 'zh-CN', browser: ['zh-CN', 'zh'], followsBrowser: true, offered: site }, 'en'],
    ['the fallback is Korean without English on offer', { browser: ['fr'], followsBrowser: true, offered: ['ko', 'ja'] }, 'ko'],
  ];
  for (const [name, args, want] of starts) test(name, () => assert.equal(startLanguage(args), want));
});
