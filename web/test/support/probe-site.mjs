// A served tree for page tests of the editor runtime: the real build with the probe product
// deployed under two product ids, plus a test page that exposes the loader to the test.
import { buildTree } from './site.mjs';

export { WEB_ROOT, PROBE_DIR } from './site.mjs';
import { PROBE_DIR } from './site.mjs';
/** Product ids the probe is deployed under (the loader knows only real product ids). */
export const PROBE_IDS = ['writer', 'md'];

/** The tree for useSite(). */
export function buildProbeSite(root) {
  return buildTree(root, {
    extraProducts: PROBE_IDS.map((id) => ({ dir: PROBE_DIR, id })),
    files: ({ site, editors }) => ({
      'probe.html':
        '<!doctype html><html lang="ko"><head><meta charset="utf-8">' +
        `<meta name="kova-editors" content="${editors}">` +
        '<title>probe host</title><script type="module" src="/probe-page.js"></script></head>' +
        '<body><div id="a" class="host"></div><div id="b" class="host"></div><input id="outside"></body></html>',
      'probe-page.js':
        `import * as embed from '${site}kit/embed.js';\n` +
        "embed.configure({ baseUrl: document.querySelector('meta[name=\"kova-editors\"]').content });\n" +
        'window.kovaEmbed = embed;\n' +
        'window.handles = {};\n' +
        "document.documentElement.dataset.ready = '1';\n",
    }),
  });
}
