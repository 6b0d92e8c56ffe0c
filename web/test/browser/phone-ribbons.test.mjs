// What the suite changes in the editors' ribbons and panes for a phone, over the real editors and a
// workbook made by openpyxl: the spreadsheet's cell-format button in its folded group, the slide
// list under a slide being edited, and the PDF editor's page list before it holds a document.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ACTION_TIMEOUT_MS, guardPage, pageUntil } from '../support/browser.mjs';
import { servedTree, useSite } from '../support/site.mjs';
import { pptx, textBox } from '../unit/slides-fixture.mjs';
import { PHONE, officeFiles, phoneSkip as skip } from './phone-files.mjs';
import { holdRoute, openShell, openText, waitReady } from './shell-site.mjs';

const site = useSite(async (root) => {
  const tree = await servedTree(root);
  if (skip) return tree;
  return { ...tree, ...(await officeFiles(root)) };
});
const TIMEOUT = 300_000;
const FRONT = '.editor-host:not([hidden])';

async function phonePage(t, device = PHONE) {
  const context = await site.browser.newContext(device);
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  t.after(() => context.close());
  const page = await context.newPage();
  const guard = await guardPage(page, { server: site.server });
  await openShell(page, site.server, '/');
  return { page, guard };
}

const edit = async (page) => {
  await page.click('#m-dock [data-m="edit"]');
  await page.waitForFunction(() => document.documentElement.dataset.mMode === 'edit');
};

test('a phone folds the font group, whose panel ends with a full-width cell-format button; the PC view puts it back', { skip, timeout: TIMEOUT }, async (t) => {
  const { page, guard } = await phonePage(t);
  const key = await openText(page, '표.xlsx', site.xlsx);
  await waitReady(page, key);
  await edit(page);
  const fold = page.locator(`${FRONT} .sro-fold-btn[title="글꼴"]`);
  await fold.click();
  // Opening the panel focuses the font box, whose list drops over the panel: a tap on the panel's
  // own background closes the list.
  const panel = page.locator(`${FRONT} .sro-group.sro-fold-open`);
  const box = await panel.boundingBox();
  await page.mouse.click(box.x + box.width - 4, box.y + 4);
  const seen = await pageUntil(page, () => {
    const b = document.querySelector('.editor-host:not([hidden]) .sro-fold-open [data-action="format-dialog"]');
    const r = b?.getBoundingClientRect();
    const p = b?.closest('.sro-group').getBoundingClientRect();
    return r && r.height > 0 && { last: b === b.parentElement.lastElementChild, width: r.width, panel: p.width, height: r.height, left: p.left, right: innerWidth - p.right, label: b.textContent };
  });
  assert.equal(seen.last, true, 'the button ends the panel');
  assert.equal(seen.label, '셀 서식');
  assert.equal(Math.round(seen.height), 40);
  assert.ok(seen.width > seen.panel * 0.85, `the button takes the panel's width: ${seen.width} of ${seen.panel}`);
  assert.ok(seen.left >= 0 && seen.right >= 0, 'the panel lies within the screen');
  await page.locator(`${FRONT} .sro-fold-open [data-action="format-dialog"]`).click();
  await page.locator(`${FRONT} dialog.tv-format-dialog[open]`).waitFor();
  await page.locator(`${FRONT} dialog.tv-format-dialog [data-value="cancel"]`).click();

  await page.click('#m-bar [data-m="more"]');
  await page.click('#m-menu-box [data-m-item="pc"]');
  await page.waitForFunction(() => !window.KovaSuiteMobile.active);
  const back = await pageUntil(page, () => {
    const b = document.querySelector('.editor-host:not([hidden]) [data-action="format-dialog"]');
    const g = b?.closest('.sro-group');
    return b && !g.classList.contains('sro-folded') && !b.classList.contains('tv-launch') && { before: b.previousElementSibling?.className, after: b.nextElementSibling?.dataset.action, prio: g.dataset.sroPrio };
  });
  assert.deepEqual(back, { before: 'tv-fontbox', after: 'bold', prio: 'keep' }, 'in the PC view the button is back beside the font box and the group never folds');
  await guard.assertClean();
});

test('editing a slide on a phone gives the slide the width and puts the slide list under it', { skip, timeout: TIMEOUT }, async (t) => {
  const { page, guard } = await phonePage(t);
  const deck = pptx({ slides: [[textBox(2, '제목', [80, 60, 800, 80], '키위 발표')], [textBox(2, '제목', [80, 60, 800, 80], '둘째 장')], [textBox(2, '제목', [80, 60, 800, 80], '셋째 장')]] });
  const key = await openText(page, '발표.pptx', [...deck]);
  await waitReady(page, key);
  await edit(page);
  const seen = await pageUntil(page, () => {
    const host = document.querySelector('.editor-host:not([hidden])');
    const canvas = host.querySelector('.sl-canvas')?.getBoundingClientRect();
    const stage = host.querySelector('.sl-stage')?.getBoundingClientRect();
    const list = host.querySelector('.sl-thumbs')?.getBoundingClientRect();
    const thumbs = [...host.querySelectorAll('.sl-thumb')].map((el) => el.getBoundingClientRect());
    if (!canvas || thumbs.length !== 3 || !host.querySelector('.sl-thumb svg')) return null;
    return { slide: canvas.width, width: innerWidth, listTop: list.top, stageBottom: stage.bottom, tops: new Set(thumbs.map((r) => Math.round(r.top))).size, listRight: list.right };
  });
  assert.ok(seen.slide >= seen.width * 0.85, `the slide takes the width: ${seen.slide} of ${seen.width}`);
  assert.ok(seen.listTop >= seen.stageBottom - 1, 'the slide list lies under the slide');
  assert.equal(seen.tops, 1, 'the slide pictures stand in one row');
  assert.ok(seen.listRight <= seen.width + 1, 'the list stays within the screen');
  await guard.assertClean();
});

test('the PDF editor shows no page-list button before it holds a document, and the list once it does', { skip, timeout: TIMEOUT }, async (t) => {
  const { page, guard } = await phonePage(t, { viewport: { width: 1280, height: 800 } });
  // The PDF engine's worker held back: the new PDF's blank page waits for it.
  const hold = await holdRoute(page, '**/editors/pdf/worker/worker.js*');
  await page.evaluate(() => {
    window.KovaSuiteTabs.newDocument('pdf');
  });
  await hold.requested;
  const bar = page.locator(`${FRONT} .kpdf-bar`);
  await bar.waitFor();
  await pageUntil(page, () => document.querySelector('.editor-host:not([hidden]) [data-kova-pdf]')?.classList.contains('site-pdf-empty'));
  assert.equal(await bar.locator('[data-action="nav"]').isVisible(), false, 'no page-list button without a document');
  hold.release();
  await page.waitForFunction(() => /\/\s*1$/.test(document.querySelector('.editor-host:not([hidden]) .kpdf-total')?.textContent ?? ''));
  await bar.locator('[data-action="nav"]').click();
  await page.locator(`${FRONT} .kpdf-panel[data-panel="nav"] [data-page="0"]`).waitFor();
  await guard.assertClean();
});
