// A deck written by pandoc (three slides, the second with speaker notes), opened from the command line
// in the presentation editor and shown as a slide show with real keys and clicks: F5 starts at the first
// slide even with the second in view, Space moves on, N shows the presenter's notes, Escape ends;
// Shift+F5 and the View tab's "현재 슬라이드부터" start at the slide in view, a click moves on and a key
// past the last slide ends the show.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { clickShown } from './lib/editors.mjs';

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const click = (road, win, what, find) => clickShown(road, win, what, { code: EDITOR, name: 'root' }, find, 60000);
const shown = (selector) => `(root) => [...root.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.getClientRects().length && b.offsetParent)`;
// The show's slide (its index and title) and its notes as shown, or null while no show runs.
const SHOW = `${EDITOR}
  const layer = root.querySelector('.sl-show');
  if (!layer) return { none: true };
  const notes = layer.querySelector('.sl-show-notes');
  return { slide: Number(layer.dataset.slide), text: layer.querySelector('.sl-show-slide').textContent, notes: notes.hidden ? null : notes.textContent };`;
const showing = (road, win, what, test) => road.until(win, what, `const s = (() => { ${SHOW} })(); return (${test})(s) ? s : null`, 60000);

test('deck.pptx (pandoc): F5 shows from the first slide, Space and a click move on, N shows the notes, Shift+F5 and the ribbon start at the slide in view', async (t) => {
  await withProgram(t, 'present-show', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await road.until(main, 'the first title on the slide', `${EDITOR}
      return [...root.querySelectorAll('#slide-svg g.slide-object')].some((g) => g.textContent.includes('첫째 제목') && g.getBoundingClientRect().width > 0)`, 180000);
    await click(road, main, "the second slide's picture in the list", shown('.sl-thumb[data-index="1"]'));
    await road.until(main, 'the second slide in view', `${EDITOR} return root.querySelector('.sl-thumb[aria-selected="true"]')?.dataset.index === '1'`, 60000);

    await road.keys(main, [{ key: 'F5' }]);
    const first = await showing(road, main, 'the show at the first slide', '(s) => s.slide === 0');
    assert.match(first.text, /첫째 제목/);
    await road.keys(main, [{ key: 'space' }]);
    await showing(road, main, 'the second slide shown', '(s) => s.slide === 1');
    await road.keys(main, [{ key: 'n' }]);
    const noted = await showing(road, main, "the presenter's notes", '(s) => s.notes !== null');
    assert.equal(noted.notes, '둘째 메모');
    assert.match(noted.text, /둘째 제목/);
    fs.mkdirSync(path.join(OUT, 'present-show'), { recursive: true });
    await road.shot(main, path.join(OUT, 'present-show', 'show-with-notes.png'));
    await road.keys(main, [{ key: 'Escape' }]);
    await showing(road, main, 'the show ended', '(s) => s.none');

    await road.keys(main, [{ key: 'F5', shift: true }]);
    await showing(road, main, 'Shift+F5 at the slide in view', '(s) => s.slide === 1');
    await road.keys(main, [{ key: 'Escape' }]);
    await showing(road, main, 'the show ended', '(s) => s.none');

    await click(road, main, 'the View tab', shown('[data-tab="view"]'));
    await click(road, main, 'the from-current-slide button', shown('.sl-ribbon button[data-action="present"]'));
    await showing(road, main, 'the ribbon at the slide in view', '(s) => s.slide === 1');
    const at = await road.until(main, 'the show on screen', `${EDITOR}
      const r = root.querySelector('.sl-show')?.getBoundingClientRect();
      return r && r.width > 0 ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null`, 60000);
    await road.click(main, ...at);
    const last = await showing(road, main, 'a click to the third slide', '(s) => s.slide === 2');
    assert.match(last.text, /셋째 제목/);
    await road.keys(main, [{ key: 'Right' }]);
    await showing(road, main, 'the show ended past the last slide', '(s) => s.none');
  }, {
    setup: (home) => {
      const source = path.join(home.root, 'deck.md');
      fs.writeFileSync(source, '# 첫째 제목\n\n본문 하나\n\n# 둘째 제목\n\n본문 둘\n\n::: notes\n둘째 메모\n:::\n\n# 셋째 제목\n\n본문 셋\n');
      const doc = path.join(home.docs, 'deck.pptx');
      execFileSync('pandoc', [source, '-o', doc], { timeout: 60000 });
      return { doc };
    },
  });
});
