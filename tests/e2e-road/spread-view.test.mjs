// A workbook's view as its file sets it, in the real program: an openpyxl workbook with its first row
// and column frozen, a hidden row and a hidden column, and a zoom of 150 % opens at that zoom with the
// hidden lines gone (the arrow keys step over them); scrolled down with Page Down, the frozen row and
// column stay at the grid's edge over the rows that scroll under them, and so does a picture anchored
// in the frozen row (one anchored lower scrolls away); a real click on a frozen cell picks it; a value
// typed there shows, Ctrl+wheel zooms in, Ctrl+S writes in place, and openpyxl reads the panes, the
// hidden lines, the pictures and the zoom the user chose beside the new value.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { withProgram } from './lib/road.mjs';
import { marks, nextMark } from './lib/md.mjs';
import { STEP_MS } from './lib/editors.mjs';
import { python } from './lib/office-fixtures.mjs';

const MAKE = `
import sys, openpyxl
from openpyxl.drawing.image import Image
from PIL import Image as Picture
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'View'
ws.append(['id', 'name', 'secret', 'qty', 'price'])
for i in range(1, 301):
    ws.append([i, 'item %d' % i, 'x', i % 9, i * 1.5])
ws.freeze_panes = 'B2'
ws.row_dimensions[5].hidden = True
ws.column_dimensions['C'].hidden = True
ws.sheet_view.zoomScale = 150
for cell, colour, png in (('D1', 'red', sys.argv[2]), ('D30', 'blue', sys.argv[3])):
    Picture.new('RGB', (80, 16), colour).save(png)
    ws.add_image(Image(png), cell)
wb.save(sys.argv[1])
`;
const READ = `
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['View']
print(json.dumps({
  'freeze': ws.freeze_panes, 'row5': bool(ws.row_dimensions[5].hidden), 'colC': bool(ws.column_dimensions['C'].hidden),
  'zoom': ws.sheet_view.zoomScale, 'pictures': sorted(i.anchor._from.row + 1 for i in ws._images), 'B1': ws['B1'].value, 'A6': ws['A6'].value, 'C2': ws['C2'].value, 'E301': ws['E301'].value,
}))
`;

const GRID = `const root = document.querySelector('.editor-host:not([inert]) [data-product="spread"]') || document;`;
const nameIs = (road, win, ref) => road.until(win, `${ref} active`, `${GRID} return root.querySelector('.tv-namebox').value === '${ref}'`, STEP_MS);
// Page code: the screen rectangle of the first element matching `sel`, or null.
// WebKit reports the boxes of a zoomed element in unzoomed pixels, its place on screen divided by the
// zoom as well; a point on screen (for elementFromPoint or a real click) is the box times the zoom.
const ZOOM = 1.5;
const rectOf = (sel) => `(() => { const e = root.querySelector(${JSON.stringify(sel)}); if (!e) return null; const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; })()`;

