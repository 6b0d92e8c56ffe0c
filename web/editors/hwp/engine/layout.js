// Lays sections out into pages: paragraphs broken into lines, tables into grids, page breaks
// when the content area is full. Output is in CSS pixels at 96 dpi.
import { PX_PER_HU, ptToPx } from './measure.js';
import { runSpans, paragraph, DEFAULT_CHAR } from './model.js';
import { masterFor } from './master-page.js';

const TAB_PX = 8000 * PX_PER_HU;
const CELL_PAD_X = 510 * PX_PER_HU, CELL_PAD_Y = 141 * PX_PER_HU;

export function pageBox(page) {
  const w = (page.landscape ? page.height : page.width) * PX_PER_HU;
  const h = (page.landscape ? page.width : page.height) * PX_PER_HU;
  return {
    width: w, height: h,
    left: (page.left + (page.gutter || 0)) * PX_PER_HU, right: w - page.right * PX_PER_HU,
    top: (page.top + (page.header || 0)) * PX_PER_HU, bottom: h - (page.bottom + (page.footer || 0)) * PX_PER_HU,
  };
}

/** Breaks one paragraph into lines of positioned pieces, relative to x = 0, y = 0. */
export function layoutParagraph(p, width, measure) {
  const para = p.para;
  const left = para.left * PX_PER_HU, right = para.right * PX_PER_HU, indent = para.indent * PX_PER_HU;
  const spans = runSpans(p);
  const text = p.text;
  // A note's number is drawn after the character before its anchor: that character's advance
  // makes the room, so the caret and the text after it move with the number.
  const marks = (p.notes || []).map((n) => n.at).filter((at) => at > 0 && at <= text.length);
  // Per-character advance widths (cached per format and character; kerning is not modelled).
  const adv = new Float64Array(text.length);
  const fmtOf = new Array(text.length);
  for (const s of spans) {
    const widths = charWidths(measure, s.fmt);
    for (let i = s.start; i < s.end; i++) {
      fmtOf[i] = s.fmt;
      const code = text.charCodeAt(i);
      if (code === 9 || code === 10 || (code >= 0xdc00 && code <= 0xdfff)) continue;
      const ch = code >= 0xd800 && code <= 0xdbff ? text.slice(i, i + 2) : text[i];
      let w = widths.get(ch);
      if (w === undefined) { w = measure(ch, s.fmt); widths.set(ch, w); }
      adv[i] = w;
    }
  }
  for (const at of marks) adv[at - 1] += markWidth(fmtOf[at - 1]);
  const lines = [];
  let start = 0;
  const firstX = left + Math.max(0, indent);
  const restX = left + Math.max(0, -indent);
  for (;;) {
    const x0 = lines.length === 0 ? firstX : restX;
    const avail = Math.max(8, width - x0 - right);
    let x = 0, i = start, lastSpace = -1, end = -1, hard = false;
    for (; i < text.length; i++) {
      const c = text[i];
      if (c === '\n') { end = i; hard = true; break; }
      const w = c === '\t' ? TAB_PX - ((x0 + x) % TAB_PX || 0) || TAB_PX : adv[i];
      if (x + w > avail && i > start && c !== ' ') {
        end = lastSpace >= start ? lastSpace + 1 : i;
        break;
      }
      if (c === ' ') lastSpace = i;
      x += w;
    }
    if (end < 0) end = text.length;
    lines.push(makeLine(p, start, end, x0, avail, fmtOf, adv, spans, hard || end === text.length, marks));
    start = hard ? end + 1 : end;
    if (start >= text.length && !(hard && start === text.length)) break;
    if (lines.length > 100000) break;
  }
  return { lines, left, right };
}

const markWidth = (fmt) => ptToPx(fmt.sizePt) * 0.62;
/** The format of a note's number: the text's own, smaller. */
const markFormat = (fmt) => ({ ...fmt, sizePt: Math.max(1, Math.round(fmt.sizePt * 60) / 100), underline: false, strike: false });

