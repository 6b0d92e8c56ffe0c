// Brings an output folder to exactly a planned set of files. Files whose bytes are unchanged
// are left alone, so their times stay put and later steps (the asset table) see no change.
import { mkdir, readFile, readdir, rm, rmdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';

// Markers of folders that the build must never take over and prune.
const FOREIGN_MARKERS = ['CMakeCache.txt', 'CMakeFiles', 'CTestTestfile.cmake', '.git', 'package.json'];

async function exists(p) {
  try {
    await stat(p);
    return true;
  } catch (err) {
    if (err.code === 'ENOENT') return false;
    throw err;
  }
}

/**
 * Refuses an output folder that is not ours to prune: one that holds the sources, sits inside
 * them, or already holds files that a previous build could not have written. A folder that is
 * missing or empty is fine; a non-empty one must hold `index.html` from an earlier build.
 */
export async function checkOutputFolder(outDir, srcRoot) {
  const out = path.resolve(outDir);
  const src = path.resolve(srcRoot);
  const rel = path.relative(out, src);
  if (rel === '' || (!rel.startsWith('..') && !path.isAbsolute(rel))) {
    throw new Error(`${out}: the output folder must not hold the sources`);
  }
  const back = path.relative(src, out);
  if (!back.startsWith('..') && !path.isAbsolute(back)) {
    throw new Error(`${out}: the output folder must not be inside the sources`);
  }
  let names;
  try {
    names = await readdir(out);
  } catch (err) {
    if (err.code === 'ENOENT') return;
    throw err;
  }
  const foreign = names.filter((n) => FOREIGN_MARKERS.includes(n));
  if (foreign.length > 0) {
    throw new Error(`${out}: holds ${foreign.join(', ')}; the output folder must be the build's own`);
  }
  if (names.length > 0 && !names.includes('index.html')) {
    throw new Error(`${out}: not empty and not an earlier output of this build`);
  }
}

/**
 * Writes `files` (relative path with "/" separators → bytes) under outDir, removes every other
 * file and any folder left empty. Returns the relative paths written and removed.
 */
export async function syncTree(outDir, files) {
  const written = [];
  const removed = [];

  // Pruning first also clears a stale file that sits where a planned folder goes, and the
  // other way round.
  async function prune(dirRel) {
    const dir = path.join(outDir, ...dirRel.split('/').filter(Boolean));
    let keep = 0;
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      const rel = dirRel ? `${dirRel}/${entry.name}` : entry.name;
      if (entry.isDirectory()) {
        if (await prune(rel)) keep++;
        else await rmdir(path.join(dir, entry.name));
      } else if (entry.isFile() && files.has(rel)) {
        keep++;
      } else {
        await rm(path.join(dir, entry.name));
        removed.push(rel);
      }
    }
    return keep > 0;
  }
  if (await exists(outDir)) await prune('');

  for (const rel of [...files.keys()].sort()) {
    const bytes = files.get(rel);
    const target = path.join(outDir, ...rel.split('/'));
    let same = false;
    try {
      const st = await stat(target);
      same = st.size === bytes.length && (await readFile(target)).equals(bytes);
    } catch (err) {
      if (err.code !== 'ENOENT') throw err;
    }
    if (same) continue;
    await mkdir(path.dirname(target), { recursive: true });
    await writeFile(target, bytes);
    written.push(rel);
  }
  return { written, removed: removed.sort() };
}
