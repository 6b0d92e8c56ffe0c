// DocInfo stream: face names, char shapes and para shapes, turned into model formats.
import { ByteReader, colorrefToHex } from './bytes.js';
import { TAG } from './records.js';
import { charFormat, paraFormat, ALIGNS, DEFAULT_FONT } from './model.js';

export function readDocInfo(records) {
  const faces = []; // Hangul faces come first; char shapes index them by language group.
  let faceCounts = null;
  const charShapes = [];
  const paraShapes = [];
  const binData = []; // BIN_DATA records in order; pictures refer to them by 1-based id
  const styles = []; // paragraph style names by id; the first is the normal style
  let sectionCount = 1;
  for (const r of records) {
    const rd = new ByteReader(r.data);
    try {
      switch (r.tag) {
        case TAG.DOCUMENT_PROPERTIES: sectionCount = rd.u16(); break;
        case TAG.ID_MAPPINGS: {
          const ints = [];
          while (rd.left() >= 4) ints.push(rd.i32());
          faceCounts = ints.slice(1, 8);
          break;
        }
        case TAG.FACE_NAME: rd.u8(); faces.push(rd.hwpString()); break;
        case TAG.BIN_DATA: {
          const props = rd.u16();
          const entry = { type: props & 0xf, compress: (props >>> 4) & 3 };
          if (entry.type === 1) { entry.id = rd.u16(); entry.ext = rd.hwpString(); }
          binData.push(entry);
          break;
        }
        case TAG.STYLE: styles.push(rd.hwpString()); break;
        case TAG.CHAR_SHAPE: charShapes.push(readCharShape(rd)); break;
        case TAG.PARA_SHAPE: paraShapes.push(readParaShape(rd)); break;
        default: break;
      }
    } catch {
      // A short record keeps what was read; the rest of the document may still be usable.
      if (r.tag === TAG.CHAR_SHAPE) charShapes.push({ face: 0, sizePt: 10 });
      if (r.tag === TAG.PARA_SHAPE) paraShapes.push({});
      if (r.tag === TAG.BIN_DATA) binData.push({ type: -1 });
    }
  }
  const hangulFaces = faceCounts ? faces.slice(0, Math.max(0, faceCounts[0])) : faces;
  return {
    sectionCount,
    charShapes: charShapes.map((c) => charFormat({ ...c, font: hangulFaces[c.face] || faces[0] || DEFAULT_FONT })),
    paraShapes: paraShapes.map((p) => paraFormat(p)),
    dropped: {},
    binData,
    styles,
    pictures: [],
  };
}

function readCharShape(rd) {
  const face = rd.u16();
  rd.skip(12 + 7 * 4);
  const base = rd.i32();
  const props = rd.u32();
  rd.skip(2);
  const color = rd.u32();
  return {
    face,
    sizePt: base / 100,
    italic: !!(props & 1),
    bold: !!(props & 2),
    underline: ((props >>> 2) & 3) !== 0,
    strike: ((props >>> 18) & 7) !== 0,
    color: colorrefToHex(color),
  };
}

const LS_TYPES = ['percent', 'fixed', 'between', 'atLeast'];

function readParaShape(rd) {
  const p1 = rd.u32();
  const left = rd.i32(), right = rd.i32(), indent = rd.i32(), before = rd.i32(), after = rd.i32();
  let lineSpacing = rd.i32();
  let lineSpacingType = LS_TYPES[p1 & 3] || 'percent';
  if (rd.left() >= 2 + 2 + 2 + 8 + 4 + 4 + 4) {
    rd.skip(2 + 2 + 2 + 8 + 4);
    lineSpacingType = LS_TYPES[rd.u32() & 0x1f] || 'percent';
    lineSpacing = rd.u32();
  }
  return { align: ALIGNS[(p1 >>> 2) & 7] || 'justify', left, right, indent, before, after, lineSpacing, lineSpacingType };
}