function makeLine(p, start, end, x0, avail, fmtOf, adv, spans, last, marks = []) {
  let maxPx = 0;
  for (let i = start; i < end; i++) maxPx = Math.max(maxPx, ptToPx(fmtOf[i].sizePt));
  if (!maxPx) {
    const f = fmtOf[Math.max(0, Math.min(start, fmtOf.length - 1))] || spans[spans.length - 1].fmt;
    maxPx = ptToPx(f.sizePt);
  }
  const xs = new Float64Array(end - start + 1);
  let x = 0;
  for (let i = start; i < end; i++) {
    xs[i - start] = x;
    x += p.text[i] === '\t' ? Math.max(TAB_PX - ((x0 + x) % TAB_PX), 2) : adv[i];
  }
  xs[end - start] = x;
  // Trailing spaces do not count for alignment.
  let visible = x;
  for (let i = end - 1; i >= start && p.text[i] === ' '; i--) visible = xs[i - start];
  let shift = 0;
  let letterSpacing = 0, wordSpacing = 0; // handed to the SVG so drawn text matches the caret
  const align = p.para.align;
  if (align === 'right') shift = avail - visible;
  else if (align === 'center') shift = (avail - visible) / 2;
  else if ((align === 'distribute' || align === 'divide') && end - start > 1 && visible < avail) {
    const extra = (avail - visible) / (end - start - 1);
    letterSpacing = extra;
    for (let i = 1; i < xs.length; i++) xs[i] += extra * Math.min(i, end - start - 1);
  } else if (align === 'justify' && !last) {
    const spaces = [];
    for (let i = start; i < end; i++) if (p.text[i] === ' ' && xs[i - start] < visible) spaces.push(i);
    if (spaces.length && visible < avail) {
      const extra = (avail - visible) / spaces.length;
      wordSpacing = extra;
      let add = 0;
      let si = 0;
      for (let i = start; i <= end; i++) {
        xs[i - start] += add;
        if (si < spaces.length && spaces[si] === i) { add += extra; si++; }
      }
    }
  }
  for (let i = 0; i < xs.length; i++) xs[i] += x0 + Math.max(0, shift);
  const ls = p.para;
  let height;
  if (ls.lineSpacingType === 'fixed') height = Math.max(1, ls.lineSpacing * PX_PER_HU);
  else if (ls.lineSpacingType === 'between') height = maxPx + ls.lineSpacing * PX_PER_HU;
  else if (ls.lineSpacingType === 'atLeast') height = Math.max(maxPx, ls.lineSpacing * PX_PER_HU);
  else height = (maxPx * (ls.lineSpacing || 160)) / 100;
  // Pieces: runs split at tabs and line breaks; each piece keeps its format.
  const pieces = [];
  for (const s of spans) {
    const a = Math.max(s.start, start), b = Math.min(s.end, end);
    let i = a;
    while (i < b) {
      let j = i;
      while (j < b && p.text[j] !== '\t' && p.text[j] !== '\n' && !(j > i && marks.includes(j))) j++;
      if (j > i) pieces.push({ start: i, end: j, x: xs[i - start], width: xs[j - start] - xs[i - start], fmt: s.fmt, text: p.text.slice(i, j), letterSpacing, wordSpacing });
      i = j < b && marks.includes(j) && p.text[j] !== '\t' && p.text[j] !== '\n' ? j : j + 1;
    }
  }
  // Notes anchored on this line: where their number goes (x is relative, like xs).
  // Notes at one offset stand side by side in their order, each in the room its own number made.
  const notes = [];
  // A note at the paragraph's very start has no character before it: its number hangs just left of the text.
  (p.notes || []).forEach((n, index) => {
    if ((n.at > start || (n.at === 0 && start === 0)) && n.at <= end) {
      const f = fmtOf[Math.max(0, n.at - 1)] ?? p.runs[0].fmt;
      const later = p.notes.filter((m, k) => k > index && m.at === n.at).length;
      notes.push({ index, x: xs[n.at - start] - markWidth(f) * (1 + later), fmt: markFormat(f), size: ptToPx(f.sizePt) });
    }
  });
  // soft: wrapped, so offset `end` belongs to the next line's start.
  return { start, end, xs, height, ascent: maxPx * 0.85, textHeight: maxPx, pieces, soft: !last, notes };
}

