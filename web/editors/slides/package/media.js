// The picture formats a slide drawing can show, by the media part's extension.
const IMAGE_TYPES = Object.freeze({ png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml', webp: 'image/webp' });

/** The MIME type of a picture part, or undefined when it is no format a drawing shows. */
export const imageMime = (part) => IMAGE_TYPES[String(part ?? '').split('.').pop().toLowerCase()];
