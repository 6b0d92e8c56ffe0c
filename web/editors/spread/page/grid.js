// The sheet grid: headers, cells of the visible window only, the selection, the in-cell editor
// and column/row resizing. It shows a sheet of the mirror and reports what the user does; it
// changes nothing itself.
import { DEFAULT_COL_PX, DEFAULT_ROW_PX, makeAxis, sizeMap } from './sizes.js';
import { MAX_COLS, MAX_ROWS, colName, parseRange, rangeText, refOf, usedExtent } from './refs.js';
import { displayValue, formatCode } from '../worker/input.js';
import { KovaInteraction } from '../../../kit/interaction/index.js';
import { chartSvg } from './chart-svg.js';

const HEAD_W = 46;
const HEAD_H = 22;
const RESIZE_GRIP = 4;
const EXTRA_ROWS = 200;
const EXTRA_COLS = 30;
const MIN_COL_PX = 4;
const MIN_ROW_PX = 6;
const ZOOM = { min: 0.25, max: 4, step: 0.1 };
// The grid's text size and a cell's side padding (spread.css: .tv-grid, .tv-cell).
const BASE_FONT_PX = 13;
const CELL_PAD_PX = 6;

/**
 * What a cell shows: the calculated display text, else its value in its number format (value cells
 * of a large file come without one) or its error.
 */
export function cellText(cell, date1904 = false) {
  if (!cell) return '';
  if (cell.calc && cell.calc.display !== undefined && cell.calc.display !== null) return String(cell.calc.display);
  if (cell.error) return String(cell.error);
  // A formula not calculated yet (a large file's first view) shows the result its file saved.
  if (cell.f !== undefined && !cell.calc && (cell.v === null || cell.v === undefined)) {
    if (cell.cachedError !== undefined) return String(cell.cachedError);
    return cell.cached === undefined || cell.cached === null ? '' : displayValue(cell.cached, formatCode(cell), date1904);
  }
  if (cell.v === null || cell.v === undefined) return '';
  if (cell.f === undefined) return displayValue(cell.v, formatCode(cell), date1904);
  if (typeof cell.v === 'boolean') return cell.v ? 'TRUE' : 'FALSE';
  return String(cell.v);
}

/** The value kind of a shown cell: 1 number, 2 text, 3 logical, ≥10 error (see the worker's kinds). */
function kindOf(cell) {
  if (cell?.calc && typeof cell.calc.k === 'number') return cell.calc.k;
  if (cell?.error) return 11;
  if (typeof cell?.v === 'number') return 1;
  if (typeof cell?.v === 'boolean') return 3;
  return 2;
}

// How each line style of a workbook draws: width in pixels and the CSS line kind.
const BORDER_LOOKS = {
  hair: [1, 'dotted'], thin: [1, 'solid'], dotted: [1, 'dotted'], dashed: [1, 'dashed'], dashDot: [1, 'dashed'], dashDotDot: [1, 'dashed'],
  medium: [2, 'solid'], mediumDashed: [2, 'dashed'], mediumDashDot: [2, 'dashed'], mediumDashDotDot: [2, 'dashed'], slantDashDot: [2, 'dashed'],
  thick: [3, 'solid'], double: [3, 'double'],
};

const UNDERLINES = new Set(['single', 'double', 'singleAccounting', 'doubleAccounting']);
const HEX = /^#[0-9a-fA-F]{6}$/;

/** A cell's line as a CSS border ("1px solid #000000"), or null for none. */
export function borderLook(line) {
  const look = line && BORDER_LOOKS[line.style];
  if (!look) return null;
  return `${look[0]}px ${look[1]} ${HEX.test(line.color ?? '') ? line.color : '#000000'}`;
}

export const applyCellStyle = (el, cell) => applyStyle(el, cell);

/** Own sizes with the hidden lines (1-based indexes) at 0 pixels. */
function hide(sizes, hidden) {
  for (const i of hidden ?? []) if (Number.isInteger(i) && i > 0) sizes.set(i, 0);
  return sizes;
}

function applyStyle(el, cell) {
  const st = cell.effectiveStyle ?? cell;
  const s = el.style;
  if (st.bold) s.fontWeight = '700';
  if (st.italic) s.fontStyle = 'italic';
  const lines = [];
  if (UNDERLINES.has(st.underline)) lines.push('underline');
  if (st.strike) lines.push('line-through');
  if (lines.length) s.textDecoration = lines.join(' ');
  if (typeof st.color === 'string' && HEX.test(st.color)) s.color = st.color;
  if (typeof st.fill === 'string' && HEX.test(st.fill)) s.backgroundColor = st.fill;
  if (Number.isFinite(st.fontSize) && st.fontSize >= 6 && st.fontSize <= 72) s.fontSize = `${(st.fontSize * 4) / 3}px`;
  if (typeof st.fontName === 'string' && st.fontName && !/[<>\r\n;{}]/.test(st.fontName)) s.fontFamily = `"${st.fontName.replace(/"/g, '')}", var(--tv-font)`;
  if (st.wrap) el.classList.add('tv-wrap');
  let align = st.align && st.align !== 'general' ? st.align : null;
  if (!align) {
    const k = kindOf(cell);
    align = k === 1 ? 'right' : k === 3 || k >= 10 ? 'center' : 'left';
  }
  el.classList.add(`tv-al-${align}`);
  if (st.valign === 'top' || st.valign === 'center') el.classList.add(`tv-va-${st.valign}`);
}

