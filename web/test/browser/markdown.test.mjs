// Markdown export from rendered pages in Chromium: blocks from the DOM, portable pictures, a
// provider built on them and the export dialog.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { useOfficeSite } from './office-site.mjs';

const PNG_1X1 = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64');
const PAGE = `
<section class="sheet" style="position:relative;width:600px;font:16px sans-serif">
  <span class="kova-page-badge">1</span>
  <h1 data-pid="h">Title <em>now</em></h1>
  <p data-pid="p1" data-start="0" data-end="9"><span style="font-weight:700">Bold</span> <span style="text-decoration:underline">und<sup>2</sup></span><button data-editor-only>x</button><del>gone</del><a href="javascript:alert(1)">bad</a> <a href="https://example.com/">ok</a></p>
  <div data-pid="l1" data-list-level="1"><span class="kova-list-marker">1.</span>first</div>
  <div data-pid="p2" style="display:none">hidden</div>
  <div class="wrap"><p data-pid="p3">line<br>two<br data-placeholder><span data-footnote-ref="n1">1</span><img src="/dot.png" alt="dot"><svg width="10" height="10"><script>window.bad=2</script><rect width="5" height="5"/></svg></p></div>
  <table data-pid="t"><tr><th>A</th><th>B</th></tr><tr data-source-id="r1"><td rowspan="2" data-source-id="c1">1</td><td>2</td></tr><tr><td>3</td></tr></table>
</section>`;

const site = useOfficeSite({ 'dot.png': PNG_1X1 });

const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

async function open(t, fn) {
  await withPage(t, site, async (page) => {
    await page.goto(`${site.server.origin}/office.html`);
    await page.waitForFunction(() => window.KovaMarkdown);
    await page.evaluate((html) => {
      // The fixture is markup of the test itself, written into the page as an editor renders.
      document.getElementById('root').append(document.createRange().createContextualFragment(html));
    }, PAGE);
    await fn(page);
  });
}

test('blocks from a rendered page: kinds, marks, furniture left out, pictures made portable', opts, async (t) => {
  await open(t, async (page) => {
    const out = await page.evaluate(async () => {
      const warnings = [];
      const blocks = await window.KovaMarkdown.domBlocks(document.querySelector('.sheet'), { warnings });
      return { blocks, warnings, md: blocks.map((b) => window.KovaMarkdown.render(b)), bad: window.bad };
    });
    assert.deepEqual(out.blocks.map((b) => [b.type, b.sourceId]), [['heading', 'h'], ['paragraph', 'p1'], ['list', 'l1'], ['paragraph', 'p3'], ['table', 't']]);
    assert.deepEqual(out.md.slice(0, 3), [
      '# <strong>Title </strong><em><strong>now</strong></em>',
      '<strong>Bold</strong> <u>und</u><sup><u>2</u></sup>bad <a href="https://example.com/">ok</a>',
      '    1. first',
    ]);
    assert.deepEqual([out.blocks[1].start, out.blocks[1].end], [0, 9]);
    assert.match(out.md[3], /^line<br \/>two\[\^n1\]<img src="data:image\/png;base64,iVBOR[^"]*" alt="dot" \/><img src="data:image\/svg\+xml;base64,([^"]+)" alt="차트·도형" \/>$/);
    const svg = Buffer.from(/svg\+xml;base64,([^"]+)"/.exec(out.md[3])[1], 'base64').toString();
    assert.doesNotMatch(svg, /script/);
    assert.equal(out.bad, undefined);
    const table = out.blocks[4];
    assert.deepEqual([table.header, table.rowSources, table.rows[1][0].rowSpan, table.rows[1][0].sourceId], [true, [null, 'r1', null], 2, 'c1']);
    assert.match(out.md[4], /^<table>\n<tr><th><strong>A<\/strong><\/th><th><strong>B<\/strong><\/th><\/tr>\n<tr><td rowspan="2">1<\/td><td>2<\/td><\/tr>/);
    assert.ok(out.blocks.every((b) => b.bbox.w > 0 && b.bbox.h > 0 && b.bbox.x >= 0 && b.bbox.y >= 0));
    assert.deepEqual(out.warnings, []);
  });
});

test('pictures from elsewhere are left out with a warning that the Markdown file lists', opts, async (t) => {
  await open(t, async (page) => {
    const out = await page.evaluate(async () => {
      const KM = window.KovaMarkdown;
      const blobUrl = URL.createObjectURL(new Blob(['GIF89a'], { type: 'image/gif' }));
      const textUrl = URL.createObjectURL(new Blob(['x'], { type: 'text/plain' }));
      const warnings = [];
      const got = {
        outside: await KM.portableImage('https://elsewhere.example/a.png', location.href, warnings),
        blob: (await KM.portableImage(blobUrl, location.href, warnings))?.slice(0, 22),
        text: await KM.portableImage(textUrl, location.href, warnings),
        same: (await KM.portableImage('/dot.png', location.href, warnings))?.slice(0, 22),
      };
      const md = KM.create(async () => ({
        count: 1,
        name: 'report.docx',
        page: async () => {
          const w = [];
          const src = await KM.portableImage('https://elsewhere.example/b.png', location.href, w);
          return { blocks: [{ type: 'paragraph', inlines: [{ text: '# Title' }, { type: 'image', src, alt: '' }] }], warnings: w };
        },
      }));
      return { got, warnings, file: await (await md.export('md')).text() };
    });
    assert.deepEqual(out.got, { outside: null, blob: 'data:image/gif;base64,', text: null, same: 'data:image/png;base64,' });
    assert.deepEqual(out.warnings, ['외부 이미지는 자동으로 가져오지 않았습니다: https://elsewhere.example', '지원하지 않는 그림 형식: text/plain']);
    assert.equal(out.file, '\\# Title\\[그림\\]\n\n## 변환 안내\n\n- 외부 이미지는 자동으로 가져오지 않았습니다: https://elsewhere\\.example\n');
  });
});

test('the dialog exports the chosen pages in order as json-md and cancels with its range message', opts, async (t) => {
  await open(t, async (page) => {
    await page.evaluate(() => {
      const md = window.KovaMarkdown.create(
        async () => ({ count: 3, name: 'deck.pptx', pageUnit: 'slide', page: async (i) => ({ blocks: [{ type: 'paragraph', text: `slide ${i + 1}` }] }) }),
        { product: 'slides' },
      );
      md.openDialog('json-md');
    });
    await page.waitForSelector('dialog.kova-md-dialog[open]');
    assert.equal(await page.locator('.kova-md-ocr').count(), 0, 'OCR is offered in the PDF editor only');
    assert.equal(await page.isVisible('.kova-md-edit'), false, 'no router on this page');
    const status = page.locator('.kova-md-status');
    await page.fill('.kova-md-range', '0,1');
    await page.click('.kova-md-export');
    await status.filter({ hasText: '범위 예: 1,3-5' }).waitFor();
    await page.fill('.kova-md-range', '3,1');
    const download = page.waitForEvent('download');
    await page.click('.kova-md-export');
    const file = await download;
    assert.equal(file.suggestedFilename(), 'deck.json');
    const json = JSON.parse(await readFile(await file.path(), 'utf8'));
    assert.deepEqual([json.pageUnit, json.pageCount, json.exportedPageCount, json.pages.map((p) => p.number)], ['slide', 3, 2, [1, 3]]);
    assert.equal(json.markdown, undefined);
    await status.filter({ hasText: 'deck.json 저장 완료' }).waitFor();
    await page.click('.kova-md-close');
    await page.locator('dialog.kova-md-dialog').waitFor({ state: 'detached' });
  });
});
