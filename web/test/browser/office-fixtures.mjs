// Word package fixtures for the format tests: a macro document made from our own DOCX writer
// with a VBA project part, its data part and their relationships.
import { paragraphsToDocx } from '../../kit/formats/docx.js';
import { zip } from '../../kit/formats/package.js';
import { readZip } from '../../kit/zip/read.js';

export const CT = (overrides) =>
  '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
  overrides.map(([part, type]) => `<Override PartName="${part}" ContentType="${type}"/>`).join('') + '</Types>';
export const RELS = (rels) =>
  `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels.map(([id, type, target]) => `<Relationship Id="${id}" Type="${type}" Target="${target}"/>`).join('')}</Relationships>`;
export const DOCM_MAIN = 'application/vnd.ms-word.document.macroEnabled.main+xml';
export const VBA_REL = 'http://schemas.microsoft.com/office/2006/relationships/vbaProject';

/** A macro document: the DOCX of the text with a VBA project and its data part. */
export async function docmFixture(extra = []) {
  const base = await readZip(paragraphsToDocx([[{ text: 'macro doc', marks: {} }]], new Uint8Array([1]), 'x.txt'));
  base.set('[Content_Types].xml', CT([['/word/document.xml', DOCM_MAIN], ['/word/vbaProject.bin', 'application/vnd.ms-office.vbaProject'], ['/word/vbaData.xml', 'application/vnd.ms-word.vbaData+xml']]));
  base.set('word/_rels/document.xml.rels', RELS([['rId9', VBA_REL, 'vbaProject.bin']]));
  base.set('word/vbaProject.bin', new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 1, 2, 3]));
  base.set('word/_rels/vbaProject.bin.rels', RELS([['rId1', 'http://schemas.microsoft.com/office/2006/relationships/wordVbaData', 'vbaData.xml']]));
  base.set('word/vbaData.xml', '<wne:vbaSuppData xmlns:wne="http://schemas.microsoft.com/office/word/2006/wordml"/>');
  for (const [name, value] of extra) base.set(name, value);
  return zip(base);
}

