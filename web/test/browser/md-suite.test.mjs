// The Markdown editor in the suite: the real shell and desktop bridge over the host double, the
// real md product (the other engines are the probe). Open a .md file, type, save in place.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { build } from '../../build/build.mjs';
import { PAGE_TEST_TIMEOUT_MS, launchBrowser, withPage } from '../support/browser.mjs';
import { startServer } from '../support/server.mjs';
import { openDoc, prepare } from './bridge-site.mjs';
import { ENGINE_IDS, openShell, snapshot, waitReady } from './shell-site.mjs';

const PROBE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../probe');
const FILE = '/home/user/메모.md';

let site;
before(async () => {
  const root = await mkdtemp(path.join(os.tmpdir(), 'kova-md-suite-'));
  const out = path.join(root, 'web');
  const others = ENGINE_IDS.filter((id) => id !== 'md').map((id) => ({ dir: PROBE_DIR, id }));
  await build({ out, extraProducts: others, sourceDateEpoch: '1700000000' });
  const server = await startServer({ root: out });
  const browser = await launchBrowser();
  site = {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
      await rm(root, { recursive: true, force: true });
    },
  };
});
after(async () => {
  await site?.close();
});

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
