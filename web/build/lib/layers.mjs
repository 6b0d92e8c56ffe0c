// Names of the served tree: build names of the two versioned layers and content tags of files.
import { createHash } from 'node:crypto';
import path from 'node:path';

const sha256 = (data) => createHash('sha256').update(data).digest('hex');

/** The 10-hex-digit content tag of a file's bytes. */
export function contentTag(bytes) {
  return sha256(bytes).slice(0, 10);
}

/** "engine.wasm" → "engine.<tag>.wasm"; "worker.bundle.js" → "worker.bundle.<tag>.js"; "LICENSE" → "LICENSE.<tag>". */
export function taggedName(fileName, bytes) {
  const base = path.posix.basename(fileName);
  const dot = base.lastIndexOf('.');
  const tag = contentTag(bytes);
  return dot > 0 ? `${base.slice(0, dot)}.${tag}${base.slice(dot)}` : `${base}.${tag}`;
}

/**
 * The build name of a layer: the first ten hex digits of a SHA-256 over its files, each
 * entered as its path within the layer and the SHA-256 of its bytes, in path order. Any change
 * of a name or a byte gives a new name.
 */
export function buildName(files) {
  const hash = createHash('sha256');
  for (const rel of [...files.keys()].sort()) {
    hash.update(`${rel}\0${sha256(files.get(rel))}\n`);
  }
  return hash.digest('hex').slice(0, 10);
}

/** The build time of manifests: SOURCE_DATE_EPOCH (seconds) when set, else the fallback (ms). */
export function builtAt(sourceDateEpoch, fallbackMs) {
  if (sourceDateEpoch !== undefined && sourceDateEpoch !== '') {
    if (!/^\d+$/.test(String(sourceDateEpoch))) throw new Error(`SOURCE_DATE_EPOCH is not a whole number: ${sourceDateEpoch}`);
    return new Date(Number(sourceDateEpoch) * 1000).toISOString();
  }
  return new Date(fallbackMs).toISOString();
}