/** Lays out a table: returns rows of cells with their positions and laid out paragraphs. */
function layoutTable(t, maxWidth, measure) {
  const cols = Math.max(1, t.cols);
  const colW = new Array(cols).fill(0);
  for (const c of t.cells) if ((c.colSpan || 1) === 1 && c.col < cols && c.width > 0) colW[c.col] = Math.max(colW[c.col], c.width * PX_PER_HU);
  for (const c of t.cells) {
    const span = c.colSpan || 1;
    if (span > 1 && c.width > 0) {
      const have = colW.slice(c.col, c.col + span).reduce((a, b) => a + b, 0);
      const missing = colW.slice(c.col, c.col + span).filter((w) => !w).length;
      if (missing) for (let k = c.col; k < Math.min(cols, c.col + span); k++) if (!colW[k]) colW[k] = Math.max(0, c.width * PX_PER_HU - have) / missing;
    }
  }
  const known = colW.reduce((a, b) => a + b, 0);
  const unknown = colW.filter((w) => !w).length;
  if (unknown) { const each = Math.max(20, (maxWidth - known) / unknown); for (let k = 0; k < cols; k++) if (!colW[k]) colW[k] = each; }
  const total = colW.reduce((a, b) => a + b, 0);
  if (total > maxWidth) for (let k = 0; k < cols; k++) colW[k] *= maxWidth / total;
  const colX = [0];
  for (let k = 0; k < cols; k++) colX.push(colX[k] + colW[k]);
  const rows = Math.max(1, t.rows);
  const laid = t.cells.map((c, index) => ({ c, index })).filter(({ c }) => c.row < rows && c.col < cols).map(({ c, index }) => {
    const span = Math.min(c.colSpan || 1, cols - c.col);
    const w = colX[c.col + span] - colX[c.col];
    const paras = c.paragraphs.map((p) => ({ p, ...layoutBlock(p, Math.max(8, w - 2 * CELL_PAD_X), measure) }));
    const content = paras.reduce((s, x) => s + x.height, 0) + 2 * CELL_PAD_Y;
    return { cell: c, index, x: colX[c.col], w, paras, need: Math.max(content, (c.height || 0) * PX_PER_HU) };
  });
  const rowH = new Array(rows).fill(0);
  for (const l of laid) if ((l.cell.rowSpan || 1) === 1) rowH[l.cell.row] = Math.max(rowH[l.cell.row], l.need);
  for (const l of laid) {
    const span = Math.min(l.cell.rowSpan || 1, rows - l.cell.row);
    if (span > 1) {
      const have = rowH.slice(l.cell.row, l.cell.row + span).reduce((a, b) => a + b, 0);
      if (have < l.need) rowH[l.cell.row + span - 1] += l.need - have;
    }
  }
  for (let r = 0; r < rows; r++) if (!rowH[r]) rowH[r] = 20;
  return { laid, rowH, width: colX[cols] };
}

const widthCache = new WeakMap(); // measure → Map(format key → Map(char → px))
function charWidths(measure, fmt) {
  let byFmt = widthCache.get(measure);
  if (!byFmt) { byFmt = new Map(); widthCache.set(measure, byFmt); }
  const key = `${fmt.font}|${fmt.sizePt}|${fmt.bold}|${fmt.italic}`;
  let m = byFmt.get(key);
  if (!m) { m = new Map(); byFmt.set(key, m); }
  return m;
}

// Paragraph objects are never changed in place, so a layout stays valid for the same object,
// width and measurer; after an edit only the touched paragraphs are laid out again.
const blockCache = new WeakMap();

/** Text lines and tables of a paragraph, stacked, with heights (relative coordinates). */
function layoutBlock(p, width, measure) {
  const hit = blockCache.get(p);
  if (hit && hit.width === width && hit.measure === measure) return hit.block;
  const block = computeBlock(p, width, measure);
  blockCache.set(p, { width, measure, block });
  return block;
}

