// The built root page loads under the page policy and runs its module.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { PAGE_POLICY } from '../support/policy.mjs';
import { servedTree, useSite } from '../support/site.mjs';

const site = useSite(servedTree);

test('the root page runs its module under the page policy', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
  await withPage(t, site, async (page) => {
    const scripts = [];
    page.on('response', (res) => {
      if (res.request().resourceType() === 'script') scripts.push(res);
    });
    const res = await page.goto(`${site.server.origin}/`);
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
