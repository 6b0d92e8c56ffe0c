// Word import: text, RTF, HTML, HWPML and OpenDocument text become a DOCX that keeps the source.
import { ODF_TYPES, archive } from './archive.js';
import { paragraphsToDocx } from './docx.js';
import { html } from './html.js';
import { rtf } from './rtf.js';
import { ext, stem } from './text.js';
import { decodeText, detectEol } from '../text/decoding.js';
import { odtDocument } from './odt-import.js';
import { xml } from './xml.js';

const WARNINGS = {
  txt: 'Text converted to DOCX.',
  rtf: 'RTF text and basic character formatting converted to DOCX; advanced content requires review. Original retained.',
  html: 'HTML text and basic formatting converted to DOCX. Scripts, external resources and images are not loaded. Original retained.',
  hml: 'HWPML text converted to DOCX; advanced formatting and objects require review. Original retained.',
  odt: 'ODT/OTT content converted to DOCX with its tables, pictures, notes, comments, header and footer. Styles and fields require review; original file is retained in the package.',
};

const plainRuns = (text) => (text === '' ? [] : [{ text, marks: {} }]);

function hwpml(text) {
  const doc = xml(text);
  if (doc.documentElement.localName.toUpperCase() !== 'HWPML') throw new Error('Invalid HWPML root');
  const byName = (node, name) => [...node.getElementsByTagName('*')].filter((e) => e.localName.toUpperCase() === name);
  return byName(doc, 'P').map((p) => plainRuns(byName(p, 'CHAR').map((c) => c.textContent).join('')));
}

/** Converts a file (File, Blob or bytes with `name`) under a `docx` loading session. */
export async function wordImport(file, session) {
  const bytes = await session.read(file);
  const name = file?.name ?? session.name ?? 'document.txt';
  const kind = ext(name);
  let paragraphs;
  let page;
  let structured = null;
  let warning;
  let textForm = null;
  if (kind === 'hml') {
    paragraphs = hwpml(bytes);
    warning = WARNINGS.hml;
  } else if (kind === 'odt' || kind === 'ott') {
    const parts = await archive(bytes, session, ODF_TYPES.text);
    const read = odtDocument(parts);
    paragraphs = read.paragraphs;
    structured = read.blocks;
    page = read.page;
    warning = WARNINGS.odt;
  } else {
    const decoded = decodeText(bytes);
    const text = decoded.text;
    textForm = { encoding: decoded.encoding, bom: decoded.bom, eol: detectEol(text).eol };
    if (kind === 'rtf') {
      const read = rtf(text, true);
      paragraphs = read.paragraphs;
      structured = read.blocks;
      page = read.page;
      warning = WARNINGS.rtf;
    } else if (kind === 'html' || kind === 'htm') {
      paragraphs = html(text);
      warning = WARNINGS.html;
    } else {
      paragraphs = text.replace(/\r\n?/g, '\n').split('\n').map(plainRuns);
      warning = WARNINGS.txt;
    }
  }
  await session.check('blocks', paragraphs.length);
  await session.checkpoint?.('문서를 변환하는 중…');
  const docx = paragraphsToDocx(paragraphs, bytes, name, page, structured);
  // textForm: how a text file was written, so that a save can write it back the same way.
  return { bytes: docx, name: `${stem(name)}-converted.docx`, warning, textForm };
}
