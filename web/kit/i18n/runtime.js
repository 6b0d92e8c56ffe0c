// The translation runtime of one document (a page, or an editor instance's substitute document):
// rewrites text nodes and the translated attributes in place from the Korean source text, and
// follows later changes of the document.
import { ATTRS, PICKER_HOSTS, excludedSelector, makeExclusion, walk } from './dom.js';
import {
  ALL_LANGUAGES, PICKER_LABELS, STORAGE_KEY, fallbackLanguage, matchLanguage, offeredLanguages, startLanguage,
} from './languages.js';
import { HANGUL, makeTranslator } from './translate.js';

export const LOCALE_EVENT = 'kova-locale-change';
export const LOCALE_MESSAGE = 'kova-office-locale';

function readStored(win) {
  try {
    return win.localStorage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
}

function browserLanguages(win) {
  const nav = win.navigator ?? {};
  return [...(nav.languages ?? []), nav.language].filter(Boolean);
}

/**
 * Starts the runtime for `doc` (whose defaultView-like `win` holds the catalog globals) and
 * returns the frozen interface. Nothing is walked until the language has once been other than
 * Korean.
 */
export function createI18n(win, doc) {
  const root = doc.documentElement;
  const offered = offeredLanguages(root.getAttribute('data-i18n-languages'));
  const followsBrowser = root.getAttribute('data-i18n-default') === 'browser';
  const rootProduct = () => root.getAttribute('data-product') || '';
  const selector = () => excludedSelector(rootProduct());
  const { hidden, attrsAllowed } = makeExclusion(root, selector);
  let isTop = false;
  try {
    isTop = win.parent === win || win.parent === undefined;
  } catch {
    isTop = false;
  }

  // The catalog globals of this window (own properties: see the loader below).
  const own = (name) => {
    if (!Object.hasOwn(win, name) || !win[name] || typeof win[name] !== 'object') win[name] = {};
    return win[name];
  };
  const catalogs = () => own('KovaI18nCatalogs');
  const patterns = () => own('KovaI18nPatterns');
  const tr = makeTranslator(() => ({ catalogs: catalogs(), patterns: patterns() }));

  let query = null;
  try {
    query = new URL(win.location.href).searchParams.get('lang');
  } catch {
    query = null;
  }
  let locale = startLanguage({
    query,
    stored: readStored(win),
    browser: browserLanguages(win),
    followsBrowser,
    offered,
  });
  let foreignOnce = false;
  let started = false;

  // Lazy catalogs: each language's file is asked for once. Only a loader of this window's own
  // counts: an editor instance's window falls through to the page's, whose catalogs are the
  // site's, not the editors'.
  const asked = new Set();
  const loading = new Map();
  const loader = () => (Object.hasOwn(win, 'KovaI18nLoader') && typeof win.KovaI18nLoader === 'function' ? win.KovaI18nLoader : null);
  const isMissing = (lang) => lang !== 'ko' && loader() !== null && !catalogs()[lang] && !asked.has(lang);
  function load(lang) {
    asked.add(lang);
    const job = Promise.resolve()
      .then(() => loader()(lang))
      .then((file) => {
        if (file && typeof file === 'object') {
          catalogs()[lang] = file.catalog && typeof file.catalog === 'object' ? file.catalog : {};
          patterns()[lang] = file.patterns && typeof file.patterns === 'object' ? file.patterns : {};
        }
      })
      .catch(() => {})
      .finally(() => loading.delete(lang));
    loading.set(lang, job);
    return job;
  }

  // Per-node memory: the Korean source and the text last written there.
  const textMemory = new WeakMap();
  const attrMemory = new WeakMap();

  function contextOf(el) {
    if (!el) return rootProduct();
    const c = el.closest('[data-i18n-context]');
    if (c) return c.getAttribute('data-i18n-context');
    const p = el.closest('[data-product]');
    return p ? p.getAttribute('data-product') : rootProduct();
  }

  function translateText(node) {
    const text = node.data;
    let mem = textMemory.get(node);
    if (!mem) {
      if (!HANGUL.test(text)) return;
      mem = { source: text, rendered: text };
      textMemory.set(node, mem);
    } else if (text !== mem.rendered) {
      mem.source = text;
    }
    const out = tr.translate(locale, mem.source, contextOf(node.parentElement));
    mem.rendered = out;
    if (out !== text) node.data = out;
  }

  function translateAttrs(el) {
    let memory = null;
    let context;
    for (const name of ATTRS) {
      const value = el.getAttribute(name);
      if (value === null) continue;
      memory ??= attrMemory.get(el) ?? attrMemory.set(el, new Map()).get(el);
      let mem = memory.get(name);
      if (!mem) memory.set(name, (mem = { source: value, rendered: value }));
      else if (value !== mem.rendered) mem.source = value;
      context ??= contextOf(el);
      const out = tr.translate(locale, mem.source, context);
      mem.rendered = out;
      if (out !== value) el.setAttribute(name, out);
    }
  }

  // Passes: changed nodes are collected and handled once per animation frame.
  const trees = new Set();
  const attrOnly = new Set();
  let frame = 0;
  function request() {
    if (!frame) frame = win.requestAnimationFrame(() => pass());
  }
  function scheduleTree(node) {
    if (!foreignOnce) return;
    trees.add(node);
    request();
  }
  function scheduleAll() {
    if (doc.body) scheduleTree(doc.body);
    if (root.getAttribute('data-product') === 'web-page') {
      const title = doc.querySelector('title');
      if (title) scheduleTree(title);
    }
  }

  function pass() {
    // Changes made before this pass are taken in first; the records of this pass's own writes
    // are dropped at its end, so a switch does not walk every node twice.
    if (observer) onRecords(observer.takeRecords());
    if (frame) win.cancelAnimationFrame(frame);
    frame = 0;
    const todo = [...trees];
    const attrs = [...attrOnly];
    trees.clear();
    attrOnly.clear();
    const handlers = { onAttrs: translateAttrs, onText: translateText };
    for (const node of todo) {
      if (!node.isConnected) continue;
      const parent = node.parentElement;
      if (parent && parent !== root && hidden(parent)) continue;
      walk(doc, node, selector, handlers);
    }
    for (const el of attrs) if (el.isConnected && attrsAllowed(el)) translateAttrs(el);
    observer?.takeRecords();
    placePicker();
    if (!loading.has(locale)) root.removeAttribute('data-i18n-pending');
  }

  /**
   * Translates `node` and its subtree at once rather than at the next frame: for text that a screen
   * reader announces or a picture of the page shows as soon as it is set (a status line).
   */
  function apply(node) {
    if (!foreignOnce || !node?.isConnected) return;
    const parent = node.parentElement;
    if (parent && parent !== root && hidden(parent)) return;
    if (observer) onRecords(observer.takeRecords());
    walk(doc, node, selector, { onAttrs: translateAttrs, onText: translateText });
    // This walk's own writes need no second pass.
    observer?.takeRecords();
  }

  function onRecords(records) {
    if (!foreignOnce) {
      // Korean so far: only a picker still looking for its host cares about new markup.
      if (picker && !pickerHost && records.some((r) => r.addedNodes.length > 0)) request();
      return;
    }
    for (const r of records) {
      const t = r.target;
      if (r.type === 'characterData') {
        if (!hidden(t.parentElement)) scheduleTree(t);
      } else if (r.type === 'childList') {
        if (hidden(t)) continue;
        for (const n of r.addedNodes) if (n.nodeType === 1 || n.nodeType === 3) scheduleTree(n);
      } else if (r.attributeName === 'data-i18n-context') {
        if (!hidden(t)) scheduleTree(t);
      } else if (attrsAllowed(t)) {
        attrOnly.add(t);
        request();
      }
    }
  }

  // Before the first switch away from Korean only child lists are watched (for the picker);
  // after it, text and the translated attributes too.
  let observer = null;
  let watchingAll = false;
  function observe() {
    if (!doc.body || watchingAll) return;
    observer ??= new win.MutationObserver(onRecords);
    watchingAll = foreignOnce;
    const opts = watchingAll
      ? { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: [...ATTRS, 'data-i18n-context'] }
      : { subtree: true, childList: true };
    observer.observe(doc.body, opts);
    const title = doc.querySelector('title');
    if (watchingAll && title && root.getAttribute('data-product') === 'web-page') observer.observe(title, opts);
  }

  function markForeign() {
    if (locale === 'ko' || foreignOnce) return;
    foreignOnce = true;
    if (started) observe();
  }

  // The language picker: top-level windows only.
  let picker = null;
  let pickerHost = null;
  function makePicker() {
    const label = doc.createElement('label');
    label.className = 'kova-language-picker';
    label.setAttribute('data-i18n-ignore', '');
    const select = doc.createElement('select');
    select.style.cssText = 'min-width:90px;max-width:115px;height:28px;';
    for (const code of offered) {
      const option = doc.createElement('option');
      option.value = code;
      option.textContent = ALL_LANGUAGES[code];
      select.appendChild(option);
    }
    select.addEventListener('change', () => setLocale(select.value, true));
    label.appendChild(select);
    return label;
  }
  function showPicker() {
    if (!picker) return;
    picker.setAttribute('aria-label', PICKER_LABELS[locale] ?? PICKER_LABELS.en);
    picker.firstChild.value = locale;
  }
  function placePicker() {
    if (!picker) return;
    if (pickerHost && pickerHost.isConnected && picker.parentNode === pickerHost) return;
    pickerHost = null;
    for (const sel of PICKER_HOSTS) {
      const host = doc.querySelector(sel);
      if (host && !picker.contains(host)) {
        pickerHost = host;
        break;
      }
    }
    if (pickerHost) {
      picker.classList.remove('kova-language-floating');
      picker.style.cssText = '';
      pickerHost.appendChild(picker);
    } else if (doc.body && picker.parentNode !== doc.body) {
      picker.classList.add('kova-language-floating');
      picker.style.cssText = 'position:fixed;top:8px;right:8px;z-index:2147483000;';
      doc.body.appendChild(picker);
    }
  }

  function postTo(target) {
    try {
      target?.postMessage({ type: LOCALE_MESSAGE, locale }, '*');
    } catch {
      // a frame that cannot be reached
    }
  }
  const postToFrames = () => {
    for (const f of doc.querySelectorAll('iframe')) postTo(f.contentWindow);
  };
  const announce = () => doc.dispatchEvent(new win.CustomEvent(LOCALE_EVENT, { detail: { locale } }));

  function afterLoad(lang, job) {
    job.then(() => {
      if (locale === lang) setLocale(lang, false);
    });
  }

  function setLocale(value, persist = true) {
    const next = matchLanguage(value, offered) ?? fallbackLanguage(followsBrowser, offered);
    locale = next;
    markForeign();
    if (isMissing(next)) afterLoad(next, load(next));
    root.setAttribute('lang', next);
    if (persist) {
      try {
        win.localStorage.setItem(STORAGE_KEY, next);
      } catch {
        // storage refused: the choice lasts for this page only
      }
    }
    showPicker();
    if (persist && isTop) {
      try {
        const url = new URL(win.location.href);
        if (url.searchParams.has('lang')) {
          url.searchParams.set('lang', next);
          win.history.replaceState(win.history.state, '', url.href);
        }
      } catch {
        // no history to rewrite
      }
    }
    scheduleAll();
    postToFrames();
    announce();
    return next;
  }

  function start() {
    started = true;
    root.setAttribute('lang', locale);
    if (isTop) {
      picker = makePicker();
      showPicker();
    }
    observe();
    win.addEventListener('message', (e) => {
      let fromParent = false;
      try {
        fromParent = win.parent !== win && e.source === win.parent;
      } catch {
        fromParent = false;
      }
      if (fromParent && e.data && e.data.type === LOCALE_MESSAGE) setLocale(e.data.locale, true);
    });
    win.addEventListener('storage', (e) => {
      if (e.key === STORAGE_KEY && e.newValue) setLocale(e.newValue, false);
    });
    doc.addEventListener('load', (e) => e.target?.tagName === 'IFRAME' && postTo(e.target.contentWindow), true);
    postToFrames();
    if (isMissing(locale)) {
      // Hidden tabs get no animation frames, so the first pass runs as soon as the catalog is here.
      const lang = locale;
      load(lang).then(() => {
        if (locale !== lang) return;
        scheduleAll();
        pass();
        announce();
      });
    } else {
      scheduleAll();
      pass();
    }
  }

  markForeign();
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', start, { once: true });
  else start();

  const languages = Object.freeze(Object.fromEntries(offered.map((c) => [c, ALL_LANGUAGES[c]])));
  return Object.freeze({
    get locale() {
      return locale;
    },
    setLocale,
    /** Settles once the current language's catalog is here (at once when it is, or cannot come). */
    ready: () => (loading.get(locale) ?? Promise.resolve()).then(() => undefined),
    apply,
    t: (value, context) => tr.translate(locale, value, context ?? rootProduct()),
    format: (source, values = [], context) => tr.format(locale, source, values, context ?? rootProduct()),
    languages,
  });
}

const plainI18n = Object.freeze({
  apply: () => {},
  t: (s) => s,
  format: (s, values = []) => String(s).replace(/\{\{(\d+)\}\}/g, (m, i) => (values[i] ?? m)),
});

/**
 * The runtime of one mounted editor: it walks the instance's own document (the host page's walker
 * leaves mounts alone), so the editor's labels follow the page language. Without it the texts stay
 * Korean.
 */
export function instanceI18n(win, doc) {
  try {
    const i18n = createI18n(win, doc);
    win.KovaI18n = i18n;
    return i18n;
  } catch (err) {
    console.error(err);
    return plainI18n;
  }
}
