// KovaInteraction: the shared pointer rules of every editor (drags, wheel zoom, guides,
// tooltips, hints, word-wise selection, the fading mini toolbar).
import { THRESHOLD, edgeVelocity, elementFromPoint, startDrag, underShield } from './drag.js';
import { HINTS, fadeByDistance, hint, installStyles, modifierHint, tooltip } from './feedback.js';
import { drawGuides, snap } from './snap.js';
import { extendByWord, wordRange } from './words.js';
import { isPinch, wheelZoom } from './zoom.js';

export const KovaInteraction = Object.freeze({
  version: 1,
  THRESHOLD,
  startDrag,
  underShield: (fn) => underShield(fn, globalThis.document),
  elementFromPoint: (x, y) => elementFromPoint(x, y, globalThis.document),
  edgeVelocity,
  wheelZoom,
  isPinch,
  snap,
  drawGuides,
  tooltip: () => tooltip(globalThis.document),
  hint: (text) => hint(text, globalThis),
  modifierHint: (kind) => modifierHint(kind, globalThis),
  HINTS,
  wordRange: (text, offset, locale) => wordRange(text, offset, locale),
  extendByWord: (text, anchor, focus, locale) => extendByWord(text, anchor, focus, locale),
  fadeByDistance,
  installStyles: () => installStyles(globalThis.document),
});

globalThis.KovaInteraction = KovaInteraction;
