// KovaFontEmbedding: the save policy for putting whole font files into DOCX and PPTX files,
// and the EOT wrapper presentations need.
import { eot } from './eot.js';
import { inspectForEmbedding } from './embed-inspect.js';
import { KovaLocalFonts } from './local-fonts.js';
import { embeddingOption } from './option.js';
import { planEmbedding, requests, writerRequests } from './plan.js';
import { variant } from './session.js';

export const KovaFontEmbedding = Object.freeze({
  inspect: (bytes) => inspectForEmbedding(bytes),
  requests,
  writerRequests,
  plan: (used, options) => planEmbedding(used, options, (req) => (globalThis.KovaLocalFonts ?? KovaLocalFonts).embeddingFaces(req)),
  eot,
  option: (format) => embeddingOption(format, { window: globalThis, session: globalThis.KovaLocalFonts ?? KovaLocalFonts }),
  variant,
});

globalThis.KovaFontEmbedding = KovaFontEmbedding;
