// Packages the adapters write: parts in order, stored, dated 1 January 1980, with the source
// file kept inside every converted package.
import { storedZip } from '../zip/stored.js';
import { ext, toBytes } from './text.js';

const utf8 = new TextEncoder();
const DOS_1980_01_01 = 33;

const entriesOf = (parts) => (parts instanceof Map ? [...parts] : Object.entries(parts));

/** A ZIP of parts (Map or object, name → text or bytes), written in their order. */
export function zip(parts) {
  const files = [];
  for (const [name, value] of entriesOf(parts)) {
    if (typeof name !== 'string' || name === '' || name.includes('..') || name.startsWith('/') || name.includes('\\') || utf8.encode(name).length > 0xffff) {
      throw new Error('Invalid ZIP part');
    }
    files.push([name, toBytes(value)]);
  }
  return storedZip(files, { date: DOS_1980_01_01 });
}

export const CONVERSION_NOTE = 'content conversion; original source retained; layout and unsupported features may differ';

/** Adds the source file and its provenance to `parts` (a Map) and returns it. */
export function preserveSource(parts, bytes, name, rtfLayoutVersion = 0) {
  const provenance = { sourceName: String(name ?? ''), sourceExtension: ext(name) };
  if (rtfLayoutVersion === 1) provenance.rtfLayoutVersion = 1;
  provenance.conversion = CONVERSION_NOTE;
  parts.set('kova-source/original.bin', toBytes(bytes));
  parts.set('kova-source/provenance.json', JSON.stringify(provenance, null, 2));
  return parts;
}
