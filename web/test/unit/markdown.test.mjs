// Markdown conversion: escaping, inline marks, blocks and tables, reading order, text lines,
// composition across pages and the json-md conversion.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { compose } from '../../kit/markdown/compose.js';
import { create } from '../../kit/markdown/convert.js';
import { parsePages } from '../../kit/markdown/dialog.js';
import { escape } from '../../kit/markdown/escape.js';
import { inline } from '../../kit/markdown/inline.js';
import { textLines } from '../../kit/markdown/lines.js';
import { readingOrder } from '../../kit/markdown/order.js';
import { render } from '../../kit/markdown/render.js';
import { safeUrl } from '../../kit/markdown/url.js';

const p = (text, extra = {}) => ({ type: 'paragraph', text, ...extra });
const box = (x, y, w, h) => ({ x, y, w, h });

test('escaping keeps text as text: marks, entities, tabs and indentation', () => {
  const cases = [
    ['# not a heading', '\\# not a heading'],
    ['1. item', '1\\. item'],
    ['a <b> & "c"', 'a &lt;b&gt; &amp; &quot;c&quot;'],
    ['*_`[]{}()+!|~-\\', '\\*\\_\\`\\[\\]\\{\\}\\(\\)\\+\\!\\|\\~\\-\\\\'],
    ['a\tb', 'a&#9;b'],
    ['    code?', '&#32;&#32;&#32;&#32;code?'],
    ['   three', '   three'],
  ];
  for (const [input, want] of cases) assert.equal(escape(input), want, input);
});

test('only data pictures of image types and web, mail or anchor links survive', () => {
  const cases = [
    ['https://example.com/a', false, true],
    ['mailto:a@b.c', false, true],
    ['#part', false, true],
    ['javascript:alert(1)', false, false],
    ['JAVASCRIPT:x', false, false],
    ['java\nscript:x', false, false],
    [' https://x', false, false],
    ['data:image/png;base64,AAAA', true, true],
    ['data:image/svg+xml,<svg/>', true, true],
    ['data:text/html,<b>', true, false],
    ['https://example.com/a.png', true, false],
  ];
  for (const [url, image, kept] of cases) assert.equal(safeUrl(url, image), kept ? url : '', url);
});

test('inline marks nest as HTML tags, links are checked, pictures are inlined or replaced by text', () => {
  assert.equal(
    inline([{ text: 'a\nb', marks: { bold: true, italic: true, strike: true, underline: true, sup: true }, link: 'https://x.y/?a=1&b' }]),
    '<a href="https://x.y/?a=1&amp;b"><sup><u><del><em><strong>a<br />b</strong></em></del></u></sup></a>',
  );
  assert.equal(inline([{ text: 'click', link: 'javascript:alert(1)' }]), 'click');
  assert.equal(inline([{ type: 'image', src: 'data:image/png;base64,AA', alt: 'a"b' }]), '<img src="data:image/png;base64,AA" alt="a&quot;b" />');
  assert.equal(inline([{ type: 'image', src: 'https://x/y.png' }]), '\\[그림\\]');
  assert.equal(inline([{ type: 'code', text: 'a*b<' }, { type: 'break' }, { type: 'footnote', id: 'n 1' }]), '<code>a*b&lt;</code><br />[^n_1]');
});

test('blocks: headings, list markers, quotes, footnotes and anchors', () => {
  const cases = [
    [{ type: 'heading', level: 9, text: 'T' }, '###### T'],
    [{ type: 'heading', text: 'T' }, '## T'],
    [{ type: 'list', ordered: true, marker: '3.', number: 3, level: 1, text: 'x' }, '    3. x'],
    [{ type: 'list', marker: '•', level: 12, text: 'x' }, `${'    '.repeat(8)}- x`],
    [{ type: 'list', ordered: true, marker: '가.', text: 'x' }, '가\\. x'],
    [{ type: 'quote', text: 'q' }, '> q'],
    [{ type: 'footnote', noteId: 'n1', blocks: [p('one'), p('two')] }, '[^n1]: one\n    \n    two'],
    [{ type: 'anchor', id: 'x"y' }, '<a id="x&quot;y"></a>'],
  ];
  for (const [block, want] of cases) assert.equal(render(block), want);
  assert.equal(render({ type: 'heading', level: 3, text: '<a>' }, true), '<h3>&lt;a&gt;</h3>');
});

