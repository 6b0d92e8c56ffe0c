// The PDF editor in the suite: the real shell and the real pdf product (the other engines are the
// probe), served under the page policy. A PDF opens, its pages render in the worker's PDFium,
// text can be found and selected, an annotation and a page turn reach the saved bytes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { buildTree, probesExcept, useSite } from '../support/site.mjs';
import { encrypted, loadCore, tinyPdf } from '../unit/pdf-fixtures.mjs';
import { openShell, openText, snapshot, waitReady } from './shell-site.mjs';


const site = useSite((root) => buildTree(root, { extraProducts: probesExcept('pdf') }));

/** Runs a handle method of the tab's editor in the page; bytes come back as arrays. */
function handleCall(page, key, what, ...args) {
  return page.evaluate(
    async ([k, what, args]) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      const handle = shell.handleOfKey(k);
      const out = what === 'export' ? await handle.export(...args) : what === 'info' ? await handle.info() : await handle.call(...args);
      return out instanceof Blob ? [...new Uint8Array(await out.arrayBuffer())] : out;
    },
    [key, what, args],
  );
}

test('open a PDF in the suite: render, find, select, annotate, turn a page, export', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const bytes = tinyPdf(['Hello world', 'Second kiwi']);
    await openShell(page, site.server, '/');
    await openText(page, '보고서.pdf', [...bytes]);
    const key = (await snapshot(page)).tabs.find((x) => x.id === 'pdf').key;
    await waitReady(page, key);

    // Both pages render through the worker: the canvases hold pixels of the page size.
    await page.waitForFunction(() => {
      const canvases = [...document.querySelectorAll('[data-kova-pdf] .kpdf-page canvas')];
      return canvases.length === 2 && canvases.every((c) => c.width > 0);
    });
    const info = await handleCall(page, key, 'info');
    assert.equal(info.product, 'pdf');
    assert.equal(info.pageCount, 2);
    assert.equal(info.dirty, false);
    assert.equal(info.name, '보고서.pdf');

    // An unedited export is the opened file, byte for byte.
    assert.deepEqual(await handleCall(page, key, 'export', 'pdf'), [...bytes]);

    // The text layer carries the page's words for selection.
    await page.waitForFunction(() => [...document.querySelectorAll('.kpdf-text .kpdf-run')].some((s) => s.textContent.includes('Hello')));
    const found = await handleCall(page, key, 'call', 'pdf.search', { query: 'kiwi' });
    assert.equal(found.count, 1);
    assert.equal(found.results[0].page, 1);
    // A hit's rectangle, as the search tool hands it out, is a valid reveal target.
    const revealed = await handleCall(page, key, 'call', 'doc.reveal', { target: { page: 1, rect: found.results[0].rects[0] } });
    assert.ok(revealed === true || revealed?.revealed === true, JSON.stringify(revealed));
    // The desktop find marks every hit; Enter steps through them, Shift+Enter back, wrapping around.
    const current = () => page.evaluate(() => [...document.querySelectorAll('[data-kova-pdf] .kpdf-hit')].map((m) => [m.closest('.kpdf-page').dataset.page, m.classList.contains('is-cur')]));
    await page.fill('[data-kova-pdf] .kpdf-query', 'o');
    await page.press('[data-kova-pdf] .kpdf-query', 'Enter');
    await page.locator('[data-kova-pdf] .kpdf-hit.is-cur').waitFor();
    const all = await current();
    assert.ok(all.length >= 3, JSON.stringify(all));
    assert.equal(all.findIndex(([, cur]) => cur), 0);
    await page.press('[data-kova-pdf] .kpdf-query', 'Enter');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-kova-pdf] .kpdf-hit')].findIndex((m) => m.classList.contains('is-cur')) === 1);
    await page.press('[data-kova-pdf] .kpdf-query', 'Shift+Enter');
    await page.press('[data-kova-pdf] .kpdf-query', 'Shift+Enter');
    await page.waitForFunction((n) => [...document.querySelectorAll('[data-kova-pdf] .kpdf-hit')].findIndex((m) => m.classList.contains('is-cur')) === n - 1, all.length);
    await page.fill('[data-kova-pdf] .kpdf-query', 'kiwi');
    await page.press('[data-kova-pdf] .kpdf-query', 'Enter');
    await page.locator('[data-kova-pdf] .kpdf-page[data-page="1"] .kpdf-hit.is-cur').waitFor();

    // Printing renders every page to a picture for the print layout.
    const printed = await page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      const ok = await shell.handleOfKey(k).execute('print');
      return [ok, document.querySelectorAll('[data-kova-pdf] .kpdf-print img').length];
    }, key);
    assert.deepEqual(printed, [true, 2]);

    // Markdown from the kit's converter over the pages' text runs.
    const md = Buffer.from(await handleCall(page, key, 'export', 'md')).toString('utf8');
    assert.match(md, /Hello world[\s\S]*Second kiwi/);
    const jsonMd = JSON.parse(Buffer.from(await handleCall(page, key, 'export', 'json-md')).toString('utf8'));
    assert.deepEqual([jsonMd.format, jsonMd.product, jsonMd.pageCount], ['json-md', 'pdf', 2]);
    await assert.rejects(handleCall(page, key, 'export', 'docx'), /pdf · txt · png/);
    await assert.rejects(
      page.evaluate(async (k) => {
        const shell = await import(document.querySelector('script[type="module"]').src);
        return shell.handleOfKey(k).execute('bogus');
      }, key),
      /알 수 없는 명령: bogus \(prev, next, /,
    );

    // A highlight through the automation tool, then a page turn from the toolbar.
    const done = await handleCall(page, key, 'call', 'pdf.command', {
      method: 'annotate',
      args: { page: 0, annotation: { type: 'highlight', rect: { x: 18, y: 30, width: 110, height: 26 } } },
    });
    assert.equal(done.revision, 1);
    assert.deepEqual(done.targets, [{ kind: 'page', page: 0, label: '1쪽' }]);
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === true, key);
    await page.locator('[data-kova-pdf] .kpdf-page[data-page="0"]').click({ position: { x: 5, y: 5 } });
    await page.click('[data-kova-pdf] button[data-action="rotate"]');
    await pageUntil(page, async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      return (await shell.handleOfKey(k).info()).revision === 2;
    }, key);

    const saved = Buffer.from(await handleCall(page, key, 'export', 'pdf'));
    const file = path.join(site.root, 'saved.pdf');
    await writeFile(file, saved);
    const pdfinfo = execFileSync('pdfinfo', ['-f', '1', '-l', '2', file], { encoding: 'utf8' });
    assert.match(pdfinfo, /^Page\s+1 rot:\s+90/m);
    assert.match(pdfinfo, /^Page\s+2 rot:\s+0/m);
    assert.match(saved.toString('latin1'), /\/Subtype\s*\/Highlight/);

    // Undo from the toolbar takes the page turn back.
    await page.click('[data-kova-pdf] button[data-action="undo"]');
    await page.waitForFunction(() => /실행 취소: 페이지 편집 · 1쪽/.test(document.querySelector('[data-kova-pdf] .kpdf-status')?.textContent ?? ''));
    const text = await handleCall(page, key, 'call', 'pdf.extractText', {});
    assert.equal(text.text, 'Hello world\n\nSecond kiwi');

    // A note clicked in the selection tool opens its contents; its text changes, then it goes.
    await handleCall(page, key, 'call', 'pdf.command', {
      method: 'annotate',
      args: { page: 1, annotation: { type: 'text', rect: { x: 250, y: 150, width: 20, height: 20 }, contents: '처음' } },
    });
    const note = page.locator('[data-kova-pdf] .kpdf-page[data-page="1"] .kpdf-annot[data-type="text"]');
    await note.click();
    await page.fill('[data-kova-pdf] .kpdf-dialog textarea', '고침');
    await page.click('[data-kova-pdf] .kpdf-dialog button[data-answer="ok"]');
    await pageUntil(page, async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      const d = await shell.handleOfKey(k).call('pdf.pageData', { page: 1 });
      return d.annotations.some((a) => a.contents === '고침');
    }, key);
    await note.click();
    await page.click('[data-kova-pdf] .kpdf-dialog button[data-answer="extra"]');
    await pageUntil(page, async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      return (await shell.handleOfKey(k).call('pdf.pageData', { page: 1 })).annotations.length === 0;
    }, key);

    // A PNG made in the page is decoded in the worker and written into the page content; a new
    // form field appears as an input over the page.
    await page.evaluate(async (k) => {
      const canvas = document.createElement('canvas');
      canvas.width = 4;
      canvas.height = 4;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#00ff00';
      ctx.fillRect(0, 0, 4, 4);
      const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
      const shell = await import(document.querySelector('script[type="module"]').src);
      const rect = { origin: { x: 200, y: 120 }, size: { width: 60, height: 40 } };
      await shell.handleOfKey(k).execute('image', { page: 1, bytes: await blob.arrayBuffer(), mimeType: 'image/png', rect });
    }, key);
    await handleCall(page, key, 'call', 'pdf.command', {
      method: 'createField',
      args: { page: 0, rect: { x: 20, y: 120, width: 150, height: 24 }, kind: 'text', name: 'who' },
    });
    await page.locator('[data-kova-pdf] .kpdf-field[data-field="who"]').waitFor();
    const withPicture = Buffer.from(await handleCall(page, key, 'export', 'pdf'));
    const pictureFile = path.join(site.root, 'picture.pdf');
    await writeFile(pictureFile, withPicture);
    const ppm = execFileSync('pdftoppm', ['-r', '72', '-f', '2', '-l', '2', '-singlefile', pictureFile]);
    const header = ppm.subarray(0, 20).toString('latin1').split(/\s+/);
    const width = Number(header[1]);
    const start = ppm.indexOf('255\n', 0, 'latin1') + 4;
    const at = start + (140 * width + 230) * 3;
    assert.deepEqual([...ppm.subarray(at, at + 3)], [0, 255, 0]);
    assert.match(execFileSync('pdfinfo', [pictureFile], { encoding: 'utf8' }), /^Form:\s+AcroForm/m);
  });
});

