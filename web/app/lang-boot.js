// The page language before the translation runtime loads: sets <html lang>, starts fetching the
// catalog and hides the body until the first translation pass (at most 3 s).
import { matchLanguage, offeredLanguages, STORAGE_KEY } from '../kit/i18n/languages.js';

const BOOT_LANGUAGES = ['ko', 'en', 'ja'];
const PENDING_MS = 3_000;

/** The start language: query, saved choice, browser languages in order, else "en". */
export function bootLanguage({ query, stored, browser = [], offered }) {
  const usable = offered.filter((c) => BOOT_LANGUAGES.includes(c));
  for (const v of [query, stored, ...browser]) {
    const hit = v ? matchLanguage(v, usable) : null;
    if (hit) return hit;
  }
  return 'en';
}

function read(fn) {
  try {
    return fn();
  } catch {
    return null;
  }
}

export function boot(win = window, doc = document) {
  const root = doc.documentElement;
  const offered = offeredLanguages(root.getAttribute('data-i18n-languages') || 'ko');
  const lang = bootLanguage({
    query: read(() => new URL(win.location.href).searchParams.get('lang')),
    stored: read(() => win.localStorage.getItem(STORAGE_KEY)),
    browser: read(() => [...(win.navigator.languages ?? []), win.navigator.language].filter(Boolean)) ?? [],
    offered,
  });
  root.setAttribute('lang', lang);
  if (read(() => win.localStorage.getItem('kova-suite-rail')) === 'closed') root.classList.add('rail-closed');
  if (lang === 'ko') return lang;
  const here = doc.currentScript?.src || doc.baseURI;
  const url = new URL(`../kit/i18n/${lang}.json`, here).href;
  const data = win
    .fetch(url)
    .then((res) => (res.ok ? res.json() : null))
    .catch(() => null);
  win.KovaI18nEarly = { lang, data };
  root.setAttribute('data-i18n-pending', '');
  win.setTimeout(() => root.removeAttribute('data-i18n-pending'), PENDING_MS);
  return lang;
}
