// Which editor product opens a file, by its content first and its extension second.

export const EXTENSIONS = Object.freeze({
  writer: Object.freeze(['doc', 'docx', 'dot', 'dotx', 'docm', 'dotm', 'rtf', 'odt', 'ott', 'txt', 'html', 'htm', 'hml']),
  spread: Object.freeze(['cell', 'xlsx', 'xls', 'xlt', 'xlsm', 'xltx', 'xltm', 'xlsb', 'csv', 'tsv', 'ods', 'ots']),
  slides: Object.freeze(['show', 'pptx', 'ppt', 'pot', 'pps', 'potx', 'potm', 'pptm', 'ppsx', 'ppsm', 'odp', 'otp', 'thmx']),
  pdf: Object.freeze(['pdf']),
  hwp: Object.freeze(['hwp', 'hwpx']),
  jtd: Object.freeze(['jtd', 'jtt', 'jtdc', 'jttc']),
  md: Object.freeze(['md', 'markdown', 'mdown', 'mkd', 'mkdn', 'mdwn', 'mdtxt', 'mdtext', 'mdx']),
});

const BY_EXTENSION = new Map(
  Object.entries(EXTENSIONS).flatMap(([product, exts]) => exts.map((ext) => [ext, product])),
);

function startsWithPdf(bytes) {
  if (!bytes) return false;
  const view = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes;
  return view.length >= 4 && view[0] === 0x25 && view[1] === 0x50 && view[2] === 0x44 && view[3] === 0x46;
}

/** The product id for a file name (and optionally its first bytes), or null. */
export function productFor(name = '', bytes) {
  if (startsWithPdf(bytes)) return 'pdf';
  const text = String(name ?? '');
  const ext = text.slice(text.lastIndexOf('.') + 1).toLowerCase();
  return BY_EXTENSION.get(ext) ?? null;
}
