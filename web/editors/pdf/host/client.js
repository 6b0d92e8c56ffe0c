// The page side of the PDF worker protocol: numbered requests, time-outs and worker failures.

export const REQUEST_TIMEOUT_MS = 180_000;
export const TIMEOUT = 'PDF 처리 시간이 초과되었습니다.';
export const STOPPED = 'PDF 엔진이 중지되었습니다.';
export const ABORTED = '작업이 취소되었습니다.';

const failure = (message, code) => Object.assign(new Error(message), code === undefined ? {} : { code });

/**
 * worker: a Worker (or anything with postMessage, terminate and onmessage/onerror);
 * onProgress(text): status texts; timers: {setTimeout, clearTimeout}.
 */
export function createClient(worker, { onProgress = () => {}, timeoutMs = REQUEST_TIMEOUT_MS, timers = globalThis } = {}) {
  const pending = new Map();
  let next = 0;
  let dead = null;

  function settle(id, fn) {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    timers.clearTimeout(p.timer);
    fn(p);
  }
  function failAll(message) {
    for (const id of [...pending.keys()]) settle(id, (p) => p.reject(failure(message)));
  }

  worker.onmessage = (event) => {
    const msg = event.data ?? {};
    if (typeof msg.progress === 'string') {
      onProgress(msg.progress);
      return;
    }
    if (typeof msg.fatal === 'string') {
      dead = msg.fatal;
      failAll(msg.fatal);
      return;
    }
    if (msg.error) {
      settle(msg.id, (p) => {
        const err = failure(msg.error.message || STOPPED, msg.error.code);
        if (msg.bytes) err.bytes = msg.bytes;
        p.reject(err);
      });
    } else {
      settle(msg.id, (p) => p.resolve(msg.result));
    }
  };
  worker.onerror = (event) => {
    event?.preventDefault?.();
    dead = event?.message || STOPPED;
    failAll(dead);
  };

  return {
    /** transfer: buffers to move to the worker. */
    request(method, args = {}, transfer = []) {
      if (dead) return Promise.reject(failure(dead));
      const id = ++next;
      return new Promise((resolve, reject) => {
        const timer = timers.setTimeout(() => settle(id, (p) => p.reject(failure(TIMEOUT))), timeoutMs);
        pending.set(id, { resolve, reject, timer });
        try {
          worker.postMessage({ id, method, args }, transfer);
        } catch (err) {
          settle(id, (p) => p.reject(err));
        }
      });
    },
    get pending() {
      return pending.size;
    },
    destroy(message = ABORTED) {
      dead = message;
      try {
        worker.terminate();
      } catch {
        // already gone
      }
      failAll(message);
    },
  };
}
