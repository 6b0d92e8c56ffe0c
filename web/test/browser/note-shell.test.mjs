// Tablet notes in the suite shell: where the entrances show, turning a document into an image PDF
// note, and stopping while pages are made. The note list's entrances run on the real PDF editor
// (pdf-suite.test.mjs).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { servedEditors, servedTree, useSite } from '../support/site.mjs';
import { openShell, snapshot, waitReady } from './shell-site.mjs';

// The real editors: which of them can give their pages as images is what decides the entrance.
const site = useSite((root) => servedTree(root));
const skip = !servedEditors()?.engines.writer ? 'the served tree has no built engines' : false;
const opts = { timeout: PAGE_TEST_TIMEOUT_MS, skip };

/**
 * Holds the HWP editor's page drawing before its first page until released, through the editor's
 * own renderer, so that stopping can be pressed while pages are made.
 */
function holdDrawing(page, key) {
  return page.evaluate(async (k) => {
    const shell = await import(document.querySelector('script[type="module"]').src);
    const handle = shell.handleOfKey(k);
    const render = handle.renderImages.bind(handle);
    handle.renderImages = async function* (options) {
      window.__drawing = true;
      await new Promise(() => {});
      yield* render(options);
    };
  }, key);
}

test('computers get no note entrances; ?note=1 shows both and publishes KovaSuiteNote', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await openShell(page, site.server, '/');
    assert.equal(await page.locator('.tb-note-do, .home-note').count(), 0);
    assert.equal(await page.evaluate(() => typeof window.KovaSuiteNote), 'undefined');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('note-ok')), false);
  });
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await openShell(page, site.server, '/?note=1');
    assert.equal(await page.locator('#drop [data-action="pick"] + .home-note').count(), 1);
    assert.equal(await page.locator('.tb-fill + .tb-note-do').count(), 1);
    assert.deepEqual(await page.evaluate(() => Object.keys(window.KovaSuiteNote).sort()), ['create', 'open']);
    assert.equal(await page.locator('.tb-note-do').isVisible(), false, 'no source in front');
    const md = await page.evaluate(() => window.KovaSuiteTabs.newDocument('md'));
    await waitReady(page, md);
    assert.equal(await page.locator('.tb-note-do').isVisible(), false, 'Markdown has no pages');
    // The word processor, spreadsheet and presentation give no page images: no entrance that
    // could only fail.
    for (const engine of ['writer', 'spread', 'slides']) {
      const key = await page.evaluate((e) => window.KovaSuiteTabs.newDocument(e), engine);
      await waitReady(page, key);
      assert.equal(await page.locator('.tb-note-do').isVisible(), false, engine);
    }
    const hwp = await page.evaluate(() => window.KovaSuiteTabs.newDocument('hwp'));
    await waitReady(page, hwp);
    await page.locator('.tb-note-do').waitFor();
  });
});

test('노트하기 turns the HWP pages into a PDF tab; the source tab stays', opts, async (t) => {
  await withPage(
    t,
    site,
    async (page) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await openShell(page, site.server, '/?note=1');
      const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('hwp'));
      await waitReady(page, key);
      await page.locator('.tb-note-do').click();
      await page.locator('#dlg[open] button[value="go"]').click();
      await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.some((x) => x.id === 'pdf'), null, { timeout: 60_000 });
      const snap = await snapshot(page);
      const pdf = snap.tabs.find((x) => x.id === 'pdf');
      assert.equal(pdf.name, '새 문서.pdf');
      assert.ok(snap.tabs.some((x) => x.key === key), 'the source tab stays');
      await waitReady(page, pdf.key);
      const text = await page.evaluate(async (k) => {
        const shell = await import(document.querySelector('script[type="module"]').src);
        const blob = await shell.handleOfKey(k).export('pdf');
        return new TextDecoder('latin1').decode(await blob.arrayBuffer());
      }, pdf.key);
      assert.ok(text.startsWith('%PDF-1.4\n'));
      assert.match(text, /\/Count 1 /);
      // The A4 page's printed size in points: its CSS pixels × 0.75.
      const [, w, h] = text.match(/\/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]/);
      assert.ok(Math.abs(w - 595.3) < 1 && Math.abs(h - 841.9) < 1, `${w} × ${h}`);
      await page.locator('.nx').waitFor({ state: 'detached', timeout: 60_000 });
      assert.equal(await page.locator('.toast.is-error').count(), 0);
    },
    { allowConsole: [/execute/] },
  );
});

test('그만두기 while pages are made closes the screen and opens nothing', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await openShell(page, site.server, '/?note=1');
    const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('hwp'));
    await waitReady(page, key);
    await holdDrawing(page, key);
    await page.locator('.tb-note-do').click();
    await page.locator('#dlg[open] button[value="go"]').click();
    await page.waitForFunction(() => window.__drawing === true);
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'btn btn-line nx-stop');
    await page.locator('.nx-stop').click();
    await page.locator('.nx').waitFor({ state: 'detached' });
    const snap = await snapshot(page);
    assert.deepEqual(snap.tabs.map((x) => x.id), ['hwp']);
    assert.equal(await page.locator('.toast').count(), 0);
  });
});

test('노트 열기 shows the note library across the editor, and a note made from it shows its page', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 1024, height: 768 });
    await openShell(page, site.server, '/?note=1');
    await page.click('.home-note');
    const host = page.locator('.editor-host.is-active');
    const panel = host.locator('[data-kova-pdf] .kpdf-panel[data-panel="notes"]');
    await panel.waitFor();
    await page.waitForFunction(() => document.querySelector('.editor-host.is-active')?.hasAttribute('data-note-library'));
    // No empty page beside the list: the list takes the editor's whole width.
    const [list, room] = await panel.evaluate((p) => [p.getBoundingClientRect().width, p.parentElement.getBoundingClientRect().width]);
    assert.ok(list >= room - 2, `the list is ${list} px of ${room} px`);
    assert.equal(await host.locator('.kpdf-pages').isVisible(), false);

    await panel.locator('[data-do="new"]').click();
    const dialog = page.locator('[data-kova-pdf] .kpdf-newnote');
    await dialog.locator('input[name="title"]').fill('회의 메모');
    await dialog.locator('[data-answer="ok"]').click();
    await host.locator('.kpdf-title', { hasText: '회의 메모' }).waitFor();
    await host.locator('.kpdf-page[data-page="0"]').waitFor({ state: 'visible' });
    assert.equal(await host.evaluate((h) => h.hasAttribute('data-note-library')), false);
  });
});
