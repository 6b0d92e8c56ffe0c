// Word files are judged by content, not by name: Word's lock files, password-protected OOXML
// (an OLE file holding "EncryptedPackage"), binary DOC files to convert, and DOCX bytes under
// a .doc name.

const MiB = 1_048_576;
const OLE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const ENCRYPTED = Uint8Array.from([...'EncryptedPackage'].flatMap((c) => [c.charCodeAt(0), 0]));
const WORD_NAME = /\.(docx|dotx|docm|dotm|doc|dot)$/i;
const DOC_NAME = /\.(doc|dot)$/i;
// Without the loading kit: the legacy allowance of its policies.
const OLE_READ_LIMIT = 128 * MiB;

export const LOCK_FILE = 'Word가 문서를 열어 둘 때 만드는 임시 잠금 파일(~$)입니다. 이름에 ~$가 없는 원래 문서를 열어 주세요.';
export const ENCRYPTED_FILE = '암호로 보호된 문서입니다. Word에서 암호를 해제하고 저장한 뒤 열어 주세요.';
export const TOO_LARGE = '파일이 너무 커서 열기 전에 확인할 수 없습니다. 문서를 나누어 저장한 뒤 열어 주세요.';

export const isWordName = (name) => WORD_NAME.test(String(name ?? ''));

/** How far an OLE Word file may be read to look for encryption: the loading kit's legacy allowance. */
export function oleReadLimit(kit = globalThis.window?.KovaDocumentLoading) {
  const policy = kit?.policies?.legacy?.file;
  const platform = kit?.platformLimits?.file;
  const limit = Number.isFinite(policy) && policy > 0 ? policy : OLE_READ_LIMIT;
  return Number.isFinite(platform) && platform > 0 ? Math.min(limit, platform) : limit;
}

export function indexOfBytes(hay, needle) {
  const first = needle[0];
  const last = hay.length - needle.length;
  for (let i = hay.indexOf(first); i >= 0 && i <= last; i = hay.indexOf(first, i + 1)) {
    let j = 1;
    while (j < needle.length && hay[i + j] === needle[j]) j++;
    if (j === needle.length) return i;
  }
  return -1;
}

const head = async (file, n) => new Uint8Array(await file.slice(0, n).arrayBuffer());
const startsWith = (bytes, sig) => bytes.length >= sig.length && sig.every((b, i) => bytes[i] === b);

/**
 * What to do with a Word-named file: {action: "refuse", reason} | {action: "convert"} |
 * {action: "open", file}. `limit` bounds the whole-file read of an OLE file.
 */
export async function wordRoute(file, { limit = oleReadLimit() } = {}) {
  const name = String(file.name ?? '');
  if (name.startsWith('~$')) return { action: 'refuse', reason: LOCK_FILE };
  const first = await head(file, 8);
  if (startsWith(first, OLE)) {
    if (file.size > limit) return { action: 'refuse', reason: TOO_LARGE };
    const all = new Uint8Array(await file.arrayBuffer());
    if (indexOfBytes(all, ENCRYPTED) >= 0) return { action: 'refuse', reason: ENCRYPTED_FILE };
    return { action: 'convert' };
  }
  if (first[0] === 0x50 && first[1] === 0x4b && DOC_NAME.test(name)) {
    const renamed = name.replace(DOC_NAME, '.docx');
    return { action: 'open', file: new File([file], renamed, { type: file.type }) };
  }
  return { action: 'open', file };
}
