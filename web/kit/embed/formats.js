// Which editor product opens a file, by its content first and its extension second.
import { EXTENSIONS, productOfExtension } from '../opening/formats.js';

export { EXTENSIONS };

function startsWithPdf(bytes) {
  if (!bytes) return false;
  const view = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes;
  return view.length >= 4 && view[0] === 0x25 && view[1] === 0x50 && view[2] === 0x44 && view[3] === 0x46;
}

/** The product id for a file name (and optionally its first bytes), or null. */
export function productFor(name = '', bytes) {
  if (startsWithPdf(bytes)) return 'pdf';
  const text = String(name ?? '');
  return productOfExtension(text.slice(text.lastIndexOf('.') + 1));
}
