// The engines as the built tree serves them, under the page policy: the legacy converter driven
// by the kit's client turns XLS and DOC into packages, the writer engine opens a DOCX through its
// client. Skipped when the tree was built without the WebAssembly engines.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { PAGE_TEST_TIMEOUT_MS, withPage } from '../support/browser.mjs';
import { SERVED as served, servedTree, useSite } from '../support/site.mjs';
import { makeZip } from '../support/zip.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const WRITER_JS = path.resolve(HERE, '../../../engines/writer/js');

/** "/v/<build>/<sub>" of the layer whose folder holds `probe`, or null. */
function layerWith(probe) {
  const top = path.join(served, 'v');
  if (!existsSync(top)) return null;
  const build = readdirSync(top).find((b) => existsSync(path.join(top, b, probe)));
  return build ? `/v/${build}/` : null;
}

const editors = layerWith('editors/engines.json');
const engines = editors ? JSON.parse(readFileSync(path.join(served, editors, 'editors/engines.json'), 'utf8')) : {};
const kitLayer = layerWith('kit/legacy-client.js');
// The worker scripts run under the page policy, which refuses code made from text at run time.
const WORKERS = { legacy: 'worker.bundle.js', writer: 'engine-worker.js' };
const MAKES_CODE = /\bnew Function\s*\(|(?<![.\w])eval\s*\(/;

function skipWhy(id) {
  if (!existsSync(path.join(served, 'index.html'))) return `no built tree at ${served}: build web_build first`;
  if (!engines[id]) return `the served tree has no ${id} engine (built without KOVA_WASM)`;
  const worker = readFileSync(path.join(served, editors, 'editors', engines[id][WORKERS[id]]), 'utf8');
  if (MAKES_CODE.test(worker)) {
    return `the ${id} worker script makes code at run time, which the page policy refuses: link the engine with -sDYNAMIC_EXECUTION=0`;
  }
  return false;
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const url = (id, file) => `${editors}editors/${engines[id][file]}`;

/** The entry names of a ZIP's central directory. */
function zipNames(bytes) {
  const buf = Buffer.from(bytes);
  const names = [];
  for (let at = buf.indexOf('PK\x01\x02'); at >= 0; at = buf.indexOf('PK\x01\x02', at + 46)) {
    const len = buf.readUInt16LE(at + 28);
    names.push(buf.toString('utf8', at + 46, at + 46 + len));
  }
  return names;
}

const site = useSite((root) => (skipWhy('legacy') && skipWhy('writer') ? null : servedTree(root)));

/** The root page, loaded and running, as the place the engines are started from. */
async function openRoot(page) {
  await page.goto(`${site.server.origin}/`);
  await page.locator('html[data-kova-app="ready"]').waitFor();
}

describe('legacy converter', { skip: skipWhy('legacy') }, () => {
  // The converter's own sample makers; in a CTest run their paths come with the environment.
  const makers = {
    xls: process.env.KOVA_LEGACY_SAMPLE_MAKER || path.resolve(served, '../engines/legacy/kova_legacy_samples'),
    doc: process.env.KOVA_LEGACY_DOC_SAMPLE_MAKER || path.resolve(served, '../engines/legacy/kova_legacy_doc_samples'),
  };
  let samples;
  before(async () => {
    samples = await mkdtemp(path.join(os.tmpdir(), 'kova-legacy-served-'));
    for (const [kind, maker] of Object.entries(makers)) {
      assert.ok(existsSync(maker), `no legacy sample maker at ${maker}: build ${path.basename(maker)}`);
      execFileSync(maker, [path.join(samples, kind)]);
    }
  });
  after(() => samples && rm(samples, { recursive: true, force: true }));

  test('the kit client converts XLS and DOC into OOXML packages', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
    const cases = [
      { name: 'xls/simple.xls', format: 'XLSX', part: 'xl/workbook.xml' },
      { name: 'doc/korean.doc', format: 'DOCX', part: 'word/document.xml' },
    ];
    const inputs = cases.map((c) => ({ name: path.basename(c.name), bytes: [...readFileSync(path.join(samples, c.name))] }));
    await withPage(t, site, async (page) => {
      await openRoot(page);
      await page.addScriptTag({ url: `${kitLayer}kit/legacy-client.js` });
      const results = await page.evaluate(
        async ({ worker, wasm, inputs }) => {
          const [workerSource, wasmBytes] = await Promise.all([
            fetch(worker).then((r) => r.text()),
            fetch(wasm).then((r) => r.arrayBuffer()),
          ]);
          const client = new window.KovaLegacyClient({ workerSource, wasmBytes: new Uint8Array(wasmBytes) });
          try {
            const out = [];
            for (const { name, bytes } of inputs) {
              const r = await client.convert(new Uint8Array(bytes), { filename: name, mode: 'best-effort' });
              out.push({ error: r.error ?? null, bytes: r.bytes ? [...r.bytes] : [], report: r.report ?? null });
            }
            return out;
          } finally {
            client.reset();
          }
        },
        { worker: url('legacy', 'worker.bundle.js'), wasm: url('legacy', 'core.wasm'), inputs },
      );
      for (const [i, c] of cases.entries()) {
        const r = results[i];
        assert.equal(r.error, null, `${c.name}: ${r.error}`);
        assert.equal(Buffer.from(r.bytes.slice(0, 2)).toString('latin1'), 'PK', c.name);
        assert.equal(r.report.outputFormat, c.format, c.name);
        assert.equal(r.report.inputSHA256, sha256(Buffer.from(inputs[i].bytes)), c.name);
        assert.ok(zipNames(r.bytes).includes(c.part), `${c.name}: no ${c.part} in ${zipNames(r.bytes)}`);
      }
    });
  });
});

describe('writer engine', { skip: skipWhy('writer') }, () => {
  const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
  const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
  const TEXTS = ['served engine', '두 번째 문단'];
  const docx = makeZip([
    {
      name: '[Content_Types].xml',
      data:
        '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
        '<Default Extension="xml" ContentType="application/xml"/>' +
        '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    },
    {
      name: '_rels/.rels',
      data:
        '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        `<Relationship Id="rId1" Type="${REL}officeDocument" Target="word/document.xml"/></Relationships>`,
    },
    {
      name: 'word/document.xml',
      data: `<?xml version="1.0"?><w:document ${W}><w:body>${TEXTS.map((s) => `<w:p><w:r><w:t>${s}</w:t></w:r></w:p>`).join('')}</w:body></w:document>`,
    },
  ]);

  test('its client opens a DOCX and saves it back unchanged', { timeout: PAGE_TEST_TIMEOUT_MS }, async (t) => {
    await withPage(t, site, async (page) => {
      // The client is the editor's own module, not yet part of a product bundle: served beside the page.
      await page.route(`${site.server.origin}/__writer-client/*`, (route) =>
        route.fulfill({
          contentType: 'text/javascript',
          body: readFileSync(path.join(WRITER_JS, path.posix.basename(new URL(route.request().url()).pathname))),
        }),
      );
      await openRoot(page);
      const got = await page.evaluate(
        async ({ worker, wasm, bytes }) => {
          const { EngineClient } = await import('/__writer-client/engine-client.js');
          const workerSource = await fetch(worker).then((r) => r.text());
          const client = new EngineClient({
            workerSource,
            createWorker: (u, options) => new Worker(u, options),
            compileAsset: () => WebAssembly.compileStreaming(fetch(wasm)),
            fetchAsset: () => fetch(wasm).then((r) => r.arrayBuffer()),
          });
          try {
            const version = await client.ready;
            const model = await client.open(new Uint8Array(bytes));
            const texts = model.blocks.map((b) => (b.runs ?? []).map((r) => r.text ?? '').join(''));
            const saved = await client.save(model);
            return { version, texts, mode: saved.report?.mode, saved: [...new Uint8Array(saved.bytes)] };
          } finally {
            client.destroy();
          }
        },
        { worker: url('writer', 'engine-worker.js'), wasm: url('writer', 'engine.wasm'), bytes: [...docx] },
      );
      assert.match(got.version, /^\d+\.\d+\.\d+$/);
      assert.deepEqual(got.texts, TEXTS);
      assert.equal(got.mode, 'original');
      assert.deepEqual(Buffer.from(got.saved), Buffer.from(docx));
    });
  });
});