test('a cancelled password keeps the open document; a redacted copy opens unsaved; read shares its budget', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  const { module } = await loadCore();
  const locked = encrypted(module, tinyPdf(['locked page']), { user: 'pw', owner: 'owner', flags: 3900 });
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await openText(page, 'first.pdf', [...tinyPdf(['Hello world', 'Second kiwi'])]);
    const key = (await snapshot(page)).tabs.find((x) => x.id === 'pdf').key;
    await waitReady(page, key);
    await handleCall(page, key, 'call', 'pdf.command', { method: 'structure', args: { pageIndex: 1, action: 'rotate' } });

    const read = await handleCall(page, key, 'call', 'doc.read', { limit: 5 });
    assert.deepEqual(read.pages.map((p) => [p.page, p.text, !!p.truncated, !!p.skipped]), [[0, 'Hello', true, false], [1, null, false, true]]);
    assert.equal(read.truncated, true);

    // Another PDF that needs a password: cancelling leaves the first one with its history.
    const opening = page.evaluate(async ([k, bytes]) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      return shell.handleOfKey(k).open(new Uint8Array(bytes), 'locked.pdf').then(() => 'opened', (e) => e.message);
    }, [key, [...locked]]);
    await page.locator('[data-kova-pdf] .kpdf-dialog').waitFor();
    await page.fill('[data-kova-pdf] .kpdf-dialog input', 'wrong');
    await page.click('[data-kova-pdf] .kpdf-dialog button[data-answer="ok"]');
    await page.waitForFunction(() => /암호가 맞지 않습니다/.test(document.querySelector('[data-kova-pdf] .kpdf-dialog')?.textContent ?? ''));
    await page.click('[data-kova-pdf] .kpdf-dialog button[data-answer="cancel"]');
    assert.equal(await opening, 'PDF 를 열지 못했습니다(암호 입력 취소).');
    let info = await handleCall(page, key, 'info');
    assert.deepEqual([info.name, info.revision, info.canUndo, info.pageCount], ['first.pdf', 1, true, 2]);

    // The redacted copy as base64 leaves the document; opened, it replaces it and counts unsaved.
    const region = [{ page: 0, rect: { x: 10, y: 20, width: 100, height: 40 } }];
    const copy = await handleCall(page, key, 'call', 'pdf.redact', { regions: region, output: 'base64' });
    assert.equal(copy.name, 'first-redacted.pdf');
    assert.equal(Buffer.from(copy.base64, 'base64').subarray(0, 5).toString(), '%PDF-');
    assert.equal((await handleCall(page, key, 'info')).name, 'first.pdf');
    await handleCall(page, key, 'call', 'pdf.redact', { regions: region });
    info = await handleCall(page, key, 'info');
    assert.deepEqual([info.name, info.revision, info.dirty], ['first-redacted.pdf', 0, true]);
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === true, key);
    assert.equal((await handleCall(page, key, 'call', 'pdf.extractText', {})).text.trim(), '');

    // The right password opens the locked file in a new worker.
    const done = page.evaluate(async ([k, bytes]) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      return shell.handleOfKey(k).open(new Uint8Array(bytes), 'locked.pdf').then(() => 'opened', (e) => e.message);
    }, [key, [...locked]]);
    await page.fill('[data-kova-pdf] .kpdf-dialog input', 'pw');
    await page.click('[data-kova-pdf] .kpdf-dialog button[data-answer="ok"]');
    assert.equal(await done, 'opened');
    info = await handleCall(page, key, 'info');
    assert.deepEqual([info.name, info.encrypted, info.dirty, info.canUndo], ['locked.pdf', true, false, false]);
  });
});

