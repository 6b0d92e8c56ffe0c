// The master view: the master and layouts of the slide in view, their placeholders moved and
// formatted with the pointer and the ribbon, each one undo step, felt by every slide that hangs from
// them and kept through a save; automation edits wait until the view goes back to the slides.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useSlidesSite } from './slides-site.mjs';

const site = useSlidesSite({ width: 1400, height: 800 });
const ribbon = (page, action) => page.locator(`.sl-ribbon button[data-action="${action}"]:visible`);
const info = (page) => page.evaluate(() => window.slides.info());

test('master view: a title colour set on the master and a layout title moved reach every slide of that layout, one step each', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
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
    await page.waitForFunction((r) => window.slides.info().then((i) => i.revision === r + 1), start.revision);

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
    await page.waitForFunction((r) => window.slides.info().then((i) => i.revision === r + 2), start.revision);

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
    const again = await page.evaluate(async () => {
      const h = window.slides;
      await h.open(new Uint8Array(await (await h.export('pptx')).arrayBuffer()), 'again.pptx');
      return (await h.read({ all: true })).slides.map((s) => s.shapes.find((x) => x.text.startsWith('제목')));
    });
    for (const [i, title] of again.entries()) {
      assert.deepEqual(title.textColors.map((c) => c.toLowerCase()), ['#c00000']);
      assert.ok(Math.abs(title.y - before[i].y - 60) < 1);
    }
  });
});
