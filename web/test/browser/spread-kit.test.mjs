// The spreadsheet on the shared kits: keys through the shortcut profiles (the profile dialog,
// input-method composition, removal on dispose), the font lists with the session's local fonts,
// and pointer work through the interaction kit (fill handle, cancelled resize, edge auto-scroll,
// fitting a column by double click).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useSite } from '../support/site.mjs';
import { kernelSource, spreadHostSite } from './spread-site.mjs';

const PYTHON = '/usr/bin/python3';
const FONT_FILE = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

const MAKE_BOOK = `
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws['A1'] = 1
ws['A2'] = 2
ws['B1'] = 'serif'
ws['B1'].font = Font(name='Georgia')
ws['B2'] = 'mono'
ws['B2'].font = Font(name='Consolas')
ws['D1'] = 7
wb.save(sys.argv[1])
`;

const kernel = await kernelSource();
const skip = kernel ? false : 'no formula kernel built (set KOVA_WEB_OUT or KOVA_FORMULA_DIR)';

let book;
const site = useSite(async (root) => {
  const file = path.join(root, 'fonts.xlsx');
  execFileSync(PYTHON, ['-c', MAKE_BOOK, file]);
  book = await readFile(file);
  return spreadHostSite(root);
});

const waitCell = (page, ref, text) =>
  page.waitForFunction(([r, t]) => document.querySelector(`.tv-cell[data-ref="${r}"]`)?.textContent === t, [ref, text]);
const cellStyle = (page, ref, prop) => page.evaluate(([r, p]) => document.querySelector(`.tv-cell[data-ref="${r}"]`)?.style[p] ?? null, [ref, prop]);
const centre = async (page, selector) => {
  const b = await page.locator(selector).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, box: b };
};

async function mountBook(page) {
  await page.goto(`${site.server.origin}/spread-host.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.evaluate(() => window.mountSpread({}));
  await page.evaluate(async (b) => window.spread.open(new Uint8Array(b), 'fonts.xlsx'), [...book]);
  await waitCell(page, 'A2', '2');
}

async function selectCell(page, ref) {
  await page.locator('.tv-namebox').fill(ref);
  await page.locator('.tv-namebox').press('Enter');
  // Taken once the fill handle sits at the bottom right of the range's last cell (a drag that starts
  // earlier would pull the old range's handle).
  const [, col, row] = /([A-Z]+)(\d+)$/.exec(ref);
  const c = [...col].reduce((n, ch) => n * 26 + ch.charCodeAt(0) - 64, 0);
  await page.waitForFunction(([c, r]) => {
    const h = document.querySelector('.tv-fill-handle')?.getBoundingClientRect();
    const ch = document.querySelector(`.tv-colhead[data-col="${c}"]`)?.getBoundingClientRect();
    const rh = document.querySelector(`.tv-rowhead[data-row="${r}"]`)?.getBoundingClientRect();
    return !!(h?.width && ch && rh && Math.abs(h.left + h.width / 2 - ch.right) <= 4 && Math.abs(h.top + h.height / 2 - rh.bottom) <= 4);
  }, [c, Number(row)]);
}

/** Rows of the open font list: heads as "# title", entries by name. */
const fontRows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.tv-font-list:not([hidden]) > .tv-font-head, .tv-font-list:not([hidden]) > .tv-font-item')].map((n) =>
      n.classList.contains('tv-font-head') ? `# ${n.textContent}` : n.textContent,
    ),
  );

