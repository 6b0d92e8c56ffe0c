// A served tree for page tests of the editor runtime: the real build with the probe product
// deployed under two product ids, plus a test page that exposes the loader to the test.
import { mkdtemp, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from '../../build/build.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const WEB_ROOT = path.resolve(HERE, '../..');
export const PROBE_DIR = path.resolve(HERE, '../probe');
/** Product ids the probe is deployed under (the loader knows only real product ids). */
export const PROBE_IDS = ['writer', 'md'];

export async function buildProbeSite() {
  const root = await mkdtemp(path.join(os.tmpdir(), 'kova-probe-'));
  const out = path.join(root, 'web');
  const result = await build({
    out,
    extraProducts: PROBE_IDS.map((id) => ({ dir: PROBE_DIR, id })),
    sourceDateEpoch: '1700000000',
  });
  const editors = `/v/${result.names.editors}/editors/`;
  await writeFile(
    path.join(out, 'probe.html'),
    '<!doctype html><html lang="ko"><head><meta charset="utf-8">' +
      `<meta name="kova-editors" content="${editors}">` +
      '<title>probe host</title><script type="module" src="/probe-page.js"></script></head>' +
      '<body><div id="a" class="host"></div><div id="b" class="host"></div><input id="outside"></body></html>',
  );
  await writeFile(
    path.join(out, 'probe-page.js'),
    `import * as embed from '/v/${result.names.site}/kit/embed.js';\n` +
      "embed.configure({ baseUrl: document.querySelector('meta[name=\"kova-editors\"]').content });\n" +
      'window.kovaEmbed = embed;\n' +
      'window.handles = {};\n' +
      "document.documentElement.dataset.ready = '1';\n",
  );
  return { root, out, names: result.names, files: result.files };
}
