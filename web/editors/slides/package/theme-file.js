// An Office theme file (.thmx): a package whose main part is a DrawingML theme. Opening one makes a new
// presentation dressed in its colours, fonts and effects.
import { ZipPackage } from './zip-package.js';

const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const OFFICE_DOCUMENT = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument';
const MAX_THEME = 16 * 1024 * 1024;

const NOT_A_THEME = 'Office 테마 파일이 아닙니다.';
const fail = (message) => Object.assign(new Error(message), { code: 'KOVA_THEME' });

/** The theme part's XML text of a .thmx package; fails when the package holds no theme. */
export async function themeOfFile(core, bytes, DOMParserImpl = globalThis.DOMParser) {
  const pkg = new ZipPackage(core, bytes);
  await pkg.load((name) => name === '_rels/.rels');
  if (!pkg.has('_rels/.rels')) throw fail(NOT_A_THEME);
  const parse = (text) => {
    if (/<!DOCTYPE|<!ENTITY/i.test(text)) throw fail(NOT_A_THEME);
    const doc = new DOMParserImpl().parseFromString(text, 'application/xml');
    if (doc.getElementsByTagName('parsererror').length) throw fail(NOT_A_THEME);
    return doc;
  };
  const utf8 = new TextDecoder('utf-8', { fatal: true });
  const rels = parse(utf8.decode(pkg.get('_rels/.rels')));
  const main = [...rels.getElementsByTagName('Relationship')].find((r) => r.getAttribute('Type') === OFFICE_DOCUMENT && r.getAttribute('TargetMode') !== 'External');
  const target = main?.getAttribute('Target')?.replace(/^\//, '');
  if (!target || !pkg.has(target)) throw fail(NOT_A_THEME);
  await pkg.load((name) => name === target);
  const raw = pkg.get(target);
  if (raw.length > MAX_THEME) throw fail(NOT_A_THEME);
  const text = utf8.decode(raw);
  const root = parse(text).documentElement;
  if (root.namespaceURI !== A || root.localName !== 'theme' || !root.getElementsByTagNameNS(A, 'themeElements').length) throw fail(NOT_A_THEME);
  return text;
}