test('keys run through the shortcut profile: bold, the profile dialog, composition, removal on dispose', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    await mountBook(page);
    await selectCell(page, 'A1');
    await page.keyboard.press('Control+b');
    await page.waitForFunction(() => document.querySelector('.tv-cell[data-ref="A1"]')?.style.fontWeight === '700');
    assert.equal(await page.getAttribute('.tv-btn[data-action="bold"]', 'aria-pressed'), 'true');
    // Button tips name the keys of the profile in effect.
    assert.equal(await page.getAttribute('.tv-btn[data-action="redo"]', 'title'), '다시 실행 (Ctrl+Y)');

    // The trigger opens the "단축키 방식" dialog; choosing the Hancom style changes the keys.
    assert.equal(await page.textContent('.kova-shortcut-trigger'), '단축키: 자동 · Office식');
    await page.click('.kova-shortcut-trigger');
    await page.waitForSelector('dialog.kova-shortcut-dialog[open]');
    await page.selectOption('.kova-shortcut-mode', 'hancom');
    await page.waitForFunction(() => document.querySelector('.kova-shortcut-trigger')?.textContent === '단축키: 한컴식');
    if (await page.isVisible('dialog.kova-shortcut-dialog[open]')) await page.click('.kova-shortcut-close');
    assert.equal(await page.getAttribute('.tv-btn[data-action="redo"]', 'title'), '다시 실행 (Ctrl+Shift+Z)');
    await page.locator('.tv-grid').focus();
    await page.keyboard.press('Control+Shift+C');
    await page.waitForFunction(() => document.querySelector('.tv-cell[data-ref="A1"]')?.classList.contains('tv-al-center'));

    // During a composition the command waits for the composition's end and then runs once.
    await selectCell(page, 'A2');
    const held = await page.evaluate(() => {
      const ed = document.querySelector('.tv-cell-editor');
      ed.focus();
      ed.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
      const key = new KeyboardEvent('keydown', { key: 'i', code: 'KeyI', ctrlKey: true, isComposing: true, bubbles: true, cancelable: true });
      ed.dispatchEvent(key);
      return { prevented: key.defaultPrevented, italic: document.querySelector('.tv-cell[data-ref="A2"]')?.style.fontStyle };
    });
    assert.deepEqual(held, { prevented: true, italic: '' });
    await page.waitForTimeout(300);
    assert.equal(await cellStyle(page, 'A2', 'fontStyle'), '', 'nothing ran while composing');
    await page.evaluate(() => document.querySelector('.tv-cell-editor').dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: '' })));
    await page.waitForFunction(() => document.querySelector('.tv-cell[data-ref="A2"]')?.style.fontStyle === 'italic');
    await page.waitForTimeout(300);
    assert.equal(await cellStyle(page, 'A2', 'fontStyle'), 'italic', 'the held command ran once');
    await page.keyboard.press('Escape');

    // Disposed: the listener is gone with the trigger.
    const after = await page.evaluate(() => {
      window.spread.dispose();
      const key = new KeyboardEvent('keydown', { key: 'b', code: 'KeyB', ctrlKey: true, bubbles: true, cancelable: true });
      document.body.dispatchEvent(key);
      return { prevented: key.defaultPrevented, trigger: !!document.querySelector('.kova-shortcut-trigger') };
    });
    assert.deepEqual(after, { prevented: false, trigger: false });
  });
});

test('font lists: the workbook’s fonts, the base list, typed filtering, an added font file and the cell-format dialog', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    await mountBook(page);
    await selectCell(page, 'A1');
    await page.click('.tv-font-box');
    await page.waitForSelector('.tv-font-list:not([hidden])');
    const rows = await fontRows(page);
    const used = rows.slice(1, rows.indexOf('# 모든 글꼴'));
    assert.equal(rows[0], '# 문서에 사용된 글꼴');
    for (const name of ['Georgia', 'Consolas']) assert.ok(used.includes(name), `${name} among ${used.join(', ')}`);
    const base = rows.slice(rows.indexOf('# 모든 글꼴') + 1);
    assert.deepEqual(base.slice(0, 3), ['맑은 고딕', '굴림', '굴림체']);
    assert.ok(base.includes('Times New Roman') && base.includes('Verdana'));
    // Each entry is drawn in its own face; the kit's actions close the list.
    assert.match(await page.evaluate(() => document.querySelector('.tv-font-item[data-font="Georgia"]').style.fontFamily), /Georgia/);
    assert.ok(await page.isVisible('.tv-font-list .kova-font-actions [data-font-action="file"]'));

    // Typed text keeps the names that begin with it, ignoring case.
    await page.locator('.tv-font-box').fill('ge');
    assert.deepEqual(await fontRows(page), ['Georgia']);
    await page.locator('.tv-font-box').fill('co');
    assert.deepEqual(await fontRows(page), ['Consolas', 'Courier New']);
    // A name nobody knows is offered as typed, and Enter applies it.
    await page.locator('.tv-font-box').fill('Zq Sans');
    await page.waitForSelector('.tv-font-list .kova-font-empty');
    await page.locator('.tv-font-box').press('Enter');
    await page.waitForFunction(() => /Zq Sans/.test(document.querySelector('.tv-cell[data-ref="A1"]')?.style.fontFamily ?? ''));
    assert.ok(await page.isHidden('.tv-font-list'));

    // An added font file appears under "추가한 글꼴", before the base list.
    await page.setInputFiles('[data-local-font-input]', FONT_FILE);
    await page.waitForFunction(() => /DejaVu Sans/.test(document.querySelector('.tv-notice-text')?.textContent ?? ''));
    await page.click('.tv-font-box');
    const withAdded = await fontRows(page);
    const at = withAdded.indexOf('# 추가한 글꼴');
    assert.ok(at > 0 && at < withAdded.indexOf('# 모든 글꼴'), withAdded.join(' | '));
    assert.equal(withAdded[at + 1], 'DejaVu Sans');
    await page.keyboard.press('Escape');
    // The handle's font state (the session's local fonts) knows the added face.
    const state = await page.evaluate(() => window.spread.fontState());
    assert.ok(state.faces.some((f) => f.family === 'DejaVu Sans'), JSON.stringify(state.faces));

    // The cell-format dialog (Ctrl+1) has the same list.
    await page.locator('.tv-grid').focus();
    await page.keyboard.press('Control+1');
    await page.waitForSelector('dialog.tv-format-dialog[open]');
    await page.locator('.tv-format-dialog .tv-font-input').fill('dej');
    assert.deepEqual(await fontRows(page), ['DejaVu Sans']);
    await page.click('.tv-format-dialog .tv-font-item[data-font="DejaVu Sans"]');
    await page.locator('.tv-format-dialog .tv-size-input').fill('14');
    await page.click('.tv-format-dialog button[data-value="ok"]');
    await page.waitForFunction(() => /DejaVu Sans/.test(document.querySelector('.tv-cell[data-ref="A1"]')?.style.fontFamily ?? ''));
    assert.ok(Math.abs(parseFloat(await cellStyle(page, 'A1', 'fontSize')) - (14 * 4) / 3) < 0.01);
    assert.equal(await page.evaluate(() => document.fonts.check('12px "DejaVu Sans"')), true);
  });
});

