// KovaMarkdown: every page-based editor's Markdown and json-md export. A product supplies a page
// provider that describes its pages as blocks; everything else is shared.
import { compose } from './compose.js';
import { abort, create as createConverter } from './convert.js';
import { openMarkdownDialog } from './dialog.js';
import { domBlocks } from './dom.js';
import { escape, html } from './escape.js';
import { rect, union } from './geometry.js';
import { portableImage } from './image.js';
import { inline } from './inline.js';
import { readingOrder } from './order.js';
import { render, table } from './render.js';
import { textLines } from './lines.js';
import { safeUrl } from './url.js';

function create(provider, config = {}) {
  const converter = createConverter(provider, config);
  return Object.freeze({ ...converter, openDialog: (defaultFormat) => openMarkdownDialog(converter, config, defaultFormat) });
}

export const KovaMarkdown = Object.freeze({
  create,
  escape,
  html,
  inline,
  table,
  render,
  readingOrder,
  textLines,
  rect,
  union,
  safeUrl,
  portableImage,
  domBlocks,
  compose,
  abort,
});

globalThis.KovaMarkdown = KovaMarkdown;