function computeBlock(p, width, measure) {
  const before = p.para.before * PX_PER_HU, after = p.para.after * PX_PER_HU;
  const { lines } = layoutParagraph(p, width, measure);
  const textLines = p.text.length || !(p.tables.length || p.images?.length || p.forms?.length) ? lines : [];
  const tables = p.tables.map((t) => layoutTable(t.table, width, measure));
  // Pictures keep their size unless wider than the column, then scale down.
  const images = (p.images || []).map(({ image }) => {
    const w = Math.max(1, image.width * PX_PER_HU), h = Math.max(1, image.height * PX_PER_HU);
    const k = w > width ? width / w : 1;
    return { image, width: w * k, height: h * k };
  });
  const forms = (p.forms || []).map((form) => formBox(form, width, measure));
  let h = before + textLines.reduce((s, l) => s + l.height, 0) + images.reduce((s, i) => s + i.height, 0)
    + forms.reduce((s, f) => s + f.height, 0) + tables.reduce((s, t) => s + t.rowH.reduce((a, b) => a + b, 0), 0) + after;
  return { lines: textLines, tables, images, forms, before, after, height: h };
}

/**
 * Pages of the document: [{section, width, height, items, lines}] where items are text pieces
 * and rules to draw, and lines are body text lines for hit testing and the caret; cells and
 * cellLines do the same for the cells of body tables (nested tables are drawn only).
 */
export function layoutDocument(doc, measure) {
  const run = new Pagination(doc, measure);
  run.run(Infinity);
  return run.pages;
}

// What a page's layout depends on besides the paragraphs before it; a section object may be
// given new paragraphs or a new page setup in place, so the values are copied.
const sectionView = (s) => ({ page: s.page, header: s.header, footer: s.footer, masterPages: s.masterPages, paragraphs: s.paragraphs });

/** Orders two layout points {si, pi, unit}. */
const comparePoints = (a, b) => a.si - b.si || a.pi - b.pi || a.unit - b.unit;

/**
 * Pages laid out a few at a time, so the first page can be shown before the last is known.
 * `pages` holds finished pages only. Given the layout of an earlier state of the document, the
 * pages before the first changed paragraph are taken over as they are (paragraph arrays and
 * paragraphs are replaced on every change, never changed in place) and the layout goes on from
 * the start of the page where the changed paragraph's predecessor ended.
 */
export class Pagination {
  constructor(doc, measure, previous = null) {
    this.measure = measure;
    this.sections = doc.sections.map(sectionView);
    this.total = this.sections.reduce((n, s) => n + s.paragraphs.length, 0);
    this.pages = [];
    this.starts = []; // per page: where it began {si, pi, unit, footnoteNo, endnotes, secPage}
    this.done = false;
    this.endnotes = [];
    this.footnoteNo = 0;
    this.page = null;
    this.y = 0;
    this.si = 0;
    this.pi = 0;
    this.unit = 0;
    this.secPage = 0;
    this.laid = 0; // paragraphs finished, for the estimate
    this.laidAtStart = 0;
    this.hint = previous?.done ? previous.pages.length : previous?.hint ?? null;
    const from = previous ? this._reusable(previous) : null;
    if (from) this._resume(previous, from);
    else if (this.sections.length) this._startSection(0);
    else this.done = true;
  }

  /** Pages expected in all: exact once done, else the earlier layout's count or a guess by paragraphs. */
  estimate() {
    const have = this.pages.length + (this.page ? 1 : 0);
    if (this.done) return this.pages.length;
    if (this.hint) return Math.max(have, this.hint);
    // Finished pages against the paragraphs they hold.
    const held = this.laidAtStart ?? 0;
    return held > 0 ? Math.max(have, Math.ceil((this.pages.length * this.total) / held)) : have;
  }

  /** Lays out until `count` pages are finished, the layout is done or the clock passes `deadline` (ms). */
  run(count, deadline = Infinity, now = () => globalThis.performance?.now?.() ?? Date.now()) {
    while (!this.done && this.pages.length < count) {
      this._next();
      if (deadline !== Infinity && now() >= deadline) break;
    }
    return this.done;
  }

