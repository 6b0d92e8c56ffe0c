// Conversion of a product's pages to Markdown and json-md, one page at a time.
import { compose } from './compose.js';
import { escape } from './escape.js';
import { readingOrder } from './order.js';
import { render } from './render.js';
import { safeFileName, saveBlob } from './save.js';

const MAX_JSON = 128 * 1024 * 1024;
const NOTES_TITLE = '변환 안내';

/** The error of a cancelled conversion. */
export const abort = () => new DOMException('변환을 취소했습니다.', 'AbortError');

const yieldTask = () => new Promise((resolve) => setTimeout(resolve, 0));

function checkIndexes(indexes, count) {
  const list = indexes ?? Array.from({ length: count }, (_, i) => i);
  const ok =
    Array.isArray(list) &&
    list.length > 0 &&
    new Set(list).size === list.length &&
    list.every((i) => Number.isSafeInteger(i) && i >= 0 && i < count);
  if (!ok) throw new Error('올바른 페이지 범위를 선택하세요.');
  return [...list].sort((a, b) => a - b);
}

const distinct = (lists) => [...new Set(lists.flat().filter((w) => typeof w === 'string' && w !== ''))];

/** The md file: the composed Markdown and, when there are warnings, a section listing them. */
export function markdownFile(result) {
  let md = compose(result.pages, result.pageUnit);
  if (result.warnings.length > 0) md += `\n## ${NOTES_TITLE}\n\n${result.warnings.map((w) => `- ${escape(w)}`).join('\n')}\n`;
  return md;
}

export function create(provider, config = {}) {
  async function convert(options = {}) {
    const { signal, onProgress } = options;
    if (signal?.aborted) throw abort();
    const ctx = await provider(options);
    try {
      const indexes = checkIndexes(options.indexes, ctx.count);
      const pages = [];
      let size = 0;
      for (const [done, index] of indexes.entries()) {
        if (signal?.aborted) throw abort();
        await ctx.verify?.();
        const page = { ...(await ctx.page(index, options)) };
        page.index = index;
        page.number = index + 1;
        page.warnings = distinct([page.warnings ?? []]);
        page.blocks = readingOrder(page.blocks ?? [], page.rtl === true).map((b, i) => ({ ...b, readingOrder: i, markdown: render(b) }));
        page.markdown = `${page.blocks.map((b) => b.markdown).filter((s) => s !== '').join('\n\n')}\n`;
        size += JSON.stringify(page).length;
        if (size > MAX_JSON) throw new Error('변환 결과가 128 MiB를 초과합니다. 페이지 범위를 나누어 주세요.');
        if (signal?.aborted) throw abort();
        await ctx.verify?.();
        pages.push(page);
        onProgress?.({ completed: done + 1, total: indexes.length, index });
        await yieldTask();
      }
      const result = {
        schemaVersion: '1.0',
        format: 'json-md',
        product: ctx.product ?? config.product,
        name: ctx.name || 'document',
        pageUnit: ctx.pageUnit ?? 'page',
        pageCount: ctx.count,
        exportedPageCount: pages.length,
        coordinateSystem: 'top-left',
        warnings: distinct([ctx.warnings ?? [], ...pages.map((p) => p.warnings)]),
        pages,
      };
      result.markdown = markdownFile(result);
      return result;
    } finally {
      await ctx.dispose?.();
    }
  }

  async function exportFile(format, options = {}) {
    if (format !== 'md' && format !== 'json-md') throw new Error('md 또는 json-md 형식을 선택하세요.');
    const result = await convert(options);
    return { result, blob: blobOf(result, format) };
  }

  return Object.freeze({
    convert,
    export: async (format, options) => (await exportFile(format, options)).blob,
    async download(options = {}) {
      const format = options.format ?? 'md';
      const { result, blob } = await exportFile(format, options);
      const base = String(options.name ?? result.name ?? 'document').replace(/\.[^.]*$/, '') || 'document';
      const name = `${safeFileName(base)}${format === 'md' ? '.md' : '.json'}`;
      const bytes = new Uint8Array(await blob.arrayBuffer());
      saveBlob(blob, name);
      return { name, bytes, format };
    },
  });
}

function blobOf(result, format) {
  if (format === 'md') return new Blob([result.markdown], { type: 'text/markdown;charset=utf-8' });
  const { markdown, ...json } = result;
  return new Blob([`${JSON.stringify(json, null, 2)}\n`], { type: 'application/json;charset=utf-8' });
}
