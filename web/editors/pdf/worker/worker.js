// The PDF worker: PDFium (WebAssembly) with the document service, one request at a time.
import { init } from '@embedpdf/pdfium';
import { PdfiumNative } from '@embedpdf/engines/pdfium';
import { createCore, fail } from './core.js';

const LOAD_FAILED = 'PDF 엔진을 불러오지 못했습니다. 로컬 서버에서 실행해 주세요.';
const VERSION = '1';

let core = null;
let queue = Promise.resolve();

async function start({ wasmModule, wasmUrl, fontBase, fontMap } = {}) {
  let module = wasmModule instanceof WebAssembly.Module ? wasmModule : null;
  try {
    if (!module && wasmUrl) {
      const res = await fetch(wasmUrl);
      if (!res.ok) throw new Error(String(res.status));
      module = await WebAssembly.compile(await res.arrayBuffer());
    }
    if (!module) module = await WebAssembly.compile((await import('./wasm.js')).default);
  } catch {
    throw fail(LOAD_FAILED);
  }
  const pdfium = await init({
    // The page compiled the module already; instantiating it needs no code made from text.
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
  });
  pdfium.PDFiumExt_Init();
  // No fallback fonts from outside: the page policy allows only our own origin.
  const engine = new PdfiumNative(pdfium, { fontFallback: null });
  core = createCore({ engine, progress: (text) => self.postMessage({ progress: text }), decodeImage, loadFont: fontLoader(fontBase, fontMap) });
  return { engine: 'PDFium WASM', version: VERSION };
}

/** Fetches the editor's font files: by the map's address, else from the fonts folder. */
function fontLoader(base, map) {
  return async (file) => {
    const own = map && typeof map[file] === 'string' ? map[file] : null;
    if (!own && typeof base !== 'string') throw new Error(file);
    const res = await fetch(own ?? new URL(file, base));
    if (!res.ok) throw new Error(String(res.status));
    return new Uint8Array(await res.arrayBuffer());
  };
}

/** RGBA pixels of a PNG or JPEG through the worker's own image decoder. */
async function decodeImage(bytes, mimeType) {
  const bitmap = await createImageBitmap(new Blob([bytes], { type: mimeType }));
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const { data } = ctx.getImageData(0, 0, bitmap.width, bitmap.height);
    return { width: bitmap.width, height: bitmap.height, data };
  } finally {
    bitmap.close();
  }
}

function transfers(result) {
  if (result instanceof ArrayBuffer) return [result];
  if (result instanceof Uint8Array) return [result.buffer];
  if (result?.data?.buffer instanceof ArrayBuffer) return [result.data.buffer];
  if (result?.bitmap && typeof ImageBitmap !== 'undefined' && result.bitmap instanceof ImageBitmap) return [result.bitmap];
  return [];
}

async function handle({ id, method, args }) {
  if (method === 'init') return start(args);
  if (!core) throw fail(LOAD_FAILED);
  if (method === 'bitmap') {
    const img = await core.call('render', args);
    if (typeof createImageBitmap !== 'function') return img;
    const data = new ImageData(new Uint8ClampedArray(img.data.buffer, img.data.byteOffset, img.data.byteLength), img.width, img.height);
    return { width: img.width, height: img.height, bitmap: await createImageBitmap(data) };
  }
  return core.call(method, args);
}

self.onmessage = (event) => {
  const msg = event.data ?? {};
  queue = queue
    .then(async () => {
      try {
        const result = await handle(msg);
        try {
          self.postMessage({ id: msg.id, result }, transfers(result));
        } catch (err) {
          // A result that cannot be sent fails its own request, not the queue.
          self.postMessage({ id: msg.id, error: { message: err?.message || String(err) } });
        }
      } catch (err) {
        const error = { message: err?.message || String(err), code: err?.code };
        const back = msg.args?.returnBytes && msg.args.bytes instanceof ArrayBuffer && msg.args.bytes.byteLength > 0 ? msg.args.bytes : null;
        if (back) self.postMessage({ id: msg.id, error, bytes: back }, [back]);
        else self.postMessage({ id: msg.id, error });
      }
    })
    .catch((err) => self.postMessage({ fatal: err?.message || String(err) }));
};
