// The presentation editor in the suite: the real shell with the real slides product (the other
// editors are the probe). Open a PPTX, see its slides, edit a text, move a shape, add a slide,
// undo, show the slides, and save: unedited the bytes come back as they were, edited the
// untouched parts keep their compressed bytes.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildTree, probesExcept, useSite } from '../support/site.mjs';
import { openShell, openText, snapshot, waitReady } from './shell-site.mjs';
import { pptx, shape, textBox, zip } from '../unit/slides-fixture.mjs';
import { zipScan } from '../../editors/slides/package/core.js';


const site = useSite((root) => buildTree(root, { extraProducts: probesExcept('slides') }));

const DECK = pptx({
  slides: [
    // The box keeps well clear of the canvas's centre line, which drags snap to at small zooms.
    [textBox(2, '제목', [80, 60, 800, 80], '첫 슬라이드'), shape(3, '상자', 'roundRect', [100, 180, 200, 120])],
    [textBox(2, '제목', [80, 60, 800, 80], '둘째 슬라이드')],
  ],
});

const entries = (bytes) =>
  new Map(zipScan(bytes, 1000).records.map(([at, len, data, packed, , crc, method]) => [
    new TextDecoder().decode(bytes.subarray(at, at + len)), { crc, method, data: Buffer.from(bytes.subarray(data, data + packed)) },
  ]));

/** Makes the tab's handle window.__slides, through the shell's own module. */
const exposeHandle = (page, key) =>
  page.evaluate(async (k) => {
    const shell = await import(document.querySelector('script[type="module"]').src);
    window.__slides = shell.handleOfKey(k);
  }, key);

