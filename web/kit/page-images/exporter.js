// The page image exporter of one product: SVG or PNG images one at a time, within the size
// limits, with the PNG cache, a check that the document did not change meanwhile, and a stored
// ZIP for several images.
import { storedZip } from '../zip/stored.js';
import { fontToken, makePngCache, registerFonts } from './cache.js';
import { drawPng } from './draw.js';
import { LIMITS, dimensions, filename } from './limits.js';
import { portableSvg } from './portable.js';
import { makeResources, pageFontFaces } from './resources.js';

const aborted = () => new DOMException('내보내기를 취소했습니다.', 'AbortError');
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
const SVG_NS = 'http://www.w3.org/2000/svg';

/** A stored ZIP Blob of [{name, blob}] in order, at most 256 MiB of content. */
export async function zipImages(files) {
  const entries = [];
  let total = 0;
  const tooLarge = () => new Error('ZIP은 최대 256 MiB입니다. 페이지를 나누어 내보내 주세요.');
  for (const f of files) {
    total += f.blob.size;
    if (total > LIMITS.maxZip) throw tooLarge();
    entries.push([f.name, new Uint8Array(await f.blob.arrayBuffer())]);
  }
  return new Blob([storedZip(entries, { date: 0, maxContent: LIMITS.maxZip, tooLarge })], { type: 'application/zip' });
}

