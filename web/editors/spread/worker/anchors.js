// Where a file's drawing (picture or chart) sits, as its drawing part says it: the cells of its
// corners with offsets, and how it follows row and column moves. Shared by the reader, the worker
// and the preserving save, so that all three put the object in the same place.
//
// A frame is {index (the anchor's place in its drawing part), kind (the anchor element's name),
// edit ('twoCell' | 'oneCell' | 'absolute'), from {col, row, colOff, rowOff}, to (same, or null),
// size {cx, cy} or null}: 0-based cells, offsets and sizes in EMU.

export const EMU_PER_PX = 9525;
const DEFAULT_COL = 72;
const DEFAULT_ROW = 22;

const px = (emu) => Math.round((Number(emu) / EMU_PER_PX) * 100) / 100;

function colName(c) {
  let s = '';
  for (let n = c; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

/** Pixels from the start of line `from` to the start of line `to` (0-based), with the sheet's own sizes. */
function span(sizes, fallback, from, to) {
  let out = 0;
  for (let i = from; i < to; i++) {
    const v = sizes?.[i + 1];
    out += v === undefined || v === null ? fallback : Number(v);
  }
  return out;
}

/** The picture-model anchor {cell, xOffset, yOffset, width, height} (pixels) of a frame on `sheet`. */
export function boxOf(frame, sheet) {
  const { from, to, size } = frame;
  const anchor = { cell: `${colName(from.col + 1)}${from.row + 1}`, xOffset: px(from.colOff), yOffset: px(from.rowOff) };
  if (to && frame.kind === 'twoCellAnchor') {
    anchor.width = Math.max(1, Math.round(span(sheet.widths, sheet.defaultWidth ?? DEFAULT_COL, from.col, to.col) - anchor.xOffset + px(to.colOff)));
    anchor.height = Math.max(1, Math.round(span(sheet.heights, sheet.defaultHeight ?? DEFAULT_ROW, from.row, to.row) - anchor.yOffset + px(to.rowOff)));
  } else if (size) {
    anchor.width = px(size.cx);
    anchor.height = px(size.cy);
  }
  return anchor;
}

/**
 * One corner after a row or column move (rule {axis, index (1-based), count, mode}). `end` says the
 * corner is the object's far one: it moves when the insertion falls inside the object, so the
 * object grows, but not when the object ends exactly where the rows are put in.
 */
function shiftCorner(corner, rule, end) {
  const line = rule.axis === 'row' ? 'row' : 'col';
  const off = rule.axis === 'row' ? 'rowOff' : 'colOff';
  const at = corner[line] + 1;
  const next = { ...corner };
  if (rule.mode === 'insert') {
    if (at > rule.index || (at === rule.index && !(end && Number(corner[off]) === 0))) next[line] += rule.count;
    return next;
  }
  const last = rule.index + rule.count - 1;
  if (at > last) next[line] -= rule.count;
  else if (at >= rule.index) {
    // The corner's line is gone: it goes to the start of the line that takes the deleted ones' place.
    next[line] = rule.index - 1;
    next[off] = 0;
  }
  return next;
}

/**
 * The frame after a row or column move, as spreadsheet programs move drawings: an object that
 * moves and sizes with cells keeps both corners on their cells (rows put in or taken out inside it
 * make it taller or shorter); one that moves but does not size keeps its size; an absolute one stays.
 */
export function shiftFrame(frame, rule) {
  if (frame.edit === 'absolute' || !frame.from) return frame;
  const from = shiftCorner(frame.from, rule, false);
  let to = frame.to;
  if (to) {
    if (frame.edit === 'oneCell') {
      const line = rule.axis === 'row' ? 'row' : 'col';
      to = { ...to, [line]: Math.max(from[line], to[line] + (from[line] - frame.from[line])) };
    } else {
      to = shiftCorner(to, rule, true);
    }
  }
  return { ...frame, from, to };
}

export const sameCorner = (a, b) => (!a && !b) || (!!a && !!b && a.col === b.col && a.row === b.row && Number(a.colOff) === Number(b.colOff) && Number(a.rowOff) === Number(b.rowOff));

/** The 0-based line and the pixels into it where `px` pixels past the start of line `start` fall. */
function lineAt(sizes, fallback, start, px, max) {
  let i = start;
  let rest = px;
  for (;;) {
    const v = sizes?.[i + 1];
    const size = v === undefined || v === null ? fallback : Number(v);
    if (rest < size || i + 1 >= max) return { line: i, off: rest };
    rest -= size;
    i++;
  }
}

/**
 * The frame of a file's drawing put where a pixel anchor {cell, xOffset, yOffset, width, height}
 * says (the inverse of `boxOf`): its corners land on the cells under them, with offsets inside those
 * cells, and a one-cell anchor takes the new size. The anchor kind and the way it follows moves stay.
 */
export function frameAt(frame, anchor, sheet) {
  const m = /^([A-Z]+)(\d+)$/.exec(String(anchor.cell));
  let col0 = 0;
  for (const ch of m[1]) col0 = col0 * 26 + ch.charCodeAt(0) - 64;
  const emu = (v) => Math.round(v * EMU_PER_PX);
  const x = lineAt(sheet.widths, sheet.defaultWidth ?? DEFAULT_COL, col0 - 1, Number(anchor.xOffset) || 0, 16_384);
  const y = lineAt(sheet.heights, sheet.defaultHeight ?? DEFAULT_ROW, Number(m[2]) - 1, Number(anchor.yOffset) || 0, 1_048_576);
  const from = { col: x.line, colOff: emu(x.off), row: y.line, rowOff: emu(y.off) };
  const out = { ...frame, from };
  if (frame.kind === 'twoCellAnchor') {
    const x2 = lineAt(sheet.widths, sheet.defaultWidth ?? DEFAULT_COL, x.line, x.off + Number(anchor.width), 16_384);
    const y2 = lineAt(sheet.heights, sheet.defaultHeight ?? DEFAULT_ROW, y.line, y.off + Number(anchor.height), 1_048_576);
    out.to = { col: x2.line, colOff: emu(x2.off), row: y2.line, rowOff: emu(y2.off) };
  } else {
    out.size = { cx: emu(Number(anchor.width)), cy: emu(Number(anchor.height)) };
  }
  return out;
}
