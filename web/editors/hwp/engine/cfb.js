// Compound File Binary container: read every stream into a path → bytes map, and write one back.
import { ByteWriter, decodeUtf16, concatBytes } from './bytes.js';
import { fail } from './errors.js';

const SIG = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const FREE = 0xffffffff, END = 0xfffffffe, FATSECT = 0xfffffffd, NOSTREAM = 0xffffffff;

export function isCfb(bytes) {
  return bytes.length >= 512 && SIG.every((b, i) => bytes[i] === b);
}

const damaged = () => fail('damaged', 'DAMAGED');

/** Reads a CFB file into Map<path, Uint8Array> ("DocInfo", "BodyText/Section0" …); streams `want` refuses map to null. */
export function readCfb(bytes, { streamLimit = Infinity, totalLimit = Infinity, want = () => true } = {}) {
  if (!isCfb(bytes)) throw damaged();
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const shift = dv.getUint16(30, true);
  if (shift !== 9 && shift !== 12) throw damaged();
  const ssz = 1 << shift;
  const miniShift = dv.getUint16(32, true);
  const msz = 1 << miniShift;
  const nFat = dv.getUint32(44, true);
  const firstDir = dv.getUint32(48, true);
  const cutoff = dv.getUint32(56, true);
  const firstMiniFat = dv.getUint32(60, true);
  let difatSect = dv.getUint32(68, true);
  const nSectors = Math.floor((bytes.length - ssz) / ssz);
  const sectorOff = (s) => {
    if (s >= nSectors) throw damaged();
    return ssz + s * ssz;
  };
  // FAT sector list: 109 in the header, the rest in the DIFAT chain.
  const fatSects = [];
  for (let i = 0; i < 109 && fatSects.length < nFat; i++) fatSects.push(dv.getUint32(76 + i * 4, true));
  let guard = 0;
  while (fatSects.length < nFat && difatSect !== END && difatSect !== FREE) {
    if (++guard > nSectors) throw damaged();
    const off = sectorOff(difatSect);
    const per = ssz / 4 - 1;
    for (let i = 0; i < per && fatSects.length < nFat; i++) fatSects.push(dv.getUint32(off + i * 4, true));
    difatSect = dv.getUint32(off + per * 4, true);
  }
  const fat = new Uint32Array(fatSects.length * (ssz / 4));
  fatSects.forEach((s, i) => {
    const off = sectorOff(s);
    for (let j = 0; j < ssz / 4; j++) fat[i * (ssz / 4) + j] = dv.getUint32(off + j * 4, true);
  });
  const chain = (start, table, limit) => {
    const out = [];
    let s = start;
    while (s !== END && s !== FREE) {
      if (s >= table.length || out.length > limit) throw damaged();
      out.push(s);
      s = table[s];
    }
    return out;
  };
  const readChain = (start, size) => {
    if (size > streamLimit) throw damaged();
    const sects = chain(start, fat, nSectors);
    if (sects.length * ssz < size) throw damaged();
    const out = new Uint8Array(size);
    let o = 0;
    for (const s of sects) {
      if (o >= size) break;
      const off = sectorOff(s);
      const n = Math.min(ssz, size - o);
      if (off + n > bytes.length) throw damaged();
      out.set(bytes.subarray(off, off + n), o);
      o += n;
    }
    return out;
  };
  // Directory
  const dirSects = chain(firstDir, fat, nSectors);
  const dir = concatBytes(dirSects.map((s) => bytes.subarray(sectorOff(s), sectorOff(s) + ssz)));
  const ddv = new DataView(dir.buffer, dir.byteOffset, dir.byteLength);
  const entries = [];
  for (let off = 0; off + 128 <= dir.length; off += 128) {
    const nameLen = Math.min(64, ddv.getUint16(off + 64, true));
    entries.push({
      name: decodeUtf16(dir.subarray(off, off + Math.max(0, nameLen - 2))),
      type: dir[off + 66],
      left: ddv.getUint32(off + 68, true),
      right: ddv.getUint32(off + 72, true),
      child: ddv.getUint32(off + 76, true),
      start: ddv.getUint32(off + 116, true),
      size: ddv.getUint32(off + 120, true) + ddv.getUint32(off + 124, true) * 2 ** 32,
    });
  }
  const root = entries[0];
  if (!root || root.type !== 5) throw damaged();
  const miniStream = root.start === END ? new Uint8Array(0) : readChain(root.start, root.size);
  let miniFat = new Uint32Array(0);
  if (firstMiniFat !== END && firstMiniFat !== FREE) {
    const ms = chain(firstMiniFat, fat, nSectors);
    const raw = readChain(firstMiniFat, ms.length * ssz);
    miniFat = new Uint32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.length));
  }
  const readMini = (start, size) => {
    const sects = chain(start, miniFat, miniStream.length / msz + 1);
    const out = new Uint8Array(size);
    let o = 0;
    for (const s of sects) {
      if (o >= size) break;
      const n = Math.min(msz, size - o);
      if (s * msz + n > miniStream.length) throw damaged();
      out.set(miniStream.subarray(s * msz, s * msz + n), o);
      o += n;
    }
    if (o < size) throw damaged();
    return out;
  };
  const files = new Map();
  const seen = new Set();
  let total = 0; // streams may share sectors; the sum read is capped, not just each one
  const walk = (id, prefix) => {
    if (id === NOSTREAM) return;
    if (id >= entries.length || seen.has(id)) throw damaged();
    seen.add(id);
    const e = entries[id];
    walk(e.left, prefix);
    const p = prefix + e.name;
    if (e.type === 2) {
      if (!want(p)) files.set(p, null);
      else {
        if (e.size > streamLimit || (total += e.size) > totalLimit) throw damaged();
        files.set(p, e.size < cutoff ? readMini(e.start, e.size) : readChain(e.start, e.size));
      }
    } else if (e.type === 1) {
      walk(e.child, p + '/');
    }
    walk(e.right, prefix);
  };
  seen.add(0);
  walk(root.child, '');
  return files;
}

