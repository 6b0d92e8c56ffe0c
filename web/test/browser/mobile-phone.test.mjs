// Every editor on a 390 × 844 touch phone and in a 1,000 × 500 window, over the real editors and
// files made by independent tools. A screenshot of each view lands in build/phone/ for review.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { ACTION_TIMEOUT_MS, guardPage } from '../support/browser.mjs';
import { WEB_ROOT, servedTree, useSite } from '../support/site.mjs';
import { tinyPdf } from '../unit/pdf-fixtures.mjs';
import { pptx, textBox } from '../unit/slides-fixture.mjs';
import { PHONE, hwpxBytes, officeFiles, phoneSkip as skip } from './phone-files.mjs';
import { openShell, openText, waitReady } from './shell-site.mjs';

const SHOTS = path.resolve(WEB_ROOT, '../build/phone');

const site = useSite(async (root) => {
  const tree = await servedTree(root);
  if (skip) return tree;
  return { ...tree, ...(await officeFiles(root)) };
});

const LOW = { viewport: { width: 1000, height: 500 } };
const TIMEOUT = 400_000;

function files(hwpx) {
  const deck = pptx({ slides: [[textBox(2, '제목', [80, 60, 800, 80], '키위 발표')], [textBox(2, '제목', [80, 60, 800, 80], '둘째 장')]] });
  return [
    ['docx', '보고서.docx', site.docx, '.kw-canvas .page-sheet', '.kw-scroller', '키위'],
    ['xlsx', '표.xlsx', site.xlsx, null, null, '키위'],
    ['pptx', '발표.pptx', [...deck], '.sl-canvas svg', '.sl-stage', '키위'],
    ['pdf', '문서.pdf', [...tinyPdf(['Hello kiwi', 'Second kiwi'])], '.kpdf-page', '.kpdf-main', 'kiwi'],
    ['hwpx', '보고서.hwpx', hwpx, 'iframe >> .hs-page', 'iframe >> #scroll-container', '키위'],
    ['md', '메모.md', '# 제목\n\n키위 문단입니다. 아주 긴 문장이 화면 폭에서 줄을 바꿉니다.\n\n| 열 | 값 |\n|---|---|\n| 가 | 1 |\n', 'iframe >> .md-preview', 'iframe >> body'],
  ];
}

/**
 * What a reader would see go wrong, in the page and in a frame editor's document: the view wider
 * than the screen, words of button and tab labels broken over lines, and (with `fit`) a page
 * that does not fit its area or is far narrower than it.
 */
function inspect(page, fit) {
  return page.evaluate(([pageSel, areaSel]) => {
    const docs = [document, ...[...document.querySelectorAll('.editor-host:not([hidden]) iframe')].map((f) => f.contentDocument).filter(Boolean)];
    const wide = docs
      .filter((d) => d.scrollingElement.scrollWidth > d.documentElement.clientWidth + 1)
      .map((d) => `${d === document ? 'page' : 'frame'} ${d.scrollingElement.scrollWidth} > ${d.documentElement.clientWidth}`);
    const broken = [];
    for (const d of docs) {
      for (const el of d.querySelectorAll('button, [role=tab], label, .m-txt')) {
        if (!el.getClientRects().length) continue;
        const walker = d.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          // Text kept for assistive technology only sits in a 1 px box.
          if (n.parentElement.getBoundingClientRect().width <= 1) continue;
          for (const m of n.textContent.matchAll(/\S{2,}/g)) {
            const range = d.createRange();
            range.setStart(n, m.index);
            range.setEnd(n, m.index + m[0].length);
            const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
            if (tops.size > 1) broken.push(m[0]);
          }
        }
      }
    }
    const pick = (sel) => {
      if (!sel) return null;
      const [outer, inner] = sel.split(' >> ');
      if (!inner) return document.querySelector(`.editor-host:not([hidden]) ${outer}`);
      return document.querySelector(`.editor-host:not([hidden]) ${outer}`)?.contentDocument?.querySelector(inner);
    };
    let fits = null;
    const sheet = pick(pageSel);
    const area = pick(areaSel);
    if (sheet && area) {
      const s = sheet.getBoundingClientRect();
      const a = area.getBoundingClientRect();
      fits = { page: Math.round(s.width), area: Math.round(a.width), inside: s.left >= a.left - 1 && s.right <= a.right + 1 };
    }
    return { wide, broken, fits };
  }, fit ?? [null, null]);
}

