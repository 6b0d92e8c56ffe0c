// The PDFium engine file, carried in the worker's own script chunk: the product ships only what
// the build bundles, and the page policy lets the worker compile it ('wasm-unsafe-eval').
export { default } from '@embedpdf/pdfium/pdfium.wasm' with { type: 'bytes' };
