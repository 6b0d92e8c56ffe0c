// Text helpers of the format adapters: decoding old and new text files, XML escaping, names.

const utf8 = new TextEncoder();

/** Bytes of a text (UTF-8), or the bytes themselves. */
export function toBytes(value) {
  if (typeof value === 'string') return utf8.encode(value);
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw new TypeError('Expected text or bytes');
}

/** A byte-order mark selects UTF-16; otherwise strict UTF-8, then strict EUC-KR (old Korean files). */
export function decode(input) {
  const bytes = toBytes(input);
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: false }).decode(bytes);
  } catch {
    return new TextDecoder('euc-kr', { fatal: true }).decode(bytes);
  }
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
