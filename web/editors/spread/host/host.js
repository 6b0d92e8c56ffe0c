// The spreadsheet product inside its instance scope: translation runtime, the editor, the page
// interface KovaSpread (also Tolvan) and the adapter the handle factory wraps.
import { instanceI18n } from '../../../kit/i18n/runtime.js';
import { createSpreadWorker, initTimeout, mergeWorkbookPatch } from '../worker/index.js';
import { createEditor, VERSION } from '../page/editor.js';
import { CHART_LIMIT } from './tools.js';
import { makeAdapter } from './adapter.js';
import { makeFiles } from './files.js';
import { fitPlan } from '../page/capture.js';
import { parseRange } from '../page/refs.js';

export const KERNEL_ASSET = 'formula.wasm';
const WORKER_SCRIPT = 'worker/worker-main.js';

/** Template filling without a translation runtime (tests, detached mounts). */
/** win, doc: the instance's window and document (substitutes); scope: the instance scope. */
export function createSpreadHost({ win, doc, scope, storage }) {
  const options = scope.options ?? {};
  const spreadOptions = { ...(options.spread ?? {}) };
  if (spreadOptions.autofocus === undefined) spreadOptions.autofocus = false;
  // Recovery copies only when the host asks for them: embedded editors would otherwise leave
  // copies under the host's origin.
  try {
    storage?.setItem('kova-spread-autosave', options.autosave === true ? 'true' : 'false');
  } catch {
    // a refused store: recovery stays off
  }

  const i18n = instanceI18n(win, doc);

  let kernel = null;
  const workers = {
    start: () => createSpreadWorker({ scriptUrl: scope.asset(WORKER_SCRIPT) }),
    kernel: () => {
      kernel ??= scope.fetchAsset(KERNEL_ASSET).catch((err) => {
        kernel = null;
        throw err;
      });
      return kernel;
    },
    initTimeout,
    mergeWorkbookPatch,
  };
  // The loading kit is a page global: the instance's own window, else the page that hosts it.
  const pageWin = scope.host?.ownerDocument?.defaultView ?? null;
  const files = makeFiles({
    fetchAsset: (name) => scope.fetchAsset(name),
    loading: () => win.KovaDocumentLoading ?? pageWin?.KovaDocumentLoading ?? globalThis.KovaDocumentLoading ?? null,
  });

  function mount(root, opts = {}) {
    return createEditor({ win, doc, body: root, scope, i18n, files, workers, storage, options: opts });
  }
  function mountViewer(root, opts = {}) {
    return mount(root, { ...opts, viewer: true });
  }

  const api = Object.freeze({
    mount,
    mountViewer,
    version: VERSION,
    chartLimit: CHART_LIMIT,
    validateChartSpec(spec, workbook) {
      const problems = [];
      if (!spec || typeof spec !== 'object') return { ok: false, problems: ['chart must be an object'] };
      if (!['column', 'bar', 'line', 'area', 'pie'].includes(spec.type)) problems.push('type');
      if (typeof spec.title !== 'string' || spec.title.length < 1 || spec.title.length > 255) problems.push('title');
      const sheets = workbook?.sheets ?? [];
      if (spec.sourceSheet !== undefined && !sheets.some((s) => s.id === spec.sourceSheet || s.name === spec.sourceSheet)) problems.push('sourceSheet');
      return { ok: problems.length === 0, problems };
    },
    autoFitLayout(sheet, range, maxColumnWidthPx = 320) {
      const r = typeof range === 'string' ? parseRange(range.replace(/\$/g, '')) : range;
      if (!sheet || !r) return { columns: [], rows: [] };
      return fitPlan(doc, sheet, r, maxColumnWidthPx);
    },
    validateLayoutMerges(sheet, items = []) {
      const problems = [];
      const merges = (Array.isArray(items) ? items : [])
        .filter((i) => (i?.kind ?? i?.type ?? i?.operation) === 'merge')
        .map((i) => ({ text: String(i.range), r: parseRange(String(i.range ?? '').replace(/\$/g, '')) }));
      const existing = (sheet?.merges ?? []).map((m) => ({ text: m, r: parseRange(m) }));
      const overlap = (a, b) => a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
      merges.forEach((m, i) => {
        if (!m.r) return problems.push(`not an A1 range: ${m.text}`);
        for (const other of [...merges.slice(i + 1), ...existing]) if (other.r && overlap(m.r, other.r)) problems.push(`merges overlap: ${m.text} and ${other.text}`);
      });
      return { ok: problems.length === 0, problems };
    },
  });
  win.KovaSpread = api;
  win.Tolvan = api;

  let lastTitle = null;
  const hostTitle = spreadOptions.onTitleChange;
  const onTitleChange = (info) => {
    if (info.title !== lastTitle) {
      lastTitle = info.title;
      scope.emit('titlechange', { title: info.title, name: info.name, dirty: info.dirty });
    }
    scope.emit('change', { reason: 'edit', dirty: info.dirty });
    if (typeof hostTitle === 'function') hostTitle(info);
  };
  const editor = mount(doc.body, { ...spreadOptions, onTitleChange, viewer: spreadOptions.viewer ?? options.variant === 'viewer' });
  if (spreadOptions.autofocus) editor.ready.then(() => editor.focus(), () => {});
  return makeAdapter({ editor, win, viewer: !!spreadOptions.viewer });
}
