// Presentation fixtures for the slides tests: a small ZIP writer (deflated or stored entries,
// optional extra fields, data descriptors and an archive comment) over the editor's new-document
// parts, with slides of our own shapes.
import { deflateRawSync, deflateSync } from 'node:zlib';
import { crc32 } from '../../kit/zip/crc32.js';
import { blankParts } from '../../editors/slides/package/blank.js';

const enc = new TextEncoder();

/** entries: [{name, data (text or bytes), method (8), extra (bytes), descriptor (bool)}]. */
export function zip(entries, { comment = '' } = {}) {
  const chunks = [];
  const central = [];
  let at = 0;
  for (const e of entries) {
    const name = enc.encode(e.name);
    const plain = typeof e.data === 'string' ? enc.encode(e.data) : e.data;
    const method = e.method ?? 8;
    const data = method === 8 ? new Uint8Array(deflateRawSync(plain)) : plain;
    const crc = crc32(plain);
    const extra = e.extra ?? new Uint8Array(0);
    const flags = e.descriptor ? 8 : 0;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(flags, 6);
    local.writeUInt16LE(method, 8);
    local.writeUInt16LE(33, 12);
    local.writeUInt32LE(e.descriptor ? 0 : crc, 14);
    local.writeUInt32LE(e.descriptor ? 0 : data.length, 18);
    local.writeUInt32LE(e.descriptor ? 0 : plain.length, 22);
    local.writeUInt16LE(name.length, 26);
    local.writeUInt16LE(extra.length, 28);
    const offset = at;
    chunks.push(local, name, extra, data);
    at += 30 + name.length + extra.length + data.length;
    if (e.descriptor) {
      const d = Buffer.alloc(16);
      d.writeUInt32LE(0x08074b50, 0);
      d.writeUInt32LE(crc, 4);
      d.writeUInt32LE(data.length, 8);
      d.writeUInt32LE(plain.length, 12);
      chunks.push(d);
      at += 16;
    }
    const c = Buffer.alloc(46);
    c.writeUInt32LE(0x02014b50, 0);
    c.writeUInt16LE(20, 4);
    c.writeUInt16LE(20, 6);
    c.writeUInt16LE(flags, 8);
    c.writeUInt16LE(method, 10);
    c.writeUInt16LE(33, 14);
    c.writeUInt32LE(crc, 16);
    c.writeUInt32LE(data.length, 20);
    c.writeUInt32LE(plain.length, 24);
    c.writeUInt16LE(name.length, 28);
    c.writeUInt16LE(extra.length, 30);
    c.writeUInt32LE(offset, 42);
    central.push(c, name, extra);
  }
  const dirStart = at;
  const dirSize = central.reduce((n, b) => n + b.length, 0);
  const com = enc.encode(comment);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dirSize, 12);
  end.writeUInt32LE(dirStart, 16);
  end.writeUInt16LE(com.length, 20);
  return new Uint8Array(Buffer.concat([...chunks, ...central, end, com]));
}

const EMU = 9525;
const e = (px) => Math.round(px * EMU);
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** A text box shape (pixels). */
export const textBox = (id, name, [x, y, w, h], text, extra = '') =>
  `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="${esc(name)}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>` +
  `<p:spPr><a:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>${extra}</p:spPr>` +
  `<p:txBody><a:bodyPr wrap="square"/><a:lstStyle/>${String(text).split('\n').map((t) => `<a:p><a:r><a:rPr lang="ko-KR" sz="2400"/><a:t>${esc(t)}</a:t></a:r></a:p>`).join('')}</p:txBody></p:sp>`;

/** A preset shape with a solid fill. */
export const shape = (id, name, prst, [x, y, w, h], fill = '2F6FD0', extra = '') =>
  `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="${esc(name)}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>` +
  `<p:spPr><a:xfrm${extra}><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></a:xfrm><a:prstGeom prst="${prst}"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="${fill}"/></a:solidFill></p:spPr></p:sp>`;

