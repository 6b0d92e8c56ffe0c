// The ZIP pre-check. `zipWorker` runs from its own source text in a disposable worker, so it
// refers to nothing outside itself. `host` is the worker's global scope (postMessage and
// onmessage); it may bring its own `inflateRaw(packed, limit)`, which resolves to the inflated
// bytes, or to null as soon as the output would pass `limit`; without one the web platform's
// raw-deflate stream does the work.
//
// Messages: in {bytes, limits, kind, retainParts} and {reply: {id, ok}}; out {ask: {id, metric,
// value}}, {progress}, {result} or {error, refuse}.

export function zipWorker(host) {
  const scope = host || self;
  const SKIP_OVER = 262_144;
  const PROGRESS_MS = 50;
  const SLICE = 16_384;
  const MSG = {
    truncated: 'ZIP 파일이 잘렸습니다.',
    noDirectory: 'ZIP 중앙 디렉터리를 찾지 못했습니다. 암호화 또는 손상된 문서인지 확인해 주세요.',
    zip64: 'ZIP64 또는 분할·손상된 ZIP은 지원하지 않습니다.',
    badDirectory: '손상된 ZIP 디렉터리입니다.',
    headerRange: 'ZIP 항목 범위 오류',
    unsafeName: '안전하지 않거나 중복된 ZIP 경로입니다.',
    unsupported: '암호화 또는 미지원 ZIP 압축 방식입니다.',
    localHeader: 'ZIP 로컬 헤더 오류',
    dataRange: 'ZIP 데이터 범위 또는 헤더 불일치',
    directorySize: 'ZIP 디렉터리 크기가 일치하지 않습니다.',
    storedSize: 'ZIP 항목 크기가 일치하지 않습니다.',
    overDeclared: '압축 해제 크기가 선언값을 초과했습니다.',
    sizeMismatch: '압축 해제 크기가 일치하지 않습니다.',
    badDeflate: 'ZIP 항목의 압축 데이터가 손상되었습니다.',
    dtd: 'DTD/ENTITY가 포함된 XML은 열지 않습니다.',
  };
  const fail = (message, refuse = false) => {
    const err = new Error(message);
    err.zipCheck = true;
    // Refused whatever the kind: an entry name that climbs out of the package or shadows another is
    // never opened, not even as a damaged document, since a save would write it back.
    err.refuse = refuse;
    throw err;
  };

  // CRC-32 (IEEE, reflected 0xEDB88320), eight tables: eight bytes per step.
  const CRC = new Uint32Array(8 * 256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    CRC[n] = c;
  }
  for (let n = 0; n < 256; n++) {
    for (let t = 1; t < 8; t++) CRC[t * 256 + n] = (CRC[(t - 1) * 256 + n] >>> 8) ^ CRC[CRC[(t - 1) * 256 + n] & 0xff];
  }
  function crc32(bytes) {
    let c = 0xffffffff;
    let i = 0;
    const end8 = bytes.length - (bytes.length % 8);
    while (i < end8) {
      const a = (c ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24))) >>> 0;
      c =
        CRC[1792 + (a & 0xff)] ^ CRC[1536 + ((a >>> 8) & 0xff)] ^ CRC[1280 + ((a >>> 16) & 0xff)] ^ CRC[1024 + (a >>> 24)] ^
        CRC[768 + bytes[i + 4]] ^ CRC[512 + bytes[i + 5]] ^ CRC[256 + bytes[i + 6]] ^ CRC[bytes[i + 7]];
      i += 8;
    }
    while (i < bytes.length) c = CRC[(c ^ bytes[i++]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  async function streamInflate(packed, limit) {
    const stream = new DecompressionStream('deflate-raw');
    const writer = stream.writable.getWriter();
    const reader = stream.readable.getReader();
    const out = new Uint8Array(limit);
    let length = 0;
    let stopped = false;
    // Small slices: one write inflates all of its slice at once, so the slice bounds how far a
    // bomb can grow before it is stopped.
    const feeding = (async () => {
      for (let at = 0; at < packed.length && !stopped; at += SLICE) await writer.write(packed.subarray(at, at + SLICE));
      if (!stopped) await writer.close();
    })();
    feeding.catch(() => {});
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (length + value.length > limit) {
          stopped = true;
          reader.cancel().catch(() => {});
          writer.abort().catch(() => {});
          return null;
        }
        out.set(value, length);
        length += value.length;
      }
      await feeding;
    } catch (err) {
      stopped = true;
      writer.abort().catch(() => {});
      throw err;
    }
    return length === limit ? out : out.subarray(0, length);
  }
  const inflateRaw = typeof scope.inflateRaw === 'function' ? scope.inflateRaw : streamInflate;

  // Consent questions go to the page, which answers or ends this worker.
  let asked = 0;
  const waiting = new Map();
  let limits = {};
  function ask(metric, value) {
    const normal = limits[metric];
    if (typeof normal !== 'number' || value <= normal) return undefined;
    const id = ++asked;
    return new Promise((resolve) => {
      waiting.set(id, resolve);
      scope.postMessage({ ask: { id, metric, value } });
    });
  }

  const u16 = (b, o) => b[o] | (b[o + 1] << 8);
  const u32 = (b, o) => (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0;
  const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

  function safeName(name) {
    if (name === '' || name.includes('\\') || name.startsWith('/')) return false;
    for (let i = 0; i < name.length; i++) {
      const c = name.charCodeAt(i);
      if (c < 0x20 || c === 0x7f || c === 0x3a) return false;
    }
    const body = name.endsWith('/') ? name.slice(0, -1) : name; // a folder entry ends in "/"
    for (const seg of body.split('/')) if (seg === '' || seg === '.' || seg === '..') return false;
    return true;
  }

  // The XML check walks character codes once: comments and CDATA are passed over, a declaration
  // of a DTD or an entity anywhere else refuses the part, elements are counted.
  function isNameStart(c) {
    return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95 || c > 127;
  }
  function declares(text, at) {
    const word = text.slice(at + 2, at + 9).toUpperCase();
    return word === 'DOCTYPE' || word.startsWith('ENTITY');
  }
  function scanXml(text, kind) {
    let elements = 0;
    let cells = 0;
    let worksheet = false;
    let blocks = 0;
    let presentation = false;
    let slides = 0;
    const n = text.length;
    let i = text.indexOf('<');
    while (i >= 0 && i < n) {
      const c = text.charCodeAt(i + 1);
      if (c === 33) {
        // "<!": comment, CDATA, or a declaration
        if (text.startsWith('<!--', i)) {
          const end = text.indexOf('-->', i + 4);
          i = end < 0 ? n : end + 3;
        } else if (text.startsWith('<![CDATA[', i)) {
          const end = text.indexOf(']]>', i + 9);
          i = end < 0 ? n : end + 3;
        } else {
          if (declares(text, i)) fail(MSG.dtd);
          i += 2;
        }
      } else if (isNameStart(c)) {
        elements++;
        const start = i + 1;
        let end = start;
        let colon = -1;
        for (; end < n; end++) {
          const d = text.charCodeAt(end);
          if (d === 32 || d === 9 || d === 10 || d === 13 || d === 47 || d === 62) break;
          if (d === 58) colon = end;
        }
        const local = colon < 0 ? start : colon + 1;
        const len = end - local;
        if (kind === 'xlsx') {
          if (len === 1 && text.charCodeAt(local) === 99) cells++;
          else if (len === 9 && text.startsWith('worksheet', local)) worksheet = true;
        } else if (kind === 'docx') {
          if (colon === start + 1 && text.charCodeAt(start) === 119) {
            if (len === 1 && text.charCodeAt(local) === 112) blocks++;
            else if (len === 3 && text.startsWith('tbl', local)) blocks++;
          }
        } else if (kind === 'pptx') {
          if (colon === start + 1 && text.charCodeAt(start) === 112) {
            if (len === 12 && text.startsWith('presentation', local)) presentation = true;
            else if (len === 5 && text.startsWith('sldId', local)) slides++;
          }
        }
        i = end;
      } else {
        i++;
      }
      i = text.indexOf('<', i);
    }
    return { elements, cells: worksheet ? cells : 0, blocks, slides: presentation ? slides : 0 };
  }

  function decodeXml(bytes, name) {
    const b0 = bytes[0];
    const b1 = bytes[1];
    let label = 'utf-8';
    if ((b0 === 0xff && b1 === 0xfe) || (b0 === 0x3c && b1 === 0x00)) label = 'utf-16le';
    else if ((b0 === 0xfe && b1 === 0xff) || (b0 === 0x00 && b1 === 0x3c)) label = 'utf-16be';
    try {
      return new TextDecoder(label, { fatal: true }).decode(bytes);
    } catch {
      return fail(`XML 인코딩 오류: ${name}`);
    }
  }

  async function check({ bytes, kind, retainParts }) {
    const size = bytes.length;
    await ask('file', size);
    if (size < 22) fail(MSG.truncated);

    let eocd = -1;
    for (let at = size - 22, last = Math.max(0, size - 65_557); at >= last; at--) {
      if (u32(bytes, at) === 0x06054b50 && at + 22 + u16(bytes, at + 20) === size) {
        eocd = at;
        break;
      }
    }
    if (eocd < 0) fail(MSG.noDirectory);
    const count = u16(bytes, eocd + 10);
    const dirSize = u32(bytes, eocd + 12);
    const dirStart = u32(bytes, eocd + 16);
    if (
      u16(bytes, eocd + 4) !== 0 || u16(bytes, eocd + 6) !== 0 || u16(bytes, eocd + 8) !== count ||
      count === 0xffff || dirStart === 0xffffffff || dirStart + dirSize > eocd
    ) {
      fail(MSG.zip64);
    }
    await ask('entries', count);

    const dirEnd = dirStart + dirSize;
    const records = [];
    const seen = new Set();
    let p = dirStart;
    for (let k = 0; k < count; k++) {
      if (p + 46 > dirEnd || u32(bytes, p) !== 0x02014b50) fail(MSG.badDirectory);
      const flags = u16(bytes, p + 8);
      const method = u16(bytes, p + 10);
      const crc = u32(bytes, p + 16);
      const packed = u32(bytes, p + 20);
      const length = u32(bytes, p + 24);
      const nameLen = u16(bytes, p + 28);
      const next = p + 46 + nameLen + u16(bytes, p + 30) + u16(bytes, p + 32);
      const local = u32(bytes, p + 42);
      if (next > dirEnd) fail(MSG.headerRange);
      const rawName = bytes.subarray(p + 46, p + 46 + nameLen);
      let name;
      try {
        name = strictUtf8.decode(rawName);
      } catch {
        fail(MSG.unsafeName, true);
      }
      // Part names compare without case: "Word/Document.xml" would shadow "word/document.xml".
      const key = name.toLowerCase();
      if (!safeName(name) || seen.has(key)) fail(MSG.unsafeName, true);
      seen.add(key);
      if ((flags & 1) !== 0 || (method !== 0 && method !== 8) || length === 0xffffffff || packed === 0xffffffff) {
        fail(MSG.unsupported);
      }
      if (local + 30 > dirStart || u32(bytes, local) !== 0x04034b50) fail(MSG.localHeader);
      const localNameLen = u16(bytes, local + 26);
      const start = local + 30 + localNameLen + u16(bytes, local + 28);
      let same = localNameLen === nameLen && u16(bytes, local + 8) === method && u16(bytes, local + 6) === flags;
      for (let j = 0; same && j < nameLen; j++) same = bytes[local + 30 + j] === rawName[j];
      if (!same || start + packed > dirStart) fail(MSG.dataRange);
      // Deflate cannot expand more than 1032:1; a larger declaration is false, and nobody is
      // asked about a size that cannot be real.
      if (method === 8 && length > packed * 1032 + 64) fail(MSG.sizeMismatch);
      records.push({ name, start, packed, length, crc, method, flags, local });
      p = next;
    }
    if (p !== dirEnd) fail(MSG.directorySize);

    // Entries must not share bytes: an archive whose entries all point into one stream would
    // make a small file inflate into many large parts.
    const byPlace = records.slice().sort((a, b) => a.local - b.local);
    for (let k = 1; k < byPlace.length; k++) {
      if (byPlace[k - 1].start + byPlace[k - 1].packed > byPlace[k].local) fail(MSG.dataRange);
    }

    let largest = 0;
    let total = 0;
    for (const r of records) {
      if (r.length > largest) largest = r.length;
      total += r.length;
    }
    await ask('entry', largest);
    await ask('total', total);

    const keepAll = kind === 'xlsx' || kind === 'pptx' || retainParts === true;
    const keepNamed = Array.isArray(retainParts) ? new Set(retainParts.map(String)) : null;
    const parts = [];
    const transfer = [];
    const counts = { cells: 0, blocks: 0, slides: 0 };
    let lastProgress = 0;
    for (let k = 0; k < records.length; k++) {
      const r = records[k];
      const lower = r.name.toLowerCase();
      const isXml = lower.endsWith('.xml');
      const isMarkup = isXml || lower.endsWith('.rels');
      const keep = keepAll || (keepNamed !== null && keepNamed.has(r.name));
      if (keep || r.length <= SKIP_OVER || isMarkup) {
        const data = bytes.subarray(r.start, r.start + r.packed);
        let out;
        if (r.method === 0) {
          if (r.packed !== r.length) fail(MSG.storedSize);
          out = data;
        } else {
          try {
            out = await inflateRaw(data, r.length);
          } catch {
            fail(MSG.badDeflate);
          }
          if (out === null || out.length > r.length) fail(MSG.overDeclared);
          if (out.length !== r.length) fail(MSG.sizeMismatch);
        }
        if (crc32(out) !== r.crc) fail(`ZIP CRC32 검사 실패: ${r.name}`);
        // .rels parts are XML too, and a DTD there reaches the engine's parser just the same.
        if (isMarkup) {
          const found = scanXml(decodeXml(out, r.name), kind);
          if (kind === 'docx') await ask('xmlElements', found.elements);
          counts.cells += found.cells;
          counts.blocks += found.blocks;
          counts.slides += found.slides;
        }
        if (keep) {
          const own = out === data || out.byteLength !== out.buffer.byteLength ? out.slice() : out;
          parts.push([r.name, own]);
          transfer.push(own.buffer);
        }
      }
      const now = Date.now();
      if (k === records.length - 1 || now - lastProgress >= PROGRESS_MS) {
        lastProgress = now;
        scope.postMessage({ progress: `압축 해제·검사 ${k + 1} / ${records.length}` });
      }
    }
    if (kind === 'xlsx') await ask('cells', counts.cells);
    if (kind === 'docx') await ask('blocks', counts.blocks);
    if (kind === 'pptx') await ask('slides', counts.slides);

    return {
      result: {
        parts,
        records: records.map(({ name, start, packed, length, crc, method, flags }) => ({ name, start, packed, length, crc, method, flags })),
        counts,
      },
      transfer,
    };
  }

  let started = false;
  scope.onmessage = (event) => {
    const data = event.data || {};
    if (data.reply) {
      const resolve = waiting.get(data.reply.id);
      waiting.delete(data.reply.id);
      if (resolve && data.reply.ok === true) resolve();
      return;
    }
    if (started) return;
    started = true;
    limits = data.limits || {};
    const bytes = data.bytes instanceof Uint8Array ? data.bytes : new Uint8Array(data.bytes || 0);
    check({ bytes, kind: String(data.kind || ''), retainParts: data.retainParts }).then(
      ({ result, transfer }) => scope.postMessage({ result }, transfer),
      (err) =>
        scope.postMessage({ error: err && err.zipCheck ? err.message : String((err && err.message) || err), refuse: !!(err && err.refuse) }),
    );
  };
}