  /** The first point whose layout may differ, as a page index to start again from; null for none. */
  _reusable(previous) {
    const old = previous.sections, now = this.sections;
    if (old.length !== now.length) return null; // endnotes and section starts move: lay out again
    let at = null;
    for (let si = 0; si < now.length && !at; si++) {
      const a = old[si], b = now[si];
      if (a.page !== b.page || a.header !== b.header || a.footer !== b.footer || a.masterPages !== b.masterPages) at = { si, pi: 0 };
      else if (a.paragraphs !== b.paragraphs) {
        const n = Math.min(a.paragraphs.length, b.paragraphs.length);
        let k = 0;
        while (k < n && a.paragraphs[k] === b.paragraphs[k]) k++;
        at = { si, pi: k };
      }
    }
    if (!at) return previous.starts.length - 1 >= 0 && previous.done ? -1 : previous.starts.length - 1;
    // The page on which the paragraph before the change ended: whether the changed one still
    // starts there depends on it. A section's first paragraph goes back to the section's start.
    const limit = at.pi === 0 ? { si: at.si, pi: 0, unit: 0 } : { si: at.si, pi: at.pi, unit: 0 };
    let j = -1;
    for (let i = 0; i < previous.starts.length; i++) {
      const st = previous.starts[i];
      if (at.pi === 0 ? comparePoints(st, limit) <= 0 : comparePoints(st, limit) < 0) j = i;
      else break;
    }
    return j;
  }

  _resume(previous, j) {
    if (j === -1) {
      // Nothing changed: the same pages.
      Object.assign(this, { pages: previous.pages, starts: previous.starts, done: true, endnotes: previous.endnotes, laid: this.total });
      return;
    }
    const st = previous.starts[j];
    this.pages = previous.pages.slice(0, j);
    this.starts = previous.starts.slice(0, j);
    this.endnotes = previous.endnotes.slice(0, st.endnotes);
    this.footnoteNo = st.footnoteNo;
    this.si = st.si;
    this.pi = st.pi;
    this.unit = st.unit;
    this.secPage = st.secPage;
    this.laid = this.sections.slice(0, st.si).reduce((n, s) => n + s.paragraphs.length, 0) + st.pi;
    this._open();
    this.page = null;
    this._newPage(true);
  }

  _open() {
    const section = this.sections[this.si];
    this.box = pageBox(section.page);
    this.width = this.box.right - this.box.left;
  }

  _startSection(si) {
    this.si = si;
    this.pi = 0;
    this.unit = 0;
    this.secPage = 0;
    this._open();
    this._newPage(true);
  }

  // The foot of the page holds the footnotes of its lines; the body ends above them.
  _bottom() {
    const page = this.page;
    return this.box.bottom - (page.notes.length ? page.notesHeight + NOTE_GAP : 0);
  }

  /** Finishes the page in hand and begins the next at the current point (`fresh`: the point begins it). */
  _newPage(fresh = false) {
    if (this.page) this._finish();
    const si = this.si, section = this.sections[si], box = this.box, measure = this.measure;
    this.starts.push({ si, pi: this.pi, unit: this.unit, footnoteNo: this.footnoteNo, endnotes: this.endnotes.length, secPage: this.secPage });
    this.laidAtStart = this.laid;
    this.fresh = fresh;
    const page = { section: si, width: box.width, height: box.height, items: [], lines: [], cells: [], cellLines: [], notes: [], notesHeight: 0 };
    this.page = page;
    this.secPage += 1;
    this.y = box.top;
    // Header below the top margin, footer above the bottom margin (no page-number fields).
    const hu = section.page;
    if (section.header) drawFlow(page, section.header, box.left, hu.top * PX_PER_HU, box.right - box.left, measure);
    if (section.footer) {
      const blocks = section.footer.map((q) => layoutBlock(q, box.right - box.left, measure));
      const h = blocks.reduce((s, b) => s + b.height, 0);
      drawFlow(page, section.footer, box.left, box.height - hu.bottom * PX_PER_HU - h, box.right - box.left, measure);
    }
    // The master page lies behind the body: its logo at the body's top left; its text in the top
    // margin, ending where the header begins, so that it never covers the body's first lines.
    const master = masterFor(section, this.secPage);
    if (master) {
      if (master.logo) {
        const w = Math.max(1, master.logo.width * PX_PER_HU), h = Math.max(1, master.logo.height * PX_PER_HU);
        const k = w > box.right - box.left ? (box.right - box.left) / w : 1;
        page.items.push({ kind: 'image', x: box.left, y: box.top, width: w * k, height: h * k, image: master.logo, master: true });
      }
      if (master.text) {
        const paras = masterParagraphs(master);
        const h = paras.reduce((sum, q) => sum + layoutBlock(q, box.right - box.left, measure).height, 0);
        drawFlow(page, paras, box.left, Math.max(0, hu.top * PX_PER_HU - h), box.right - box.left, measure);
      }
    }
  }