test('note mode: a pen stroke is kept by the PDF’s hash, erased and brought back by the notes’ undo, found again, and exported as ink', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const bytes = tinyPdf(['Notes here', 'two']);
    await openShell(page, site.server, '/?note=1');
    await openText(page, '강의.pdf', [...bytes]);
    const key = (await snapshot(page)).tabs.find((x) => x.id === 'pdf').key;
    await waitReady(page, key);
    const noteButton = page.locator('[data-kova-pdf] button[data-action="noteEnter"]');
    await noteButton.waitFor();
    await noteButton.click();
    const box = await page.locator('[data-kova-pdf] .kpdf-page[data-page="0"]').boundingBox();
    await page.mouse.move(box.x + 60, box.y + 80);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + 60 + i * 12, box.y + 80 + i * 4);
    await page.mouse.up();
    const ink = page.locator('[data-kova-pdf] .kpdf-page[data-page="0"] .kpdf-note-ink path');
    await ink.waitFor();
    assert.equal((await handleCall(page, key, 'info')).dirty, false, 'ink lives in the notebook, not the PDF');
    // The eraser dragged across the line takes it away; the notes' own undo brings it back.
    await page.click('[data-kova-pdf] button[data-note="eraser"]');
    await page.mouse.move(box.x + 110, box.y + 60);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(box.x + 110, box.y + 60 + i * 6);
    await page.mouse.up();
    await ink.waitFor({ state: 'detached' });
    await page.click('[data-kova-pdf] button[data-note="undo"]');
    await ink.waitFor();
    assert.equal((await handleCall(page, key, 'info')).canUndo, false, 'the PDF\'s own history is untouched');

    // The same bytes opened again find the notebook by their hash.
    await storedBook(page, '강의', 1); // the notebook's scheduled flush
    await page.evaluate(async ([k, b]) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      await shell.handleOfKey(k).open(new Uint8Array(b), '강의.pdf');
    }, [key, [...bytes]]);
    await page.waitForFunction(() => /필기 1쪽을 다시 불러왔습니다/.test(document.querySelector('[data-kova-pdf] .kpdf-status')?.textContent ?? ''));
    await ink.waitFor();

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-kova-pdf] button[data-action="noteExport"]')]);
    assert.equal(download.suggestedFilename(), '강의-필기.pdf');
    const file = path.join(site.root, 'notes.pdf');
    await download.saveAs(file);
    const text = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    assert.match(text, /Pages:\s+2/);
    const raw = (await import('node:fs')).readFileSync(file).toString('latin1');
    assert.match(raw, /\/Subtype\s*\/Ink/);
    assert.match(raw, /\/KOVAInk/);
  });
});

