// The suite pages for shell tests: the real build with the probe product standing in for every
// editor, served under the page policy, and small page helpers over window.KovaSuiteTabs.
import { ENGINE_IDS, buildTree, probesExcept, useSite } from '../support/site.mjs';

export { ENGINE_IDS };

/** The tree for useSite(): the real build with the probe standing in for every editor. */
export const suiteTree = (root) => buildTree(root, { extraProducts: probesExcept() });

/** The suite pages' site for this test file. */
export const useSuiteSite = () => useSite(suiteTree);

/** Opens a suite address in Korean and waits for the shell to start. */
export async function openShell(page, server, address) {
  await page.addInitScript(() => {
    if (!localStorage.getItem('kova-office-locale')) localStorage.setItem('kova-office-locale', 'ko');
  });
  await page.goto(`${server.origin}${address}`);
  await page.locator('html[data-kova-app="ready"]').waitFor();
}

export const snapshot = (page) => page.evaluate(() => window.KovaSuiteTabs.snapshot());

/** Waits until the tab has a ready editor. */
export function waitReady(page, key) {
  return page.waitForFunction((k) => window.KovaSuiteTabs.snapshot().tabs.some((t) => t.key === k && !t.loading), key);
}

/** Opens a file of text (or of the given byte values) through KovaSuiteTabs.open. */
export function openText(page, name, content) {
  return page.evaluate(
    ([n, c]) => window.KovaSuiteTabs.open(new File([Array.isArray(c) ? new Uint8Array(c) : c], n)),
    [name, content],
  );
}

/** Gives a ready tab unsaved changes through its editor's own tool. */
export function makeDirty(page, key) {
  return page.evaluate(async (k) => {
    const shell = await import(document.querySelector('script[type="module"]').src);
    await shell.handleOfKey(k).call('probe.type', { text: ' more' });
  }, key);
}

/** Holds the download of one product's bundle until release() is called. */
export const holdProduct = (page, product) => holdRoute(page, `**/editors/${product}/${product}.embed.js*`);

/** Holds every request matching `url` (a glob or a RegExp, as page.route takes) until release() is called. */
export async function holdRoute(page, url) {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  let asked;
  const requested = new Promise((resolve) => {
    asked = resolve;
  });
  await page.route(url, async (route) => {
    asked();
    await released;
    await route.continue();
  });
  return { requested, release };
}
