// The phone view over the real word processor: its title and status bars go, its ribbon goes
// while reading, the pages are zoomed to the screen width with the editor's own zoom, and the
// find bar selects hits through the editor's search. Skipped without the writer engine.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { ACTION_TIMEOUT_MS, PAGE_TEST_TIMEOUT_MS, guardPage } from '../support/browser.mjs';
import { servedEditors, servedTree, useSite } from '../support/site.mjs';
import { tinyPdf } from '../unit/pdf-fixtures.mjs';
import { pptx, textBox } from '../unit/slides-fixture.mjs';
import { openShell, openText, waitReady } from './shell-site.mjs';
import { doubleTap, pinch } from './touch.mjs';

const PYTHON = '/usr/bin/python3';

const skip = !servedEditors()?.engines.writer ? 'the served tree has no writer engine' : !existsSync(PYTHON) ? 'no python3' : false;

const MAKE = `
import sys, docx
d = docx.Document()
d.add_paragraph('첫째 문단입니다.')
d.add_paragraph('둘째 문단입니다.')
d.add_paragraph('끝')
d.save(sys.argv[1])
`;

const site = useSite(async (root) => {
  if (skip) return servedTree(root);
  const fixture = path.join(root, 'report.docx');
  execFileSync(PYTHON, ['-c', MAKE, fixture]);
  return { ...(await servedTree(root)), fixture };
});

const PHONE = { viewport: { width: 390, height: 800 }, isMobile: true, hasTouch: true };

/** Runs fn(page, cdp) on the suite's home in a phone-sized touch context; the page must stay clean. */
async function onPhone(fn) {
  const context = await site.browser.newContext(PHONE);
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  const page = await context.newPage();
  const guard = await guardPage(page, { server: site.server });
  try {
    await openShell(page, site.server, '/');
    await fn(page, await context.newCDPSession(page));
    await guard.assertClean();
  } finally {
    await context.close();
  }
}

test('Writer on a phone: bars hidden, pages fitted to the width, hits found and selected', { skip, timeout: PAGE_TEST_TIMEOUT_MS }, async () => {
  await onPhone(async (page) => {
    const bytes = [...(await readFile(site.fixture))];
    const key = await page.evaluate(([b]) => window.KovaSuiteTabs.open(new File([new Uint8Array(b)], 'report.docx')), [bytes]);
    await waitReady(page, key);
    const host = page.locator('[data-kova-writer]').last();
    await host.locator('.kova-para', { hasText: '둘째 문단입니다.' }).waitFor();
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');

    const shown = (sel) => host.locator(sel).first().evaluate((el) => getComputedStyle(el).display !== 'none');
    assert.deepEqual([await shown('.kw-titlebar'), await shown('.kw-status'), await shown('.kw-ribbon')], [false, false, false]);

    // The A4 page (794 px at 100 %) is zoomed down in the editor's own steps until it fits.
    await page.waitForFunction(() => {
      const sheet = document.querySelector('[data-kova-writer] .page-sheet');
      const scroller = document.querySelector('[data-kova-writer] .kw-scroller');
      return sheet && scroller && sheet.getBoundingClientRect().width <= scroller.clientWidth && sheet.getBoundingClientRect().width > scroller.clientWidth * 0.6;
    });

    await page.click('#m-dock [data-m="find"]');
    await page.keyboard.type('문단');
    await page.waitForFunction(() => document.getElementById('m-fcount').textContent === '1 / 2');
    await page.click('#m-find [data-mf="next"]');
    await page.waitForFunction(() => document.getElementById('m-fcount').textContent === '2 / 2');
    const selected = await page.evaluate(() => String(document.getSelection()));
    assert.equal(selected, '문단');
    const para = await page.evaluate(() => document.getSelection().anchorNode?.parentElement?.closest('.kova-para')?.textContent);
    assert.equal(para, '둘째 문단입니다.');
    // The document was searched, not changed.
    assert.equal((await page.evaluate(() => window.KovaSuiteTabs.snapshot().tabs.find((t) => t.id === 'writer').dirty)), false);

    await page.press('#m-fq', 'Escape');
    // Editing brings the ribbon back; the title and status bars stay hidden.
    await page.click('#m-dock [data-m="edit"]');
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'edit');
    assert.deepEqual([await shown('.kw-titlebar'), await shown('.kw-ribbon')], [false, true]);

    // Landscape editing with folding on keeps only the tab row; a tab shows the panels, the page hides them.
    await page.click('#m-bar [data-m="more"]');
    await page.click('[data-m-item="fold"]');
    await page.waitForFunction(() => !document.documentElement.classList.contains('m-pin'));
    await page.setViewportSize({ width: 800, height: 390 });
    await page.waitForFunction(() => document.documentElement.classList.contains('m-land'));
    assert.deepEqual([await shown('.kw-tabs'), await shown('.kw-groups')], [true, false]);
    await host.locator('.kw-tab').nth(1).click();
    assert.equal(await shown('.kw-groups'), true);
    await host.locator('.kova-para').first().click();
    assert.equal(await shown('.kw-groups'), false);
  });
});

