// Which languages a page offers and which one it starts in.

export const ALL_LANGUAGES = Object.freeze({ ko: '한국어', en: 'English', ja: '日本語', 'zh-CN': '简体中文' }); // i18n-skip: native names
export const STORAGE_KEY = 'kova-office-locale';

/**
 * The codes a page offers, from the root's data-i18n-languages (spaces or commas; unknown codes
 * ignored; nothing usable = all four). Korean, the source language, is always among them.
 */
export function offeredLanguages(attr) {
  const asked = new Set(String(attr ?? '').split(/[\s,]+/).filter((c) => Object.hasOwn(ALL_LANGUAGES, c)));
  if (asked.size === 0) return Object.keys(ALL_LANGUAGES);
  return Object.keys(ALL_LANGUAGES).filter((c) => c === 'ko' || asked.has(c));
}

/** A language text ("en-US", "zh_TW", "JA") → an offered code, or null. */
export function matchLanguage(value, offered) {
  const l = String(value ?? '').trim().toLowerCase().replace(/_/g, '-');
  let code = null;
  if (l.startsWith('zh')) code = 'zh-CN';
  else if (l.startsWith('ja')) code = 'ja';
  else if (l.startsWith('en')) code = 'en';
  else if (l.startsWith('ko')) code = 'ko';
  return code && offered.includes(code) ? code : null;
}

export function fallbackLanguage(followsBrowser, offered) {
  return followsBrowser && offered.includes('en') ? 'en' : 'ko';
}

/**
 * The start language: the URL's lang parameter, else the stored choice, else (only when the page
 * follows the browser) the first preferred browser language that matches, else the fallback.
 */
export function startLanguage({ query, stored, browser = [], followsBrowser = false, offered }) {
  for (const v of [query, stored]) {
    const hit = v ? matchLanguage(v, offered) : null;
    if (hit) return hit;
  }
  if (followsBrowser) {
    for (const v of browser) {
      const hit = matchLanguage(v, offered);
      if (hit) return hit;
    }
  }
  return fallbackLanguage(followsBrowser, offered);
}

/** The picker's accessible label, in the language it is shown in. */
export const PICKER_LABELS = Object.freeze({ ko: '화면 언어', en: 'Interface language', ja: '表示言語', 'zh-CN': '界面语言' }); // i18n-skip: shown as is in each language
