// The catalog check of the build: every user-facing Korean text of the front end must have an
// entry in each catalog of the layer that ships it, and the catalogs must be well formed.
//
//   site layer (root pages as served, app/, kit/) → kit/i18n/en.json, kit/i18n/ja.json
//   editors (editors/…, kit/runtime/, and every module the products bundle, the engines'
//   own scripts included)                  → editors/i18n/en.json, ja.json, zh-CN.json
//
// A text is covered only by an entry of its own: the plain entry (or the context entry where
// the markup gives a context), a pattern written for exactly that template, or one of the
// runtime's dynamic and shortcut rules. A pattern written for another template does not count,
// as a text it happens to match would show that template's words ("첫 쪽" read as "{{0}}쪽").
//
// Texts that are not user-facing: a comment holding "i18n-skip" on the line (or alone on the
// line before), "i18n-skip-begin" … "i18n-skip-end" around a block; in markup, data-i18n-ignore.
// Third-party folders: a file named ".i18n-skip" in the folder (it is not deployed).
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { makeTranslator, normalizeKey, slotsOf } from '../../kit/i18n/translate.js';
import { extractMarkup, extractScript } from './i18n-extract.mjs';
import { isScript, isServedSource } from './sources.mjs';

export const CATALOGS = {
  site: { dir: 'kit/i18n', languages: ['en', 'ja'] },
  editors: { dir: 'editors/i18n', languages: ['en', 'ja', 'zh-CN'] },
};

const CONTEXT_KEY = /^@([a-z0-9-]+):(.*)$/s;

/** Problems of one parsed catalog file, as texts. */
export function catalogProblems(file) {
  const problems = [];
  if (!file || typeof file !== 'object' || Array.isArray(file)) return ['not a JSON object'];
  for (const member of ['catalog', 'patterns']) {
    const obj = file[member];
    if (!obj || typeof obj !== 'object' || Array.isArray(obj)) {
      problems.push(`"${member}" must be an object`);
      continue;
    }
    for (const [key, value] of Object.entries(obj)) {
      const where = `${member} ${JSON.stringify(key)}`;
      if (typeof value !== 'string' || value === '') {
        problems.push(`${where}: the translation must be a non-empty text`);
        continue;
      }
      const ctx = CONTEXT_KEY.exec(key);
      if (key.startsWith('@') && (!ctx || member === 'patterns')) problems.push(`${where}: a context key is "@<context>:<text>", in "catalog" only`);
      const bare = ctx ? ctx[2] : key;
      if (bare !== normalizeKey(bare) || bare === '') problems.push(`${where}: keys are written with single spaces and no white space at either end`);
      const want = [...new Set(slotsOf(bare))].sort().join(',');
      const got = [...new Set(slotsOf(value))].sort().join(',');
      if (member === 'patterns' && want === '') problems.push(`${where}: a pattern needs at least one {{n}} slot`);
      if (want !== got) problems.push(`${where}: the translation must use the slots {${want}} of its key, has {${got}}`);
    }
  }
  for (const key of Object.keys(file)) if (key !== 'catalog' && key !== 'patterns') problems.push(`unknown member "${key}"`);
  return problems;
}

/** Whether a folder of the source tree (or one above it, up to the root) opts out of scanning. */
function makeSkipTest(src) {
  const known = new Map();
  const skips = (dirRel) => {
    if (dirRel === '' || dirRel === '.') return false;
    if (!known.has(dirRel)) {
      known.set(dirRel, existsSync(path.join(src, dirRel, '.i18n-skip')) || skips(path.posix.dirname(dirRel)));
    }
    return known.get(dirRel);
  };
  return (rel) => skips(path.posix.dirname(rel));
}

/**
 * The layers each scanned source belongs to. `bundled`: sources read by the site bundles and the
 * runtime; `products`: sources read by product code.
 */
