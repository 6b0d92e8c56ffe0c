// Several objects of a page at once with the pointer, in the real program: a one-page PDF of three
// lines written by LibreOffice; the objects tool (a real click), a frame dragged around the first two
// lines chooses them, a drag moves them together, the size field (real keys, Enter) sets their text size,
// the Delete key removes them and Ctrl+S writes the file in place: qpdf finds it sound and poppler
// reads the third line alone.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { HANDLE, handle, PDF_VIEW, pdf, savePdfInPlace } from './lib/office-fixtures.mjs';

const LINES = ['Apples grow on the first line.', 'Pears ripen on the second line.', 'Plums stay on the third line.'];

// The object frames of the first page as rows (one per line, top first), in window pixels.
const ROWS = `${PDF_VIEW}
  const frames = [...root.querySelectorAll('.kpdf-page[data-page="0"] .kpdf-obj[data-type="text"]')].map((f) => {
    const b = f.getBoundingClientRect();
    return { index: Number(f.dataset.index), text: f.title, left: b.left, top: b.top, right: b.right, bottom: b.bottom, chosen: f.hasAttribute('data-selected') };
  });
  const rows = [];
  for (const f of frames.sort((a, b) => a.top - b.top)) {
    const row = rows.find((r) => Math.abs(r[0].top - f.top) < 4);
    if (row) row.push(f); else rows.push([f]);
  }
  return rows.length >= 3 ? rows : null;`;
const pageObjects = `const objects = (await h.call('pdf.pageData', { page: 0 })).objects.filter((o) => o.type === 'text');`;
const revision = (road, win, n) => road.until(win, `revision ${n}`, `${HANDLE} return (await h.info()).revision === ${n}`, 60000);

test('kova-suite fruit.pdf: two lines chosen with a frame, dragged, resized and deleted with the pointer and keys', async (t) => {
  await withProgram(t, 'pdf-objects', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the page drawn', `${PDF_VIEW} return !!root.querySelector('.kpdf-page[data-page="0"] .kpdf-run')`, 90000);

    const tool = await road.until(main, 'the objects tool', `${PDF_VIEW}
      const b = root.querySelector('button[data-action="tool-objects"]')?.getBoundingClientRect();
      return b && b.width > 0 ? { x: b.left + b.width / 2, y: b.top + b.height / 2 } : null`);
    await road.click(main, tool.x, tool.y);
    const rows = await road.until(main, 'frames over the lines', ROWS, 60000);

    // A frame from above the first line to between the second and third chooses the first two lines.
    const [one, two, three] = rows;
    const left = Math.min(...one.map((f) => f.left)) - 12;
    const right = Math.max(...one.map((f) => f.right), ...two.map((f) => f.right)) + 12;
    const top = Math.min(...one.map((f) => f.top)) - 8;
    const between = (Math.max(...two.map((f) => f.bottom)) + Math.min(...three.map((f) => f.top))) / 2;
    await road.drag(main, left, top, right, between);
    const chosen = await road.until(main, 'the two lines chosen', `${ROWS.replace('return rows.length >= 3 ? rows : null;', '')}
      const bar = root.querySelector('.kpdf-objbar');
      const picked = frames.filter((f) => f.chosen);
      return !bar.hidden && picked.length === ${one.length + two.length} ? picked.map((f) => f.index) : null`);
    await road.shot(main, path.join(OUT, 'pdf-objects-chosen.png')).catch(() => null);
    const startRects = await handle(road, main, `${pageObjects} return objects.map((o) => ({ index: o.objectIndex, ...o.rect }))`);

    // A drag of one chosen frame moves both lines; the third stays.
    const grab = two[0];
    const gx = (grab.left + grab.right) / 2;
    const gy = (grab.top + grab.bottom) / 2;
    await road.drag(main, gx, gy, gx, gy + 90, 10);
    await revision(road, main, 1);
    const moved = await handle(road, main, `${pageObjects} return objects.map((o) => ({ index: o.objectIndex, ...o.rect }))`);
    const dy = moved.find((o) => o.index === chosen[0]).y - startRects.find((o) => o.index === chosen[0]).y;
    assert.ok(dy > 20, `moved down ${dy} pt`);
    for (const o of moved) {
      const was = startRects.find((s) => s.index === o.index);
      const want = chosen.includes(o.index) ? dy : 0;
      assert.ok(Math.abs(o.y - was.y - want) < 1 && Math.abs(o.x - was.x) < 1, `object ${o.index}: ${was.y} → ${o.y}`);
    }

    // The size field sets the chosen lines' text size.
    const field = await road.until(main, 'the size field', `${PDF_VIEW}
      const b = root.querySelector('.kpdf-objsize')?.getBoundingClientRect();
      return b && b.width > 0 ? { x: b.left + b.width / 2, y: b.top + b.height / 2 } : null`);
    await road.click(main, field.x, field.y);
    await road.until(main, 'the size field focused', `${PDF_VIEW} return root.querySelector('.kpdf-objsize') === document.activeElement`, 30000);
    // The number is cleared from its end: a number field of WebKitGTK takes no Ctrl+A.
    await road.keys(main, [{ key: 'End' }, ...Array.from({ length: 6 }, () => ({ key: 'BackSpace' }))], '20');
    await road.until(main, 'the size typed', `${PDF_VIEW} return root.querySelector('.kpdf-objsize').value === '20'`, 30000);
    await road.keys(main, [{ key: 'Return' }]);
    await revision(road, main, 2);
    const sized = await handle(road, main, `${pageObjects} return objects.map((o) => ({ index: o.objectIndex, size: o.fontSize }))`);
    for (const o of sized) {
      if (chosen.includes(o.index)) assert.ok(Math.abs(o.size - 20) < 0.1, `object ${o.index} at ${o.size} pt`);
      else assert.ok(o.size < 16, `object ${o.index} keeps its size (${o.size} pt)`);
    }

    // Enter gave the keys back to the page: Delete removes both lines.
    await road.keys(main, [{ key: 'Delete' }]);
    await revision(road, main, 3);
    const left3 = await handle(road, main, `${pageObjects} return objects.map((o) => o.text).join(' ')`);
    assert.match(left3, /Plums/);
    assert.doesNotMatch(left3, /Apples|Pears/);

    await savePdfInPlace(road, main, p.doc);
    const text = execFileSync('pdftotext', [p.doc, '-'], { encoding: 'utf8' });
    assert.match(text, /Plums stay on the third line\./);
    assert.doesNotMatch(text, /Apples|Pears/);
  }, {
    setup: (home) => {
      // LibreOffice is slow to start on a busy machine: it gets as long as the flow allows.
      return { doc: pdf(home, LINES, path.join(home.docs, 'fruit.pdf'), { timeout: 420000, onePage: true }) };
    },
  });
});
