// The presentation editor mounted through the embed loader: recovery copies are written only when
// the host asks for autosave, and a later mount offers to reopen the copy as an unsaved document.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, pageUntil, withPage } from '../support/browser.mjs';
import { buildTree, useSite } from '../support/site.mjs';
import { pptx, textBox } from '../unit/slides-fixture.mjs';

const HOST_PAGE =
  '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>slides host</title>' +
  '<style>html,body{margin:0;height:100%}#host{width:1200px;height:720px}</style>' +
  '<script type="module" src="/slides-host.js"></script></head><body><div id="host"></div></body></html>';

const hostScript = (site, editors) => `import * as embed from '${site}kit/embed.js';
embed.configure({ baseUrl: '${editors}' });
window.mountSlides = async (options = {}) => {
  window.slides = await embed.mount('slides', document.getElementById('host'), { storage: 'local', ...options });
  await window.slides.ready;
  return true;
};
window.recoveryRecord = () => new Promise((resolve, reject) => {
  const req = indexedDB.open('kova-slides-recovery-v1', 1);
  req.onupgradeneeded = () => req.result.createObjectStore('documents');
  req.onsuccess = () => {
    const get = req.result.transaction('documents').objectStore('documents').get('latest');
    get.onsuccess = () => { req.result.close(); resolve(get.result ? { ...get.result, bytes: [...get.result.bytes] } : null); };
    get.onerror = () => reject(get.error);
  };
  req.onerror = () => reject(req.error);
});
document.documentElement.dataset.ready = '1';
`;

const site = useSite((root) =>
  buildTree(root, { files: ({ site, editors }) => ({ 'slides-host.html': HOST_PAGE, 'slides-host.js': hostScript(site, editors) }) }),
);

const DECK = pptx({ slides: [[textBox(2, '제목', [80, 60, 800, 80], '원래 제목')]] });

async function mount(page, options) {
  await page.goto(`${site.server.origin}/slides-host.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.evaluate((o) => window.mountSlides(o), options);
}

test('recovery: off unless the host asks; with autosave the edited package is kept and offered again', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  await withPage(t, site, async (page) => {
    // Without the option an edit leaves no copy.
    await mount(page, {});
    await page.evaluate(async (bytes) => {
      await window.slides.open(new Uint8Array(bytes), '발표.pptx');
      await window.slides.call('slides.edit', { operation: 'replace_text', shapeId: '2', expectedText: '원래 제목', text: '저장 안 된 제목' });
    }, [...DECK]);
    await page.waitForTimeout(3_000);
    assert.equal(await page.evaluate(() => window.recoveryRecord()), null);

    // With autosave true the edit is copied to the browser's storage after a pause.
    await mount(page, { autosave: true });
    const expected = await page.evaluate(async (bytes) => {
      await window.slides.open(new Uint8Array(bytes), '발표.pptx');
      await window.slides.call('slides.edit', { operation: 'replace_text', shapeId: '2', expectedText: '원래 제목', text: '복구할 제목' });
      return [...new Uint8Array(await (await window.slides.export()).arrayBuffer())];
    }, [...DECK]);
    await page.evaluate(async () => {
      while (!(await window.recoveryRecord())) await new Promise((r) => setTimeout(r, 100));
    });
    const record = await page.evaluate(() => window.recoveryRecord());
    assert.equal(record.name, '발표.pptx');
    assert.deepEqual(record.bytes, expected);
    assert.equal(record.version, 1);
    assert.ok(!Number.isNaN(Date.parse(record.updatedAt)));

    // A later mount offers the copy; opening it gives the edited, unsaved document.
    await mount(page, { autosave: true });
    const notice = page.locator('.sl-notice');
    await notice.getByText('이전 작업의 복구본이 있습니다').waitFor();
    await notice.locator('button[data-action="recovery-open"]').click();
    await page.waitForFunction(() => document.querySelector('#slide-svg g.slide-object[data-id="2"] foreignObject')?.textContent === '복구할 제목');
    const info = await page.evaluate(async () => ({ info: await window.slides.info(), dirty: window.slides.isDirty() }));
    assert.equal(info.info.name, '발표.pptx');
    assert.equal(info.dirty, true, 'a recovered document counts as unsaved');
  });
});

test('in English the autosave steps and the recovery notice read in English from the moment they are set', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await mount(page, { autosave: true });
    await page.evaluate(() => window.slides.setLocale('en'));
    await page.waitForFunction(() => document.querySelector('.sl-notes')?.getAttribute('aria-label') === 'Speaker notes');
    // Each text the status line and the notice hold when the page first hears of a change (before any
    // frame is drawn), as a screen reader takes it.
    await page.evaluate(() => {
      window.heard = [];
      const listen = (el) => new MutationObserver(() => window.heard.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
      listen(document.querySelector('.sl-status'));
      listen(document.querySelector('.sl-notice'));
    });
    await page.evaluate(async (bytes) => {
      await window.slides.open(new Uint8Array(bytes), '발표.pptx');
      await window.slides.call('slides.edit', { operation: 'replace_text', shapeId: '2', expectedText: '원래 제목', text: '복구할 제목' });
    }, [...DECK]);
    await pageUntil(page, () => window.heard.some((x) => x.startsWith('AutoSaved · ')), undefined, { what: 'the copy kept' });
    // The recovery switch turned off and on from the ribbon's handler: its status too.
    await page.evaluate(() => window.slides.execute('autosave'));
    await page.evaluate(() => window.slides.execute('autosave'));
    const heard = await page.evaluate(() => window.heard);
    assert.ok(heard.includes('AutoSave scheduled'), JSON.stringify(heard));
    assert.deepEqual(heard.filter((x) => /[\uAC00-\uD7A3]/.test(x.replace('발표', ''))), [], JSON.stringify(heard));
  });
});
