// The studio page's translation: the kit runtime over this document, with the editors'
// catalogs beside the product folder.
import { createI18n } from '../../../kit/i18n/runtime.js';

// The page is editors/md/studio/*.html; the catalogs are editors/i18n/.
const catalogs = () => new URL('../../i18n/', location.href);

export function startI18n(win = window, doc = document) {
  win.KovaI18nLoader = (lang) =>
    fetch(new URL(`${lang}.json`, catalogs()).href)
      .then((res) => (res.ok ? res.json() : null))
      .catch(() => null);
  win.KovaI18n = createI18n(win, doc);
  return win.KovaI18n;
}

/** A message in the current language, with {{n}} slots filled. */
export const t = (text, ...values) => {
  const i18n = window.KovaI18n;
  if (!i18n) return values.reduce((s, v, n) => s.replaceAll(`{{${n}}}`, String(v)), text);
  return values.length ? i18n.format(text, values) : i18n.t(text);
};
