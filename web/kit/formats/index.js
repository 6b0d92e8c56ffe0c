// KovaOfficeFormats: explicit conversions between OOXML and its neighbouring formats. Every
// converted package keeps its source; nothing in a document is run or loaded.
import { archive } from './archive.js';
import { paragraphsToDocx } from './docx.js';
import { formulaToOdf, odfFormula } from './formula.js';
import { html } from './html.js';
import { modelParagraphs } from './model.js';
import { odfPackage, odpExport, odsExport, odtExport } from './odf-export.js';
import { spreadsheetImport } from './ods-import.js';
import { presentationImport } from './odp-import.js';
import { preserveSource, zip } from './package.js';
import { rtf } from './rtf.js';
import { textExport } from './text-export.js';
import { decode, escape, ext } from './text.js';
import { WORD_FORMATS, restoreWordPackage, wordPackageInfo } from './word-package.js';
import { wordImport } from './word-import.js';
import { NS, all, attr, odfText, xml } from './xml.js';

export const KovaOfficeFormats = Object.freeze({
  NS,
  decode,
  xml,
  WORD_FORMATS,
  wordPackageInfo,
  restoreWordPackage,
  textExport,
  odfPackage,
  odtExport,
  odsExport,
  odpExport,
  formulaToOdf,
  modelParagraphs: (blocks) => modelParagraphs(blocks),
  all,
  attr,
  odfText,
  rtf,
  html,
  zip,
  preserveSource,
  paragraphsToDocx,
  archive,
  wordImport,
  odfFormula,
  spreadsheetImport,
  presentationImport,
  ext,
  escape,
});

globalThis.KovaOfficeFormats = KovaOfficeFormats;
