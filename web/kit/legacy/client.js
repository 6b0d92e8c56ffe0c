// KovaLegacyClient: the page-side owner of one legacy-converter worker. Bounded admission, one
// job at a time, time-outs that kill the worker, and an epoch counter so that nothing of a
// killed worker (answers, timers, a failed start) reaches its successor.

const MiB = 1_048_576;
export const MAX_INPUT = 64 * MiB;
export const MAX_BUNDLE_OUTPUT = 160 * MiB;
const MAX_TIMER = 2_147_483_647;

export const TIMED_OUT = '처리 시간을 초과했습니다. 작업이 중단되었습니다.';
const STOPPED = '사용자가 작업을 중단했습니다.';
const TOO_LARGE = '파일은 64 MiB 이하여야 합니다.';
const BUNDLE_TOO_LARGE = '복구 파일 크기 한도를 초과했습니다.';
const BUSY = '대기 작업의 개수 또는 메모리 한도를 초과했습니다.';

const stopped = () => new DOMException(STOPPED, 'AbortError');

function positive(name, value, fallback, max = Number.MAX_SAFE_INTEGER) {
  const v = value === undefined ? fallback : value;
  if (!Number.isSafeInteger(v) || v <= 0) throw new RangeError(`${name} must be a positive safe integer`);
  if (v > max) throw new RangeError(`${name} must be at most ${max}`);
  return v;
}

export class KovaLegacyClient {
  #source;
  #wasm;
  #jobs = new Set(); // rejecters of admitted, unfinished jobs of this epoch
  #nextId = 0;

  constructor({ workerSource, wasmBytes, timeoutMs, maxQueuedBytes, maxQueuedJobs } = {}) {
    if (typeof workerSource !== 'string' || workerSource === '') throw new TypeError('workerSource must be a non-empty string');
    if (!(wasmBytes instanceof Uint8Array)) throw new TypeError('wasmBytes must be Uint8Array');
    this.#source = workerSource;
    this.#wasm = wasmBytes.slice();
    this.timeoutMs = positive('timeoutMs', timeoutMs, 60_000, MAX_TIMER);
    this.maxQueuedBytes = positive('maxQueuedBytes', maxQueuedBytes, 256 * MiB);
    this.maxQueuedJobs = positive('maxQueuedJobs', maxQueuedJobs, 32);
    this.worker = null;
    this.ready = null;
    this.pending = new Map();
    this.generation = 0;
    this.chain = Promise.resolve();
    this.budget = { bytes: 0, jobs: 0 };
  }

  init() {
    if (this.ready) return this.ready;
    const epoch = this.generation;
    const start = this.#start(epoch);
    this.ready = start;
    // A start that fails in a cancelled epoch must not kill the worker of a newer one.
    start.catch((err) => {
      if (this.generation === epoch) this.reset(err);
    });
    return start;
  }

