// Text recognition in the PDF editor, in the suite under the page policy: a page that holds only a
// picture of words is read by the recogniser served from the editor's own folder (no network),
// and its words become a text layer that search finds.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withPage } from '../support/browser.mjs';
import { buildTree, probesExcept, useSite } from '../support/site.mjs';
import { tinyPdf } from '../unit/pdf-fixtures.mjs';
import { openShell, openText, snapshot, waitReady } from './shell-site.mjs';

// Recognition is slow on a loaded two-core machine; the test waits for it, it does not time it.
const OCR_TEST_TIMEOUT_MS = 600_000;

const site = useSite((root) => buildTree(root, { extraProducts: probesExcept('pdf') }));

/** A tool of the tab's editor: {result} or {error {message, code, data}}. */
function tool(page, key, name, args) {
  return page.evaluate(
    async ([k, name, args]) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      try {
        return { result: await shell.handleOfKey(k).call(name, args) };
      } catch (e) {
        return { error: { message: e.message, code: e.code, data: e.data } };
      }
    },
    [key, name, args],
  );
}

test('recognise a picture of words, add the search layer, find the words', { timeout: OCR_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await openShell(page, site.server, '/');
    await openText(page, '스캔.pdf', [...tinyPdf([''], { width: 300, height: 200 })]);
    const key = (await snapshot(page)).tabs.find((x) => x.id === 'pdf').key;
    await waitReady(page, key);

    // The page gets a picture of two words and no text of its own.
    const png = await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 600;
      canvas.height = 150;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, 600, 150);
      ctx.fillStyle = '#000';
      ctx.font = 'bold 64px sans-serif';
      ctx.textBaseline = 'middle';
      ctx.fillText('HELLO MANGO', 30, 75);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = '';
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    });
    const placed = await tool(page, key, 'pdf.command', {
      method: 'image',
      args: { page: 0, rect: { x: 10, y: 40, width: 280, height: 70 }, mimeType: 'image/png', bytesBase64: png },
    });
    assert.equal(placed.result?.revision, 1, JSON.stringify(placed));
    assert.equal((await tool(page, key, 'pdf.search', { query: 'MANGO' })).result.count, 0);

    // A language other than the three is refused before anything runs.
    for (const language of ['jpn', 'eng+kor']) {
      const bad = await tool(page, key, 'pdf.recognizePage', { page: 0, language });
      assert.deepEqual([bad.error?.code, bad.error?.message], [-32602, '한국어 또는 영어를 선택해 주세요.']);
    }
    const badPage = await tool(page, key, 'pdf.recognizePage', { page: 3, language: 'eng' });
    assert.equal(badPage.error?.code, -32602);

    // The status line follows the recogniser.
    await page.evaluate(() => {
      const status = document.querySelector('[data-kova-pdf] .kpdf-status');
      window.__ocrStatus = [];
      new MutationObserver(() => window.__ocrStatus.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
    });

    const read = await tool(page, key, 'pdf.recognizePage', { page: 0, language: 'eng', includeWords: true });
    assert.ok(read.result, JSON.stringify(read));
    const { result } = read;
    assert.equal(result.page, 0);
    assert.match(result.text, /HELLO/, JSON.stringify(result));
    assert.match(result.text, /MANGO/);
    assert.equal(result.wordCount, result.words.length);
    assert.ok(result.confidence >= 30, JSON.stringify(result));
    // Boxes are in page points, inside the picture's rectangle.
    const mango = result.words.find((w) => w.text === 'MANGO');
    assert.ok(mango, JSON.stringify(result.words));
    assert.ok(mango.confidence >= 30);
    const r = mango.rect;
    assert.ok(r.x > 10 && r.x + r.width < 290 && r.y > 40 && r.y + r.height < 110, JSON.stringify(r));
    assert.ok(r.height > 8 && r.height < 40, JSON.stringify(r));
    const statuses = await page.evaluate(() => window.__ocrStatus);
    assert.ok(statuses.some((s) => /^문자 인식 \d+%$/.test(s)), JSON.stringify(statuses));
    // Recognition changes nothing; a stale revision is refused before the slow part.
    const stale = await tool(page, key, 'pdf.addOcrLayer', { page: 0, language: 'eng', expectedRevision: 0 });
    assert.deepEqual([stale.error?.code, stale.error?.data], [-32030, { revision: 1 }]);

    const layer = await tool(page, key, 'pdf.addOcrLayer', { page: 0, language: 'eng', expectedRevision: 1 });
    assert.ok(layer.result, JSON.stringify(layer));
    assert.equal(layer.result.page, 0);
    assert.equal(layer.result.changed, true);
    assert.ok(layer.result.wordCount >= 2, JSON.stringify(layer.result));

    // Search now finds the word where the picture shows it.
    const found = await tool(page, key, 'pdf.search', { query: 'mango' });
    assert.equal(found.result.count, 1, JSON.stringify(found));
    const hit = found.result.results[0].rects[0];
    assert.ok(Math.abs(hit.x - r.x) < 4 && Math.abs(hit.y - r.y) < 4, JSON.stringify([hit, r]));
    // The page's text layer carries the words for selection and copying.
    await page.waitForFunction(() => [...document.querySelectorAll('[data-kova-pdf] .kpdf-text .kpdf-run')].some((s) => s.textContent.includes('MANGO')));
    const text = await tool(page, key, 'pdf.extractText', {});
    assert.match(text.result.text, /HELLO\s+MANGO/);
    const info = await page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      return shell.handleOfKey(k).info();
    }, key);
    assert.deepEqual([info.revision, info.dirty, info.canUndo], [2, true, true]);

    // The screen command asks for the language; cancelling changes nothing.
    const asked = page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      return shell.handleOfKey(k).execute('ocr');
    }, key);
    const dialog = page.locator('[data-kova-pdf] .kpdf-ocr');
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('option').evaluateAll((o) => o.map((x) => x.value)), ['kor+eng', 'kor', 'eng']);
    assert.equal(await dialog.locator('select').inputValue(), 'kor+eng');
    await dialog.locator('button[data-answer="cancel"]').click();
    assert.equal(await asked, false);

    // Everything came from our own origin.
    const origin = new URL(site.server.origin).origin;
    const foreign = requests.filter((u) => !u.startsWith(origin) && !u.startsWith('blob:') && !u.startsWith('data:'));
    assert.deepEqual(foreign, []);
    assert.ok(requests.some((u) => u.endsWith('/editors/pdf/ocr/eng.traineddata.gz')), 'the language data is ours');
  });
});
