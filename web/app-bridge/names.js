// Names and paths as the bridge compares them.

// The spreadsheet editor adds an edit suffix in the interface language before the extension.
const EDIT_SUFFIX = /(?:_편집|_edit|_編集|_编辑)(\.[^.]*)$/u;

const fold = (name) => String(name).normalize('NFC').toLowerCase();

/**
 * Whether a saved name names the recorded document: equal after NFC and lower-casing, or equal
 * once the saved name loses its edit suffix. Empty names never match.
 */
export function sameDocName(saved, recorded) {
  if (!saved || !recorded) return false;
  const a = fold(saved);
  const b = fold(recorded);
  return a === b || a.replace(EDIT_SUFFIX, '$1') === b;
}

/** A real file path: a drive path, a UNC path, or (on our Linux host) an absolute POSIX path. */
export function localPath(uri) {
  if (typeof uri !== 'string') return false;
  return /^[a-z]:[\\/]/i.test(uri) || uri.startsWith('\\\\') || uri.startsWith('/');
}

/**
 * Whether two paths name the same document. Windows forms (a leading "//" is a UNC path) compare
 * without regard to slashes and letter case; POSIX paths exactly, since Linux file names are
 * case-sensitive.
 */
export function sameUri(a, b) {
  if (typeof a !== 'string' || typeof b !== 'string') return false;
  const posix = (p) => p.startsWith('/') && !p.startsWith('//');
  if (posix(a) || posix(b)) return a === b;
  const key = (p) => p.replace(/\//g, '\\').toLowerCase();
  return key(a) === key(b);
}

/** The folder of a file path: the path without its last segment ("X:" becomes "X:\", "/x" gives "/"). */
export function folderOf(uri) {
  const cut = Math.max(uri.lastIndexOf('/'), uri.lastIndexOf('\\'));
  if (cut < 0) return null;
  const dir = uri.slice(0, cut);
  if (dir === '') return uri[0] === '/' ? '/' : null;
  if (/^[a-z]:$/i.test(dir)) return `${dir}\\`;
  return dir;
}

/** The extension: the text after the last "." in lower case (the whole name without a dot). */
export function extOf(name) {
  const s = String(name ?? '');
  return s.slice(s.lastIndexOf('.') + 1).toLowerCase();
}

const KINDS = {
  cell: 'spread', xls: 'spread', xlsx: 'spread', xlsm: 'spread', csv: 'spread',
  show: 'present', ppt: 'present', pptx: 'present',
  pdf: 'pdf',
};

/** Which product mark a recent entry shows. */
export const kindOf = (name) => KINDS[extOf(name)] ?? 'writer';

/** A short label of where a file lies: its folder's name, else "내 파일". */
export function sourceOf(uri) {
  const parts = String(uri ?? '').split(/[/\\]/).filter(Boolean);
  return parts.length >= 2 ? parts[parts.length - 2] : '내 파일';
}

/** The last segment of a path. */
export const baseName = (uri) => String(uri ?? '').split(/[/\\]/).filter(Boolean).pop() ?? '';
