#!/usr/bin/env node
// Builds the served tree of the front end: node build/build.mjs --out <dir> [--src <dir>]
//
// Served layout:
//   /                         root pages and files (tokens for the layers filled in), icons/, notices/
//   /v/<site build>/app/      the shell (source app/)
//   /v/<site build>/kit/      the shared kit (source kit/)
//   /v/<editors build>/editors/<product>/…   generated product bundles, index.json
//   /v/<editors build>/editors/<engine>/…    built engines (--legacy, --writer), engines.json
// A build name is the first ten hex digits of a SHA-256 over its layer (see layers.mjs).
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUNDLES, RUNTIME_ENTRY, buildBundles, bundleOne, loadEsbuild } from './lib/bundles.mjs';
import { ENGINE_INDEX, engineIndex, readEngines } from './lib/engines.mjs';
import { enforceCatalogs } from './lib/i18n-check.mjs';
import { buildName } from './lib/layers.mjs';
import { TEMPLATED, fillPage, suitePages } from './lib/pages.mjs';
import { DESCRIPTION, buildProduct, catalogue } from './lib/products.mjs';
import { FONT_SOURCES, OCR_SOURCES, ocrFiles } from './lib/ocr-assets.mjs';
import { fillLicences } from './lib/licenses.mjs';
import { REMOTE_MANIFEST, remoteManifest } from './lib/remote-manifest.mjs';
import { isScript, listSources } from './lib/sources.mjs';
import { checkOutputFolder, syncTree } from './lib/sync.mjs';

const WEB_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const layerOf = (rel) => {
  const top = rel.split('/')[0];
  if (top === 'app' || top === 'kit') return 'site';
  if (top === 'editors') return 'editors';
  return 'root';
};

function setOnce(map, rel, bytes, what) {
  if (map.has(rel)) throw new Error(`${rel}: written twice (${what})`);
  map.set(rel, bytes);
}

/**
 * Makes the served tree of `src` in `out`. A script that no bundle reads is an error: it would
 * silently be missing from the served tree. `extraProducts` ([{dir, id}]) adds product folders
 * from outside the sources (test products); `engines` ({legacy, writer}: build folders) adds built
 * engines; `sourceDateEpoch` dates the manifests.
 */
