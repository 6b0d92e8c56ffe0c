// Tablet notes in the suite shell: where the entrances show, turning a document into an image PDF
// note, and stopping while pages are made. The note list's entrances run on the real PDF editor
// (pdf-suite.test.mjs).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openShell, snapshot, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

/** Gives the tab's editor page images: `pages` sizes in CSS pixels; `hang` stalls after the first page. */
function fakePages(page, key, pages, { hang = false } = {}) {
  return page.evaluate(
    async ([k, list, stall]) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      const handle = shell.handleOfKey(k);
      window.__rendered = 0;
      handle.imageSources = async () => ({ sources: list.map((_, i) => ({ index: i })) });
      handle.renderImages = async function* ({ scale }) {
        for (const [w, h] of list) {
          if (stall && window.__rendered === 1) {
            // An editor that never looks at the signal: stopping must not wait for it.
            await new Promise(() => {});
          }
          const canvas = new OffscreenCanvas(Math.round(w * scale), Math.round(h * scale));
          const g = canvas.getContext('2d');
          g.fillStyle = '#2a6';
          g.fillRect(10, 10, 40, 40);
          window.__rendered++;
          yield { blob: await canvas.convertToBlob({ type: 'image/png' }), sourceWidth: w, sourceHeight: h };
        }
      };
    },
    [key, pages, hang],
  );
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
  });
});

test('노트하기 turns the pages into a PDF tab; the source tab stays', opts, async (t) => {
  await withPage(
    t,
    site,
    async (page) => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await openShell(page, site.server, '/?note=1');
      const key = await page.evaluate(() => window.KovaSuiteTabs.open(new File(['hello'], '보고서.docx')));
      await waitReady(page, key);
      await fakePages(page, key, [
        [794, 1123],
        [1123, 794],
      ]);
      await page.locator('.tb-note-do').waitFor();
      await page.locator('.tb-note-do').click();
      await page.locator('#dlg[open] button[value="go"]').click();
      await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.some((x) => x.id === 'pdf'), null, { timeout: 60_000 });
      const snap = await snapshot(page);
      const pdf = snap.tabs.find((x) => x.id === 'pdf');
      assert.equal(pdf.name, '보고서.pdf');
      assert.ok(snap.tabs.some((x) => x.key === key), 'the source tab stays');
      await waitReady(page, pdf.key);
      const text = await page.evaluate(async (k) => {
        const shell = await import(document.querySelector('script[type="module"]').src);
        return (await shell.handleOfKey(k).read()).text;
      }, pdf.key);
      assert.ok(text.startsWith('%PDF-1.4\n'));
      assert.match(text, /\/Count 2 /);
      // Printed sizes in points: CSS pixels × 0.75.
      assert.match(text, /\/MediaBox \[0 0 595.5 842.25\]/);
      assert.match(text, /\/MediaBox \[0 0 842.25 595.5\]/);
      assert.match(text, /\/Width 1588 \/Height 2246 /, 'pages drawn at the writer scale 2');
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
    const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('slides'));
    await waitReady(page, key);
    await fakePages(page, key, [[960, 540], [960, 540], [960, 540]], { hang: true });
    await page.locator('.tb-note-do').click();
    await page.locator('#dlg[open] button[value="go"]').click();
    await page.locator('.nx-row img').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'btn btn-line nx-stop');
    await page.locator('.nx-stop').click();
    await page.locator('.nx').waitFor({ state: 'detached' });
    const snap = await snapshot(page);
    assert.deepEqual(snap.tabs.map((x) => x.id), ['slides']);
    assert.equal(await page.locator('.toast').count(), 0);
  });
});
