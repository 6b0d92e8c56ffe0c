// The shared runtime at the top of every product bundle, published to the bundle glue as __rt.
export { makeAssetFunctions, makeBundle, localeCode } from './bundle.js';
export { makeBus } from './bus.js';
export { INTERACTION_LOCK_EVENTS } from './controls.js';
export { scopeCss, scopeDeclarations, scopeQuery, scopeSelector, splitTopLevel, widthBreakpoints, widthQueryClasses } from './css.js';
export { makeHandle, setHandleReady } from './handle.js';
export { MIME } from './mime.js';
export { createScope } from './scope.js';
export { sha256Hex } from './sha256.js';
export { MemoryStorage, PrefixedStorage } from './storage.js';
export { BASE_CSS, CUSTOM_CSS, ensureBaseCss, loadStylesheet } from './styles.js';
export { applyInitialView } from './view.js';
