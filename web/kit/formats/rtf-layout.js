// The layout side of the RTF reader: paragraph properties, flat tables and page settings. A
// table that does not add up (cell counts, edges, nesting, size) abandons the structured result.

const LIMIT = 31_680; // twips: 22 inches
const MAX_COLUMNS = 128;
const MAX_CELLS = 100_000;
const ALIGN = { ql: 'left', qr: 'right', qc: 'center', qj: 'both' };
const BORDER_STYLE = { brdrs: 'single', brdrdash: 'dashed', brdrdot: 'dotted', brdrdb: 'double', brdrnil: 'nil', brdrnone: 'nil' };
const CELL_BORDER = { clbrdrt: 'top', clbrdrl: 'left', clbrdrb: 'bottom', clbrdrr: 'right' };
const PARA_TWIPS = { sb: 'before', sa: 'after', sl: 'line', li: 'left', ri: 'right', fi: 'firstLine' };
const PAGE_TWIPS = { paperw: 'width', paperh: 'height', margt: 'top', margb: 'bottom', margl: 'left', margr: 'right', headery: 'headerDistance', footery: 'footerDistance' };

const inRange = (n) => n !== null && Math.abs(n) <= LIMIT;

export function makeLayout() {
  const blocks = [];
  let broken = false;
  let rowDef = null;
  let pendingCell = { borders: {} };
  let borderTarget = null;
  let cells = [];
  let cellParagraphs = [];
  let totalCells = 0;
  let sectioned = false;
  const page = {};
  const grid = { type: null };

  const props = (state) => {
    const { intbl, ...rest } = state.para ?? {};
    return rest;
  };

  return {
    paragraph(runs, state) {
      const p = { type: 'paragraph', runs, props: props(state) };
      if (state.para?.intbl) cellParagraphs.push(p);
      else blocks.push(p);
    },
    cell(w, runs, state) {
      if (w === 'nestcell') broken = true;
      cells.push({ paragraphs: [...cellParagraphs, { type: 'paragraph', runs, props: props(state) }] });
      cellParagraphs = [];
    },
    row(w) {
      const done = cells;
      cells = [];
      cellParagraphs = [];
      if (w === 'nestrow' || broken) {
        broken = true;
        return;
      }
      const def = rowDef;
      if (!def || def.cells.length !== done.length || def.cells.length > MAX_COLUMNS) {
        broken = true;
        return;
      }
      let edge = def.left;
      for (const c of def.cells) {
        if (!(c.right > edge)) {
          broken = true;
          return;
        }
        edge = c.right;
      }
      totalCells += done.length;
      if (totalCells > MAX_CELLS) {
        broken = true;
        return;
      }
      const row = { left: def.left, gap: def.gap, height: def.height, cells: def.cells.map((c, i) => ({ ...c, paragraphs: done[i].paragraphs })) };
      const last = blocks.at(-1);
      if (last?.type === 'table') last.rows.push(row);
      else blocks.push({ type: 'table', rows: [row] });
    },
    section() {
      sectioned = true;
    },
    word(w, n, state, colors) {
      const para = (state.para ??= {});
      if (w === 'pard') {
        state.para = {};
        return;
      }
      if (ALIGN[w]) para.align = ALIGN[w];
      else if (PARA_TWIPS[w]) {
        if (inRange(n)) para[PARA_TWIPS[w]] = n;
      } else if (w === 'slmult') para.lineMult = n ?? 1;
      else if (w === 'nosnaplinegrid') para.noSnap = true;
      else if (w === 'intbl') para.intbl = true;
      else if (w === 'itap') {
        if ((n ?? 1) > 1) broken = true;
        para.intbl = (n ?? 1) > 0;
      } else if (w === 'nesttableprops') broken = true;
      else if (w === 'trowd') {
        rowDef = { left: 0, gap: 0, height: 0, cells: [] };
        pendingCell = { borders: {} };
        borderTarget = null;
      } else if ((w === 'trleft' || w === 'trgaph' || w === 'trrh') && rowDef) {
        if (inRange(n)) rowDef[{ trleft: 'left', trgaph: 'gap', trrh: 'height' }[w]] = n;
      } else if (w === 'clvmgf') pendingCell.vmerge = 'restart';
      else if (w === 'clvmrg') pendingCell.vmerge = 'continue';
      else if (CELL_BORDER[w]) borderTarget = pendingCell.borders[CELL_BORDER[w]] = { style: 'single' };
      else if (BORDER_STYLE[w]) {
        if (borderTarget) borderTarget.style = BORDER_STYLE[w];
      } else if (w === 'brdrw') {
        if (borderTarget && n !== null) borderTarget.size = Math.max(2, Math.min(96, Math.round((n * 2) / 5)));
      } else if (w === 'brdrcf') {
        if (borderTarget) borderTarget.color = colors[n] ?? null;
      } else if (/^(brdr[tblr]|box|trbrdr[tblrhv]|pgbrdr)/.test(w)) borderTarget = null;
      else if (w === 'cellx') {
        if (!rowDef) rowDef = { left: 0, gap: 0, height: 0, cells: [] };
        if (inRange(n)) rowDef.cells.push({ right: n, ...pendingCell });
        else broken = true;
        pendingCell = { borders: {} };
        borderTarget = null;
      } else if (PAGE_TWIPS[w]) {
        if (n !== null && n >= 0 && n <= LIMIT) page[PAGE_TWIPS[w]] = n;
      } else if (w === 'sectlinegrid') {
        if (n !== null && n >= 1 && n <= LIMIT) grid.linePitch = n;
      } else if (w === 'sectexpand') grid.charSpace = n ?? 0;
      else if (w === 'sectspecifycl') grid.type = 'linesAndChars';
      else if (w === 'sectspecifyl') grid.type = 'lines';
      else if (w === 'sectdefaultcl') grid.type = null;
    },
    result({ header, footer }) {
      const margins = {};
      for (const k of ['top', 'bottom', 'left', 'right']) if (page[k] !== undefined) margins[k] = page[k];
      const out = { width: page.width, height: page.height, margins };
      if (!sectioned) {
        if (grid.type && grid.linePitch) out.grid = { type: grid.type, linePitch: grid.linePitch, charSpace: grid.charSpace };
        if (header?.length) out.header = header;
        if (footer?.length) out.footer = footer;
        if (page.headerDistance !== undefined) out.headerDistance = page.headerDistance;
        if (page.footerDistance !== undefined) out.footerDistance = page.footerDistance;
      }
      return { blocks: broken ? null : blocks, page: out };
    },
  };
}