  /** Footnotes at the foot of the finished page, under a short rule. */
  _finish() {
    const page = this.page;
    this.page = null;
    this.pages.push(page);
    if (!page.notes.length) return;
    const box = pageBox(this.sections[page.section].page);
    const width = box.right - box.left;
    let y = box.bottom - page.notesHeight;
    page.items.push({ kind: 'rect', x: box.left, y: y - NOTE_GAP / 2, width: Math.min(width / 3, 200), height: 0.5 });
    for (const { no, note } of page.notes) {
      const b = noteBlock(note, width, this.measure);
      drawNote(page, note, no, b, box.left, y, width, this.measure);
      y += b.height;
    }
  }

  /** One step: the rest of a paragraph, the endnotes, or the move to the next section or the end. */
  _next() {
    const section = this.sections[this.si];
    if (this.pi < section.paragraphs.length) {
      this._paragraph(section.paragraphs[this.pi], this.pi, this.unit);
      this.fresh = false;
      this.pi += 1;
      this.unit = 0;
      this.laid += 1;
      return;
    }
    // Endnotes close the document, after a short rule, each with its number.
    if (this.si === this.sections.length - 1 && this.endnotes.length) this._endnotes(this.unit);
    if (this.si + 1 < this.sections.length) this._startSection(this.si + 1);
    else {
      this._finish();
      this.done = true;
    }
  }

  _endnotes(from) {
    const { box, width, measure } = this;
    const at = (u) => { this.unit = u; return u >= from; };
    let u = 0;
    if (at(u++)) {
      if (this.y + NOTE_GAP > this._bottom() && this.y > box.top) this._newPage();
      this.page.items.push({ kind: 'rect', x: box.left, y: this.y + NOTE_GAP / 2, width: Math.min(width / 3, 200), height: 0.5 });
      this.y += NOTE_GAP;
    }
    this.endnotes.forEach((note, k) => {
      if (!at(u++)) return;
      const b = noteBlock(note, width, measure);
      if (this.y + b.height > this._bottom() && this.y > box.top) this._newPage();
      drawNote(this.page, note, k + 1, b, box.left, this.y, width, measure);
      this.y += b.height;
    });
  }