export async function build({
  src = WEB_ROOT,
  out,
  bundles = BUNDLES,
  extraProducts = [],
  engines = {},
  sourceDateEpoch = process.env.SOURCE_DATE_EPOCH,
}) {
  if (!out) throw new Error('no output folder given');
  await checkOutputFolder(out, src);
  const sources = await listSources(src);
  const esbuild = await loadEsbuild();
  const { outputs, inputs } = await buildBundles(src, bundles, esbuild);
  // The shared runtime is part of every product bundle; a source tree without it can have no
  // products.
  const runtime = sources.includes(RUNTIME_ENTRY)
    ? await bundleOne(esbuild, src, { entry: RUNTIME_ENTRY, format: 'iife', globalName: '__rt' })
    : null;
  for (const p of runtime?.inputs ?? []) inputs.add(path.relative(src, p).split(path.sep).join('/'));

  // Paths before the layers are named: app/…, kit/…, editors/…, and the root's own.
  const productDirs = sources
    .filter((rel) => /^editors\/[^/]+\/[^/]+$/.test(rel) && rel.endsWith(`/${DESCRIPTION}`))
    .map((rel) => rel.slice(0, -DESCRIPTION.length));
  const plan = new Map();
  const unbundled = [];
  for (const rel of sources) {
    if (productDirs.some((d) => rel.startsWith(d))) continue;
    if (isScript(rel)) {
      if (!inputs.has(rel)) unbundled.push(rel);
      continue;
    }
    // A style sheet that a bundle read reaches the tree only through that bundle.
    if (rel.endsWith('.css') && inputs.has(rel)) continue;
    if (rel === ENGINE_INDEX) throw new Error(`${ENGINE_INDEX} is made by the build; remove the source file`);
    if (rel === 'editors/index.json') throw new Error('editors/index.json is made by the build; remove the source file');
    plan.set(rel, await readFile(path.join(src, ...rel.split('/'))));
  }
  for (const [rel, bytes] of outputs) setOnce(plan, rel, bytes, 'a copied file and a bundle output');
  const built = await readEngines(engines);
  for (const [rel, bytes] of built.files) setOnce(plan, rel, bytes, 'a built engine');
  // Without engines there is no index, so trees built without them stay as they were.
  if (built.files.size > 0) plan.set(ENGINE_INDEX, engineIndex(built.index));
  // The suite pages, one per route, from the template index.html.
  for (const [rel, bytes] of await suitePages(plan, src)) plan.set(rel, bytes);

  const products = [];
  // A test product deployed under a real product's id stands in for that product.
  const standIns = new Set(extraProducts.map((p) => p.id).filter(Boolean));
  const own = productDirs.filter((d) => !standIns.has(d.split('/')[1]));
  const folders = [...own.map((d) => ({ dir: path.join(src, d) })), ...extraProducts];
  if (folders.length > 0 && !runtime) throw new Error(`editor products need the runtime ${RUNTIME_ENTRY}`);
  const productInputs = new Set();
  for (const { dir, id } of folders) {
    const made = await buildProduct({
      dir, id, runtime: runtime.bytes.toString('utf8'), built: plan, esbuild, sourceDateEpoch, engines: built.index,
    });
    for (const p of made.inputs) productInputs.add(path.relative(src, p).split(path.sep).join('/'));
    if (products.some((p) => p.id === made.id)) throw new Error(`two product folders for ${made.id}`);
    products.push(made);
    for (const [name, bytes] of made.files) setOnce(plan, `editors/${made.id}/${name}`, bytes, `product ${made.id}`);
  }
  // A shared script may serve the editor products alone; a tree whose products are stood in for
  // (the browser tests' probes) need not include it.
  const stray = unbundled.filter((rel) => !productInputs.has(rel));
  if (stray.length > 0 && standIns.size === 0) {
    throw new Error(`scripts that no bundle includes: ${stray.join(', ')}`);
  }
  for (const [rel, bytes] of await ocrFiles(products)) setOnce(plan, rel, bytes, 'the OCR files');
  plan.set('editors/index.json', catalogue(products));
  // The licence page lists every package a bundle read or the build copied, with its own licence files.
  const shipped = [...inputs, ...productInputs, ...[...OCR_SOURCES, ...FONT_SOURCES].map(([, rel]) => `node_modules/${rel}`)];
  if (plan.has('licenses.html')) {
    plan.set('licenses.html', Buffer.from(fillLicences(plan.get('licenses.html').toString('utf8'), src, shipped), 'utf8'));
  }
  // Every user-facing Korean text needs its translations (see lib/i18n-check.mjs).
  const pages = new Map([...plan].filter(([rel]) => /^[^/]+\.html$/.test(rel)));
  await enforceCatalogs({ src, sources, bundled: inputs, products: productInputs, pages });

  const layer = (which) => new Map([...plan].filter(([rel]) => layerOf(rel) === which));
  const names = { site: buildName(layer('site')), editors: buildName(layer('editors')) };
  const files = new Map();
  for (const [rel, bytes] of plan) {
    const where = layerOf(rel);
    if (where === 'site') files.set(`v/${names.site}/${rel}`, bytes);
    else if (where === 'editors') files.set(`v/${names.editors}/${rel}`, bytes);
    else if (TEMPLATED.test(rel)) files.set(rel, Buffer.from(fillPage(rel, bytes.toString('utf8'), names), 'utf8'));
    else files.set(rel, bytes);
  }
  setOnce(files, REMOTE_MANIFEST, remoteManifest({ files, build: names.editors }), 'the remote manifest');
  const { written, removed } = await syncTree(out, files);
  return { files: [...files.keys()].sort(), written, removed, names };
}

/** Reads `--name value` pairs; every option is required to have a value. */
export function parseArgs(argv) {
  const known = new Set(['out', 'src', 'legacy', 'writer', 'formula']);
  const opts = {};
  for (let i = 0; i < argv.length; i++) {
    const m = /^--([a-z]+)(?:=(.*))?$/.exec(argv[i]);
    if (!m || !known.has(m[1])) throw new Error(`unknown argument: ${argv[i]}`);
    const value = m[2] ?? argv[++i];
    if (value === undefined || value === '') throw new Error(`--${m[1]} needs a value`);
    opts[m[1]] = value;
  }
  if (!opts.out) throw new Error('usage: build.mjs --out <dir> [--src <dir>] [--legacy <dir>] [--writer <dir>] [--formula <dir>]');
  return opts;
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const engines = {};
  for (const id of ['legacy', 'writer', 'formula']) if (opts[id]) engines[id] = path.resolve(opts[id]);
  const result = await build({ out: path.resolve(opts.out), src: opts.src && path.resolve(opts.src), engines });
  console.log(
    `web: ${result.files.length} files in ${opts.out} (site ${result.names.site}, editors ${result.names.editors}; ` +
      `${result.written.length} written, ${result.removed.length} removed)`,
  );
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(`web build failed: ${err.message}`);
    process.exitCode = 1;
  });
}