test('PDF on a phone: the toolbar goes while reading and the find bar turns to each hit\'s page', { timeout: PAGE_TEST_TIMEOUT_MS }, async () => {
  await onPhone(async (page) => {
    const key = await openText(page, 'kiwi.pdf', [...tinyPdf(['Hello kiwi', 'Second kiwi'])]);
    await waitReady(page, key);
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');
    const bar = page.locator('[data-kova-pdf] .kpdf-bar').last();
    assert.equal(await bar.evaluate((el) => getComputedStyle(el).display), 'none');

    await page.click('#m-dock [data-m="find"]');
    await page.keyboard.type('KIWI');
    await page.waitForFunction(() => document.getElementById('m-fcount').textContent === '1 / 2');
    await page.click('#m-find [data-mf="next"]');
    await page.waitForFunction(() => document.getElementById('m-fcount').textContent === '2 / 2');
    await page.waitForFunction(() => document.querySelector('[data-kova-pdf] .kpdf-pagenum')?.value === '2');
    // Every hit is marked on its page; the one shown stands apart.
    const marks = () => page.evaluate(() => [0, 1].map((i) => [...document.querySelectorAll(`[data-kova-pdf] .kpdf-page[data-page="${i}"] .kpdf-hit`)].map((m) => m.classList.contains('is-cur'))));
    assert.deepEqual(await marks(), [[false], [true]]);
    await page.click('#m-find [data-mf="next"]');
    await page.waitForFunction(() => document.getElementById('m-fcount').textContent === '1 / 2');
    await page.waitForFunction(() => document.querySelector('[data-kova-pdf] .kpdf-pagenum')?.value === '1');
    assert.deepEqual(await marks(), [[true], [false]]);
    // Closing the find bar takes the marks away.
    await page.click('#m-find [data-mf="close"]');
    await page.waitForFunction(() => !document.querySelector('[data-kova-pdf] .kpdf-hit'));
  });
});

test('slides on a phone: every hit on the slide in view is highlighted, the one shown apart', { timeout: PAGE_TEST_TIMEOUT_MS }, async () => {
  await onPhone(async (page) => {
    const deck = pptx({ slides: [[textBox(2, 'a', [80, 60, 800, 80], 'Kiwi one')], [textBox(2, 'b', [80, 60, 800, 80], 'one kiwi two\nthree KIWI')]] });
    const key = await openText(page, 'kiwi.pptx', [...deck]);
    await waitReady(page, key);
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');

    // [current, others] as text and, for the others, how many; null while the marks are not painted.
    const marks = () => page.evaluate(() => {
      const get = (name) => [...(CSS.highlights.get(name) ?? [])].map((r) => `${r.toString()}@${r.startContainer.parentElement.closest('.slide-paragraph')?.textContent}`);
      return CSS.highlights.has('m-find') ? [get('m-find'), get('m-find-all')] : null;
    });
    const until = async (want) => {
      await page.waitForFunction((w) => {
        const get = (name) => [...(CSS.highlights.get(name) ?? [])].map((r) => `${r.toString()}@${r.startContainer.parentElement.closest('.slide-paragraph')?.textContent}`);
        return JSON.stringify(CSS.highlights.has('m-find') ? [get('m-find'), get('m-find-all')] : null) === JSON.stringify(w);
      }, want);
      assert.deepEqual(await marks(), want);
    };

    await page.click('#m-dock [data-m="find"]');
    await page.keyboard.type('kiwi');
    await page.waitForFunction(() => document.getElementById('m-fcount').textContent === '1 / 3');
    await until([['Kiwi@Kiwi one'], []]);
    // Slide 2: two hits in one box, on two lines.
    await page.click('#m-find [data-mf="next"]');
    await page.waitForFunction(() => document.getElementById('m-fcount').textContent === '2 / 3');
    await until([['kiwi@one kiwi two'], ['KIWI@three KIWI']]);
    await page.click('#m-find [data-mf="next"]');
    await page.waitForFunction(() => document.getElementById('m-fcount').textContent === '3 / 3');
    await until([['KIWI@three KIWI'], ['kiwi@one kiwi two']]);
    // Searched, not changed; closing takes the marks away.
    assert.equal((await page.evaluate(() => window.KovaSuiteTabs.snapshot().tabs.find((t) => t.id === 'slides').dirty)), false);
    await page.click('#m-find [data-mf="close"]');
    await page.waitForFunction(() => !CSS.highlights.has('m-find') && !CSS.highlights.has('m-find-all'));
  });
});

test('a PDF zooms through its own zoom: a double tap 2.5 times and back, two fingers by their spread', { timeout: PAGE_TEST_TIMEOUT_MS }, async () => {
  await onPhone(async (page, cdp) => {
    const key = await openText(page, 'zoom.pdf', [...tinyPdf(['Hello zoom', 'Second page'])]);
    await waitReady(page, key);
    await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read');
    await page.locator('[data-kova-pdf] .kpdf-pages[data-suite-pinch]').waitFor({ state: 'attached' });
    const shown = () => page.evaluate(() => parseFloat(document.querySelector('[data-kova-pdf] .kpdf-zoom').textContent));
    const near = (want) => page.waitForFunction((w) => Math.abs(parseFloat(document.querySelector('[data-kova-pdf] .kpdf-zoom').textContent) - w) <= 2, want);
    const start = await shown();
    const r = await page.locator('[data-kova-pdf] .kpdf-page').first().boundingBox();
    const at = [Math.round(r.x + r.width / 2), Math.round(r.y + Math.min(r.height / 2, 150))];

    await doubleTap(cdp, ...at);
    await near(start * 2.5);
    // The tapped point of the page stays under the finger.
    const under = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.kpdf-page')?.dataset.page, at);
    assert.equal(under, '0');
    await doubleTap(cdp, ...at);
    await near(start);

    await pinch(cdp, at, 60, 120);
    await near(start * 2);
    assert.equal(await page.evaluate(() => visualViewport.scale), 1, 'the page itself never scales');
  });
});
