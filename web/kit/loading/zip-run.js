// The page side of the ZIP pre-check: one worker per call, made from the source text of
// zipWorker, answered on consent questions through the session, ended in every case.
import { policies } from './policies.js';
import { zipWorker } from './zip-worker.js';

export const WORKER_STOPPED = '문서 분석 작업이 중지되었습니다.';

export function zipWorkerSource() {
  return `(${zipWorker.toString()})();\n`;
}

function startWorker() {
  const url = URL.createObjectURL(new Blob([zipWorkerSource()], { type: 'text/javascript' }));
  try {
    return new Worker(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

const emptyResult = (damaged) => ({ parts: new Map(), records: [], counts: { cells: 0, blocks: 0, slides: 0 }, damaged });

/**
 * Runs the check for `session` over `bytes` (a copy goes to the worker). Resolves with
 * {parts: Map, records, counts}; a DOCX that fails the check resolves with the empty form and
 * `damaged`, every other failure rejects, and so does an unsafe or duplicate entry name in a DOCX.
 */
export async function runZipCheck(session, bytes, { retainParts = false } = {}) {
  await session.checkpoint('문서 구조를 확인하는 중…');
  const { kind } = session;
  const view = ArrayBuffer.isView(bytes) ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength) : new Uint8Array(bytes);
  const copy = view.slice();
  const worker = startWorker();
  let finish;
  const outcome = new Promise((resolve, reject) => {
    finish = { resolve, reject };
  });
  const stop = (err) => {
    worker.terminate();
    finish.reject(err);
  };
  const offCancel = session.onCancel(() => stop(session.signal.reason));
  worker.onmessage = (event) => {
    const data = event.data ?? {};
    if (data.ask) {
      const { id, metric, value } = data.ask;
      session.check(metric, value).then(
        () => worker.postMessage({ reply: { id, ok: true } }),
        (err) => stop(err),
      );
    } else if (typeof data.progress === 'string') {
      session.progress(data.progress);
    } else if (data.result) {
      finish.resolve({ ...data.result, parts: new Map(data.result.parts) });
    } else if (typeof data.error === 'string') {
      if (kind === 'docx' && !data.refuse) finish.resolve(emptyResult(data.error));
      else finish.reject(new Error(data.error));
    }
  };
  worker.onerror = (event) => {
    event.preventDefault?.();
    finish.reject(new Error(event.message || WORKER_STOPPED));
  };
  worker.onmessageerror = () => finish.reject(new Error(WORKER_STOPPED));
  try {
    worker.postMessage({ bytes: copy, limits: { ...policies[kind] }, kind, retainParts }, [copy.buffer]);
    return await outcome;
  } finally {
    offCancel();
    worker.terminate();
  }
}
