// The one extension table of the suite: which product opens a file by its extension. The
// editor loader and the cross-product router both read it; order matters for `accept`.

export const FORMATS = Object.freeze({
  writer: 'doc docx dot dotx docm dotm txt rtf html htm hml odt ott',
  spread: 'cell xls xlt xlsx xlsm xltx xltm xlsb csv tsv ods ots',
  slides: 'show ppt pot pps pptx pptm potx potm ppsx ppsm odp otp thmx',
  hwp: 'hwp hwpx',
  jtd: 'jtd jtt jtdc jttc',
  md: 'md markdown mdown mkd mkdn mdwn mdtxt mdtext mdx',
  pdf: 'pdf',
});

export const EXTENSIONS = Object.freeze(
  Object.fromEntries(Object.entries(FORMATS).map(([product, list]) => [product, Object.freeze(list.split(' '))])),
);

const BY_EXTENSION = new Map(Object.entries(EXTENSIONS).flatMap(([product, exts]) => exts.map((ext) => [ext, product])));

/** The filter of an open picker: every extension as ".ext", in table order. */
export const ACCEPT = Object.values(EXTENSIONS)
  .flat()
  .map((ext) => `.${ext}`)
  .join(',');

/** The product of an extension (without its dot, any case), or null. */
export function productOfExtension(ext) {
  return BY_EXTENSION.get(String(ext).toLowerCase()) ?? null;
}

/** The extension of a file name: the text after its last ".", lower-cased; null without one. */
export function extensionOf(name) {
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  return dot < 0 ? null : text.slice(dot + 1).toLowerCase();
}
