// File reading and writing of the editor, over the file layer: the open routes (with the legacy
// converter for XLS and the shared format adapters for ODS), the saved bytes after the file
// layer's own check, and the last save check.
import * as formats from '../formats/index.js';
import { KovaLegacyClient } from '../../../kit/legacy/client.js';
import { KovaOfficeFormats } from '../../../kit/formats/index.js';

const LEGACY_TIMEOUT_MS = 60_000;
const LEGACY_QUEUE = 2;
const MIME = {
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  xltx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.template',
  xlsm: 'application/vnd.ms-excel.sheet.macroEnabled.12',
  xltm: 'application/vnd.ms-excel.template.macroEnabled.12',
  xlsb: 'application/vnd.ms-excel.sheet.binary.macroEnabled.12',
  cell: 'application/octet-stream',
};

// Routes that convert on opening, under a loading session of their own (its dialog shows the work
// and its cancel button stops it); the workbook package routes read the file directly.
const CONVERTED = new Set(['csv', 'tsv', 'ods', 'ots']);

/**
 * fetchAsset(name) → bytes of a product asset (the converter's files); loading() → the page's
 * KovaDocumentLoading, when there is one.
 */
export function makeFiles({ fetchAsset, loading = () => globalThis.KovaDocumentLoading ?? null }) {
  let lastAudit = null;
  let legacy = null;

  // One converter client per page, made when the first XLS arrives.
  async function legacyClient() {
    if (!legacy) {
      legacy = (async () => {
        const [script, wasm] = await Promise.all([fetchAsset('legacy/worker.bundle.js'), fetchAsset('legacy/core.wasm')]);
        return new KovaLegacyClient({
          workerSource: new TextDecoder().decode(script),
          wasmBytes: wasm,
          timeoutMs: LEGACY_TIMEOUT_MS,
          maxQueuedJobs: LEGACY_QUEUE,
        });
      })();
      legacy.catch(() => {
        legacy = null;
      });
    }
    return legacy;
  }

  return {
    async read(file, reading = {}) {
      const ext = formats.extOf(file.name);
      const client = ext === 'xls' || ext === 'xlt' ? await legacyClient() : null;
      const kit = CONVERTED.has(ext) ? loading() : null;
      const session = typeof kit?.LoadSession === 'function' ? new kit.LoadSession('xlsx', file.name) : null;
      try {
        return await formats.openSpreadFile(file, { session, legacyClient: client, officeFormats: KovaOfficeFormats, reading });
      } finally {
        session?.close();
      }
    },
    saveExtension: (workbook, source) => formats.saveExtension(workbook, source),
    refusal: (name) => formats.openRefusal(name),
    async write(workbook, source) {
      try {
        return await formats.writeWorkbook(workbook, source);
      } finally {
        lastAudit = formats.getLastSaveAudit() ?? lastAudit;
      }
    },
    async exportFormat(format, workbook, source, name) {
      if (format === 'xlsx' && source?.kind === 'xlsb') return formats.xlsbValuesCopy(workbook, source);
      if (format === 'csv' || format === 'tsv') return { blob: formats.exportDelimited(workbook, format), name: `${name}.${format}` };
      if (format === 'ods' || format === 'ots') return formats.exportOds(workbook, source, { format, name, officeFormats: KovaOfficeFormats });
      throw new Error(`Export format must match source package: ${source?.format ?? 'xlsx'}`);
    },
    lastAudit: () => lastAudit,
    mimeOf: (format) => MIME[format] ?? (format === 'csv' ? 'text/csv' : format === 'tsv' ? 'text/tab-separated-values' : MIME.xlsx),
    dispose() {
      legacy?.then((c) => c.reset?.(), () => {});
    },
  };
}
