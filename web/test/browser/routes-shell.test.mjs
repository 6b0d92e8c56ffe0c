// Routes of the suite page: start-up rewriting, ?new=, history and the window title.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { makeDirty, openShell, openText, snapshot, useSuiteSite, waitReady } from './shell-site.mjs';

const HOME_TITLE = 'KOVA Suite — 설치 없이 쓰는 무료 웹 오피스 | 한글·워드·엑셀·PPT·PDF 편집';
const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };
const where = (page) => page.evaluate(() => location.pathname + location.search + location.hash);

test('/index.html becomes / with the home view and the frozen tab interface', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/index.html');
    assert.equal(await where(page), '/');
    assert.equal(await page.title(), HOME_TITLE);
    const api = await page.evaluate(() => {
      const tabs = window.KovaSuiteTabs;
      return {
        frozen: Object.isFrozen(tabs),
        version: tabs.version,
        members: Object.keys(tabs).sort(),
        editorsOff: document.getElementById('view-editors').classList.contains('is-off'),
      };
    });
    assert.deepEqual(api, {
      frozen: true,
      version: 1,
      members: ['activate', 'close', 'home', 'newDocument', 'onChange', 'open', 'save', 'setGate', 'setPopOut', 'snapshot', 'version'],
      editorsOff: true,
    });
    assert.deepEqual((await snapshot(page)).tabs, []);
  });
});

test('?new= starts a blank document of that engine on its rail route', opts, async (t) => {
  for (const [address, path, engine] of [
    ['/writer?new=hwp', '/writer', 'hwp'],
    ['/?new=slides&x=1', '/present?x=1', 'slides'],
    ['/spread?new=nothing', '/spread?new=nothing', 'spread'],
  ]) {
    await withPage(t, site, async (page) => {
      await openShell(page, site.server, address);
      await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length > 0);
      assert.equal(await where(page), path, address);
      const snap = await snapshot(page);
      assert.deepEqual(snap.tabs.map((x) => [x.id, x.pristine]), [[engine, true]], address);
      await waitReady(page, snap.tabs[0].key);
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains('in-editor')), true);
    });
  }
});

test('Back after closing the last tab returns to the product route with a new blank document', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/writer');
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length === 1);
    const first = (await snapshot(page)).tabs[0];
    assert.deepEqual([first.id, first.pristine], ['writer', true]);
    await waitReady(page, first.key);
    assert.equal(await page.evaluate((k) => window.KovaSuiteTabs.close(k), first.key), true);
    assert.equal(await where(page), '/');
    assert.equal(await page.title(), HOME_TITLE);
    assert.equal((await snapshot(page)).rail, 'home');
    await page.goBack();
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length === 1);
    assert.equal(await where(page), '/writer');
    const again = (await snapshot(page)).tabs[0];
    assert.notEqual(again.key, first.key);
    assert.equal(again.id, 'writer');
  });
});

test('the window title names the document in front and marks unsaved changes', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const key = await openText(page, 'memo.txt', 'hello');
    await waitReady(page, key);
    assert.equal(await where(page), '/writer');
    assert.equal(await page.title(), 'memo.txt');
    await makeDirty(page, key);
    await page.waitForFunction(() => document.title === 'memo.txt ●');
    assert.deepEqual((await snapshot(page)).rails, { writer: { open: true, dirty: true } });
  });
});
