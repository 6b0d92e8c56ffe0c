// Shared pieces of the engine's Node tests.
import { Worker } from 'node:worker_threads';
import { resolveObjectURL } from 'node:buffer';

const CRC_TABLE = new Uint32Array(256).map((_, i) => {
  let c = i;
  for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  return c >>> 0;
});

export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = (c >>> 8) ^ CRC_TABLE[(c ^ b) & 0xff];
  return (c ^ 0xffffffff) >>> 0;
}

// A ZIP archive of stored entries: { name: string | Uint8Array }.
export function storedZip(files) {
  const enc = new TextEncoder();
  const locals = [];
  const central = [];
  let offset = 0;
  for (const [name, content] of Object.entries(files)) {
    const data = typeof content === 'string' ? enc.encode(content) : content;
    const nameBytes = enc.encode(name);
    const crc = crc32(data);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x800, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, data.length, true);
    local.setUint32(22, data.length, true);
    local.setUint16(26, nameBytes.length, true);
    const dir = new DataView(new ArrayBuffer(46));
    dir.setUint32(0, 0x02014b50, true);
    dir.setUint16(4, 20, true);
    dir.setUint16(6, 20, true);
    dir.setUint16(8, 0x800, true);
    dir.setUint32(16, crc, true);
    dir.setUint32(20, data.length, true);
    dir.setUint32(24, data.length, true);
    dir.setUint16(28, nameBytes.length, true);
    dir.setUint32(42, offset, true);
    locals.push(new Uint8Array(local.buffer), nameBytes, data);
    central.push(new Uint8Array(dir.buffer), nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const dirSize = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, Object.keys(files).length, true);
  end.setUint16(10, Object.keys(files).length, true);
  end.setUint32(12, dirSize, true);
  end.setUint32(16, offset, true);
  const parts = [...locals, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';

// A small DOCX: body XML, extra parts and relationships of the document part.
export function docx(body, { parts = {}, rels = '', packageRels = '' } = {}) {
  return storedZip({
    '[Content_Types].xml': '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    '_rels/.rels': '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      `<Relationship Id="rId1" Type="${REL}officeDocument" Target="word/document.xml"/>${packageRels}</Relationships>`,
    'word/document.xml': `<?xml version="1.0"?><w:document ${W} xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ` +
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">' +
      `<w:body>${body}</w:body></w:document>`,
    'word/_rels/document.xml.rels': '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      `${rels}</Relationships>`,
    ...parts,
  });
}

export const REL_BASE = REL;
export const W_NS = W;

// A tiny PNG (1x1, grey) and its data URL.
export const PNG = Uint8Array.from(Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNoAAAAggCBd81ytgAAAABJRU5ErkJggg==', 'base64'));

export function imageBody(rid, text = 'picture line') {
  return '<w:p><w:r><w:drawing><wp:inline><wp:extent cx="127000" cy="127000"/><wp:docPr id="1" name="Pic"/>' +
    '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill>' +
    `<a:blip r:embed="${rid}"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>` +
    `<w:r><w:t>${text}</w:t></w:r></w:p>`;
}

// The page's Worker over worker_threads: the blob URL's text runs with a dedicated-worker shim.
export class NodeWorker {
  constructor(url, options) {
    this.name = options && options.name;
    this.onmessage = null;
    this.onerror = null;
    this.sent = [];
    this._queue = [];
    this._ready = resolveObjectURL(url).text().then((source) => {
      if (this._terminated) return;
      const shim = "const { parentPort } = require('node:worker_threads');" +
        'globalThis.self = globalThis;' +
        'globalThis.postMessage = (m, t) => parentPort.postMessage(m, t);' +
        "parentPort.on('message', (data) => { if (typeof globalThis.onmessage === 'function') globalThis.onmessage({ data }); });\n";
      this._worker = new Worker(shim + source, { eval: true });
      this._worker.on('message', (data) => this.onmessage && this.onmessage({ data }));
      this._worker.on('error', (err) => this.onerror && this.onerror({ message: err.message }));
      for (const [m, t] of this._queue) this._worker.postMessage(m, t);
      this._queue = [];
    });
  }

  postMessage(message, transfer = []) {
    this.sent.push(message);
    if (this._worker) this._worker.postMessage(message, transfer);
    else this._queue.push([message, transfer]);
  }

  terminate() {
    this._terminated = true;
    if (this._worker) this._worker.terminate();
  }
}

// The font set and FontFace of a page, recorded.
export function fakeFonts({ failFamilies = [] } = {}) {
  const added = new Set();
  class FontFace {
    constructor(family, bytes, descriptors) {
      this.family = family;
      this.bytes = bytes;
      this.descriptors = descriptors;
    }
    load() {
      return failFamilies.includes(this.family) ? Promise.reject(new Error('bad font')) : Promise.resolve(this);
    }
  }
  const fontSet = { add: (f) => added.add(f), delete: (f) => added.delete(f) };
  return { FontFace, fontSet, added };
}

// A TrueType-like file with the given tables: { tag: Uint8Array }.
export function sfnt(tables) {
  const tags = Object.keys(tables);
  const header = 12 + tags.length * 16;
  let size = header;
  const offsets = [];
  for (const t of tags) {
    offsets.push(size);
    size += (tables[t].length + 3) & ~3;
  }
  const out = new Uint8Array(size);
  const v = new DataView(out.buffer);
  v.setUint32(0, 0x00010000);
  v.setUint16(4, tags.length);
  tags.forEach((t, i) => {
    const rec = 12 + i * 16;
    for (let k = 0; k < 4; k++) out[rec + k] = t.charCodeAt(k);
    v.setUint32(rec + 8, offsets[i]);
    v.setUint32(rec + 12, tables[t].length);
    out.set(tables[t], offsets[i]);
  });
  return out;
}
