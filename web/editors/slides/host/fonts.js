// Fonts of the presentation editor: the session's local fonts (installed ones on request, added
// files), the document's own font identity, and the package as saved (slide numbers brought up
// to date, whole font files embedded when the option is on).
import { KovaLocalFonts } from '../../../kit/fonts/local-fonts.js';
import { KovaFontEmbedding } from '../../../kit/fonts/font-embedding.js';
import { variant } from '../../../kit/fonts/session.js';
import { SlideDocument } from '../package/document.js';

// Every presentation package type shares one switch.
const OPTION_FORMAT = 'pptx';

const faceKey = (f) => `${String(f.family).trim().toLowerCase()}|${f.weight}|${f.style}`;

/** The faces a document uses, with the characters of each, as embedding requests. */
export function fontRequests(deck, embedding = KovaFontEmbedding) {
  const set = embedding.requests();
  for (const use of deck.fontUse()) set.add(use.family, use.weight, use.style, use.text);
  return set.list();
}

const EOT_COMPRESSED = 0x4;
const EOT_XOR = 0x10000000;
const MAX_FACE = 32 * 1024 * 1024;

/** The font file inside an embedded-font part (EOT, or a bare TTF/OTF); null when unusable. */
export function unwrapEmbedded(bytes) {
  if (!(bytes instanceof Uint8Array) || bytes.length < 12) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const sfnt = (v) => v === 0x00010000 || v === 0x4f54544f || v === 0x74727565;
  if (sfnt(view.getUint32(0))) return bytes.length <= MAX_FACE ? bytes.slice() : null;
  if (bytes.length < 82) return null;
  const total = view.getUint32(0, true);
  const size = view.getUint32(4, true);
  const version = view.getUint32(8, true);
  const flags = view.getUint32(12, true);
  if (total !== bytes.length || size === 0 || size > total - 82 || size > MAX_FACE) return null;
  if (![0x00010000, 0x00020001, 0x00020002].includes(version) || view.getUint16(34, true) !== 0x504c) return null;
  // Compressed (MicroType Express) data cannot be read here.
  if (flags & EOT_COMPRESSED) return null;
  const data = bytes.slice(total - size, total);
  if (flags & EOT_XOR) for (let i = 0; i < data.length; i++) data[i] ^= 0x50;
  return data.length >= 4 && sfnt(new DataView(data.buffer).getUint32(0)) ? data : null;
}

/**
 * ctx: {win, doc, core, tell}. Returns the editor's font operations; `dispose` removes the font
 * list's file input and forgets nothing of the session (its fonts belong to the browser tab).
 */
export function makeFonts({ win, doc, core, tell }) {
  const lf = win.KovaLocalFonts ?? KovaLocalFonts;
  const fe = win.KovaFontEmbedding ?? KovaFontEmbedding;
  const option = fe.option(OPTION_FORMAT);
  // The font-list actions (installed fonts, added files) with their hidden file input.
  let list = lf.connect({ document: doc, notice: (text) => tell(text) });
  list.ready.catch(() => {});
  const ui = () => list;

  /**
   * The document's package as saved: slide numbers brought up to date and, when the option is on,
   * the used faces embedded. Both are written into a second document opened from the exported
   * bytes, so the open one (and its undo history) is left as it is.
   */
  async function savedBytes(deck) {
    let bytes = deck.save();
    let faces = [];
    if (option.get()) {
      const used = fontRequests(deck, fe);
      if (used.length) {
        const { fonts } = await fe.plan(used, { existing: deck.embeddedFonts() });
        faces = fonts.map((f) => ({ family: f.family, weight: Number(f.weight), style: f.style, data: fe.eot({ bytes: f.bytes }) }));
      }
    }
    if (faces.length === 0 && deck.staleSlideNumbers().length === 0) return bytes;
    const copy = await SlideDocument.open(core(), bytes, deck.name, { win });
    try {
      copy.refreshSlideNumbers();
      copy.embedFonts(faces);
      bytes = copy.save();
    } finally {
      copy.release();
    }
    return bytes;
  }

  /** The local-font snapshot with the document's fonts and embedded faces. */
  async function fontState(deck) {
    const used = deck ? fontRequests(deck, fe) : [];
    const families = [...new Set(used.map((u) => u.family))];
    if (families.length) {
      try {
        await lf.prepareFamilies(families);
      } catch {
        // a family that cannot load shows as missing below
      }
    }
    const fontSet = doc.fonts;
    if (fontSet?.ready) await fontSet.ready;
    const snap = lf.snapshot?.() ?? { revision: 0, faces: [] };
    // A face is available when a loaded face answers to its family in its own weight and style,
    // as embedding picks them: a regular face alone does not make the bold one available.
    const loaded = new Set((snap.faces ?? []).flatMap((f) => [f.family, ...(f.familyAliases ?? [])].map((n) => `${String(n).trim().toLowerCase()}|${variant(f.weight, f.style)}`)));
    const embedded = deck ? deck.embeddedFonts() : [];
    const inFile = new Set(embedded.map(faceKey));
    const seen = new Map();
    for (const face of fontSet ?? []) {
      const rec = { family: face.family.replace(/^["']|["']$/g, ''), weight: face.weight, style: face.style, status: face.status };
      seen.set(JSON.stringify(rec), rec);
    }
    return {
      revision: snap.revision ?? 0,
      faces: snap.faces ?? [],
      cssFaces: [...seen.keys()].sort().map((k) => seen.get(k)),
      document: deck
        ? {
            name: deck.name,
            token: deck.history.token,
            fonts: used.map((u) => ({
              family: u.family,
              weight: Number(u.weight),
              style: u.style,
              available: loaded.has(`${u.family.trim().toLowerCase()}|${variant(u.weight, u.style)}`),
              embedded: inFile.has(faceKey({ ...u, weight: Number(u.weight) })),
            })),
          }
        : null,
      embedded: embedded.map(({ family, weight, style, part, subsetted }) => ({ family, weight, style, part, subsetted })),
      embedding: option.get(),
    };
  }

  // Faces of the open document's own embedded fonts, shown while it is open.
  let shown = [];
  let showing = 0;
  function dropEmbedded() {
    showing++;
    for (const face of shown) doc.fonts?.delete(face);
    shown = [];
  }
  async function showEmbedded(deck) {
    dropEmbedded();
    const run = showing;
    let total = 0;
    for (const f of deck.embeddedFonts()) {
      if (!f.part || !deck.pkg.has(f.part) || typeof win.FontFace !== 'function') continue;
      let data = null;
      try {
        data = unwrapEmbedded(deck.pkg.get(f.part));
      } catch {
        data = null;
      }
      if (!data || (total += data.length) > 64 * 1024 * 1024) continue;
      const face = new win.FontFace(f.family, data, { weight: String(f.weight), style: f.style });
      try {
        await face.load();
      } catch {
        continue;
      }
      // Another document came meanwhile: this one's faces are not shown any more.
      if (run !== showing) return;
      doc.fonts.add(face);
      shown.push(face);
    }
  }

  return {
    showEmbedded: (deck) => showEmbedded(deck).catch(() => {}),
    dropEmbedded,
    embedding: () => option.get(),
    /** Whether installed fonts can be listed and have not been shown yet. */
    offersSystem: () => list.actions().includes('system'),
    setEmbedding: (on) => option.set(!!on),
    showSystem: () => ui().run('system'),
    addFile: () => ui().run('file'),
    savedBytes,
    fontState,
    dispose() {
      dropEmbedded();
      list?.dispose();
    },
  };
}
