// The test fonts, generated at test time by make_fonts.py (Debian's python3-fonttools) into a
// temporary folder: nothing binary is kept in the repository.
import { spawnSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, readdir } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SCRIPT = path.join(path.dirname(fileURLToPath(import.meta.url)), 'make_fonts.py');
// Debian's interpreter, which sees python3-fonttools whatever else is first on PATH.
const PYTHON = process.env.KOVA_PYTHON || '/usr/bin/python3';

/** Generates the fonts; returns { dir, fonts: name → ArrayBuffer } (name without ".ttf"). */
export async function makeTestFonts() {
  const parent = process.env.KOVA_TEST_ARTIFACTS || os.tmpdir();
  await mkdir(parent, { recursive: true });
  const dir = await mkdtemp(path.join(parent, 'kova-fonts-'));
  const run = spawnSync(PYTHON, [SCRIPT, dir], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`make_fonts.py failed (${PYTHON}): ${run.error?.message ?? ''}${run.stderr}`);
  const fonts = {};
  for (const name of await readdir(dir)) {
    const bytes = await readFile(path.join(dir, name));
    fonts[name.replace(/\.ttf$/, '')] = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  }
  return { dir, fonts };
}
