// ZIP archives built in the tests, faults included: every header field can be overridden.
import zlib from 'node:zlib';

const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});

export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const toBytes = (data) => (typeof data === 'string' ? Buffer.from(data, 'utf8') : Buffer.from(data));

function header(fields) {
  const size = fields.reduce((n, [w]) => n + w, 0);
  const out = Buffer.alloc(size);
  let at = 0;
  for (const [w, v] of fields) {
    if (w === 2) out.writeUInt16LE(v, at);
    else out.writeUInt32LE(v >>> 0, at);
    at += w;
  }
  return out;
}

export function localHeader({ name, method, flags = 0, crc, packed, size, extra = Buffer.alloc(0) }) {
  const n = toBytes(name);
  return Buffer.concat([
    header([[4, 0x04034b50], [2, 20], [2, flags], [2, method], [2, 0], [2, 0], [4, crc], [4, packed], [4, size], [2, n.length], [2, extra.length]]),
    n,
    extra,
  ]);
}

export function centralHeader({ name, method, flags = 0, crc, packed, size, offset }) {
  const n = toBytes(name);
  return Buffer.concat([
    header([
      [4, 0x02014b50], [2, 20], [2, 20], [2, flags], [2, method], [2, 0], [2, 0], [4, crc], [4, packed], [4, size],
      [2, n.length], [2, 0], [2, 0], [2, 0], [2, 0], [4, 0], [4, offset],
    ]),
    n,
  ]);
}

export function endRecord({ count, dirSize, dirStart, comment = '', disk = 0, diskCount = count }) {
  const c = toBytes(comment);
  return Buffer.concat([header([[4, 0x06054b50], [2, disk], [2, 0], [2, diskCount], [2, count], [4, dirSize], [4, dirStart], [2, c.length]]), c]);
}

/**
 * A ZIP of `entries` ({name, data, method = 8, flags, crc, size, packedData, local: {…}}): `size`
 * and `crc` override what is declared, `packedData` the stored bytes, `local` the local header's
 * own fields. `central` changes the central records after layout; `end` the end record.
 */
export function makeZip(entries, { comment = '', central = (r) => r, end = (e) => e, gap = 0 } = {}) {
  const chunks = [];
  const records = [];
  let at = 0;
  for (const e of entries) {
    const data = toBytes(e.data ?? '');
    const method = e.method ?? 8;
    const packedData = e.packedData ? toBytes(e.packedData) : method === 8 ? zlib.deflateRawSync(data) : data;
    const rec = {
      name: e.name,
      method,
      flags: e.flags ?? 0,
      crc: e.crc ?? crc32(data),
      packed: packedData.length,
      size: e.size ?? data.length,
      offset: at,
    };
    const local = localHeader({ ...rec, ...(e.local ?? {}) });
    chunks.push(local, packedData);
    at += local.length + packedData.length;
    records.push(rec);
  }
  if (gap) {
    chunks.push(Buffer.alloc(gap));
    at += gap;
  }
  const dir = Buffer.concat(records.map((r) => centralHeader(central(r))));
  chunks.push(dir);
  chunks.push(endRecord(end({ count: records.length, dirSize: dir.length, dirStart: at, comment })));
  return new Uint8Array(Buffer.concat(chunks));
}

/**
 * Two entries whose data overlap: "outer" is stored and its data is the whole local record of
 * "inner", so one stream of bytes is read twice.
 */
export function overlappingZip() {
  const inner = Buffer.from('<a/>');
  const innerLocal = localHeader({ name: 'in.xml', method: 0, crc: crc32(inner), packed: inner.length, size: inner.length });
  const outerData = Buffer.concat([innerLocal, inner]);
  const outerLocal = localHeader({ name: 'out.bin', method: 0, crc: crc32(outerData), packed: outerData.length, size: outerData.length });
  const dir = Buffer.concat([
    centralHeader({ name: 'out.bin', method: 0, crc: crc32(outerData), packed: outerData.length, size: outerData.length, offset: 0 }),
    centralHeader({ name: 'in.xml', method: 0, crc: crc32(inner), packed: inner.length, size: inner.length, offset: outerLocal.length }),
  ]);
  const body = Buffer.concat([outerLocal, outerData]);
  return new Uint8Array(Buffer.concat([body, dir, endRecord({ count: 2, dirSize: dir.length, dirStart: body.length })]));
}