  async #start(epoch) {
    const url = URL.createObjectURL(new Blob([this.#source], { type: 'text/javascript' }));
    let worker;
    try {
      worker = new Worker(url);
    } finally {
      URL.revokeObjectURL(url);
    }
    this.worker = worker;
    worker.onmessage = (event) => {
      if (this.generation !== epoch) return;
      const data = event.data;
      if (data && typeof data === 'object' && 'fatal' in data) {
        this.reset(new Error(String(data.fatal)));
        return;
      }
      const entry = this.pending.get(data?.id);
      if (!entry) return;
      this.pending.delete(data.id);
      clearTimeout(entry.timer);
      entry.resolve(data);
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      if (this.generation === epoch) this.reset(new Error(event.message || 'WASM worker failed'));
    };
    const wasm = this.#wasm.slice();
    let answer;
    try {
      answer = await this.#request({ op: 'init', wasm }, [wasm.buffer]);
    } catch (err) {
      if (this.generation !== epoch) throw stopped();
      throw err;
    }
    if (this.generation !== epoch) throw stopped();
    if (!answer?.ready) throw new Error(answer?.error ? String(answer.error) : 'WASM initialization failed');
  }

  #request(message, transfer = []) {
    const worker = this.worker;
    if (!worker) return Promise.reject(stopped());
    const epoch = this.generation;
    const id = ++this.#nextId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        if (this.generation === epoch) this.reset(new Error(TIMED_OUT));
      }, this.timeoutMs);
      this.pending.set(id, { resolve, reject, timer });
      try {
        worker.postMessage({ ...message, id }, transfer);
      } catch (err) {
        clearTimeout(timer);
        this.pending.delete(id);
        reject(err);
      }
    });
  }

  /** Admits a job of `size` bytes; `inputs` copies the caller's arrays now, `send` runs in turn. */
  #admit(size, inputs, send) {
    if (this.budget.jobs >= this.maxQueuedJobs || size > this.maxQueuedBytes - this.budget.bytes) {
      return Promise.reject(new RangeError(BUSY));
    }
    const epoch = this.generation;
    const budget = this.budget;
    budget.bytes += size;
    budget.jobs += 1;
    let released = false;
    const release = () => {
      if (released) return;
      released = true;
      if (this.budget === budget) {
        budget.bytes -= size;
        budget.jobs -= 1;
      }
    };
    let copies;
    try {
      copies = inputs();
    } catch (err) {
      release();
      return Promise.reject(err);
    }
    return new Promise((resolve, reject) => {
      const job = { reject };
      this.#jobs.add(job);
      const settle = (fn) => (value) => {
        this.#jobs.delete(job);
        release();
        fn(value);
      };
      const run = async () => {
        if (this.generation !== epoch) throw stopped();
        await this.init();
        if (this.generation !== epoch) throw stopped();
        return send(copies);
      };
      const turn = this.chain.then(run);
      this.chain = turn.catch(() => {});
      turn.then(settle(resolve), settle(reject));
    });
  }

  convert(bytes, options = {}) {
    if (!(bytes instanceof Uint8Array)) return Promise.reject(new TypeError('input must be Uint8Array'));
    if (bytes.length > MAX_INPUT) return Promise.reject(new RangeError(TOO_LARGE));
    const opts = {
      mode: options?.mode === undefined ? 'strict' : String(options.mode),
      filename: options?.filename === undefined ? 'input' : String(options.filename),
    };
    return this.#admit(
      bytes.length,
      () => bytes.slice(),
      (copy) => this.#request({ op: 'convert', bytes: copy, options: opts }, [copy.buffer]),
    );
  }

  recoveryBundle(original, output, report) {
    if (!(original instanceof Uint8Array) || !(output instanceof Uint8Array)) {
      return Promise.reject(new TypeError('original/output must be Uint8Array'));
    }
    if (original.length > MAX_INPUT || output.length > MAX_BUNDLE_OUTPUT) return Promise.reject(new RangeError(BUNDLE_TOO_LARGE));
    let reportCopy;
    try {
      reportCopy = report === undefined ? null : JSON.parse(JSON.stringify(report));
    } catch (err) {
      return Promise.reject(err);
    }
    return this.#admit(
      original.length + output.length,
      () => ({ original: original.slice(), output: output.slice() }),
      async (c) => {
        const answer = await this.#request({ op: 'bundle', original: c.original, output: c.output, report: reportCopy }, [
          c.original.buffer,
          c.output.buffer,
        ]);
        if (answer?.error || !(answer?.bytes instanceof Uint8Array)) throw new Error(String(answer?.error ?? 'bundle failed'));
        return answer.bytes;
      },
    );
  }

  reset(error = stopped()) {
    this.generation += 1;
    const worker = this.worker;
    this.worker = null;
    try {
      worker?.terminate();
    } catch {
      // already gone
    }
    this.ready = null;
    this.chain = Promise.resolve();
    this.budget = { bytes: 0, jobs: 0 };
    const pending = [...this.pending.values()];
    this.pending.clear();
    for (const entry of pending) {
      clearTimeout(entry.timer);
      entry.reject(error);
    }
    const jobs = [...this.#jobs];
    this.#jobs.clear();
    for (const job of jobs) job.reject(error);
  }
}
