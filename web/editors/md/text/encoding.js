// The studio's text files, read and written through the kit's text decoding.
import { decodeText, detectEol, EOL, encodeText, toLf, unencodable } from '../../../kit/text/decoding.js';


export const MAX_TEXT_BYTES = 64 * 1_048_576;
export const TOO_LARGE = '64 MiB 보다 큰 글 파일은 열 수 없습니다.';
export const UNKNOWN_ENCODING = '글자 인코딩을 알 수 없어 일부 글자가 깨져 보일 수 있습니다. 저장하면 UTF-8 로 저장됩니다.';
export const MIXED_EOL = '줄 끝(LF·CRLF)이 섞여 있습니다. 저장할 때 하나로 맞춥니다.';

export { detectEol, EOL, encodeText, toLf, unencodable };

/** { encoding, bom, text (line ends as in the file), replaced } for the bytes. */
export const decodeBytes = (bytes) => decodeText(bytes, { fallback: 'replace' });

/**
 * Everything the studio needs of an opened file: { text (LF), encoding, bom, eol, warnings }.
 * Throws TOO_LARGE past 64 MiB.
 */
export function readTextFile(bytes) {
  if (bytes.length > MAX_TEXT_BYTES) throw new Error(TOO_LARGE);
  const decoded = decodeBytes(bytes);
  const { eol, mixed } = detectEol(decoded.text);
  const warnings = [];
  if (decoded.replaced) warnings.push(UNKNOWN_ENCODING);
  if (mixed) warnings.push(MIXED_EOL);
  return { text: toLf(decoded.text), encoding: decoded.encoding, bom: decoded.bom, eol, warnings };
}

/** File names the studio opens itself. */
export const MARKDOWN_NAME = /\.(md|markdown|mdown|mkd|mkdn|mdwn|mdtxt|mdtext|mdx|txt)$/i;
