// The worker script with the WebAssembly converter, driven as a page drives it:
// the message protocol, its edge cases, and output equal to the native build's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createHash } from 'node:crypto';
import { inflateRawSync } from 'node:zlib';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startWorker } from '../js/node-host.mjs';

const BUNDLE = process.env.KOVA_LEGACY_WORKER;
const WASM = process.env.KOVA_LEGACY_WASM;
const SAMPLES = process.env.KOVA_LEGACY_SAMPLES;
const DISPATCHER = join(dirname(fileURLToPath(import.meta.url)), '..', 'js', 'dispatcher.js');

const sample = (name) => new Uint8Array(readFileSync(join(SAMPLES, name)));
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const wasmBytes = () => new Uint8Array(readFileSync(WASM));

async function readyWorker() {
  const w = startWorker([BUNDLE]);
  const bytes = wasmBytes();
  const answer = await w.request({ op: 'init', wasm: bytes }, [bytes.buffer]);
  assert.deepEqual(answer, { id: answer.id, ready: true });
  return w;
}

// Entry names and contents of a ZIP, read from its central directory.
function unzip(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = bytes.length - 22;
  while (end >= 0 && view.getUint32(end, true) !== 0x06054b50) end--;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const out = new Map();
  for (let i = 0; i < count; i++) {
    const method = view.getUint16(at + 10, true);
    const size = view.getUint32(at + 20, true);
    const nameLen = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLen));
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    const data = bytes.subarray(start, start + size);
    out.set(name, method === 8 ? new Uint8Array(inflateRawSync(data)) : data);
    at += 46 + nameLen + extra;
  }
  return out;
}

test('operations before init, a second init, unknown operations', async () => {
  const w = startWorker([BUNDLE]);
  try {
    const xls = sample('simple.xls');
    assert.deepEqual(await w.request({ op: 'convert', bytes: xls, options: { mode: 'strict' } }),
      { id: 1, error: 'WASM is not ready' });
    assert.equal((await w.request({ op: 'frobnicate' })).error, 'WASM is not ready');
    const bytes = wasmBytes();
    assert.equal((await w.request({ op: 'init', wasm: bytes }, [bytes.buffer])).ready, true);
    const again = wasmBytes();
    assert.equal((await w.request({ op: 'init', wasm: again }, [again.buffer])).error, 'WASM already initialized');
    assert.equal((await w.request({ op: 'frobnicate' })).error, 'Unknown operation');
    // Still usable afterwards.
    const r = await w.request({ op: 'convert', bytes: xls, options: { mode: 'strict', filename: 'simple.xls' } });
    assert.equal(r.error, undefined);
    assert.ok(r.bytes instanceof Uint8Array && r.bytes.length > 0);
  } finally {
    await w.terminate();
  }
});

