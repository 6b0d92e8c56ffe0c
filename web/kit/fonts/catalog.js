// Installed fonts: from the host's font provider or the browser's local-font query.
import { normName, validFontName } from './inspect.js';

export const NO_SYSTEM = '이 브라우저에서는 설치 글꼴 목록을 읽을 수 없습니다. 글꼴 파일을 추가하세요.';
export const EMPTY_SYSTEM = '설치 글꼴 목록이 비어 있습니다. 글꼴 파일을 추가하세요.';

const hasProvider = (store) => typeof store.provider?.list === 'function' && typeof store.provider?.read === 'function';

export function supportsSystem(store, win = globalThis) {
  return hasProvider(store) || typeof win.queryLocalFonts === 'function';
}

/** The key of an installed record: PostScript name, else full name, else family. */
export const recordKey = (r) => normName(r.postscriptName || r.fullName || r.family);

function fromProvider(provider, r) {
  return {
    id: r.id,
    family: r.family,
    familyAliases: Array.isArray(r.familyAliases) ? r.familyAliases : [],
    postscriptName: r.postscriptName,
    fullName: r.fullName,
    style: r.style,
    styleName: r.styleName ?? r.style,
    weight: r.weight,
    blob: async () => new Blob([await provider.read(r.id)]),
  };
}

function fromBrowser(d) {
  return { family: d.family, postscriptName: d.postscriptName, fullName: d.fullName, style: d.style, styleName: d.style, blob: () => d.blob() };
}

/** Reads the installed list (the browser may ask the user) and replaces the store's `system`. */
export async function listSystem(store, win = globalThis) {
  let records;
  if (hasProvider(store)) {
    const provider = store.provider;
    records = [...(await provider.list())].map((r) => fromProvider(provider, r));
  } else if (typeof win.queryLocalFonts === 'function') {
    records = [...(await win.queryLocalFonts())].map(fromBrowser);
  } else {
    throw new Error(NO_SYSTEM);
  }
  const system = {};
  for (const r of records) if (validFontName(r.family ?? '')) system[recordKey(r)] = r;
  store.system = system;
  store.revision++;
  return [...new Set(Object.values(system).map((r) => r.family.trim()))];
}

/**
 * With a host provider and no browser query, pages get a browser-shaped queryLocalFonts, so
 * engines that expect the browser interface work unchanged.
 */
export function installQueryShim(store, win = globalThis) {
  if (!hasProvider(store) || typeof win.queryLocalFonts === 'function') return;
  const provider = store.provider;
  win.queryLocalFonts = async (options = {}) => {
    const wanted = Array.isArray(options.postscriptNames) ? new Set(options.postscriptNames) : null;
    return [...(await provider.list())]
      .filter((r) => !wanted || wanted.has(r.postscriptName))
      .map((r) => ({
        family: r.family,
        fullName: r.fullName,
        postscriptName: r.postscriptName,
        style: r.styleName ?? r.style,
        blob: async () => new Blob([await provider.read(r.id)]),
      }));
  };
}

/** Loads the catalog once per provider, or the browser's list once when already permitted. */
export async function loadCatalogQuietly(store, win = globalThis) {
  if (hasProvider(store)) {
    if (!store.providerCatalog || store.providerCatalog.provider !== store.provider) {
      const promise = listSystem(store, win);
      store.providerCatalog = { provider: store.provider, promise };
      promise.catch(() => {
        if (store.providerCatalog?.promise === promise) store.providerCatalog = null;
      });
    }
    return store.providerCatalog.promise;
  }
  if (typeof win.queryLocalFonts !== 'function' || !(await permissionGranted(win))) return [];
  if (!store.browserCatalog) {
    store.browserCatalog = listSystem(store, win);
    store.browserCatalog.catch(() => (store.browserCatalog = null));
  }
  return store.browserCatalog;
}

export async function permissionGranted(win = globalThis) {
  try {
    const status = await win.navigator.permissions.query({ name: 'local-fonts' });
    return status.state === 'granted';
  } catch {
    return false;
  }
}
