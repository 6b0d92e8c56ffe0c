// Fuzzing for the engines that run as JavaScript (or as WebAssembly behind JavaScript) under node:
//   node run.mjs --target hwp|pdf --seconds S --work DIR [--timeout-ms T] [--max-len N] [--seed N]
// A bounded random-mutation loop over a corpus that starts from the target's seed files: each round
// picks an input, mutates it (bit and byte changes, interesting integers, chunk deletion, copying
// and splicing with another input) and runs it in a worker. An input that reaches code blocks no
// earlier one reached joins the corpus (V8 block coverage of the target's scripts). A fault the
// target does not expect is a crash; an input that runs longer than the timeout is a timeout; a
// worker that dies (out of memory) is a crash. Each is saved in DIR/artifacts and the loop goes on.
// The last line printed is the summary bench/fuzz/run.sh reads.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Worker } from 'node:worker_threads';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
const name = args.target;
const seconds = Number(args.seconds ?? 60);
const work = path.resolve(args.work ?? `fuzz-${name}`);
const timeoutMs = Number(args['timeout-ms'] ?? 20000);
const maxLen = Number(args['max-len'] ?? 65536);
const targetUrl = pathToFileURL(path.join(here, `${name}-target.mjs`)).href;
const target = await import(targetUrl);

// A small seeded generator, so a run can be repeated (--seed).
let state = Number(args.seed ?? Date.now()) >>> 0 || 1;
const rand = (n) => {
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  return (state >>> 0) % n;
};

const corpusDir = path.join(work, 'corpus');
const artifacts = path.join(work, 'artifacts');
mkdirSync(corpusDir, { recursive: true });
mkdirSync(artifacts, { recursive: true });
const sha = (b) => createHash('sha1').update(b).digest('hex');
const corpus = [];
const known = new Set();
function keep(bytes, dir = corpusDir, prefix = '') {
  const h = sha(bytes);
  if (dir === corpusDir) {
    if (known.has(h)) return;
    known.add(h);
    corpus.push(bytes);
  }
  writeFileSync(path.join(dir, prefix + h), bytes);
}
const seeds = await target.seeds();
for (const f of readdirSync(corpusDir)) corpus.push(new Uint8Array(readFileSync(path.join(corpusDir, f)))), known.add(f);
for (const s of seeds) keep(s);

// ---- mutations ------------------------------------------------------------------------------
const INTERESTING = [0, 1, 0x7f, 0x80, 0xff, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000, 0xffffffff, 16, 64, 1024];
function mutate(input) {
  let b = Uint8Array.from(input);
  const rounds = 1 + rand(6);
  for (let k = 0; k < rounds; k++) {
    const at = b.length ? rand(b.length) : 0;
    switch (rand(9)) {
      case 0:
        if (b.length) b[at] ^= 1 << rand(8);
        break;
      case 1:
        if (b.length) b[at] = rand(256);
        break;
      case 2: {
        // an interesting integer, little-endian, 1, 2 or 4 bytes wide
        const width = [1, 2, 4][rand(3)];
        const v = INTERESTING[rand(INTERESTING.length)];
        for (let i = 0; i < width && at + i < b.length; i++) b[at + i] = (v >>> (8 * i)) & 0xff;
        break;
      }
      case 3: {
        // a small step up or down on a 16- or 32-bit little-endian field
        if (at + 4 > b.length) break;
        const view = new DataView(b.buffer, b.byteOffset + at, 4);
        const d = rand(35) - 17;
        if (rand(2)) view.setUint16(0, (view.getUint16(0, true) + d) & 0xffff, true);
        else view.setUint32(0, (view.getUint32(0, true) + d) >>> 0, true);
        break;
      }
      case 4: {
        const n = Math.min(b.length - at, 1 + rand(64));
        b = Uint8Array.from([...b.subarray(0, at), ...b.subarray(at + n)]);
        break;
      }
      case 5: {
        // copy a chunk of the input over another place of it
        const from = b.length ? rand(b.length) : 0;
        const n = Math.min(b.length - from, b.length - at, 1 + rand(64));
        b.copyWithin(at, from, from + n);
        break;
      }
      case 6: {
        const n = 1 + rand(32);
        const ins = Array.from({ length: n }, () => (rand(4) ? b[rand(b.length || 1)] ?? 0 : rand(256)));
        b = Uint8Array.from([...b.subarray(0, at), ...ins, ...b.subarray(at)]);
        break;
      }
      case 7: {
        // splice: the head of this input and the tail of another
        const other = corpus[rand(corpus.length)];
        const cut = rand(other.length + 1);
        b = Uint8Array.from([...b.subarray(0, at), ...other.subarray(cut)]);
        break;
      }
      default: {
        // overwrite with a chunk of another input
        const other = corpus[rand(corpus.length)];
        if (!other.length) break;
        const from = rand(other.length);
        const n = Math.min(other.length - from, b.length - at, 1 + rand(128));
        b.set(other.subarray(from, from + n), at);
      }
    }
  }
  return b.length > maxLen ? b.subarray(0, maxLen) : b;
}

