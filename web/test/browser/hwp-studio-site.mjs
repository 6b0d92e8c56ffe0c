// The HWP studio's test site: the built front end when it holds the studio (KOVA_WEB_OUT), else
// the studio page bundled here. While the engine module is not in the tree, a small stand-in
// engine with the same interface takes its place (fixed-width glyphs, 60 characters a line).
import { existsSync } from 'node:fs';
import { cp, mkdir, mkdtemp, readdir, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const HWP = path.join(WEB, 'editors/hwp');
export const REAL_ENGINE = path.join(HWP, 'engine/index.js');

export const STAND_IN_ENGINE = String.raw`
const W = 794, H = 1123, M = 60, CW = 10, LH = 20, PER_LINE = 60, LINES = 50;
const DEF = { font: 'Stand-in', sizePt: 10, bold: false, italic: false, underline: false, strike: false, color: '#000000' };
const enc = (paras) => new TextEncoder().encode('STANDIN\n' + paras.map((p) => p.text).join('\n'));
const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
class Doc {
  constructor(texts, format, source) {
    this.paras = texts.map((text) => ({ text, fmt: [...text].map(() => ({ ...DEF })) }));
    this.format = format;
    this.sourceBytes = source;
    this.changeSeq = 0;
    this.past = [];
    this.future = [];
  }
  snap() { return JSON.stringify(this.paras); }
  change(fn) { this.past.push(this.snap()); this.future = []; const r = fn(); this.changeSeq += 1; return r; }
  undo() { if (!this.past.length) return false; this.future.push(this.snap()); this.paras = JSON.parse(this.past.pop()); this.changeSeq += 1; return true; }
  redo() { if (!this.future.length) return false; this.past.push(this.snap()); this.paras = JSON.parse(this.future.pop()); this.changeSeq += 1; return true; }
  sectionCount() { return 1; }
  paragraphCount() { return this.paras.length; }
  paragraphText(s, p) { return this.paras[p].text; }
  paragraphs(s, offset, limit) { return this.paras.slice(offset, offset + limit).map((p, i) => ({ section: 0, paragraph: offset + i, text: p.text })); }
  toText() { return this.paras.map((p) => p.text).join('\n'); }
  lines() {
    const out = [];
    this.paras.forEach((p, i) => {
      const n = p.text.length;
      for (let s = 0; s === 0 || s < n; s += PER_LINE) out.push({ p: i, start: s, end: Math.min(n, s + PER_LINE) });
    });
    return out;
  }
  pageCount() { return Math.max(1, Math.ceil(this.lines().length / LINES)); }
  pageSvg(page) {
    const lines = this.lines().slice(page * LINES, (page + 1) * LINES);
    const parts = lines.map((l, i) => {
      const p = this.paras[l.p];
      let out = '';
      for (let c = l.start; c < l.end; c += 1) {
        const f = p.fmt[c];
        out += '<text x="' + (M + (c - l.start) * CW) + '" y="' + (M + i * LH + 15) + '" font-size="13"' + (f.bold ? ' font-weight="bold"' : '') + (f.underline ? ' text-decoration="underline"' : '') + ' textLength="' + CW + '" lengthAdjust="spacingAndGlyphs">' + esc(p.text[c]) + '</text>';
      }
      return out;
    });
    return '<svg xmlns="http://www.w3.org/2000/svg" width="' + W + '" height="' + H + '" viewBox="0 0 ' + W + ' ' + H + '"><rect width="' + W + '" height="' + H + '" fill="#fff"/>' + parts.join('') + '</svg>';
  }
  hitTest(page, x, y) {
    const lines = this.lines();
    const i = Math.max(0, Math.min(lines.length - 1, page * LINES + Math.floor((y - M) / LH)));
    const l = lines[i];
    const off = Math.max(l.start, Math.min(l.end, l.start + Math.round((x - M) / CW)));
    return { section: 0, paragraph: l.p, offset: off };
  }
  caretRect(pos) {
    const lines = this.lines();
    let idx = lines.findIndex((l) => l.p === pos.paragraph && l.start <= pos.offset && pos.offset <= l.end && !(pos.offset === l.end && lines[lines.indexOf(l) + 1]?.p === l.p));
    if (idx < 0) return null;
    const l = lines[idx];
    return { page: Math.floor(idx / LINES), x: M + (pos.offset - l.start) * CW, y: M + (idx % LINES) * LH + 2, height: 18 };
  }
  insertText(pos, text) {
    return this.change(() => {
      const p = this.paras[pos.paragraph];
      const f = { ...(p.fmt[pos.offset - 1] ?? p.fmt[pos.offset] ?? DEF) };
      p.text = p.text.slice(0, pos.offset) + text + p.text.slice(pos.offset);
      p.fmt.splice(pos.offset, 0, ...[...text].map(() => ({ ...f })));
      return { ...pos, offset: pos.offset + text.length };
    });
  }
  deleteRange(a, b) {
    return this.change(() => {
      const pa = this.paras[a.paragraph];
      const pb = this.paras[b.paragraph];
      pa.text = pa.text.slice(0, a.offset) + pb.text.slice(b.offset);
      pa.fmt = pa.fmt.slice(0, a.offset).concat(pb.fmt.slice(b.offset));
      this.paras.splice(a.paragraph + 1, b.paragraph - a.paragraph);
      return { ...a };
    });
  }
  splitParagraph(pos) {
    return this.change(() => {
      const p = this.paras[pos.paragraph];
      const next = { text: p.text.slice(pos.offset), fmt: p.fmt.slice(pos.offset) };
      p.text = p.text.slice(0, pos.offset);
      p.fmt = p.fmt.slice(0, pos.offset);
      this.paras.splice(pos.paragraph + 1, 0, next);
      return { section: 0, paragraph: pos.paragraph + 1, offset: 0 };
    });
  }
  setParagraphText(s, p, text) {
    this.change(() => {
      const f = { ...(this.paras[p].fmt[0] ?? DEF) };
      this.paras[p] = { text, fmt: [...text].map(() => ({ ...f })) };
    });
  }
  insertParagraphs(s, after, texts) {
    this.change(() => this.paras.splice(after + 1, 0, ...texts.map((text) => ({ text, fmt: [...text].map(() => ({ ...DEF })) }))));
  }
  setCharFormat(a, b, patch) {
    this.change(() => {
      for (let p = a.paragraph; p <= b.paragraph; p += 1) {
        const from = p === a.paragraph ? a.offset : 0;
        const to = p === b.paragraph ? b.offset : this.paras[p].text.length;
        for (let c = from; c < to; c += 1) Object.assign(this.paras[p].fmt[c], patch);
      }
    });
  }
  charFormatAt(pos) {
    const p = this.paras[pos.paragraph];
    return { ...(p.fmt[pos.offset > 0 ? pos.offset - 1 : 0] ?? DEF) };
  }
  exportHwpx() { return enc(this.paras); }
  exportHml() { return enc(this.paras); }
  exportHwp() { return enc(this.paras); }
}
export function createBlankDocument() { return new Doc([''], 'hwpx', null); }
export async function openHwpDocument(bytes, name) {
  const text = new TextDecoder().decode(bytes);
  if (!text.startsWith('STANDIN\n')) throw new Error('한글 문서로 읽을 수 없습니다.');
  return new Doc(text.slice(8).split('\n'), /\.hwp$/i.test(name) ? 'hwp' : 'hwpx', bytes);
}
`;

/** The engine module for tests in Node: ours when it is in the tree, else the stand-in. */
export async function loadEngine(dir) {
  if (existsSync(REAL_ENGINE)) return { engine: await import(pathToFileURL(REAL_ENGINE).href), real: true };
  const file = path.join(dir, 'stand-in-engine.mjs');
  await writeFile(file, STAND_IN_ENGINE);
  return { engine: await import(pathToFileURL(file).href), real: false };
}

/**
 * The host half of the protocol as one module at /hwp-test-protocol.js of the served tree, for a
 * test host page; false when the protocol modules are not in the tree.
 */
export async function addProtocolModule(out, root) {
  const dir = path.join(HWP, 'protocol');
  if (!existsSync(path.join(dir, 'transport.js'))) return false;
  const entry = path.join(root, 'protocol-entry.js');
  await writeFile(
    entry,
    [
      `export { EditorTransport } from ${JSON.stringify(path.join(dir, 'transport.js'))};`,
      `export { HOST_CAPABILITIES } from ${JSON.stringify(path.join(dir, 'capabilities.js'))};`,
      `export * from ${JSON.stringify(path.join(dir, 'records.js'))};`,
    ].join('\n'),
  );
  const { build } = await import('esbuild');
  await build({ entryPoints: [entry], outfile: path.join(out, 'hwp-test-protocol.js'), bundle: true, format: 'esm', target: 'es2022', logLevel: 'silent' });
  return true;
}

async function findStudio(out) {
  const v = path.join(out, 'v');
  if (!existsSync(v)) return null;
  for (const name of await readdir(v)) {
    if (existsSync(path.join(v, name, 'editors/hwp/studio/index.html'))) return `/v/${name}/editors/hwp/studio/index.html`;
  }
  return null;
}

/**
 * { root, out, studio (the studio page's path), engine, real } — root is a temporary folder to
 * remove afterwards.
 */
export async function buildStudioSite() {
  const root = await mkdtemp(path.join(os.tmpdir(), 'kova-hwp-studio-'));
  const { engine, real } = await loadEngine(root);
  const given = process.env.KOVA_WEB_OUT;
  const built = given ? await findStudio(given) : null;
  if (built) {
    // A copy, since the tests add their host pages to the tree they serve.
    const out = path.join(root, 'web');
    await cp(given, out, { recursive: true });
    return { root, out, studio: built, engine, real };
  }

  const out = path.join(root, 'web');
  const dest = path.join(out, 'editors/hwp/studio');
  await mkdir(dest, { recursive: true });
  const { build } = await import('esbuild');
  const engineFile = path.join(root, 'engine-stand-in.js');
  if (!real) await writeFile(engineFile, STAND_IN_ENGINE);
  const standIn = {
    name: 'engine-stand-in',
    setup(b) {
      b.onResolve({ filter: /engine\/index\.js$/ }, () => ({ path: engineFile }));
    },
  };
  const studioDir = path.join(HWP, 'studio');
  await build({
    absWorkingDir: WEB,
    entryPoints: ['studio.js', 'kova-embed-i18n.js', 'kova-hwp-shell.js', 'kova-hwp-ribbon.js', 'kova-hwp-minibar.js', 'kova-icon-adapter.js'].map((f) => path.join(studioDir, f)),
    outdir: dest,
    bundle: true,
    splitting: true,
    format: 'esm',
    target: 'es2022',
    chunkNames: 'chunks/[name]-[hash]',
    assetNames: 'chunks/[name]-[hash]',
    loader: { '.woff2': 'file', '.woff': 'empty', '.ttf': 'empty' },
    plugins: real ? [] : [standIn],
    logLevel: 'silent',
  });
  for (const f of ['index.html', 'kova-embed-init.js']) await cp(path.join(studioDir, f), path.join(dest, f));
  await cp(path.join(WEB, 'editors/i18n'), path.join(out, 'editors/i18n'), { recursive: true });
  // The page server's last fallback, which also answers the browser's favicon request.
  await writeFile(path.join(out, 'index.html'), '<!doctype html><title>test</title>');
  return { root, out, studio: '/editors/hwp/studio/index.html', engine, real };
}
