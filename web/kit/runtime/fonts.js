// Font operations of the editor handle, over the session font store that every instance of a
// browser tab shares (the store and KovaLocalFonts are the local-font kit's; this is the part
// the handle adds: listing, family resolution and loading installed faces on request).
import { FONT_SESSION } from './shared.js';

const norm = (s) => String(s ?? '').trim().toLowerCase();

function codedError(message, code, data) {
  const err = new Error(message);
  if (code !== undefined) err.code = code;
  if (data !== undefined) err.data = data;
  return err;
}

/**
 * Every face of the one installed family whose name or alias is `family`. Two families that
 * answer to the name are an error; so is none when `required`.
 */
export function resolveSystemFontFaces(faces, family, required) {
  const want = norm(family);
  const families = new Set();
  for (const f of faces) {
    const names = [f.family, ...(Array.isArray(f.familyAliases) ? f.familyAliases : [])].map(norm);
    if (names.includes(want)) families.add(norm(f.family));
  }
  if (families.size > 1) {
    throw codedError('The requested font alias matches more than one installed family.', 'FONT_FAMILY_AMBIGUOUS');
  }
  if (families.size === 0) {
    if (required) throw codedError('The requested installed font family is unavailable.', 'FONT_FAMILY_UNAVAILABLE');
    return [];
  }
  const [match] = families;
  return faces.filter((f) => norm(f.family) === match);
}

const faceRecord = (f) => ({
  id: f.id,
  family: f.family,
  familyAliases: f.familyAliases ?? [],
  postscriptName: f.postscriptName,
  fullName: f.fullName,
  weight: f.weight,
  style: f.style,
  styleName: f.styleName,
});

const PREFLIGHT = Object.freeze({
  version: 1,
  phase: 'preflight',
  nativeTool: 'doc.ensureFont',
  nativeExecutionStarted: false,
  sideEffects: false,
});

export function makeFontOps(scope, adapter) {
  const localFonts = () => scope.window.KovaLocalFonts;
  const store = () => scope.window[FONT_SESSION] ?? null;

  async function installedFaces() {
    const provider = store()?.provider;
    if (provider) return [...(await provider.list())];
    return Object.values(store()?.system ?? {});
  }

  async function fontState() {
    if (typeof adapter.fontState === 'function') return adapter.fontState();
    const lf = localFonts();
    for (const family of lf?.families?.() ?? []) {
      try {
        await lf.ensureFamily(family);
      } catch {
        // a face that cannot load is simply not in the snapshot
      }
    }
    const fontSet = scope.host.ownerDocument.fonts;
    if (fontSet?.ready) await fontSet.ready;
    const snap = lf?.snapshot?.() ?? { revision: 0, faces: [] };
    const seen = new Map();
    for (const face of fontSet ?? []) {
      const rec = { family: face.family.replace(/^["']|["']$/g, ''), weight: face.weight, style: face.style, status: face.status };
      seen.set(JSON.stringify(rec), rec);
    }
    const cssFaces = [...seen.keys()].sort().map((k) => seen.get(k));
    return { revision: snap.revision ?? 0, faces: snap.faces ?? [], cssFaces };
  }

  /** The raw record of an imported file, from the product or the local-font kit. */
  async function importRaw(file) {
    if (typeof adapter.importFont === 'function') return adapter.importFont(file);
    const lf = localFonts();
    if (typeof lf?.importFile !== 'function') throw new Error('This editor cannot import fonts.');
    return lf.importFile(file);
  }

  async function importFont(file) {
    const r = await importRaw(file);
    return { family: r?.family, postscriptName: r?.postscriptName, weight: r?.weight, style: r?.style };
  }

  async function fonts({ family, offset = 0, limit = 40 } = {}) {
    if (!Number.isInteger(offset) || offset < 0 || !Number.isInteger(limit) || limit < 1 || limit > 100) {
      throw new Error('Invalid font list range.');
    }
    let faces = await installedFaces();
    if (family !== undefined && family !== null && family !== '') faces = resolveSystemFontFaces(faces, family, false);
    const next = offset + limit;
    return {
      total: faces.length,
      offset,
      nextOffset: next < faces.length ? next : null,
      faces: faces.slice(offset, next).map(faceRecord),
      loaded: (await fontState()).faces,
    };
  }

  async function ensureFont(family) {
    if (typeof family !== 'string' || family.trim() === '' || family.length > 80) {
      throw new Error('Invalid font family.');
    }
    let faces;
    try {
      faces = resolveSystemFontFaces(await installedFaces(), family, true);
    } catch (err) {
      err.data = { field: 'args.family', nativeMutationProof: PREFLIGHT };
      throw err;
    }
    const canonical = faces[0].family;
    try {
      const provider = store()?.provider;
      const imported = Object.values(store()?.imported ?? {});
      for (const face of faces) {
        const done = imported.some((r) => r.hostFontId === face.id && norm(r.family) === norm(canonical));
        if (done) continue;
        const bytes = provider ? await provider.read(face.id) : await face.blob();
        const file = new File([bytes], `${face.postscriptName}.ttf`);
        const rec = await importRaw(file);
        const stored = store()?.imported?.[norm(rec?.postscriptName)] ?? rec;
        if (stored) {
          stored.origin = 'system';
          stored.hostFontId = face.id;
        }
      }
      const loaded = (await fontState()).faces.filter((f) => norm(f.family) === norm(canonical));
      return { family: canonical, faces: loaded };
    } catch (err) {
      if (err?.data && typeof err.data === 'object') {
        const { nativeMutationProof, ...rest } = err.data;
        err.data = rest;
      }
      throw err;
    }
  }

  return { fontState, importFont, fonts, ensureFont };
}
