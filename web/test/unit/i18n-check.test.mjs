// The catalog check of the build: which texts it finds, which it leaves alone, and what its
// failure says.
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';
import { checkCatalogs, catalogProblems, describeFailure, enforceCatalogs } from '../../build/lib/i18n-check.mjs';
import { extractMarkup, extractScript } from '../../build/lib/i18n-extract.mjs';
import { listSources } from '../../build/lib/sources.mjs';
import { makeTree, removeTree } from '../support/tree.mjs';

const keys = (found) => found.map((f) => f.key);

describe('texts of a script', () => {
  const cases = [
    ['quoted strings, either quote', `a('저장'); b("열기");`, ['저장', '열기']],
    ['no Hangul, no text', `a('save'); b('日本語');`, []],
    ['comments are not texts', `// 저장\n/* 열기 */ x = 1; /** 닫기 */`, []],
    ['escapes are read', `a('\\uC800\\uC7A5 \\'x\\'')`, ["저장 'x'"]],
    ['white space is collapsed', "a('  새   문서\\n')", ['새 문서']],
    ['template substitutions become slots in order', 'a(`${n}개 중 ${m}개`)', ['{{0}}개 중 {{1}}개']],
    ['texts inside substitutions are their own', "a(`${ok ? '예' : `아니요 ${x}`} 선택`)", ['예', '아니요 {{0}}', '{{0}} 선택']],
    ['braces inside substitutions', 'a(`${f({ a: 1 })} 완료`)', ['{{0}} 완료']],
    ['regular expressions are not texts', "x = /[가-힣]+/g.test(s); y = a / b / c; z = '끝';", ['끝']],
    ['a regex after return', "return /한글/.test(s) ? '예' : '아니요';", ['예', '아니요']],
    ['a division after a call', "x = f(1) / 2; y = '몫';", ['몫']],
    ['i18n-skip on the line', "const A = '가나다'; // i18n-skip: sample\nb('저장');", ['저장']],
    ['i18n-skip alone on the line before', "// i18n-skip: font names\nconst F = ['바탕', '돋움'];\nb('저장');", ['저장']],
    ['i18n-skip-begin … end', "/* i18n-skip-begin */\na('하나');\nb('둘');\n// i18n-skip-end\nc('셋');", ['셋']],
    ['a comment mentioning skip elsewhere does not count', "// see i18n\na('저장');", ['저장']],
  ];
  for (const [name, code, want] of cases) test(name, () => assert.deepEqual(keys(extractScript(code)), want));

  test('lines are reported', () => {
    assert.deepEqual(extractScript("x;\n\n  f('저장');\n`a\n${b}\n열기`"), [
      { key: '저장', line: 3 },
      { key: 'a {{0}} 열기', line: 4 },
    ]);
  });
  test('an unterminated string is an error with its line', () => {
    assert.throws(() => extractScript("x;\nf('저장);\n"), /unterminated string at line 2/);
  });
});

describe('texts of markup', () => {
  const html =
    '<html data-product="web"><head><title>제목</title><script>x("스크립트")</script></head><body>' +
    '<p title="설명 &amp; 도움">안녕 <b>세상</b></p>' +
    '<div data-i18n-context="data-sort"><span data-product="x">정렬</span></div>' +
    '<section data-product="spread"><i>셀</i></section>' +
    '<textarea placeholder="입력" title="칸">내용</textarea>' +
    '<div contenteditable data-i18n-ignore title="숨김">본문</div>' +
    '<svg><text>그림</text></svg><div data-i18n-ignore>무시 <b>안쪽</b></div><img alt="사진">끝</body></html>';
  test('text and the four attributes, with their contexts, outside excluded subtrees', () => {
    assert.deepEqual(
      extractMarkup(html).map((f) => [f.key, f.context]),
      [
        ['제목', 'web'],
        ['설명 & 도움', 'web'],
        ['안녕', 'web'],
        ['세상', 'web'],
        ['정렬', 'data-sort'],
        ['셀', 'spread'],
        ['입력', 'web'],
        ['칸', 'web'],
        ['사진', 'web'],
        ['끝', 'web'],
      ],
    );
  });
  test('a fragment takes the given context', () => {
    assert.deepEqual(extractMarkup('<button>열기</button>', 'writer'), [{ key: '열기', line: 1, context: 'writer' }]);
  });
});

