// The open document's file side: name, encoding, line end and mark, the bytes it was opened
// from, and the revision counters the host's save acknowledgement works with.
import { encodeText, readTextFile } from '../text/encoding.js';

export const NEW_NAME = '새 문서.md';

export function makeDocFile() {
  const file = {
    name: NEW_NAME,
    encoding: 'UTF-8',
    bom: false,
    eol: 'LF',
    source: null, // { bytes, text } of an unedited open
    revision: 0,
    savedRevision: 0,
  };

  return {
    get name() {
      return file.name;
    },
    set name(v) {
      file.name = String(v);
    },
    get encoding() {
      return file.encoding;
    },
    get bom() {
      return file.bom;
    },
    get eol() {
      return file.eol;
    },
    get revision() {
      return file.revision;
    },
    get dirty() {
      return file.revision !== file.savedRevision;
    },
    /** Reads bytes; returns { text, warnings } and resets the counters. */
    open(bytes, name) {
      const read = readTextFile(bytes);
      Object.assign(file, { name: String(name), encoding: read.encoding, bom: read.bom, eol: read.eol });
      // Shift_JIS maps some characters twice, so only the opened bytes give an unedited file back
      // exactly. Replaced characters and mixed line ends are the exceptions: those are rewritten.
      file.source = read.warnings.length === 0 ? { bytes: bytes.slice(0), text: read.text } : null;
      file.revision++;
      file.savedRevision = file.revision;
      return read;
    },
    reset(name = NEW_NAME) {
      Object.assign(file, { name, encoding: 'UTF-8', bom: false, eol: 'LF', source: null });
      file.revision++;
      file.savedRevision = file.revision;
    },
    edited() {
      file.revision++;
    },
    /** Bytes of `text` as saving writes them: the opened bytes when nothing changed. */
    encode(text) {
      if (file.source && file.source.text === text) return file.source.bytes.slice(0);
      return encodeText(text, file);
    },
    useUtf8() {
      file.encoding = 'UTF-8';
      file.bom = false;
      file.source = null;
    },
    markSaved(revision) {
      if (revision !== undefined && revision !== null && revision !== file.revision) return false;
      file.savedRevision = file.revision;
      return true;
    },
  };
}
