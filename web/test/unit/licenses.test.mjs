// The licence page's texts: which packages a build ships and the licence files each brings.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fillLicences, packagesOf } from '../../build/lib/licenses.mjs';
import { makeTree, removeTree } from '../support/tree.mjs';

test('the packages of bundled and copied paths, scoped and nested ones too', () => {
  assert.deepEqual(
    packagesOf([
      'app/app.js',
      'node_modules/markdown-it/lib/index.mjs',
      'node_modules/markdown-it/lib/token.mjs',
      'node_modules/@codemirror/view/dist/index.js',
      'node_modules/mermaid/node_modules/d3-path/src/path.js',
      '../engines/writer/js/engine-client.js',
    ]),
    ['node_modules/@codemirror/view', 'node_modules/markdown-it', 'node_modules/mermaid/node_modules/d3-path'],
  );
});

test('the page gets each package\'s own licence files, escaped, and the licence its manifest names without them', async () => {
  const dir = await makeTree({
    'node_modules/a/package.json': JSON.stringify({ name: 'a', version: '1.0.0', license: 'MIT' }),
    'node_modules/a/LICENSE': 'Copyright <a> & others\n',
    'node_modules/a/NOTICE.md': 'notice of a',
    'node_modules/a/index.js': '',
    'node_modules/@s/b/package.json': JSON.stringify({ name: '@s/b', version: '2.0.0', license: 'ISC' }),
    'node_modules/unused/package.json': JSON.stringify({ name: 'unused', version: '0.0.1', license: 'GPL-3.0' }),
    'node_modules/unused/LICENSE': 'not shipped',
  });
  try {
    const page = fillLicences('<main>%LICENCE_TEXTS%</main>', dir, ['node_modules/a/index.js', 'node_modules/@s/b/x.js']);
    assert.equal(
      page,
      '<main><details class="lic-text" data-i18n-ignore><summary><b>@s/b</b> 2.0.0 — ISC</summary></details>\n' +
        '<details class="lic-text" data-i18n-ignore><summary><b>a</b> 1.0.0 — MIT</summary><pre>Copyright &lt;a&gt; &amp; others</pre><pre>notice of a</pre></details></main>',
    );
    assert.equal(fillLicences('<p>no token</p>', dir, []), '<p>no token</p>');
  } finally {
    await removeTree(dir);
  }
});