test('tables: a plain table with a header row as pipes, anything else as HTML', () => {
  const cell = (text, extra = {}) => ({ text, ...extra });
  assert.equal(
    render({ type: 'table', header: true, rows: [[cell('a'), cell('b|c')], [cell('1\n2'), cell('')]] }),
    '| a | b\\|c |\n| --- | --- |\n| 1<br />2 |  |',
  );
  const merged = render({ type: 'table', header: true, rows: [[cell('a', { colSpan: 2 }), cell('', { covered: true })], [cell('1'), { blocks: [{ type: 'heading', level: 1, text: 'h' }, p('q')] }]] });
  assert.equal(merged, '<table>\n<tr><th colspan="2">a</th></tr>\n<tr><td>1</td><td><h1>h</h1><br />q</td></tr>\n</table>');
  assert.match(render({ type: 'table', rows: [[cell('a')]] }), /^<table>/);
});

test('reading order: columns before bands, right column first for right-to-left text', () => {
  const title = p('title', { bbox: box(0, 0, 600, 30) });
  const l1 = p('l1', { bbox: box(0, 50, 280, 40) });
  const l2 = p('l2', { bbox: box(0, 100, 280, 40) });
  const r1 = p('r1', { bbox: box(320, 50, 280, 40) });
  const r2 = p('r2', { bbox: box(320, 100, 280, 40) });
  const names = (list) => list.map((b) => b.text);
  assert.deepEqual(names(readingOrder([r2, title, r1, l2, l1])), ['title', 'l1', 'l2', 'r1', 'r2']);
  assert.deepEqual(names(readingOrder([l1, l2, r1, r2, title], true)), ['title', 'r1', 'r2', 'l1', 'l2']);
  // A diagonal pair is no column gutter.
  assert.deepEqual(names(readingOrder([p('b', { bbox: box(300, 200, 100, 20) }), p('a', { bbox: box(0, 0, 100, 20) })])), ['a', 'b']);
  assert.deepEqual(names(readingOrder([r1, p('nobox'), l1])), ['r1', 'nobox', 'l1']);
});

test('text lines: bands by baseline, segments by gaps, spaces where the source had none', () => {
  const run = (text, x, y, w, sourceIndex, extra = {}) => ({ text, bbox: box(x, y, w, 10), baseline: y + 8, sourceIndex, ...extra });
  const blocks = textLines([
    run('World', 60, 0, 40, 5),
    run('Hello', 0, 0.5, 50, 1),
    run('Right', 300, 0, 40, 9),
    run('next', 0, 20, 30, 10),
    run('line', 30, 20, 25, 11),
    run('   ', 400, 40, 10, 12),
    run('שלום', 50, 60, 30, 13),
    run('עולם', 0, 60, 30, 14),
  ]);
  assert.deepEqual(blocks.map((b) => b.inlines.map((r) => r.text).join('')), ['Hello World', 'Right', 'nextline', 'שלוםעולם']);
  assert.deepEqual(blocks[0].bbox, { x: 0, y: 0, w: 100, h: 10.5 });
  assert.equal(blocks[0].inlines[0].bbox, undefined);
});

test('composition joins a paragraph and a table split by page breaks, once each footnote, no furniture', () => {
  const row = (id, ...texts) => texts.map((text, i) => ({ text, sourceId: `${id}-${i}` }));
  const pages = [
    { number: 1, blocks: [
      { ...p('Header'), role: 'header' },
      p('first half ', { sourceId: 'p1', start: 0, end: 11 }),
      { type: 'footnote', noteId: 'n1', text: 'note' },
    ] },
    { number: 2, blocks: [
      p('second half', { sourceId: 'p1', start: 11, end: 22 }),
      { type: 'table', sourceId: 't1', header: true, rows: [row('h', 'A', 'B'), row('r1', 'a1', 'b1'), row('r2', 'a2', 'b')] },
    ] },
    { number: 3, blocks: [
      { type: 'table', sourceId: 't1', header: true, repeatedRows: [0], rowContinuations: [1], rows: [row('h', 'A', 'B'), row('r2', '', '2'), row('r3', 'a3', 'b3')] },
      { type: 'footnote', noteId: 'n1', text: 'note' },
      p('not joined', { sourceId: 'p1', start: 30, end: 40 }),
      { ...p('Footer'), role: 'footer' },
    ] },
  ];
  assert.equal(compose(pages), 'first half second half\n\n[^n1]: note\n\n| A | B |\n| --- | --- |\n| a1 | b1 |\n| a2 | b2 |\n| a3 | b3 |\n\nnot joined\n');
  assert.equal(pages[1].blocks[1].rows.length, 3, 'the pages themselves stay as they were');
  assert.equal(compose([{ number: 1, blocks: [p('x')] }, { number: 2, blocks: [] }], 'slide'), '<a id="slide-1"></a>\n\nx\n\n<a id="slide-2"></a>\n');
});

