// Engines built outside web/ (WebAssembly modules and their worker scripts) taken into the
// editors layer. Each engine's files are served content-tagged under editors/<id>/; the index
// editors/engines.json and the manifests of the products that ask for an engine name them.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { taggedName } from './layers.mjs';

export const ENGINE_INDEX = 'editors/engines.json';

// Engine id → built file → the logical name a product manifest lists it under.
export const ENGINES = Object.freeze({
  legacy: { 'core.wasm': 'legacy/core.wasm', 'worker.bundle.js': 'legacy/worker.bundle.js' },
  writer: { 'engine.wasm': 'engine.wasm', 'engine-worker.js': 'engine-worker.js' },
  formula: { 'formula-kernel.wasm': 'formula.wasm' },
});

/**
 * Reads the engines whose build folders are given ({id: folder}); an engine left out is not
 * served. A given folder must hold every file of its engine: a half-built engine is a build
 * ordering fault, not an engine to leave out quietly.
 * Returns { files: Map(served path → bytes), index: {id: {file: path within editors/}} }.
 */
export async function readEngines(folders = {}) {
  const files = new Map();
  const index = {};
  for (const [id, dir] of Object.entries(folders)) {
    if (!dir) continue;
    const names = ENGINES[id];
    if (!names) throw new Error(`unknown engine "${id}" (known: ${Object.keys(ENGINES).join(', ')})`);
    index[id] = {};
    for (const file of Object.keys(names)) {
      let bytes;
      try {
        bytes = await readFile(path.join(dir, file));
      } catch (err) {
        if (err.code === 'ENOENT') throw new Error(`engine ${id}: ${path.join(dir, file)} is missing; build the engine first`);
        throw err;
      }
      const rel = `${id}/${taggedName(file, bytes)}`;
      files.set(`editors/${rel}`, bytes);
      index[id][file] = rel;
    }
  }
  return { files, index };
}

/** The editors/engines.json bytes. */
export function engineIndex(index) {
  const sorted = Object.fromEntries(Object.keys(index).sort().map((id) => [id, index[id]]));
  return Buffer.from(`${JSON.stringify(sorted, null, 2)}\n`, 'utf8');
}

/**
 * Manifest assets of a product that names `engines` in its description: logical name → path
 * relative to the product's folder. An engine that was not built adds nothing, so the product
 * finds no asset and reports the engine as unavailable.
 */
export function engineAssets(product, wanted, index) {
  if (wanted === undefined) return {};
  if (!Array.isArray(wanted)) throw new Error(`product ${product}: "engines" must be a list of engine ids`);
  const assets = {};
  for (const id of wanted) {
    if (!ENGINES[id]) throw new Error(`product ${product}: unknown engine "${id}"`);
    for (const [file, logical] of Object.entries(ENGINES[id])) {
      const rel = index[id]?.[file];
      if (!rel) continue;
      assets[logical] = id === product ? rel.slice(id.length + 1) : `../${rel}`;
    }
  }
  return assets;
}
