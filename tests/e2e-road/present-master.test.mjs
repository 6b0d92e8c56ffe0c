// A deck written by pandoc (two slides whose titles take their place and look from the slide master),
// opened from the command line in the presentation editor: the View tab's "슬라이드 마스터" shows the
// master, its title placeholder is made dark red from the Home tab and dragged lower, "마스터 보기 닫기"
// goes back to the slides, and every slide's title follows. Ctrl+S saves in place and LibreOffice's PDF
// of the saved deck draws both titles dark red at the master's new place.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, waitFor, withProgram } from './lib/road.mjs';
import { marks, nextMark, windowTitle } from './lib/md.mjs';
import { officeFor, handle } from './lib/office-fixtures.mjs';
import { clickShown } from './lib/editors.mjs';

const office = officeFor('present-master');

const EDITOR = `const root = document.querySelector('.editor-host:not([inert]) [data-product="slides"]') || document;`;
const click = (road, win, what, find) => clickShown(road, win, what, { code: EDITOR, name: 'root' }, find, 60000);
const shown = (selector) => `(root) => [...root.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.getClientRects().length && b.offsetParent)`;
const info = (road, win) => handle(road, win, 'return h.info()');
const titles = async (road, win) => (await handle(road, win, 'return h.read({ all: true })')).slides.map((s) => s.shapes.find((x) => /제목$/.test(x.text)));

/** Dark red pixels (the master's new title colour) in a binary PPM image. */
function redPixels(ppm) {
  const head = ppm.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  let n = 0;
  for (let i = head[0].length; i + 2 < ppm.length; i += 3) if (ppm[i] > 140 && ppm[i + 1] < 70 && ppm[i + 2] < 70) n++;
  return n;
}

test('deck.pptx (pandoc): the master title made dark red and moved lower in the master view; every slide follows, and LibreOffice draws it so', async (t) => {
  await withProgram(t, 'present-master', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 120000);
    await road.until(main, 'the first title on the slide', `${EDITOR}
      return [...root.querySelectorAll('#slide-svg g.slide-object')].some((g) => g.textContent.includes('첫째 제목') && g.getBoundingClientRect().width > 0)`, 180000);
    const before = await titles(road, main);
    assert.equal(before.length, 2);
    const start = await info(road, main);

    await click(road, main, 'the View tab', shown('[data-tab="view"]'));
    await click(road, main, 'the slide master button', shown('.sl-ribbon button[data-action="master-view"]'));
    await road.until(main, 'the master view', `${EDITOR} return !!root.querySelector('.sl-master-bar:not([hidden])')`, 60000);
    assert.equal((await info(road, main)).view, 'master');
    await click(road, main, "the master's picture in the list", shown('.sl-thumb[data-page="ppt/slideMasters/slideMaster1.xml"]'));
    const title = '#slide-svg g.slide-object[aria-label="Title Placeholder 1"]';
    await click(road, main, "the master's title placeholder", `(root) => root.querySelector(${JSON.stringify(title)})`);
    await road.until(main, 'the placeholder selected', `${EDITOR} return !!root.querySelector('#selection-layer [data-handle]')`, 30000);

    // Dark red from the Home tab's font colour.
    await click(road, main, 'the Home tab', shown('[data-tab="home"]'));
    await click(road, main, 'the font colour button', shown('.sl-ribbon button[data-action="font-color"]'));
    await click(road, main, 'dark red in the colours', shown('.sl-menu button[data-value="#C00000"]'));
    await waitFor('the colour step', async () => (await info(road, main)).revision === start.revision + 1, { timeout: 60000 });

    // Dragged 60 slide pixels lower by its middle.
    const box = await road.until(main, 'the placeholder on screen', `${EDITOR}
      const svg = root.querySelector('#slide-svg');
      const r = root.querySelector(${JSON.stringify(title)}).getBoundingClientRect();
      return r.width > 0 ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), k: svg.getBoundingClientRect().width / svg.viewBox.baseVal.width } : null`, 60000);
    await road.drag(main, box.x, box.y, box.x, box.y + Math.round(60 * box.k), 12);
    await waitFor('the move step', async () => (await info(road, main)).revision === start.revision + 2, { timeout: 60000 });

    await click(road, main, 'the close-master button', shown('.sl-master-bar button'));
    await road.until(main, 'the slides again', `${EDITOR} return !!root.querySelector('.sl-master-bar[hidden]')`, 60000);
    const back = await info(road, main);
    assert.deepEqual([back.view, back.slideIndex], ['normal', start.slideIndex]);
    const after = await titles(road, main);
    for (const [i, t1] of after.entries()) {
      assert.deepEqual(t1.textColors.map((c) => c.toLowerCase()), ['#c00000'], `slide ${i + 1}'s title takes the master's colour`);
      assert.ok(t1.y - before[i].y > 40 && t1.y - before[i].y < 80, `slide ${i + 1}'s title follows the master: ${before[i].y} → ${t1.y}`);
      assert.equal(t1.y, after[0].y);
    }
    // Both pictures in the slide list are drawn again with the master's colour.
    await road.until(main, 'dark red titles in the slide list', `${EDITOR}
      const frames = [...root.querySelectorAll('.sl-thumbs .sl-thumb-frame')];
      return frames.length === 2 && frames.every((f) => [...f.querySelectorAll('span')].some((s) => s.textContent.includes('제목') && getComputedStyle(s).color === 'rgb(192, 0, 0)'))`, 60000);

    fs.mkdirSync(path.join(OUT, 'present-master'), { recursive: true });
    await road.shot(main, path.join(OUT, 'present-master', 'slides-after-master.png'));
    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], 120000);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    await waitFor('the clean title', async () => !(await windowTitle(road, main))?.includes('●'), { timeout: 60000 });

    // LibreOffice's PDF: each title dark red, its centre nearer the new place than the old one.
    const pdf = office.convert(home, p.doc, 'pdf');
    const pages = execFileSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8' }).split(/<page /).slice(1);
    assert.equal(pages.length, 2);
    for (const [i, body] of pages.entries()) {
      const word = [...body.matchAll(/<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<\/word>/g)].find((m) => m[3] === '제목');
      assert.ok(word, `slide ${i + 1}'s title in LibreOffice's PDF`);
      const centre = (Number(word[1]) + Number(word[2])) / 2;
      // Slide pixels to PDF points: three quarters.
      const off = (y) => Math.abs(centre - (y + before[i].h / 2) * 0.75);
      assert.ok(off(after[i].y) < off(before[i].y), `slide ${i + 1}: LibreOffice's title centre ${centre} pt`);
    }
    const prefix = path.join(home.root, 'page');
    execFileSync('pdftoppm', ['-r', '30', pdf, prefix]);
    for (const n of [1, 2]) assert.ok(redPixels(fs.readFileSync(`${prefix}-${n}.ppm`)) > 30, `slide ${n}'s title is dark red in LibreOffice`);
  }, {
    setup: (home) => {
      const source = path.join(home.root, 'deck.md');
      fs.writeFileSync(source, '# 첫째 제목\n\n본문 하나\n\n# 둘째 제목\n\n본문 둘\n');
      const doc = path.join(home.docs, 'deck.pptx');
      execFileSync('pandoc', [source, '-o', doc], { timeout: 60000 });
      return { doc };
    },
  });
});
