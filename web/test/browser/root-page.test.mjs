// The built root page loads under the page policy and runs its module.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, launchBrowser, withPage } from '../support/browser.mjs';
import { PAGE_POLICY } from '../support/policy.mjs';
import { startServer } from '../support/server.mjs';

const served =
  process.env.KOVA_WEB_OUT ||
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build/web');

let browser;
let server;
before(async () => {
  assert.ok(existsSync(path.join(served, 'index.html')), `no built tree at ${served}: build web_build first`);
  server = await startServer({ root: served });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test('the root page runs its module under the page policy', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, { browser, server }, async (page) => {
    const scripts = [];
    page.on('response', (res) => {
      if (res.request().resourceType() === 'script') scripts.push(res);
    });
    const res = await page.goto(`${server.origin}/`);
    assert.equal(res.status(), 200);
    assert.equal(res.headers()['content-security-policy'], PAGE_POLICY);

    await page.locator('html[data-kova-app="ready"]').waitFor();
    assert.match(await page.title(), /^KOVA Suite — /);
    assert.equal(typeof (await page.evaluate(() => window.KovaSuiteTabs?.version)), 'number');

    assert.ok(scripts.length > 0, 'no script was loaded');
    for (const s of scripts) {
      assert.equal(s.headers()['content-type'], 'text/javascript', s.url());
      assert.equal(s.headers()['content-security-policy'], undefined, s.url());
    }
  });
});