describe('catalog files', () => {
  const cases = [
    ['a good file', { catalog: { 저장: 'Save', '@data-sort:정렬': 'Sort', '"{{0}}" 열기': 'Open "{{0}}"' }, patterns: { '{{0}}개': '{{0}} x' } }, []],
    ['not an object', [], [/not a JSON object/]],
    ['missing members', { catalog: {} }, [/"patterns" must be an object/]],
    ['an empty translation', { catalog: { 저장: '' }, patterns: {} }, [/non-empty text/]],
    ['a key with extra spaces', { catalog: { ' 저장': 'Save', '새  문서': 'New' }, patterns: {} }, [/single spaces/, /single spaces/]],
    ['a dropped slot', { catalog: {}, patterns: { '{{0}}에서 {{1}}': 'from {{0}}' } }, [/slots \{0,1\}.*has \{0\}/]],
    ['an invented slot', { catalog: { 열기: 'Open {{0}}' }, patterns: {} }, [/slots \{\}.*has \{0\}/]],
    ['a pattern without a slot', { catalog: {}, patterns: { 저장: 'Save' } }, [/at least one/]],
    ['a context key in patterns', { catalog: {}, patterns: { '@x:{{0}}': '{{0}}' } }, [/context key/]],
    ['a malformed context key', { catalog: { '@Bad Context:정렬': 'Sort' }, patterns: {} }, [/context key/]],
    ['an unknown member', { catalog: {}, patterns: {}, extra: 1 }, [/unknown member "extra"/]],
  ];
  for (const [name, file, want] of cases) {
    test(name, () => {
      const got = catalogProblems(file);
      assert.equal(got.length, want.length, got.join('\n'));
      want.forEach((re, i) => assert.match(got[i], re));
    });
  }
});

describe('checking a source tree', () => {
  const catalog = (entries, patterns = {}) => JSON.stringify({ catalog: entries, patterns });
  const FILES = {
    'index.html': '<html><body><h1>안녕하세요</h1><p data-i18n-ignore>한국어</p></body></html>',
    'app/app.js': "show('열기'); show(`${name} 저장됨`);",
    'kit/runtime/x.js': "throw new Error('편집기 오류');",
    'kit/vendor/.i18n-skip': 'third-party code\n',
    'kit/vendor/lib.js': "const 메시지 = '외부 문구';",
    'kit/i18n/en.json': catalog({ 안녕하세요: 'Hello', 열기: 'Open' }),
    'kit/i18n/ja.json': catalog({ 안녕하세요: 'こんにちは' }, { '{{0}} 저장됨': '{{0}} を保存しました' }),
    'editors/i18n/en.json': catalog({ '편집기 오류': 'Editor error' }),
    'editors/i18n/ja.json': catalog({ '편집기 오류': 'エディターのエラー' }),
  };
  const bundled = new Set(['app/app.js', 'kit/runtime/x.js', 'kit/vendor/lib.js']);
  const trees = [];
  const tree = async (over = {}) => {
    const dir = await makeTree({ ...FILES, ...over });
    trees.push(dir);
    return { src: dir, sources: await listSources(dir), bundled };
  };
  after(() => Promise.all(trees.map(removeTree)));

  test('lists each missing entry with its catalog, member and place', async () => {
    const { missing, problems } = await checkCatalogs(await tree());
    assert.deepEqual(problems, []);
    assert.deepEqual(
      missing.map((m) => [m.catalog, m.member, m.key, m.where.join(' ')]),
      [
        ['editors/i18n/zh-CN.json', 'catalog', '편집기 오류', 'kit/runtime/x.js:1'],
        ['kit/i18n/en.json', 'patterns', '{{0}} 저장됨', 'app/app.js:1'],
        ['kit/i18n/ja.json', 'catalog', '열기', 'app/app.js:1'],
      ],
    );
  });

  test('the failure message names the file, the member and a line to paste', async () => {
    await assert.rejects(enforceCatalogs(await tree()), (err) => {
      assert.match(err.message, /^catalog check failed\n3 Korean texts without a translation/);
      assert.match(err.message, /\n {2}web\/kit\/i18n\/ja\.json → "catalog":\n {4}"열기": "…", {4}\(app\/app\.js:1\)\n/);
      assert.match(err.message, /\n {2}web\/kit\/i18n\/en\.json → "patterns":\n {4}"\{\{0\}\} 저장됨": "…",/);
      assert.match(err.message, /i18n-skip/);
      return true;
    });
  });

  test('a complete tree passes; skipped folders and ignored markup are not scanned', async () => {
    const result = await enforceCatalogs(
      await tree({
        'kit/i18n/en.json': catalog({ 안녕하세요: 'Hello', 열기: 'Open' }, { '{{0}} 저장됨': '{{0}} saved' }),
        'kit/i18n/ja.json': catalog({ 안녕하세요: 'こんにちは', 열기: '開く' }, { '{{0}} 저장됨': '{{0}} を保存しました' }),
        'editors/i18n/zh-CN.json': catalog({ '편집기 오류': '编辑器错误' }),
      }),
    );
    assert.deepEqual([...result.texts.site.keys()].sort(), ['{{0}} 저장됨', '안녕하세요', '열기']);
    assert.deepEqual([...result.texts.editors.keys()], ['편집기 오류']);
  });

  test('a tree without Korean needs no catalogs', async () => {
    const dir = await makeTree({ 'index.html': '<p>Hello</p>', 'app/app.js': "show('hi');" });
    trees.push(dir);
    await enforceCatalogs({ src: dir, sources: await listSources(dir), bundled: new Set(['app/app.js']) });
  });

  test('a broken catalog file is reported', async () => {
    const result = await checkCatalogs(await tree({ 'kit/i18n/en.json': '{"catalog": {', 'kit/i18n/ja.json': catalog({ 안녕하세요: '' }) }));
    const message = describeFailure(result);
    assert.match(message, /web\/kit\/i18n\/en\.json: not valid JSON/);
    assert.match(message, /web\/kit\/i18n\/ja\.json: catalog "안녕하세요": the translation must be a non-empty text/);
  });
});

