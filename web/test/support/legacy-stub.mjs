// Stand-ins for the legacy converter's worker script, speaking its message protocol. What a
// `convert` does is chosen by the input's first byte (see STUB):
//   HANG never answer, FATAL the converter ends ({fatal}), CRASH the worker throws,
//   ERROR an error answer, DELAY answer after (second byte × 10) ms, anything else: echo.
// A bundle whose original begins with ERROR fails. The module's first byte chooses how `init`
// goes: HANG, DELAY (second byte × 10 ms), ERROR, anything else at once.
// Every answer carries `worker`, a name drawn when the worker starts.
export const STUB_WORKER = `
const worker = Math.random().toString(36).slice(2);
let ready = false;
onmessage = ({ data }) => {
  const { id, op } = data;
  if (op === 'init') {
    if (ready) return postMessage({ id, error: 'WASM already initialized' });
    const wait = data.wasm[0] === 5 ? data.wasm[1] * 10 : 0;
    if (data.wasm[0] === 1) return;
    setTimeout(() => {
      ready = data.wasm[0] !== 4;
      postMessage(ready ? { id, ready: true, worker } : { id, error: 'bad module' });
    }, wait);
    return;
  }
  if (!ready) return postMessage({ id, error: 'WASM is not ready' });
  if (op === 'bundle') {
    if (data.original[0] === 4) return postMessage({ id, error: 'no bundle' });
    const bytes = new Uint8Array(data.original.length + data.output.length);
    bytes.set(data.original);
    bytes.set(data.output, data.original.length);
    return postMessage({ id, bytes, worker, report: data.report }, [bytes.buffer]);
  }
  if (op !== 'convert') return postMessage({ id, error: 'Unknown operation' });
  const first = data.bytes[0];
  if (first === 1) return;
  if (first === 2) return postMessage({ fatal: 'converter ended' });
  if (first === 3) throw new Error('worker crashed');
  if (first === 4) return postMessage({ id, error: 'malformed or unsupported input', worker });
  const answer = () => postMessage({ id, bytes: data.bytes, report: { options: data.options }, worker }, [data.bytes.buffer]);
  if (first === 5) setTimeout(answer, data.bytes[1] * 10);
  else answer();
};
`;

export const STUB = Object.freeze({ HANG: 1, FATAL: 2, CRASH: 3, ERROR: 4, DELAY: 5 });

/** Input for the stub: a behaviour code and more bytes, or text to echo. */
export const bytesOf = (...parts) => {
  const out = [];
  for (const p of parts) out.push(...(typeof p === 'number' ? [p] : new TextEncoder().encode(p)));
  return new Uint8Array(out);
};
