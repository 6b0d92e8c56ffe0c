// An HWP 5 notice opened from the command line, with what the program's own file dialog gives: a click in a
// table cell and the 입력 tab's 그림 (real clicks) put a picture wider than the cell into it, drawn no wider
// than the cell; the 쪽 tab's 바탕쪽 로고 puts a logo on the master page; a click after the heading and the
// 입력 tab's 문서 끼워 넣기 insert another HWPX there as a section of its own, where 그림 puts the wide picture
// into the body no wider than the text. Ctrl+S writes the file in place without a question, and the saved
// file holds the cell's picture at the cell's width, the logo, the inserted section's text and its picture.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { createBlankDocument, openHwpDocument } from '../../web/editors/hwp/engine/index.js';
import { OUT, withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { STEP_MS, clickInStudio } from './lib/editors.mjs';
import { rgbPng } from './lib/png.mjs';

const STUDIO = "const f = document.querySelector('iframe[data-kova-hwp-studio]'); const d = f && f.contentDocument;";
const pageText = `${STUDIO} return (d?.querySelector('#scroll-content')?.textContent ?? '')`;
const takingKeys = `${STUDIO} return !d.getElementById('hs-dialog').open && d.hasFocus() && d.activeElement?.id === 'hs-input'`;

// A real click on the drawn text `text`, then End: the caret after it.
async function clickAfter(road, win, what, text) {
  await clickInStudio(road, win, what, '.hs-page svg text', STEP_MS, { text });
  await road.until(win, 'the studio taking keys', takingKeys, STEP_MS);
  await road.keys(win, [{ key: 'End' }]);
}

// A ribbon button whose command asks the program's file dialog, answered with `file`.
async function fromDialog(road, win, p, tab, what, cmd, file) {
  fs.writeFileSync(path.join(p.dialogs, 'open-answer'), `${file}\n`);
  await clickInStudio(road, win, `the ${tab} tab`, `#menu-bar .menu-item[data-menu="${tab}"] .sro-tab`);
  await clickInStudio(road, win, `the ${what} button`, `[data-cmd="${cmd}"]:not([disabled])`);
}

test('kova-suite notice.hwp: a picture in a cell, a master page logo and an inserted document through the file dialog, saved in place', async (t) => {
  await withProgram(t, 'hwp-pictures', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main', 90000);
    await road.until(main, 'the studio showing the notice', `${pageText}.includes('안내')`, STEP_MS);

    await clickAfter(road, main, 'the last cell', '라');
    await fromDialog(road, main, p, 'insert', '그림', 'insert:picture', p.wide);
    await road.until(main, 'the picture drawn in the cell', `${STUDIO} const img = d.querySelector('.hs-page svg image'); if (!img) return false;
      const cells = [...d.querySelectorAll('.hs-page svg rect[fill="none"]')].map((e) => e.getBoundingClientRect()); const b = img.getBoundingClientRect();
      return cells.some((c) => b.left >= c.left - 1 && b.right <= c.right + 1 && b.top >= c.top - 1 && b.bottom <= c.bottom + 1)`, STEP_MS);

    await fromDialog(road, main, p, 'page', '바탕쪽 로고', 'page:master-logo', p.logo);
    await road.until(main, 'the logo drawn', `${STUDIO} return d.querySelectorAll('.hs-page svg image').length === 2`, STEP_MS);

    await clickAfter(road, main, 'the heading', '안내');
    await fromDialog(road, main, p, 'insert', '문서 끼워 넣기', 'insert:documents', p.appendix);
    await road.until(main, 'the appendix drawn', `${pageText}.includes('부록 내용')`, STEP_MS);
    // The caret at the inserted section's start: the same wide picture in the body, no wider than the text.
    await road.until(main, 'the studio taking keys', takingKeys, STEP_MS);
    await fromDialog(road, main, p, 'insert', '그림', 'insert:picture', p.wide);
    await road.until(main, 'the body picture drawn', `${STUDIO} return [...d.querySelectorAll('.hs-page')].some((pg) => pg.textContent.includes('부록 내용') && !!pg.querySelector('svg image'))`, STEP_MS);
    await road.shot(main, path.join(OUT, 'hwp-pictures.png'));
    const asked = fs.readFileSync(path.join(p.dialogs, 'asked.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l).kind);
    assert.deepEqual(asked, ['open', 'open', 'open', 'open']);

    await road.until(main, 'the studio taking keys', takingKeys, STEP_MS);
    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    assert.equal(await road.eval(main, `${STUDIO} return d.getElementById('hs-dialog').open`), false, 'saving asked a question');

    const back = await openHwpDocument(new Uint8Array(fs.readFileSync(p.doc)), 'notice.hwp');
    assert.equal(back.format, 'hwp');
    const sections = back.model.sections;
    assert.deepEqual(sections.map((s) => s.paragraphs.map((q) => q.text).join('|')), ['안내', '부록 내용', '|']);
    const logo = sections[0].masterPages?.both?.logo;
    assert.deepEqual(logo && [logo.mime, Buffer.from(logo.data).equals(fs.readFileSync(p.logo))], ['image/png', true]);
    const table = sections.flatMap((s) => s.paragraphs.flatMap((q) => q.tables))[0].table;
    const cell = table.cells.find((c) => c.row === 1 && c.col === 1);
    const [{ image }] = cell.paragraphs[0].images;
    assert.ok(Buffer.from(image.data).equals(fs.readFileSync(p.wide)), 'the cell holds the chosen picture');
    assert.ok(image.width < 600 * 75 && image.width <= cell.width, `the picture is ${image.width} wide in a cell of ${cell.width}`);
    assert.ok(Math.abs(image.width / image.height - 15) < 0.1, `the picture keeps its proportions: ${image.width} × ${image.height}`);
    // A4 less its margins: 59528 - 2 × 8504.
    const body = sections[1].paragraphs[0].images?.[0]?.image;
    assert.deepEqual(body && [body.width, body.height, Buffer.from(body.data).equals(fs.readFileSync(p.wide))], [42520, 2835, true]);
  }, {
    env: (home, p) => ({ KOVA_E2E_DIALOGS: p.dialogs }),
    setup: (home) => {
      const doc = path.join(home.docs, 'notice.hwp');
      const made = createBlankDocument();
      made.insertText({ section: 0, paragraph: 0, offset: 0 }, '안내');
      made.insertTable(0, 0, 2, 2, { texts: [['가', '나'], ['다', '라']] });
      fs.writeFileSync(doc, made.exportHwp());
      const appendix = path.join(home.root, 'appendix.hwpx');
      const other = createBlankDocument();
      other.insertText({ section: 0, paragraph: 0, offset: 0 }, '부록 내용');
      fs.writeFileSync(appendix, other.exportHwpx());
      const dialogs = path.join(home.root, 'dialogs');
      fs.mkdirSync(dialogs);
      // 600 × 40 pixels: wider than a cell at a pixel's size.
      const wide = path.join(home.root, 'wide.png');
      fs.writeFileSync(wide, rgbPng(600, 40, (x) => [x % 256, 120, 200]));
      const logo = path.join(home.root, 'logo.png');
      fs.writeFileSync(logo, rgbPng(30, 30, (x, y) => [200, x * 8, y * 8]));
      return { doc, appendix, dialogs, wide, logo };
    },
  });
});
