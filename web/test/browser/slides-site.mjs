// The slides editor mounted alone in a plain host page (window.slides), as the editing tests use it.
import { buildTree, useSite } from '../support/site.mjs';

export { pageUntil } from '../support/browser.mjs';

const hostPage = ({ width, height }) =>
  '<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>slides host</title>' +
  `<style>html,body{margin:0;height:100%}#host{width:${width}px;height:${height}px}</style>` +
  '<script type="module" src="/slides-host.js"></script></head><body><div id="host"></div></body></html>';
const hostScript = (site, editors) => `import * as embed from '${site}kit/embed.js';
embed.configure({ baseUrl: '${editors}' });
window.mountSlides = async () => {
  window.slides = await embed.mount('slides', document.getElementById('host'), { storage: 'local' });
  await window.slides.ready;
  return true;
};
document.documentElement.dataset.ready = '1';
`;

/** A site serving the host page, its editor area `size` pixels large. */
export function useSlidesSite(size = { width: 1200, height: 760 }) {
  return useSite((root) =>
    buildTree(root, { files: ({ site, editors }) => ({ 'slides-host.html': hostPage(size), 'slides-host.js': hostScript(site, editors) }) }),
  );
}

/** Mounts a fresh editor on the host page and opens `bytes` as `name` in it. */
export async function openDeck(page, site, bytes, name) {
  await page.goto(`${site.server.origin}/slides-host.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.evaluate(() => window.mountSlides());
  await page.evaluate(async ([b, n]) => window.slides.open(new Uint8Array(b), n), [[...bytes], name]);
}