test('conversion results, reports and refusals', async (t) => {
  const w = await readyWorker();
  t.after(() => w.terminate());

  await t.test('XLS to XLSX with a report', async () => {
    const xls = sample('simple.xls');
    const expected = sha256(xls);
    const r = await w.request({ op: 'convert', bytes: xls, options: { mode: 'strict', filename: 'simple.xls' } }, [xls.buffer]);
    assert.equal(r.error, undefined);
    assert.deepEqual([...r.bytes.subarray(0, 4)], [0x50, 0x4b, 0x03, 0x04]);
    assert.equal(typeof r.report, 'object');
    assert.equal(r.report.inputSHA256, expected);
    assert.equal(r.report.outputSHA256, sha256(r.bytes));
    assert.equal(r.report.status, 'converted');
    assert.equal(r.report.runtime, 'kova-legacy/1 wasm32');
    assert.equal(r.report.inputName, 'simple.xls');
    assert.ok(unzip(r.bytes).has('xl/workbook.xml'));
  });

  await t.test('absent options mean strict mode and the name "input"', async () => {
    const r = await w.request({ op: 'convert', bytes: sample('simple.xls') });
    assert.equal(r.report.mode, 'strict');
    assert.equal(r.report.inputName, 'input');
    assert.ok(r.bytes.length > 0);
  });

  await t.test('encrypted input: error, no bytes', async () => {
    for (const [name, text] of [
      ['encrypted.xls', 'encrypted XLS FILEPASS is unsupported'],
      ['encrypted.doc', 'encrypted/obfuscated DOC is unsupported'],
      ['encrypted-package.bin', 'encrypted package is not supported; no password bypass is attempted'],
    ]) {
      const input = sample(name);
      const r = await w.request({ op: 'convert', bytes: input, options: { mode: 'best-effort' } });
      assert.equal(r.error, text, name);
      assert.equal(r.bytes, undefined, name);
      assert.equal(r.report.inputSHA256, sha256(input), name);
    }
  });

  await t.test('strict mode with risks is blocked with its issues', async () => {
    const r = await w.request({ op: 'convert', bytes: sample('risky.xls'), options: { mode: 'strict' } });
    assert.equal(r.error, 'strict mode blocked conversion: fidelity risks are listed in report');
    assert.equal(r.bytes, undefined);
    assert.equal(r.report.status, 'blocked');
    assert.deepEqual(r.report.issues.map((i) => i.code).sort(), ['XLS_CF_NOT_MAPPED', 'XLS_VALIDATION_UNSUPPORTED']);
    const ok = await w.request({ op: 'convert', bytes: sample('risky.xls'), options: { mode: 'best-effort' } });
    assert.equal(ok.report.status, 'converted-with-issues');
    assert.ok(ok.bytes.length > 0);
  });

  await t.test('bad options and bad input are errors on the same id', async () => {
    const r = await w.request({ op: 'convert', bytes: sample('simple.xls'), options: { mode: 'fast' } });
    assert.equal(r.error, 'mode must be strict or best-effort');
    const junk = await w.request({ op: 'convert', bytes: new TextEncoder().encode('hello'), options: {} });
    assert.match(junk.error, /^malformed or unsupported input: /);
    const notBytes = await w.request({ op: 'convert', bytes: 12, options: {} });
    assert.equal(typeof notBytes.error, 'string');
  });

  await t.test('recovery bundle', async () => {
    const xls = sample('simple.xls');
    const conv = await w.request({ op: 'convert', bytes: xls.slice(), options: { mode: 'strict', filename: 'simple.xls' } });
    const r = await w.request({ op: 'bundle', original: xls, output: conv.bytes, report: conv.report });
    assert.equal(r.error, undefined);
    const parts = unzip(r.bytes);
    assert.deepEqual([...parts.keys()].sort(), ['README.txt', 'converted/simple.xlsx', 'original/simple.xls', 'report.json']);
    assert.equal(sha256(parts.get('original/simple.xls')), conv.report.inputSHA256);
    assert.equal(JSON.parse(new TextDecoder().decode(parts.get('report.json'))).inputSHA256, conv.report.inputSHA256);
    const noOutput = await w.request({ op: 'bundle', original: xls, output: new Uint8Array(0), report: conv.report });
    assert.ok(!unzip(noOutput.bytes).has('converted/simple.xlsx'));
    const bad = await w.request({ op: 'bundle', original: 'x', output: new Uint8Array(0), report: {} });
    assert.equal(bad.error, 'original/output must be Uint8Array');
  });
});

test('the WebAssembly build writes the same package as the native one', async () => {
  const w = await readyWorker();
  try {
    const r = await w.request({ op: 'convert', bytes: sample('simple.xls'), options: {} });
    assert.equal(sha256(r.bytes), sha256(sample('simple.native.xlsx')));
  } finally {
    await w.terminate();
  }
});

// One changed byte of a valid DOC: the footnote story count's high byte puts the text box story two
// billion characters past the text. The body converts, and the same worker goes on converting.
test('a DOC whose story counts outrun its text converts without the text box', async () => {
  const doc = new Uint8Array(readFileSync(join(process.env.KOVA_LEGACY_DOC_SAMPLES, 'textbox.doc')));
  const fib = doc.findIndex((b, i) => b === 0xec && doc[i + 1] === 0xa5 && doc[i + 2] === 0xc1);
  assert.ok(fib > 0);
  doc[fib + 64 + 19] = 0x7f;
  const w = await readyWorker();
  try {
    const r = await w.request({ op: 'convert', bytes: doc, options: { mode: 'best-effort' } });
    assert.equal(r.error, undefined);
    const body = new TextDecoder().decode(unzip(r.bytes).get('word/document.xml'));
    assert.match(body, /Body/);
    assert.doesNotMatch(body, /Boxed/);
    const next = await w.request({ op: 'convert', bytes: sample('simple.xls'), options: {} });
    assert.equal(sha256(next.bytes), sha256(sample('simple.native.xlsx')));
  } finally {
    await w.terminate();
  }
});

