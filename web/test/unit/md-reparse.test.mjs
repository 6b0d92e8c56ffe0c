// The preview re-parses only the blocks around an edit: after any edit the result must equal a
// parse of the whole text, also for constructs that reach across the document.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { flagsFor } from '../../editors/md/studio/markdown.js';
import { parseChanged, strip } from '../../editors/md/studio/reparse.js';

const SAMPLE = `---
title: x
---
# Dup

para [ref] and [link][ref].

[ref]: https://example.com/

# Dup

::: note Title
inside **b**
:::

$$
x^2
$$

- a
- b

  lazy
1. one

> quote
continued

Setext
---

| a | b |
|---|---|
| 1 | 2 |

\`\`\`js
code
\`\`\`

<div>
html
</div>

[[toc]]
`;

const body = Array.from({ length: 40 }, (_, i) =>
  i % 7 === 0 ? `## Part ${i}\n` : i % 5 === 0 ? `- item ${i}\n- item ${i + 1}\n` : `Line ${i} with *emphasis* and \`code\`.\n`,
).join('\n');

const SNIPPETS = ['a', ' ', '\n', '\n\n', '# ', '- ', '1. ', '> ', '---', '===', '```', '$$', ':::', '::: note', '[ref]',
  '[x]: /y', '|', '| a | b |\n|---|---|', '    ', '<div>', '*', '**b**', '\n# Dup\n', 'Dup'];

const view = (doc) => doc.entries.map((e) => `${e.line}|${e.start}|${e.end}|${strip(e.html)}`);

test('edits re-parsed around the change read exactly as a whole parse', () => {
  const flags = flagsFor('rec');
  for (const start of [1, 7, 42]) {
    let seed = start;
    const rnd = (n) => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed % n;
    };
    let text = SAMPLE + body;
    let prev = parseChanged(text, flags, null).doc;
    let partial = 0;
    for (let step = 0; step < 150; step++) {
      const pos = rnd(text.length + 1);
      const kind = rnd(3);
      if (kind === 0) text = text.slice(0, pos) + SNIPPETS[rnd(SNIPPETS.length)] + text.slice(pos);
      else if (kind === 1) text = text.slice(0, pos) + text.slice(pos + 1 + rnd(30));
      else text = text.slice(0, pos) + 'x' + text.slice(pos);
      const r = parseChanged(text, flags, prev);
      if (r.from !== undefined) partial++;
      prev = r.doc;
      assert.deepEqual(view(prev), view(parseChanged(text, flags, null).doc), `seed ${start}, step ${step}`);
    }
    assert.ok(partial > 50, `most edits take the partial parse (seed ${start}: ${partial})`);
  }
});
