// The master view: the master and layouts of the slide in view, their placeholders moved and
// formatted with the pointer and the ribbon, each one undo step, felt by every slide that hangs from
// them and kept through a save; automation edits wait until the view goes back to the slides.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { useSlidesSite } from './slides-site.mjs';

const site = useSlidesSite({ width: 1400, height: 800 });
const ribbon = (page, action) => page.locator(`.sl-ribbon button[data-action="${action}"]:visible`);
const info = (page) => page.evaluate(() => window.slides.info());
const run = promisify(execFile);

/** Dark red pixels (the master's new title colour) in a binary PPM image. */
function redPixels(ppm) {
  const head = ppm.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  let n = 0;
  for (let i = head[0].length; i + 2 < ppm.length; i += 3) if (ppm[i] > 140 && ppm[i + 1] < 70 && ppm[i + 2] < 70) n++;
  return n;
}

test('master view: a title colour set on the master and a layout title moved reach every slide of that layout, one step each', { timeout: PAGE_TEST_TIMEOUT_MS + 400_000 }, async (t) => {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/slides-host.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.evaluate(() => window.mountSlides());
    // The new presentation's title slide, a second one of the same layout, a title typed on each.
    const titles = await page.evaluate(async () => {
      const h = window.slides;
      await h.call('slides.edit', { operation: 'add_slide', slideIndex: 0 });
      for (const i of [0, 1]) {
        const title = (await h.read({ slideIndex: i })).slide.shapes.find((s) => /^(제목|Title)/.test(s.name));
        await h.call('slides.edit', { operation: 'replace_text', slideIndex: i, shapeId: title.id, expectedText: '', text: `제목 ${i + 1}` });
      }
      await h.call('slides.switchSlide', { slideIndex: 1 });
      return [0, 1].map(() => null);
    });
    assert.equal(titles.length, 2);
    const titleOf = async (i) => page.evaluate(async (n) => (await window.slides.read({ slideIndex: n })).slide.shapes.find((s) => s.text === `제목 ${n + 1}`), i);
    const before = [await titleOf(0), await titleOf(1)];
    const start = await info(page);

    await page.locator('.sro-tab[data-tab="view"]').click();
    await ribbon(page, 'master-view').click();
    await page.waitForSelector('.sl-master-bar:not([hidden])');
    const view = await page.evaluate(async () => ({
      info: await window.slides.info(),
      pages: [...document.querySelectorAll('.sl-thumbs .sl-thumb')].map((x) => x.dataset.page),
      notes: document.querySelector('textarea.sl-notes').disabled,
      refused: await window.slides.call('slides.edit', { operation: 'add_slide' }).then(() => null, (e) => ({ message: e.message, code: e.code })),
    }));
    assert.equal(view.info.view, 'master');
    assert.equal(view.info.slideIndex, 1, 'the slide to go back to');
    assert.deepEqual(view.pages, ['ppt/slideMasters/slideMaster1.xml', 'ppt/slideLayouts/slideLayout1.xml', 'ppt/slideLayouts/slideLayout2.xml']);
    assert.equal(view.notes, true);
    assert.deepEqual(view.refused, { message: '슬라이드 마스터 보기에서는 편집할 수 없습니다. 기본 보기로 돌아가세요.', code: -32602 });
    assert.equal(view.info.revision, start.revision);

    // The master's title placeholder turns dark red from the ribbon.
    await page.locator('#slide-svg g.slide-object[data-id="2"]').click();
    await page.locator('.sro-tab[data-tab="home"]').click();
    assert.equal(await ribbon(page, 'add-slide').first().isDisabled(), true, 'no slide is added in the master view');
    await ribbon(page, 'font-color').click();
    await page.locator('.sl-menu button[data-value="#C00000"]').click();
    await pageUntil(page, (r) => window.slides.info().then((i) => i.revision === r + 1), start.revision);

    // The title layout's title is dragged 60 slide pixels down.
    await page.locator('.sl-thumb[data-page="ppt/slideLayouts/slideLayout1.xml"]').click();
    await page.waitForSelector('#slide-svg[aria-label="Title Slide"], #slide-svg');
    const svg = await page.locator('#slide-svg').boundingBox();
    const scale = svg.width / start.canvas.width;
    const box = await page.locator('#slide-svg g.slide-object[data-id="2"]').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    // Alt keeps the shape off the guides, so the move is exactly what the pointer did.
    await page.keyboard.down('Alt');
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 60 * scale, { steps: 6 });
    await page.mouse.up();
    await page.keyboard.up('Alt');
    await pageUntil(page, (r) => window.slides.info().then((i) => i.revision === r + 2), start.revision);

    await page.locator('.sl-master-bar button').click();
    await page.waitForSelector('.sl-master-bar[hidden]', { state: 'attached' });
    const back = await info(page);
    assert.deepEqual([back.view, back.slideIndex], ['normal', 1]);
    const after = [await titleOf(0), await titleOf(1)];
    for (const [i, title] of after.entries()) {
      assert.deepEqual(title.textColors.map((c) => c.toLowerCase()), ['#c00000'], `slide ${i + 1}'s title takes the master's colour`);
      assert.ok(Math.abs(title.y - before[i].y - 60) < 1, `slide ${i + 1}'s title follows its layout: ${before[i].y} → ${title.y}`);
    }
    // The thumbnails were drawn again with the new master.
    const thumbRed = await page.evaluate(() => [...document.querySelectorAll('.sl-thumbs .sl-thumb-frame')].map((f) => [...f.querySelectorAll('span')].some((s) => s.textContent.startsWith('제목') && getComputedStyle(s).color === 'rgb(192, 0, 0)')));
    assert.deepEqual(thumbRed, [true, true]);

    // Undo takes back the move and shows where it was made; the view is left again.
    await page.evaluate(() => window.slides.undo());
    const undone = await info(page);
    assert.deepEqual([undone.view, undone.revision], ['master', start.revision + 1]);
    await page.locator('.sl-master-bar button').click();
    assert.ok(Math.abs((await titleOf(1)).y - before[1].y) < 1);
    await page.evaluate(() => window.slides.redo());

    // Saved and opened again, the slides keep the master's colour and the layout's place.
    const saved = await page.evaluate(async () => [...new Uint8Array(await (await window.slides.export('pptx')).arrayBuffer())]);
    const again = await page.evaluate(async (bytes) => {
      const h = window.slides;
      await h.open(new Uint8Array(bytes), 'again.pptx');
      return (await h.read({ all: true })).slides.map((s) => s.shapes.find((x) => x.text.startsWith('제목')));
    }, saved);
    for (const [i, title] of again.entries()) {
      assert.deepEqual(title.textColors.map((c) => c.toLowerCase()), ['#c00000']);
      assert.ok(Math.abs(title.y - before[i].y - 60) < 1);
    }

    // LibreOffice draws both titles dark red, nearer the layout's new place than the old.
    const dir = await mkdtemp(path.join(os.tmpdir(), 'kova-slides-master-'));
    try {
      const file = path.join(dir, 'master.pptx');
      await writeFile(file, Buffer.from(saved));
      await run('soffice', [`-env:UserInstallation=file://${path.join(dir, 'profile')}`, '--headless', '--convert-to', 'pdf', '--outdir', dir, file], { timeout: 400_000 });
      const pdf = path.join(dir, 'master.pdf');
      const { stdout } = await run('pdftotext', ['-bbox', pdf, '-']);
      const pages = stdout.split(/<page /).slice(1);
      assert.equal(pages.length, 2);
      // Slide pixels to PDF points: three quarters.
      for (const [i, body] of pages.entries()) {
        const word = [...body.matchAll(/<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<\/word>/g)].find((m) => m[3] === '제목');
        assert.ok(word, `slide ${i + 1}'s title in LibreOffice's PDF`);
        const centre = (Number(word[1]) + Number(word[2])) / 2;
        const at = (y) => Math.abs(centre - (y + before[i].h / 2) * 0.75);
        assert.ok(at(before[i].y + 60) < at(before[i].y), `slide ${i + 1}: LibreOffice's title centre ${centre} pt`);
      }
      await run('pdftoppm', ['-r', '30', pdf, path.join(dir, 'page')]);
      for (const n of [1, 2]) assert.ok(redPixels(await readFile(path.join(dir, `page-${n}.ppm`))) > 30, `slide ${n}'s title is dark red in LibreOffice`);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  });
});
