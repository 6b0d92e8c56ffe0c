// KovaPageImages: the factory each product uses for its page image exporter.
import { createExporter } from './exporter.js';
import { installImageButton, openImageDialog } from './dialog.js';
import { LIMITS, dimensions, filename, parseRange } from './limits.js';

function create(adapter) {
  const core = createExporter(adapter);
  const exporter = Object.freeze({
    ...core,
    openDialog: () => openImageDialog(exporter),
    installButton: (parent) => installImageButton(exporter, parent),
  });
  return exporter;
}

export const KovaPageImages = Object.freeze({ create, LIMITS, dimensions, filename, parseRange });

globalThis.KovaPageImages = KovaPageImages;
