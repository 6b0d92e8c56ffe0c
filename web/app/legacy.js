// Where the editor builds are, and the DOC → DOCX conversion the shell does itself through the
// legacy converter.

const HERE = import.meta.url;
const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const CONVERT_MS = 120_000;

function editorsBase() {
  const meta = document.querySelector('meta[name="kova-editors"]')?.getAttribute('content');
  return new URL(meta || '../editors/', HERE).href;
}

export const EDITORS_BASE = editorsBase();

/** "Report.DOC" → "Report.docx". */
export function docxName(name) {
  return `${String(name).replace(/\.(docx|dotx|docm|dotm|doc|dot)$/i, '')}.docx`;
}

let clientJob = null;

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = src;
    s.onload = () => resolve();
    s.onerror = () => reject(new Error('변환기를 받지 못했습니다.'));
    document.head.append(s);
  });
}

async function fetchOk(url, as) {
  const res = await fetch(url);
  if (!res.ok) throw new Error('변환기를 받지 못했습니다.');
  return as === 'text' ? res.text() : new Uint8Array(await res.arrayBuffer());
}

async function makeClient() {
  if (typeof window.KovaLegacyClient !== 'function') await loadScript(new URL('../kit/legacy-client.js', HERE).href);
  const manifestUrl = new URL('spread/manifest.json', EDITORS_BASE).href;
  const manifest = await fetchOk(manifestUrl, 'text').then((text) => JSON.parse(text));
  const asset = (name) => {
    const rel = manifest?.assets?.[name];
    if (typeof rel !== 'string') throw new Error('변환기를 받지 못했습니다.');
    return new URL(rel, manifestUrl).href;
  };
  const [workerSource, wasmBytes] = await Promise.all([
    fetchOk(asset('legacy/worker.bundle.js'), 'text'),
    fetchOk(asset('legacy/core.wasm'), 'bytes'),
  ]);
  return new window.KovaLegacyClient({ workerSource, wasmBytes, timeoutMs: CONVERT_MS });
}

function client() {
  if (!clientJob) {
    clientJob = makeClient();
    clientJob.catch(() => {
      clientJob = null;
    });
  }
  return clientJob;
}

/** The DOCX made from a DOC file, with the number of conversion warnings. */
export async function docToDocx(file) {
  const c = await client();
  const bytes = new Uint8Array(await file.arrayBuffer());
  const result = await c.convert(bytes, { filename: file.name, mode: 'best-effort' });
  if (!result || result.error || !result.bytes) {
    const err = result?.error;
    throw err instanceof Error ? err : new Error(err ? String(err?.message ?? err) : 'DOC 변환 결과가 없습니다.');
  }
  const issues = Array.isArray(result.report?.issues) ? result.report.issues.length : 0;
  return { file: new File([result.bytes], docxName(file.name), { type: DOCX_TYPE }), issues };
}
