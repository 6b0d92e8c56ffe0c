// The host's notes store, paths relative to the notes folder with "/" between segments.

/** Exactly the bytes of an answer or argument: a buffer, a typed view's own range, an array of numbers. */
function toBytes(value) {
  if (value instanceof ArrayBuffer) return value;
  if (ArrayBuffer.isView(value)) return value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength);
  if (Array.isArray(value)) return Uint8Array.from(value).buffer;
  throw new TypeError('note bytes must be an ArrayBuffer, a typed array or an array of numbers');
}

export function makeNotes({ host }) {
  return Object.freeze({
    version: 1,
    readText: (path) => host.invoke('note_read_text', { path }),
    writeText: (path, text) => host.invoke('note_write_text', { path, text }),
    async readBytes(path) {
      try {
        return toBytes(await host.invoke('note_read', { path }));
      } catch (err) {
        if (/not-found/.test(typeof err === 'string' ? err : err?.message ?? '')) return null;
        throw err;
      }
    },
    writeBytes: (path, bytes) => host.invoke('note_write', toBytes(bytes), { headers: { 'x-path': encodeURIComponent(path) } }),
    list: (path) => host.invoke('note_list', { path }),
    remove: (path) => host.invoke('note_remove', { path }),
  });
}
