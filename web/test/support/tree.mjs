// Small file trees in temporary folders for tests.
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

/** Creates a temporary folder holding `files` (relative path → text or bytes). */
export async function makeTree(files, prefix = 'kova-web-') {
  const dir = await mkdtemp(path.join(os.tmpdir(), prefix));
  await writeTree(dir, files);
  return dir;
}

export async function writeTree(dir, files) {
  for (const [rel, content] of Object.entries(files)) {
    const file = path.join(dir, ...rel.split('/'));
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, content);
  }
}

export function removeTree(dir) {
  return rm(dir, { recursive: true, force: true });
}
