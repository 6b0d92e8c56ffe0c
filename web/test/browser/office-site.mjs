// The served tree for the office-format, Markdown and page-image tests: the real build, one page
// that loads those kits, and a test-only script with the ZIP reader for the pages' fake loading
// sessions (the real sessions belong to the document-loading kit).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadEsbuild } from '../../build/lib/bundles.mjs';
import { buildTree, useSite } from '../support/site.mjs';
import { page } from './kit-pages.mjs';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

async function testZipScript() {
  const esbuild = await loadEsbuild();
  const out = await esbuild.build({
    stdin: { contents: "import { readZip } from './kit/zip/read.js'; globalThis.__testReadZip = readZip;", resolveDir: WEB, loader: 'js' },
    bundle: true,
    format: 'iife',
    write: false,
    target: 'es2022',
  });
  return out.outputFiles[0].text;
}

/** The tree for useSite(); `extra` adds files to it. */
export async function officeTree(root, extra = {}) {
  const zipScript = await testZipScript();
  return buildTree(root, {
    files: ({ kit }) => ({
      'office.html': page({
        head: ['document-loading.js', 'office-formats.js', 'paper-sizes.js', 'markdown.js', 'page-images.js'].map((f) => `<script src="${kit}${f}"></script>`).join('') +
          '<script src="/test-zip.js"></script>',
        body: '<main id="root"></main>',
      }),
      'test-zip.js': zipScript,
      ...extra,
    }),
  });
}

/** The office kits' site for this test file; `extra` adds files to the tree. */
export const useOfficeSite = (extra) => useSite((root) => officeTree(root, extra));

/** A fake loading session for page scripts: reads bytes, records checks, pre-checks ZIPs. */
export function installFakeSession(pageHandle) {
  return pageHandle.addInitScript(() => {
    window.fakeSession = (kind, name) => ({
      kind,
      name,
      checks: [],
      async read(input) {
        return input instanceof Blob ? new Uint8Array(await input.arrayBuffer()) : input;
      },
      async check(metric, value) {
        this.checks.push([metric, value]);
      },
      async checkpoint() {},
      async prepareZip(bytes) {
        return { parts: await window.__testReadZip(bytes), records: [], counts: {} };
      },
    });
    window.bytesOf = (b) => Array.from(b);
  });
}

/** Bytes from an array the page returned. */
export const fromPage = (list) => new Uint8Array(list);
