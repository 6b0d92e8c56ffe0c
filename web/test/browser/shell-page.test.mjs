// Page rules of the shell: notices that stay while hovered, and the print shortcut.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { openShell, openText, useSuiteSite, waitReady } from './shell-site.mjs';

const site = useSuiteSite();
const opts = { timeout: PAGE_TEST_TIMEOUT_MS };

test('a hovered notice stays until the pointer leaves, then goes', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    // A notice of the shell's own: an unsupported file, shown for 6 s; hovering holds it.
    assert.equal(await openText(page, 'held.zzz', 'x'), false);
    const notice = page.locator('.toast.is-error');
    await notice.hover();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 6_500)));
    assert.equal(await notice.count(), 1, 'still there while hovered');
    await page.mouse.move(2, 2);
    await notice.waitFor({ state: 'detached', timeout: 10_000 });
  });
});

test('the print shortcut goes to the editor in front, not to the browser', opts, async (t) => {
  await withPage(t, site, async (page) => {
    await openShell(page, site.server, '/');
    await page.keyboard.press('Control+p');
    assert.equal(await page.locator('.toast').count(), 0, 'nothing to print on the home view');
    const key = await openText(page, 'print-me.txt', 'x');
    await waitReady(page, key);
    const prevented = await page.evaluate(() => {
      const e = new KeyboardEvent('keydown', { key: 'p', ctrlKey: true, bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(prevented, true);
    // The probe has no print command of its own: the editor's refusal becomes a notice.
    await page.locator('.toast.is-error', { hasText: 'execute()' }).waitFor();
  });
});