  /**
   * Places a paragraph from its unit `from` on: 0 the break and space before it, then its lines,
   * its caret line, pictures, form objects and table rows one unit each, then the space after.
   * A page begun by a unit starts again at that unit when the layout is resumed.
   */
  _paragraph(p, pi, from) {
    const { box, width, measure } = this;
    const si = this.si;
    const block = layoutBlock(p, width, measure);
    const at = (u) => { this.unit = u; return u >= from; };
    const overflows = (h) => this.y + h > this._bottom() && this.y > box.top;
    let u = 0;
    if (at(u++)) {
      if (p.pageBreak && pi > 0 && !this.fresh) this._newPage();
      this.y += block.before;
    }
    if (!block.lines.length && !block.tables.length && !block.images.length && !block.forms.length) return;
    for (const line of block.lines) {
      if (!at(u++)) continue;
      const notes = line.notes.filter((n) => p.notes[n.index].kind !== 'endnote');
      const need = notes.reduce((h, n) => h + noteBlock(p.notes[n.index], width, measure).height, 0) + (notes.length && !this.page.notes.length ? NOTE_GAP : 0);
      if (overflows(line.height + need)) this._newPage();
      const page = this.page, y = this.y;
      placeLine(page, line, box.left, y, { section: si, paragraph: pi }, true);
      for (const n of line.notes) {
        const note = p.notes[n.index];
        const no = note.kind === 'endnote' ? this.endnotes.push(note) : ++this.footnoteNo;
        page.items.push({ kind: 'text', x: box.left + n.x, y: y + line.ascent - n.size * 0.38, width: 0, text: `${no})`, fmt: n.fmt, where: null });
        if (note.kind !== 'endnote') {
          page.notes.push({ no, note });
          page.notesHeight += noteBlock(note, width, measure).height;
        }
      }
      this.y += line.height;
    }
    if (!block.lines.length && at(u++)) {
      // A paragraph holding only a table: a zero-width caret line at the table's top.
      this.page.lines.push({ section: si, paragraph: pi, start: 0, end: 0, xs: [0], ox: box.left, y: this.y, height: ptToPx(p.runs[0].fmt.sizePt) });
    }
    for (const img of block.images) {
      if (!at(u++)) continue;
      if (overflows(img.height)) this._newPage();
      this.page.items.push({ kind: 'image', x: box.left, y: this.y, width: img.width, height: img.height, image: img.image, where: { section: si, paragraph: pi } });
      this.y += img.height;
    }
    for (const f of block.forms) {
      if (!at(u++)) continue;
      if (overflows(f.height)) this._newPage();
      drawForm(this.page, f, box.left, this.y);
      this.y += f.height;
    }
    block.tables.forEach((t, control) => {
      for (let r = 0; r < t.rowH.length; r++) {
        if (!at(u++)) continue;
        if (overflows(t.rowH[r])) this._newPage();
        drawRow(this.page, t, r, box.left, this.y, { section: si, paragraph: pi, control });
        this.y += t.rowH[r];
      }
    });
    if (at(u++)) this.y += block.after;
  }
}

const NOTE_GAP = 12; // px between the body and the rule over the notes
const NOTE_INDENT = 22; // px kept for a note's number

/** A note's paragraphs laid out at the note width: their total height. */
function noteBlock(note, width, measure) {
  const blocks = note.paragraphs.map((q) => layoutBlock(q, Math.max(8, width - NOTE_INDENT), measure));
  return { blocks, height: blocks.reduce((h, b) => h + b.height, 0) };
}

function drawNote(page, note, no, b, ox, oy, width, measure) {
  const first = note.paragraphs[0]?.runs[0]?.fmt;
  if (first) page.items.push({ kind: 'text', x: ox, y: oy + (b.blocks[0]?.lines[0]?.ascent ?? ptToPx(first.sizePt) * 0.85) + (b.blocks[0]?.before ?? 0), width: 0, text: `${no})`, fmt: first, where: null });
  drawFlow(page, note.paragraphs, ox + NOTE_INDENT, oy, width - NOTE_INDENT, measure);
}

/** Draws paragraphs as a plain flow (no page breaks, no hit-test lines): headers and footers. */
function drawFlow(page, paras, ox, oy, width, measure) {
  let y = oy;
  for (const q of paras) {
    const b = layoutBlock(q, width, measure);
    y += b.before;
    for (const line of b.lines) { placeLine(page, line, ox, y, null, false); y += line.height; }
    for (const t of b.tables) for (let r = 0; r < t.rowH.length; r++) { drawRow(page, t, r, ox, y); y += t.rowH[r]; }
    y += b.after;
  }
}