// ---- the worker ------------------------------------------------------------------------------
const seen = new Set();
let worker = null;
let pending = null;
function start() {
  return new Promise((resolve, reject) => {
    pending = null;
    worker = new Worker(path.join(here, 'worker.mjs'), {
      workerData: { target: targetUrl, scripts: target.scripts, seen: [...seen] },
      resourceLimits: { maxOldGenerationSizeMb: 2048 },
      stdout: true,
      stderr: true,
    });
    worker.stdout.resume();
    worker.stderr.resume();
    worker.on('message', (m) => {
      if (m.ready) return resolve();
      if (pending && m.id === pending.id) pending.resolve(m);
    });
    worker.on('error', (e) => (pending ? pending.resolve({ died: String(e?.message ?? e) }) : reject(e)));
    worker.on('exit', (code) => pending?.resolve({ died: `worker exited with ${code}` }));
  });
}
let nextId = 0;
function execute(bytes) {
  return new Promise((resolve) => {
    const id = ++nextId;
    const timer = setTimeout(() => pending?.resolve({ timeout: true }), timeoutMs);
    pending = { id, resolve: (m) => (clearTimeout(timer), (pending = null), resolve(m)) };
    worker.postMessage({ id, bytes });
  });
}

await start();
const began = Date.now();
let execs = 0, crashes = 0, timeouts = 0;
const faults = new Map();
async function one(bytes, isSeed = false) {
  execs++;
  const r = await execute(bytes);
  if (r.timeout || r.died) {
    r.timeout ? timeouts++ : crashes++;
    keep(bytes, artifacts, r.timeout ? 'timeout-' : 'crash-');
    console.log(`${r.timeout ? 'TIMEOUT' : 'CRASH'} ${r.died ?? `over ${timeoutMs} ms`} (${bytes.length} bytes)`);
    await worker.terminate();
    await start();
    return;
  }
  if (r.fault) {
    crashes++;
    keep(bytes, artifacts, 'crash-');
    const key = r.fault.stack.split('\n').slice(0, 3).join(' | ');
    if (!faults.has(key)) console.log(`CRASH ${r.fault.name}: ${r.fault.message}\n${r.fault.stack}`);
    faults.set(key, (faults.get(key) ?? 0) + 1);
    return;
  }
  for (const k of r.added) seen.add(k);
  if (r.added.length && !isSeed) keep(bytes);
}
for (const s of [...corpus]) await one(s, true);
let lastReport = 0;
const blocks = () => new Set([...seen].map((k) => k.slice(0, k.lastIndexOf(':')))).size;
while (Date.now() - began < seconds * 1000) {
  await one(mutate(corpus[rand(corpus.length)]));
  if (Date.now() - lastReport > 10000) {
    lastReport = Date.now();
    const t = (Date.now() - began) / 1000;
    console.log(`#${execs} blocks: ${blocks()} corp: ${corpus.length} exec/s: ${Math.round(execs / t)} crashes: ${crashes} timeouts: ${timeouts}`);
  }
}
await worker.terminate();
const took = Math.round((Date.now() - began) / 1000);
const files = new Set([...seen].map((k) => k.split(':')[0])).size;
console.log(
  `${name} seconds=${took} execs=${execs} exec/s=${Math.round(execs / Math.max(1, took))} blocks=${blocks()} (${files} scripts) ` +
    `corpus=${corpus.length} crashes=${crashes} timeouts=${timeouts}`,
);
process.exitCode = crashes || timeouts ? 1 : 0;