test('the suite\'s note switch shows 필기 in the PDF editor; a switch kept by an older build moves to it once', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  // [what the page's storage holds before the editor starts, the expected switch afterwards]
  const cases = [
    [{ 'kova-pdf-note': '1' }, '1'],
    [{ 'kova-web.pdf.kova-pdf-note': 'on' }, 'on'],
    [{ 'kova-pdf-note': 'off', 'kova-web.pdf.kova-pdf-note': 'on' }, 'off'],
  ];
  for (const [stored, expected] of cases) {
    await withPage(t, site, async (page) => {
      await openShell(page, site.server, '/');
      await page.evaluate((entries) => {
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }, stored);
      await openText(page, 'a.pdf', [...tinyPdf(['Page one'])]);
      const key = (await snapshot(page)).tabs.find((x) => x.id === 'pdf').key;
      await waitReady(page, key);
      const shown = await page.locator('[data-kova-pdf] button[data-action="noteEnter"]').isVisible();
      assert.equal(shown, expected !== 'off', JSON.stringify(stored));
      const after = await page.evaluate(() => [localStorage.getItem('kova-pdf-note'), localStorage.getItem('kova-web.pdf.kova-pdf-note')]);
      assert.deepEqual(after, [expected, null], JSON.stringify(stored));
    });
  }
});

