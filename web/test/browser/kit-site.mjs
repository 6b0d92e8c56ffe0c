// A served tree for the kit's page tests: the real build, with the host-control probe deployed
// as a product, a host page for it, and bare pages that load the interaction, shortcut and font
// kits.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildTree } from '../support/site.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const CONTROLS_PROBE = path.join(HERE, 'controls-probe');
/** The product id the probe is deployed under (the loader knows only real product ids). */
export const PROBE_ID = 'spread';

const page = (head, body) =>
  `<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>kit test</title>${head}</head><body>${body}</body></html>`;

/** The tree for useSite(). */
export function buildKitSite(root) {
  return buildTree(root, {
    extraProducts: [{ dir: CONTROLS_PROBE, id: PROBE_ID }],
    files: ({ site, editors }) => ({
      'controls.html': page(
        `<meta name="kova-editors" content="${editors}"><script type="module" src="/controls-page.js"></script>`,
        '<div id="a" class="host" style="width:800px;height:300px"></div><input id="outside">',
      ),
      'controls-page.js':
        `import * as embed from '${site}kit/embed.js';\n` +
        "embed.configure({ baseUrl: document.querySelector('meta[name=\"kova-editors\"]').content });\n" +
        'window.kovaEmbed = embed;\n' +
        "document.documentElement.dataset.ready = '1';\n",
      'kits.html': page(
        `<script src="${site}kit/interaction.js"></script><script src="${site}kit/shortcuts.js"></script>` +
          '<style>#pad{position:absolute;left:100px;top:100px;width:200px;height:200px;background:#eee}</style>',
        '<div id="pad"></div><div id="editor"><textarea id="text"></textarea></div><input id="other">',
      ),
      'fonts.html': page(`<script src="${site}kit/local-fonts.js"></script><script src="${site}kit/font-embedding.js"></script>`, '<div id="list"></div>'),
    }),
  });
}
