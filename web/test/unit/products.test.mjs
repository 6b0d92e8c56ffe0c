// The editors layer: generated product bundles, style sheets, tagged assets, manifests, the
// catalogue and the build names of the layers.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { build } from '../../build/build.mjs';
import { builtAt, contentTag, taggedName } from '../../build/lib/layers.mjs';
import { fillPage } from '../../build/lib/pages.mjs';
import { WEB_ROOT } from '../support/probe-site.mjs';
import { makeTree, removeTree, writeTree } from '../support/tree.mjs';

const EPOCH = '1700000000';

const productFiles = (over = {}) => ({
  'product.json': JSON.stringify({
    product: 'demo',
    version: '1.2.3',
    code: 'src/main.js',
    css: 'src/demo.css',
    body: 'src/body.html',
    rootAttrs: { 'data-product': 'demo' },
    headerSelector: ['.a', '.b'],
    viewer: true,
    assets: { 'engine.wasm': 'bin/engine.wasm', 'sample.docx': 'sample.docx' },
    files: ['studio/index.html'],
    copy: { 'studio/embed.js': 'kit/embed.js' },
    ...over,
  }),
  'src/main.js': "import { name } from './name.js';\nwindow.demoName = name;\nexport default { ready: true, formats: ['txt'] };\n",
  'src/name.js': "export const name = 'demo';\n",
  'src/demo.css': 'body{margin:0}\n@media (max-width: 51.25em){.x{height:100vh}}\n',
  'src/body.html': '<div class="demo"></div>',
  'bin/engine.wasm': Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]),
  'sample.docx': 'PK sample',
  'studio/index.html': '<!doctype html><title>studio</title>',
});

describe('names', () => {
  const bytes = Buffer.from('hello');
  const tag = contentTag(bytes);
  const cases = [
    ['engine.wasm', `engine.${tag}.wasm`],
    ['bin/worker.bundle.js', `worker.bundle.${tag}.js`],
    ['LICENSE', `LICENSE.${tag}`],
    ['.hidden', `.hidden.${tag}`],
  ];
  for (const [name, want] of cases) test(`${name} → ${want}`, () => assert.equal(taggedName(name, bytes), want));
  test('a content tag is ten hex digits of the SHA-256', () => assert.equal(tag, '2cf24dba5f'));
  test('build times come from SOURCE_DATE_EPOCH, else the fallback', () => {
    assert.equal(builtAt(EPOCH, 0), '2023-11-14T22:13:20.000Z');
    assert.equal(builtAt(undefined, 1_700_000_000_123), '2023-11-14T22:13:20.123Z');
    assert.throws(() => builtAt('17e8', 0), /SOURCE_DATE_EPOCH/);
  });
});

describe('root pages', () => {
  const names = { site: 'aaaaaaaaaa', editors: 'bbbbbbbbbb' };
  const meta = '<meta name="kova-editors" content="%KOVA_EDITORS%">';
  test('tokens become the layer paths', () => {
    assert.equal(
      fillPage('writer.html', `${meta}<script type="module" src="%KOVA_SITE%app/app.js"></script>`, names),
      '<meta name="kova-editors" content="/v/bbbbbbbbbb/editors/"><script type="module" src="/v/aaaaaaaaaa/app/app.js"></script>',
    );
  });
  const refused = [
    ['an editor page without the editors meta', 'index.html', '<title>x</title>', /kova-editors/],
    ['a meta with a fixed path', 'pdf.html', '<meta name="kova-editors" content="/v/old/editors/">', /kova-editors/],
    ['an unknown token', 'terms.html', '%KOVA_NOPE%', /unknown token %KOVA_NOPE%/],
  ];
  for (const [name, rel, text, re] of refused) test(`refuses ${name}`, () => assert.throws(() => fillPage(rel, text, names), re));
  test('other files need no meta and keep other percent signs', () => {
    assert.equal(fillPage('terms.html', '100% %x% %KOVA_SITE%', names), '100% %x% /v/aaaaaaaaaa/');
    assert.equal(fillPage('kova-remote.json', '{"build":"%KOVA_EDITORS_BUILD%"}', names), '{"build":"bbbbbbbbbb"}');
  });
});

