// Finds the files of the front-end source folder that belong in the served tree.
import { readdir } from 'node:fs/promises';
import path from 'node:path';

// Top-level entries of web/ that are tooling, not served content.
const TOOLING = new Set([
  'node_modules',
  'build',
  'test',
  'package.json',
  'package-lock.json',
  'CMakeLists.txt',
  'README.md',
]);

/** Whether a path relative to the source root (with "/" separators) is served content. */
export function isServedSource(rel) {
  const parts = rel.split('/');
  if (parts.some((p) => p === '' || p.startsWith('.'))) return false;
  return !TOOLING.has(parts[0]);
}

/** Whether a served source is a script that only reaches the output through a bundle. */
export function isScript(rel) {
  return /\.(m?js)$/.test(rel);
}

/**
 * Lists the served files under root, sorted, as paths relative to root with "/" separators.
 * Symbolic links and other special files are refused: the served tree must not depend on
 * what a link happens to point at on the build machine.
 */
export async function listSources(root) {
  const found = [];
  async function walk(dirRel) {
    const entries = await readdir(path.join(root, dirRel), { withFileTypes: true });
    for (const entry of entries) {
      const rel = dirRel ? `${dirRel}/${entry.name}` : entry.name;
      if (!isServedSource(rel)) continue;
      if (entry.isDirectory()) await walk(rel);
      else if (entry.isFile()) found.push(rel);
      else throw new Error(`${rel}: not a regular file or folder`);
    }
  }
  await walk('');
  return found.sort();
}
