// Moving a suite tab into a window of its own, and document windows that keep to one document.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { callsOf, openDoc, prepare, useBridgeSite } from './bridge-site.mjs';

const site = useBridgeSite();

const DOC = '/home/u/docs/plan.docx';

async function suitePage(page, { plan = {}, win = { solo: false } } = {}) {
  await prepare(page, { plan: { disk: { [DOC]: 'v1' }, ...plan }, win });
  await page.goto(`${site.server.origin}/suite.html`);
  await page.waitForFunction(() => window.KovaSuiteTabs && window.KovaApp && document.readyState === 'complete');
}

const popOut = (page, key) => page.evaluate((key) => window.__stub.popOut(key), key);
const closes = (page) => page.evaluate(() => window.__stub.log.filter((l) => l[0] === 'close'));
const named = (calls, name) => calls.filter(([cmd]) => cmd === name).map(([, args]) => args);

test('pop-out from the suite window', { timeout: PAGE_TEST_TIMEOUT_MS * 2 }, async (t) => {
  await t.test('a dirty document is saved, closed here and opened in another window', async (tt) => {
    await withPage(tt, site, async (page) => {
      await suitePage(page);
      assert.equal(await page.evaluate(() => typeof window.__stub.popOut), 'function');
      const key = await openDoc(page, DOC);
      await page.evaluate((key) => window.__stub.edit(key, 'v2'), key);
      const from = await page.evaluate(() => window.__hostCalls.length);
      const done = popOut(page, key);
      const dialog = page.locator('#kova-app-ask');
      await dialog.waitFor();
      assert.equal(await dialog.locator('p').textContent(), 'plan.docx — 저장한 뒤 새 창으로 엽니다.');
      assert.deepEqual(await dialog.locator('button').allTextContents(), ['저장하고 새 창으로 열기', '취소']);
      await dialog.getByRole('button', { name: '저장하고 새 창으로 열기' }).click();
      await done;
      const calls = await callsOf(page, from);
      assert.equal(await page.evaluate((d) => window.__hostDisk[d], DOC), 'v2', 'saved in place first');
      assert.deepEqual(await closes(page), [['close', key, true]]);
      const open = calls.findIndex(([cmd]) => cmd === 'open_paths');
      assert.deepEqual(calls[open][1], { paths: [DOC], detach: true });
      const states = calls.slice(0, open).filter(([cmd]) => cmd === 'window_state');
      assert.deepEqual(states.at(-1)[1].paths, [], 'the host no longer counts this window as the holder');
      assert.equal(await page.evaluate(() => window.KovaApp.docs.size), 0);
    });
  });

  await t.test('an untouched new document becomes a new blank window', async (tt) => {
    await withPage(tt, site, async (page) => {
      await suitePage(page);
      const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('spread'));
      const from = await page.evaluate(() => window.__hostCalls.length);
      await popOut(page, key);
      assert.deepEqual(named(await callsOf(page, from), 'new_window'), [{ rail: 'spread', engine: 'spread' }]);
      assert.deepEqual(await closes(page), [['close', key, true]]);
    });
  });

  const stays = [
    { what: 'a dirty new document whose save is cancelled', plan: { dialog: 'cancel' }, answer: '저장하고 새 창으로 열기' },
    { what: 'a dirty new document when the question is cancelled', plan: {}, answer: '취소' },
  ];
  for (const c of stays) {
    await t.test(`${c.what} stays in its tab`, async (tt) => {
      await withPage(tt, site, async (page) => {
        await suitePage(page, { plan: c.plan });
        const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('writer'));
        await page.evaluate((key) => window.__stub.edit(key, 'draft'), key);
        const from = await page.evaluate(() => window.__hostCalls.length);
        const done = popOut(page, key);
        await page.locator('#kova-app-ask').getByRole('button', { name: c.answer }).click();
        await done;
        const cmds = (await callsOf(page, from)).map(([cmd]) => cmd);
        assert.ok(!cmds.includes('open_paths') && !cmds.includes('new_window'), cmds.join(' '));
        assert.deepEqual(await closes(page), []);
      });
    });
  }
});

test('a document window keeps to one document', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await suitePage(page, { win: { solo: true } });
    assert.equal(await page.evaluate(() => document.documentElement.className), 'kova-app kova-desktop kova-solo');
    assert.equal(await page.evaluate(() => window.__stub.popOut), null, 'no pop-out in a document window');
    // The first document opens here; a blank tab then makes way for a file of another format.
    const blank = await page.evaluate(() => window.KovaSuiteTabs.newDocument('writer'));
    assert.ok(blank);
    const from = await page.evaluate(() => window.__hostCalls.length);
    assert.equal(await page.evaluate(() => window.KovaSuiteTabs.newDocument('spread')), false);
    assert.deepEqual(named(await callsOf(page, from), 'new_window'), [{ rail: 'spread', engine: 'spread' }]);

    await page.evaluate(() => {
      window.__hostDisk['/home/u/sheet.xlsx'] = 's';
    });
    const key = await openDoc(page, '/home/u/sheet.xlsx');
    await page.waitForFunction((blank) => !window.KovaSuiteTabs.snapshot().tabs.some((t) => t.key === blank), blank);
    assert.deepEqual(await closes(page), [['close', blank, true]]);
    await page.waitForFunction(
      (key) => window.__hostCalls.some((c) => c.cmd === 'window_state' && c.args.product === 'spread' && c.args.path === '/home/u/sheet.xlsx'),
      key,
    );
  });
});
