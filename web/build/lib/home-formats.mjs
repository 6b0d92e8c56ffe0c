// The home page's build-time parts: the list of file formats, made from the shell's own format
// table so that the page can never promise an extension the shell does not route, and the news
// cards, each kept only when the editor it points at is part of the source tree.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

// The template's empty placeholders the build fills: the groups and the total count.
const GROUPS_SLOT = /<div class="fmt-groups" data-home-formats><\/div>/;
const TOTAL_SLOT = /<b class="fmt-n" data-home-total data-i18n-ignore><\/b>/g;
const escHtml = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

/** Counts of the table: extensions per rail and in all. */
export function formatCounts(rails, families) {
  const perRail = Object.fromEntries(rails.map((r) => [r.id, 0]));
  for (const f of families) perRail[f.rail] = (perRail[f.rail] ?? 0) + f.keep.length + f.convert.length;
  return { total: Object.values(perRail).reduce((a, b) => a + b, 0), perRail };
}

/**
 * The formats list: one group per rail with its count and each family with a
 * chip per extension; a chip of an extension opened as a converted copy has the class `cv`.
 * Family names and notes are Korean table texts, translated on the page like any other text.
 */
export function formatsMarkup(rails, families) {
  const { total, perRail } = formatCounts(rails, families);
  const chip = (ext, cv) => `<li class="fmt-chip${cv ? ' cv' : ''}" data-ext="${escHtml(ext)}">${escHtml(ext.toUpperCase())}</li>`;
  const groups = rails.map((r) => {
    const fams = families
      .filter((f) => f.rail === r.id)
      .map((f) => {
        const line = f.more || f.note;
        const chips = [...f.keep.map((e) => chip(e, false)), ...f.convert.map((e) => chip(e, true))].join('');
        return (
          `<div class="fmt-fam" data-engine="${escHtml(f.engine)}"><b class="fmt-name">${escHtml(f.name)}</b>` +
          `<ul class="fmt-chips" data-i18n-ignore>${chips}</ul>${line ? `<p class="fmt-note">${escHtml(line)}</p>` : ''}</div>`
        );
      })
      .join('\n');
    return (
      `<div class="fmt-group" data-rail="${escHtml(r.id)}" data-app="${escHtml(r.id)}" data-count="${perRail[r.id]}">\n` +
      `<h3 class="fmt-head"><span data-mark="${escHtml(r.id)}" data-size="24"></span><span data-i18n-ignore>${escHtml(r.name)}</span>` +
      `<span class="fmt-count" data-i18n-ignore>${perRail[r.id]}</span></h3>\n${fams}\n</div>`
    );
  });
  return `<div class="fmt-groups" data-count="${total}">\n${groups.join('\n')}\n</div>`;
}

/** Drops the news cards (`<article … data-needs="<product>">`) whose editor folder is missing. */
export function keepNewsFor(html, hasProduct) {
  return html.replace(/[ \t]*<article\b[^>]*\bdata-needs="([^"]+)"[^>]*>[\s\S]*?<\/article>\n?/g, (card, id) => (hasProduct(id) ? card : ''));
}

/** The home template with its build-time parts filled in from the source tree `src`. */
export async function fillHome(template, src) {
  let html = template;
  if (GROUPS_SLOT.test(html)) {
    const mod = await import(pathToFileURL(path.join(src, 'app', 'formats.js')).href);
    const list = formatsMarkup(mod.RAILS, mod.FAMILIES);
    const { total } = formatCounts(mod.RAILS, mod.FAMILIES);
    html = html
      .replace(TOTAL_SLOT, `<b class="fmt-n" data-home-total data-i18n-ignore>${total}</b>`)
      .replace(GROUPS_SLOT, () => list);
  }
  return keepNewsFor(html, (id) => existsSync(path.join(src, 'editors', id, 'product.json')));
}