describe('product build', () => {
  let base;
  let out;
  let result;
  const ed = (rel) => path.join(out, `v/${result.names.editors}/editors`, rel);

  before(async () => {
    base = await makeTree({
      ...Object.fromEntries(Object.entries(productFiles()).map(([k, v]) => [`demo/${k}`, v])),
      ...Object.fromEntries(Object.entries(productFiles({ product: 'other', viewer: false })).map(([k, v]) => [`other/${k}`, v])),
    });
    out = path.join(base, 'out');
    result = await build({
      out,
      extraProducts: [{ dir: path.join(base, 'demo') }, { dir: path.join(base, 'other'), id: 'spread' }],
      sourceDateEpoch: EPOCH,
    });
  });
  after(() => removeTree(base));

  test('writes the bundle, the scoped style sheet, tagged assets, files and copies', async () => {
    const wasm = productFiles()['bin/engine.wasm'];
    const { css: cssName } = JSON.parse(await readFile(ed('demo/manifest.json'), 'utf8'));
    const css = await readFile(ed(`demo/${cssName}`), 'utf8');
    assert.equal(cssName, `demo.embed.${contentTag(Buffer.from(css))}.css`);
    assert.equal(
      css,
      ':where(.kova-embed-demo) :where(.kova-embed-body){margin:0}\n' +
        '@media all{:where(.kova-embed-demo.kova-mq-max-820) .x{height:100%}}\n',
    );
    assert.deepEqual(await readFile(ed(`demo/engine.${contentTag(wasm)}.wasm`)), wasm);
    assert.equal(await readFile(ed('demo/studio/index.html'), 'utf8'), '<!doctype html><title>studio</title>');
    assert.deepEqual(
      await readFile(ed('demo/studio/embed.js')),
      await readFile(path.join(out, `v/${result.names.site}/kit/embed.js`)),
    );
  });

  test('the manifest lists assets and sizes in order, dated by SOURCE_DATE_EPOCH', async () => {
    const manifest = JSON.parse(await readFile(ed('demo/manifest.json'), 'utf8'));
    assert.deepEqual(Object.keys(manifest), ['product', 'variant', 'version', 'entry', 'css', 'assets', 'sizes', 'builtAt']);
    assert.equal(manifest.entry, 'demo.embed.js');
    assert.equal(manifest.builtAt, '2023-11-14T22:13:20.000Z');
    assert.deepEqual(Object.keys(manifest.assets), ['engine.wasm', 'sample.docx']);
    for (const name of [...Object.values(manifest.assets), manifest.css, manifest.entry]) {
      assert.equal(manifest.sizes[name], (await readFile(ed(`demo/${name}`))).length, name);
    }
  });

  test('the catalogue lists products and viewers by key', async () => {
    // The tree's own products are listed too; these are the test's.
    const index = JSON.parse(await readFile(ed('index.json'), 'utf8'));
    const listed = Object.fromEntries(Object.entries(index).filter(([key]) => /^(demo|spread)(-viewer)?$/.test(key)));
    assert.deepEqual(listed, {
      demo: { version: '1.2.3', entry: 'demo/demo.embed.js' },
      'demo-viewer': { version: '1.2.3', entry: 'demo-viewer/demo.viewer.js' },
      spread: { version: '1.2.3', entry: 'spread/spread.embed.js' },
    });
  });

  test('the bundle is an ES module of header, identical runtime, glue and exports', async () => {
    const demo = await readFile(ed('demo/demo.embed.js'), 'utf8');
    const spread = await readFile(ed('spread/spread.embed.js'), 'utf8');
    assert.match(demo, /^\/\/ KOVA Suite embed · demo 1\.2\.3 · .*do not edit\.\nvar __rt = /);
    const runtimeOf = (text) => text.slice(text.indexOf('\n'), text.indexOf('const __base'));
    assert.equal(runtimeOf(demo), runtimeOf(spread));
    const metaOf = (text) => JSON.parse(/^const __meta = (.*);$/m.exec(text)[1]);
    assert.deepEqual(metaOf(spread), {
      product: 'spread',
      version: '1.2.3',
      css: JSON.parse(await readFile(ed('spread/manifest.json'), 'utf8')).css,
      scopeClass: 'kova-embed-spread',
      headerSelector: '.a,.b',
      headerParts: null,
      permissionParts: null,
      commandSelector: '',
      breakpoints: ['max-820'],
    });
    const mod = await import(pathToFileURL(ed('demo/demo.embed.js')).href);
    assert.deepEqual(
      [mod.product, mod.version, mod.variant, typeof mod.mount, typeof mod.preload],
      ['demo', '1.2.3', 'editor', 'function', 'function'],
    );
    assert.equal(mod.default.mount, mod.mount);
  });

  test('a changed asset renames the editors layer and leaves the site layer', async () => {
    await writeTree(base, { 'demo/sample.docx': 'PK sample 2' });
    try {
      const again = await build({
        out,
        extraProducts: [{ dir: path.join(base, 'demo') }, { dir: path.join(base, 'other'), id: 'spread' }],
        sourceDateEpoch: EPOCH,
      });
      assert.equal(again.names.site, result.names.site);
      assert.notEqual(again.names.editors, result.names.editors);
    } finally {
      await writeTree(base, { 'demo/sample.docx': 'PK sample' });
    }
  });
});

