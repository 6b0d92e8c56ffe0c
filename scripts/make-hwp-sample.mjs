// Makes the HWP editor's sample document (web/editors/hwp/sample.hwp) with our own engine:
// a heading, body text with a footnote, a table and a small picture. Run it again after a change
// to the engine's HWP writer; a unit test checks that the file is what this script makes.
//
//   node scripts/make-hwp-sample.mjs
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { createBlankDocument } from '../web/editors/hwp/engine/index.js';

/** A small PNG drawn here: a sky-blue band over a green one. */
export function samplePicture() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), 8 + data.length);
    return out;
  };
  const w = 32, h = 16;
  const rows = [];
  for (let y = 0; y < h; y++) {
    const row = [0];
    for (let x = 0; x < w; x++) row.push(...(y < 10 ? [135, 196, 235] : [92, 160, 88]));
    rows.push(...row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return new Uint8Array(Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(Buffer.from(rows), { level: 9 })), chunk('IEND', Buffer.alloc(0)),
  ]));
}

export function makeSample() {
  const doc = createBlankDocument();
  const base = doc.model.sections[0].paragraphs[0];
  const para = (text, extra = {}) => ({ text, para: base.para, runs: [{ start: 0, fmt: base.runs[0].fmt }], ...extra });
  // i18n-skip-begin: the sample document's own text
  doc.spliceParagraphs(0, 0, 1, [
    para('한글 문서 예시', { style: '제목 1' }),
    para('이 문서는 KOVA Suite의 HWP 편집기로 만든 예시입니다. 글자를 고치고 Ctrl+S로 저장해 보세요.', {
      notes: [{ at: 29, kind: 'footnote', paragraphs: [para('각주는 쪽의 아래에 나타납니다.')] }],
    }),
    para('주간 과일 주문'),
    para('', { images: [{ at: 0, image: { width: 14400, height: 7200, mime: 'image/png', data: samplePicture(), name: 'sample.png' } }] }),
    para('표와 그림도 그대로 저장됩니다.'),
  ]);
  doc.insertTable(0, 2, 3, 3, { texts: [['품목', '수량', '단가'], ['사과', '12', '1,200'], ['배', '8', '2,500']] });
  // i18n-skip-end
  return new Uint8Array(doc.exportHwp());
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  writeFileSync(new URL('../web/editors/hwp/sample.hwp', import.meta.url), makeSample());
}
