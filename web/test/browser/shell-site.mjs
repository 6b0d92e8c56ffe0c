// The suite pages for shell tests: the real build with the probe product standing in for every
// editor, served under the page policy, and small page helpers over window.KovaSuiteTabs.
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from '../../build/build.mjs';
import { launchBrowser } from '../support/browser.mjs';
import { startServer } from '../support/server.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PROBE_DIR = path.resolve(HERE, '../probe');
export const ENGINE_IDS = ['writer', 'hwp', 'jtd', 'md', 'spread', 'slides', 'pdf'];

export async function startShellSite() {
  const root = await mkdtemp(path.join(os.tmpdir(), 'kova-shell-'));
  const out = path.join(root, 'web');
  await build({ out, extraProducts: ENGINE_IDS.map((id) => ({ dir: PROBE_DIR, id })), sourceDateEpoch: '1700000000' });
  const server = await startServer({ root: out });
  const browser = await launchBrowser();
  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
      await rm(root, { recursive: true, force: true });
    },
  };
}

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
export async function holdProduct(page, product) {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  let asked;
  const requested = new Promise((resolve) => {
    asked = resolve;
  });
  await page.route(`**/editors/${product}/${product}.embed.js*`, async (route) => {
    asked();
    await released;
    await route.continue();
  });
  return { requested, release };
}