export function createGrid({ win, doc, host, on }) {
  const el = (tag, cls) => {
    const n = doc.createElement(tag);
    if (cls) n.className = cls;
    return n;
  };
  const grid = el('div', 'tv-grid');
  grid.tabIndex = 0;
  grid.setAttribute('role', 'grid');
  const corner = el('div', 'tv-corner');
  const colHeads = el('div', 'tv-colheads');
  const colStrip = el('div', 'tv-strip');
  colHeads.append(colStrip);
  const rowHeads = el('div', 'tv-rowheads');
  const rowStrip = el('div', 'tv-strip');
  rowHeads.append(rowStrip);
  const viewport = el('div', 'tv-viewport');
  const sizer = el('div', 'tv-sizer');
  const lineLayer = el('div', 'tv-lines');
  const cellLayer = el('div', 'tv-cells');
  const borderLayer = el('div', 'tv-borders');
  const objectLayer = el('div', 'tv-objects');
  const pictureLayer = el('div', 'tv-pictures');
  // Frozen rows and columns: drawn again here at the viewport's edge, over the cells that scroll under them.
  const pinLayer = el('div', 'tv-pinned');
  // Pictures and charts anchored in frozen rows or columns stay with them, over the frozen band.
  const pinPictureLayer = el('div', 'tv-pictures');
  const selBox = el('div', 'tv-selection');
  const activeBox = el('div', 'tv-active');
  const fillHandle = el('div', 'tv-fill-handle');
  fillHandle.title = '채우기 핸들';
  const fillPreview = el('div', 'tv-fill-preview');
  fillPreview.hidden = true;
  const editor = el('textarea', 'tv-cell-editor');
  editor.spellcheck = false;
  editor.setAttribute('aria-label', '셀 편집');
  // Between edits the editor stays focused but unseen, so that the first key (or an input
  // method's composition, as for Hangul) lands in it and becomes the start of an edit.
  editor.classList.add('tv-idle');
  sizer.append(lineLayer, cellLayer, objectLayer, borderLayer, pictureLayer, pinLayer, selBox, activeBox, fillPreview, fillHandle, editor);
  viewport.append(sizer);
  grid.append(corner, colHeads, rowHeads, viewport);
  host.append(grid);

  let sheet = null;
  let cols = makeAxis(new Map(), DEFAULT_COL_PX);
  let rows = makeAxis(new Map(), DEFAULT_ROW_PX);
  let extent = { rows: 1, cols: 1 };
  let dates1904 = false;
  let shown = { rows: EXTRA_ROWS, cols: EXTRA_COLS };
  let sel = { r0: 1, c0: 1, r1: 1, c1: 1 };
  let active = { row: 1, col: 1 };
  let anchor = { row: 1, col: 1 };
  let editing = null; // { row, col, original }
  let frame = 0;
  let mergeIndex = new Map();
  // The grid's zoom (CSS zoom on the grid): client coordinates are divided by it, offsets and
  // scroll positions inside stay in unzoomed pixels.
  let zoom = 1;
  // Frozen rows and columns of the sheet (0: none) and the pixels they take.
  let frozen = { rows: 0, cols: 0 };
  const pinH = () => (frozen.rows ? rows.offset(frozen.rows + 1) : 0);
  const pinW = () => (frozen.cols ? cols.offset(frozen.cols + 1) : 0);
  // Where a line is drawn in the sizer: a frozen one moves with the scroll so it stays in view.
  const rowY = (r) => rows.offset(r) + (r <= frozen.rows ? viewport.scrollTop : 0);
  const colX = (c) => cols.offset(c) + (c <= frozen.cols ? viewport.scrollLeft : 0);
  let zoomOf = null;
  let zoomSheet = null;
  // Sheet id → the zoom the user chose for it in this workbook.
  const chosenZoom = new Map();

  function indexMerges(list) {
    mergeIndex = new Map();
    for (const text of list ?? []) {
      const m = /^([A-Z]+)([0-9]+):([A-Z]+)([0-9]+)$/i.exec(String(text));
      if (!m) continue;
      const r = {
        r0: Number(m[2]), c0: colOf(m[1]), r1: Number(m[4]), c1: colOf(m[3]),
      };
      mergeIndex.set(refOf(r.r0, r.c0), r);
    }
  }
  const colOf = (letters) => {
    let n = 0;
    for (const ch of letters.toUpperCase()) n = n * 26 + ch.charCodeAt(0) - 64;
    return n;
  };

  /**
   * touched: the cells a patch changed when the sheet's cell map was changed in place; the extent
   * then only grows by them (a cleared last cell leaves a little more room until the next full read).
   */
  function setSheet(next, { keepSelection = false, touched = null, date1904 = false } = {}) {
    const changed = next !== sheet;
    dates1904 = date1904;
    const sameCells = !!sheet && next?.cells === sheet.cells;
    sheet = next;
    cols = makeAxis(hide(sizeMap(sheet?.widths), sheet?.hiddenColumns), sheet?.defaultWidth ?? DEFAULT_COL_PX);
    rows = makeAxis(hide(sizeMap(sheet?.heights), [...(sheet?.hiddenRows ?? []), ...(sheet?.filterState?.hiddenRows ?? [])]), sheet?.defaultHeight ?? DEFAULT_ROW_PX);
    const f = sheet?.freeze;
    frozen = { rows: Math.min(1000, Math.max(0, Math.floor(Number(f?.rows) || 0))), cols: Math.min(100, Math.max(0, Math.floor(Number(f?.cols) || 0))) };
    // A sheet opens at the zoom its file gives it (another workbook may reuse the sheet's id).
    // A zoom the user chose for the sheet wins (it is saved with the file).
    if (sheet && `${sheet.id}:${sheet.zoom}` !== zoomOf) {
      zoomOf = `${sheet.id}:${sheet.zoom}`;
      zoomSheet = sheet.id;
      const z = Number(sheet.zoom);
      applyZoom(chosenZoom.get(sheet.id) ?? (Number.isFinite(z) && z >= 10 && z <= 400 ? z / 100 : 1));
    }
    if (sameCells && touched) {
      const grown = usedExtent(Object.fromEntries(touched.map((ref) => [ref, true])));
      extent = { rows: Math.max(extent.rows, grown.rows), cols: Math.max(extent.cols, grown.cols) };
    } else extent = usedExtent(sheet?.cells);
    indexMerges(sheet?.merges);
    sizer.classList.toggle('tv-nogrid', sheet?.gridLines === false);
    if (changed && !keepSelection) {
      cancelEdit();
    }
    grow();
    schedule();
  }

  function grow() {
    const r = Math.min(MAX_ROWS, Math.max(shown.rows, extent.rows + EXTRA_ROWS, rows.indexAt(viewport.scrollTop + viewport.clientHeight) + EXTRA_ROWS));
    const c = Math.min(MAX_COLS, Math.max(shown.cols, extent.cols + EXTRA_COLS, cols.indexAt(viewport.scrollLeft + viewport.clientWidth) + 10));
    shown = { rows: r, cols: c };
    sizer.style.width = `${cols.offset(c + 1)}px`;
    sizer.style.height = `${rows.offset(r + 1)}px`;
  }

  // A change of the selection alone moves its boxes and marks the headers; the cells, lines and
  // drawings are built again only when something else changed (on a large sheet, rebuilding the shown
  // cells after every arrow key or Enter delayed the next edit's answer).
  let contentChanged = true;
  function schedule(content = true) {
    if (content) contentChanged = true;
    if (frame) return;
    frame = win.requestAnimationFrame(() => {
      frame = 0;
      if (contentChanged) {
        contentChanged = false;
        render();
      } else markSelection();
    });
  }

  function markSelection() {
    for (const head of colStrip.children) {
      const c = Number(head.dataset.col);
      head.classList.toggle('tv-on', c >= sel.c0 && c <= sel.c1);
    }
    for (const head of rowStrip.children) {
      const r = Number(head.dataset.row);
      head.classList.toggle('tv-on', r >= sel.r0 && r <= sel.r1);
    }
    placeSelection();
  }

  function render() {
    const top = viewport.scrollTop;
    const left = viewport.scrollLeft;
    const h = viewport.clientHeight || 600;
    const w = viewport.clientWidth || 800;
    const fr = frozen.rows;
    const fc = frozen.cols;
    const ph = pinH();
    const pw = pinW();
    const rFirst = Math.max(fr + 1, rows.indexAt(top + ph));
    const rLast = Math.min(shown.rows, rows.indexAt(top + h) + 1);
    const cFirst = Math.max(fc + 1, cols.indexAt(left + pw));
    const cLast = Math.min(shown.cols, cols.indexAt(left + w) + 1);

    colStrip.replaceChildren();
    colStrip.style.transform = `translateX(${-left}px)`;
    colStrip.style.width = sizer.style.width;
    for (const c of lineList(fc, cFirst, cLast)) {
      const head = el('div', c <= fc ? 'tv-colhead tv-pinhead' : 'tv-colhead');
      const wpx = cols.size(c);
      if (wpx === 0) continue;
      head.style.left = `${colX(c)}px`;
      head.style.width = `${wpx}px`;
      head.textContent = colName(c);
      head.dataset.col = String(c);
      if (c >= sel.c0 && c <= sel.c1) head.classList.add('tv-on');
      colStrip.append(head);
    }
    rowStrip.replaceChildren();
    rowStrip.style.transform = `translateY(${-top}px)`;
    for (const r of lineList(fr, rFirst, rLast)) {
      const hpx = rows.size(r);
      if (hpx === 0) continue;
      const head = el('div', r <= fr ? 'tv-rowhead tv-pinhead' : 'tv-rowhead');
      head.style.top = `${rowY(r)}px`;
      head.style.height = `${hpx}px`;
      head.textContent = String(r);
      head.dataset.row = String(r);
      if (r >= sel.r0 && r <= sel.r1) head.classList.add('tv-on');
      rowStrip.append(head);
    }

    baseFamily = win.getComputedStyle(grid).fontFamily || 'sans-serif';
    const body = paintBlock(rFirst, rLast, cFirst, cLast, 0, 0);
    // Merges whose top-left lies above or left of the window still cover part of it.
    const cells = sheet?.cells ?? {};
    for (const [ref, m] of mergeIndex) {
      if (m.r0 >= rFirst && m.c0 >= cFirst) continue;
      if (m.r1 < rFirst || m.c1 < cFirst || m.r0 > rLast || m.c0 > cLast) continue;
      const cell = cells[ref];
      const box = el('div', 'tv-cell tv-merged');
      box.dataset.ref = ref;
      box.style.left = `${cols.offset(m.c0)}px`;
      box.style.top = `${rows.offset(m.r0)}px`;
      box.style.width = `${cols.offset(m.c1 + 1) - cols.offset(m.c0)}px`;
      box.style.height = `${rows.offset(m.r1 + 1) - rows.offset(m.r0)}px`;
      if (cell) {
        const span = el('span', 'tv-text');
        span.textContent = cellText(cell, dates1904);
        box.append(span);
        applyStyle(box, cell);
        if (cell.border) drawBorder(body.edges, cell.border, cols.offset(m.c0), rows.offset(m.r0), cols.offset(m.c1 + 1) - cols.offset(m.c0), rows.offset(m.r1 + 1) - rows.offset(m.r0));
      }
      body.cells.append(box);
    }
    lineLayer.replaceChildren(body.lines);
    cellLayer.replaceChildren(body.cells);
    borderLayer.replaceChildren(body.edges);
    drawPinned(fr, fc, ph, pw, { top, left, h, w, rFirst, rLast, cFirst, cLast });
    drawObjects(rFirst, rLast);
    drawPictures();
    placeSelection();
  }

  /** The frozen lines then the shown ones: the indexes a header strip draws. */
  function lineList(frozenCount, first, last) {
    const out = [];
    for (let i = 1; i <= frozenCount; i++) out.push(i);
    for (let i = first; i <= last; i++) out.push(i);
    return out;
  }

  // The frozen rows (across the top), the frozen columns (down the left) and their corner, each on an
  // opaque band at the viewport's edge with the grid's lines, and a darker line where they end.
  function drawPinned(fr, fc, ph, pw, v) {
    if (!fr && !fc) {
      if (pinLayer.firstChild) pinLayer.replaceChildren();
      pinPictureLayer.replaceChildren();
      return;
    }
    const lines = doc.createDocumentFragment();
    const cellsOut = doc.createDocumentFragment();
    const edges = doc.createDocumentFragment();
    const band = (cls, x, y, wpx, hpx) => {
      const d = el('div', cls);
      d.style.left = `${x}px`;
      d.style.top = `${y}px`;
      d.style.width = `${wpx}px`;
      d.style.height = `${hpx}px`;
      return d;
    };
    const backs = [];
    if (fr) backs.push(band('tv-pin-band', v.left, v.top, v.w, ph));
    if (fc) backs.push(band('tv-pin-band', v.left, v.top, pw, v.h));
    const add = (b) => {
      lines.append(b.lines);
      cellsOut.append(b.cells);
      edges.append(b.edges);
    };
    if (fr) add(paintBlock(1, fr, v.cFirst, v.cLast, v.top, 0));
    if (fc) add(paintBlock(v.rFirst, v.rLast, 1, fc, 0, v.left));
    if (fr && fc) add(paintBlock(1, fr, 1, fc, v.top, v.left));
    const lineBox = el('div', 'tv-lines');
    lineBox.append(lines);
    const cellBox = el('div', 'tv-cells');
    cellBox.append(cellsOut);
    const edgeBox = el('div', 'tv-borders');
    edgeBox.append(edges);
    const splits = [];
    if (fr) splits.push(band('tv-pin-split', v.left, v.top + ph - 1, v.w, 1));
    if (fc) splits.push(band('tv-pin-split', v.left + pw - 1, v.top, 1, v.h));
    pinLayer.replaceChildren(...backs, lineBox, cellBox, edgeBox, ...splits, pinPictureLayer);
  }

  /** Grid lines, cells and cell borders of rows r0..r1 × columns c0..c1, moved by dy and dx. */
  function paintBlock(r0, r1, c0, c1, dy, dx) {
    const lines = doc.createDocumentFragment();
    const frag = doc.createDocumentFragment();
    const edges = doc.createDocumentFragment();
    if (r1 < r0 || c1 < c0) return { lines, cells: frag, edges };
    const bottom = rows.offset(r1 + 1) + dy;
    const right = cols.offset(c1 + 1) + dx;
    const top0 = rows.offset(r0) + dy;
    const left0 = cols.offset(c0) + dx;
    for (let c = c0; c <= c1; c++) {
      if (cols.size(c) === 0) continue;
      const line = el('div', 'tv-vline');
      line.style.left = `${cols.offset(c + 1) - 1 + dx}px`;
      line.style.top = `${top0}px`;
      line.style.height = `${bottom - top0}px`;
      lines.append(line);
    }
    for (let r = r0; r <= r1; r++) {
      if (rows.size(r) === 0) continue;
      const line = el('div', 'tv-hline');
      line.style.top = `${rows.offset(r + 1) - 1 + dy}px`;
      line.style.left = `${left0}px`;
      line.style.width = `${right - left0}px`;
      lines.append(line);
    }
    const cells = sheet?.cells ?? {};
    const covered = coveredSet(r0, r1, c0, c1);
    for (let r = r0; r <= r1; r++) {
      const hpx = rows.size(r);
      if (hpx === 0) continue;
      for (let c = c0; c <= c1; c++) {
        const wpx = cols.size(c);
        if (wpx === 0) continue;
        const ref = refOf(r, c);
        if (covered.has(ref)) continue;
        const cell = cells[ref];
        const merge = mergeIndex.get(ref);
        if (!cell && !merge) continue;
        const box = el('div', 'tv-cell');
        box.dataset.ref = ref;
        const wAll = merge ? cols.offset(merge.c1 + 1) - cols.offset(c) : wpx;
        const hAll = merge ? rows.offset(merge.r1 + 1) - rows.offset(r) : hpx;
        box.style.left = `${cols.offset(c) + dx}px`;
        box.style.top = `${rows.offset(r) + dy}px`;
        box.style.width = `${wAll}px`;
        box.style.height = `${hAll}px`;
        if (merge) box.classList.add('tv-merged');
        if (cell) {
          const span = el('span', 'tv-text');
          let text = cellText(cell, dates1904);
          if (!merge) {
            const fit = fitting(cell, text, wpx, r, c, cells, covered, c0, c1);
            text = fit.text;
            if (fit.width > wpx) {
              box.style.left = `${cols.offset(c) - fit.shift + dx}px`;
              box.style.width = `${fit.width}px`;
              box.classList.add('tv-flow');
            }
          }
          span.textContent = text;
          box.append(span);
          applyStyle(box, cell);
          if (cell.border) drawBorder(edges, cell.border, cols.offset(c) + dx, rows.offset(r) + dy, wAll, hAll);
        }
        frag.append(box);
      }
    }
    return { lines, cells: frag, edges };
  }

  // Tables and pivot tables of a file, over the cells of the shown window: a table's header row and
  // every other row tinted (translucent, so the cells' own text and fills show through) inside its
  // outline; a pivot table's output outlined.
  function drawObjects(rFirst, rLast) {
    const out = doc.createDocumentFragment();
    const box = (cls, b, r0, r1) => {
      const d = el('div', cls);
      d.style.left = `${cols.offset(b.c0)}px`;
      d.style.top = `${rows.offset(r0)}px`;
      d.style.width = `${cols.offset(b.c1 + 1) - cols.offset(b.c0)}px`;
      d.style.height = `${rows.offset(r1 + 1) - rows.offset(r0)}px`;
      out.append(d);
      return d;
    };
    for (const t of sheet?.tables ?? []) {
      const b = parseRange(t.ref);
      if (!b || b.r1 < rFirst || b.r0 > rLast) continue;
      const frame = box('tv-table', b, b.r0, b.r1);
      frame.dataset.table = t.name ?? '';
      if (t.header !== false && b.r0 >= rFirst) box('tv-table-head', b, b.r0, b.r0);
      if (t.stripes === false) continue;
      const first = t.header !== false ? b.r0 + 1 : b.r0;
      for (let r = Math.max(first, rFirst); r <= Math.min(b.r1, rLast); r++) if ((r - first) % 2 === 0 && rows.size(r) > 0) box('tv-table-band', b, r, r);
    }
    for (const p of sheet?.pivots ?? []) {
      const b = parseRange(p.output);
      if (!b || b.r1 < rFirst || b.r0 > rLast) continue;
      box('tv-pivot', b, b.r0, b.r1).dataset.pivot = p.name ?? '';
    }
    objectLayer.replaceChildren(out);
  }

  // Pictures of the sheet over the cells, placed by their anchor cell and pixel offsets; an image element
  // is kept while its picture's bytes stay the same, so a redraw does not decode it again.
  const pictureEls = new Map();
  /**
   * Places a drawing at its anchor. One anchored in a frozen row (column) moves with the scroll as
   * that row (column) does and is cut off where the frozen band ends, as the frozen cells are; its
   * element records the scroll it was moved by (pinX, pinY), so a drag reads its sheet position.
   */
  function placeDrawing(node, row, col, xOff, yOff, w, h, shown, pinned) {
    const pinR = row <= frozen.rows;
    const pinC = col <= frozen.cols;
    const dx = pinC ? viewport.scrollLeft : 0;
    const dy = pinR ? viewport.scrollTop : 0;
    const x = cols.offset(col) + xOff + dx;
    const y = rows.offset(row) + yOff + dy;
    node.style.left = `${x}px`;
    node.style.top = `${y}px`;
    node.dataset.pinX = String(dx);
    node.dataset.pinY = String(dy);
    if (!pinR && !pinC) {
      node.style.clipPath = '';
      shown.push(node);
      return;
    }
    const top = viewport.scrollTop;
    const left = viewport.scrollLeft;
    // Frozen rows end at top + pinH(), frozen columns at left + pinW(); a drawing of the top band
    // does not reach into the corner, nor one of the left band above the split.
    const cut = (n) => `${Math.max(0, Math.round(n))}px`;
    const bottom = pinR ? cut(y + h - (top + pinH())) : '0px';
    const right = pinC ? cut(x + w - (left + pinW())) : '0px';
    const topCut = pinR ? '0px' : cut(top + pinH() - y);
    const leftCut = pinC ? '0px' : cut(left + pinW() - x);
    node.style.clipPath = `inset(${topCut} ${right} ${bottom} ${leftCut})`;
    pinned.push(node);
  }
  // A drawing's position on the sheet (its element's place less the scroll it was pinned by).
  const sheetPlace = (node) => ({ x: node.offsetLeft - (Number(node.dataset.pinX) || 0), y: node.offsetTop - (Number(node.dataset.pinY) || 0) });
  const drawingEls = () => [...pictureLayer.children, ...pinPictureLayer.children];

  function drawPictures() {
    const shown = [];
    const pinned = [];
    const keep = new Set();
    for (const image of sheet?.images ?? []) {
      const m = /^([A-Z]+)(\d+)$/.exec(String(image.anchor?.cell ?? ''));
      if (!m || typeof image.base64 !== 'string' || !/^image\/(png|jpeg|gif|bmp)$/.test(image.mime ?? '')) continue;
      const key = `${image.id}:${image.base64.length}:${image.base64.slice(-24)}`;
      let img = pictureEls.get(key);
      if (!img) {
        img = el('img', 'tv-picture');
        img.src = `data:${image.mime};base64,${image.base64}`;
        img.draggable = false;
        pictureEls.set(key, img);
      }
      keep.add(key);
      img.alt = image.title ?? '';
      img.dataset.image = image.id;
      img.classList.toggle('tv-picture-edit', !!image.editable && (!on.canEdit || on.canEdit()));
      img.classList.toggle('tv-on', image.id === pictureSel);
      const a = image.anchor;
      img.style.width = `${Number(a.width) || 0}px`;
      img.style.height = `${Number(a.height) || 0}px`;
      placeDrawing(img, Number(m[2]), colOf(m[1]), Number(a.xOffset) || 0, Number(a.yOffset) || 0, Number(a.width) || 0, Number(a.height) || 0, shown, pinned);
    }
    for (const chart of sheet?.charts ?? []) {
      const m = /^([A-Z]+)(\d+)$/.exec(String(chart.anchor?.cell ?? ''));
      const w = Math.round(Number(chart.anchor?.width) || 0);
      const h = Math.round(Number(chart.anchor?.height) || 0);
      if (!m || w < 8 || h < 8) continue;
      const live = liveChart(chart);
      const key = `chart:${chart.id}:${w}x${h}:${JSON.stringify(live)}`;
      let box = pictureEls.get(key);
      if (!box) {
        box = el('div', 'tv-chart');
        box.dataset.chart = chart.id;
        box.append(chartSvg(doc, live, w, h), el('div', 'tv-chart-grip'));
        pictureEls.set(key, box);
      }
      keep.add(key);
      box.style.width = `${w}px`;
      box.style.height = `${h}px`;
      box.classList.toggle('tv-chart-edit', !!chart.editable && (!on.canEdit || on.canEdit()));
      box.classList.toggle('tv-on', chart.id === chartSel);
      placeDrawing(box, Number(m[2]), colOf(m[1]), Number(chart.anchor.xOffset) || 0, Number(chart.anchor.yOffset) || 0, w, h, shown, pinned);
    }
    for (const k of pictureEls.keys()) if (!keep.has(k)) pictureEls.delete(k);
    pictureLayer.replaceChildren(...shown);
    pinPictureLayer.replaceChildren(...pinned);
  }

  /**
   * A chart with its series read from the cells they name, so that it follows edits; a series whose
   * cells hold no numbers (another workbook's, say) keeps the values the file saved.
   */
  function liveChart(chart) {
    const series = (chart.series ?? []).map((s) => {
      const out = { name: s.name, categories: s.categories, values: s.values };
      const vals = s.valuesRef && on.rangeValues?.(s.valuesRef);
      if (vals && vals.some((x) => typeof x.value === 'number')) out.values = vals.map((x) => (typeof x.value === 'number' ? x.value : null));
      const cats = s.categoriesRef && on.rangeValues?.(s.categoriesRef);
      if (cats?.some((x) => x.text !== '')) out.categories = cats.map((x) => x.text);
      const name = s.nameRef && on.rangeValues?.(s.nameRef);
      if (name?.[0]?.text) out.name = name[0].text;
      return out;
    });
    return { type: chart.type, title: chart.title, stacked: chart.stacked, legend: chart.legend, series };
  }

  /** A cell's lines over the grid lines, each centred on the grid line of its side. */
  function drawBorder(out, border, x, y, w, h) {
    if (typeof border !== 'object') return;
    for (const side of ['top', 'bottom', 'left', 'right']) {
      const line = border[side];
      const look = line && BORDER_LOOKS[line.style];
      if (!look) continue;
      const [px, kind] = look;
      const color = HEX.test(line.color ?? '') ? line.color : '#000000';
      const flat = side === 'top' || side === 'bottom';
      const at = (side === 'top' ? y : side === 'bottom' ? y + h : side === 'left' ? x : x + w) - 1 - Math.floor((px - 1) / 2);
      const edge = el('div', `tv-edge tv-edge-${side}`);
      edge.dataset.line = line.style;
      const st = edge.style;
      if (flat) {
        st.left = `${x - 1}px`;
        st.width = `${w + 1}px`;
        st.top = `${at}px`;
        st.borderTop = `${px}px ${kind} ${color}`;
      } else {
        st.top = `${y - 1}px`;
        st.height = `${h + 1}px`;
        st.left = `${at}px`;
        st.borderLeft = `${px}px ${kind} ${color}`;
      }
      out.append(edge);
    }
  }

  // Text widths as the grid draws them, for numbers that do not fit and text that flows on.
  let measureCtx = null;
  let baseFamily = '';
  function textWidth(cell, text) {
    measureCtx ??= doc.createElement('canvas').getContext('2d');
    if (!measureCtx) return 0;
    const st = cell.effectiveStyle ?? cell;
    const px = Number.isFinite(st.fontSize) && st.fontSize >= 6 && st.fontSize <= 72 ? (st.fontSize * 4) / 3 : BASE_FONT_PX;
    const family = typeof st.fontName === 'string' && st.fontName && !/[<>\r\n;{}]/.test(st.fontName) ? `"${st.fontName.replace(/"/g, '')}", ${baseFamily}` : baseFamily;
    measureCtx.font = `${st.italic ? 'italic ' : ''}${st.bold ? '700 ' : ''}${px}px ${family}`;
    return measureCtx.measureText(text).width;
  }

  /**
   * What an unmerged cell shows and how it draws ({text, width, shift}: the box starts `shift` px
   * left of the cell): a number or date too wide for its column shows #### (a cut-off figure would
   * read as another value); text on one line flows on over empty neighbours as far as it needs —
   * to the right when aligned left, to the left when aligned right, to both sides alike when
   * centred (so it stays centred on its cell).
   */
  function fitting(cell, text, wpx, r, c, cells, covered, cFirst, cLast) {
    const st = cell.effectiveStyle ?? cell;
    const as = { text, width: wpx, shift: 0 };
    if (!text || st.wrap || text.includes('\n')) return as;
    const kind = kindOf(cell);
    const room = wpx - CELL_PAD_PX;
    if (kind === 1) {
      if (textWidth(cell, text) <= room) return as;
      const hash = textWidth(cell, '#') || 7;
      return { ...as, text: '#'.repeat(Math.max(1, Math.floor(room / hash))) };
    }
    const align = st.align && st.align !== 'general' ? st.align : kind === 2 ? 'left' : 'center';
    if (kind !== 2 || !['left', 'right', 'center'].includes(align)) return as;
    const need = textWidth(cell, text) + CELL_PAD_PX;
    if (need <= wpx) return as;
    const free = (col) => {
      const ref = refOf(r, col);
      return !covered.has(ref) && !mergeIndex.has(ref) && cellText(cells[ref], dates1904) === '';
    };
    // How far the empty neighbours on one side reach towards `want` px.
    const reach = (step, stop, want) => {
      let got = 0;
      for (let col = c + step; got < want && (step > 0 ? col <= stop : col >= stop) && free(col); col += step) got += cols.size(col);
      return got;
    };
    if (align === 'left') return { ...as, width: wpx + reach(1, cLast, need - wpx) };
    if (align === 'right') {
      const left = reach(-1, cFirst, need - wpx);
      return { ...as, width: wpx + left, shift: left };
    }
    const half = (need - wpx) / 2;
    const side = Math.min(half, reach(-1, cFirst, half), reach(1, cLast, half));
    return { ...as, width: wpx + 2 * side, shift: side };
  }

  function coveredSet(rFirst, rLast, cFirst, cLast) {
    const set = new Set();
    for (const m of mergeIndex.values()) {
      if (m.r1 < rFirst || m.c1 < cFirst || m.r0 > rLast || m.c0 > cLast) continue;
      for (let r = Math.max(m.r0, rFirst); r <= Math.min(m.r1, rLast); r++) {
        for (let c = Math.max(m.c0, cFirst); c <= Math.min(m.c1, cLast); c++) {
          if (r !== m.r0 || c !== m.c0) set.add(refOf(r, c));
        }
      }
    }
    return set;
  }

  function box(r) {
    const x0 = colX(r.c0);
    const y0 = rowY(r.r0);
    return {
      left: x0,
      top: y0,
      width: Math.max(0, (r.c1 < frozen.cols ? colX(r.c1 + 1) : cols.offset(r.c1 + 1)) - x0),
      height: Math.max(0, (r.r1 < frozen.rows ? rowY(r.r1 + 1) : rows.offset(r.r1 + 1)) - y0),
    };
  }
  const place = (node, b) => {
    node.style.left = `${b.left}px`;
    node.style.top = `${b.top}px`;
    node.style.width = `${Math.max(0, b.width)}px`;
    node.style.height = `${Math.max(0, b.height)}px`;
  };
  function activeRect() {
    const m = mergeIndex.get(refOf(active.row, active.col));
    return m ?? { r0: active.row, c0: active.col, r1: active.row, c1: active.col };
  }
  function placeSelection() {
    place(selBox, box(sel));
    selBox.hidden = sel.r0 === sel.r1 && sel.c0 === sel.c1;
    place(activeBox, box(activeRect()));
    place(editor, box(activeRect()));
    const b = box(sel.r0 === sel.r1 && sel.c0 === sel.c1 ? activeRect() : sel);
    fillHandle.style.left = `${b.left + b.width - 4}px`;
    fillHandle.style.top = `${b.top + b.height - 4}px`;
    // Whole rows or columns have no corner to drag from.
    fillHandle.hidden = !on.canEdit?.() || sel.r1 === MAX_ROWS || sel.c1 === MAX_COLS;
  }

  // Selection
  function select(range, at, { scroll = true, silent = false } = {}) {
    sel = { ...range };
    active = at ? { ...at } : { row: range.r0, col: range.c0 };
    anchor = { ...active };
    if (scroll) scrollIntoView(active.row, active.col);
    schedule(false);
    if (!silent) on.select?.(getSelection());
  }
  function getSelection() {
    return { range: { ...sel }, active: { ...active }, text: rangeText(sel), activeRef: refOf(active.row, active.col) };
  }
  function extendTo(row, col) {
    sel = { r0: Math.min(anchor.row, row), c0: Math.min(anchor.col, col), r1: Math.max(anchor.row, row), c1: Math.max(anchor.col, col) };
    scrollIntoView(row, col);
    schedule(false);
    on.select?.(getSelection());
  }
  function moveActive(dr, dc, extend = false) {
    const base = extend ? { row: sel.r0 === anchor.row ? sel.r1 : sel.r0, col: sel.c0 === anchor.col ? sel.c1 : sel.c0 } : active;
    let row = base.row;
    let col = base.col;
    // Step over hidden lines and through merges.
    const m = mergeIndex.get(refOf(row, col));
    if (!extend && m) {
      if (dr > 0) row = m.r1;
      if (dc > 0) col = m.c1;
    }
    do row = Math.min(MAX_ROWS, Math.max(1, row + dr));
    while (dr !== 0 && rows.size(row) === 0 && row > 1 && row < MAX_ROWS);
    do col = Math.min(MAX_COLS, Math.max(1, col + dc));
    while (dc !== 0 && cols.size(col) === 0 && col > 1 && col < MAX_COLS);
    if (extend) {
      extendTo(row, col);
      return;
    }
    for (const mm of mergeIndex.values()) {
      if (row >= mm.r0 && row <= mm.r1 && col >= mm.c0 && col <= mm.c1) {
        row = mm.r0;
        col = mm.c0;
        break;
      }
    }
    select({ r0: row, c0: col, r1: row, c1: col }, { row, col });
  }
  function scrollIntoView(row, col) {
    const was = [viewport.scrollTop, viewport.scrollLeft];
    const top = rows.offset(row);
    const bottom = rows.offset(row + 1);
    const left = cols.offset(col);
    const right = cols.offset(col + 1);
    // A frozen line is always in view; the others scroll clear of the frozen band.
    if (row > frozen.rows) {
      if (top - pinH() < viewport.scrollTop) viewport.scrollTop = top - pinH();
      else if (bottom > viewport.scrollTop + viewport.clientHeight) viewport.scrollTop = bottom - viewport.clientHeight;
    }
    if (col > frozen.cols) {
      if (left - pinW() < viewport.scrollLeft) viewport.scrollLeft = left - pinW();
      else if (right > viewport.scrollLeft + viewport.clientWidth) viewport.scrollLeft = right - viewport.clientWidth;
    }
    grow();
    // Cells scrolled into view are drawn with the selection (the scroll event may come a frame late).
    if (viewport.scrollTop !== was[0] || viewport.scrollLeft !== was[1]) contentChanged = true;
  }

  // In-cell editing
  /** initial: the text to start with (undefined: the cell's own, null: what the editor holds);
   * external: the formula bar edits, the in-cell editor only mirrors it. */
  function startEdit(initial, { external = false } = {}) {
    if (editing) return;
    if (on.canEdit && !on.canEdit()) return;
    const ref = refOf(active.row, active.col);
    const original = on.inputOf?.(ref) ?? '';
    editing = { row: active.row, col: active.col, original, external };
    if (initial !== null) editor.value = initial === undefined ? original : initial;
    editor.classList.remove('tv-idle');
    placeSelection();
    if (!external && doc.activeElement !== editor) editor.focus({ preventScroll: true });
    if (!external && initial !== null) {
      const end = editor.value.length;
      editor.setSelectionRange(end, end);
    }
    on.editing?.(editor.value);
  }
  function cancelEdit() {
    if (!editing) return;
    editing = null;
    editor.classList.add('tv-idle');
    editor.value = '';
    on.editing?.(null);
  }
  /** Ends the in-cell edit; the value goes to the host only when it changed. */
  function commitEdit(dr = 0, dc = 0, { refocus = true } = {}) {
    if (!editing) return null;
    const { row, col, original } = editing;
    const value = editor.value;
    editing = null;
    editor.classList.add('tv-idle');
    editor.value = '';
    on.editing?.(null);
    if (refocus) focusIdle();
    const job = value !== original ? on.edit?.(refOf(row, col), value) : null;
    if (dr || dc) moveActive(dr, dc);
    return job;
  }

  function focusIdle() {
    if (doc.activeElement !== editor) editor.focus({ preventScroll: true });
  }
  editor.addEventListener('keydown', (e) => {
    if (!editing) return; // the grid's own keys, below
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Enter' && !e.altKey) {
      e.preventDefault();
      commitEdit(e.shiftKey ? -1 : 1, 0);
    } else if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      const at = editor.selectionStart;
      editor.setRangeText('\n', at, editor.selectionEnd, 'end');
    } else if (e.key === 'Tab') {
      e.preventDefault();
      commitEdit(0, e.shiftKey ? -1 : 1);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cancelEdit();
      focusIdle();
    }
    e.stopPropagation();
  });
  editor.addEventListener('input', () => {
    // Text typed between edits starts an edit with what was typed.
    if (!editing) startEdit(null);
    if (editing) on.editing?.(editor.value);
    else editor.value = '';
  });
  let keepOnBlur = false;
  editor.addEventListener('blur', () => {
    // Leaving the cell (a click elsewhere) keeps what was typed, as other spreadsheets do.
    if (editing && !editing.external && !keepOnBlur) commitEdit(0, 0, { refocus: false });
  });

  grid.addEventListener('focus', (e) => {
    if (e.target === grid) focusIdle();
  });
  grid.addEventListener('keydown', (e) => {
    if ((e.target === editor && editing) || e.isComposing || e.keyCode === 229) return;
    if (pictureSel && (e.key === 'Delete' || e.key === 'Backspace')) {
      e.preventDefault();
      const id = pictureSel;
      selectPicture(null);
      on.deletePicture?.(id);
      return;
    }
    if (chartSel && (e.key === 'Delete' || e.key === 'Backspace')) {
      e.preventDefault();
      const id = chartSel;
      selectChart(null);
      on.deleteChart?.(id);
      return;
    }
    if (chartSel && e.key === 'Escape') {
      selectChart(null);
      return;
    }
    if (pictureSel && e.key === 'Escape') {
      selectPicture(null);
      return;
    }
    const mod = e.ctrlKey || e.metaKey;
    // Command keys (save, bold, undo…) come from the editor's shortcut profile; selecting the
    // whole sheet is the grid's own.
    if (mod && !e.altKey && !e.shiftKey && (e.code === 'KeyA' || e.key.toLowerCase() === 'a')) {
      e.preventDefault();
      select({ r0: 1, c0: 1, r1: MAX_ROWS, c1: MAX_COLS }, { row: 1, col: 1 }, { scroll: false });
      return;
    }
    const moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    if (moves[e.key]) {
      e.preventDefault();
      const [dr, dc] = moves[e.key];
      moveActive(dr, dc, e.shiftKey);
      return;
    }
    if (e.key === 'Enter') {
      e.preventDefault();
      moveActive(e.shiftKey ? -1 : 1, 0);
    } else if (e.key === 'Tab') {
      e.preventDefault();
      moveActive(0, e.shiftKey ? -1 : 1);
    } else if (e.key === 'F2') {
      e.preventDefault();
      startEdit();
    } else if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      if (e.key === 'Backspace' && sel.r0 === sel.r1 && sel.c0 === sel.c1) startEdit('');
      else on.clear?.({ ...sel });
    } else if (e.key === 'PageDown' || e.key === 'PageUp') {
      e.preventDefault();
      const n = Math.max(1, Math.floor(viewport.clientHeight / DEFAULT_ROW_PX) - 1);
      moveActive(e.key === 'PageDown' ? n : -n, 0, e.shiftKey);
    } else if (e.key === 'Home' && !mod) {
      e.preventDefault();
      select({ r0: active.row, c0: 1, r1: active.row, c1: 1 }, { row: active.row, col: 1 });
    } else if (!mod && !e.altKey && e.key.length === 1 && e.target !== editor) {
      // A printable key with the grid itself focused starts a fresh edit with that character.
      e.preventDefault();
      startEdit(e.key);
    }
  });
  // An input method's composition between edits starts an edit of the active cell.
  let composing = false;
  editor.addEventListener('compositionend', () => {
    composing = false;
  });
  editor.addEventListener('compositionstart', () => {
    composing = true;
    if (!editing) startEdit(null);
  });

  grid.addEventListener('copy', (e) => {
    if (editing) return;
    const text = on.copyText?.({ ...sel });
    if (typeof text !== 'string') return;
    e.preventDefault();
    e.clipboardData?.setData('text/plain', text);
  });
  grid.addEventListener('cut', (e) => {
    if (editing) return;
    const text = on.copyText?.({ ...sel });
    if (typeof text !== 'string') return;
    e.preventDefault();
    e.clipboardData?.setData('text/plain', text);
    on.clear?.({ ...sel });
  });
  grid.addEventListener('paste', (e) => {
    if (editing) return;
    const text = e.clipboardData?.getData('text/plain');
    if (typeof text !== 'string') return;
    e.preventDefault();
    on.paste?.({ row: sel.r0, col: sel.c0 }, text);
  });

  // Pointer: selection, fill handle, double-click editing, header selection and resizing. Every
  // drag runs through the interaction kit: threshold, capture, edge auto-scroll, Escape.
  const { startDrag, HINTS } = KovaInteraction;
  let drag = null;
  /** Starts a kit drag; its modifier hint shows in the editor's status bar while it runs. */
  const track = (event, options, kind) => {
    const clear = () => kind && on.hint?.('');
    drag = startDrag(event, {
      ...options,
      onStart: (s) => {
        if (kind) on.hint?.(HINTS[kind]);
        options.onStart?.(s);
      },
      onEnd: (s) => {
        clear();
        options.onEnd?.(s);
      },
      onCancel: (s) => {
        clear();
        options.onCancel?.(s);
      },
    });
    return drag;
  };
  // An element's box in the pointer's (client) pixels. Under the grid's zoom, WebKit reports boxes in
  // unzoomed pixels (their place divided by the zoom too) and Chromium in client pixels; a box's
  // width against its layout width tells which.
  function screenRect(node) {
    const r = node.getBoundingClientRect();
    const k = zoom === 1 || !(node.offsetWidth > 0) ? 1 : zoom / (r.width / node.offsetWidth);
    if (Math.abs(k - 1) < 0.01) return r;
    return { left: r.left * k, top: r.top * k, right: r.right * k, bottom: r.bottom * k, width: r.width * k, height: r.height * k };
  }
  // A point on screen inside the frozen band is not scrolled.
  const inPane = (screen, pinned, scroll) => (screen < pinned ? screen : screen + scroll);
  const pointAt = (clientX, clientY) => {
    const rect = screenRect(viewport);
    const x = inPane((clientX - rect.left) / zoom, pinW(), viewport.scrollLeft);
    const y = inPane((clientY - rect.top) / zoom, pinH(), viewport.scrollTop);
    return { row: Math.min(shown.rows, rows.indexAt(Math.max(0, y))), col: Math.min(shown.cols, cols.indexAt(Math.max(0, x))) };
  };
  /** Auto-scroll only along the axis a drag works on (header drags must not scroll the other way). */
  const edgesOf = (axis) => () => {
    const r = screenRect(viewport);
    return axis === 'column'
      ? { left: r.left, right: r.right, top: -Infinity, bottom: Infinity }
      : axis === 'row'
        ? { left: -Infinity, right: Infinity, top: r.top, bottom: r.bottom }
        : r;
  };
  // A chart: a click selects it, a drag moves it, its corner grip sizes it, Delete removes it.
  let chartSel = null;
  function selectChart(id) {
    chartSel = id;
    for (const box of drawingEls()) if (box.dataset.chart) box.classList.toggle('tv-on', box.dataset.chart === id);
  }
  const CHART_MIN = { w: 240, h: 180 };
  const CHART_MAX = { w: 1800, h: 1200 };
  function pickChart(e, box) {
    const id = box.dataset.chart;
    const sizing = e.target.classList?.contains('tv-chart-grip');
    selectPicture(null);
    selectChart(id);
    focusIdle();
    e.preventDefault();
    const x0 = box.offsetLeft;
    const y0 = box.offsetTop;
    const w0 = box.offsetWidth;
    const h0 = box.offsetHeight;
    const svg = box.querySelector('svg');
    const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
    const place = () => {
      const { x, y } = sheetPlace(box);
      const col = cols.indexAt(x);
      const row = rows.indexAt(y);
      return { cell: refOf(row, col), xOffset: Math.round(x - cols.offset(col)), yOffset: Math.round(y - rows.offset(row)) };
    };
    track(e, {
      target: viewport,
      scroller: viewport,
      lazyBegin: true,
      onMove: (s) => {
        const dx = (s.x - e.clientX) / zoom;
        const dy = (s.y - e.clientY) / zoom;
        if (sizing) {
          // The drawing stretches while the grip moves; it is drawn anew at its size once the worker agrees.
          const w = clamp(Math.round(w0 + dx), CHART_MIN.w, CHART_MAX.w);
          const h = clamp(Math.round(h0 + dy), CHART_MIN.h, CHART_MAX.h);
          box.style.width = `${w}px`;
          box.style.height = `${h}px`;
          if (svg) {
            svg.setAttribute('preserveAspectRatio', 'none');
            Object.assign(svg.style, { width: `${w}px`, height: `${h}px` });
          }
        } else {
          box.style.left = `${Math.max(0, x0 + dx)}px`;
          box.style.top = `${Math.max(0, y0 + dy)}px`;
        }
      },
      onEnd: () => {
        if (sizing) {
          if (box.offsetWidth === w0 && box.offsetHeight === h0) return;
          on.moveChart?.(id, { ...place(), width: box.offsetWidth, height: box.offsetHeight });
        } else if (box.offsetLeft !== x0 || box.offsetTop !== y0) on.moveChart?.(id, place());
      },
      onCancel: () => {
        Object.assign(box.style, { left: `${x0}px`, top: `${y0}px`, width: `${w0}px`, height: `${h0}px` });
        if (svg) Object.assign(svg.style, { width: '', height: '' });
      },
    });
  }
  // A picture made in the editor: a click selects it (Delete removes it), a drag moves it to a new place.
  let pictureSel = null;
  function selectPicture(id) {
    pictureSel = id;
    for (const img of drawingEls()) if (img.dataset.image) img.classList.toggle('tv-on', img.dataset.image === id);
  }
  function pickPicture(e) {
    const img = e.target;
    const id = img.dataset.image;
    selectPicture(id);
    focusIdle();
    e.preventDefault();
    const x0 = img.offsetLeft;
    const y0 = img.offsetTop;
    track(e, {
      target: viewport,
      scroller: viewport,
      lazyBegin: true,
      onMove: (s) => {
        img.style.left = `${Math.max(0, x0 + (s.x - e.clientX) / zoom)}px`;
        img.style.top = `${Math.max(0, y0 + (s.y - e.clientY) / zoom)}px`;
      },
      onEnd: () => {
        if (img.offsetLeft === x0 && img.offsetTop === y0) return;
        const { x, y } = sheetPlace(img);
        const col = cols.indexAt(x);
        const row = rows.indexAt(y);
        on.movePicture?.(id, { cell: refOf(row, col), xOffset: Math.round(x - cols.offset(col)), yOffset: Math.round(y - rows.offset(row)) });
      },
      onCancel: () => {
        img.style.left = `${x0}px`;
        img.style.top = `${y0}px`;
      },
    });
  }

  const mergeAt = (row, col) => [...mergeIndex.values()].find((mm) => row >= mm.r0 && row <= mm.r1 && col >= mm.c0 && col <= mm.c1);

  viewport.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || (e.target === editor && editing) || e.target === fillHandle) return;
    if (editing) commitEdit();
    if (e.target.classList?.contains('tv-picture-edit')) {
      selectChart(null);
      pickPicture(e);
      return;
    }
    const chartBox = e.target.closest?.('.tv-chart-edit');
    if (chartBox) {
      pickChart(e, chartBox);
      return;
    }
    selectChart(null);
    selectPicture(null);
    const before = { sel: { ...sel }, active: { ...active }, anchor: { ...anchor } };
    const p = pointAt(e.clientX, e.clientY);
    if (e.shiftKey) extendTo(p.row, p.col);
    else {
      const m = mergeAt(p.row, p.col);
      if (m) select({ ...m }, { row: m.r0, col: m.c0 }, { scroll: false });
      else select({ r0: p.row, c0: p.col, r1: p.row, c1: p.col }, { ...p }, { scroll: false });
    }
    focusIdle();
    e.preventDefault();
    track(e, {
      target: viewport,
      scroller: viewport,
      autoScroll: { rect: edgesOf('cell') },
      lazyBegin: true,
      onMove: (s) => {
        const q = pointAt(s.x, s.y);
        if (sel.r1 !== q.row || sel.c1 !== q.col || sel.r0 !== q.row || sel.c0 !== q.col) extendTo(q.row, q.col);
      },
      onCancel: () => {
        sel = before.sel;
        active = before.active;
        anchor = before.anchor;
        schedule(false);
        on.select?.(getSelection());
      },
    }, 'select');
  });
  viewport.addEventListener('dblclick', (e) => {
    if ((e.target === editor && editing) || e.target === fillHandle) return;
    startEdit();
  });
  viewport.addEventListener('scroll', () => {
    grow();
    schedule();
  });

  // Fill handle: drags the selection's contents down, up, right or left along the longer way.
  function fillTarget(q) {
    const down = q.row > sel.r1 ? q.row - sel.r1 : 0;
    const up = q.row < sel.r0 ? sel.r0 - q.row : 0;
    const right = q.col > sel.c1 ? q.col - sel.c1 : 0;
    const left = q.col < sel.c0 ? sel.c0 - q.col : 0;
    if (Math.max(down, up) >= Math.max(right, left)) {
      if (down) return { ...sel, r1: q.row };
      if (up) return { ...sel, r0: q.row };
      return null;
    }
    if (right) return { ...sel, c1: q.col };
    if (left) return { ...sel, c0: q.col };
    return null;
  }
  fillHandle.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !on.canEdit?.()) return;
    e.preventDefault();
    e.stopPropagation();
    if (editing) commitEdit();
    focusIdle();
    const source = { ...sel };
    let target = null;
    track(e, {
      target: fillHandle,
      scroller: viewport,
      autoScroll: { rect: edgesOf('cell') },
      cursor: 'crosshair',
      onMove: (s) => {
        target = fillTarget(pointAt(s.x, s.y));
        fillPreview.hidden = !target;
        if (target) place(fillPreview, box(target));
      },
      onEnd: (s) => {
        fillPreview.hidden = true;
        if (!target) return;
        sel = { ...target };
        schedule();
        on.select?.(getSelection());
        on.fill?.(source, target, { ctrl: s.ctrl });
      },
      onCancel: () => {
        fillPreview.hidden = true;
      },
    }, 'fill');
  });

  /** A pointer's place along a header strip in sheet pixels (the frozen lines do not scroll). */
  function headPos(axis, clientX, clientY) {
    const rect = screenRect(axis === 'column' ? colHeads : rowHeads);
    return axis === 'column'
      ? inPane((clientX - rect.left) / zoom, pinW(), viewport.scrollLeft)
      : inPane((clientY - rect.top) / zoom, pinH(), viewport.scrollTop);
  }

  /** The header line under the pointer that a drag resizes, or null. */
  function gripAt(axis, clientX, clientY) {
    const geo = axis === 'column' ? cols : rows;
    const pos = headPos(axis, clientX, clientY);
    const i = geo.indexAt(Math.max(0, pos));
    if (geo.offset(i + 1) - pos <= RESIZE_GRIP) return { index: i, pos };
    if (pos - geo.offset(i) <= RESIZE_GRIP && i > 1) return { index: i - 1, pos };
    return { index: null, at: i, pos };
  }

  function headerPointer(axis, e) {
    if (e.button !== 0) return;
    const heads = axis === 'column' ? colHeads : rowHeads;
    const geo = axis === 'column' ? cols : rows;
    const grip = gripAt(axis, e.clientX, e.clientY);
    e.preventDefault();
    if (editing) commitEdit();
    focusIdle();
    if (grip.index !== null) {
      const index = grip.index;
      const from = geo.size(index);
      const guide = el('div', `tv-resize-guide tv-resize-${axis}`);
      let size = from;
      const show = () => {
        if (axis === 'column') guide.style.left = `${geo.offset(index) + size}px`;
        else guide.style.top = `${geo.offset(index) + size}px`;
      };
      track(e, {
        target: heads,
        cursor: axis === 'column' ? 'col-resize' : 'row-resize',
        lazyBegin: true,
        onStart: () => {
          sizer.append(guide);
          show();
        },
        onMove: (s) => {
          size = Math.max(axis === 'column' ? MIN_COL_PX : MIN_ROW_PX, Math.round(from + (axis === 'column' ? s.dx : s.dy) / zoom));
          show();
        },
        onEnd: () => {
          guide.remove();
          if (size !== from) on.resize?.(axis, index, size);
        },
        onCancel: () => guide.remove(),
      }, axis === 'column' ? 'border' : null);
      return;
    }
    let i = grip.at;
    const whole = (a) =>
      axis === 'column' ? { r0: 1, c0: Math.min(a, i), r1: MAX_ROWS, c1: Math.max(a, i) } : { r0: Math.min(a, i), c0: 1, r1: Math.max(a, i), c1: MAX_COLS };
    const first = e.shiftKey ? (axis === 'column' ? anchor.col : anchor.row) : i;
    const at = axis === 'column' ? { row: 1, col: first } : { row: first, col: 1 };
    select(whole(first), at, { scroll: false });
    track(e, {
      target: heads,
      scroller: viewport,
      autoScroll: { rect: edgesOf(axis) },
      lazyBegin: true,
      onMove: (s) => {
        const p = headPos(axis, s.x, s.y);
        const j = Math.min(axis === 'column' ? MAX_COLS : MAX_ROWS, geo.indexAt(Math.max(0, p)));
        if (j === i) return;
        i = j;
        sel = whole(first);
        grow();
        schedule();
        on.select?.(getSelection());
      },
    }, 'select');
  }
  colHeads.addEventListener('pointerdown', (e) => headerPointer('column', e));
  rowHeads.addEventListener('pointerdown', (e) => headerPointer('row', e));
  // A double click on a column's right border fits the column to its contents.
  colHeads.addEventListener('dblclick', (e) => {
    const grip = gripAt('column', e.clientX, e.clientY);
    if (grip.index !== null) on.autofit?.('column', grip.index);
  });
  // The resize cursor shows near a header's edge (the first header's leading edge excepted).
  // The axes are read at each move: a new sheet or a resize replaces them.
  for (const [axis, heads] of [['column', colHeads], ['row', rowHeads]]) {
    heads.addEventListener('pointermove', (e) => {
      if (drag?.active) return;
      heads.classList.toggle('tv-resizing', gripAt(axis, e.clientX, e.clientY).index !== null);
    });
  }
  // Ctrl+wheel zooms the grid (a touchpad pinch smoothly, a wheel notch by 10 %); the zoom so chosen
  // is the sheet's own from then on.
  function setZoom(next) {
    const z = applyZoom(next);
    if (zoomSheet !== null) chosenZoom.set(zoomSheet, z);
    return z;
  }
  function applyZoom(next) {
    const z = Math.min(ZOOM.max, Math.max(ZOOM.min, Math.round(Number(next) * 1000) / 1000));
    if (!Number.isFinite(z) || z === zoom) return zoom;
    zoom = z;
    grid.style.zoom = z === 1 ? '' : String(z);
    grow();
    schedule();
    on.zoom?.(zoom);
    return zoom;
  }
  grid.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      setZoom(KovaInteraction.wheelZoom(e, zoom, ZOOM));
    },
    { passive: false },
  );
  corner.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    select({ r0: 1, c0: 1, r1: MAX_ROWS, c1: MAX_COLS }, { row: 1, col: 1 }, { scroll: false });
    focusIdle();
  });

  const resizeWatch = new win.ResizeObserver(() => {
    grow();
    schedule();
  });
  resizeWatch.observe(viewport);

  return {
    element: grid,
    viewport,
    setSheet,
    select,
    getSelection,
    startEdit,
    cancelEdit,
    commitEdit,
    get editing() {
      return editing ? { ...editing, value: editor.value } : null;
    },
    setEditorText(text) {
      if (editing) editor.value = text;
    },
    focus: () => focusIdle(),
    refresh: schedule,
    renderNow: render,
    headerSize: { width: HEAD_W, height: HEAD_H },
    /** Ends an input method's composition in the cell editor without ending the edit. */
    commitComposition() {
      if (doc.activeElement !== editor) return;
      keepOnBlur = true;
      try {
        editor.blur();
        editor.focus({ preventScroll: true });
      } finally {
        keepOnBlur = false;
      }
    },
    isEditorTarget: (target) => target === grid || target === editor,
    columnSize: (index) => cols.size(index),
    /** A chart drawn as the grid draws it (series from the cells they name), `w` × `h` pixels. */
    chartElement(chart, w, h) {
      const box = el('div', 'tv-chart');
      box.append(chartSvg(doc, liveChart(chart), w, h));
      return box;
    },
    /** The same chart as a bare SVG element. */
    chartSvg: (chart, w, h) => chartSvg(doc, liveChart(chart), w, h),
    setZoom,
    /** The zooms the user chose (sheet id → percent). */
    chosenZooms: () => new Map([...chosenZoom].map(([id, z]) => [id, Math.round(z * 100)])),
    /** A new workbook starts from the zooms its file gives. */
    forgetZooms() {
      chosenZoom.clear();
      zoomOf = null;
      zoomSheet = null;
    },
    get zoom() {
      return zoom;
    },
    get composing() {
      return composing;
    },
    cancelDrag: () => drag?.cancel(),
    dispose() {
      drag?.cancel();
      resizeWatch.disconnect();
      if (frame) win.cancelAnimationFrame(frame);
      grid.remove();
    },
  };
}