test('a failed start leaves the worker not ready', async () => {
  const w = startWorker([BUNDLE]);
  try {
    const r = await w.request({ op: 'init', wasm: new Uint8Array([0, 97, 115, 109, 9, 9, 9, 9]) });
    assert.equal(typeof r.error, 'string');
    assert.equal((await w.request({ op: 'convert', bytes: sample('simple.xls') })).error, 'WASM is not ready');
  } finally {
    await w.terminate();
  }
});

// The dispatcher alone, over a stand-in for the module, for what a real module
// cannot be made to do on demand.
test('dispatcher: missing bridge, traps and aborts', async (t) => {
  const fake = (body) => `
    var KovaLegacyCore = (opts) => {
      globalThis.__opts = opts;
      ${body}
      return Promise.resolve({});
    };`;

  await t.test('a program that defines no kovaConvert', async () => {
    const w = startWorker([DISPATCHER], fake(''));
    const r = await w.request({ op: 'init', wasm: new Uint8Array(8) });
    assert.match(r.error, /did not initialize/);
    await w.terminate();
  });

  await t.test('a trap answers the request, then ends the converter', async () => {
    const w = startWorker([DISPATCHER], fake(`
      globalThis.kovaConvert = () => { throw new WebAssembly.RuntimeError('unreachable'); };
      globalThis.kovaRecoveryBundle = () => ({});`));
    assert.equal((await w.request({ op: 'init', wasm: new Uint8Array(8) })).ready, true);
    const r = await w.request({ op: 'convert', bytes: new Uint8Array(1), options: {} });
    assert.equal(r.error, 'unreachable');
    const fatal = await w.nextUnsolicited();
    assert.equal(fatal.id, undefined);
    assert.match(fatal.fatal, /unreachable/);
    await w.terminate();
  });

  await t.test('an abort inside an operation: answer first, then fatal', async () => {
    const w = startWorker([DISPATCHER], fake(`
      globalThis.kovaConvert = () => { globalThis.__opts.onAbort('OOM'); throw new WebAssembly.RuntimeError('abort(OOM)'); };
      globalThis.kovaRecoveryBundle = () => ({});`));
    await w.request({ op: 'init', wasm: new Uint8Array(8) });
    const r = await w.request({ op: 'convert', bytes: new Uint8Array(1), options: {} });
    assert.equal(r.error, 'abort(OOM)');
    assert.deepEqual(await w.nextUnsolicited(), { fatal: 'converter stopped: OOM' });
    await w.terminate();
  });
});

// The same script as a real browser starts it: a dedicated worker from a blob URL.
test('runs in a browser worker made from a blob URL', async (t) => {
  let chromium;
  try {
    const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'web', 'package.json'));
    ({ chromium } = require('playwright-core'));
  } catch {
    return t.skip('playwright-core is not installed');
  }
  if (!existsSync('/usr/bin/chromium')) return t.skip('no chromium');
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage();
    await page.setContent('<!doctype html><title>worker</title>');
    const result = await page.evaluate(async ({ bundle, wasm, xls }) => {
      const url = URL.createObjectURL(new Blob([bundle], { type: 'text/javascript' }));
      const worker = new Worker(url);
      URL.revokeObjectURL(url);
      const ask = (msg, transfer) =>
        new Promise((resolve) => {
          worker.onmessage = (e) => resolve(e.data);
          worker.postMessage(msg, transfer || []);
        });
      const bytes = new Uint8Array(wasm);
      const ready = await ask({ op: 'init', id: 1, wasm: bytes }, [bytes.buffer]);
      const r = await ask({ op: 'convert', id: 2, bytes: new Uint8Array(xls), options: { mode: 'strict' } });
      worker.terminate();
      return { ready: ready.ready, status: r.report.status, magic: [...r.bytes.subarray(0, 2)] };
    }, { bundle: readFileSync(BUNDLE, 'utf8'), wasm: [...wasmBytes()], xls: [...sample('simple.xls')] });
    assert.deepEqual(result, { ready: true, status: 'converted', magic: [0x50, 0x4b] });
  } finally {
    await browser.close();
  }
});
