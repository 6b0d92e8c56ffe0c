// Page side of the spreadsheet's document worker: starts one dedicated worker per open workbook,
// talks to it by request id, and merges the patches it answers with into the page's mirror.
//
// ─── Messages (page → worker) ───────────────────────────────────────────────────────────────
// Every request is {id, type, ...data}; ids count from 1 per bridge. The worker answers in arrival
// order with {id, ok: true, result} or {id, ok: false, error, code?, data?}.
//
//   init        {wasm (base64 text | bytes), workbook, viewer, cellLimit, sheetLimit} → FullState
//   command     {ops: Op[1..10000], baseRevision, label?, view?, join?}     → Patch | FullState
//   undo, redo  {}                                                           → Patch | FullState (+ focus)
//   snapshot    {}                                                           → FullState
//   outline     {}               → workbook without cells + {revision, canUndo, canRedo, stateId, stats}
//   readRange   {sheet, bounds?: [r0, c0, r1, c1], limit?}  → {revision, sheet, cells, count}
//   capture     {sheet, range, formats?, values?}          → {id: "clip_<n>", height, width}
//   validation  {sheet, cell}                              → rule list (list rules with `items`)
//   find        {spec: {query, sheet?, matchCase?, whole?, formulas?}} → [{sheet, cell, text}]
//   limits      {cellLimit, sheetLimit}                    → {cellLimit, sheetLimit} (only raises)
//   document    {}                                         → the worker's workbook as stored
//   recoverySave {time, original, displayName}             → {saved: true, revision}
//
// `sheet` in requests and operations is a sheet id (or, failing that, a sheet name).
//
// ─── Operations (Op) ────────────────────────────────────────────────────────────────────────
//   {type: 'set', sheet, cell: 'B3', input}            input: text (parsed like typing), number, boolean, null
//   {type: 'richText', sheet, cell, runs: [{text, bold?, italic?, color?, ...}]}
//   {type: 'format', sheet, range: 'A1:C4', style: {bold, italic, strike, underline, fill, color, wrap,
//        fontSize, fontName, align, valign, fmt, excelFormat}}
//   {type: 'merge' | 'unmerge', sheet, range}
//   {type: 'addSheet', name}
//   {type: 'sheet.structure', sheet, axis: 'row'|'column', index (1-based), count, mode: 'insert'|'delete'}
//   {type: 'sheet.manage', sheet, action: 'rename'|'move'|'copy'|'delete', name?, to? (0-based position)}
//   {type: 'sheet.resize', sheet, axis: 'row'|'column', index | indexes: [..], size (px)}
//   {type: 'sheet.visibility', sheet, state: 'visible'|'hidden'|'veryHidden'}
//   {type: 'sheet.view', sheet, freeze?: {rows, cols}, gridLines?, zoom?}
//   {type: 'range.fill', sheet, source: 'A1:A2', target: 'A1:A10', mode?: 'copy' | 'series'}
//   {type: 'range.paste', sheet, clipId, target: 'D1', mode?: 'all'|'values'|'formats', transpose?, cut?}
//   {type: 'range.clearFormats', sheet, range}
//   {type: 'range.sort', sheet, range, column (letter or 1-based index), descending?, header?}
//   {type: 'range.replace', sheet, spec: {query, replacement, matchCase?, whole?, formulas?, range?}}
//        → operationResult {replaced}
//   {type: 'filter.set', sheet, spec: {range, column, values}}, {type: 'filter.clear' | 'filter.remove', sheet}
//   {type: 'hyperlink.set', sheet, cell, target}, {type: 'hyperlink.remove', sheet, cell}
//   {type: 'comment.set' | 'comment.edit', sheet, cell, text, author?}, {type: 'comment.remove' | 'comment.delete', sheet, cell}
//   {type: 'conditionalFormat.add', sheet, ranges, rule}, {type: 'conditionalFormat.remove', sheet, ids},
//   {type: 'conditionalFormat.clear', sheet}          (add → operationResult {id})
//   {type: 'image.create', sheet, image: {mime, base64, title, anchor}}, {type: 'image.move', sheet, id, anchor},
//   {type: 'image.delete', sheet, id}
//   {type: 'chart.create', sheet, chart: {type, title, range, sourceSheet? | seriesRefs, anchor}},
//   {type: 'chart.update', sheet, id, chart}, {type: 'chart.delete', sheet, id}   (→ operationResult the chart)
//   {type: 'sheet.printLayout', sheet, layout: {range, titleRows, paper, orientation, marginsMm, fitToWidth,
//        fitToHeight, horizontalCentered} | null}
//   {type: 'sheet.compose', sheet, cells: [set…], items: [layout ops…], name?, printLayout?}
//   addSheet and sheet.manage copy → operationResult {sheet, name}; range.paste → {range}
// Links accept http(s), mailto and tel addresses and "#Sheet!A1" places only.
// Families this worker does not carry out (pivots, table creation, …) fail with
// "지원하지 않는 작업입니다: <type>" and change nothing.
//
// ─── Cells ──────────────────────────────────────────────────────────────────────────────────
// Stored cell: {v, f?, error?, style members…, richText?, preserved?, cached?, cachedError?}.
// Cells in answers also carry `calc` {k, v, display, saved?, spillRange?}, and spilled cells
// `spillParent` ("A1"). Kinds: 0 empty, 1 number, 2 text, 3 logical, 4 array, 10.. errors.
//
// ─── FullState ──────────────────────────────────────────────────────────────────────────────
// The workbook {name, sheets, activeSheet, date1904, readOnly, imported, forcedEdit, warnings,
// formulaIssues, cellLimit, …} with every cell's `calc`, plus
// {revision, canUndo, canRedo, stateId, stats: {cells, formulaCount, cachedFormulaCount, errors,
//  calcMs, calculationMode, wasm: true, abi}}.
//
// ─── Patch ──────────────────────────────────────────────────────────────────────────────────
// {patch: true, revision, canUndo, canRedo, stateId,
//  sheets: [{id, cells: {ref: cell | null}, shift?: [{axis, index, count, mode}], meta?,
//            merges?, tables?, autoFilter?, filterState?, pivots?}],
//  added?: Sheet[], removed?: id[], order?: id[], bookMeta?, stats, operationResult?, focus?}
// Apply it with `mergeWorkbookPatch(mirror, answer)`.

