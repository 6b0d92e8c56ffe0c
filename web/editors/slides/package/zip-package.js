// The presentation package in memory: the source entries as they came (still compressed) and an
// overlay of the parts written or removed since. An unedited export returns the opening bytes;
// an edited one copies every untouched entry's compressed data as it was.
import { MiB } from './core.js';

export const ENGINE_LIMITS = Object.freeze({ file: 1_024 * MiB, part: 512 * MiB, total: 2_048 * MiB, entries: 80_000 });
export const PLATFORM_LIMITS = Object.freeze({ file: 2_048 * MiB, part: 2_048 * MiB });

const utf8 = new TextDecoder('utf-8', { fatal: true });
const encoder = new TextEncoder();
const mib = (n) => `${(n / MiB).toFixed(1)} MiB`;
const fail = (message) => new Error(message);

/** A part name that cannot escape the package or confuse a ZIP reader. */
export function safePartName(name) {
  if (typeof name !== 'string' || name === '') return false;
  if (name.includes('\\') || name.startsWith('/') || name.includes('//')) return false;
  if (/[\u0000-\u001f\u007f]/.test(name)) return false;
  if (/^[A-Za-z]:/.test(name)) return false;
  return !name.split('/').some((s) => s === '.' || s === '..');
}

// CRC memo per written byte array: an unchanged array saved again is not summed again.
const crcMemo = new WeakMap();

export class ZipPackage {
  /**
   * core: the ZipCore; bytes: the package (none for an empty one); prepared: a loading
   * session's result {records: [{name, start, packed, length, crc, method, flags}], parts}.
   */
  constructor(core, bytes, prepared) {
    this.core = core;
    this.source = new Map();
    this.overlay = new Map();
    this.cache = new Map();
    this.buffer = null;
    if (bytes === undefined || bytes === null) return;
    if (!(bytes instanceof Uint8Array)) throw new TypeError('Uint8Array required');
    const limits = prepared ? PLATFORM_LIMITS : ENGINE_LIMITS;
    if (bytes.length > PLATFORM_LIMITS.file) {
      throw fail(`파일 크기(${mib(bytes.length)})가 브라우저에서 한 번에 다룰 수 있는 크기(${mib(PLATFORM_LIMITS.file)})를 넘어 열 수 없습니다. 그림을 압축하거나 프레젠테이션을 여러 파일로 나눈 뒤 열어 주세요.`);
    }
    if (!prepared && bytes.length > ENGINE_LIMITS.file) {
      throw fail(`파일 크기(${mib(bytes.length)})가 내부 압축 엔진 한도(${mib(ENGINE_LIMITS.file)})를 넘습니다. 파일 열기로 다시 열어 주세요.`);
    }
    if (bytes[0] === 0xd0 && bytes[1] === 0xcf) throw fail('암호화된 PPTX 또는 구형 PPT 파일입니다. 일반 PPTX로 저장해 주세요.');
    this.buffer = bytes;
    const entries = prepared
      ? prepared.records.map((r) => ({ name: r.name, data: r.start, packed: r.packed, size: r.length, crc: r.crc, method: r.method, flags: r.flags }))
      : core.scan(bytes, ENGINE_LIMITS.entries).map(([nameAt, nameLen, data, packed, size, crc, method, flags]) => {
          let name;
          try {
            name = utf8.decode(bytes.subarray(nameAt, nameAt + nameLen));
          } catch {
            throw fail('ZIP 경로는 UTF-8 또는 ASCII여야 합니다.');
          }
          return { name, data, packed, size, crc, method, flags };
        });
    let total = 0;
    for (const e of entries) {
      if (!safePartName(e.name)) throw fail(`안전하지 않은 ZIP 경로: ${e.name}`);
      if (this.source.has(e.name)) throw fail(`중복된 ZIP 경로: ${e.name}`);
      if (prepared && e.size > PLATFORM_LIMITS.part) {
        throw fail(`압축 해제한 내부 항목(${e.name}, ${mib(e.size)})이 브라우저에서 한 번에 다룰 수 있는 크기(${mib(PLATFORM_LIMITS.part)})를 넘어 열 수 없습니다. 큰 그림·동영상을 줄인 뒤 열어 주세요.`);
      }
      total += e.size;
      if (!prepared && (e.size > limits.part || total > ENGINE_LIMITS.total)) throw fail('압축 해제 한도 초과 (파트 512 MiB / 전체 2048 MiB)');
      this.source.set(e.name, {
        name: e.name,
        data: bytes.subarray(e.data, e.data + e.packed),
        size: e.size,
        crc: e.crc >>> 0,
        method: e.method,
        flags: e.flags,
      });
    }
    if (prepared?.parts) for (const [name, plain] of Object.entries(prepared.parts)) this.cache.set(name, plain);
  }

  /**
   * Inflates the source parts that `want` selects (all unless given) into the cache, so that
   * reading them afterwards needs no waiting. Each is checked against its CRC-32.
   */
  async load(want = () => true) {
    for (const entry of this.source.values()) {
      if (this.cache.has(entry.name) || !want(entry.name)) continue;
      const plain = entry.method === 0 ? entry.data : await this.core.inflate(entry.data, entry.size);
      if (this.core.crc32(plain) !== entry.crc) throw fail(`CRC32 불일치: ${entry.name}`);
      this.cache.set(entry.name, plain);
    }
  }

  names() {
    const out = [];
    for (const name of this.source.keys()) if (this.overlay.get(name) !== null) out.push(name);
    for (const [name, value] of this.overlay) if (value !== null && !this.source.has(name)) out.push(name);
    return out;
  }

