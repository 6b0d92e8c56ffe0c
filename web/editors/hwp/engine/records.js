// Tagged records of HWP 5 streams: 32-bit header (tag 10 bits, level 10 bits, size 12 bits; a size
// of 0xFFF means the real size follows as a 32-bit word).
import { ByteWriter, concatBytes } from './bytes.js';
import { fail } from './errors.js';

const B = 0x10;
export const TAG = Object.freeze({
  DOCUMENT_PROPERTIES: B, ID_MAPPINGS: B + 1, BIN_DATA: B + 2, FACE_NAME: B + 3, BORDER_FILL: B + 4,
  CHAR_SHAPE: B + 5, TAB_DEF: B + 6, NUMBERING: B + 7, BULLET: B + 8, PARA_SHAPE: B + 9, STYLE: B + 10,
  DOC_DATA: B + 11, DISTRIBUTE_DOC_DATA: B + 12, COMPATIBLE_DOCUMENT: B + 14, LAYOUT_COMPATIBILITY: B + 15,
  PARA_HEADER: B + 50, PARA_TEXT: B + 51, PARA_CHAR_SHAPE: B + 52, PARA_LINE_SEG: B + 53,
  PARA_RANGE_TAG: B + 54, CTRL_HEADER: B + 55, LIST_HEADER: B + 56, PAGE_DEF: B + 57,
  FOOTNOTE_SHAPE: B + 58, PAGE_BORDER_FILL: B + 59, SHAPE_COMPONENT: B + 60, TABLE: B + 61,
  SHAPE_COMPONENT_PICTURE: B + 69, FORM_OBJECT: B + 75,
});

/** Parses a stream into a flat list of {tag, level, data}. */
export function readRecords(bytes) {
  const out = [];
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let pos = 0;
  while (pos + 4 <= bytes.length) {
    const h = dv.getUint32(pos, true);
    pos += 4;
    const tag = h & 0x3ff, level = (h >>> 10) & 0x3ff;
    let size = h >>> 20;
    if (size === 0xfff) {
      if (pos + 4 > bytes.length) throw fail('damaged', 'DAMAGED');
      size = dv.getUint32(pos, true);
      pos += 4;
    }
    if (pos + size > bytes.length) throw fail('damaged', 'DAMAGED');
    out.push({ tag, level, data: bytes.subarray(pos, pos + size) });
    pos += size;
  }
  return out;
}

/** Nests a flat list by level: each record gets `children`. */
export function recordTree(records) {
  const roots = [];
  const stack = [];
  for (const r of records) {
    const node = { ...r, children: [] };
    while (stack.length && stack[stack.length - 1].level >= node.level) stack.pop();
    if (stack.length) stack[stack.length - 1].children.push(node);
    else roots.push(node);
    stack.push(node);
  }
  return roots;
}

export function recordHeader(tag, level, size) {
  const w = new ByteWriter(8);
  if (size >= 0xfff) w.u32(tag | (level << 10) | (0xfff << 20)).u32(size);
  else w.u32(tag | (level << 10) | (size << 20));
  return w.toBytes();
}

export class RecordWriter {
  constructor() { this.parts = []; }
  add(tag, level, data) {
    const body = data instanceof ByteWriter ? data.toBytes() : data;
    this.parts.push(recordHeader(tag, level, body.length), body);
  }
  toBytes() { return concatBytes(this.parts); }
}

export const ctrlId = (s) => ((s.charCodeAt(0) << 24) | (s.charCodeAt(1) << 16) | (s.charCodeAt(2) << 8) | s.charCodeAt(3)) >>> 0;
export const ctrlName = (v) => String.fromCharCode((v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff);