function cfbCompare(a, b) {
  if (a.length !== b.length) return a.length - b.length;
  const A = a.toUpperCase(), B = b.toUpperCase();
  return A < B ? -1 : A > B ? 1 : 0;
}

/** Writes streams (Map or object path → bytes) into a version-3 CFB file (512-byte sectors). */
export function writeCfb(streams) {
  const SSZ = 512, MSZ = 64, CUTOFF = 4096;
  const list = streams instanceof Map ? [...streams] : Object.entries(streams);
  // Directory tree
  const nodes = [{ name: 'Root Entry', type: 5, children: new Map() }];
  for (const [path, data] of list) {
    const parts = path.split('/');
    let cur = nodes[0];
    parts.forEach((name, i) => {
      const leaf = i === parts.length - 1;
      let n = cur.children.get(name);
      if (!n) {
        n = leaf ? { name, type: 2, data } : { name, type: 1, children: new Map() };
        nodes.push(n);
        cur.children.set(name, n);
      }
      cur = n;
    });
  }
  nodes.forEach((n, i) => { n.id = i; n.left = n.right = n.child = NOSTREAM; });
  const balance = (arr) => {
    if (!arr.length) return NOSTREAM;
    const mid = arr.length >> 1;
    const n = arr[mid];
    n.left = balance(arr.slice(0, mid));
    n.right = balance(arr.slice(mid + 1));
    return n.id;
  };
  for (const n of nodes) if (n.children) n.child = balance([...n.children.values()].sort((a, b) => cfbCompare(a.name, b.name)));
  // Mini stream for small streams, regular sectors for the rest.
  const mini = [];
  const miniFat = [];
  let miniLen = 0;
  for (const n of nodes) {
    if (n.type !== 2) continue;
    n.size = n.data.length;
    if (n.size < CUTOFF) {
      if (n.size === 0) { n.start = END; continue; }
      const count = Math.ceil(n.size / MSZ);
      n.start = miniLen / MSZ;
      for (let i = 0; i < count; i++) miniFat.push(i === count - 1 ? END : n.start + i + 1);
      const padded = new Uint8Array(count * MSZ);
      padded.set(n.data);
      mini.push(padded);
      miniLen += padded.length;
    }
  }
  const sectors = []; // array of Uint8Array(512)
  const fat = [];
  const addChain = (data) => {
    if (!data.length) return END;
    const count = Math.ceil(data.length / SSZ);
    const start = sectors.length;
    for (let i = 0; i < count; i++) {
      const s = new Uint8Array(SSZ);
      s.set(data.subarray(i * SSZ, Math.min(data.length, (i + 1) * SSZ)));
      sectors.push(s);
      fat.push(i === count - 1 ? END : start + i + 1);
    }
    return start;
  };
  for (const n of nodes) if (n.type === 2 && n.size >= CUTOFF) n.start = addChain(n.data);
  const root = nodes[0];
  root.size = miniLen;
  root.start = miniLen ? addChain(concatBytes(mini)) : END;
  let miniFatStart = END;
  let nMiniFat = 0;
  if (miniFat.length) {
    const w = new ByteWriter();
    for (const v of miniFat) w.u32(v);
    while (w.length % SSZ) w.u32(FREE);
    nMiniFat = w.length / SSZ;
    miniFatStart = addChain(w.toBytes());
  }
  const dw = new ByteWriter();
  for (const n of nodes) {
    const name = n.name.slice(0, 31);
    dw.utf16(name).zeros(64 - name.length * 2);
    dw.u16((name.length + 1) * 2).u8(n.type).u8(1);
    dw.u32(n.left).u32(n.right).u32(n.child);
    dw.zeros(16 + 4 + 16);
    dw.u32(n.type === 1 ? 0 : n.start ?? END).u32(n.type === 1 ? 0 : n.size ?? 0).u32(0);
  }
  while (dw.length % SSZ) {
    dw.zeros(64).u16(0).u8(0).u8(0).u32(NOSTREAM).u32(NOSTREAM).u32(NOSTREAM).zeros(36).u32(0).u32(0).u32(0);
  }
  const dirStart = addChain(dw.toBytes());
  // FAT sectors cover 128 sectors each, themselves and the DIFAT sectors included; the header
  // lists the first 109, DIFAT sectors (127 entries + next link) the rest.
  let nFat = 0, nDifat = 0;
  for (;;) {
    nDifat = Math.max(0, Math.ceil((nFat - 109) / 127));
    if (nFat * 128 >= sectors.length + nFat + nDifat) break;
    nFat++;
  }
  const fatStart = sectors.length;
  const difatStart = fatStart + nFat;
  for (let i = 0; i < nFat; i++) fat.push(FATSECT);
  for (let i = 0; i < nDifat; i++) fat.push(0xfffffffc);
  const fw = new ByteWriter();
  for (const v of fat) fw.u32(v);
  while (fw.length < nFat * SSZ) fw.u32(FREE);
  const fatBytes = fw.toBytes();
  for (let i = 0; i < nFat; i++) sectors.push(fatBytes.subarray(i * SSZ, (i + 1) * SSZ));
  for (let d = 0; d < nDifat; d++) {
    const w = new ByteWriter(SSZ);
    for (let k = 0; k < 127; k++) {
      const f = 109 + d * 127 + k;
      w.u32(f < nFat ? fatStart + f : FREE);
    }
    w.u32(d + 1 < nDifat ? difatStart + d + 1 : END);
    sectors.push(w.toBytes());
  }
  const h = new ByteWriter(SSZ);
  h.bytes(Uint8Array.from(SIG)).zeros(16).u16(0x3e).u16(3).u16(0xfffe).u16(9).u16(6).zeros(6);
  h.u32(0).u32(nFat).u32(dirStart).u32(0).u32(CUTOFF).u32(miniFatStart).u32(nMiniFat).u32(nDifat ? difatStart : END).u32(nDifat);
  for (let i = 0; i < 109; i++) h.u32(i < nFat ? fatStart + i : FREE);
  return concatBytes([h.toBytes(), ...sectors]);
}
