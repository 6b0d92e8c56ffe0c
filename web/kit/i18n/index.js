// kit/i18n.bundle.js: the translation runtime of the site pages and the suite shell. Catalogs
// are fetched from i18n/<language>.json beside this script, or taken from the page's early
// fetch (KovaI18nEarly) when that is for the same language.
import { ALL_LANGUAGES } from './languages.js';
import { createI18n } from './runtime.js';

const here = document.currentScript?.src || document.baseURI;

if (typeof window.KovaI18nLoader !== 'function') {
  window.KovaI18nLoader = (lang) => {
    if (!Object.hasOwn(ALL_LANGUAGES, lang)) return null;
    const early = window.KovaI18nEarly;
    if (early && early.lang === lang && early.data) return early.data;
    return fetch(new URL(`i18n/${lang}.json`, here).href)
      .then((res) => (res.ok ? res.json() : null))
      .catch(() => null);
  };
}

if (!window.KovaI18n) window.KovaI18n = createI18n(window, document);