test('pointer work through the interaction kit: fill handle, a cancelled resize, edge auto-scroll, column fit', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    await mountBook(page);
    // A1:A2 (1, 2) dragged down to A5 counts on.
    await selectCell(page, 'A1:A2');
    const handle = await centre(page, '.tv-fill-handle');
    const rowH = 22;
    await page.mouse.move(handle.x, handle.y);
    await page.mouse.down();
    await page.mouse.move(handle.x, handle.y + rowH * 3, { steps: 6 });
    assert.equal(await page.textContent('.tv-status-hint'), 'Ctrl: 연속 채우기와 복사 바꾸기 · Esc: 취소');
    await page.mouse.up();
    await waitCell(page, 'A5', '5');
    assert.equal(await page.evaluate(() => document.querySelector('.tv-cell[data-ref="A3"]').textContent), '3');
    // A single number copies; with Ctrl it counts on.
    await selectCell(page, 'D1');
    const d = await centre(page, '.tv-fill-handle');
    await page.mouse.move(d.x, d.y);
    await page.mouse.down();
    await page.keyboard.down('Control');
    await page.mouse.move(d.x, d.y + rowH * 2, { steps: 6 });
    await page.mouse.up();
    await page.keyboard.up('Control');
    await waitCell(page, 'D3', '9');

    // Escape during a column resize leaves the width as it was and changes nothing.
    const before = await page.evaluate(() => window.spread.call('doc.info', {}).then((i) => i.revision));
    const colB = await page.locator('.tv-colhead[data-col="2"]').boundingBox();
    const width = await page.evaluate(() => document.querySelector('.tv-colhead[data-col="2"]').style.width);
    await page.mouse.move(colB.x + colB.width - 1, colB.y + colB.height / 2);
    await page.mouse.down();
    await page.mouse.move(colB.x + colB.width + 60, colB.y + colB.height / 2, { steps: 5 });
    await page.waitForSelector('.tv-resize-guide');
    await page.keyboard.press('Escape');
    await page.mouse.up();
    assert.equal(await page.$('.tv-resize-guide'), null);
    assert.equal(await page.evaluate(() => document.querySelector('.tv-colhead[data-col="2"]').style.width), width);
    assert.equal(await page.evaluate(() => window.spread.call('doc.info', {}).then((i) => i.revision)), before);

    // Holding a selection drag below the grid scrolls it and extends the selection. The grid is
    // measured now: the drags above may have moved it.
    const vp = await page.locator('.tv-viewport').boundingBox();
    await page.mouse.move(vp.x + 100, vp.y + 30);
    await page.mouse.down();
    await page.mouse.move(vp.x + 100, vp.y + vp.height + 20, { steps: 5 });
    await page.waitForFunction(() => document.querySelector('.tv-viewport').scrollTop > 200);
    await page.mouse.up();
    const range = await page.inputValue('.tv-namebox');
    assert.match(range, /^B2:B(\d+)$/);
    assert.ok(Number(range.split(':B')[1]) > 20, range);

    // Double-clicking a column's right border fits it to its widest text.
    await page.evaluate(() => window.spread.call('spread.setCells', { cells: [{ cell: 'F1', input: 'a rather long piece of text for one cell' }] }));
    await selectCell(page, 'F1');
    await page.waitForFunction(() => document.querySelector('.tv-viewport').scrollTop === 0);
    // Through the locator, so the point is taken once the header stands still after the scroll.
    const colF = page.locator('.tv-colhead[data-col="6"]');
    const fBox = await colF.boundingBox();
    await colF.dblclick({ position: { x: fBox.width - 1, y: fBox.height / 2 } });
    await page.waitForFunction(() => parseFloat(document.querySelector('.tv-colhead[data-col="6"]')?.style.width) > 150);

    // Ctrl+wheel zooms the grid by notches; pointing still finds the right cell.
    const rowPx = await page.evaluate(() => document.querySelector('.tv-cell[data-ref="A3"]').getBoundingClientRect().height);
    const grid = await centre(page, '.tv-viewport');
    await page.mouse.move(grid.x, grid.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.querySelector('.tv-zoom')?.textContent === '120%');
    await page.evaluate(() => { document.querySelector('.tv-viewport').scrollTop = 0; });
    await page.click('.tv-cell[data-ref="A3"]');
    assert.equal(await page.inputValue('.tv-namebox'), 'A3');
    // Read in the page: the grid may draw its rows again after the scroll, replacing the cell.
    await page.waitForFunction((h) => Math.abs((document.querySelector('.tv-cell[data-ref="A3"]')?.getBoundingClientRect().height ?? 0) - h * 1.2) < 1, rowPx);
  });
});