/** A picture of part rId (pixels), cropped by {l, t, r, b} fractions. */
export const picture = (id, name, rid, [x, y, w, h], crop = null) =>
  `<p:pic><p:nvPicPr><p:cNvPr id="${id}" name="${esc(name)}"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>` +
  `<p:blipFill><a:blip r:embed="${rid}"/>${crop ? `<a:srcRect l="${Math.round(crop.l * 100000)}" t="${Math.round(crop.t * 100000)}" r="${Math.round(crop.r * 100000)}" b="${Math.round(crop.b * 100000)}"/>` : ''}<a:stretch><a:fillRect/></a:stretch></p:blipFill>` +
  `<p:spPr><a:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>`;

/** A group (pixels for its frame; child frame in pixels) of the given children XML. */
export const group = (id, name, [x, y, w, h], [cx, cy, cw, ch], children) =>
  `<p:grpSp><p:nvGrpSpPr><p:cNvPr id="${id}" name="${esc(name)}"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>` +
  `<p:grpSpPr><a:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/><a:chOff x="${e(cx)}" y="${e(cy)}"/><a:chExt cx="${Math.max(1, e(cw))}" cy="${Math.max(1, e(ch))}"/></a:xfrm></p:grpSpPr>${children}</p:grpSp>`;

/** A table frame: column widths and row heights in pixels, rows of cell texts. */
export const table = (id, name, [x, y, w, h], columns, heights, rows) =>
  `<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="${id}" name="${esc(name)}"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>` +
  `<p:xfrm><a:off x="${e(x)}" y="${e(y)}"/><a:ext cx="${e(w)}" cy="${e(h)}"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>` +
  `<a:tblGrid>${columns.map((c) => `<a:gridCol w="${e(c)}"/>`).join('')}</a:tblGrid>` +
  rows.map((r, i) => `<a:tr h="${e(heights[i])}">${r.map((t) => `<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="ko-KR" sz="1800"/><a:t>${esc(t)}</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>`).join('')}</a:tr>`).join('') +
  '</a:tbl></a:graphicData></a:graphic></p:graphicFrame>';

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const body = Buffer.concat([head.subarray(4), data]);
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(new Uint8Array(body)), 0);
  return Buffer.concat([head.subarray(0, 4), body, tail]);
}

/** A PNG of w × h pixels, each [r, g, b] from pixel(x, y). */
export function png(w, h, pixel) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) raw.set(pixel(x, y), y * (w * 3 + 1) + 1 + x * 3);
  return new Uint8Array(Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk('IHDR', ihdr), pngChunk('IDAT', deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0))]));
}

export const PNG = png(4, 2, (x) => (x < 2 ? [220, 30, 30] : [30, 30, 220]));

/**
 * A PPTX: slides as lists of shape XML; images {rid: bytes} attached to every slide;
 * layoutShapes: non-placeholder shapes on the layout; entry options per part name.
 */
export function pptx({ slides = [[textBox(2, '제목', [80, 60, 800, 80], '첫 슬라이드')]], images = {}, layoutShapes = '', entryOptions = {}, comment = '', extraParts = {} } = {}) {
  const parts = blankParts({ slides: slides.map((s) => s.join('')) });
  if (layoutShapes) parts['ppt/slideLayouts/slideLayout2.xml'] = parts['ppt/slideLayouts/slideLayout2.xml'].replace('</p:grpSpPr>', `</p:grpSpPr>${layoutShapes}`);
  const media = {};
  Object.entries(images).forEach(([rid, bytes], i) => {
    media[rid] = `ppt/media/image${i + 1}.png`;
    parts[media[rid]] = bytes;
  });
  if (Object.keys(media).length) {
    slides.forEach((_, i) => {
      const name = `ppt/slides/_rels/slide${i + 1}.xml.rels`;
      parts[name] = parts[name].replace('</Relationships>', Object.entries(media).map(([rid, part]) =>
        `<Relationship Id="${rid}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/${part.split('/').pop()}"/>`).join('') + '</Relationships>');
    });
  }
  Object.assign(parts, extraParts);
  return zip(Object.entries(parts).map(([name, data]) => ({ name, data, ...(entryOptions[name] ?? {}) })), { comment });
}
