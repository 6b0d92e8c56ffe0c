// The spreadsheet's test site: the real spread product with its formula kernel, and the probe
// product standing in for every other editor. The kernel comes from a built tree (KOVA_WEB_OUT)
// or from its build folder (KOVA_FORMULA_DIR, holding formula-kernel.wasm; KOVA_LEGACY_DIR adds the
// legacy converter's build folder).
import { cp, readdir, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { build } from '../../build/build.mjs';
import { layerOf, probesExcept } from '../support/site.mjs';

async function hasKernel(tree) {
  if (!tree || !existsSync(path.join(tree, 'v'))) return false;
  for (const name of await readdir(path.join(tree, 'v'))) if (existsSync(path.join(tree, 'v', name, 'editors', 'formula'))) return true;
  return false;
}

/** Where the kernel comes from, or null when this machine has none built. */
export async function kernelSource() {
  if (await hasKernel(process.env.KOVA_SPREAD_TEST_OUT)) return { tree: process.env.KOVA_SPREAD_TEST_OUT };
  const dir = process.env.KOVA_FORMULA_DIR;
  if (dir && existsSync(path.join(dir, 'formula-kernel.wasm'))) return { dir, legacy: process.env.KOVA_LEGACY_DIR };
  if (await hasKernel(process.env.KOVA_WEB_OUT)) return { tree: process.env.KOVA_WEB_OUT };
  return null;
}

/** { out }: a served tree under root (a temporary folder). */
export async function buildSpreadSite(root, source) {
  const out = path.join(root, 'web');
  if (source.tree) {
    await cp(source.tree, out, { recursive: true });
    return { out };
  }
  const engines = { formula: source.dir };
  if (source.legacy && existsSync(path.join(source.legacy, 'core.wasm'))) engines.legacy = source.legacy;
  await build({ out, extraProducts: probesExcept('spread'), engines, sourceDateEpoch: '1700000000' });
  return { out };
}

/**
 * The tree for useSite(): the kernel's tree with spread-host.html, and whether it holds the legacy
 * converter; null when this machine has no kernel built.
 */
export async function spreadHostSite(root) {
  const source = await kernelSource();
  if (!source) return null;
  const { out } = await buildSpreadSite(root, source);
  await addHostPage(out);
  return { out, legacy: await hasLegacy(out) };
}

/** Whether a served tree holds the legacy converter. */
export async function hasLegacy(out) {
  for (const name of await readdir(path.join(out, 'v'))) if (existsSync(path.join(out, 'v', name, 'editors', 'legacy'))) return true;
  return false;
}

const HOST_PAGE =
  '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>spread host</title>' +
  '<style>html,body{margin:0;height:100%}#host{width:1100px;height:700px}</style>' +
  '<script type="module" src="/spread-host.js"></script></head><body><div id="host"></div></body></html>';

const hostScript = (site, editors) => `import * as embed from '${site}kit/embed.js';
embed.configure({ baseUrl: '${editors}' });
window.events = [];
window.mountSpread = async (options = {}) => {
  const handle = await embed.mount('spread', document.getElementById('host'), options);
  for (const type of ['change', 'titlechange', 'dirtychange']) handle.on(type, (d) => window.events.push([type, d]));
  window.spread = handle;
  await handle.ready;
  return true;
};
document.documentElement.dataset.ready = '1';
`;

/** Adds spread-host.html, a page that mounts the product through the kit's loader, to a built tree. */
export async function addHostPage(out) {
  const site = await layerOf(out, 'kit/embed.js');
  const editors = `${await layerOf(out, 'editors/spread/spread.embed.js')}editors/`;
  await writeFile(path.join(out, 'spread-host.html'), HOST_PAGE);
  await writeFile(path.join(out, 'spread-host.js'), hostScript(site, editors));
}
