// The Markdown editor in the suite: the real shell and desktop bridge over the host double, the
// real md product (the other engines are the probe). Open a .md file, type, save in place.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { buildTree, probesExcept, useSite } from '../support/site.mjs';
import { openDoc, prepare } from './bridge-site.mjs';
import { openShell, snapshot, waitReady } from './shell-site.mjs';

const FILE = '/home/user/메모.md';

const site = useSite((root) => buildTree(root, { extraProducts: probesExcept('md') }));

test('open a .md file, type, save in place: the tab’s dirty mark follows', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    await prepare(page, { plan: { disk: { [FILE]: '# 제목\r\n' } } });
    await openShell(page, site.server, '/');
    const key = await openDoc(page, FILE);
    await waitReady(page, key);
    const frame = await (await page.waitForSelector('iframe[data-kova-md-studio]')).contentFrame();
    await frame.waitForFunction(() => window.kovaWriterMd?.text() === '# 제목\n');
    const tab = async () => (await snapshot(page)).tabs.find((x) => x.key === key);
    assert.equal((await tab()).dirty, false);

    await frame.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('본문');
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === true, key);

    await page.keyboard.press('Control+s');
    await page.waitForFunction((f) => window.__hostDisk[f] === '# 제목\r\n본문', FILE);
    await page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.find((x) => x.key === k)?.dirty === false, key);
    const calls = await page.evaluate(() => window.__hostCalls.map((c) => c.cmd));
    assert.ok(calls.includes('plugin:kova-native|export_to_uri'), 'written in place');
    assert.ok(!calls.includes('plugin:kova-native|save_as_dialog'), 'no save-as dialog');
  });
});

test('a save the host did not write is not called saved, and its reason is shown', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    // The in-place write fails and the save-as dialog that follows is cancelled.
    await prepare(page, { plan: { disk: { [FILE]: '# 제목\r\n' }, exportFail: true, dialog: 'cancel' } });
    await openShell(page, site.server, '/');
    const key = await openDoc(page, FILE);
    await waitReady(page, key);
    const frame = await (await page.waitForSelector('iframe[data-kova-md-studio]')).contentFrame();
    await frame.waitForFunction(() => window.kovaWriterMd?.text() === '# 제목\n');
    await frame.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('본문');
    await frame.waitForFunction(() => document.getElementById('doc-state').dataset.state === 'dirty');

    const from = await page.evaluate(() => window.KovaApp.marks.length);
    await page.keyboard.press('Control+s');
    await page.waitForFunction((n) => window.KovaApp.marks.slice(n).some((m) => m.what === 'save:cancel'), from);
    await page.waitForFunction(() => (document.querySelector('body > div[role=status]')?.textContent ?? '').startsWith('저장하지 못했습니다: '));
    // Give the editor the moment it would take to call itself saved.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    assert.equal(await frame.evaluate(() => document.getElementById('doc-state').dataset.state), 'dirty');
    assert.equal(await frame.evaluate(() => /저장했습니다|내려받았습니다/.test(document.body.innerText)), false);
    assert.equal((await snapshot(page)).tabs.find((x) => x.key === key).dirty, true);
    assert.equal(await page.evaluate((f) => window.__hostDisk[f], FILE), '# 제목\r\n');

    // The write goes through: now it is saved.
    await page.evaluate(() => {
      window.__hostPlanLive.exportFail = false;
    });
    await page.keyboard.press('Control+s');
    await page.waitForFunction((f) => window.__hostDisk[f] === '# 제목\r\n본문', FILE);
    await frame.waitForFunction(() => document.getElementById('doc-state').dataset.state === 'saved');
  });
});