function placeLine(page, line, ox, oy, where, body, inCell = false) {
  for (const piece of line.pieces) {
    page.items.push({ kind: 'text', x: ox + piece.x, y: oy + line.ascent, width: piece.width, text: piece.text, fmt: piece.fmt, where: body ? where : null, cell: inCell, start: piece.start, letterSpacing: piece.letterSpacing, wordSpacing: piece.wordSpacing });
  }
  // xs stay relative (shared with the cached block); ox places them on the page.
  if (body) page.lines.push({ section: where.section, paragraph: where.paragraph, start: line.start, end: line.end, xs: line.xs, ox, y: oy, height: line.height, soft: line.soft });
}

/** `where` ({section, paragraph, control}) marks a body table whose cells take the caret. */
function drawRow(page, t, r, ox, y, where = null) {
  for (const l of t.laid) {
    if (l.cell.row !== r) continue;
    const span = Math.min(l.cell.rowSpan || 1, t.rowH.length - r);
    const h = t.rowH.slice(r, r + span).reduce((a, b) => a + b, 0);
    page.items.push({ kind: 'rect', x: ox + l.x, y, width: l.w, height: h });
    const at = where && { ...where, cell: l.index };
    if (at) page.cells.push({ ...at, x: ox + l.x, y, width: l.w, height: h });
    let cy = y + CELL_PAD_Y;
    l.paras.forEach((b, cellParagraph) => {
      cy += b.before;
      for (const line of b.lines) {
        placeLine(page, line, ox + l.x + CELL_PAD_X, cy, null, false, true);
        if (at) page.cellLines.push({ ...at, cellParagraph, start: line.start, end: line.end, xs: line.xs, ox: ox + l.x + CELL_PAD_X, y: cy, height: line.height, soft: line.soft });
        cy += line.height;
      }
      for (const img of b.images) {
        page.items.push({ kind: 'image', x: ox + l.x + CELL_PAD_X, y: cy, width: img.width, height: img.height, image: img.image, cell: at || true });
        cy += img.height;
      }
      for (const f of b.forms) {
        drawForm(page, f, ox + l.x + CELL_PAD_X, cy, true);
        cy += f.height;
      }
      for (const nt of b.tables) {
        for (let k = 0; k < nt.rowH.length; k++) { drawRow(page, nt, k, ox + l.x + CELL_PAD_X, cy); cy += nt.rowH[k]; }
      }
      cy += b.after;
    });
  }
}

// Master page text in a light grey, so the body stays readable over it; cached per master page.
const MASTER_FORMAT = Object.freeze({ ...DEFAULT_CHAR, color: '#b4b4b4' });
const masterCache = new WeakMap();
function masterParagraphs(master) {
  let list = masterCache.get(master);
  if (!list) { list = master.text.split('\n').map((t) => paragraph(t, MASTER_FORMAT)); masterCache.set(master, list); }
  return list;
}

// A form object as drawn: a box with its caption or value, a mark for check boxes and radio buttons.
const FORM_FORMAT = Object.freeze({ ...DEFAULT_CHAR });
const FORM_MARK = { checkbox: ['☐', '☑'], radio: ['○', '◉'] };
function formBox(form, width, measure) {
  const mark = FORM_MARK[form.type];
  const label = mark ? `${mark[form.checked ? 1 : 0]} ${form.caption}` : form.type === 'combobox' ? `${form.value || form.items[0] || ''} ▾` : form.type === 'button' ? form.caption : form.value;
  const size = ptToPx(FORM_FORMAT.sizePt);
  let w = 0;
  for (const ch of label) w += measure(ch, FORM_FORMAT);
  const boxed = !mark;
  const fmt = form.enabled ? FORM_FORMAT : { ...FORM_FORMAT, color: '#808080' };
  return { form, label, fmt, boxed, width: Math.min(width, Math.max(boxed ? 80 : 0, w + (boxed ? 12 : 0))), height: size * 1.8 };
}
function drawForm(page, f, x, y, inCell = false) {
  if (f.boxed) page.items.push({ kind: 'rect', x, y: y + 2, width: f.width, height: f.height - 4 });
  page.items.push({ kind: 'text', x: x + (f.boxed ? 6 : 0), y: y + f.height * 0.68, width: 0, text: f.label, fmt: f.fmt, where: null, cell: inCell });
}
