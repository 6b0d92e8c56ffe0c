// @kova-office/embed: finds, fetches, caches and mounts the editor product bundles.
import { productFor } from './embed/formats.js';
import { applyRibbonPolish } from './embed/polish.js';

export { productFor };
export const PRODUCTS = Object.freeze(['writer', 'spread', 'slides', 'pdf', 'hwp', 'jtd', 'md']);
export const VARIANTS = Object.freeze(['editor', 'viewer']);

const config = { baseUrl: '/kova-office/', version: '' };
const modules = new Map();

export function configure(next = {}) {
  if (next.baseUrl !== undefined) config.baseUrl = String(next.baseUrl);
  if (next.version !== undefined) config.version = String(next.version);
  return { ...config };
}

function entryUrl(product, baseUrl, variant) {
  if (!PRODUCTS.includes(product)) throw new Error(`알 수 없는 제품: ${product} (${PRODUCTS.join(', ')})`);
  if (!VARIANTS.includes(variant)) throw new Error(`알 수 없는 종류: ${variant} (${VARIANTS.join(', ')})`);
  if (product === 'jtd' && variant === 'viewer') {
    throw new Error('JTD는 편집기를 읽기 전용으로 전환해 사용해 주세요. 별도 경량 뷰어는 제공하지 않습니다.');
  }
  let base = String(baseUrl ?? config.baseUrl);
  if (!base.endsWith('/')) base += '/';
  const baseAbs = new URL(base, globalThis.location.href);
  const path = variant === 'viewer' ? `${product}-viewer/${product}.viewer.js` : `${product}/${product}.embed.js`;
  const url = new URL(path, baseAbs);
  if (config.version) url.searchParams.set('v', config.version);
  return url.href;
}

const inBrowser = () => typeof window !== 'undefined' && typeof document !== 'undefined';

export function loadProduct(product, options = {}) {
  if (!inBrowser()) {
    return Promise.reject(new Error('KOVA 편집기는 브라우저에서만 불러올 수 있습니다(SSR 에서는 건너뛰세요).'));
  }
  const variant = options.variant ?? 'editor';
  const url = entryUrl(product, options.baseUrl, variant);
  let entry = modules.get(url);
  if (!entry) {
    const kind = variant === 'viewer' ? '뷰어' : '편집기';
    entry = import(/* @vite-ignore */ /* webpackIgnore: true */ url).catch((err) => {
      modules.delete(url);
      throw new Error(`KOVA ${product} ${kind}를 불러오지 못했습니다: ${url}\n${err?.message ?? err}`);
    });
    modules.set(url, entry);
  }
  return entry;
}

export function preload(product, options = {}) {
  return loadProduct(product, options).then(async (mod) => {
    if (typeof mod.preload === 'function') await mod.preload(options);
    return mod;
  });
}

export function preloadViewer(product, options = {}) {
  return preload(product, { ...options, variant: 'viewer' });
}

export function mount(product, root, options = {}) {
  return loadProduct(product, options).then(async (mod) => {
    const handle = await mod.mount(root, options);
    if (options.ui?.ribbonPolish !== false) {
      const stop = applyRibbonPolish(product, root);
      handle.on?.('dispose', stop);
    }
    return handle;
  });
}

export function mountViewer(product, root, options = {}) {
  return mount(product, root, { ...options, variant: 'viewer' });
}

export default {
  configure, loadProduct, preload, preloadViewer, mount, mountViewer, productFor, PRODUCTS, VARIANTS,
};
