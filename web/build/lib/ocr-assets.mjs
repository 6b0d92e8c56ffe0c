// The text recogniser of the PDF editor, served from our own tree so that it works offline:
// tesseract.js's worker script, one core build and the Korean and English language data, with
// their licence texts. Taken from the installed packages, byte for byte (the worker script without
// its source-map line, whose map we do not serve).
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const MODULES = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../node_modules');

/** The folder under the pdf product and the file names the editor's recogniser asks for. */
export const OCR_DIR = 'ocr';
export const OCR_FILES = Object.freeze({
  worker: 'worker.min.js',
  // The plain LSTM build: it needs neither SIMD nor relaxed SIMD, so every engine we serve runs it.
  core: 'tesseract-core-lstm.js',
  wasm: 'tesseract-core-lstm.wasm',
});

// The font the PDF editor writes Korean and other text with that the engine's standard fonts lack,
// under editors/pdf/fonts/ (the worker subsets it into each document that uses it).
export const FONT_DIR = 'fonts';
export const FONT_SOURCES = [
  ['NotoSansKR-Regular.otf', '@embedpdf/fonts-kr/fonts/NotoSansKR-Regular.otf'],
  ['licenses/NotoSansKR.txt', '@embedpdf/fonts-kr/LICENSE'],
];

export const OCR_SOURCES = [
  [OCR_FILES.worker, 'tesseract.js/dist/worker.min.js'],
  [OCR_FILES.core, 'tesseract.js-core/tesseract-core-lstm.js'],
  [OCR_FILES.wasm, 'tesseract.js-core/tesseract-core-lstm.wasm'],
  ['eng.traineddata.gz', '@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz'],
  ['kor.traineddata.gz', '@tesseract.js-data/kor/4.0.0_best_int/kor.traineddata.gz'],
  ['licenses/tesseract.js.txt', 'tesseract.js/LICENSE.md'],
  ['licenses/tesseract.js-worker-bundled.txt', 'tesseract.js/dist/worker.min.js.LICENSE.txt'],
  ['licenses/tesseract.js-core.txt', 'tesseract.js-core/LICENSE'],
];

const DATA_NOTICE = `eng.traineddata.gz and kor.traineddata.gz: the "best" (integer) LSTM models of the
Tesseract OCR project (tessdata_best), packaged by @tesseract.js-data/eng and @tesseract.js-data/kor.
The models are distributed under the Apache License 2.0; its text is in tesseract.js.txt.
`;

async function readModule(rel) {
  try {
    return await readFile(path.join(MODULES, ...rel.split('/')));
  } catch (err) {
    if (err.code === 'ENOENT') throw new Error(`OCR files: ${rel} is missing from node_modules (npm ci)`);
    throw err;
  }
}

/**
 * The recogniser's files for the built products: served path → bytes under editors/pdf/ocr/,
 * nothing when no pdf product was built.
 */
export async function ocrFiles(products) {
  const out = new Map();
  if (!products.some((p) => p.id === 'pdf')) return out;
  for (const [name, rel] of OCR_SOURCES) {
    let bytes = await readModule(rel);
    if (name === OCR_FILES.worker) bytes = Buffer.from(bytes.toString('utf8').replace(/\n?\/\/# sourceMappingURL=\S+\s*$/, '\n'), 'utf8');
    out.set(`editors/pdf/${OCR_DIR}/${name}`, bytes);
  }
  out.set(`editors/pdf/${OCR_DIR}/licenses/tesseract-data.txt`, Buffer.from(DATA_NOTICE, 'utf8'));
  for (const [name, rel] of FONT_SOURCES) out.set(`editors/pdf/${FONT_DIR}/${name}`, await readModule(rel));
  return out;
}
