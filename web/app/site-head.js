// The site header of the public pages: language list, theme button, compact mode on scroll and
// site links that keep the visitor's chosen language in their address.
import { Theme } from './theme.js';

const SITE_PATHS = new Set(['/', '/writer', '/spread', '/present', '/pdf', '/download', '/terms', '/privacy', '/licenses']);
const CODES = { ko: 'KOR', en: 'ENG', ja: 'JPN' };
const OG_LOCALES = { ko: 'ko_KR', en: 'en_US', ja: 'ja_JP' };
const MODE_TITLES = { light: '라이트 테마', dark: '다크 테마', system: '시스템 테마' };
const NEXT_MODE = { light: 'dark', dark: 'system', system: 'light' };
const COMPACT_AFTER_PX = 120;

const SVG_PATHS = {
  light:
    '<circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4"/>',
  dark: '<path d="M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z"/>',
  system: '<rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8M12 16v4"/>',
};

/** The theme icon of a mode; anything but dark or system draws the light icon. */
export function modeIcon(mode, cls = 'ic') {
  const body = SVG_PATHS[mode] ?? SVG_PATHS.light;
  return `<svg class="${String(cls).replace(/"/g, '')}" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
}

/** The site link paths a header rewrites; other addresses are left alone. */
export function isSiteLink(href, origin) {
  if (typeof href !== 'string' || !href.startsWith('/') || href.startsWith('//')) return false;
  try {
    const url = new URL(href, origin);
    return url.origin === origin && SITE_PATHS.has(url.pathname);
  } catch {
    return false;
  }
}

/** A site address with its `lang` parameter set to `lang`, or removed when there is none. */
export function localised(href, lang, origin) {
  const url = new URL(href, origin);
  if (lang) url.searchParams.set('lang', lang);
  else url.searchParams.delete('lang');
  return `${url.pathname}${url.search}${url.hash}`;
}

export const codeOf = (lang) => CODES[String(lang ?? '').slice(0, 2)] ?? 'KOR';

export function initHead(options = {}) {
  const doc = document;
  const win = window;
  const head = doc.getElementById('gh');
  if (!head) return;
  const { onSearch, onPick } = options;
  const rt = () => win.KovaI18n ?? null;
  const tr = (text, context) => {
    try {
      return typeof rt()?.t === 'function' ? rt().t(text, context) : text;
    } catch {
      return text;
    }
  };
  const current = () => rt()?.locale || doc.documentElement.getAttribute('lang') || 'ko';
  const origin = win.location.origin;
  const askedLang = new URL(win.location.href).searchParams.has('lang');
  const requested = () => (askedLang ? current() : null);

  const metas = [...doc.querySelectorAll('meta[name="description"],meta[name="keywords"],meta[property^="og:"],meta[name^="twitter:"]')].map(
    (el) => ({ el, key: el.getAttribute('property') ?? el.getAttribute('name'), source: el.getAttribute('content') ?? '' }),
  );
  const links = [...doc.querySelectorAll('a[href^="/"]')].filter((a) => isSiteLink(a.getAttribute('href'), origin));

  const langBox = head.querySelector('.gh-lang');
  const langBtn = head.querySelector('[data-lang-btn]');
  const langCode = head.querySelector('[data-lang-code]');
  const langPop = head.querySelector('[data-lang-pop]');
  const options_ = [...(langPop?.querySelectorAll('[data-lang]') ?? [])];

  function paintLanguage() {
    const lang = current();
    if (langCode) langCode.textContent = codeOf(lang);
    for (const o of options_) o.setAttribute('aria-selected', String(lang.startsWith(o.dataset.lang)));
    for (const m of metas) {
      const next = m.key === 'og:locale' ? OG_LOCALES[lang.slice(0, 2)] ?? 'ko_KR' : tr(m.source, 'web-meta');
      if (m.el.getAttribute('content') !== next) m.el.setAttribute('content', next);
    }
    for (const a of links) {
      const next = localised(a.getAttribute('href'), requested(), origin);
      if (a.getAttribute('href') !== next) a.setAttribute('href', next);
    }
  }

  function closeList(focusButton = false) {
    if (!langPop || langPop.hidden) return;
    langPop.hidden = true;
    langBtn?.setAttribute('aria-expanded', 'false');
    if (focusButton) langBtn?.focus();
  }
  function openList() {
    if (!langPop) return;
    paintLanguage();
    langPop.hidden = false;
    langBtn?.setAttribute('aria-expanded', 'true');
    (options_.find((o) => o.getAttribute('aria-selected') === 'true') ?? options_[0])?.focus();
  }
  langBtn?.addEventListener('click', () => (langPop?.hidden === false ? closeList() : openList()));
  for (const o of options_) {
    o.addEventListener('click', () => {
      closeList(true);
      try {
        rt()?.setLocale?.(o.dataset.lang);
      } catch (err) {
        console.warn('[head]', err);
      }
    });
  }
  langPop?.addEventListener('keydown', (e) => {
    const at = options_.indexOf(doc.activeElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      options_[(at + step + options_.length) % options_.length]?.focus();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      closeList(true);
    }
  });
  doc.addEventListener('pointerdown', (e) => {
    if (langBox && !langBox.contains(e.target)) closeList();
  });

  let compact = null;
  const onScroll = () => {
    const next = win.scrollY > COMPACT_AFTER_PX;
    if (next === compact) return;
    compact = next;
    head.classList.toggle('is-compact', next);
    closeList();
  };
  win.addEventListener('scroll', onScroll, { passive: true });
  onScroll();

  const themeBtn = head.querySelector('[data-theme-toggle]');
  function paintTheme() {
    if (!themeBtn) return;
    const mode = Theme?.get?.().mode ?? 'light';
    const slot = themeBtn.querySelector('.ico') ?? themeBtn;
    slot.innerHTML = modeIcon(mode);
    themeBtn.title = tr(MODE_TITLES[mode] ?? MODE_TITLES.light, 'web-head');
  }
  themeBtn?.addEventListener('click', () => {
    if (!Theme?.set) return;
    const mode = Theme.get().mode;
    Theme.set({ skin: 'simple', mode: NEXT_MODE[mode] ?? 'dark' });
    paintTheme();
  });

  const go = (href) => win.location.assign(localised(href, requested(), origin));
  head.querySelector('[data-search-open]')?.addEventListener('click', () => (typeof onSearch === 'function' ? onSearch() : go('/#search')));
  if (typeof onPick !== 'function') {
    for (const b of head.querySelectorAll('[data-action="pick"]')) {
      b.addEventListener('click', (e) => {
        e.preventDefault();
        e.stopImmediatePropagation();
        go('/#open');
      });
    }
  }

  doc.addEventListener('kova-locale-change', () => {
    paintLanguage();
    paintTheme();
  });
  doc.addEventListener('kova-theme-change', paintTheme);
  win.addEventListener('load', paintLanguage);
  paintLanguage();
  paintTheme();
}
