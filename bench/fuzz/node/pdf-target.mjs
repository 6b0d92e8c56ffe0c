// The PDF editor's open path: the worker's document service over PDFium (@embedpdf/pdfium, the
// WebAssembly build the editor ships), then what the editor asks of a newly opened document:
// its facts, the first page's picture, text and annotations, and the outline. The service's own
// refusals (its messages) are expected; anything else, above all a WebAssembly trap such as
// "memory access out of bounds", is a crash. Coverage is of the service's script only: V8 does not
// see inside the WebAssembly module.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../web');
const fixtures = await import(path.join(web, 'test/unit/pdf-fixtures.mjs'));
const { MSG, createCore } = await import(path.join(web, 'editors/pdf/worker/core.js'));

export const scripts = '/web/editors/pdf/worker/';
const expected = new Set(Object.values(MSG));
let core = null;

export async function setup() {
  const { init } = await import(path.join(web, 'node_modules/@embedpdf/pdfium/dist/index.js'));
  const { PdfiumNative } = await import(path.join(web, 'node_modules/@embedpdf/engines/dist/lib/pdfium/index.js'));
  const module = await init({ wasmBinary: readFileSync(fixtures.PDFIUM_WASM) });
  module.PDFiumExt_Init();
  core = createCore({ engine: new PdfiumNative(module, { fontFallback: null }) });
}

/** The tests' hand-written PDFs: text pages, a form field, a signature, document info, encryption. */
export async function seeds() {
  const out = [
    fixtures.tinyPdf(['Hello world']),
    fixtures.tinyPdf(['one', 'two (2)'], { form: true, info: true }),
    fixtures.tinyPdf(['signed'], { signed: true, width: 612, height: 792 }),
  ];
  const { module } = await fixtures.loadCore();
  out.push(fixtures.encrypted(module, fixtures.tinyPdf(['locked']), { user: '', owner: 'o', flags: 4 }));
  return out;
}

export async function run(bytes) {
  try {
    await core.call('open', { bytes, name: 'fuzz.pdf' });
    await core.call('render', { pageIndex: 0, scale: 0.25 });
    await core.call('pageData', { pageIndex: 0 });
    await core.call('annotations');
    await core.call('info');
  } catch (e) {
    if (expected.has(e?.message)) return;
    throw e;
  }
}