export function layersOf(sources, bundled, products) {
  const map = new Map();
  const put = (rel, layer, outside = false) => {
    if (rel.startsWith('editors/i18n/') || !(outside || isServedSource(rel))) return;
    if (!map.has(rel)) map.set(rel, new Set());
    map.get(rel).add(layer);
  };
  for (const rel of sources) {
    const html = rel.endsWith('.html');
    if (!html && !isScript(rel)) continue;
    if (rel.startsWith('editors/')) put(rel, 'editors');
    else if (rel.startsWith('kit/runtime/')) put(rel, 'editors');
    else if (html || bundled.has(rel)) put(rel, 'site');
  }
  // Modules from beside the front end (the engines' scripts) are bundled into the products too.
  for (const rel of products) {
    if (isScript(rel) && !rel.startsWith('editors/')) put(rel, 'editors', rel.startsWith('../') && !/(^|\/)(tests?|node_modules)\//.test(rel));
  }
  return map;
}

async function readCatalog(src, layer, lang) {
  const rel = `${CATALOGS[layer].dir}/${lang}.json`;
  const file = path.join(src, ...rel.split('/'));
  if (!existsSync(file)) return { rel, file: null, problems: [] };
  let parsed;
  try {
    parsed = JSON.parse(await readFile(file, 'utf8'));
  } catch (err) {
    return { rel, file: null, problems: [`not valid JSON: ${err.message}`] };
  }
  return { rel, file: parsed, problems: catalogProblems(parsed) };
}

/**
 * Checks the source tree `src`. Returns { texts, missing, problems }; `missing` lists
 * { catalog, member, key, where } sorted, `problems` the faults of the catalog files.
 */
export async function checkCatalogs({ src, sources, bundled = new Set(), products = new Set(), pages = new Map() }) {
  const skipped = makeSkipTest(src);
  const layers = layersOf(sources, bundled, products);
  const texts = { site: new Map(), editors: new Map() }; // key → { where: [...], contexts: Set|null }
  for (const [rel, inLayers] of [...layers].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) {
    if (skipped(rel)) continue;
    const text = await readFile(path.join(src, ...rel.split('/')), 'utf8');
    let found;
    try {
      const product = /^editors\/([^/]+)\//.exec(rel)?.[1] ?? '';
      found = rel.endsWith('.html') ? extractMarkup(text, product) : extractScript(text);
    } catch (err) {
      throw new Error(`${rel}: ${err.message}`);
    }
    record(rel, inLayers, found);
  }
  // Pages as the build made them: text the build writes into a page (header, footer) is shown too.
  for (const [rel, html] of [...pages].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) {
    record(`${rel} (as built)`, ['site'], extractMarkup(String(html), ''));
  }
  function record(rel, inLayers, found) {
    for (const { key, line, context } of found) {
      for (const layer of inLayers) {
        const seen = texts[layer].get(key) ?? { where: [], contexts: new Set() };
        seen.where.push(`${rel}:${line}`);
        if (context === undefined) seen.contexts = null;
        else seen.contexts?.add(context);
        texts[layer].set(key, seen);
      }
    }
  }

  const missing = [];
  const problems = [];
  for (const layer of Object.keys(CATALOGS)) {
    if (texts[layer].size === 0) continue;
    for (const lang of CATALOGS[layer].languages) {
      const { rel, file, problems: bad } = await readCatalog(src, layer, lang);
      for (const p of bad) problems.push(`${rel}: ${p}`);
      const catalog = file?.catalog ?? {};
      const patterns = file?.patterns ?? {};
      // Without the patterns: the context entry, the dynamic rules, the plain entry, the shortcut rule.
      const tr = makeTranslator(() => ({ catalogs: { [lang]: catalog }, patterns: {} }));
      for (const [key, { where, contexts }] of texts[layer]) {
        const own = (c) =>
          tr.entry(lang, key, c ? [c] : []) !== null || (slotsOf(key).length > 0 && Object.hasOwn(patterns, key));
        // A script does not say where its text is shown, so only an entry outside any context serves.
        const covered = contexts ? [...contexts].every(own) : own('');
        if (!covered) missing.push({ catalog: rel, member: slotsOf(key).length > 0 ? 'patterns' : 'catalog', key, where });
      }
    }
  }
  missing.sort((a, b) => (a.catalog + a.member + a.key < b.catalog + b.member + b.key ? -1 : 1));
  return { texts, missing, problems };
}

/** The failure message: what to add, where. */
export function describeFailure({ missing, problems }, srcLabel = 'web') {
  const lines = [];
  if (problems.length > 0) {
    lines.push('catalog files with faults:');
    for (const p of problems) lines.push(`  ${srcLabel}/${p}`);
  }
  if (missing.length > 0) {
    const keys = new Set(missing.map((m) => m.key));
    lines.push(
      `${keys.size} Korean text${keys.size === 1 ? '' : 's'} without a translation. Add each line below, with the translation ` +
        'in place of "…", to the named member of the named catalog file:',
    );
    let group = '';
    for (const m of missing) {
      const g = `${srcLabel}/${m.catalog} → "${m.member}"`;
      if (g !== group) {
        lines.push(`  ${g}:`);
        group = g;
      }
      const at = m.where.slice(0, 3).join(', ') + (m.where.length > 3 ? `, +${m.where.length - 3} more` : '');
      lines.push(`    ${JSON.stringify(m.key)}: "…",    (${at})`);
    }
    lines.push(
      'A text that is not user-facing: put a comment holding "i18n-skip" on its line (or alone on the line before), ' +
        'or "i18n-skip-begin" … "i18n-skip-end" around a block; in markup, data-i18n-ignore on the element; ' +
        'a third-party folder: a file named .i18n-skip in it.',
    );
  }
  return lines.join('\n');
}

/** Runs the check for the build; throws with the failure message when anything is missing. */
export async function enforceCatalogs(args) {
  const result = await checkCatalogs(args);
  if (result.missing.length > 0 || result.problems.length > 0) {
    throw new Error(`catalog check failed\n${describeFailure(result)}`);
  }
  return result;
}