  has(name) {
    if (this.overlay.has(name)) return this.overlay.get(name) !== null;
    return this.source.has(name);
  }

  /** The part's plain size in bytes, without reading it (0 for none). */
  size(name) {
    if (this.overlay.has(name)) return this.overlay.get(name)?.length ?? 0;
    return this.cache.get(name)?.length ?? this.source.get(name)?.size ?? 0;
  }

  /** The part's plain bytes; a source part must have been loaded. */
  get(name) {
    if (this.overlay.has(name)) {
      const value = this.overlay.get(name);
      if (value === null) throw fail(`파트 없음: ${name}`);
      return value;
    }
    const cached = this.cache.get(name);
    if (cached) return cached;
    const entry = this.source.get(name);
    if (!entry) throw fail(`필수 파트 없음: ${name}`);
    let plain = entry.data;
    let crc;
    if (entry.method !== 0) {
      // Parts inflate on first read where the core can; otherwise `load` must have read them.
      if (!this.core.sync) throw fail(`파트를 아직 읽지 않았습니다: ${name}`);
      ({ plain, crc } = this.core.inflateChecked(entry.data, entry.size));
    } else {
      crc = this.core.crc32(plain);
    }
    if (crc !== entry.crc) throw fail(`CRC32 불일치: ${name}`);
    this.cache.set(name, plain);
    return plain;
  }

  text(name) {
    return utf8.decode(this.get(name));
  }

  set(name, value) {
    if (!safePartName(name)) throw fail('잘못된 파트 이름');
    let bytes;
    if (typeof value === 'string') bytes = encoder.encode(value);
    else if (value instanceof Uint8Array) bytes = value.slice();
    else throw fail('파트 값은 문자열 또는 Uint8Array여야 합니다.');
    if (bytes.length > 512 * MiB) throw fail('파트 크기 한도 초과');
    this.overlay.set(name, bytes);
  }

  remove(name) {
    this.overlay.set(name, null);
  }

  snapshot() {
    return new Map(this.overlay);
  }

  restore(snapshot) {
    this.overlay = new Map(snapshot);
  }

  export() {
    if (this.overlay.size === 0 && this.buffer) return this.buffer.slice();
    const names = this.names();
    if (names.length > ENGINE_LIMITS.entries) throw fail('파트 개수 한도 초과');
    const items = names.map((name) => {
      const nameBytes = encoder.encode(name);
      if (nameBytes.length > 65_535) throw fail('ZIP 경로가 너무 깁니다.');
      if (this.overlay.has(name)) {
        const data = this.overlay.get(name);
        let c = crcMemo.get(data);
        if (c === undefined) {
          c = this.core.crc32(data);
          crcMemo.set(data, c);
        }
        return { nameBytes, data, method: 0, crc: c, size: data.length };
      }
      const e = this.source.get(name);
      return { nameBytes, data: e.data, method: e.method, crc: e.crc, size: e.size };
    });
    let total = 22;
    for (const it of items) total += 30 + 46 + 2 * it.nameBytes.length + it.data.length;
    if (total > PLATFORM_LIMITS.file) {
      throw fail(`저장할 파일(${mib(total)})이 브라우저에서 한 번에 만들 수 있는 크기(${mib(PLATFORM_LIMITS.file)})를 넘습니다. 그림을 압축하거나 프레젠테이션을 여러 파일로 나누어 저장해 주세요.`);
    }
    const out = new Uint8Array(total);
    const v = new DataView(out.buffer);
    let at = 0;
    const offsets = [];
    for (const it of items) {
      offsets.push(at);
      v.setUint32(at, 0x04034b50, true);
      v.setUint16(at + 4, 20, true);
      v.setUint16(at + 6, 0x0800, true);
      v.setUint16(at + 8, it.method, true);
      v.setUint16(at + 10, 0, true);
      v.setUint16(at + 12, 33, true);
      v.setUint32(at + 14, it.crc, true);
      v.setUint32(at + 18, it.data.length, true);
      v.setUint32(at + 22, it.size, true);
      v.setUint16(at + 26, it.nameBytes.length, true);
      v.setUint16(at + 28, 0, true);
      out.set(it.nameBytes, at + 30);
      out.set(it.data, at + 30 + it.nameBytes.length);
      at += 30 + it.nameBytes.length + it.data.length;
    }
    const dirStart = at;
    items.forEach((it, i) => {
      v.setUint32(at, 0x02014b50, true);
      v.setUint16(at + 4, 20, true);
      v.setUint16(at + 6, 20, true);
      v.setUint16(at + 8, 0x0800, true);
      v.setUint16(at + 10, it.method, true);
      v.setUint16(at + 12, 0, true);
      v.setUint16(at + 14, 33, true);
      v.setUint32(at + 16, it.crc, true);
      v.setUint32(at + 20, it.data.length, true);
      v.setUint32(at + 24, it.size, true);
      v.setUint16(at + 28, it.nameBytes.length, true);
      // extra, comment, disk, internal and external attributes stay 0
      v.setUint32(at + 42, offsets[i], true);
      out.set(it.nameBytes, at + 46);
      at += 46 + it.nameBytes.length;
    });
    v.setUint32(at, 0x06054b50, true);
    v.setUint16(at + 8, items.length, true);
    v.setUint16(at + 10, items.length, true);
    v.setUint32(at + 12, at - dirStart, true);
    v.setUint32(at + 16, dirStart, true);
    return out;
  }
}
