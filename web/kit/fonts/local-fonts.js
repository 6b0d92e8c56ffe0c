// KovaLocalFonts: session-only local fonts (font files the user adds, installed fonts on
// request), registered with the page under their own names.
import { connectFontList } from './connect.js';
import { supportsSystem } from './catalog.js';
import { inspectFont } from './inspect.js';
import { portableCss, readyPortableCss } from './portable.js';
import { makeSession } from './session.js';

const session = makeSession();

export const KovaLocalFonts = Object.freeze({
  families: () => session.families(),
  hasFamily: (name) => session.hasFamily(name),
  sections: (options) => session.sections(options),
  supportsSystem: () => supportsSystem(session.store(), globalThis),
  inspect: (bytes) => inspectFont(bytes),
  importFile: (file) => session.importFile(file),
  loadSystem: () => session.loadSystem(),
  ensureFamily: (family) => session.ensureFamily(family),
  prepareFamilies: (names) => session.prepareFamilies(names),
  snapshot: () => session.snapshot(),
  portableCss: (families) => portableCss(globalThis.document.fonts, families),
  readyPortableCss: (css) => readyPortableCss(css),
  connect: (options) => connectFontList(session, options),
  embeddingFaces: (requests) => session.embeddingFaces(requests),
  imported: () => session.imported(),
  register: (info) => session.register(info),
});

globalThis.KovaLocalFonts = KovaLocalFonts;