test('open, draw, edit text, move, add and undo a slide, show and save a PPTX in the suite', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await openText(page, '발표.pptx', [...DECK]);
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.some((x) => x.id === 'slides'));
    const key = (await snapshot(page)).tabs.find((x) => x.id === 'slides').key;
    await waitReady(page, key);
    const title = page.locator('#slide-svg g.slide-object[data-id="2"]');
    await title.waitFor();
    assert.equal(await page.locator('.sl-thumb').count(), 2);
    assert.equal(await title.locator('foreignObject').textContent(), '첫 슬라이드');
    assert.equal((await snapshot(page)).tabs.find((x) => x.key === key).dirty, false);

    // Saving before any edit gives the opened bytes.
    const unedited = await page.evaluate(async (k) => {
      const shell = await import(document.querySelector('script[type="module"]').src);
      return [...new Uint8Array(await (await shell.handleOfKey(k).export()).arrayBuffer())];
    }, key);
    assert.deepEqual(unedited, [...DECK]);

    // Edit the title's text in place.
    await title.locator('rect.hit').dblclick();
    const editor = page.locator('textarea.sl-text-editor');
    await editor.waitFor();
    await editor.fill('바뀐 제목');
    await editor.press('Control+Enter');
    await page.waitForFunction(() => document.querySelector('#slide-svg g.slide-object[data-id="2"] foreignObject')?.textContent === '바뀐 제목');
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === true, key);

    // Drag the box by 100 slide pixels to the right.
    const svgBox = await page.locator('#slide-svg').boundingBox();
    const scale = svgBox.width / 1280;
    const box = await page.locator('#slide-svg g.slide-object[data-id="3"] rect.hit').boundingBox();
    await page.mouse.move(box.x + 20, box.y + 20);
    await page.mouse.down();
    await page.mouse.move(box.x + 20 + 50 * scale, box.y + 20, { steps: 3 });
    await page.mouse.move(box.x + 20 + 100 * scale, box.y + 20, { steps: 3 });
    await page.mouse.up();
    await page.waitForFunction(() => /^translate\(([\d.]+) 180\)$/.test(document.querySelector('#slide-svg g.slide-object[data-id="3"]')?.getAttribute('transform') ?? ''));
    const moved = await page.evaluate(() => document.querySelector('#slide-svg g.slide-object[data-id="3"]').getAttribute('transform'));
    const x = Number(/translate\(([\d.]+)/.exec(moved)[1]);
    assert.ok(Math.abs(x - 200) < 3, `moved to ${x}`);

    // Resize the box from its bottom-right corner by 50 × 30 slide pixels.
    const corner = await page.locator('#selection-layer [data-handle="11"]').boundingBox();
    await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
    await page.mouse.down();
    await page.mouse.move(corner.x + corner.width / 2 + 50 * scale, corner.y + corner.height / 2 + 30 * scale, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => {
      const r = document.querySelector('#slide-svg g.slide-object[data-id="3"] rect.hit');
      return r && Math.abs(Number(r.getAttribute('width')) - 250) < 3 && Math.abs(Number(r.getAttribute('height')) - 150) < 3;
    });

    // The yellow handle rounds the corners further: dragged to 60 px along the top edge.
    const knob = await page.locator('#selection-layer [data-adjust="adj"]').boundingBox();
    const slideBox = await page.locator('#slide-svg').boundingBox();
    await page.mouse.move(knob.x + knob.width / 2, knob.y + knob.height / 2);
    await page.mouse.down();
    await page.mouse.move(slideBox.x + (200 + 60) * scale, knob.y + knob.height / 2, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => /^M0,60 A60,60 /.test(document.querySelector('#slide-svg g.slide-object[data-id="3"] path')?.getAttribute('d') ?? ''));

    // Add a slide, then undo it.
    await page.locator('.sl-ribbon button[data-action="add-slide"]').click();
    await page.waitForFunction(() => document.querySelectorAll('.sl-thumb').length === 3);
    await page.locator('.sl-ribbon button[data-action="undo"]').click();
    await page.waitForFunction(() => document.querySelectorAll('.sl-thumb').length === 2);

    // Reorder through the tools, and read back.
    await exposeHandle(page, key);
    const info = await page.evaluate(async () => ({ read: await window.__slides.read({ slideIndex: 0 }), info: await window.__slides.info() }));
    assert.equal(info.read.slide.shapes.find((s) => s.id === '2').text, '바뀐 제목');
    assert.equal(info.info.slideCount, 2);
    const stale = await page.evaluate(async () => {
      try {
        await window.__slides.call('slides.edit', { operation: 'replace_text', slideIndex: 0, shapeId: '2', expectedText: '첫 슬라이드', text: 'x' });
        return null;
      } catch (e) {
        return { code: e.code, message: e.message, proof: e.data?.nativeMutationProof ?? null };
      }
    });
    assert.equal(stale.code, -32030, JSON.stringify(stale));
    assert.equal(stale.proof?.sideEffects, false);

    // A slide as PNG at the asked size.
    const shot = await page.evaluate(async () => window.__slides.call('doc.capture', { maxSize: 320 }));
    assert.equal(shot.mime, 'image/png');
    const png = Buffer.from(shot.base64, 'base64');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [320, 180]);
    assert.deepEqual([shot.width, shot.height, shot.slideIndex], [320, 180, 0]);

    // The slide show fills the editor and ends with Escape.
    await page.locator('.sl-ribbon button[data-action="present"]').click();
    const show = page.locator('.sl-show');
    await show.waitFor();
    assert.equal(await show.locator('svg[aria-label="슬라이드 1"]').count(), 1);
    await page.keyboard.press('ArrowRight');
    await show.locator('svg[aria-label="슬라이드 2"]').waitFor();
    await page.keyboard.press('Escape');
    await show.waitFor({ state: 'detached' });

    // The editor's own Save hands out the package as a download and marks the tab saved.
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('.sl-ribbon button[data-action="save"]').click()]);
    assert.equal(download.suggestedFilename(), '발표.pptx');
    const saved = new Uint8Array(await readFile(await download.path()));
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === false, key);

    // The edited save: the edited slide is new, every other part keeps its compressed bytes.
    const before = entries(DECK);
    const now = entries(saved);
    assert.deepEqual([...now.keys()], [...before.keys()]);
    for (const [name, e] of now) {
      if (name === 'ppt/slides/slide1.xml') {
        assert.equal(e.method, 0);
        assert.match(e.data.toString('utf8'), /바뀐 제목/);
      } else assert.ok(e.data.equals(before.get(name).data) && e.crc === before.get(name).crc, name);
    }
  });
});

test('a damaged file is refused with its reason and the start document stays', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(
    t,
    site,
    async (page) => {
      await openShell(page, site.server, '/');
      await openText(page, '발표.pptx', [...DECK]);
      await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.some((x) => x.id === 'slides'));
      const key = (await snapshot(page)).tabs.find((x) => x.id === 'slides').key;
      await waitReady(page, key);
      const bad = zip([{ name: '[Content_Types].xml', data: '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>' }]);
      await exposeHandle(page, key);
      const message = await page.evaluate(async (bytes) => {
        try {
          await window.__slides.open(new Uint8Array(bytes), '망가진.pptx');
          return 'opened';
        } catch (e) {
          return e.message;
        }
      }, [...bad]);
      assert.match(message, /Office 프레젠테이션이 아닙니다/);
      assert.equal(await page.locator('.sl-thumb').count(), 2, 'the open document stays');
    },
    { allowConsole: [/Office 프레젠테이션/] },
  );
});
