// OpenDocument packages read through the loading session's ZIP pre-check, every part kept.
import { decode } from './text.js';

/** The parts (Map name → bytes) of an OpenDocument package of one of the expected media types. */
export async function archive(bytes, session, mime) {
  const expected = Array.isArray(mime) ? mime : [mime];
  const checked = await session.prepareZip(bytes, { retainParts: true });
  // A word-processor session answers a damaged archive instead of failing (DOCX repairs itself);
  // an OpenDocument package has no such repair, so its own reason is the error.
  if (checked.damaged) throw new Error(checked.damaged);
  const parts = checked.parts instanceof Map ? checked.parts : new Map(checked.parts ?? []);
  const type = parts.has('mimetype') ? decode(parts.get('mimetype')).trim() : '';
  if (!expected.includes(type)) throw new Error(`Unexpected OpenDocument MIME type: ${type}`);
  if (!parts.has('content.xml')) throw new Error('Missing OpenDocument content.xml');
  const manifest = parts.get('META-INF/manifest.xml');
  if (manifest && /<([\w.-]+:)?encryption-data[\s/>]/.test(decode(manifest))) throw new Error('Encrypted OpenDocument is not supported');
  return parts;
}

export const ODF_TYPES = Object.freeze({
  text: ['application/vnd.oasis.opendocument.text', 'application/vnd.oasis.opendocument.text-template'],
  spreadsheet: ['application/vnd.oasis.opendocument.spreadsheet', 'application/vnd.oasis.opendocument.spreadsheet-template'],
  presentation: ['application/vnd.oasis.opendocument.presentation', 'application/vnd.oasis.opendocument.presentation-template'],
});
