// Editing on a phone-sized window (390 × 844): a workbook made by openpyxl — the folded font group's
// panel ends with a full-width "셀 서식" button that a tap opens the cell-format dialog with; a
// presentation made by LibreOffice — the slide takes the width with its slide list in a row under it.
// Screenshots land in the flow's output folder.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { OUT, withProgram } from './lib/road.mjs';
import { phoneWindow } from './lib/phone.mjs';
import { gridWorkbook, presentation } from './lib/office-fixtures.mjs';

const HOST = "const host = document.querySelector('.editor-host.is-active');";

const setup = (home) => {
  const xlsx = path.join(home.docs, '표.xlsx');
  gridWorkbook(xlsx);
  const pptx = presentation(home, ['키위 발표', '둘째 장', '셋째 장'], path.join(home.docs, '발표.pptx'));
  return { xlsx, pptx };
};

test('a phone-sized window edits a workbook and a presentation within its width', async (t) => {
  await withProgram(t, 'phone-edit-views', [], async (road, home, p) => {
    const { main, press } = await phoneWindow(road);
    assert.equal(await road.drop(main, [p.xlsx]), true, 'the window took the workbook');
    await road.until(main, 'the workbook shown', `${HOST} return !!host?.querySelector('.tv-cells')?.textContent.includes('키위')`, 180000);
    await road.until(main, 'reading', "return document.documentElement.dataset.mMode === 'read'", 60000);

    // Editing: the folded font group's panel ends with the cell-format button, the screen's width.
    await press('#m-dock [data-m="edit"]');
    await road.until(main, 'editing', "return document.documentElement.dataset.mMode === 'edit'", 60000);
    // The fold button stands before its group (its name follows the program's language). The ribbon
    // fits itself to the editing view over a few frames: the button is pressed once it has stood still.
    const fold = await road.until(main, 'the font group folded', `${HOST} const look = () => {
        const g = host.querySelector('[data-action="format-dialog"]')?.closest('.sro-group');
        const b = g?.previousElementSibling;
        const r = g?.classList.contains('sro-folded') && b?.classList.contains('sro-fold-btn') && b.getBoundingClientRect();
        return r && r.width > 0 && r.right <= innerWidth ? { b, x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
      };
      const a = look();
      for (let i = 0; i < 6; i++) await new Promise((r) => requestAnimationFrame(r));
      const b = look();
      return a && b && a.b === b.b && a.x === b.x && a.y === b.y ? { x: b.x, y: b.y } : null`, 60000);
    await road.click(main, fold.x, fold.y);
    // The open panel stays open while the ribbon fits itself again (to a shorter window and back).
    for (const height of [800, 844]) {
      await road.size(main, 390, height);
      const open = await road.until(main, `the ribbon fitted to ${height} px`, `if (innerHeight !== ${height}) return null;
        for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
        return { open: !!document.querySelector('.editor-host.is-active .sro-group.sro-fold-open') }`);
      assert.equal(open.open, true, `the font panel stays open as the ribbon fits itself to ${height} px`);
    }
    const panel = await road.until(main, 'the font panel', `${HOST} const g = host.querySelector('.sro-group.sro-fold-open');
      const r = g?.getBoundingClientRect();
      return r && r.width > 0 ? { right: r.right, top: r.top } : null`);
    // The panel focuses its font box, whose list drops over the panel: a tap on the panel's own
    // background closes the list.
    await road.click(main, panel.right - 4, panel.top + 4);
    const button = await road.until(main, 'the cell-format button', `${HOST} const b = host.querySelector('.sro-fold-open [data-action="format-dialog"]');
      const list = host.querySelector('.tv-font-list');
      const r = b?.getBoundingClientRect();
      const g = b?.closest('.sro-group').getBoundingClientRect();
      return r && r.height > 0 && (!list || list.hidden) ? { x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width, height: r.height, panel: g.width, last: b === b.parentElement.lastElementChild, screen: g.left >= 0 && g.right <= innerWidth } : null`);
    assert.equal(button.last, true, 'the button ends the panel');
    assert.ok(button.width > button.panel * 0.85 && Math.round(button.height) === 40, `a full-width button: ${button.width} × ${button.height} in ${button.panel}`);
    assert.equal(button.screen, true, 'the panel lies within the screen');
    await road.shot(main, path.join(OUT, 'phone-edit-font-panel.png'));
    await road.click(main, button.x, button.y);
    await road.until(main, 'the cell-format dialog', `${HOST} return !!host.querySelector('dialog.tv-format-dialog[open]')`);
    await press('.editor-host.is-active dialog.tv-format-dialog [data-value="cancel"]');
    await road.until(main, 'the dialog closed', `${HOST} return !host.querySelector('dialog.tv-format-dialog[open]')`);

    // A presentation: editing gives the slide the width and lays its slide list under it.
    assert.equal(await road.drop(main, [p.pptx]), true, 'the window took the presentation');
    await road.until(main, 'the presentation shown', "return [...document.querySelectorAll('.editor-host.is-active #slide-svg g.slide-object')].some((g) => g.textContent.includes('키위'))", 180000);
    await road.until(main, 'reading the presentation', "return document.documentElement.dataset.mMode === 'read'", 60000);
    await press('#m-dock [data-m="edit"]');
    const slide = await road.until(main, 'the slide and its list', `${HOST} if (document.documentElement.dataset.mMode !== 'edit') return null;
      const canvas = host.querySelector('.sl-canvas')?.getBoundingClientRect();
      const stage = host.querySelector('.sl-stage')?.getBoundingClientRect();
      const list = host.querySelector('.sl-thumbs')?.getBoundingClientRect();
      const thumbs = [...host.querySelectorAll('.sl-thumb')].map((el) => el.getBoundingClientRect());
      if (!canvas || thumbs.length !== 3 || host.querySelectorAll('.sl-thumb svg').length !== 3) return null;
      return { slide: canvas.width, width: innerWidth, under: list.top >= stage.bottom - 1, row: new Set(thumbs.map((r) => Math.round(r.top))).size === 1, inside: list.right <= innerWidth + 1 }`, 60000);
    assert.ok(slide.slide >= slide.width * 0.85, `the slide takes the width: ${slide.slide} of ${slide.width}`);
    assert.deepEqual([slide.under, slide.row, slide.inside], [true, true, true], 'the slide list is one row under the slide, within the screen');
    await road.shot(main, path.join(OUT, 'phone-edit-slide-edit.png'));
  }, { setup });
});
