// The Writer's ribbon in the shared ribbon markup, on the served tree: in a narrow window the
// groups shrink and then fold by priority (the save group never folds), a folded group opens as a
// panel whose commands work, and the document name sits in the centred title area.
// Skipped when the tree was built without the WebAssembly engines.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { servedTree, useSite, writerBundle } from '../support/site.mjs';

const BUNDLE = writerBundle();
const skip = !BUNDLE ? 'the served tree has no writer product with its engine' : false;

const site = useSite((root) => (skip ? null : servedTree(root)));

test('narrow windows shrink, then fold the ribbon by priority; a folded group opens and runs its command', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/`);
    await page.evaluate(async (bundle) => {
      document.body.textContent = '';
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;inset:0';
      document.body.appendChild(box);
      const mod = await import(bundle);
      window.__writer = await mod.mount(box, {});
      await window.__writer.ready;
    }, BUNDLE);
    const ribbon = page.locator('.kw-groups.sro-ribbon');
    assert.equal(await page.locator('.kw-titlebar .sro-titlemid .sro-docname .kw-title').count(), 1);
    assert.equal(await page.locator('.kw-panel[data-panel="home"] .sro-folded').count(), 0);

    await page.setViewportSize({ width: 700, height: 600 });
    await page.waitForFunction(() => document.querySelector('.kw-groups')?.classList.contains('sro-fit-1'));
    await page.setViewportSize({ width: 360, height: 600 });
    await page.waitForFunction(() => document.querySelectorAll('.kw-panel[data-panel="home"] .sro-folded').length >= 2);
    const folded = await page.evaluate(() => [...document.querySelectorAll('.sro-folded')].map((g) => g.getAttribute('data-sro-name')));
    assert.deepEqual(folded.sort(), ['글꼴', '단락', '스타일', '편집'].sort(), 'lowest priorities fold; keep groups stay');
    assert.ok(await ribbon.evaluate((r) => r.querySelector('[data-sro-name="저장"]').getClientRects().length > 0));

    // The paragraph group (priority 2) folds before the font group (priority 3): open the font group.
    // The fold button stands just before its group (its label is translated with the page).
    const fontButton = page.locator('.sro-fold-btn:has(+ [data-sro-name="글꼴"])');
    await fontButton.click();
    const group = page.locator('.sro-group.sro-fold-open[data-sro-name="글꼴"]');
    await group.waitFor();
    assert.equal(await fontButton.getAttribute('aria-expanded'), 'true');
    await page.keyboard.press('Escape');
    await group.waitFor({ state: 'detached' });
    await page.evaluate(() => {
      const w = window.__writer.native;
      w.update((m) => {
        m.blocks[0].runs = [{ type: 'text', text: '굵게 할 글', marks: {} }];
      });
      w.select(w.getModel().blocks[0].id, 0, 2);
    });
    await fontButton.click();
    await group.waitFor();
    await group.locator('[data-action="bold"]').click();
    await page.waitForFunction(() => window.__writer.native.getModel().blocks[0].runs.some((r) => r.marks?.bold));
    await page.locator('.sro-group.sro-fold-open').waitFor({ state: 'detached' });
  });
});
