// A PPTX written by LibreOffice (two slides, each with a title placeholder), opened from the command
// line in the presentation editor: the first title shows on the slide, the slide list holds both
// slides, Page Down (a real key event) shows the second slide's title, and nothing counts as changed.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { windowTitle } from './lib/md.mjs';
import { handle, presentation } from './lib/office-fixtures.mjs';

const TITLES = ['분기 실적 보고', '다음 분기 계획'];

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
// The title as drawn on the slide canvas, with a box of its own on screen.
const slideShows = (road, win, text) =>
  road.until(win, `the slide showing ${JSON.stringify(text)}`, `${EDITOR}
    return [...root.querySelectorAll('#slide-svg g.slide-object')].some((g) => {
      const box = g.getBoundingClientRect();
      return g.textContent.includes(${JSON.stringify(text)}) && box.width > 0 && box.height > 0;
    })`, 60000);
const thumbs = (road, win) => road.eval(win, `${EDITOR}
  return [...root.querySelectorAll('.sl-thumb')].map((t) => ({ no: t.querySelector('.sl-thumb-no')?.textContent, selected: t.getAttribute('aria-selected') === 'true' }))`);

test('kova-suite deck.pptx: the title shows on the slide, the slide list holds two slides, Page Down goes to the second', async (t) => {
  await withProgram(t, 'present-open', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await slideShows(road, main, TITLES[0]);
    assert.deepEqual(await thumbs(road, main), [{ no: '1', selected: true }, { no: '2', selected: false }]);
    assert.equal(await windowTitle(road, main), 'deck.pptx');
    // The slide list's names follow the interface language (English here), not the slides' own text.
    await road.until(main, 'slide names in English', `${EDITOR}
      return [...root.querySelectorAll('.sl-thumb')].map((t) => t.getAttribute('aria-label')).join() === 'Slide 1,Slide 2'`, 30000);

    const read = await handle(road, main, 'return h.call("doc.read", { all: true })');
    assert.equal(read.slideCount, 2);
    assert.deepEqual(read.slides.map((s) => s.shapes.map((x) => x.text)), TITLES.map((x) => [x]));

    // The slide area has the keyboard (as after a click on the slide); Page Down pages on.
    await road.eval(main, `${EDITOR} root.querySelector('.sl-app').focus(); return true`);
    await road.keys(main, [{ key: 'Page_Down' }]);
    await slideShows(road, main, TITLES[1]);
    assert.deepEqual(await thumbs(road, main), [{ no: '1', selected: false }, { no: '2', selected: true }]);
    const shown = await road.eval(main, `${EDITOR} return root.querySelector('#slide-svg').textContent`);
    assert.ok(!shown.includes(TITLES[0]), `only the second slide is on the canvas: ${shown}`);

    const info = await handle(road, main, 'return h.info()');
    assert.deepEqual([info.slideCount, info.slideIndex, info.dirty], [2, 1, false]);
    assert.equal(await windowTitle(road, main), 'deck.pptx', 'looking through the slides changes nothing');
  }, {
    setup: (home) => ({ doc: presentation(home, TITLES, path.join(home.docs, 'deck.pptx')) }),
  });
});