describe('product refusals', () => {
  const cases = [
    ['a script in the body markup', { 'src/body.html': '<script src="x.js"></script>' }, /script or an inline event handler/],
    ['an inline handler in the body markup', { 'src/body.html': '<button onclick="go()">x</button>' }, /inline event handler/],
    ['a file the product does not use', { 'notes.txt': 'x' }, /does not use: notes\.txt/],
    ['an unknown description key', { 'product.json': JSON.stringify({ product: 'd', version: '1', code: 'm.js', cs: 'x' }) }, /unknown key "cs"/],
    ['an asset outside the folder', { 'product.json': JSON.stringify({ product: 'd', version: '1', code: 'src/main.js', assets: { a: '../x' } }) }, /not inside the product folder/],
    ['a copy of a file the build does not make', { 'product.json': JSON.stringify({ product: 'd', version: '1', code: 'src/main.js', copy: { 'k.js': 'kit/none.js' } }) }, /kit\/none\.js/],
  ];
  for (const [name, over, re] of cases) {
    test(`refuses ${name}`, async () => {
      const base = await makeTree(Object.fromEntries(Object.entries({ ...productFiles(), ...over }).map(([k, v]) => [`p/${k}`, v])));
      try {
        await assert.rejects(build({ out: path.join(base, 'out'), extraProducts: [{ dir: path.join(base, 'p') }], sourceDateEpoch: EPOCH }), re);
      } finally {
        await removeTree(base);
      }
    });
  }
  test('refuses two folders for one product id', async () => {
    const base = await makeTree(Object.fromEntries(Object.entries(productFiles()).map(([k, v]) => [`p/${k}`, v])));
    try {
      const dir = path.join(base, 'p');
      await assert.rejects(build({ out: path.join(base, 'out'), extraProducts: [{ dir }, { dir }], sourceDateEpoch: EPOCH }), /two product folders for demo/);
    } finally {
      await removeTree(base);
    }
  });
});

test('the real tree builds with its runtime counted as bundled', async () => {
  const base = await makeTree({});
  try {
    const r = await build({ src: WEB_ROOT, out: path.join(base, 'out') });
    assert.ok(r.files.includes(`v/${r.names.site}/kit/embed.js`));
  } finally {
    await removeTree(base);
  }
});
