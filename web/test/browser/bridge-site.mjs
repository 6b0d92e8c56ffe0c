// The bridge's test site: the built /app-bridge.js with fixture pages, a stub suite shell and a
// host double that records commands (see bridge-fixtures/).
import assert from 'node:assert/strict';
import { copyFile, cp } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SERVED as served, useSite } from '../support/site.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const FIXTURES = path.join(HERE, 'bridge-fixtures');

/** The tree for useSite(): the fixtures and the built /app-bridge.js. */
export async function bridgeTree(root) {
  const built = path.join(served, 'app-bridge.js');
  assert.ok(existsSync(built), `no built ${built}: build web_build first`);
  await cp(FIXTURES, root, { recursive: true });
  await copyFile(built, path.join(root, 'app-bridge.js'));
  return { out: root };
}

/** The bridge's site for this test file. */
export const useBridgeSite = () => useSite(bridgeTree);

/**
 * Prepares a page: the host plan and start-up record, then the host double, both before any
 * page script. `win` null leaves no start-up record.
 */
export async function prepare(page, { plan = {}, win = { solo: false } } = {}) {
  await page.addInitScript(
    ({ plan, win }) => {
      window.__hostPlan = plan;
      if (win) window.__KOVA_WIN__ = win;
    },
    { plan, win },
  );
  await page.addInitScript({ path: path.join(FIXTURES, 'host-double.js') });
}

/** Commands recorded since `from`, as [cmd, args]. */
export const callsOf = (page, from = 0) => page.evaluate((from) => window.__hostCalls.slice(from).map((c) => [c.cmd, c.args]), from);

/** Waits for a mark of one of the names recorded after `from` marks; answers it. */
export function markAfter(page, names, from = 0) {
  return page
    .waitForFunction(
      ({ names, from }) => window.KovaApp.marks.slice(from).find((m) => names.includes(m.what)) || null,
      { names, from },
    )
    .then((h) => h.jsonValue());
}

/** Opens a document through the bridge; answers the tab key. */
export async function openDoc(page, uri, options) {
  const ok = await page.evaluate(([uri, options]) => window.KovaApp.openUri(uri, options), [uri, options]);
  assert.equal(ok, true, `openUri ${uri}`);
  return page.evaluate((uri) => [...window.KovaApp.docs].find(([, o]) => o.uri === uri)[0], uri);
}

/** The bridge's notice text, or null when none shows. */
export const notice = (page) =>
  page.evaluate(() => {
    const el = [...document.querySelectorAll('body > div[role=status]')].pop();
    return el && el.style.opacity === '1' ? { text: el.textContent, error: el.style.background.includes('179') } : null;
  });