test('노트 열기 and 새 노트 use an untouched PDF tab in front, else open a new PDF tab', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await openShell(page, site.server, '/?note=1');
    const blank = await page.evaluate(() => window.KovaSuiteTabs.newDocument('pdf'));
    await waitReady(page, blank);
    await page.evaluate(() => window.KovaSuiteNote.create());
    assert.deepEqual((await snapshot(page)).tabs.map((x) => x.key), [blank], 'the untouched PDF tab is used');

    await openText(page, 'a.pdf', [...tinyPdf(['Page one'])]);
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.every((x) => !x.loading));
    const before = (await snapshot(page)).tabs.length;
    await page.evaluate(() => window.KovaSuiteNote.open());
    const after = await snapshot(page);
    assert.equal(after.tabs.length, before + 1, 'an open PDF is never replaced');
    assert.equal(after.tabs.find((x) => x.key === after.activeKey).id, 'pdf');
  });
});

/** Waits until the browser's note database holds a notebook titled `title` with `strokes` strokes; its record. */
function storedBook(page, title, strokes) {
  // The predicate is synchronous: each poll starts one read, whose answer a later poll sees.
  const check = ([title, strokes]) => {
    const w = window;
    if (w.__bookFound?.title === title && w.__bookFound.strokeCount === strokes) return w.__bookFound;
    if (!w.__bookReading) {
      w.__bookReading = true;
      const open = indexedDB.open('kova-pdf-notes');
      const done = (found) => {
        w.__bookFound = found;
        w.__bookReading = false;
      };
      open.onerror = () => done(null);
      open.onsuccess = () => {
        const db = open.result;
        if (!db.objectStoreNames.contains('notebooks')) return done(null);
        const all = db.transaction('notebooks').objectStore('notebooks').getAll();
        all.onsuccess = () => done(all.result.find((m) => m.title === title && m.strokeCount === strokes) ?? null);
        all.onerror = () => done(null);
      };
    }
    return null;
  };
  return page.waitForFunction(check, [title, strokes], { polling: 100 }).then((h) => h.jsonValue());
}

