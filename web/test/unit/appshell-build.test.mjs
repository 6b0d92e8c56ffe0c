// The app shell's files in the served tree: one script and one style sheet at the root, and the
// sheets the style sheet imports only inside it.
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { build } from '../../build/build.mjs';
import { makeTree, removeTree } from '../support/tree.mjs';

async function listFiles(dir, rel = '') {
  const out = [];
  for (const e of await readdir(path.join(dir, rel), { withFileTypes: true })) {
    const r = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...(await listFiles(dir, r)));
    else out.push(r);
  }
  return out.sort();
}

test('the shell bundles to /app-shell.js and /app-shell.css', async () => {
  const base = await makeTree({
    'src/about.txt': 'x',
    'src/app-shell/index.js': "import { x } from './part.js';\nwindow.__x = x;\n",
    'src/app-shell/part.js': 'export const x = 1;\n',
    'src/app-shell/index.css': '@import "./home.css";\n',
    'src/app-shell/home.css': 'html.kova-app .ah { color: red; }\n',
    'src/app-shell/logo.svg': '<svg/>',
  });
  try {
    const src = path.join(base, 'src');
    const out = path.join(base, 'out');
    const bundles = [
      { entry: 'app-shell/index.js', out: 'app-shell.js', format: 'iife' },
      { entry: 'app-shell/index.css', out: 'app-shell.css' },
    ];
    await build({ src, out, bundles });
    const files = (await listFiles(out)).filter((f) => !f.startsWith('v/'));
    assert.deepEqual(files, ['about.txt', 'app-shell.css', 'app-shell.js', 'app-shell/logo.svg', 'kova-remote.json']);
    assert.match(await readFile(path.join(out, 'app-shell.css'), 'utf8'), /html\.kova-app \.ah\s*{\s*color: red;/);
  } finally {
    await removeTree(base);
  }
});
