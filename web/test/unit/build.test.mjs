import assert from 'node:assert/strict';
import { readFile, readdir, rm, stat, utimes } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { build, parseArgs } from '../../build/build.mjs';
import { isServedSource } from '../../build/lib/sources.mjs';
import { checkOutputFolder, syncTree } from '../../build/lib/sync.mjs';
import { makeTree, removeTree, writeTree } from '../support/tree.mjs';

async function listFiles(dir, rel = '') {
  const out = [];
  for (const e of await readdir(path.join(dir, rel), { withFileTypes: true })) {
    const r = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...(await listFiles(dir, r)));
    else out.push(r);
  }
  return out.sort();
}

describe('served sources', () => {
  const cases = [
    ['index.html', true],
    ['app/app.js', true],
    ['kit/i18n/en.json', true],
    ['v/72f2c8a142/app/app.css', true],
    ['node_modules/esbuild/lib/main.js', false],
    ['build/build.mjs', false],
    ['test/unit/build.test.mjs', false],
    ['package.json', false],
    ['package-lock.json', false],
    ['CMakeLists.txt', false],
    ['.gitignore', false],
    ['app/.DS_Store', false],
    ['app/.cache/x.js', false],
    // Only the top level holds tooling: an editor may have its own "test" or "build" folder.
    ['editors/md/build/info.json', true],
    ['editors/md/test/sample.md', true],
  ];
  for (const [rel, served] of cases) {
    test(`${rel} → ${served ? 'served' : 'skipped'}`, () => assert.equal(isServedSource(rel), served));
  }
});

describe('command line', () => {
  const good = [
    [['--out', 'x'], { out: 'x' }],
    [['--out=x', '--src', 'y'], { out: 'x', src: 'y' }],
  ];
  for (const [argv, want] of good) {
    test(argv.join(' '), () => assert.deepEqual(parseArgs(argv), want));
  }
  const bad = [[], ['--out'], ['--out', ''], ['--src', 'y'], ['--out', 'x', '--verbose'], ['x']];
  for (const argv of bad) {
    test(`refuses ${JSON.stringify(argv)}`, () => assert.throws(() => parseArgs(argv)));
  }
});

describe('output folder guard', () => {
  let base;
  before(async () => {
    base = await makeTree({
      'src/index.html': 'x',
      'empty/.keep-me-not': '',
      'previous/index.html': 'old',
      'previous/app/app.js': 'old',
      'stranger/notes.txt': 'mine',
      'cmake/CMakeFiles/x': '',
      'cmake/index.html': '',
      'repo/.git/HEAD': '',
      'repo/index.html': '',
    });
    await rm(path.join(base, 'empty/.keep-me-not'));
  });
  after(() => removeTree(base));

  const cases = [
    ['missing', 'none', true],
    ['empty', 'empty', true],
    ['an earlier output', 'previous', true],
    ['the source folder', 'src', false],
    ['a folder above the sources', '.', false],
    ['a folder inside the sources', 'src/out', false],
    ['a folder of other files', 'stranger', false],
    ['a CMake binary folder', 'cmake', false],
    ['a git checkout', 'repo', false],
  ];
  for (const [name, rel, ok] of cases) {
    test(`${ok ? 'accepts' : 'refuses'} ${name}`, async () => {
      const check = checkOutputFolder(path.join(base, rel), path.join(base, 'src'));
      if (ok) await check;
      else await assert.rejects(check);
    });
  }
});

describe('syncTree', () => {
  test('replaces a file with a folder and a folder with a file, and prunes empty folders', async () => {
    const out = await makeTree({ 'a': 'file', 'b/c.txt': 'x', 'd/e/f.txt': 'gone' });
    try {
      const files = new Map([
        ['a/inner.txt', Buffer.from('now a folder')],
        ['b', Buffer.from('now a file')],
      ]);
      const { written, removed } = await syncTree(out, files);
      assert.deepEqual(await listFiles(out), ['a/inner.txt', 'b']);
      assert.deepEqual(written, ['a/inner.txt', 'b']);
      assert.deepEqual(removed, ['a', 'b/c.txt', 'd/e/f.txt']);
      assert.equal(await readFile(path.join(out, 'b'), 'utf8'), 'now a file');
    } finally {
      await removeTree(out);
    }
  });
});