describe('what counts as a text\'s own entry', () => {
  const catalog = (entries, patterns = {}) => JSON.stringify({ catalog: entries, patterns });
  // The front end sits in web/ beside an engine whose script a product bundles.
  const FILES = {
    'web/editors/hwp/page.js': "show('첫 쪽'); show(`${n}쪽`); group('맞춤'); tip('굵게 (Ctrl+B)');",
    'web/index.html': '<div data-i18n-context="zoom"><b>맞춤</b></div>',
    'engines/writer/js/texts.js': "export const NONE = '변경 내용 없음';",
    'engines/writer/js/tests/texts.test.mjs': "check('시험용 문구');",
  };
  const en = { '@zoom:맞춤': 'Fit', 굵게: 'Bold' };
  const cases = [
    ['a pattern for another template, a context entry of another meaning, an engine script', {}, ['맞춤', '변경 내용 없음', '첫 쪽']],
    ['entries of their own', { '첫 쪽': 'First page', 맞춤: 'Alignment', '변경 내용 없음': 'No changes' }, []],
  ];
  for (const [name, extra, want] of cases) {
    test(name, async () => {
      const dir = await makeTree({
        ...FILES,
        'web/editors/i18n/en.json': catalog({ ...en, ...extra }, { '{{0}}쪽': 'Page {{0}}' }),
      });
      try {
        const src = `${dir}/web`;
        const products = new Set(['editors/hwp/page.js', '../engines/writer/js/texts.js', '../engines/writer/js/tests/texts.test.mjs']);
        const { missing } = await checkCatalogs({ src, sources: await listSources(src), products });
        assert.deepEqual(missing.filter((m) => m.catalog === 'editors/i18n/en.json').map((m) => m.key), want);
      } finally {
        await removeTree(dir);
      }
    });
  }

  test('pages as built are checked, with the text the build wrote into them', async () => {
    const dir = await makeTree({ 'kit/i18n/en.json': catalog({ 안녕: 'Hi' }), 'kit/i18n/ja.json': catalog({ 안녕: 'やあ', '모든 권리 보유.': '無断複写・転載を禁じます。' }) });
    try {
      const pages = new Map([['terms.html', '<p>안녕</p><footer>© <span data-i18n-ignore>X Inc.</span> 모든 권리 보유.</footer>']]);
      const { missing } = await checkCatalogs({ src: dir, sources: await listSources(dir), pages });
      assert.deepEqual(missing.map((m) => [m.catalog, m.key, m.where[0]]), [['kit/i18n/en.json', '모든 권리 보유.', 'terms.html (as built):1']]);
    } finally {
      await removeTree(dir);
    }
  });
});

test('the build fails on a text without translations and names it', async () => {
  const { build } = await import('../../build/build.mjs');
  const src = await makeTree({ 'index.html': '<p>Hi</p>', 'app/app.js': "document.title = '새 제목';\n" });
  try {
    await assert.rejects(
      build({ src, out: `${src}-out`, bundles: [{ entry: 'app/app.js', out: 'app/app.js', format: 'esm' }] }),
      /catalog check failed[\s\S]*web\/kit\/i18n\/en\.json → "catalog":\n {4}"새 제목": "…", {4}\(app\/app\.js:1\)/,
    );
  } finally {
    await removeTree(src);
    await removeTree(`${src}-out`);
  }
});