test('a narrow ribbon folds its groups, the font group never; a folded group opens and works; the title stays centred', { timeout: PAGE_TEST_TIMEOUT_MS, skip }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/spread-host.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.evaluate(() => {
      document.getElementById('host').style.width = '640px';
      return window.mountSpread({});
    });
    await page.evaluate(() => window.spread.call('spread.setCells', { cells: [{ cell: 'A1', input: 'x' }] }));
    await page.waitForFunction(() => document.querySelectorAll('.tv-ribbon .sro-group.sro-folded').length > 0);
    const state = await page.evaluate(() => {
      const r = document.querySelector('.tv-ribbon .sro-ribbon');
      return {
        fitted: r.classList.contains('sro-fit-1'),
        fontFolded: r.querySelector('.sro-group[data-sro-name="글꼴"]').classList.contains('sro-folded'),
        buttons: [...r.querySelectorAll('.sro-fold-btn:not([hidden])')].map((b) => b.title),
      };
    });
    assert.equal(state.fitted, true);
    assert.equal(state.fontFolded, false);
    assert.ok(state.buttons.includes('맞춤'), state.buttons.join(', '));
    // The folded group opens as a panel; a command inside runs and closes it.
    await page.click('.sro-fold-btn[title="맞춤"]');
    await page.waitForSelector('.sro-group[data-sro-name="맞춤"].sro-fold-open');
    await page.click('.sro-group[data-sro-name="맞춤"] .tv-btn[data-value="center"]');
    await page.waitForFunction(() => document.querySelector('.tv-cell[data-ref="A1"]')?.classList.contains('tv-al-center'));
    await page.waitForFunction(() => document.querySelector('.sro-group[data-sro-name="맞춤"]').classList.contains('sro-folded'));
    // The document name is centred on the whole title bar, not on the space beside the app mark and
    // the ribbon tabs, once the bar is wide enough for that.
    await page.evaluate(() => {
      document.getElementById('host').style.width = '1200px';
    });
    await page.waitForFunction(() => {
      const bar = document.querySelector('.tv-titlebar').getBoundingClientRect();
      const name = document.querySelector('.tv-titlebar .sro-docname').getBoundingClientRect();
      return Math.abs(name.left + name.width / 2 - (bar.left + bar.width / 2)) <= 1;
    });
  });
});
