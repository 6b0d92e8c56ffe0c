// Hostile nesting: a line of 100,000 quote or list markers must neither freeze the source editor's parser
// nor make the preview drop the rest of the document; the preview says what it left out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { markdownLanguage } from '@codemirror/lang-markdown';
import { nestingCap } from '../../editors/md/studio/editor.js';
import { parseDocument } from '../../editors/md/studio/markdown.js';
import { parseChanged } from '../../editors/md/studio/reparse.js';
import { MAX_NESTING_DEPTH, flagsFor } from '../../editors/md/studio/syntax.js';

const MAX = MAX_NESTING_DEPTH;
const QUOTES = `# Title\n${'>'.repeat(100_000)}\n\nafter\n`;
const BULLETS = `# Title\n${'- '.repeat(100_000)}x\n\nafter\n`;
const NUMBERS = `# Title\n${'1. '.repeat(100_000)}x\n\nafter\n`;
const QUOTE_NOTE = /인용이 (\d+)단계를 넘게 겹쳐 있어 이 줄의 나머지 (\d+)자는 미리 보기에 표시하지 않았습니다\./;
const LIST_NOTE = /목록이 (\d+)단계를 넘게 겹쳐 있어 이 줄의 나머지 (\d+)자는 미리 보기에 표시하지 않았습니다\./;
const count = (tokens, type) => tokens.filter((t) => t.type === type).length;

test('the preview keeps quotes and lists up to the limit, notes the rest and goes on with the document', () => {
  const cases = [
    // text, quotes shown, list items shown, the note and the characters it counts (null: none)
    [QUOTES, MAX, 0, QUOTE_NOTE, 100_000 - MAX],
    [`# Title\n${'> '.repeat(MAX + 1)}x\n\nafter\n`, MAX, 0, QUOTE_NOTE, ' > x'.length],
    [`# Title\n${'> '.repeat(MAX)}x\n\nafter\n`, MAX, 0, null],
    [`# Title\n> a\n>> b\n\nafter\n`, 2, 0, null],
    [BULLETS, 0, MAX, LIST_NOTE, 2 * (100_000 - MAX) + 2],
    [NUMBERS, 0, MAX, LIST_NOTE, 3 * (100_000 - MAX) + 2],
    [`# Title\n${'- '.repeat(MAX)}x\n\nafter\n`, 0, MAX, null],
    // Mixed: the marker past the limit says which kind was left out.
    [`# Title\n${'> - '.repeat(MAX / 2)}1. > x\n\nafter\n`, MAX / 2, MAX / 2, LIST_NOTE, ' 1. > x'.length],
    // A rule of dashes is no list, however long; the rest of the document stays.
    [`# Title\n${'- '.repeat(100_000)}\n\nafter\n`, 0, 0, null],
  ];
  for (const [text, quotes, items, note, left] of cases) {
    const where = `${text.slice(8, 20)}… (${text.length} characters)`;
    const { md, tokens, env, cut } = parseDocument(text, flagsFor('rec'));
    assert.equal(count(tokens, 'blockquote_open'), quotes, where);
    assert.equal(count(tokens, 'list_item_open'), items, where);
    const html = md.renderer.render(tokens, md.options, env);
    assert.match(html, /<h1[^>]*>Title<\/h1>/, where);
    assert.match(html, /<p[^>]*>after<\/p>/, `${where}: the document goes on after the deep line`);
    assert.deepEqual(cut, note ? [1] : [], where);
    const shown = [QUOTE_NOTE, LIST_NOTE].filter((re) => re.test(html));
    assert.deepEqual(shown, note ? [note] : [], where);
    if (note) assert.deepEqual(html.match(note).slice(1).map(Number), [MAX, left], where);
  }
});

test('an edit that makes a deep line is capped in the part of the preview parsed again', () => {
  const flags = flagsFor('rec');
  const before = '# Title\n\nfirst\n\nsecond\n\nthird\n';
  const prev = parseChanged(before, flags, null).doc;
  const after = before.replace('second', `${'- '.repeat(100_000)}x`);
  const { doc, from } = parseChanged(after, flags, prev);
  assert.equal(typeof from, 'number', 'parsed around the edit, not as a whole');
  const html = doc.entries.map((e) => e.html).join('');
  assert.match(html, LIST_NOTE);
  assert.equal(html.match(/<li>/g).length, MAX);
  assert.match(html, /<p[^>]*>third<\/p>/);
});

test('the source editor nests no deeper than the limit and reads the rest of the line as text', () => {
  const parser = markdownLanguage.parser.configure([nestingCap]);
  const depth = (text) => {
    let most = 0;
    let open = 0;
    const nests = (n) => n.name === 'Blockquote' || n.name === 'ListItem';
    parser.parse(text).iterate({
      enter: (n) => void (nests(n) && (most = Math.max(most, ++open))),
      leave: (n) => void (nests(n) && open--),
    });
    return most;
  };
  for (const text of [QUOTES, BULLETS, NUMBERS, `${'> - '.repeat(100)}x\n`]) {
    assert.equal(depth(text), MAX, text.slice(0, 12));
    assert.equal(parser.parse(text).length, text.length);
  }
  assert.equal(depth('> a\n> > b\n'), 2);
  assert.equal(depth('- a\n  - b\n    1. c\n'), 3);
});

test('lists nested by indentation alone stop at the limit too, with nothing of their text lost', () => {
  const parser = markdownLanguage.parser.configure([nestingCap]);
  const items = 400; // about 160 KB of indentation
  const text = `# Title\n${Array.from({ length: items }, (_, i) => `${'  '.repeat(i)}- item ${i}`).join('\n')}\n\nafter\n`;
  const { md, tokens, env, cut } = parseDocument(text, flagsFor('rec'));
  let depth = 0;
  let most = 0;
  for (const t of tokens) {
    if (t.type === 'list_item_open') most = Math.max(most, ++depth);
    if (t.type === 'list_item_close') depth--;
  }
  assert.equal(most, MAX);
  const html = md.renderer.render(tokens, md.options, env);
  assert.match(html, /<p[^>]*>after<\/p>/, 'the document goes on after the deep list');
  assert.match(html, LIST_NOTE);
  assert.ok(cut.length > 0 && cut[0] === MAX + 1, `cut from the first line past the limit: ${cut.slice(0, 3)}`);
  // Past the lines that carry the note, deeper lines read on as the deepest item's text.
  for (const i of [0, MAX - 1, MAX + 5, items - 1]) assert.ok(html.includes(`item ${i}`), `item ${i} lost`);
  let open = 0;
  let deepest = 0;
  parser.parse(text).iterate({
    enter: (n) => void (n.name === 'ListItem' && (deepest = Math.max(deepest, ++open))),
    leave: (n) => void (n.name === 'ListItem' && open--),
  });
  assert.ok(deepest <= MAX, `the source editor nests ${deepest} deep`);
  // Ordinary nesting, lazy lines and code inside items are left as they are.
  for (const plain of ['- a\nlazy\n  - b\n    - c\n', '1. a\n\n   ```\n   code\n   ```\n   - b\n', `${'  '.repeat(30)}- indented far, but in no list\n`]) {
    assert.deepEqual(parseDocument(plain, flagsFor('rec')).cut, [], plain);
  }
});
