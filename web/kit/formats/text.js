// Text helpers of the format adapters: decoding old and new text files, XML escaping, names.

import { decodeText } from '../text/decoding.js';

const utf8 = new TextEncoder();

/** Bytes of a text (UTF-8), or the bytes themselves. */
export function toBytes(value) {
  if (typeof value === 'string') return utf8.encode(value);
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw new TypeError('Expected text or bytes');
}

/** Text of a file: by byte-order mark, strict UTF-8, then the legacy-encoding guess (kit decoder). */
export function decode(input) {
  return decodeText(toBytes(input)).text;
}

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };

/** Text for XML content and attribute values; characters XML 1.0 cannot hold are dropped. */
export function escape(text) {
  return String(text ?? '')
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g, '')
    .replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

/** The lower-cased text after the last full stop of a name ("" when there is none). */
export function ext(name) {
  const s = String(name ?? '');
  const dot = s.lastIndexOf('.');
  return dot < 0 ? '' : s.slice(dot + 1).toLowerCase();
}

/** The name without its extension. */
export function stem(name) {
  const s = String(name ?? '');
  const dot = s.lastIndexOf('.');
  return dot <= 0 ? s : s.slice(0, dot);
}
