// One set-up for a browser test file: the served tree made once, one test server on it and one
// browser, all stopped and removed after the file's last test. The tree makers below cover what
// the files serve: the program's own built tree, a fresh build (with test products standing in
// for editors), or a folder of fixtures.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { cp, mkdtemp, readdir } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { build } from '../../build/build.mjs';
import { launchBrowser } from './browser.mjs';
import { startServer } from './server.mjs';
import { removeTree, writeTree } from './tree.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const WEB_ROOT = path.resolve(HERE, '../..');
/** The program's served tree as the build made it. */
export const SERVED = process.env.KOVA_WEB_OUT || path.resolve(WEB_ROOT, '../build/web');
/** The probe product: a small editor that stands in for a real one under its id. */
export const PROBE_DIR = path.resolve(HERE, '../probe');
export const ENGINE_IDS = ['writer', 'hwp', 'jtd', 'md', 'spread', 'slides', 'pdf'];

/**
 * Registers the file's before and after hooks and answers the site they fill in before the first
 * test: { root, out, server, browser, ...what `make` answered }. `make(root)` gets a fresh
 * temporary folder and answers at least { out }, the folder to serve; answering null leaves the
 * site empty (for files whose tests skip on this machine). Anything under root, and a `root` that
 * `make` answers, is removed afterwards. `browser: false` starts no browser.
 */
export function useSite(make, { browser = true } = {}) {
  const site = {};
  const roots = [];
  before(async () => {
    const root = await mkdtemp(path.join(os.tmpdir(), 'kova-site-'));
    roots.push(root);
    const made = await make(root);
    if (!made) return;
    if (made.root && made.root !== root) roots.push(made.root);
    Object.assign(site, { root }, made);
    site.server = await startServer({ root: site.out });
    if (browser) site.browser = await launchBrowser();
  });
  after(async () => {
    await site.browser?.close();
    await site.server?.close();
    for (const r of roots) await removeTree(r);
  });
  return site;
}

/** The served path ("/v/<build>/") of the layer that holds `probe`, a path inside it. */
export async function layerOf(out, probe) {
  for (const name of await readdir(path.join(out, 'v'))) if (existsSync(path.join(out, 'v', name, probe))) return `/v/${name}/`;
  throw new Error(`no ${probe} in ${out}`);
}

/** The probe product under every editor id but `keep`'s, as build()'s extraProducts. */
export const probesExcept = (...keep) => ENGINE_IDS.filter((id) => !keep.includes(id)).map((id) => ({ dir: PROBE_DIR, id }));

/**
 * A fresh build of the front end into root/web; `files(paths)` (relative path → text or bytes)
 * is written beside it, where paths = { site, kit, editors } are the served paths of the site
 * layer, its kit folder and the editors. Answers { out, names, files, ...paths }.
 */
export async function buildTree(root, { extraProducts = [], engines, files } = {}) {
  const out = path.join(root, 'web');
  const made = await build({ out, extraProducts, engines, sourceDateEpoch: '1700000000' });
  const paths = { site: `/v/${made.names.site}/`, kit: `/v/${made.names.site}/kit/`, editors: `/v/${made.names.editors}/editors/` };
  if (files) await writeTree(out, await files(paths));
  return { out, names: made.names, files: made.files, ...paths };
}

/**
 * The program's built tree. Served in place when nothing is added; with `files` (as for
 * buildTree) a copy under root/web gets them. Answers { out, ...paths }.
 */
export async function servedTree(root, { files } = {}) {
  assert.ok(existsSync(path.join(SERVED, 'index.html')), `no built tree at ${SERVED}: build web_build first`);
  if (!files) return { out: SERVED };
  const out = path.join(root, 'web');
  await cp(SERVED, out, { recursive: true });
  const site = await layerOf(out, 'kit');
  const paths = { site, kit: `${site}kit/`, editors: `${await layerOf(out, 'editors')}editors/` };
  await writeTree(out, await files(paths));
  return { out, ...paths };
}

/**
 * The editors layer of the program's built tree: { path, dir, engines } with `path` its served
 * path ("/v/<build>/editors/") and `engines` its engine index; null when the tree was built
 * without the WebAssembly engines.
 */
export function servedEditors() {
  const v = path.join(SERVED, 'v');
  if (!existsSync(v)) return null;
  for (const name of readdirSync(v)) {
    const dir = path.join(v, name, 'editors');
    const index = path.join(dir, 'engines.json');
    if (existsSync(index)) return { path: `/v/${name}/editors/`, dir, engines: JSON.parse(readFileSync(index, 'utf8')) };
  }
  return null;
}

/** The served path of the writer's embed bundle in the built tree, or null without its engine. */
export function writerBundle() {
  const editors = servedEditors();
  return editors?.engines.writer && existsSync(path.join(editors.dir, 'writer/writer.embed.js')) ? `${editors.path}writer/writer.embed.js` : null;
}
