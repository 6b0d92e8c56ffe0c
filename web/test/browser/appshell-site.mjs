// The app shell's test site: the bridge's fixtures and host double, the built /app-bridge.js,
// /app-shell.js and /app-shell.css, and a suite page with the two views (appshell-fixtures/).
import assert from 'node:assert/strict';
import { copyFile, cp } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SERVED as served, layerOf, useSite } from '../support/site.mjs';
import { prepare } from './bridge-site.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const BUILT = ['app-bridge.js', 'app-shell.js', 'app-shell.css'];

/**
 * The tree for useSite(): the bridge's fixtures, the app shell's, the built app files and the
 * site's theme kit (/kova-theme.js).
 */
export async function shellTree(root) {
  for (const f of BUILT) assert.ok(existsSync(path.join(served, f)), `no built ${f} in ${served}: build web_build first`);
  await cp(path.join(HERE, 'bridge-fixtures'), root, { recursive: true });
  await cp(path.join(HERE, 'appshell-fixtures'), root, { recursive: true });
  for (const f of BUILT) await copyFile(path.join(served, f), path.join(root, f));
  await copyFile(path.join(served, (await layerOf(served, 'kit/kova-theme.js')).slice(1), 'kit/kova-theme.js'), path.join(root, 'kova-theme.js'));
  return { out: root };
}

/** The app shell's site for this test file. */
export const useShellSite = () => useSite(shellTree);

/** Opens the suite page with a host plan; waits for the app home. */
export async function homePage(page, site, { plan = {}, win = { solo: false }, path: at = '/home.html' } = {}) {
  await prepare(page, { plan, win });
  await page.goto(`${site.server.origin}${at}`);
  await page.waitForFunction(() => window.KovaAppShell && document.getElementById('kova-wc'));
}

/** Commands of one name recorded since `from`, as their arguments. */
export const sent = (page, name, from = 0) =>
  page.evaluate(([name, from]) => window.__hostCalls.slice(from).filter((c) => c.cmd === name).map((c) => c.args), [name, from]);

export const callCount = (page) => page.evaluate(() => window.__hostCalls.length);