function checkFit(kind, fits) {
  assert.ok(fits, `${kind}: its page shows`);
  assert.ok(fits.inside, `${kind}: the page ${fits.page} px lies inside its ${fits.area} px area`);
  assert.ok(fits.page >= fits.area * 0.8, `${kind}: the page ${fits.page} px fills its ${fits.area} px area`);
}

test('a phone reads and edits every kind of document within its width', { skip, timeout: TIMEOUT }, async () => {
  mkdirSync(SHOTS, { recursive: true });
  const maker = await site.browser.newContext(PHONE);
  const made = await maker.newPage();
  await openShell(made, site.server, '/');
  const hwpx = await hwpxBytes(made);
  await maker.close();

  for (const [kind, name, bytes, pageSel, areaSel, word] of files(hwpx)) {
    const context = await site.browser.newContext(PHONE);
    context.setDefaultTimeout(ACTION_TIMEOUT_MS);
    const page = await context.newPage();
    const guard = await guardPage(page, { server: site.server });
    try {
      await openShell(page, site.server, '/');
      const key = await openText(page, name, bytes);
      await waitReady(page, key);
      await page.waitForFunction(() => document.documentElement.dataset.mMode === 'read' && !document.getElementById('m-bar').hidden);
      if (kind === 'md') await page.frameLocator('.editor-host:not([hidden]) iframe').locator('.md-preview', { hasText: '키위' }).waitFor();
      const fit = pageSel ? [pageSel, areaSel] : null;
      // Fitting runs after the editor has laid the document out; wait for the settled result.
      let seen;
      for (let i = 0; i < 60; i++) {
        seen = await inspect(page, fit);
        if (!fit || (seen.fits?.inside && seen.fits.page >= seen.fits.area * 0.8)) break;
        await page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(true), 100))));
      }
      await page.screenshot({ path: path.join(SHOTS, `${kind}-read.png`) });
      if (word) {
        await page.click('#m-dock [data-m="find"]');
        await page.keyboard.type(word);
        await page.waitForFunction(() => /^1 \/ \d+$/.test(document.getElementById('m-fcount').textContent));
        await page.screenshot({ path: path.join(SHOTS, `${kind}-find.png`) });
        await page.press('#m-fq', 'Escape');
        await page.waitForFunction(() => document.getElementById('m-find').hidden);
      }
      assert.deepEqual(seen.wide, [], `${kind} reading: nothing reaches past the right edge`);
      assert.deepEqual(seen.broken, [], `${kind} reading: no label breaks inside a word`);
      if (fit) checkFit(kind, seen.fits);

      await page.click('#m-dock [data-m="edit"]');
      await page.waitForFunction(() => document.documentElement.dataset.mMode === 'edit');
      if (kind === 'hwpx' || kind === 'md') {
        await page.waitForFunction(() => document.querySelector('.editor-host:not([hidden]) iframe')?.contentDocument?.documentElement.classList.contains('m-edit'));
      }
      // Ribbon groups stand closer together on a phone.
      const gaps = { xlsx: '.tv-ribbon-content', hwpx: 'iframe >> #ribbon', md: 'iframe >> #ribbon' };
      if (gaps[kind]) {
        const host = page.locator('.editor-host:not([hidden])');
        const sel = gaps[kind];
        const ribbon = sel.startsWith('iframe >> ') ? host.frameLocator('iframe').locator(sel.slice(10)) : host.locator(sel);
        assert.equal(await ribbon.first().evaluate((el) => getComputedStyle(el).columnGap), '12px', `${kind}: the ribbon's group gap`);
      }
      const editing = await inspect(page, null);
      await page.screenshot({ path: path.join(SHOTS, `${kind}-edit.png`) });
      assert.deepEqual(editing.wide, [], `${kind} editing: nothing reaches past the right edge`);
      assert.deepEqual(editing.broken, [], `${kind} editing: no label breaks inside a word`);
      await guard.assertClean();
    } finally {
      await context.close();
    }
  }
});