test('kova-suite view.xlsx: frozen first row and column, a hidden row and column and 150 % zoom shown, kept by Ctrl+S', async (t) => {
  await withProgram(t, 'spread-view', (home, p) => [p.doc], async (road, home, p) => {
    const main = await road.window('main');
    await road.until(main, 'the grid', `${GRID} return root.querySelector('.tv-cell[data-ref="A1"]')?.textContent === 'id'`, STEP_MS);
    assert.equal(await road.eval(main, `${GRID} return root.querySelector('.tv-zoom').textContent`), `${ZOOM * 100}%`, 'the file\'s zoom');

    // Row 5 and column C take no room: their neighbours' headers meet, and their cells are not drawn.
    const heads = await road.eval(main, `${GRID} return {
      row5: !!root.querySelector('.tv-rowhead[data-row="5"]'), colC: !!root.querySelector('.tv-colhead[data-col="3"]'),
      r4: ${rectOf('.tv-rowhead[data-row="4"]')}, r6: ${rectOf('.tv-rowhead[data-row="6"]')},
      cB: ${rectOf('.tv-colhead[data-col="2"]')}, cD: ${rectOf('.tv-colhead[data-col="4"]')},
      cells: ['A5', 'C2'].filter((ref) => root.querySelector('.tv-cell[data-ref="' + ref + '"]')) }`);
    assert.deepEqual([heads.row5, heads.colC, heads.cells], [false, false, []], JSON.stringify(heads));
    assert.ok(Math.abs(heads.r6.top - heads.r4.bottom) < 1, `row 6 right under row 4: ${JSON.stringify(heads)}`);
    assert.ok(Math.abs(heads.cD.left - heads.cB.right) < 1, `column D right after column B: ${JSON.stringify(heads)}`);

    // The arrow keys step over the hidden row and column.
    await road.eval(main, `${GRID} root.querySelector('.tv-grid').focus(); return true`);
    await nameIs(road, main, 'A1');
    await road.keys(main, [{ key: 'Down' }, { key: 'Down' }, { key: 'Down' }, { key: 'Down' }]);
    await nameIs(road, main, 'A6');
    await road.keys(main, [{ key: 'Right' }, { key: 'Right' }]);
    await nameIs(road, main, 'D6');

    // Scrolled far down, row 1 and column A stay at the grid's top and left edge, drawn over the rows
    // under them (the point at A1's middle is A1), with the row header 1 still beside them.
    await road.keys(main, [{ key: 'Page_Down' }, { key: 'Page_Down' }, { key: 'Page_Down' }, { key: 'Page_Down' }]);
    const pinned = await road.until(main, 'row 1 and column A kept at the edge while scrolled', `${GRID}
      const vp = root.querySelector('.tv-viewport');
      if (vp.scrollTop < 400) return null;
      const view = vp.getBoundingClientRect();
      const a1 = root.querySelector('.tv-cell[data-ref="A1"]');
      const head = root.querySelector('.tv-rowhead[data-row="1"]');
      const body = [...root.querySelectorAll('.tv-cell[data-ref^="A"]')].map((c) => Number(c.dataset.ref.slice(1))).filter((r) => r > 40);
      if (!a1 || !head || !body.length) return null;
      const r = a1.getBoundingClientRect();
      const h = head.getBoundingClientRect();
      const hit = document.elementFromPoint((r.left + r.width / 2) * ${ZOOM}, (r.top + r.height / 2) * ${ZOOM});
      if (Math.abs(r.top - view.top) > 1 || Math.abs(r.left - view.left) > 1 || Math.abs(h.top - view.top) > 1) return null;
      if (!hit || !(hit === a1 || a1.contains(hit))) return null;
      // The picture anchored at D1 is drawn with the frozen row (its top at the grid's top), on the
      // frozen band over the rows scrolled under it and not cut (it fits in row 1); the one anchored
      // at D30 has scrolled out of view above. (Neither takes the pointer: a file's picture is not editable.)
      const pics = [...root.querySelectorAll('.tv-picture')];
      const top = pics.find((p) => p.closest('.tv-pinned'));
      const low = pics.find((p) => !p.closest('.tv-pinned'));
      if (!top || pics.length !== 2) return null;
      const t = top.getBoundingClientRect();
      return { scrollTop: vp.scrollTop, firstBody: Math.min(...body), picTop: t.top - view.top, picClip: getComputedStyle(top).clipPath,
        lowBelowTop: low ? low.getBoundingClientRect().bottom <= view.top : true };`, STEP_MS);
    assert.ok(pinned.firstBody > 40, JSON.stringify(pinned));
    assert.ok(Math.abs(pinned.picTop) < 2 && /^inset\((\s*0(px)?)+\)$/.test(pinned.picClip) && pinned.lowBelowTop, `the D1 picture stays with the frozen row: ${JSON.stringify(pinned)}`);
    await road.screenshots('spread-view-frozen');

    // A real click on B1 in the frozen row picks B1 (not the row scrolled under it); a value typed
    // there shows in the frozen row.
    const b1 = await road.eval(main, `${GRID}
      const b = root.querySelector('.tv-cell[data-ref="B1"]');
      const r = b.getBoundingClientRect();
      const x = Math.round((r.left + r.width / 2) * ${ZOOM});
      const y = Math.round((r.top + r.height / 2) * ${ZOOM});
      const hit = document.elementFromPoint(x, y);
      return hit && (hit === b || b.contains(hit)) ? { x, y } : null`);
    assert.ok(b1, 'B1 is on top at its place on screen');
    await road.click(main, b1.x, b1.y);
    await nameIs(road, main, 'B1');
    await road.keys(main, [], 'label');
    await road.keys(main, [{ key: 'Return' }]);
    await road.until(main, 'B1 showing the new label', `${GRID} return root.querySelector('.tv-cell[data-ref="B1"]')?.textContent === 'label'`, STEP_MS);

    // Two notches of Ctrl+wheel over the grid zoom in; the zoom so chosen is saved with the file.
    await road.wheel(main, b1.x, b1.y, { up: true, ctrl: true, count: 2 });
    const zoomed = await road.until(main, 'the grid zoomed in', `${GRID}
      const z = parseInt(root.querySelector('.tv-zoom').textContent, 10);
      return z > ${ZOOM * 100} ? z : null`, STEP_MS);

    const since = (await marks(road, main)).length;
    await road.keys(main, [{ key: 's', ctrl: true }]);
    const saved = await nextMark(road, main, since, ['save:in-place', 'save:as', 'save:error', 'save:cancel'], STEP_MS);
    assert.equal(saved.what, 'save:in-place', JSON.stringify(saved));
    assert.deepEqual(JSON.parse(python(READ, [p.doc])), {
      freeze: 'B2', row5: true, colC: true, zoom: zoomed, pictures: [1, 30], B1: 'label', A6: 5, C2: 'x', E301: 450,
    });
  }, {
    setup: (home) => {
      const doc = path.join(home.docs, 'view.xlsx');
      python(MAKE, [doc, path.join(home.root, 'red.png'), path.join(home.root, 'blue.png')]);
      return { doc };
    },
  });
});
