// Converts one XLS to XLSX with the WebAssembly converter, through its worker
// script exactly as a page runs it (start-up included).
// Usage: node convert_wasm.mjs WORKER_BUNDLE CORE_WASM IN.xls OUT.xlsx
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';
import { startWorker } from '../../engines/legacy/js/node-host.mjs';

const [bundle, wasmPath, input, output] = process.argv.slice(2);
const worker = startWorker([bundle]);
try {
  const wasm = new Uint8Array(readFileSync(wasmPath));
  const ready = await worker.request({ op: 'init', wasm }, [wasm.buffer]);
  if (!ready.ready) throw new Error(ready.error);
  const bytes = new Uint8Array(readFileSync(input));
  const r = await worker.request({ op: 'convert', bytes, options: { mode: 'best-effort', filename: basename(input) } },
    [bytes.buffer]);
  if (!r.bytes) throw new Error(r.error);
  writeFileSync(output, r.bytes);
} finally {
  await worker.terminate();
}
