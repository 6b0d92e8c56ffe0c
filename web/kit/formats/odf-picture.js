// Pictures inside an OpenDocument package: only parts of the package itself are read, nothing outside
// it is ever fetched, and a part's kind comes from its bytes, not its name.
import { NS, attr } from './xml.js';

const MAX_PICTURE = 64 * 1024 * 1024;

/** The picture kind of `bytes` (PNG, JPEG or GIF), else null. */
export function pictureType(bytes) {
  if (bytes[0] === 0x89 && bytes[1] === 0x50) return 'image/png';
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return 'image/jpeg';
  if (bytes[0] === 0x47 && bytes[1] === 0x49) return 'image/gif';
  return null;
}

/** {bytes, type} of the package part a `draw:image` element names, or null. */
export function packagePicture(parts, image) {
  const href = attr(image, NS.xlink, 'href');
  if (!href || /^[a-z][\w+.-]*:/i.test(href) || href.startsWith('/') || href.includes('..')) return null;
  const bytes = parts.get(href.replace(/^\.\//, ''));
  if (!bytes || bytes.length > MAX_PICTURE) return null;
  const type = pictureType(bytes);
  return type ? { bytes, type } : null;
}