function save(doc, blob, name) {
  const url = URL.createObjectURL(blob);
  const a = doc.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  doc.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/**
 * The exporter of one product. `adapter`:
 * - `product`, `representation` ("vector", "xhtml" or "raster")
 * - `available()` → whether the product's interface exists; `ready()` → promise
 * - `document()` → the document whose window draws and whose fonts apply (default this page's)
 * - `sources(options)` → [{index, name, …}]; `verify(context)` throws when the document changed
 * - vector: `svg(source, context)` → SVG element or text; raster: `png(source, context, options)` → {blob, width, height}
 * - `fontCss(families, context, resources)` → CSS text (default: the page's matching font faces); `readyCss(css, context)`
 * - `prepare(options)` → product context fields; `release(context)`
 */
export function createExporter(adapter) {
  const product = adapter.product;
  const cache = makePngCache();
  const docOf = () => adapter.document?.() ?? globalThis.document;

  function checkProduct(options) {
    if (options.product !== undefined && options.product !== product) throw new Error('다른 프로젝트의 문서입니다.');
  }

  async function prepare(options) {
    if (!adapter.available?.()) throw new Error('편집기를 불러오는 중입니다. 잠시 뒤 다시 시도해 주세요.');
    await adapter.ready?.();
    const doc = docOf();
    await doc.fonts?.ready;
    registerFonts(doc);
    const resources = makeResources(doc);
    const context = { product, doc, resources, options, ...((await adapter.prepare?.(options)) ?? {}) };
    context.fontCss = (families) => (adapter.fontCss ? adapter.fontCss(families, context, resources) : pageFontFaces(doc, families, resources));
    context.readyCss = async (css) => {
      if (adapter.readyCss) await adapter.readyCss(css, context);
      else await doc.fonts?.ready;
    };
    return context;
  }

  async function sources(options = {}) {
    checkProduct(options);
    const context = await prepare(options);
    try {
      return { product, sources: await adapter.sources(options, context) };
    } finally {
      await adapter.release?.(context);
    }
  }

  async function vector(source, context, format, options) {
    const started = performance.now();
    const svg = await portableSvg(await adapter.svg(source, context), context);
    const [width, height] = dimensions(svg.width, svg.height, options);
    svg.root.setAttribute('width', String(width));
    svg.root.setAttribute('height', String(height));
    const text = new XMLSerializer().serializeToString(svg.root);
    let blob;
    if (format === 'svg') blob = new Blob([text], { type: 'image/svg+xml' });
    else {
      const key = `${text}\n${fontToken(context.doc)}`;
      blob = cache.get(key);
      if (!blob) {
        blob = await drawPng(text, width, height, context.doc);
        cache.set(key, blob);
      }
    }
    return { format, blob, width, height, sourceWidth: svg.width, sourceHeight: svg.height, elapsedMs: performance.now() - started };
  }

  async function raster(source, context, format, options) {
    const started = performance.now();
    const drawn = await adapter.png(source, context, options);
    let blob = drawn.blob;
    if (format === 'svg') {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let bin = '';
      for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      const svg =
        `<svg xmlns="${SVG_NS}" width="${drawn.width}" height="${drawn.height}" viewBox="0 0 ${drawn.width} ${drawn.height}">` +
        `<image width="${drawn.width}" height="${drawn.height}" href="data:image/png;base64,${btoa(bin)}"/></svg>`;
      blob = new Blob([svg], { type: 'image/svg+xml' });
    }
    return {
      format,
      blob,
      width: drawn.width,
      height: drawn.height,
      sourceWidth: drawn.sourceWidth ?? drawn.width,
      sourceHeight: drawn.sourceHeight ?? drawn.height,
      elapsedMs: performance.now() - started,
    };
  }

  async function* render(options = {}) {
    const format = options.format ?? 'png';
    if (format !== 'svg' && format !== 'png') throw new Error('SVG 또는 PNG 형식을 선택하세요.');
    dimensions(1, 1, options); // the options' scale and width, before anything is prepared
    const { signal } = options;
    if (signal?.aborted) throw aborted();
    checkProduct(options);
    const context = await prepare(options);
    try {
      const list = await adapter.sources(options, context);
      const byIndex = new Map(list.map((s) => [s.index, s]));
      const indexes = options.indexes ?? list.map((s) => s.index);
      const ok =
        Array.isArray(indexes) &&
        indexes.length > 0 &&
        indexes.length <= LIMITS.maxImages &&
        new Set(indexes).size === indexes.length &&
        indexes.every((i) => Number.isSafeInteger(i) && byIndex.has(i));
      if (!ok) throw new Error('잘못된 페이지·슬라이드·시트 번호입니다. 한 번에 최대 500개를 내보낼 수 있습니다.');
      for (const [done, index] of indexes.entries()) {
        if (signal?.aborted) throw aborted();
        await adapter.verify?.(context);
        const source = byIndex.get(index);
        const drawn = adapter.representation === 'raster' ? await raster(source, context, format, options) : await vector(source, context, format, options);
        await adapter.verify?.(context);
        if (signal?.aborted) throw aborted();
        const { index: _i, name: _n, ...fields } = source;
        const result = {
          ...fields,
          index,
          name: source.name,
          product,
          format,
          blob: drawn.blob,
          width: drawn.width,
          height: drawn.height,
          sourceWidth: drawn.sourceWidth,
          sourceHeight: drawn.sourceHeight,
          representation: adapter.representation ?? 'vector',
          elapsedMs: drawn.elapsedMs,
        };
        options.onProgress?.({ completed: done + 1, total: indexes.length, index, elapsedMs: drawn.elapsedMs });
        yield result;
        await nextTask();
      }
    } finally {
      await adapter.release?.(context);
    }
  }

  async function download(options = {}) {
    const format = options.format ?? 'png';
    const results = [];
    let total = 0;
    for await (const r of render(options)) {
      total += r.blob.size;
      if (total > LIMITS.maxDownload) throw new Error('출력이 너무 큽니다. 페이지를 나누어 내보내 주세요.');
      results.push(r);
    }
    const doc = globalThis.document;
    if (results.length === 1) {
      const r = results[0];
      save(doc, r.blob, filename(r.name, r.index, format));
      return { count: 1, bytes: r.blob.size };
    }
    const zip = await zipImages(results.map((r) => ({ name: filename(r.name, r.index, format), blob: r.blob })));
    save(doc, zip, 'kova-images.zip');
    return { count: results.length, bytes: zip.size };
  }

  return {
    product,
    render,
    download,
    sources,
    dimensions,
    filename,
    zip: zipImages,
    clearCache: () => cache.clear(),
  };
}
