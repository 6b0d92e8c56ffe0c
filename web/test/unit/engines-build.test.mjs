// Built engines in the served tree: tagged under editors/<engine>/, named by editors/engines.json
// and by the manifests of the products that ask for them.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { build, parseArgs } from '../../build/build.mjs';
import { ENGINES, engineAssets, readEngines } from '../../build/lib/engines.mjs';
import { makeTree, removeTree, writeTree } from '../support/tree.mjs';

const WASM = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);

const engineTree = () =>
  makeTree({
    'legacy/core.wasm': WASM,
    'legacy/worker.bundle.js': 'onmessage = () => {};\n',
    'writer/engine.wasm': Buffer.concat([WASM, Buffer.from([1])]),
    'writer/engine-worker.js': 'onmessage = () => {};\n',
    'formula/formula-kernel.wasm': Buffer.concat([WASM, Buffer.from([2])]),
  });

describe('engine files', () => {
  let dir;
  before(async () => {
    dir = await engineTree();
  });
  after(() => removeTree(dir));

  test('each file is served content-tagged in its engine folder', async () => {
    const { files, index } = await readEngines({
      legacy: path.join(dir, 'legacy'), writer: path.join(dir, 'writer'), formula: path.join(dir, 'formula'),
    });
    assert.deepEqual(Object.keys(index).sort(), ['formula', 'legacy', 'writer']);
    for (const [id, names] of Object.entries(ENGINES)) {
      for (const file of Object.keys(names)) {
        const rel = index[id][file];
        const stem = file.slice(0, file.lastIndexOf('.'));
        assert.match(rel, new RegExp(`^${id}/${stem}\\.[0-9a-f]{10}\\.${file.split('.').pop()}$`));
        assert.deepEqual(files.get(`editors/${rel}`), await readFile(path.join(dir, id, file)));
      }
    }
  });

  const refusals = [
    ['a folder missing a file', () => ({ legacy: path.join(dir, 'writer') }), /core\.wasm is missing/],
    ['an unknown engine', () => ({ hwp: dir }), /unknown engine "hwp"/],
  ];
  for (const [name, folders, message] of refusals) {
    test(`refuses ${name}`, () => assert.rejects(readEngines(folders()), message));
  }
});

describe('product manifests', () => {
  const index = {
    legacy: { 'core.wasm': 'legacy/core.1111111111.wasm', 'worker.bundle.js': 'legacy/worker.bundle.2222222222.js' },
    writer: { 'engine.wasm': 'writer/engine.3333333333.wasm', 'engine-worker.js': 'writer/engine-worker.4444444444.js' },
  };
  const cases = [
    ['another product reaches a shared engine one folder up', 'spread', ['legacy'], index, {
      'legacy/core.wasm': '../legacy/core.1111111111.wasm',
      'legacy/worker.bundle.js': '../legacy/worker.bundle.2222222222.js',
    }],
    ['an engine in the product\'s own folder', 'writer', ['writer'], index, {
      'engine.wasm': 'engine.3333333333.wasm',
      'engine-worker.js': 'engine-worker.4444444444.js',
    }],
    ['an engine that was not built adds nothing', 'spread', ['legacy'], {}, {}],
    ['no engines asked for', 'md', undefined, index, {}],
  ];
  for (const [name, product, wanted, idx, want] of cases) {
    test(name, () => assert.deepEqual(engineAssets(product, wanted, idx), want));
  }
  test('refuses what is not a list of known engines', () => {
    assert.throws(() => engineAssets('spread', 'legacy', index), /must be a list/);
    assert.throws(() => engineAssets('spread', ['pdf'], index), /unknown engine "pdf"/);
  });
});

describe('command line', () => {
  test('takes the engine folders', () =>
    assert.deepEqual(parseArgs(['--out', 'o', '--legacy', 'l', '--writer=w']), { out: 'o', legacy: 'l', writer: 'w' }));
  test('refuses an engine option without a folder', () => assert.throws(() => parseArgs(['--out', 'o', '--legacy'])));
});

describe('the whole build with engines and a product that asks for one', () => {
  let dir;
  let out;
  let result;
  before(async () => {
    dir = await engineTree();
    out = await makeTree({});
    const product = path.join(dir, 'sheet');
    await writeTree(product, {
      'product.json': JSON.stringify({ product: 'sheet-probe', version: '0.0.1', code: 'main.js', engines: ['legacy'] }),
      'main.js': 'export default { mount() {} };\n',
    });
    result = await build({
      out,
      extraProducts: [{ dir: product }],
      engines: { legacy: path.join(dir, 'legacy'), writer: path.join(dir, 'writer') },
      sourceDateEpoch: '1700000000',
    });
  });
  after(async () => {
    await removeTree(dir);
    await removeTree(out);
  });

  test('the manifest names the served converter and the index names both engines', async () => {
    const editors = path.join(out, 'v', result.names.editors, 'editors');
    const manifest = JSON.parse(await readFile(path.join(editors, 'sheet-probe/manifest.json'), 'utf8'));
    const index = JSON.parse(await readFile(path.join(editors, 'engines.json'), 'utf8'));
    for (const [file, logical] of Object.entries(ENGINES.legacy)) {
      const rel = manifest.assets[logical];
      assert.equal(path.posix.join('sheet-probe', rel), index.legacy[file]);
      const served = path.join(editors, 'sheet-probe', rel);
      assert.deepEqual(await readFile(served), await readFile(path.join(dir, 'legacy', file)));
      assert.equal(manifest.sizes[rel], (await readFile(served)).length);
    }
    for (const rel of Object.values(index.writer)) assert.ok(existsSync(path.join(editors, rel)), rel);
    assert.ok(result.files.includes(`v/${result.names.editors}/editors/engines.json`));
  });
});
