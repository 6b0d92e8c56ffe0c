// The fuzz worker: runs one target on the inputs the main thread sends, and reports the code
// blocks each input reached that no earlier input had (V8's precise block coverage, read through
// the inspector, restricted to the target's own scripts). One worker per run of the main loop;
// the main thread ends and replaces it after a timeout or when it dies.
import { Session } from 'node:inspector';
import { parentPort, workerData } from 'node:worker_threads';

const target = await import(workerData.target);
const seen = new Set(workerData.seen);
const session = new Session();
session.connect();
const post = (method, params = {}) =>
  new Promise((resolve, reject) => session.post(method, params, (err, res) => (err ? reject(err) : resolve(res))));
await post('Profiler.enable');
await post('Profiler.startPreciseCoverage', { callCount: true, detailed: true });

// Hit counts fold into buckets as libFuzzer's do, so a loop run more often is also news.
const bucket = (n) => (n < 4 ? n : n < 8 ? 4 : n < 16 ? 8 : n < 32 ? 16 : n < 128 ? 32 : 128);

async function fresh() {
  const { result } = await post('Profiler.takePreciseCoverage');
  const added = [];
  for (const script of result) {
    if (!script.url.includes(workerData.scripts)) continue;
    const file = script.url.slice(script.url.lastIndexOf('/') + 1);
    for (const fn of script.functions)
      for (const r of fn.ranges) {
        if (r.count === 0) continue;
        const key = `${file}:${r.startOffset}:${r.endOffset}:${bucket(r.count)}`;
        if (!seen.has(key)) {
          seen.add(key);
          added.push(key);
        }
      }
  }
  return added;
}

await target.setup?.();
await fresh(); // what setting up reached is nobody's news
parentPort.on('message', async ({ id, bytes }) => {
  let fault = null;
  try {
    await target.run(bytes);
  } catch (e) {
    fault = { name: e?.name, message: String(e?.message ?? e), stack: String(e?.stack ?? '') };
  }
  parentPort.postMessage({ id, fault, added: await fresh() });
});
parentPort.postMessage({ ready: true });
