// A Web Worker for Node tests: `new WebWorker(blobUrl)` runs the blob's script in a real
// worker_threads thread whose global scope looks like a dedicated worker's (self, postMessage,
// onmessage), plus `inflateRaw` over zlib, the small inflate interface the ZIP check accepts
// from its host.
import { resolveObjectURL } from 'node:buffer';
import { Worker } from 'node:worker_threads';

const PRELUDE = `
const { parentPort } = require('node:worker_threads');
const zlib = require('node:zlib');
globalThis.self = globalThis;
globalThis.postMessage = (message, transfer) => parentPort.postMessage(message, transfer);
let handler = null;
Object.defineProperty(globalThis, 'onmessage', { get: () => handler, set: (fn) => { handler = fn; } });
parentPort.on('message', (data) => handler && handler({ data }));
globalThis.inflateRaw = async (packed, limit) => {
  try {
    const out = zlib.inflateRawSync(packed, { maxOutputLength: Math.max(1, limit) });
    return new Uint8Array(out.buffer, out.byteOffset, out.length);
  } catch (err) {
    if (err.code === 'ERR_BUFFER_TOO_LARGE') return null;
    throw err;
  }
};
`;

/** Threads still running, so that a test can end them all. */
const live = new Set();

export class WebWorker {
  #thread = null;
  #queue = [];
  #ended = false;

  constructor(url) {
    const blob = resolveObjectURL(String(url));
    if (!blob) throw new Error(`not a live blob URL: ${url}`);
    this.onmessage = null;
    this.onerror = null;
    this.onmessageerror = null;
    blob.text().then((text) => {
      if (this.#ended) return;
      const thread = new Worker(PRELUDE + text, { eval: true });
      live.add(thread);
      thread.on('message', (data) => this.onmessage?.({ data }));
      thread.on('error', (err) => this.onerror?.({ message: err.message, preventDefault() {} }));
      thread.on('exit', () => live.delete(thread));
      this.#thread = thread;
      for (const [message, transfer] of this.#queue) thread.postMessage(message, transfer);
      this.#queue = [];
    });
  }

  postMessage(message, transfer = []) {
    if (this.#ended) return;
    if (this.#thread) this.#thread.postMessage(message, transfer);
    else this.#queue.push([message, transfer]);
  }

  terminate() {
    this.#ended = true;
    this.#queue = [];
    this.#thread?.terminate();
  }
}

/** Makes `Worker` the stand-in for the duration of a test file; returns the undo. */
export function installWebWorker() {
  const before = globalThis.Worker;
  globalThis.Worker = WebWorker;
  return async () => {
    globalThis.Worker = before;
    await Promise.all([...live].map((t) => t.terminate()));
  };
}

/** How many worker threads are running now. */
export const liveWorkers = () => live.size;
