// The hwp product mounted through the embed loader with its real studio page: the handle's
// members over the adapter, a staging open that replaces the studio, and the adapter's refusals.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildTree, useSite } from '../support/site.mjs';

const HOST_PAGE =
  '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>hwp host</title>' +
  '<style>html,body{margin:0;height:100%}#host{width:1100px;height:700px}</style>' +
  '<script type="module" src="/hwp-host.js"></script></head><body><div id="host"></div></body></html>';

const hostScript = (kit, editors) => `import * as embed from '${kit}kit/embed.js';
embed.configure({ baseUrl: '${editors}' });
window.mountHwp = async (options = {}) => {
  window.hwpHandle = await embed.mount('hwp', document.getElementById('host'), options);
  await window.hwpHandle.ready;
  return true;
};
document.documentElement.dataset.ready = '1';
`;

const site = useSite((root) =>
  buildTree(root, { files: ({ site, editors }) => ({ 'hwp-host.html': HOST_PAGE, 'hwp-host.js': hostScript(site, editors) }) }),
);

test('mount, export, a staging open under a name without extension, new document', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  // The adapter reports a studio without the page-layout edit on the console and carries on.
  await withPage(
    t,
    site,
    async (page) => {
      await page.goto(`${site.server.origin}/hwp-host.html`);
      await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      await page.evaluate(() => window.mountHwp({}));
      const first = await page.evaluate(async () => {
        const h = window.hwpHandle;
        const frame = document.querySelector('iframe[data-kova-hwp-studio]');
        const info = await h.info();
        const hwpx = await h.export('hwpx');
        const docx = await h.export('docx').then(() => null, (e) => e.message);
        const farPage = await h.read({ page: info.pageCount + 4 }).then(() => null, (e) => e.message);
        return {
          info: { product: info.product, name: info.name, readOnly: info.readOnly, revision: typeof info.revision, pages: info.pageCount >= 1 },
          frame: { title: frame.title, allow: frame.getAttribute('allow'), lockEvents: frame.__kovaEmbed?.lockEvents?.length, kovaLoadHost: new URL(frame.src).searchParams.get('kovaLoadHost') },
          hwpx: [hwpx.type, hwpx.size > 0],
          docx,
          farPage,
          pages: info.pageCount,
          legacy: window.hwpHandle.native.transport.legacy,
        };
      });
      assert.deepEqual(first.info, { product: 'hwp', name: '새 문서.hwpx', readOnly: false, revision: 'string', pages: true });
      assert.deepEqual(first.frame, { title: 'HWP 문서 편집기', allow: 'clipboard-read; clipboard-write; local-fonts', lockEvents: 24, kovaLoadHost: '1' });
      assert.equal(first.legacy, false, 'the studio answered the handshake');
      assert.deepEqual(first.hwpx, ['application/hwp+zip', true]);
      assert.equal(first.docx, 'HWP 편집기는 hwp · hwpx 로만 내보냅니다: docx');
      assert.equal(first.farPage, `page 는 0~${first.pages - 1} 이어야 합니다.`);

      const opened = await page.evaluate(async () => {
        const h = window.hwpHandle;
        const before = h.native;
        const bytes = new Uint8Array(await (await h.export('hwpx')).arrayBuffer());
        const result = await h.open(bytes, '보고서');
        const info = await h.info();
        return { result, name: info.name, replaced: h.native !== before, frames: document.querySelectorAll('iframe[data-kova-hwp-studio]').length };
      });
      assert.equal(opened.name, '보고서.hwp');
      assert.equal(opened.replaced, true);
      assert.equal(opened.frames, 1);
      assert.ok(opened.result.pageCount >= 1);

      const fresh = await page.evaluate(async () => {
        await window.hwpHandle.newDocument();
        const info = await window.hwpHandle.info();
        return { name: info.name, dirty: info.dirty };
      });
      assert.deepEqual(fresh, { name: '새 문서.hwpx', dirty: false });

      // The language through the handle: the studio's own texts follow and the handle reports it.
      await page.evaluate(() => window.hwpHandle.setLocale('en'));
      await page.waitForFunction(() => {
        const d = document.querySelector('iframe[data-kova-hwp-studio]').contentDocument;
        return d.getElementById('sb-message')?.textContent === '새 문서.hwpx — 1 page';
      });
      assert.equal(await page.evaluate(() => window.hwpHandle.locale), 'en');
      await page.evaluate(() => window.hwpHandle.setLocale('ko'));
      await page.waitForFunction(() => /1페이지$/.test(document.querySelector('iframe[data-kova-hwp-studio]').contentDocument.getElementById('sb-message')?.textContent));
      assert.equal(await page.evaluate(() => window.hwpHandle.locale), 'ko');
    },
    { allowConsole: [/editOfficeDocument|set_page_layout|Unknown method/] },
  );
});

test('the sample document, and printing through the print page', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(
    t,
    site,
    async (page) => {
      await page.goto(`${site.server.origin}/hwp-host.html`);
      await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      await page.evaluate(() => window.mountHwp({ sample: true }));
      const info = await page.evaluate(() => window.hwpHandle.info());
      assert.equal(info.name, 'sample.hwp');
      const frame = page.frameLocator('iframe[data-kova-hwp-studio]');
      await frame.locator('#scroll-content text', { hasText: '한글 문서 예시' }).first().waitFor();
      // The footnote is drawn at the foot of the page.
      await frame.locator('#scroll-content text', { hasText: '각주는 쪽의 아래에 나타납니다.' }).first().waitFor();

      await frame.locator('#hs-input').focus();
      await page.keyboard.press('Control+p');
      const sheets = frame.frameLocator('.hs-print-frame').locator('.print-sheet');
      await sheets.first().waitFor();
      assert.equal(await sheets.count(), info.pageCount);
      assert.match(await sheets.first().innerHTML(), /한글 문서 예시/);
      assert.equal(await frame.frameLocator('.hs-print-frame').locator('html').getAttribute('data-print-ready'), String(info.pageCount));
      await page.keyboard.press('Escape');
      await frame.locator('.hs-print').waitFor({ state: 'detached' });
    },
    { allowConsole: [/editOfficeDocument|set_page_layout|Unknown method/] },
  );
});