function provider(pages, calls = []) {
  return async () => {
    calls.push('open');
    return {
      product: 'writer',
      name: 'doc.docx',
      count: pages.length,
      warnings: ['context warning'],
      page: async (i) => ({ blocks: pages[i], warnings: i === 2 ? ['page warning', 'context warning'] : [], size: { w: 100 } }),
      verify: () => calls.push('verify'),
      dispose: () => calls.push('dispose'),
    };
  };
}

test('conversion: page selection sorted, json-md per page, md once with notes, refusals', async () => {
  const pages = [[p('one', { bbox: box(0, 0, 10, 10) })], [{ type: 'heading', level: 1, text: '# two' }], [p('three')]];
  const calls = [];
  const md = create(provider(pages, calls), { product: 'writer' });
  const progress = [];
  const result = await md.convert({ indexes: [2, 0], onProgress: (e) => progress.push(e) });
  assert.deepEqual(result.pages.map((pg) => [pg.index, pg.number]), [[0, 1], [2, 3]]);
  assert.deepEqual(progress, [{ completed: 1, total: 2, index: 0 }, { completed: 2, total: 2, index: 2 }]);
  assert.deepEqual(
    { ...result, pages: undefined, markdown: undefined },
    { schemaVersion: '1.0', format: 'json-md', product: 'writer', name: 'doc.docx', pageUnit: 'page', pageCount: 3, exportedPageCount: 2, coordinateSystem: 'top-left', warnings: ['context warning', 'page warning'], pages: undefined, markdown: undefined },
  );
  assert.deepEqual(result.pages[0].blocks, [{ ...pages[0][0], readingOrder: 0, markdown: 'one' }]);
  assert.equal(result.pages[0].markdown, 'one\n');
  assert.deepEqual(result.pages[0].size, { w: 100 });
  assert.equal(calls.at(-1), 'dispose');

  const mdText = await (await md.export('md', { indexes: [1] })).text();
  assert.equal(mdText, '# \\# two\n\n## 변환 안내\n\n- context warning\n');
  const json = await md.export('json-md', { indexes: [1] });
  assert.equal(json.type, 'application/json;charset=utf-8');
  const jsonText = await json.text();
  assert.ok(jsonText.endsWith('}\n') && jsonText.includes('\n  "schemaVersion": "1.0"'));
  assert.equal(JSON.parse(jsonText).markdown, undefined);

  for (const indexes of [[], [0, 0], [-1], [3], [0.5], 'all']) {
    await assert.rejects(md.convert({ indexes }), /올바른 페이지 범위를 선택하세요/, JSON.stringify(indexes));
  }
  await assert.rejects(md.export('docx'), /md 또는 json-md 형식을 선택하세요/);
  const controller = new AbortController();
  controller.abort();
  await assert.rejects(md.convert({ signal: controller.signal }), (err) => err.name === 'AbortError' && err.message === '변환을 취소했습니다.');
});

test('a document that changes during the conversion fails it, and the context is always released', async () => {
  const calls = [];
  let n = 0;
  const md = create(async () => ({
    count: 2,
    page: async () => ({ blocks: [p('x')] }),
    verify: () => {
      if (++n === 3) throw new Error('changed');
    },
    dispose: () => calls.push('dispose'),
  }));
  await assert.rejects(md.convert(), /changed/);
  assert.deepEqual(calls, ['dispose']);
});

test('the dialog reads page ranges counted from 1', () => {
  assert.equal(parsePages(''), undefined);
  assert.deepEqual(parsePages('3,1-2, 2'), [2, 0, 1]);
  for (const bad of ['0', '1,0', '5-3', 'a', '1-', '100001']) assert.equal(parsePages(bad), null, bad);
});
