// PPT through the worker script with the WebAssembly converter: a package of
// the right type, the report's digests, the same bytes as the native build,
// and the refusals (encryption, strict mode).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { startWorker } from '../js/node-host.mjs';

const BUNDLE = process.env.KOVA_LEGACY_WORKER;
const WASM = process.env.KOVA_LEGACY_WASM;
const SAMPLES = process.env.KOVA_LEGACY_SAMPLES;
const NATIVE = process.env.KOVA_LEGACY_CONVERT;

const sample = (name) => new Uint8Array(readFileSync(join(SAMPLES, name)));
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

test('PPT in the worker', async (t) => {
  const w = startWorker([BUNDLE]);
  t.after(() => w.terminate());
  const wasm = new Uint8Array(readFileSync(WASM));
  assert.equal((await w.request({ op: 'init', wasm }, [wasm.buffer])).ready, true);

  await t.test('PPT to PPTX equal to the native build, with the digests in the report', async () => {
    const ppt = sample('simple.ppt');
    const r = await w.request({ op: 'convert', bytes: ppt, options: { mode: 'best-effort', filename: 'simple.ppt' } });
    assert.equal(r.error, undefined);
    assert.equal(r.report.inputFormat, 'PPT');
    assert.equal(r.report.outputFormat, 'PPTX');
    assert.equal(r.report.inputSHA256, sha256(ppt));
    assert.equal(r.report.outputSHA256, sha256(r.bytes));
    assert.equal(r.report.status, 'converted-with-issues');
    const dir = mkdtempSync(join(tmpdir(), 'kova-ppt-worker-'));
    try {
      execFileSync(NATIVE, ['--mode', 'best-effort', join(SAMPLES, 'simple.ppt'), join(dir, 'native.pptx')]);
      assert.equal(sha256(r.bytes), sha256(readFileSync(join(dir, 'native.pptx'))));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  await t.test('strict mode refuses the listed risks; encryption refuses without bytes', async () => {
    const strict = await w.request({ op: 'convert', bytes: sample('simple.ppt'), options: { mode: 'strict' } });
    assert.equal(strict.error, 'strict mode blocked conversion: fidelity risks are listed in report');
    assert.equal(strict.report.status, 'blocked');
    assert.equal(strict.bytes, undefined);
    const encrypted = sample('encrypted.ppt');
    const r = await w.request({ op: 'convert', bytes: encrypted, options: { mode: 'best-effort' } });
    assert.equal(r.error, 'encrypted package is not supported; no password bypass is attempted');
    assert.equal(r.bytes, undefined);
    assert.equal(r.report.inputSHA256, sha256(encrypted));
  });
});
