// Hostile nesting: a line of 100,000 quote markers must neither freeze the source editor's parser nor
// make the preview drop the rest of the document; the preview says what it left out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { markdownLanguage } from '@codemirror/lang-markdown';
import { quoteDepthCap } from '../../editors/md/studio/editor.js';
import { parseDocument } from '../../editors/md/studio/markdown.js';
import { MAX_QUOTE_DEPTH, flagsFor } from '../../editors/md/studio/syntax.js';

const HOSTILE = `# Title\n${'>'.repeat(100_000)}\n\nafter\n`;
const deepest = (tokens) => Math.max(...tokens.map((t) => t.level));

test('the preview keeps the quotes up to the limit, notes the rest and goes on with the document', () => {
  const cases = [
    // text, quotes shown, a note
    [HOSTILE, MAX_QUOTE_DEPTH, true],
    [`# Title\n${'> '.repeat(MAX_QUOTE_DEPTH + 1)}x\n\nafter\n`, MAX_QUOTE_DEPTH, true],
    [`# Title\n${'> '.repeat(MAX_QUOTE_DEPTH)}x\n\nafter\n`, MAX_QUOTE_DEPTH, false],
    [`# Title\n> a\n>> b\n\nafter\n`, 2, false],
  ];
  for (const [text, quotes, noted] of cases) {
    const where = `${text.length} characters`;
    const { md, tokens, env, cut } = parseDocument(text, flagsFor('rec'));
    assert.equal(tokens.filter((t) => t.type === 'blockquote_open').length, quotes, where);
    assert.ok(deepest(tokens) < md.options.maxNesting, where);
    const html = md.renderer.render(tokens, md.options, env);
    assert.match(html, /<h1[^>]*>Title<\/h1>/, where);
    assert.match(html, /<p[^>]*>after<\/p>/, `${where}: the document goes on after the deep line`);
    assert.deepEqual(cut, noted ? [1] : [], where);
    const note = html.match(/인용이 (\d+)단계를 넘게 겹쳐 있어 이 줄의 나머지 (\d+)자는 미리 보기에 표시하지 않았습니다\./);
    assert.equal(!!note, noted, where);
    if (text === HOSTILE) assert.deepEqual(note.slice(1).map(Number), [MAX_QUOTE_DEPTH, 100_000 - MAX_QUOTE_DEPTH]);
  }
});

test('the source editor nests no deeper than the limit and reads the rest of the line as text', () => {
  const parser = markdownLanguage.parser.configure([quoteDepthCap]);
  const depth = (text) => {
    let most = 0;
    let open = 0;
    parser.parse(text).iterate({
      enter: (n) => void (n.name === 'Blockquote' && (most = Math.max(most, ++open))),
      leave: (n) => void (n.name === 'Blockquote' && open--),
    });
    return most;
  };
  assert.equal(depth(HOSTILE), MAX_QUOTE_DEPTH);
  assert.equal(depth('> a\n> > b\n'), 2);
  const tree = parser.parse(HOSTILE);
  assert.equal(tree.length, HOSTILE.length);
});
