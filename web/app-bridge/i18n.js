// The bridge's language and the translation of its own phrases.
import { PHRASES } from './phrases.js';

export function makeI18n(win, doc) {
  function locale() {
    const runtime = win.KovaI18n;
    const lang = runtime ? runtime.locale : doc.documentElement.getAttribute('lang');
    return String(lang || 'ko').slice(0, 2);
  }
  function t(phrase) {
    const table = PHRASES[locale()];
    return table && Object.hasOwn(table, phrase) ? table[phrase] : phrase;
  }
  return { locale, t };
}
