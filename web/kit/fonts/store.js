// The session font store of a browser tab and the registration of faces with the page. One
// store per tab (kept on the top window when it has our origin), so every editor instance and
// same-origin frame shares it; registered faces belong to the document, not to one editor.
import { sha256Bytes } from '../runtime/sha256.js';
import { normName, validFontName } from './inspect.js';

export const SESSION = Symbol.for('kova.local-fonts.session');
const DOC_FACES = Symbol.for('kova.local-fonts.faces');

/** The window that holds the store: the top window when it can be reached, else this one. */
function holder(win) {
  try {
    const top = win.top;
    if (top && top !== win) {
      void top[SESSION]; // throws for another origin
      return top;
    }
  } catch {
    // another origin above us
  }
  return win;
}

export function sessionStore(win = globalThis) {
  const h = holder(win);
  let store = h[SESSION];
  if (!store || typeof store !== 'object') {
    store = {};
    h[SESSION] = store;
  }
  store.system ??= {};
  store.imported ??= {};
  store.loaded ??= {};
  store.revision ??= 0;
  store.providerCatalog ??= null;
  store.browserCatalog ??= null;
  return store;
}

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const u8 = (b) => (b instanceof Uint8Array ? b : ArrayBuffer.isView(b) ? new Uint8Array(b.buffer, b.byteOffset, b.byteLength) : new Uint8Array(b));

export function sameBytes(a, b) {
  const x = u8(a);
  const y = u8(b);
  if (x.byteLength !== y.byteLength) return false;
  for (let i = 0; i < x.byteLength; i++) if (x[i] !== y[i]) return false;
  return true;
}

export async function sha256OfBytes(bytes, subtle = globalThis.crypto?.subtle) {
  if (subtle?.digest) {
    try {
      return hex(new Uint8Array(await subtle.digest('SHA-256', u8(bytes))));
    } catch {
      // insecure origins have no digest: our own below
    }
  }
  return hex(sha256Bytes(u8(bytes)));
}

/** A face's names: its family and aliases, valid and de-duplicated. */
export function faceNames(info) {
  const out = [];
  for (const n of [info.family, ...(Array.isArray(info.familyAliases) ? info.familyAliases : [])]) {
    if (validFontName(n) && !out.some((o) => normName(o) === normName(n))) out.push(n.trim());
  }
  return out;
}

/** The face map of a document's font set (shared by every copy of this kit on the page). */
export function documentFaces(fontSet) {
  let map = fontSet[DOC_FACES];
  if (!map) {
    map = new Map();
    Object.defineProperty(fontSet, DOC_FACES, { value: map, configurable: false });
  }
  return map;
}

/**
 * Registers a face with the document: one font face per family name, all from the same bytes.
 * A face already registered with the same bytes and signature is reused.
 */
export async function registerFace(info, { document: doc = globalThis.document, FontFace = globalThis.FontFace, store = sessionStore() } = {}) {
  const key = normName(info.postscriptName);
  const names = faceNames(info);
  const descriptors = { weight: String(info.weight ?? '400'), style: info.style ?? 'normal', stretch: info.stretch ?? '100%' };
  const signature = JSON.stringify([names.map(normName), descriptors.weight, descriptors.style, descriptors.stretch]);
  const faces = documentFaces(doc.fonts);
  const known = faces.get(key);
  if (known && known.signature === signature && sameBytes(known.bytes, info.bytes)) return known.face;

  const made = names.map((n) => new FontFace(n, info.bytes, descriptors));
  await Promise.all(made.map((f) => f.load()));
  for (const f of known?.faces ?? []) doc.fonts.delete(f);
  for (const f of made) doc.fonts.add(f);
  faces.set(key, { bytes: info.bytes, face: made[0], faces: made, signature, info });

  const meta = {
    family: info.family,
    familyAliases: names.slice(1),
    postscriptName: info.postscriptName,
    weight: descriptors.weight,
    style: descriptors.style,
    stretch: descriptors.stretch,
    sha256: await sha256OfBytes(info.bytes),
  };
  if (JSON.stringify(store.loaded[key]) !== JSON.stringify(meta)) {
    store.loaded[key] = meta;
    store.revision++;
  }
  return made[0];
}