import { packMessage, unpackMessage } from './transfer.js';

export const DEFAULT_TIMEOUT = 180000;
export const MSG_TIMEOUT = '작업 제한 시간을 초과했습니다. 파일을 저장한 뒤 새로 열어주세요.';
export const MSG_WORKER_FAILED = 'Worker 실행 실패';
export const MSG_CLOSED = '편집기가 종료되었습니다.';

/**
 * The worker script's URL: the bundled worker entry beside the product's code. `base` is the
 * product folder's URL (ending in "/").
 */
export function workerScriptUrl(base) {
  return new URL('worker/worker-main.js', base).href;
}

/**
 * Starts a dedicated worker from a blob URL whose script loads the bundled worker entry at
 * `scriptUrl` (an absolute URL). The blob URL is revoked once the worker has started: at its first
 * answer or failure (some engines fetch a module worker's script only after construction), and
 * after a minute at the latest. `WorkerImpl` lets tests substitute the constructor.
 */
export function startWorker(scriptUrl, { WorkerImpl = globalThis.Worker } = {}) {
  const text = `import ${JSON.stringify(String(scriptUrl))};\n`;
  const url = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
  let worker;
  try {
    worker = new WorkerImpl(url, { type: 'module', name: 'kova-spread-document' });
  } catch (err) {
    URL.revokeObjectURL(url);
    throw err;
  }
  let revoked = false;
  const revoke = () => {
    if (revoked) return;
    revoked = true;
    clearTimeout(timer);
    URL.revokeObjectURL(url);
  };
  const timer = setTimeout(revoke, 60000);
  worker.addEventListener('message', revoke, { once: true });
  worker.addEventListener('error', revoke, { once: true });
  return worker;
}

function failure(answer) {
  const e = new Error(typeof answer.error === 'string' ? answer.error : String(answer.error ?? MSG_WORKER_FAILED));
  if (typeof answer.code === 'string') e.code = answer.code;
  if (answer.data && typeof answer.data === 'object') e.data = answer.data;
  return e;
}

/**
 * The bridge over one worker: {rpc(type, data?, timeout?) → Promise<result>, close(), worker}.
 * `worker` is anything with postMessage / addEventListener('message'|'error') / terminate.
 */
export function makeBridge(worker) {
  let nextId = 1;
  let closed = false;
  const pending = new Map();
  const rejectAll = (message) => {
    const list = [...pending.values()];
    pending.clear();
    for (const p of list) {
      clearTimeout(p.timer);
      p.reject(new Error(message));
    }
  };
  worker.addEventListener('message', (event) => {
    const answer = event.data;
    if (!answer || typeof answer !== 'object') return;
    unpackMessage(answer);
    const p = pending.get(answer.id);
    if (!p) return; // forgotten after its time-out
    pending.delete(answer.id);
    clearTimeout(p.timer);
    if (answer.ok) p.resolve(answer.result);
    else p.reject(failure(answer));
  });
  worker.addEventListener('error', (event) => {
    event?.preventDefault?.();
    rejectAll(event?.message || MSG_WORKER_FAILED);
  });
  return {
    worker,
    /** Posts {id, type, ...data}; resolves with the answer's result. */
    rpc(type, data = {}, timeout = DEFAULT_TIMEOUT) {
      if (closed) return Promise.reject(new Error(MSG_CLOSED));
      const id = nextId++;
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          if (!pending.delete(id)) return;
          reject(new Error(MSG_TIMEOUT));
        }, timeout);
        pending.set(id, { resolve, reject, timer });
        try {
          worker.postMessage(packMessage({ ...data, id, type }));
        } catch (err) {
          pending.delete(id);
          clearTimeout(timer);
          reject(err);
        }
      });
    },
    close() {
      if (closed) return;
      closed = true;
      rejectAll(MSG_CLOSED);
      worker.terminate();
    },
  };
}

/**
 * One document worker for one workbook: starts it and returns its bridge.
 * options: {scriptUrl} (absolute URL of worker/worker-main.js) or {base} (product folder URL).
 */
export function createSpreadWorker({ scriptUrl, base, WorkerImpl } = {}) {
  const url = scriptUrl ?? workerScriptUrl(base);
  return makeBridge(startWorker(url, { WorkerImpl }));
}

/** The `init` time-out: at least the default, 0.3 ms per stored cell beyond that. */
export function initTimeout(cellCount) {
  return Math.max(DEFAULT_TIMEOUT, Math.ceil((cellCount || 0) * 0.3));
}

export { mergeWorkbookPatch, shiftCells } from './patch.js';