test('Markdown on a phone shows one pane at a time: the text read, the source edited', { skip, timeout: TIMEOUT }, async () => {
  const context = await site.browser.newContext(PHONE);
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  const page = await context.newPage();
  try {
    await openShell(page, site.server, '/');
    const key = await openText(page, '메모.md', '# 제목\n\n키위 문단입니다.\n');
    await waitReady(page, key);
    const frame = page.frameLocator('.editor-host:not([hidden]) iframe');
    const panes = async () => [await frame.locator('#source').isVisible(), await frame.locator('#preview').isVisible(), await frame.locator('.md-head').isVisible()];
    await page.waitForFunction(() => document.querySelector('.editor-host:not([hidden]) iframe')?.contentDocument?.documentElement.classList.contains('m-read'));
    assert.deepEqual(await panes(), [false, true, false], 'reading: the rendered text alone, no bars');
    const width = await frame.locator('#preview').evaluate((el) => el.getBoundingClientRect().width);
    assert.ok(width > 350, `the text takes the width (${width} px)`);
    await page.click('#m-dock [data-m="edit"]');
    await page.waitForFunction(() => document.querySelector('.editor-host:not([hidden]) iframe')?.contentDocument?.documentElement.classList.contains('m-edit'));
    assert.deepEqual(await panes(), [true, false, true], 'editing: the source alone, with the tabs and ribbon');
    // Leaving the phone view gives the studio its own panes back.
    await page.evaluate(() => window.KovaSuiteMobile.set(false));
    await page.waitForFunction(() => !document.querySelector('.editor-host:not([hidden]) iframe')?.contentDocument?.getElementById('m-frame'));
    assert.deepEqual(await panes(), [true, true, true]);
  } finally {
    await context.close();
  }
});

test('a 1,000 × 500 window with ribbon folding folds each editor\'s ribbon until a tab is pressed', { skip, timeout: TIMEOUT }, async () => {
  mkdirSync(SHOTS, { recursive: true });
  const maker = await site.browser.newContext(PHONE);
  const made = await maker.newPage();
  await openShell(made, site.server, '/');
  const hwpx = await hwpxBytes(made);
  await maker.close();

  const hidden = {
    docx: ['.kw-groups', '.kw-tabs .kw-tab >> nth=1'],
    pptx: ['.sl-ribbon', '.sl-tabs [role=tab] >> nth=1'],
    hwpx: ['iframe >> #ribbon', 'iframe >> #menu-bar [role=tab]'],
    md: ['iframe >> #ribbon', 'iframe >> .sro-titletabs [role=tab]'],
  };
  for (const [kind, name, bytes] of files(hwpx)) {
    const context = await site.browser.newContext(LOW);
    context.setDefaultTimeout(ACTION_TIMEOUT_MS);
    const page = await context.newPage();
    try {
      await page.addInitScript(() => localStorage.setItem('kova-suite-ribbon-fold', 'on'));
      await openShell(page, site.server, '/');
      const key = await openText(page, name, bytes);
      await waitReady(page, key);
      await page.waitForFunction(() => document.documentElement.classList.contains('pc-short'));
      const host = page.locator('.editor-host:not([hidden])');
      const where = (sel) => (sel.startsWith('iframe >> ') ? host.frameLocator('iframe').locator(sel.slice(10)) : host.locator(sel));
      if (hidden[kind]) {
        const [ribbon, tab] = hidden[kind];
        await where(ribbon).first().waitFor({ state: 'hidden' });
        await page.screenshot({ path: path.join(SHOTS, `${kind}-low.png`) });
        await where(tab).first().click();
        await where(ribbon).first().waitFor({ state: 'visible' });
      } else if (kind === 'pdf') {
        // The title row and the toolbar share one row.
        await page.waitForFunction(() => {
          const t = document.querySelector('.editor-host:not([hidden]) .kpdf-titlebar')?.getBoundingClientRect();
          const b = document.querySelector('.editor-host:not([hidden]) .kpdf-bar')?.getBoundingClientRect();
          return t && b && Math.abs(t.top - b.top) < 2 && b.left >= t.right - 1;
        });
        await page.screenshot({ path: path.join(SHOTS, `${kind}-low.png`) });
      } else {
        await page.screenshot({ path: path.join(SHOTS, `${kind}-low.png`) });
      }
    } finally {
      await context.close();
    }
  }
});
