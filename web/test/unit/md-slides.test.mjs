// How the PPTX exporter cuts a Markdown text into slides and what each slide takes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { slidesOf, splitSlides } from '../../editors/md/export/pptx.js';
import { flagsFor } from '../../editors/md/studio/markdown.js';

const flags = flagsFor('rec');
const titles = (slides) => slides.map((s) => s.title);

test('slides start at level-1 and level-2 headings once the current slide has content', () => {
  const cases = [
    ['no heading, no separator', 'just words\n\nmore words\n', [null]],
    ['empty text', '', ['제목']],
    ['headings', '# A\ntext\n## B\n### B.1\n# C\n', ['A', 'B', 'C']],
    ['a title is content: the next heading starts a slide', '# A\n## B\ntext\n', ['A', 'B']],
    // Without slide mode a separator is only a rule.
    ['separators ignored', '# A\n---\n# B\n', ['A', 'B']],
  ];
  for (const [what, text, want] of cases) assert.deepEqual(titles(slidesOf(text, flags, '제목')), want, what);
});

test('in slide mode separator lines cut the text, but not inside code fences', () => {
  assert.deepEqual(splitSlides('a\n---\nb\n```\n---\n```\n---  \nc'), ['a', 'b\n```\n---\n```', 'c']);
  assert.equal(splitSlides('a\n----\nb'), null);
  const marp = '---\nmarp: true\n---\n# One\n\n---\n\n# Two\nx\n';
  assert.deepEqual(titles(slidesOf(marp, flags, 't')), ['One', 'Two']);
  assert.deepEqual(titles(slidesOf('# A\n---\n# B\n', { ...flags, slides: true }, 't')), ['A', 'B']);
});

test('a slide takes text items with levels, the first table, a diagram over a picture, and notes', () => {
  const [slide] = slidesOf(
    '# T\n\n- one\n  - inner\n- **two**\n\n### later heading\n\n> quoted\n\n![p](data:image/png;base64,AA==)\n\n```dot\ndigraph{a->b}\n```\n\n| a |\n| - |\n| 1 |\n\n| b |\n| - |\n| 2 |\n\n<!-- say this -->\n',
    { ...flags, slides: true },
    't',
  );
  assert.equal(slide.title, 'T');
  const items = slide.items.map((i) => [i.level, i.runs.map((r) => r.text).join(''), !!i.runs[0].bold, !!i.runs[0].italic]);
  assert.deepEqual(items, [
    [0, 'one', false, false],
    [1, 'inner', false, false],
    [0, 'two', true, false],
    [0, 'later heading', true, false],
    [0, 'quoted', false, true],
  ]);
  assert.equal(slide.visual.diagram.kind, 'graphviz');
  assert.deepEqual(slide.table.head.map((c) => c[0].text), ['a']);
  assert.deepEqual(slide.notes, ['say this']);
});
