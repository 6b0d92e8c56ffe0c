// The URLs an export may keep: pictures as data URLs of image types, links to the web, mail or
// an anchor. Anything else is dropped and its text stays unlinked.

const IMAGE = /^data:image\/(png|jpeg|gif|webp|svg\+xml)[;,]/i;
const LINK = /^(https?:\/\/|mailto:|#)/i;

/** The URL when it may be kept, else "". */
export function safeUrl(url, image = false) {
  if (typeof url !== 'string' || url === '' || /[\u0000-\u001f\u007f]/.test(url)) return '';
  return (image ? IMAGE : LINK).test(url) ? url : '';
}
