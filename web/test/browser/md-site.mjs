// The Markdown editor's test site: the built front end (KOVA_WEB_OUT, else a fresh build) with a
// host page that mounts the md product through the kit's loader and records what the product
// hands back to its host (saves, events, routed files).
import { cp, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { build } from '../../build/build.mjs';
import { layerOf } from '../support/site.mjs';

const HOST_PAGE =
  '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>md host</title>' +
  '<style>html,body{margin:0;height:100%}#host{width:1200px;height:760px}</style>' +
  '<script type="module" src="/md-host.js"></script></head><body><div id="host"></div></body></html>';

const hostScript = (site, editors) => `import * as embed from '${site}kit/embed.js';
embed.configure({ baseUrl: '${editors}' });
window.kovaEmbed = embed;
window.saved = [];
window.events = [];
window.routed = [];
window.hostAnswer = { save: true, route: { ok: true } };
window.mountMd = async (options = {}) => {
  const handle = await embed.mount('md', document.getElementById('host'), {
    ...options,
    onDownload: async (file) => {
      window.saved.push({ name: file.name, intent: file.intent, product: file.product, type: file.blob.type, bytes: [...new Uint8Array(await file.blob.arrayBuffer())] });
      return window.hostAnswer.save;
    },
  });
  for (const type of ['change', 'titlechange', 'dirtychange', 'download', 'interactionblocked']) {
    handle.on(type, (d) => window.events.push([type, type === 'download' ? { name: d.name, handled: d.handled, intent: d.intent } : d]));
  }
  handle.on('hostmessage', (m) => {
    if (m.type !== 'kova-writer-route-file') return;
    window.routed.push({ name: m.name, size: m.bytes.byteLength });
    m.port.postMessage(window.hostAnswer.route);
  });
  window.md = handle;
  await handle.ready;
  return true;
};
document.documentElement.dataset.ready = '1';
`;

/** The tree for useSite(): the built front end under root with md-host.html at its top. */
export async function buildMdSite(root) {
  const out = path.join(root, 'web');
  const given = process.env.KOVA_WEB_OUT;
  if (given && existsSync(path.join(given, 'v'))) await cp(given, out, { recursive: true });
  else await build({ out, sourceDateEpoch: '1700000000' });
  const site = await layerOf(out, 'kit/embed.js');
  const editors = `${await layerOf(out, 'editors/md/md.embed.js')}editors/`;
  await writeFile(path.join(out, 'md-host.html'), HOST_PAGE);
  await writeFile(path.join(out, 'md-host.js'), hostScript(site, editors));
  return { out, editors };
}

/** Loads the host page and mounts the editor; resolves once the studio is ready. */
export async function openHost(page, server, options = {}) {
  await page.goto(`${server.origin}/md-host.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.evaluate((o) => window.mountMd(o), options);
}

/** The studio frame of the mounted editor. */
export async function studioFrame(page) {
  const el = await page.waitForSelector('iframe[data-kova-md-studio]');
  return el.contentFrame();
}