test('새 노트 on lined paper: the ruling under the pen, the stroke kept in the notebook, listed and opened again', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await openShell(page, site.server, '/?note=1');
    const blank = await page.evaluate(() => window.KovaSuiteTabs.newDocument('pdf'));
    await waitReady(page, blank);
    await page.evaluate(() => window.KovaSuiteNote.create());
    const dialog = page.locator('[data-kova-pdf] .kpdf-newnote');
    await dialog.locator('input[name="title"]').fill('수학 필기');
    await dialog.locator('[data-template="lined"]').click();
    await dialog.locator('[data-answer="ok"]').click();

    // One A4 page with the lined ruling (its red margin rule), the pen in hand.
    const paper = page.locator('[data-kova-pdf] .kpdf-page[data-page="0"] .kpdf-note-paper');
    await paper.waitFor();
    assert.equal(await paper.locator('line[stroke="#e8a2a8"]').count(), 1);
    assert.ok((await paper.locator('line').count()) > 30);
    const info = await handleCall(page, blank, 'info');
    assert.deepEqual([info.name, info.pageCount, info.dirty], ['수학 필기.pdf', 1, false]);

    const box = await page.locator('[data-kova-pdf] .kpdf-page[data-page="0"]').boundingBox();
    await page.mouse.move(box.x + 80, box.y + 90);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + 80 + i * 12, box.y + 90 + i * 3);
    await page.mouse.up();
    await page.locator('[data-kova-pdf] .kpdf-page[data-page="0"] .kpdf-note-ink path').waitFor();
    const book = await storedBook(page, '수학 필기', 1);
    assert.deepEqual([book.kind, book.template], ['note', 'lined']);
    // Exported, the page carries the ruling (stroked lines) under the ink annotation.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-kova-pdf] button[data-action="noteExport"]')]);
    assert.equal(download.suggestedFilename(), '수학 필기-필기.pdf');
    const file = path.join(site.root, 'lined.pdf');
    await download.saveAs(file);
    execFileSync('qpdf', ['--check', file]);
    const flat = execFileSync('qpdf', ['--qdf', '--object-streams=disable', file, '-'], { encoding: 'latin1' });
    // #c9d3e3 lines and the #e8a2a8 margin rule, stroked.
    assert.match(flat, /0?\.788\d* 0?\.827\d* 0?\.890\d* RG/);
    assert.match(flat, /0?\.909\d* 0?\.635\d* 0?\.658\d* RG/);
    assert.match(flat, /\/Subtype\s*\/Ink/);

    // Another document in its place; the library lists the note, and opened from there the
    // ruling and the stroke come back.
    await page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      await shell.handleOfKey(k).execute('new');
      await shell.handleOfKey(k).execute('noteLibrary');
    }, blank);
    await page.locator('[data-kova-pdf] .kpdf-note-list').waitFor();
    assert.equal(await page.locator('[data-kova-pdf] .kpdf-note-paper, [data-kova-pdf] .kpdf-note-ink').count(), 0, 'the new document has no notebook');
    const row = page.locator('[data-kova-pdf] .kpdf-note-list [data-do="open"]', { hasText: '수학 필기' });
    await row.click();
    await page.locator('[data-kova-pdf] .kpdf-page[data-page="0"] .kpdf-note-ink path').waitFor();
    await paper.locator('line[stroke="#e8a2a8"]').waitFor({ state: 'attached' });
  });
});
