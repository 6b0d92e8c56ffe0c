// The lookup of one Korean text in a language's catalog: context entry, dynamic rules, plain
// entry, patterns (longest literal text first), shortcut rule. Pure: the catalogs are passed in.

export const HANGUL = /[\uAC00-\uD7A3]/;

/** White-space runs collapsed to one space, trimmed: the form catalog keys are written in. */
export function normalizeKey(value) {
  return String(value).replace(/\s+/g, ' ').trim();
}

const plural = (n, one, many) => (n === '1' ? one : many);

// Each rule: Korean form → [en, ja, zh-CN] makers. Other languages use the Chinese form.
// i18n-skip-begin: these Korean forms are matched here, not shown
const DYNAMIC = [
  [/^(\d[\d,]*)개$/, [(n) => `${n} ${plural(n, 'item', 'items')}`, (n) => `${n} 個`, (n) => `${n} 个`]],
  [/^슬라이드 (\d+) \/ (\d+)$/, [(a, b) => `Slide ${a} of ${b}`, (a, b) => `スライド ${a} / ${b}`, (a, b) => `幻灯片 ${a} / ${b}`]],
  [
    /^(\d[\d,]*)개 슬라이드를 열었습니다\.$/,
    [(n) => `Opened ${n} ${plural(n, 'slide', 'slides')}.`, (n) => `${n}枚のスライドを開きました。`, (n) => `已打开 ${n} 张幻灯片。`],
  ],
  [
    /^(.+)\.hwp — (\d[\d,]*)페이지$/,
    [
      (name, n) => `${name}.hwp — ${n} ${plural(n, 'page', 'pages')}`,
      (name, n) => `${name}.hwp — ${n}ページ`,
      (name, n) => `${name}.hwp — ${n} 页`,
    ],
  ],
];
// i18n-skip-end

function dynamicRule(lang, key) {
  const which = lang === 'en' ? 0 : lang === 'ja' ? 1 : 2;
  for (const [re, makers] of DYNAMIC) {
    const m = re.exec(key);
    if (m) return makers[which](...m.slice(1));
  }
  return null;
}

const SLOT = /\{\{(\d+)\}\}/g;
const escapeRe = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The slot numbers of a template, in order of appearance. */
export function slotsOf(template) {
  return [...String(template).matchAll(SLOT)].map((m) => Number(m[1]));
}

/**
 * Compiles a pattern object into matchers, most specific (longest literal text) first. Only
 * patterns that translate to something else take part.
 */
export function compilePatterns(patterns) {
  const list = [];
  for (const [source, target] of Object.entries(patterns ?? {})) {
    if (typeof target !== 'string' || target === '' || target === source) continue;
    const literals = source.split(SLOT).filter((_, i) => i % 2 === 0);
    const slots = slotsOf(source);
    const re = new RegExp(`^${literals.map(escapeRe).join('(.*?)')}$`, 's');
    list.push({ re, slots, target, weight: literals.join('').length, order: list.length });
  }
  list.sort((a, b) => b.weight - a.weight || a.order - b.order);
  return list;
}

function applyPatterns(compiled, key) {
  for (const p of compiled) {
    const m = p.re.exec(key);
    if (!m) continue;
    return p.target.replace(SLOT, (_, n) => {
      const at = p.slots.indexOf(Number(n));
      return at >= 0 ? m[at + 1] : '';
    });
  }
  return null;
}

// "<command> (<shortcut>)": the shortcut starts with a modifier or a function key as a word, or
// is one capital letter.
const SHORTCUT = /^(.+) \(((?:Ctrl|Alt|Shift|Option|Cmd|F[1-9][0-9]?)\b[^()]*|[A-Z])\)$/;

const own = (obj, key) => (obj && Object.hasOwn(obj, key) && typeof obj[key] === 'string' ? obj[key] : null);

/**
 * Makes a lookup over `source()`, which gives { catalogs, patterns } (language → object) at the
 * time of the call, so that catalogs loaded or replaced later are seen. Compiled patterns are
 * kept per pattern object.
 */
export function makeTranslator(source) {
  const compiled = new WeakMap();
  const compiledFor = (obj) => {
    if (!obj || typeof obj !== 'object') return [];
    let c = compiled.get(obj);
    if (!c) {
      c = compilePatterns(obj);
      compiled.set(obj, c);
    }
    return c;
  };

  /** The entry a key hits in a language, or null; `context` may be a list of contexts to try. */
  function entry(lang, key, context) {
    const { catalogs, patterns } = source();
    const catalog = catalogs?.[lang];
    const contexts = Array.isArray(context) ? context : context ? [context] : [];
    for (const c of contexts) {
      const hit = own(catalog, `@${c}:${key}`);
      if (hit !== null) return hit;
    }
    const dyn = dynamicRule(lang, key);
    if (dyn !== null) return dyn;
    const plain = own(catalog, key);
    if (plain !== null) return plain;
    const pat = applyPatterns(compiledFor(patterns?.[lang]), key);
    if (pat !== null) return pat;
    const sc = SHORTCUT.exec(key);
    if (sc) {
      let cmd = null;
      for (const c of contexts) cmd ??= own(catalog, `@${c}:${sc[1]}`);
      cmd ??= own(catalog, sc[1]);
      if (cmd !== null) return `${cmd} (${sc[2]})`;
    }
    return null;
  }

  function translate(lang, value, context) {
    const text = String(value ?? '');
    if (lang === 'ko' || !lang) return text;
    const key = normalizeKey(text);
    if (key === '') return text;
    const hit = entry(lang, key, context);
    if (hit === null || hit === key) return text;
    const lead = /^\s*/.exec(text)[0];
    const trail = /\s*$/.exec(text.slice(lead.length))[0];
    return lead + hit + trail;
  }

  function format(lang, template, values = [], context) {
    return translate(lang, template, context).replace(SLOT, (whole, n) =>
      values[n] === undefined ? whole : String(values[n]),
    );
  }

  return { entry, translate, format };
}