describe('build', () => {
  let src;
  let out;
  const page =
    '<!doctype html><meta name="kova-editors" content="%KOVA_EDITORS%">' +
    '<script type="module" src="%KOVA_SITE%app/app.js"></script>';
  const sources = {
    'index.html': page,
    'app/app.js': "import { mark } from './lib/mark.js';\nmark(document);\n",
    'app/lib/mark.js': "export function mark(doc) { doc.body.dataset.mark = 'bundled-mark'; }\n",
    'app/app.css': 'body { margin: 0 }\n',
    'icons/suite-32.png': Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 3]),
    'node_modules/dep/index.js': 'not served',
    'test/unit/x.test.mjs': 'not served',
    'build/helper.mjs': 'not served',
    'package.json': '{}',
    '.gitignore': 'node_modules/\n',
  };
  const bundles = [{ entry: 'app/app.js', out: 'app/app.js', format: 'esm' }];
  const layout = ({ site, editors }, css = true) =>
    [
      'icons/suite-32.png',
      'index.html',
      'kova-remote.json',
      ...(css ? [`v/${site}/app/app.css`] : []),
      `v/${site}/app/app.js`,
      `v/${editors}/editors/index.json`,
    ].sort();
  let first;

  before(async () => {
    src = await makeTree(sources);
    out = path.join(src, '..', `${path.basename(src)}-out`);
  });
  after(async () => {
    await removeTree(src);
    await removeTree(out);
  });

  test('lays out the layers, fills the root pages and bundles scripts with their imports', async () => {
    first = await build({ src, out, bundles });
    const { site, editors } = first.names;
    assert.match(site, /^[0-9a-f]{10}$/);
    assert.match(editors, /^[0-9a-f]{10}$/);
    assert.deepEqual(first.files, layout(first.names));
    assert.deepEqual(await listFiles(out), layout(first.names));
    assert.deepEqual(await readFile(path.join(out, `v/${site}/app/app.css`)), Buffer.from(sources['app/app.css']));
    assert.deepEqual(await readFile(path.join(out, 'icons/suite-32.png')), sources['icons/suite-32.png']);
    assert.equal(
      await readFile(path.join(out, 'index.html'), 'utf8'),
      `<!doctype html><meta name="kova-editors" content="/v/${editors}/editors/">` +
        `<script type="module" src="/v/${site}/app/app.js"></script>`,
    );
    const bundled = await readFile(path.join(out, `v/${site}/app/app.js`), 'utf8');
    assert.match(bundled, /bundled-mark/);
    assert.doesNotMatch(bundled, /^\s*import\b/m);
    assert.deepEqual(JSON.parse(await readFile(path.join(out, `v/${editors}/editors/index.json`), 'utf8')), {});
    assert.equal(JSON.parse(await readFile(path.join(out, 'kova-remote.json'), 'utf8')).build, editors);
  });

  test('a rebuild without changes writes nothing and keeps file times', async () => {
    const old = new Date('2001-01-01T00:00:00Z');
    const files = layout(first.names);
    for (const rel of files) await utimes(path.join(out, rel), old, old);
    const result = await build({ src, out, bundles });
    assert.deepEqual(result.names, first.names);
    assert.deepEqual(result.written, []);
    assert.deepEqual(result.removed, []);
    for (const rel of files) {
      assert.equal((await stat(path.join(out, rel))).mtimeMs, old.getTime(), rel);
    }
  });

  test('a changed site file renames the site layer only; stale files go', async () => {
    await writeTree(src, { 'app/lib/mark.js': "export function mark(doc) { doc.body.dataset.mark = 'v2'; }\n" });
    await rm(path.join(src, 'app/app.css'));
    await writeTree(out, { 'stale/old.js': 'left from an earlier layout' });
    const result = await build({ src, out, bundles });
    assert.notEqual(result.names.site, first.names.site);
    assert.equal(result.names.editors, first.names.editors);
    assert.deepEqual(await listFiles(out), layout(result.names, false));
    assert.deepEqual(result.written, ['index.html', `v/${result.names.site}/app/app.js`]);
    assert.deepEqual(result.removed, [...layout(first.names).filter((f) => f.startsWith(`v/${first.names.site}/`)), 'stale/old.js'].sort());
    assert.match(await readFile(path.join(out, `v/${result.names.site}/app/app.js`), 'utf8'), /'v2'|"v2"/);
  });

  test('a script that no bundle includes fails the build and leaves the output alone', async () => {
    await writeTree(src, { 'kit/forgotten.js': 'window.KovaForgotten = 1;\n' });
    try {
      const before = await listFiles(out);
      await assert.rejects(build({ src, out, bundles }), /kit\/forgotten\.js/);
      assert.deepEqual(await listFiles(out), before);
    } finally {
      await rm(path.join(src, 'kit'), { recursive: true });
    }
  });

  test('a syntax error in a bundled script fails the build', async () => {
    await writeTree(src, { 'app/lib/mark.js': 'export function mark( {\n' });
    await assert.rejects(build({ src, out, bundles }), /mark\.js/);
  });
});
