// Opens a DOCX in the Writer engine's worker as the page does (module compiled on the main thread,
// worker script from the build, the model parsed and its media indexed in the worker) and prints
// what it took.
//
// usage: node open.mjs BUILD_DIR FILE.docx [--baseline]
//   --baseline starts the engine but opens nothing (the process's own memory floor).
import { readFileSync } from 'node:fs';
import { Worker } from 'node:worker_threads';
import path from 'node:path';

const [build, file, flag] = process.argv.slice(2);
const wasmDir = path.join(build, 'engines/writer/wasm');
const started = performance.now();
const module = await WebAssembly.compile(readFileSync(path.join(wasmDir, 'engine.wasm')));
const shim = "const { parentPort } = require('node:worker_threads');" +
  'globalThis.self = globalThis; globalThis.postMessage = (m, t) => parentPort.postMessage(m, t);' +
  "parentPort.on('message', (data) => globalThis.onmessage && globalThis.onmessage({ data }));\n";
const worker = new Worker(shim + readFileSync(path.join(wasmDir, 'engine-worker.js'), 'utf8'), { eval: true });
const replies = new Map();
let ready;
const readyPromise = new Promise((resolve, reject) => { ready = { resolve, reject }; });
worker.on('message', (m) => {
  if (m.type === 'ready') ready.resolve(m.version);
  else if (m.type === 'fatal') ready.reject(new Error(m.error));
  else replies.get(m.id)?.(m);
});
worker.postMessage({ type: 'initialize-embedded-engine', bytes: module });
await readyPromise;
const engineReady = performance.now();
let result = { blocks: 0 };
if (flag !== '--baseline') {
  const bytes = readFileSync(file);
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const reply = await new Promise((resolve) => {
    replies.set(1, resolve);
    worker.postMessage({ id: 1, action: 'open', payload: buffer }, [buffer]);
  });
  if (!reply.ok) throw new Error(reply.error);
  result = { blocks: reply.model.blocks.length };
}
const done = performance.now();
await worker.terminate();
console.log(JSON.stringify({
  ...result,
  startMs: Math.round(engineReady - started),
  openMs: Math.round(done - engineReady),
  maxRssMiB: Math.round(process.resourceUsage().maxRSS / 1024),
}));
