// Master pages ("바탕쪽"): text and a logo drawn behind the body of every page of a section, for
// both sides or for odd and even pages apart (an odd or even one wins over "both").
import { HwpError, fail } from './errors.js';
import { sniffImage } from './pictures.js';

export const MASTER_SCOPES = Object.freeze(['both', 'odd', 'even']);
const scopeOf = (scope) => {
  if (!MASTER_SCOPES.includes(scope)) throw new HwpError('바탕쪽 종류는 both, odd, even 가운데 하나여야 합니다.', 'BAD_SCOPE');
  return scope;
};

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
