// Page image export in Chromium: portable SVG, the PNG cache and font tokens, refused outside
// resources, downloads as one PNG or as a ZIP, and the dialog.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFile, mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { makeTestFonts } from '../fonts/fonts.mjs';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { removeTree } from '../support/tree.mjs';
import { useSite } from '../support/site.mjs';
import { officeTree } from './office-site.mjs';

const run = promisify(execFile);
const PNG_1X1 = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');

const site = useSite(async (root) => {
  const [tree, fonts] = await Promise.all([officeTree(root, { 'dot.png': PNG_1X1 }), makeTestFonts()]);
  try {
    await mkdir(path.join(tree.out, 'fonts'));
    await copyFile(path.join(fonts.dir, 'plain.ttf'), path.join(tree.out, 'fonts', 'plain.ttf'));
  } finally {
    await removeTree(fonts.dir);
  }
  return tree;
});

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

// A vector product over SVG texts in the page: pages[i] is the SVG of page i; `version` is what
// verify compares; every toBlob call of a canvas is counted as one drawing.
async function open(t, fn, guard = {}) {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/office.html`);
    await page.waitForFunction(() => window.KovaPageImages);
    await page.evaluate(() => {
      window.drawn = 0;
      const toBlob = HTMLCanvasElement.prototype.toBlob;
      HTMLCanvasElement.prototype.toBlob = function (...args) {
        window.drawn++;
        return toBlob.apply(this, args);
      };
      window.doc = { pages: [], version: 1 };
      window.exporter = window.KovaPageImages.create({
        product: 'slides',
        representation: 'vector',
        available: () => true,
        sources: () => window.doc.pages.map((_, index) => ({ index, name: `slide-${index + 1}` })),
        prepare: () => ({ version: window.doc.version }),
        verify: (ctx) => {
          if (ctx.version !== window.doc.version) throw new Error('내보내는 동안 문서가 바뀌었습니다. 다시 내보내 주세요.');
        },
        svg: (source) => window.doc.pages[source.index],
      });
      window.collect = async (options) => {
        const out = [];
        for await (const r of window.exporter.render(options)) out.push({ ...r, blob: undefined, size: r.blob.size, type: r.blob.type, text: r.format === 'svg' ? await r.blob.text() : null });
        return out;
      };
    });
    await fn(page);
  }, guard);
}

const SVG = (body, attrs = 'viewBox="0 0 200 100"') => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ${attrs}>${body}</svg>`;

test('a portable SVG has no scripts or handlers, its pictures inside and ids renumbered', opts, async (t) => {
  await open(t, async (page) => {
    await page.evaluate((svg) => {
      window.doc.pages = [svg];
    }, SVG('<defs><linearGradient id="g"><stop offset="0"/></linearGradient></defs><script>window.bad = 1</script>' +
      '<rect id="r" onclick="window.bad = 2" fill="url(#g)" width="10" height="10"/><use href="#r" x="20"/><image xlink:href="/dot.png" width="5" height="5"/>'));
    const [r] = await page.evaluate(() => window.collect({ format: 'svg', scale: 2 }));
    assert.deepEqual([r.index, r.name, r.product, r.format, r.width, r.height, r.sourceWidth, r.sourceHeight, r.representation, r.type],
      [0, 'slide-1', 'slides', 'svg', 400, 200, 200, 100, 'vector', 'image/svg+xml']);
    assert.doesNotMatch(r.text, /script|onclick|xlink:href|\/dot\.png/);
    assert.match(r.text, /<linearGradient id="kova-image-1">/);
    assert.match(r.text, /<rect id="kova-image-2" fill="url\(#kova-image-1\)"/);
    assert.match(r.text, /<use href="#kova-image-2"/);
    assert.match(r.text, /<image width="5" height="5" href="data:image\/png;base64,/);
    assert.equal(await page.evaluate(() => window.bad), undefined);
  });
});

test('an unchanged page is drawn once; a font that arrives later makes it draw again', opts, async (t) => {
  await open(t, async (page) => {
    await page.evaluate((svg) => {
      window.doc.pages = [svg, svg];
    }, SVG('<text x="10" y="50" font-family="Kova Test Sans">Hi</text>'));
    const first = await page.evaluate(() => window.collect({ indexes: [0, 1] }));
    assert.deepEqual(first.map((r) => [r.format, r.type, r.width]), [['png', 'image/png', 200], ['png', 'image/png', 200]]);
    assert.equal(await page.evaluate(() => window.drawn), 1, 'the second, identical page came from the cache');
    await page.evaluate(() => window.collect({}));
    assert.equal(await page.evaluate(() => window.drawn), 1);
    await page.evaluate(async () => {
      const face = new FontFace('Kova Test Sans', 'url(/fonts/plain.ttf)');
      document.fonts.add(face);
      await face.load();
      await document.fonts.ready;
    });
    await page.evaluate(() => window.collect({ indexes: [0] }));
    assert.equal(await page.evaluate(() => window.drawn), 2);
    await page.evaluate(() => window.exporter.clearCache());
    await page.evaluate(() => window.collect({ indexes: [0] }));
    assert.equal(await page.evaluate(() => window.drawn), 3);
  });
});

test('runs refuse bad options, outside resources and a document that changed', opts, async (t) => {
  await open(t, async (page) => {
    const failure = (svg, options) =>
      page.evaluate(async ([s, o]) => {
        window.doc.pages = [s, s];
        try {
          await window.collect(o);
          return null;
        } catch (err) {
          return [err.name, err.message];
        }
      }, [svg, options]);
    const plain = SVG('<rect width="10" height="10"/>');
    const cases = [
      [plain, { indexes: [0, 0] }, '잘못된 페이지·슬라이드·시트 번호입니다. 한 번에 최대 500개를 내보낼 수 있습니다.'],
      [plain, { indexes: [2] }, '잘못된 페이지·슬라이드·시트 번호입니다. 한 번에 최대 500개를 내보낼 수 있습니다.'],
      [plain, { format: 'jpeg' }, 'SVG 또는 PNG 형식을 선택하세요.'],
      [plain, { scale: 5 }, '배율은 0.1~4 사이여야 합니다.'],
      [plain, { product: 'writer' }, '다른 프로젝트의 문서입니다.'],
      [SVG('<rect/>', 'width="5000" height="7000"'), { scale: 4 }, '이미지가 너무 큽니다. 범위나 해상도를 줄여 주세요.'],
      [SVG('<image href="https://elsewhere.example/x.png" width="5" height="5"/>'), {}, '외부 이미지·글꼴은 로컬로 불러온 뒤 내보내 주세요.'],
      [SVG('<rect style="fill:url(//elsewhere.example/p.svg#a)"/>'), {}, '외부 이미지·글꼴은 로컬로 불러온 뒤 내보내 주세요.'],
      [SVG(`<image href="blob:${site.server.origin}/00000000-0000-4000-8000-000000000000"/>`), {}, '이미지·글꼴을 읽지 못했습니다.'],
      ['<html/>', {}, 'SVG 렌더링에 실패했습니다.'],
    ];
    for (const [svg, options, message] of cases) assert.deepEqual(await failure(svg, options), ['Error', message], message);

    const aborted = await page.evaluate(async () => {
      const c = new AbortController();
      c.abort();
      try {
        await window.collect({ signal: c.signal });
      } catch (err) {
        return [err.name, err.message];
      }
    });
    assert.deepEqual(aborted, ['AbortError', '내보내기를 취소했습니다.']);
    const changed = await page.evaluate(async (svg) => {
      window.doc.pages = [svg, svg];
      const got = [];
      try {
        for await (const r of window.exporter.render({ format: 'svg' })) {
          got.push(r.index);
          window.doc.version++;
        }
      } catch (err) {
        return [got, err.message];
      }
    }, plain);
    assert.deepEqual(changed, [[0], '내보내는 동안 문서가 바뀌었습니다. 다시 내보내 주세요.']);
  }, { allowConsole: [/ERR_FILE_NOT_FOUND/] });
});

test('a raster product draws its own PNGs, wrapped for SVG output', opts, async (t) => {
  await open(t, async (page) => {
    const out = await page.evaluate(async () => {
      const png = await (await fetch('/dot.png')).blob();
      const raster = window.KovaPageImages.create({
        product: 'spread',
        representation: 'raster',
        available: () => true,
        sources: () => [{ index: 0, name: 'Sheet1', kind: 'page' }],
        png: () => ({ blob: png, width: 1, height: 1 }),
      });
      const results = [];
      for await (const r of raster.render({ format: 'svg' })) results.push({ ...r, text: await r.blob.text(), blob: undefined });
      return results;
    });
    assert.equal(out[0].kind, 'page');
    assert.equal(out[0].representation, 'raster');
    assert.match(out[0].text, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="1" height="1" viewBox="0 0 1 1"><image width="1" height="1" href="data:image\/png;base64,iVBOR/);
    const missing = await page.evaluate(async () => {
      try {
        await window.KovaPageImages.create({ product: 'hwp', available: () => false }).sources();
      } catch (err) {
        return err.message;
      }
    });
    assert.equal(missing, '편집기를 불러오는 중입니다. 잠시 뒤 다시 시도해 주세요.');
  });
});

test('one page downloads as a PNG, several as kova-images.zip that unzip accepts', opts, async (t) => {
  await open(t, async (page) => {
    await page.evaluate((svg) => {
      window.doc.pages = [svg, svg.replace('red', 'blue')];
    }, SVG('<rect width="200" height="100" fill="red"/>'));
    const one = page.waitForEvent('download');
    const counted = await page.evaluate(() => window.exporter.download({ indexes: [0] }));
    const single = await one;
    assert.equal(single.suggestedFilename(), 'slide-1-001.png');
    assert.equal(counted.count, 1);
    const png = await readFile(await single.path());
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [200, 100]);

    const many = page.waitForEvent('download');
    const both = await page.evaluate(() => window.exporter.download({ format: 'svg' }));
    const zip = await many;
    assert.equal(zip.suggestedFilename(), 'kova-images.zip');
    assert.equal(both.count, 2);
    const file = await zip.path();
    await run('unzip', ['-tq', file]);
    assert.deepEqual((await run('unzip', ['-Z1', file])).stdout.trim().split('\n'), ['slide-1-001.svg', 'slide-2-002.svg']);
  });
});

test('the dialog checks its range, exports with progress and aborts when closed', opts, async (t) => {
  await open(t, async (page) => {
    await page.evaluate((svg) => {
      window.doc.pages = [svg, svg, svg];
      window.exporter.installButton(document.getElementById('root'));
    }, SVG('<rect width="20" height="10"/>'));
    assert.equal(await page.getAttribute('.kova-image-button', 'title'), 'SVG 또는 PNG로 페이지를 저장');
    await page.click('.kova-image-button');
    await page.waitForSelector('dialog.kova-image-dialog[open]');
    assert.equal(await page.textContent('.kova-image-count'), '3개 · 여러 이미지는 ZIP으로 저장합니다.');
    assert.equal(await page.locator('.kova-image-cells').count(), 0, 'the cell range is for the spreadsheet only');
    const status = page.locator('.kova-image-status');
    for (const [range, message] of [['1,x', '범위 예: 1,3-5'], ['2-4', '잘못된 페이지 범위입니다.']]) {
      await page.fill('.kova-image-range', range);
      await page.click('.kova-image-export');
      await assert.doesNotReject(status.filter({ hasText: message }).waitFor());
    }
    await page.fill('.kova-image-range', '3, 1, 3');
    await page.selectOption('.kova-image-format', 'svg');
    const download = page.waitForEvent('download');
    await page.click('.kova-image-export');
    assert.equal((await download).suggestedFilename(), 'kova-images.zip');
    await status.filter({ hasText: '2개 이미지를 저장했습니다.' }).waitFor();
    await page.click('.kova-image-close');
    assert.equal(await page.locator('dialog.kova-image-dialog').count(), 0);
    const error = await page.evaluate(() => {
      try {
        window.exporter.installButton(null);
      } catch (err) {
        return err.message;
      }
    });
    assert.equal(error, '이미지 내보내기 버튼 위치를 찾지 못했습니다.');
  });
});
