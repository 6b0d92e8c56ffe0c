// A served tree for page tests of the shared kit (translation, theme, icons, ribbon): the real
// build plus fixture pages written beside it. Fixture pages load the kit from its versioned
// path, so they run exactly what the program serves, under the same policy.
import { mkdtemp } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { build } from '../../build/build.mjs';
import { writeTree } from '../support/tree.mjs';

/** Where screenshots for people go: the test artifacts folder (in the build folder under CTest). */
export function artifactsDir(...sub) {
  return path.join(process.env.KOVA_TEST_ARTIFACTS || path.join(os.tmpdir(), 'kova-web-test-artifacts'), ...sub);
}

/**
 * Builds the front end into a temporary folder and adds `pages({ kit, editors })` there, where
 * `kit` is the served path of the kit folder ("/v/<site build>/kit/") and `editors` that of the
 * editors. `extraProducts` as for build(). Returns { root, out, kit, editors }.
 */
export async function buildKitPages(pages, { extraProducts = [] } = {}) {
  const root = await mkdtemp(path.join(os.tmpdir(), 'kova-kit-'));
  const out = path.join(root, 'web');
  const { names } = await build({ out, extraProducts, sourceDateEpoch: '1700000000' });
  const kit = `/v/${names.site}/kit/`;
  const editors = `/v/${names.editors}/editors/`;
  await writeTree(out, pages({ kit, editors }));
  return { root, out, kit, editors };
}

/** A page: head links and scripts first, then the body markup. */
export function page({ html = '', head = '', body = '', lang = 'ko' }) {
  return `<!doctype html><html lang="${lang}"${html ? ` ${html}` : ''}><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
}

/** Resolves on the page after two animation frames: a scheduled pass or fit has run. */
export const frames = (p) => p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
