// The site header on the suite pages: the shell wires its search and pick buttons to the palette
// and the file picker, the sample mock-ups stand beside the call-to-action picture, and inside
// the program the header and the marketing sections stay hidden.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openShell, useSuiteSite } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

test('the header opens the palette and the picker; samples follow the call-to-action picture', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    assert.equal(await page.locator('#gh').isVisible(), true);
    assert.equal(await page.locator('.home-top').isVisible(), false, 'the header carries the language control on the web');
    await page.locator('#gh [data-theme-toggle] .ico svg').waitFor();

    await page.locator('#gh [data-search-open]').click();
    await page.locator('#palette:not([hidden])').waitFor();
    assert.equal(new URL(page.url()).hash, '', 'no trip to /#search');
    await page.keyboard.press('Escape');
    await page.locator('#palette').waitFor({ state: 'hidden' });

    const chooser = page.waitForEvent('filechooser');
    await page.evaluate(() => 0);
    await page.locator('#gh [data-action="pick"]').click();
    await chooser;
    assert.equal(new URL(page.url()).hash, '', 'the shell handles the pick itself');

    assert.equal(await page.locator('img.cta-img.sample-original + .cta-img.sample-devices').count(), 1);
    assert.equal(await page.locator('.sample-devices').isVisible(), false, 'Korean visitors see the picture');
  });
});

test('inside the program the site header is hidden', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await page.evaluate(() => document.documentElement.classList.add('kova-app'));
    assert.equal(await page.locator('#gh').isHidden(), true);
    assert.equal(await page.locator('#editors').isHidden(), true);
  });
});

test('the editor preview advances every 4 s while in view and follows the pointer and the tabs', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await page.clock.install();
    await openShell(page, site.server, '/');
    const shown = () => page.locator('#ed-scene .sc').getAttribute('data-scene');
    assert.equal(await shown(), 'writer-0');
    assert.equal(await page.locator('#ed .ed-panel:not([hidden])').getAttribute('data-for'), 'writer');
    await page.locator('#ed').scrollIntoViewIfNeeded();
    await page.mouse.move(0, 0);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.clock.runFor(4100);
    assert.equal(await shown(), 'writer-1');

    await page.locator('#ed .ed-panel[data-for="writer"] [data-scene="3"]').hover();
    assert.equal(await shown(), 'writer-3');
    assert.equal(await page.locator('#ed .ed-panel[data-for="writer"] [data-scene="3"]').getAttribute('aria-current'), 'true');
    await page.clock.runFor(8000);
    assert.equal(await shown(), 'writer-3', 'no steps while the pointer rests on the box');

    await page.locator('#ed [role="tab"][data-ed="pdf"]').click();
    assert.equal(await shown(), 'pdf-0');
    assert.equal(await page.locator('#ed').getAttribute('data-app'), 'pdf');
    assert.equal(await page.locator('#ed [role="tab"][data-ed="pdf"]').getAttribute('aria-selected'), 'true');
    assert.equal(await page.locator('#ed .ed-bar [data-ed="pdf"]').evaluate((b) => b.classList.contains('on')), true);
  });
});
