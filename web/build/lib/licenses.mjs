// The licence page's full texts: every package of node_modules that a bundle read or the build
// copied, with the licence files the package itself ships (LICENSE, LICENCE, COPYING, NOTICE).
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

export const LICENSES_TOKEN = '%LICENCE_TEXTS%';
const LICENCE_FILE = /^(licen[cs]e|copying|notice)([.-].*)?$/i;

const escHtml = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

/** The package folders ("node_modules/x", "node_modules/@s/x", nested ones too) of the given paths. */
export function packagesOf(rels) {
  const found = new Set();
  for (const rel of rels) {
    const parts = String(rel).split('/');
    for (let i = parts.lastIndexOf('node_modules'); i >= 0; i = -1) {
      const name = parts[i + 1]?.startsWith('@') ? parts.slice(i + 1, i + 3) : parts.slice(i + 1, i + 2);
      if (name.length > 0 && name.every(Boolean)) found.add([...parts.slice(0, i + 1), ...name].join('/'));
    }
  }
  return [...found].sort();
}

/**
 * { name, version, license, texts: [{file, text}] } for each package folder under `src`. A package
 * without licence files of its own is still listed, with the licence its manifest names.
 */
export function readLicences(src, folders) {
  const out = [];
  const seen = new Set();
  for (const folder of folders) {
    const dir = path.join(src, ...folder.split('/'));
    const manifest = path.join(dir, 'package.json');
    if (!existsSync(manifest)) continue;
    const pkg = JSON.parse(readFileSync(manifest, 'utf8'));
    const id = `${pkg.name}@${pkg.version}`;
    if (seen.has(id)) continue;
    seen.add(id);
    const license = typeof pkg.license === 'string' ? pkg.license : pkg.license?.type ?? '';
    const texts = readdirSync(dir)
      .filter((f) => LICENCE_FILE.test(f))
      .sort()
      .map((file) => ({ file, text: readFileSync(path.join(dir, file), 'utf8').trim() }));
    out.push({ name: pkg.name, version: pkg.version, license, texts });
  }
  return out.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

/** The markup of the licence texts: one folded entry per package, the text as its authors wrote it. */
export function licencesHtml(licences) {
  return licences
    .map((l) => {
      const head = `<summary><b>${escHtml(l.name)}</b> ${escHtml(l.version)}${l.license ? ` — ${escHtml(l.license)}` : ''}</summary>`;
      const body = l.texts.map((t) => `<pre>${escHtml(t.text)}</pre>`).join('');
      return `<details class="lic-text" data-i18n-ignore>${head}${body}</details>`;
    })
    .join('\n');
}

/** The licence page with its token filled; other pages as they are. */
export function fillLicences(text, src, rels) {
  if (!text.includes(LICENSES_TOKEN)) return text;
  return text.replace(LICENSES_TOKEN, () => licencesHtml(readLicences(src, packagesOf(rels))));
}
