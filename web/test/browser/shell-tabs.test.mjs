// The tab model through window.KovaSuiteTabs: engines by extension and content, reuse of a blank
// tab, closing, mounts that race with closing and with a language switch.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { holdProduct, openShell, openText, snapshot, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

test('the engine of a file comes from its extension, else from %PDF bytes', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    for (const [name, content, engine] of [
      ['notes.HWPX', 'x', 'hwp'],
      ['scan', '%PDF-1.7 body', 'pdf'],
      ['sheet.cell', 'x', 'spread'],
      ['deck.thmx', 'x', 'slides'],
    ]) {
      const key = await openText(page, name, content);
      assert.ok(key, name);
      const tab = (await snapshot(page)).tabs.find((x) => x.key === key);
      assert.deepEqual([tab.id, tab.name], [engine, name]);
    }
    const before = (await snapshot(page)).tabs.length;
    assert.equal(await openText(page, 'data.zzz', 'not a pdf'), false);
    const notice = page.locator('.toast.is-error').last();
    assert.match(await notice.textContent(), /data\.zzz.*HWP·HWPX·DOCX·DOC·MD · XLSX·XLS·CSV·ODS · PPTX·PPT·ODP · PDF/);
    assert.equal((await snapshot(page)).tabs.length, before);
  });
});

test('a file name is shown as text, never as markup', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    assert.equal(await openText(page, '<img src=x id=inj>.zzz', 'x'), false);
    await page.locator('.toast.is-error').waitFor();
    assert.equal(await page.locator('#inj').count(), 0);
    assert.match(await page.locator('.toast.is-error b').textContent(), /<img src=x id=inj>\.zzz/);
  });
});

test('a file opened over an untouched blank tab of its engine replaces that document', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/writer');
    await page.waitForFunction(() => window.KovaSuiteTabs.snapshot().tabs.length === 1);
    const blank = (await snapshot(page)).tabs[0];
    await waitReady(page, blank.key);
    const key = await openText(page, 'report.docx', [0x50, 0x4b, 3, 4]);
    assert.equal(key, blank.key);
    const snap = await snapshot(page);
    assert.deepEqual(snap.tabs.map((x) => [x.key, x.name, x.pristine]), [[blank.key, 'report.docx', false]]);
    // Not pristine any more: the next file gets a tab of its own.
    const next = await openText(page, 'other.docx', [0x50, 0x4b, 3, 4]);
    assert.notEqual(next, blank.key);
    assert.equal((await snapshot(page)).tabs.length, 2);
  });
});

test('closing the tab in front shows its right neighbour, else the one before, else home', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const keys = [];
    for (const target of ['writer', 'spread', 'pdf']) keys.push(await page.evaluate((x) => window.KovaSuiteTabs.newDocument(x), target));
    const close = (k) => page.evaluate((key) => window.KovaSuiteTabs.close(key), k);
    await page.evaluate((k) => window.KovaSuiteTabs.activate(k), keys[1]);
    assert.equal(await close(keys[1]), true);
    assert.equal((await snapshot(page)).activeKey, keys[2]);
    assert.equal(await page.evaluate(() => location.pathname), '/pdf');
    assert.equal(await close(keys[2]), true);
    assert.equal((await snapshot(page)).activeKey, keys[0]);
    assert.equal(await close('t999'), false);
    assert.equal(await close(keys[0]), true);
    const snap = await snapshot(page);
    assert.deepEqual([snap.activeKey, snap.rail, snap.tabs.length], [null, 'home', 0]);
    assert.equal(await page.evaluate(() => location.pathname), '/');
    assert.equal(await page.locator('#stage .editor-host').count(), 0);
  });
});

test('activate with an unknown key shows the home view', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const key = await page.evaluate(() => window.KovaSuiteTabs.newDocument('spread'));
    assert.equal(await page.evaluate(() => location.pathname), '/spread');
    await page.evaluate(() => window.KovaSuiteTabs.activate('nope'));
    const snap = await snapshot(page);
    assert.deepEqual([snap.activeKey, snap.rail, snap.tabs.length], [null, 'home', 1]);
    assert.equal(await page.evaluate(() => location.pathname), '/');
    assert.equal(await page.locator(`#editor-${key}`).evaluate((el) => el.inert), true);
  });
});

test('closing a tab while its editor mounts disposes the editor when the mount completes', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const hold = await holdProduct(page, 'spread');
    await page.evaluate(() => {
      window.__made = window.KovaSuiteTabs.newDocument('spread');
    });
    await hold.requested;
    const tab = (await snapshot(page)).tabs[0];
    assert.equal(tab.loading, true);
    await page.evaluate((k) => {
      window.__mount = document.querySelector(`#editor-${k} .mount`);
    }, tab.key);
    assert.equal(await page.evaluate((k) => window.KovaSuiteTabs.close(k), tab.key), true);
    hold.release();
    assert.equal(await page.evaluate(() => window.__made), false);
    const left = await page.evaluate(() => ({
      children: window.__mount.childElementCount,
      embedHost: window.__mount.classList.contains('kova-embed-host'),
      tabs: window.KovaSuiteTabs.snapshot().tabs.length,
    }));
    assert.deepEqual(left, { children: 0, embedHost: false, tabs: 0 });
  });
});

test('a language switch while an editor mounts reaches the editor once it is ready', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    const catalogs = [];
    page.on('request', (req) => {
      if (/\/editors\/i18n\/[a-z-]+\.json/i.test(req.url())) catalogs.push(req.url().replace(/.*\/editors\/i18n\//, ''));
    });
    const hold = await holdProduct(page, 'spread');
    await page.evaluate(() => {
      window.__made = window.KovaSuiteTabs.newDocument('spread');
    });
    await hold.requested;
    await page.evaluate(() => window.KovaI18n.setLocale('en'));
    await page.evaluate(() => window.KovaI18n.setLocale('ja'));
    await page.waitForFunction(() => document.documentElement.lang === 'ja');
    assert.deepEqual(catalogs, [], 'nothing asks for editor catalogs before the editor exists');
    hold.release();
    const key = await page.evaluate(() => window.__made);
    assert.ok(key);
    assert.deepEqual(catalogs, ['ja.json']);
  });
});
