// HWP 5 binary documents: CFB container → FileHeader checks → DocInfo + BodyText sections.
import { settleMasterPages } from './master-page.js';
import { readCfb } from './cfb.js';
import { readRecords, recordTree } from './records.js';
import { readDocInfo } from './docinfo.js';
import { readSection } from './bodytext.js';
import { inflateRaw } from './deflate.js';
import { fail, limitError } from './errors.js';

const SIGNATURE = 'HWP Document File';

export function readFileHeader(bytes) {
  if (!bytes || bytes.length < 40) throw fail('damaged', 'DAMAGED');
  const sig = String.fromCharCode(...bytes.subarray(0, 17));
  if (sig !== SIGNATURE) throw fail('unknownFormat', 'UNKNOWN_FORMAT');
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const version = dv.getUint32(32, true);
  const props = dv.getUint32(36, true);
  return {
    version,
    major: version >>> 24,
    compressed: !!(props & 1),
    encrypted: !!(props & 2),
    distribution: !!(props & 4),
  };
}

export async function readHwp(bytes, limits) {
  const files = readCfb(bytes, {
    streamLimit: limits.document,
    totalLimit: limits.document,
    want: (p) => p === 'FileHeader' || p === 'DocInfo' || /^BodyText\/Section\d+$/.test(p) || /^BinData\//.test(p),
  });
  const header = readFileHeader(files.get('FileHeader'));
  if (header.encrypted) throw fail('encrypted', 'ENCRYPTED');
  if (header.distribution || [...files.keys()].some((k) => k.startsWith('ViewText/'))) throw fail('distribution', 'DISTRIBUTION');
  if (header.major !== 5) throw fail('unsupportedVersion', 'UNSUPPORTED_VERSION');
  let total = 0;
  const stream = async (name) => {
    const raw = files.get(name);
    if (!raw) return null;
    const data = header.compressed ? await inflateRaw(raw, limits.stream) : raw;
    if (data.length > limits.stream) throw limitError(limits.stream);
    total += data.length;
    if (total > limits.document) throw limitError(limits.document);
    return data;
  };
  const docInfoBytes = await stream('DocInfo');
  if (!docInfoBytes) throw fail('damaged', 'DAMAGED');
  const ctx = readDocInfo(readRecords(docInfoBytes));
  const names = [...files.keys()]
    .map((k) => /^BodyText\/Section(\d+)$/.exec(k))
    .filter(Boolean)
    .sort((a, b) => Number(a[1]) - Number(b[1]))
    .map((m) => m[0]);
  const sections = [];
  for (const name of names) {
    const data = await stream(name);
    sections.push(readSection(recordTree(readRecords(data)), ctx));
  }
  if (!sections.length) throw fail('damaged', 'DAMAGED');
  await attachPictures(files, header, ctx, limits, (n) => { total += n; if (total > limits.document) throw limitError(limits.document); });
  settleMasterPages(sections);
  return { sections, dropped: ctx.dropped };
}

const MIME = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', webp: 'image/webp', wmf: 'image/x-wmf', emf: 'image/x-emf', tif: 'image/tiff', tiff: 'image/tiff' };

async function attachPictures(files, header, ctx, limits, count) {
  const names = new Map([...files.keys()].filter((k) => k.startsWith('BinData/')).map((k) => [k.toLowerCase(), k]));
  for (const pic of ctx.pictures) {
    const bin = ctx.binData[pic.binId - 1];
    const ext = String(bin.ext || '').toLowerCase();
    const key = `bindata/bin${(bin.id ?? pic.binId).toString(16).padStart(4, '0')}.${ext}`;
    const raw = bin.type === 1 && names.has(key) ? files.get(names.get(key)) : null;
    if (!raw) { ctx.dropped.gso = (ctx.dropped.gso || 0) + 1; continue; }
    // Compression follows the document unless the item says otherwise (1: always, 2: never).
    const packed = bin.compress === 1 || (bin.compress === 0 && header.compressed);
    let data;
    try {
      data = packed ? await inflateRaw(raw, limits.stream) : raw;
    } catch (e) {
      if (e.code === 'BYTE_LIMIT') throw e;
      ctx.dropped.gso = (ctx.dropped.gso || 0) + 1;
      continue;
    }
    count(data.length);
    pic.holder.images.push({ at: pic.at, image: { width: pic.width, height: pic.height, mime: MIME[ext] || 'application/octet-stream', data, name: key.slice(8) } });
  }
}
