// Master pages ("바탕쪽"): text and a logo drawn behind the body of every page of a section, for
// both sides or for odd and even pages apart (an odd or even one wins over "both").
import { HwpError, fail } from './errors.js';
import { sniffImage } from './pictures.js';
import { paragraph } from './model.js';

export const MASTER_SCOPES = Object.freeze(['both', 'odd', 'even']);
const scopeOf = (scope) => {
  if (!MASTER_SCOPES.includes(scope)) throw new HwpError('바탕쪽 종류는 both, odd, even 가운데 하나여야 합니다.', 'BAD_SCOPE');
  return scope;
};

// Files list a section's master pages in this order; a reader without a scope mark takes it by place.
export const MASTER_ORDER = Object.freeze(['both', 'even', 'odd']);

/**
 * A master page as the paragraphs a file holds: the logo alone in a first paragraph, then one
 * paragraph per line of text. Cached per master page so a writer sees one picture object.
 */
const listCache = new WeakMap();
export function masterParagraphList(master) {
  let list = listCache.get(master);
  if (list) return list;
  list = [];
  if (master.logo) list.push({ ...paragraph(''), images: [{ at: 0, image: master.logo }] });
  if (master.text || !list.length) for (const line of String(master.text ?? '').split('\n')) list.push(paragraph(line));
  listCache.set(master, list);
  return list;
}

/** The master page a file's paragraphs describe: its text lines and its first picture as the logo. */
export function masterFromParagraphs(paras) {
  let logo = null;
  const lines = [];
  for (const p of paras) {
    const image = p.images?.[0]?.image;
    if (image && !logo) logo = image;
    if (!(image && !p.text)) lines.push(p.text);
  }
  const text = lines.join('\n');
  if (!logo && !text) return null;
  return logo ? { text, logo } : { text };
}

/**
 * Readers park a section's master pages as [{scope, paragraphs}] in `_masters` until pictures are
 * attached; this makes them the section's master pages (the first of a scope wins).
 */
export function settleMasterPages(sections) {
  for (const s of sections) {
    const found = s._masters;
    const raw = s._mastersRaw;
    delete s._masters;
    delete s._mastersRaw;
    if (!found?.length) continue;
    const pages = {};
    for (const { scope, paragraphs } of found) {
      const m = MASTER_SCOPES.includes(scope) && !pages[scope] ? masterFromParagraphs(paragraphs) : null;
      if (m) pages[scope] = m;
    }
    if (Object.keys(pages).length) s.masterPages = pages;
    // Kept as read (fields, formats, sizes) until the master pages change; pictures are numbered
    // anew by every writer, so master pages with a picture are always written from the model.
    if (raw && !Object.values(pages).some((m) => m.logo)) s.masterRaw = { of: s.masterPages, raw };
  }
}

/** The master pages as read, when they are still the section's own; else null. */
export const keptMasters = (section) => (section.masterRaw && section.masterRaw.of === section.masterPages ? section.masterRaw.raw : null);

/** Every section's master pages as [{scope, paragraphs}] in file order. */
export function masterLists(section) {
  if (keptMasters(section)) return [];
  const m = section.masterPages || {};
  return MASTER_ORDER.filter((scope) => m[scope]).map((scope) => ({ scope, paragraphs: masterParagraphList(m[scope]) }));
}

/** The paragraphs of all master pages of a document, for writers that intern formats and pictures. */
export function* masterParagraphsOf(doc) {
  for (const s of doc.sections) for (const { paragraphs } of masterLists(s)) yield* paragraphs;
}

/** The master page a page shows: its section's odd or even one, else the one for both sides. */
export function masterFor(section, pageNo) {
  const m = section.masterPages;
  if (!m) return null;
  return m[pageNo % 2 === 1 ? 'odd' : 'even'] || m.both || null;
}

export const masterPageMethods = {
  /** → {text, exists} of the section's master page of that scope. */
  kovaGetMasterPage(section, scope) {
    const m = this._section(section).masterPages?.[scopeOf(scope)];
    return JSON.stringify({ text: m?.text ?? '', exists: !!m });
  },
  /** Sets the master page's text; null or undefined removes the master page (logo too). One undo step. */
  kovaSetMasterPage(section, scope, text) {
    const s = this._section(section);
    scopeOf(scope);
    const pages = { ...(s.masterPages || {}) };
    if (text === null || text === undefined) delete pages[scope];
    else pages[scope] = { ...(pages[scope] || {}), text: String(text).replace(/\r\n|\r/g, '\n').replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '') };
    this._replaceSection(section, pages);
  },
  /** A logo picture (PNG or JPEG bytes, size in HWPUNIT) at the top of the master page; replaces an earlier one. */
  kovaAddMasterLogo(section, scope, bytes, width, height, extension) {
    const s = this._section(section);
    scopeOf(scope);
    const data = bytes instanceof Uint8Array ? bytes.slice() : new Uint8Array(bytes ?? []);
    const mime = sniffImage(data);
    const want = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg' }[String(extension).toLowerCase()];
    if (!want || mime !== want || !(width > 0 && height > 0)) throw fail('badPicture', 'BAD_PICTURE');
    const pages = { ...(s.masterPages || {}) };
    const logo = { width: Math.round(width), height: Math.round(height), mime, data, name: `logo.${extension === 'png' ? 'png' : 'jpg'}` };
    pages[scope] = { text: '', ...(pages[scope] || {}), logo };
    this._replaceSection(section, pages);
  },
  _replaceSection(section, masterPages) {
    const sections = this.model.sections.slice();
    const next = { ...sections[section] };
    if (Object.keys(masterPages).length) next.masterPages = masterPages;
    else delete next.masterPages;
    sections[section] = next;
    this._recordSections(sections);
  },
};
