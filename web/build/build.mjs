#!/usr/bin/env node
// Builds the served tree of the front end: node build/build.mjs --out <dir> [--src <dir>]
// Scripts go through esbuild bundles; every other served file is copied as it is.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUNDLES, buildBundles } from './lib/bundles.mjs';
import { isScript, listSources } from './lib/sources.mjs';
import { checkOutputFolder, syncTree } from './lib/sync.mjs';

const WEB_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

/**
 * Makes the served tree of srcRoot in outDir. A script that no bundle reads is an error: it
 * would silently be missing from the served tree.
 */
export async function build({ src = WEB_ROOT, out, bundles = BUNDLES }) {
  if (!out) throw new Error('no output folder given');
  await checkOutputFolder(out, src);
  const sources = await listSources(src);
  const { outputs, inputs } = await buildBundles(src, bundles);

  const files = new Map();
  const unbundled = [];
  for (const rel of sources) {
    if (isScript(rel)) {
      if (!inputs.has(rel)) unbundled.push(rel);
      continue;
    }
    files.set(rel, await readFile(path.join(src, ...rel.split('/'))));
  }
  if (unbundled.length > 0) {
    throw new Error(`scripts that no bundle includes: ${unbundled.join(', ')}`);
  }
  for (const [rel, bytes] of outputs) {
    if (files.has(rel)) throw new Error(`${rel}: both a copied file and a bundle output`);
    files.set(rel, bytes);
  }
  const { written, removed } = await syncTree(out, files);
  return { files: [...files.keys()].sort(), written, removed };
}

/** Reads `--name value` pairs; every option is required to have a value. */
export function parseArgs(argv) {
  const known = new Set(['out', 'src']);
  const opts = {};
  for (let i = 0; i < argv.length; i++) {
    const m = /^--([a-z]+)(?:=(.*))?$/.exec(argv[i]);
    if (!m || !known.has(m[1])) throw new Error(`unknown argument: ${argv[i]}`);
    const value = m[2] ?? argv[++i];
    if (value === undefined || value === '') throw new Error(`--${m[1]} needs a value`);
    opts[m[1]] = value;
  }
  if (!opts.out) throw new Error('usage: build.mjs --out <dir> [--src <dir>]');
  return opts;
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const result = await build({ out: path.resolve(opts.out), src: opts.src && path.resolve(opts.src) });
  console.log(
    `web: ${result.files.length} files in ${opts.out} (${result.written.length} written, ${result.removed.length} removed)`,
  );
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(`web build failed: ${err.message}`);
    process.exitCode = 1;
  });
}
