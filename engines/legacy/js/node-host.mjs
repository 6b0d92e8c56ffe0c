// Runs the converter's worker script in a Node worker thread that looks like a
// browser's dedicated worker (self, postMessage, onmessage, location), so tests
// and the benchmark drive exactly the script the pages load.
import { Worker } from 'node:worker_threads';

const SHIM = `
const { parentPort, workerData } = require('node:worker_threads');
const vm = require('node:vm');
const fs = require('node:fs');
globalThis.self = globalThis;
globalThis.location = { href: 'file:///worker.bundle.js' };
globalThis.importScripts = () => {};
globalThis.postMessage = (message, transfer) => parentPort.postMessage(message, transfer || []);
parentPort.on('message', (data) => self.onmessage({ data }));
if (workerData.prelude) vm.runInThisContext(workerData.prelude, { filename: 'prelude.js' });
for (const file of workerData.scripts) vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
`;

// scripts: files run in order in the worker's global scope; prelude: source run before them.
export function startWorker(scripts, prelude = '') {
  const worker = new Worker(SHIM, { eval: true, workerData: { scripts, prelude } });
  const waiting = new Map();
  const unsolicited = [];
  const listeners = [];
  worker.on('message', (msg) => {
    if (msg && msg.id !== undefined && waiting.has(msg.id)) {
      const resolve = waiting.get(msg.id);
      waiting.delete(msg.id);
      resolve(msg);
      return;
    }
    unsolicited.push(msg);
    for (const l of listeners.splice(0)) l(msg);
  });
  let nextId = 1;
  return {
    // Sends {op, ...} with a fresh id and resolves with the answer to that id.
    request(message, transfer = []) {
      const id = nextId++;
      return new Promise((resolve) => {
        waiting.set(id, resolve);
        worker.postMessage({ ...message, id }, transfer);
      });
    },
    // Messages without a pending id ({fatal}, stray answers), in arrival order.
    unsolicited,
    nextUnsolicited() {
      if (unsolicited.length) return Promise.resolve(unsolicited.shift());
      return new Promise((resolve) => listeners.push(() => resolve(unsolicited.shift())));
    },
    terminate: () => worker.terminate(),
  };
}
