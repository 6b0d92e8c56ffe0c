// HwpDocument: the engine's document object. Keeps the model, its page layout (rebuilt lazily
// after a change) and an undo/redo history of section paragraph arrays.
import { fail } from './errors.js';
import { paragraph, fmtAt, paraFormat, charFormat, normalizeRuns, allParagraphs, runSpans, sameFormat } from './model.js';
import { Pagination } from './layout.js';
import { pageSvgParts } from './svg.js';
import { makeMeasurer } from './measure.js';
import { cleanText, replaceRange, splitAt, joinParagraphs, cleanPatch, cleanParaPatch, formatRange } from './edit.js';
import { writeHwpx } from './hwpx-writer.js';
import { writeHml } from './hml.js';
import { writeHwp } from './hwp-writer.js';
import { utf8 } from './bytes.js';
import { sniffImage } from './pictures.js';
import { cellBlock, cellPasteMethods } from './table-paste.js';
import { masterPageMethods } from './master-page.js';
import { formMethods } from './forms.js';
import { referenceMethods, linkOf } from './references.js';
import { chartMethods } from './chart.js';
import { noteMethods } from './notes.js';

// Each step keeps whole paragraph arrays, so the history is bounded by steps and by the total
// of array slots held (a long document keeps fewer steps).
const HISTORY_LIMIT = 500;
const HISTORY_SLOTS = 2_000_000;
const cost = (changes) => changes.reduce((n, c) => n + c.after.length, 0);
const bad = () => fail('badPosition', 'BAD_POSITION');
const isInt = (v) => Number.isSafeInteger(v) && v >= 0;
const svgCache = new WeakMap(); // laid out page → { index, parts, svg }

/** A picture from PNG, JPEG, GIF, BMP or WebP bytes (size in HWPUNIT), scaled down to `room` wide. */
function pictureOf(bytes, width, height, description, room) {
  const data = bytes instanceof Uint8Array ? bytes.slice() : new Uint8Array(bytes);
  const mime = sniffImage(data);
  if (!mime || !(width > 0 && height > 0)) throw fail('badPicture', 'BAD_PICTURE');
  const k = width > room ? room / width : 1;
  return { width: Math.round(width * k), height: Math.round(height * k), mime, data, name: `picture.${mime.slice(6)}`, description: String(description ?? '').slice(0, 1000) };
}
const withImage = (p, at, image) => [...(p.images || []), { at, image }].sort((x, y) => x.at - y.at);

export class HwpDocument {
  constructor(model, format, sourceBytes = null, { measure } = {}) {
    this.model = model;
    this.format = format;
    this.sourceBytes = sourceBytes;
    this.changeSeq = 0;
    this._measure = measure || makeMeasurer();
    this._pagination = null;
    this._previousLayout = null;
    this._undo = [];
    this._redo = [];
  }

  // Reading

  sectionCount() { return this.model.sections.length; }
  paragraphCount(section) { return this._section(section).paragraphs.length; }
  paragraphText(section, paragraph) { return this._para(section, paragraph).text; }
  /**
   * What an export to `format` would leave out, as [{kind, count}]: objects the reader met but could
   * not keep, and kept objects of another format, so callers can warn before saving over the source.
   */
  droppedContent(format = this.format) {
    const out = { ...(this.model.dropped || {}) };
    // Objects kept as read (drawn shapes, fields …) are written back only in their own format.
    for (const p of allParagraphs(this.model)) {
      for (const o of p.objects || []) if (o.format !== format && o.kind !== 'inline') out[o.kind] = (out[o.kind] || 0) + 1;
    }
    return Object.entries(out).map(([kind, count]) => ({ kind, count }));
  }
  paragraphs(section, offset = 0, limit = Infinity) {
    const list = this._section(section).paragraphs;
    const from = Math.max(0, Number(offset) || 0);
    const to = Math.min(list.length, from + Math.max(0, Number.isFinite(Number(limit)) ? Number(limit) : list.length));
    const out = [];
    for (let i = from; i < to; i++) out.push({ section, paragraph: i, text: list[i].text });
    return out;
  }
  /** Plain text: paragraphs one a line; table rows one a line with cells separated by tabs. */
  toText() {
    const lines = [];
    const walk = (paras) => {
      for (const p of paras) {
        lines.push(p.text);
        for (const { table } of p.tables) {
          for (let r = 0; r < table.rows; r++) {
            lines.push(table.cells.filter((c) => c.row === r).sort((a, b) => a.col - b.col)
              .map((c) => c.paragraphs.map((x) => x.text).join(' ')).join('\t'));
          }
        }
      }
    };
    for (const s of this.model.sections) walk(s.paragraphs);
    return lines.join('\n');
  }

  // Pages

  // The layout goes page by page: reading a page lays out the pages up to it, the page count
  // the rest; a caller with time to spare lays out more in slices (layoutFor).
  _pager() {
    if (!this._pagination) {
      this._pagination = new Pagination(this.model, this._measure, this._previousLayout);
      this._previousLayout = null;
    }
    return this._pagination;
  }
  _layout() {
    const pager = this._pager();
    pager.run(Infinity);
    return pager.pages;
  }
  /** Page `index` laid out, or undefined past the last page. */
  _page(index) {
    const pager = this._pager();
    if (pager.pages.length <= index) pager.run(index + 1);
    return pager.pages[index];
  }
  pageCount() { return this._layout().length; }
  /** Whether page `index` exists (lays out no further than it). */
  hasPage(index) { return isInt(index) && !!this._page(index); }
  /** Lays out more pages for up to `ms` milliseconds → {done, pages laid out, estimated page count}. */
  layoutFor(ms) {
    const pager = this._pager();
    const now = () => globalThis.performance?.now?.() ?? Date.now();
    pager.run(Infinity, now() + Math.max(0, ms), now);
    return this.layoutState();
  }
  /** {done, ready: pages laid out, estimate: the page count expected (exact once done)}. */
  layoutState() {
    const pager = this._pager();
    if (!pager.pages.length) pager.run(1);
    return { done: pager.done, ready: pager.pages.length, estimate: Math.max(1, pager.estimate()) };
  }
  pageSvg(pageIndex) {
    const drawn = this._drawn(pageIndex);
    drawn.svg ??= drawn.parts.join('');
    return drawn.svg;
  }
  /** The page's SVG as its opening tag, one element per drawn item, and the closing tag (the same array while the page is unchanged). */
  pageSvgParts(pageIndex) { return this._drawn(pageIndex).parts; }
  // A page an edit left as it was is the same object: its picture is not drawn again.
  _drawn(pageIndex) {
    const page = isInt(pageIndex) ? this._page(pageIndex) : null;
    if (!page) throw bad();
    let drawn = svgCache.get(page);
    if (drawn?.index !== pageIndex) {
      drawn = { index: pageIndex, parts: pageSvgParts(page, pageIndex), svg: null };
      svgCache.set(page, drawn);
    }
    return drawn;
  }
  /**
   * What a page shows, in reading order, for converters: body lines with their format spans,
   * the tables whose first cell is on the page (all their cells' paragraphs) and pictures, each
   * with its position in CSS pixels. Paragraphs carry their style name ("" for the normal one).
   */
  pageContent(pageIndex) {
    const page = isInt(pageIndex) ? this._page(pageIndex) : null;
    if (!page) throw bad();
    const paraOf = (s, i) => this.model.sections[s].paragraphs[i];
    const out = [];
    for (const l of page.lines) {
      const p = paraOf(l.section, l.paragraph);
      const spans = [];
      for (const r of runSpans(p)) {
        const a = Math.max(r.start, l.start), b = Math.min(r.end, l.end);
        if (b > a) spans.push({ start: a, text: p.text.slice(a, b).replace(/\n/g, ''), x: l.ox + (l.xs[a - l.start] ?? 0), fmt: r.fmt });
      }
      out.push({ kind: 'line', x: l.ox, y: l.y, height: l.height, section: l.section, paragraph: l.paragraph, start: l.start, style: p.style ?? '', spans });
    }
    const seen = new Set();
    for (const c of page.cells) {
      const key = `${c.section}:${c.paragraph}:${c.control}`;
      if (seen.has(key)) continue;
      seen.add(key);
      const table = paraOf(c.section, c.paragraph).tables[c.control].table;
      // A table split over pages is given whole on its first page.
      if (page !== this._pager().pages.find((pg) => pg.cells.some((d) => d.section === c.section && d.paragraph === c.paragraph && d.control === c.control))) continue;
      const mine = page.cells.filter((d) => d.section === c.section && d.paragraph === c.paragraph && d.control === c.control);
      const x = Math.min(...mine.map((d) => d.x)), y = Math.min(...mine.map((d) => d.y));
      const cells = table.cells.map((cell, index) => ({
        index, row: cell.row, col: cell.col, rowSpan: cell.rowSpan || 1, colSpan: cell.colSpan || 1,
        paragraphs: cell.paragraphs.map((q) => ({ text: q.text, style: q.style ?? '', spans: runSpans(q).map((r) => ({ start: r.start, text: q.text.slice(r.start, r.end), fmt: r.fmt })) })),
      }));
      out.push({ kind: 'table', x, y, section: c.section, paragraph: c.paragraph, control: c.control, rows: table.rows, cols: table.cols, cells });
    }
    for (const it of page.items) {
      if (it.kind !== 'image' || it.master) continue;
      out.push({ kind: 'image', x: it.x, y: it.y, width: it.width, height: it.height, mime: it.image.mime, cell: it.cell ? { ...(typeof it.cell === 'object' ? it.cell : {}) } : null });
    }
    // Stable: a table's own pictures stay after it.
    return out.map((o, i) => ({ o, i })).sort((a, b) => a.o.y - b.o.y || a.i - b.i).map(({ o }) => o);
  }
  /**
   * Every occurrence of `query` in document order: body paragraphs and, with `includeCells`, the
   * paragraphs of their tables' cells. → [{section, paragraph, offset, length}] where a hit in a
   * cell also has control, cell and cellParagraph (a cell position, offset in the cell paragraph).
   */
  searchAllText(query, caseSensitive = false, includeCells = true) {
    const q = String(query ?? '');
    if (!q) return [];
    const fold = (t) => (caseSensitive ? t : t.toLocaleLowerCase());
    const needle = fold(q);
    const hits = [];
    const scan = (text, at) => {
      const hay = fold(text);
      for (let i = hay.indexOf(needle); i >= 0; i = hay.indexOf(needle, i + needle.length)) hits.push({ ...at, offset: i, length: q.length });
    };
    this.model.sections.forEach((sec, section) => sec.paragraphs.forEach((p, paragraph) => {
      scan(p.text, { section, paragraph });
      if (!includeCells) return;
      p.tables.forEach((t, control) => t.table.cells.forEach((c, cell) => c.paragraphs.forEach((cp, cellParagraph) => {
        scan(cp.text, { section, paragraph, control, cell, cellParagraph });
      })));
    }));
    return hits;
  }
  /** Page size in CSS pixels. */
  pageSize(pageIndex) {
    const p = isInt(pageIndex) ? this._page(pageIndex) : null;
    return p ? { width: p.width, height: p.height } : null;
  }
  /**
   * The position nearest (x, y) on a page. Inside a body table's cell it is a cell position:
   * {section, paragraph, control, cell, cellParagraph, offset} with offset in the cell paragraph.
   */
  hitTest(pageIndex, x, y) {
    const page = isInt(pageIndex) ? this._page(pageIndex) : null;
    if (!page || !Number.isFinite(x) || !Number.isFinite(y)) return null;
    const box = page.cells.find((c) => x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height);
    if (box) {
      const lines = page.cellLines.filter((l) => l.section === box.section && l.paragraph === box.paragraph && l.control === box.control && l.cell === box.cell);
      if (lines.length) {
        const l = nearestLine(lines, y);
        const { section, paragraph, control, cell, cellParagraph } = l;
        const p = this.model.sections[section].paragraphs[paragraph].tables[control].table.cells[cell].paragraphs[cellParagraph];
        return { section, paragraph, control, cell, cellParagraph, offset: nearestOffset(l, p.text, x) };
      }
    }
    if (!page.lines.length) return null;
    const best = nearestLine(page.lines, y);
    const text = this.model.sections[best.section].paragraphs[best.paragraph].text;
    return { section: best.section, paragraph: best.paragraph, offset: nearestOffset(best, text, x) };
  }
  caretRect(position) {
    if (!this._valid(position)) return null;
    const inCell = isCellPos(position);
    const match = inCell
      ? (l) => l.section === position.section && l.paragraph === position.paragraph && l.control === position.control && l.cell === position.cell && l.cellParagraph === position.cellParagraph
      : (l) => l.section === position.section && l.paragraph === position.paragraph;
    let found = null;
    for (let pi = 0, page = this._page(0); page && !found; page = this._page(++pi)) {
      for (const l of inCell ? page.cellLines : page.lines) {
        if (!match(l)) continue;
        if (position.offset >= l.start && position.offset <= l.end) {
          found = { page: pi, x: l.xs[position.offset - l.start] + l.ox, y: l.y, height: l.height };
          if (position.offset < l.end) break;
        }
      }
    }
    return found;
  }

  // Editing

  // insertText, deleteRange and splitParagraph take body or cell positions; a cell position
  // edits that cell's paragraphs only, as one history step.

  insertText(position, text) {
    this._check(position);
    const parts = String(text ?? '').split(/\r\n|\r|\n/).map(cleanText);
    const { offset } = position;
    const ix = indexKey(position), pi = position[ix];
    const list = this._list(position).slice();
    const p = list[pi];
    if (parts.length === 1) {
      if (!parts[0]) return { ...position };
      list[pi] = replaceRange(p, offset, offset, parts[0]);
      this._commitList(position, list);
      return { ...position, offset: offset + parts[0].length };
    }
    const fmt = fmtAt(p, offset > 0 ? offset - 1 : 0);
    const [head, tail] = splitAt(p, offset);
    const out = [replaceRange(head, head.text.length, head.text.length, parts[0], fmt)];
    for (const t of parts.slice(1, -1)) out.push(paragraph(t, fmt, p.para));
    const lastText = parts[parts.length - 1];
    out.push(replaceRange(tail, 0, 0, lastText, fmt));
    list.splice(pi, 1, ...out);
    this._commitList(position, list);
    return { ...position, [ix]: pi + parts.length - 1, offset: lastText.length };
  }

  deleteRange(start, end) {
    this._check(start);
    this._check(end);
    [start, end] = order(start, end);
    if (!sameHolder(start, end)) throw bad();
    const ix = indexKey(start);
    const list = this._list(start).slice();
    const i = start[ix], j = end[ix];
    if (i === j) {
      if (start.offset === end.offset) return { ...start };
      list[i] = replaceRange(list[i], start.offset, end.offset, '');
      this._commitList(start, list);
      return { ...start };
    }
    const a = replaceRange(list[i], start.offset, list[i].text.length, '');
    const b = replaceRange(list[j], 0, end.offset, '');
    const bTables = { ...b, tables: b.tables.filter((t) => t.at > 0 || end.offset === 0) };
    if (b.images) bTables.images = b.images.filter((t) => t.at > 0 || end.offset === 0);
    list.splice(i, j - i + 1, joinParagraphs(a, bTables));
    this._commitList(start, list);
    return { ...start };
  }

  splitParagraph(position) {
    this._check(position);
    const ix = indexKey(position), pi = position[ix];
    const list = this._list(position).slice();
    list.splice(pi, 1, ...splitAt(list[pi], position.offset));
    this._commitList(position, list);
    return { ...position, [ix]: pi + 1, offset: 0 };
  }

  setParagraphText(section, paragraphIndex, text) {
    const p = this._para(section, paragraphIndex);
    const clean = String(text ?? '').replace(/\r\n|\r/g, '\n').replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '');
    if (clean === p.text) return false;
    const list = this._section(section).paragraphs.slice();
    this._commit(section, list, () => { list[paragraphIndex] = replaceRange(p, 0, p.text.length, clean, fmtAt(p, 0)); });
    return true;
  }

  insertParagraphs(section, afterParagraph, texts) {
    const list = this._section(section).paragraphs.slice();
    if (!Number.isSafeInteger(afterParagraph) || afterParagraph < -1 || afterParagraph >= list.length) throw bad();
    if (!Array.isArray(texts) || !texts.length) return { section, paragraph: afterParagraph + 1, offset: 0 };
    const model = list[Math.max(0, afterParagraph)];
    const fmt = fmtAt(model, Math.max(0, model.text.length - 1));
    const added = texts.map((t) => paragraph(cleanText(String(t ?? '').replace(/\r\n|\r|\n/g, ' ')), fmt, model.para));
    this._commit(section, list, () => { list.splice(afterParagraph + 1, 0, ...added); });
    return { section, paragraph: afterParagraph + 1, offset: 0 };
  }

  setCharFormat(start, end, patch) {
    this._check(start);
    this._check(end);
    [start, end] = order(start, end);
    const clean = cleanPatch(patch);
    if (!Object.keys(clean).length || cmp(start, end) === 0) return false;
    if (isCellPos(start) || isCellPos(end)) {
      return this._cellRange(start, end, (p, i) => formatRange(p, i === start.cellParagraph ? start.offset : 0, i === end.cellParagraph ? end.offset : p.text.length, clean));
    }
    const changes = new Map();
    let changed = false;
    for (let s = start.section; s <= end.section; s++) {
      const list = this._section(s).paragraphs.slice();
      const p0 = s === start.section ? start.paragraph : 0;
      const p1 = s === end.section ? end.paragraph : list.length - 1;
      for (let i = p0; i <= p1; i++) {
        const a = s === start.section && i === start.paragraph ? start.offset : 0;
        const b = s === end.section && i === end.paragraph ? end.offset : list[i].text.length;
        const next = formatRange(list[i], a, b, clean);
        if (!sameRuns(next.runs, list[i].runs)) { list[i] = next; changed = true; }
      }
      changes.set(s, list);
    }
    if (!changed) return false;
    this._record([...changes].map(([s, list]) => ({ section: s, before: this.model.sections[s].paragraphs, after: list })));
    return true;
  }

  /** Paragraph format for every paragraph from start's to end's: align, left, right, indent, before, after (HWPUNIT), lineSpacing, lineSpacingType. */
  setParaFormat(start, end, patch) {
    this._check(start);
    this._check(end);
    [start, end] = order(start, end);
    const clean = cleanParaPatch(patch);
    if (!Object.keys(clean).length) return false;
    if (isCellPos(start) || isCellPos(end)) return this._cellRange(start, end, (p) => ({ ...p, para: paraFormat({ ...p.para, ...clean }) }));
    const changes = [];
    let changed = false;
    for (let s = start.section; s <= end.section; s++) {
      const list = this._section(s).paragraphs.slice();
      const p0 = s === start.section ? start.paragraph : 0;
      const p1 = s === end.section ? end.paragraph : list.length - 1;
      for (let i = p0; i <= p1; i++) {
        const para = paraFormat({ ...list[i].para, ...clean });
        if (!sameFormat(para, list[i].para)) { list[i] = { ...list[i], para }; changed = true; }
      }
      changes.push({ section: s, before: this.model.sections[s].paragraphs, after: list });
    }
    if (!changed) return false;
    this._record(changes);
    return true;
  }

  paraFormatAt(position) {
    this._check(position);
    return { ...this._paraAt(position).para };
  }

  /** Page setup of a section in HWPUNIT (1/7200 inch): width, height (paper), margins, landscape. */
  pageSetup(section) { return { ...this._section(section).page }; }

  setPageSetup(section, patch) {
    const s = this._section(section);
    const next = pageWith(s.page, patch);
    if (!next) return false;
    this._record([{ section, before: s.paragraphs, after: s.paragraphs, pageBefore: s.page, pageAfter: next }]);
    return true;
  }

  /**
   * Replaces `count` body paragraphs of a section from index `from` (0 inserts) with new ones —
   * {text, para, runs: [{start, fmt}], tables?, images?, notes?, style?} — and applies an optional page
   * setup patch, all as one undo step. → the index of the first new paragraph.
   */
  spliceParagraphs(section, from, count, paragraphs, pagePatch = null) {
    const s = this._section(section);
    if (!isInt(from) || !isInt(count) || from + count > s.paragraphs.length || !Array.isArray(paragraphs)) throw bad();
    const norm = (p) => {
      const text = String(p?.text ?? '').replace(/\r\n|\r/g, '\n').replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '');
      const runs = (Array.isArray(p?.runs) && p.runs.length ? p.runs : [{ start: 0, fmt: {} }]).map((r) => ({ start: Math.max(0, Math.trunc(Number(r.start) || 0)), fmt: charFormat(r.fmt) }));
      const out = { text, para: paraFormat(p?.para), runs: normalizeRuns(runs, text.length), tables: Array.isArray(p?.tables) ? p.tables : [] };
      if (Array.isArray(p?.images) && p.images.length) out.images = p.images;
      if (Array.isArray(p?.objects) && p.objects.length) out.objects = p.objects;
      if (Array.isArray(p?.notes) && p.notes.length) {
        out.notes = p.notes.map((n) => ({
          at: Math.max(0, Math.min(text.length, Math.trunc(Number(n?.at) || 0))),
          kind: n?.kind === 'endnote' ? 'endnote' : 'footnote',
          paragraphs: (Array.isArray(n?.paragraphs) && n.paragraphs.length ? n.paragraphs : [{}]).map(norm),
        }));
      }
      if (p?.style) out.style = String(p.style);
      return out;
    };
    const made = paragraphs.map(norm);
    const list = s.paragraphs.slice();
    list.splice(from, count, ...made);
    if (!list.length) list.push(paragraph(''));
    const change = { section, before: s.paragraphs, after: list };
    const page = pagePatch ? pageWith(s.page, pagePatch) : null;
    if (page) Object.assign(change, { pageBefore: s.page, pageAfter: page });
    this._record([change]);
    return from;
  }

  /** Table `control` (0-based among the paragraph's tables) as plain data; cell paragraphs as texts. */
  table(section, paragraphIndex, control = 0) {
    const t = this._table(section, paragraphIndex, control).table;
    return {
      rows: t.rows, cols: t.cols,
      cells: t.cells.map((c, index) => ({ index, row: c.row, col: c.col, rowSpan: c.rowSpan || 1, colSpan: c.colSpan || 1, width: c.width, height: c.height, paragraphs: c.paragraphs.map((p) => p.text) })),
    };
  }
  tableCount(section, paragraphIndex) { return this._para(section, paragraphIndex).tables.length; }

  /**
   * Inserts a new paragraph holding a rows × cols table after `afterParagraph` (-1: first).
   * `texts[r][c]` fill the cells; `columnWidths` in HWPUNIT (default: the body width shared).
   */
  insertTable(section, afterParagraph, rows, cols, { texts = [], columnWidths = [] } = {}) {
    const s = this._section(section);
    if (!Number.isSafeInteger(afterParagraph) || afterParagraph < -1 || afterParagraph >= s.paragraphs.length) throw bad();
    if (!(Number.isSafeInteger(rows) && rows >= 1 && rows <= 500 && Number.isSafeInteger(cols) && cols >= 1 && cols <= 100)) throw bad();
    const page = s.page;
    const body = (page.landscape ? page.height : page.width) - page.left - page.right - (page.gutter || 0);
    const model = s.paragraphs[Math.max(0, afterParagraph)];
    const fmt = fmtAt(model, 0);
    const cells = [];
    for (let r = 0; r < rows; r++) {
      for (let c = 0; c < cols; c++) {
        const w = Math.round(Number(columnWidths[c])) > 0 ? Math.round(Number(columnWidths[c])) : Math.floor(body / cols);
        cells.push({ row: r, col: c, rowSpan: 1, colSpan: 1, width: w, height: 1000, paragraphs: [paragraph(cleanText(String(texts?.[r]?.[c] ?? '')), fmt)] });
      }
    }
    const list = s.paragraphs.slice();
    const holder = paragraph('', fmt, model.para, [{ at: 0, table: { rows, cols, cells } }]);
    this._commit(section, list, () => { list.splice(afterParagraph + 1, 0, holder); });
    return { section, paragraph: afterParagraph + 1, offset: 0 };
  }

  /** Replaces the text of one cell paragraph; target {section, paragraph, control, cell, cellParagraph}. */
  setCellText(target, text) {
    const clean = String(text ?? '').replace(/\r\n|\r/g, '\n').replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '');
    return this._editCell(target, (old) => (clean === old.text ? old : replaceRange(old, 0, old.text.length, clean, fmtAt(old, 0))));
  }

  /** Character format over [start, end) of one cell paragraph (default: all of it). */
  setCellCharFormat(target, patch, start = 0, end = Infinity) {
    const clean = cleanPatch(patch);
    if (!Object.keys(clean).length) return false;
    return this._editCell(target, (old) => {
      const a = Math.max(0, Math.min(Number(start) || 0, old.text.length)), b = Math.max(a, Math.min(Number(end), old.text.length));
      return formatRange(old, a, b, clean);
    });
  }

  setCellParaFormat(target, patch) {
    const clean = cleanParaPatch(patch);
    if (!Object.keys(clean).length) return false;
    return this._editCell(target, (old) => ({ ...old, para: paraFormat({ ...old.para, ...clean }) }));
  }

  /** The cell paragraph at target: {text, para, runs: [{start, end, format}]}. */
  cellParagraph(target) {
    const { p } = this._cell(target);
    return { text: p.text, para: { ...p.para }, runs: runSpans(p).map((r) => ({ start: r.start, end: r.end, format: { ...r.fmt } })) };
  }

  _cell(target) {
    const { section, paragraph: pi, control = 0, cell, cellParagraph = 0 } = target || {};
    const t = this._table(section, pi, control).table;
    if (!isInt(cell) || cell >= t.cells.length) throw bad();
    const c = t.cells[cell];
    if (!isInt(cellParagraph) || cellParagraph >= c.paragraphs.length) throw bad();
    return { section, pi, control, t, c, cell, cellParagraph, p: c.paragraphs[cellParagraph] };
  }

  _editCell(target, change) {
    const { section, pi, control, t, c, cell, cellParagraph, p } = this._cell(target);
    const next = change(p);
    if (next === p || (next.text === p.text && next.images === p.images && next.forms === p.forms && sameRuns(next.runs, p.runs) && sameFormat(next.para, p.para))) return false;
    const paras = c.paragraphs.slice();
    paras[cellParagraph] = next;
    const cells = t.cells.slice();
    cells[cell] = { ...c, paragraphs: paras };
    const holder = this._para(section, pi);
    const tables = holder.tables.slice();
    tables[control] = { ...tables[control], table: { ...t, cells } };
    const list = this._section(section).paragraphs.slice();
    this._commit(section, list, () => { list[pi] = { ...holder, tables }; });
    return true;
  }

  charFormatAt(position) {
    this._check(position);
    const p = this._paraAt(position);
    const f = fmtAt(p, position.offset > 0 ? position.offset - 1 : 0);
    return { bold: f.bold, italic: f.italic, underline: f.underline, strike: f.strike, sizePt: f.sizePt, color: f.color, font: f.font };
  }

  /**
   * Runs `fn(doc)`; every change it makes becomes one undo step. When `fn` throws, its changes are
   * taken back and the error passed on.
   */
  transaction(fn) {
    const mark = this._undo.length;
    const pagesAt = this.model.sections.map((s) => s.page);
    const sectionsAt = this.model.sections.map((s) => ({ ...s }));
    let result;
    try {
      result = fn(this);
    } catch (err) {
      while (this._undo.length > mark) this._step(this._undo, [], 'before');
      throw err;
    }
    const steps = this._undo.splice(mark);
    if (!steps.length) return result;
    if (steps.flat().some((c) => c.all)) {
      // Sections were added or removed: the step keeps the whole list before and after.
      this._undo.push([{ all: true, before: sectionsAt, after: this.model.sections.slice() }]);
      return result;
    }
    const bySection = new Map();
    for (const c of steps.flat()) {
      const had = bySection.get(c.section);
      if (had) had.after = c.after;
      else bySection.set(c.section, { section: c.section, before: c.before, after: c.after, pageBefore: pagesAt[c.section], pageAfter: null });
    }
    for (const c of bySection.values()) c.pageAfter = this.model.sections[c.section].page;
    this._undo.push([...bySection.values()]);
    return result;
  }
  undo() { return this._step(this._undo, this._redo, 'before'); }
  redo() { return this._step(this._redo, this._undo, 'after'); }
  canUndo() { return this._undo.length > 0; }
  canRedo() { return this._redo.length > 0; }

  // Extensions the studio's commands call (results as JSON text, as its engine bridge expects)

  /** Splits the section at a body position: what follows starts a new section with the same settings. */
  kovaSplitSection(section, paragraph, offset) {
    const at = { section, paragraph, offset };
    this._check(at);
    const s = this.model.sections[section];
    const [a, b] = splitAt(s.paragraphs[paragraph], offset);
    const sections = this.model.sections.slice();
    sections.splice(section, 1, { ...s, paragraphs: [...s.paragraphs.slice(0, paragraph), a] }, { ...s, paragraphs: [b, ...s.paragraphs.slice(paragraph + 1)] });
    this._recordSections(sections);
    return JSON.stringify({ sectionIndex: section + 1 });
  }

  /**
   * Inserts whole documents (HWP, HWPX or HWPML bytes) at a body position, each section of them a
   * section of this one with its own page setup; the section is split there. → {sectionIndex} of the
   * first inserted section. One undo step.
   */
  async kovaInsertDocuments(section, paragraph, offset, documents) {
    const at = { section, paragraph, offset };
    this._check(at);
    if (!Array.isArray(documents) || !documents.length) throw bad();
    const { openHwpDocument } = await import('./index.js');
    const inserted = [];
    for (const bytes of documents) inserted.push(...(await openHwpDocument(bytes)).model.sections.map((x) => ({ ...x })));
    this._check(at); // the document may have changed while the others were read
    const s = this.model.sections[section];
    const [a, b] = splitAt(s.paragraphs[paragraph], offset);
    const head = paragraph === 0 && offset === 0 ? [] : [{ ...s, paragraphs: [...s.paragraphs.slice(0, paragraph), a] }];
    const tail = paragraph === s.paragraphs.length - 1 && offset === a.text.length && head.length ? [] : [{ ...s, paragraphs: [b, ...s.paragraphs.slice(paragraph + 1)] }];
    const sections = this.model.sections.slice();
    sections.splice(section, 1, ...head, ...inserted, ...tail);
    this._recordSections(sections);
    return JSON.stringify({ sectionIndex: section + head.length });
  }

  /** The body paragraphs between two positions (over sections) as pieces {section, paragraph, p, from, to}. */
  _range(s1, p1, o1, s2, p2, o2) {
    let [a, b] = [{ section: s1, paragraph: p1, offset: o1 }, { section: s2, paragraph: p2, offset: o2 }];
    this._check(a);
    this._check(b);
    [a, b] = order(a, b);
    const out = [];
    for (let si = a.section; si <= b.section; si++) {
      const list = this.model.sections[si].paragraphs;
      const first = si === a.section ? a.paragraph : 0, last = si === b.section ? b.paragraph : list.length - 1;
      for (let pi = first; pi <= last; pi++) {
        const p = list[pi];
        const from = si === a.section && pi === a.paragraph ? a.offset : 0;
        const to = si === b.section && pi === b.paragraph ? b.offset : p.text.length;
        out.push({ section: si, paragraph: pi, p, from, to, whole: from === 0 && to === p.text.length });
      }
    }
    return out;
  }

  /** Plain text of a selection that may span sections: paragraphs on lines, table rows with tabs. */
  kovaCopySelectionRange(s1, p1, o1, s2, p2, o2) {
    const lines = [];
    let block = null;
    for (const r of this._range(s1, p1, o1, s2, p2, o2)) {
      lines.push(r.p.text.slice(r.from, r.to));
      for (const { at, table } of r.p.tables) {
        if (at < r.from || at > r.to || (at === r.to && !r.whole)) continue;
        block ??= cellBlock(table);
        for (let row = 0; row < table.rows; row++) {
          lines.push(table.cells.filter((c) => c.row === row).sort((x, y) => x.col - y.col).map((c) => c.paragraphs.map((q) => q.text).join(' ')).join('\t'));
        }
      }
    }
    const text = lines.join('\n');
    // What a cell paste puts in: the first table copied, else the lines' tab-separated texts.
    this._cellBlock = block ?? text.split('\n').map((l) => l.split('\t'));
    return text;
  }

  /** The same selection as HTML: paragraphs with their character formats, and tables. */
  kovaExportSelectionRangeHtml(s1, p1, o1, s2, p2, o2) {
    const out = [];
    for (const r of this._range(s1, p1, o1, s2, p2, o2)) {
      out.push(paragraphHtml(r.p, r.from, r.to));
      for (const { at, table } of r.p.tables) {
        if (at < r.from || at > r.to || (at === r.to && !r.whole)) continue;
        out.push('<table border="1" style="border-collapse:collapse">');
        for (let row = 0; row < table.rows; row++) {
          out.push('<tr>');
          for (const c of table.cells.filter((x) => x.row === row).sort((x, y) => x.col - y.col)) {
            const span = `${(c.colSpan || 1) > 1 ? ` colspan="${c.colSpan}"` : ''}${(c.rowSpan || 1) > 1 ? ` rowspan="${c.rowSpan}"` : ''}`;
            out.push(`<td${span}>${c.paragraphs.map((q) => paragraphHtml(q, 0, q.text.length)).join('')}</td>`);
          }
          out.push('</tr>');
        }
        out.push('</table>');
      }
    }
    return out.join('');
  }

  /** Fills cells of a table with texts, [{index, text}], as one undo step. → {ok, filled}. */
  kovaFillTableCells(section, paragraph, control, fills) {
    const list = typeof fills === 'string' ? JSON.parse(fills) : fills;
    const t = this._table(section, paragraph, control).table;
    if (!Array.isArray(list) || list.some((f) => !isInt(f?.index) || f.index >= t.cells.length)) throw bad();
    let filled = 0;
    this.transaction(() => {
      for (const f of list) {
        const c = this._table(section, paragraph, control).table.cells[f.index];
        // The cell keeps one paragraph holding the text, in the format its first paragraph had.
        const keep = c.paragraphs.slice(0, 1);
        if (c.paragraphs.length > 1) this._editCellParagraphs({ section, paragraph, control, cell: f.index }, keep);
        if (this.setCellText({ section, paragraph, control, cell: f.index, cellParagraph: 0 }, String(f.text ?? '').replace(/\n/g, ' ')) || c.paragraphs.length > 1) filled++;
      }
    });
    return JSON.stringify({ ok: true, filled });
  }

  /**
   * Reorders the rows firstRow … firstRow + rows.length − 1 of a table over the columns firstColumn …
   * lastColumn: row k of that block gets the cells of row `rows[k]`. Merged cells in the block refuse.
   */
  kovaReorderTableRows(section, paragraph, control, order) {
    const o = typeof order === 'string' ? JSON.parse(order) : order;
    const t = this._table(section, paragraph, control).table;
    const { firstRow, firstColumn, lastColumn, rows } = o || {};
    if (![firstRow, firstColumn, lastColumn].every(isInt) || !Array.isArray(rows) || lastColumn < firstColumn || lastColumn >= t.cols) throw bad();
    const span = rows.length;
    if (firstRow + span > t.rows || [...rows].sort((x, y) => x - y).some((r, k) => r !== firstRow + k)) throw bad();
    const at = (r, c) => t.cells.findIndex((x) => x.row === r && x.col === c);
    const block = [];
    for (let r = firstRow; r < firstRow + span; r++) {
      for (let c = firstColumn; c <= lastColumn; c++) {
        const i = at(r, c);
        if (i < 0 || (t.cells[i].rowSpan || 1) > 1 || (t.cells[i].colSpan || 1) > 1) throw fail('mergedCells', 'MERGED_CELLS');
        block.push(i);
      }
    }
    const cells = t.cells.slice();
    const width = lastColumn - firstColumn + 1;
    rows.forEach((from, k) => {
      for (let c = 0; c < width; c++) cells[block[k * width + c]] = { ...t.cells[block[k * width + c]], paragraphs: t.cells[block[(from - firstRow) * width + c]].paragraphs };
    });
    this._replaceTable(section, paragraph, control, { ...t, cells });
    return JSON.stringify({ ok: true });
  }

  /**
   * A picture inside a table cell at a cell paragraph's offset, no wider than the cell's text area
   * (its height follows). width and height are HWPUNIT. → {ok, width, height}.
   */
  kovaInsertCellInlinePicture(section, paragraph, control, cell, cellParagraph, offset, bytes, width, height, description = '') {
    const target = { section, paragraph, control, cell, cellParagraph };
    const { c, p } = this._cell(target);
    if (!isInt(offset) || offset > p.text.length) throw bad();
    const image = pictureOf(bytes, width, height, description, c.width > 0 ? Math.max(1000, c.width - 2 * 510) : Infinity);
    this._editCell(target, (old) => ({ ...old, images: withImage(old, offset, image) }));
    return JSON.stringify({ ok: true, width: image.width, height: image.height });
  }

  /** A picture at a body position, no wider than the page's text area (its height follows). → {ok, width, height}. */
  insertPicture(position, bytes, width, height, description = '') {
    const at = { section: position?.section, paragraph: position?.paragraph, offset: position?.offset };
    this._check(at);
    const page = this.model.sections[at.section].page;
    const room = (page.landscape ? page.height : page.width) - page.left - page.right - (page.gutter || 0);
    const image = pictureOf(bytes, width, height, description, Math.max(1000, room));
    const p = this._para(at.section, at.paragraph);
    const list = this._section(at.section).paragraphs.slice();
    this._commit(at.section, list, () => { list[at.paragraph] = { ...p, images: withImage(p, at.offset, image) }; });
    return JSON.stringify({ ok: true, width: image.width, height: image.height });
  }

  /** The hyperlink whose field holds a body position, as {url, start, end}, or null. */
  kovaLinkAt(section, paragraph, offset) {
    const at = { section, paragraph, offset };
    this._check(at);
    const p = this.model.sections[section].paragraphs[paragraph];
    const objs = p.objects || [];
    for (let i = 0; i < objs.length; i++) {
      const url = linkOf(objs[i]);
      if (url === null) continue;
      const end = objs[fieldEnd(objs, objs[i])];
      const stop = end ? end.at : p.text.length;
      if (objs[i].at <= offset && offset <= stop) return JSON.stringify({ url, start: objs[i].at, end: stop });
    }
    return JSON.stringify(null);
  }

  _linkOf(o) { return linkOf(o); }
  _fieldEnd(objects, begin) { return fieldEnd(objects, begin); }

  _replaceTable(section, paragraph, control, table) {
    const holder = this._para(section, paragraph);
    const tables = holder.tables.slice();
    tables[control] = { ...tables[control], table };
    const list = this._section(section).paragraphs.slice();
    this._commit(section, list, () => { list[paragraph] = { ...holder, tables }; });
  }

  _editCellParagraphs(target, paragraphs) {
    const { t } = this._cell({ ...target, cellParagraph: 0 });
    const cells = t.cells.slice();
    cells[target.cell] = { ...cells[target.cell], paragraphs };
    this._replaceTable(target.section, target.paragraph, target.control, { ...t, cells });
  }

  // Export

  exportHwpx() { return writeHwpx(this.model); }
  exportHml() { return utf8(writeHml(this.model)); }
  exportHwp() { return writeHwp(this.model); }

  // Internals

  _section(section) {
    if (!isInt(section) || section >= this.model.sections.length) throw bad();
    return this.model.sections[section];
  }
  _para(section, paragraphIndex) {
    const list = this._section(section).paragraphs;
    if (!isInt(paragraphIndex) || paragraphIndex >= list.length) throw bad();
    return list[paragraphIndex];
  }
  _table(section, paragraphIndex, control) {
    const p = this._para(section, paragraphIndex);
    if (!isInt(control) || control >= p.tables.length) throw bad();
    return p.tables[control];
  }
  _valid(pos) {
    if (!pos || !isInt(pos.section) || !isInt(pos.paragraph) || !isInt(pos.offset)) return false;
    const s = this.model.sections[pos.section];
    let p = s && s.paragraphs[pos.paragraph];
    if (p && isCellPos(pos)) {
      if (![pos.control, pos.cell, pos.cellParagraph].every(isInt)) return false;
      p = p.tables[pos.control]?.table.cells[pos.cell]?.paragraphs[pos.cellParagraph];
    }
    return !!p && pos.offset <= p.text.length && !isLowSurrogate(p.text.charCodeAt(pos.offset));
  }
  /** The paragraph a checked position is in (body or cell). */
  _paraAt(pos) { return isCellPos(pos) ? this._cell(pos).p : this._para(pos.section, pos.paragraph); }
  /** The paragraph array a position indexes: the section's or the cell's. */
  _list(pos) { return isCellPos(pos) ? this._cell(pos).c.paragraphs : this._section(pos.section).paragraphs; }
  /** Records `list` as the new paragraph array of the position's section or cell. */
  _commitList(pos, list) {
    if (!isCellPos(pos)) {
      this._commit(pos.section, list, () => {});
      return;
    }
    const { section, pi, control, t, c, cell } = this._cell(pos);
    const cells = t.cells.slice();
    cells[cell] = { ...c, paragraphs: list };
    const holder = this._para(section, pi);
    const tables = holder.tables.slice();
    tables[control] = { ...tables[control], table: { ...t, cells } };
    const paras = this._section(section).paragraphs.slice();
    paras[pi] = { ...holder, tables };
    this._commit(section, paras, () => {});
  }
  /** Changes cell paragraphs start.cellParagraph … end.cellParagraph of one cell through `change(p, index)`. */
  _cellRange(start, end, change) {
    if (!sameHolder(start, end)) throw bad();
    const list = this._list(start).slice();
    let changed = false;
    for (let i = start.cellParagraph; i <= end.cellParagraph; i++) {
      const next = change(list[i], i);
      if (next.text === list[i].text && sameRuns(next.runs, list[i].runs) && sameFormat(next.para, list[i].para)) continue;
      list[i] = next;
      changed = true;
    }
    if (changed) this._commitList(start, list);
    return changed;
  }
  _check(pos) { if (!this._valid(pos)) throw bad(); }
  _commit(section, list, mutate) {
    const before = this.model.sections[section].paragraphs;
    mutate();
    this._record([{ section, before, after: list }]);
  }
  /** Records a new list of sections (section objects are replaced, never changed, by the caller). */
  _recordSections(after) {
    this._record([{ all: true, before: this.model.sections, after }]);
  }
  _record(changes) {
    for (const c of changes) {
      if (c.all) { this.model.sections = c.after; continue; }
      this.model.sections[c.section].paragraphs = c.after;
      if (c.pageAfter) this.model.sections[c.section].page = c.pageAfter;
    }
    this._undo.push(changes);
    let slots = this._undo.reduce((n, c) => n + cost(c), 0);
    while (this._undo.length > 1 && (this._undo.length > HISTORY_LIMIT || slots > HISTORY_SLOTS)) slots -= cost(this._undo.shift());
    this._redo = [];
    this._changed();
  }
  _step(from, to, side) {
    const changes = from.pop();
    if (!changes) return false;
    for (const c of changes) {
      if (c.all) { this.model.sections = c[side]; continue; }
      this.model.sections[c.section].paragraphs = c[side];
      if (c.pageBefore) this.model.sections[c.section].page = side === 'before' ? c.pageBefore : c.pageAfter;
    }
    to.push(changes);
    this._changed();
    return true;
  }
  _changed() {
    this.changeSeq++;
    // The next layout starts from this one's pages before the first change.
    if (this._pagination) this._previousLayout = this._pagination;
    this._pagination = null;
  }
}

Object.assign(HwpDocument.prototype, masterPageMethods, formMethods, referenceMethods, cellPasteMethods, chartMethods, noteMethods);

const HTML_ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const html = (v) => String(v).replace(/[&<>"]/g, (c) => HTML_ESC[c]);
/** One paragraph's text [from, to) as an HTML paragraph with its character formats. */
function paragraphHtml(p, from, to) {
  const parts = [];
  for (const r of runSpans(p)) {
    const a = Math.max(r.start, from), b = Math.min(r.end, to);
    if (b <= a) continue;
    const f = r.fmt;
    let text = html(p.text.slice(a, b)).replace(/\n/g, '<br>').replace(/\t/g, '&emsp;');
    if (f.bold) text = `<b>${text}</b>`;
    if (f.italic) text = `<i>${text}</i>`;
    if (f.underline) text = `<u>${text}</u>`;
    if (f.strike) text = `<s>${text}</s>`;
    parts.push(`<span style="font-family:'${html(f.font).replace(/'/g, '')}';font-size:${f.sizePt}pt;color:${/^#[0-9a-f]{6}$/i.test(f.color) ? f.color : '#000000'}">${text}</span>`);
  }
  const align = { left: 'left', right: 'right', center: 'center', justify: 'justify', distribute: 'justify', divide: 'justify' }[p.para.align] || 'left';
  return `<p style="text-align:${align}">${parts.join('')}</p>`;
}

/** The address of a kept hyperlink field (HWP "%hlk" or HWPX/HWPML field begin), or null. */
/** Index of the end of a field: the nearest end at or after its begin (readers keep no text order). */
function fieldEnd(objects, begin) {
  let best = -1;
  objects.forEach((o, k) => {
    if (o !== begin && o.at >= begin.at && isFieldEnd(o, begin) && (best < 0 || o.at < objects[best].at)) best = k;
  });
  return best;
}
const isFieldEnd = (o, start) => (start.format === 'hwp' ? o.kind === 'inline' && o.ch === 4 : o.format === start.format && /fieldEnd|FIELDEND/.test(o.kind));

/** The page setup `page` with a patch applied (HWPUNIT; out-of-range values ignored), or null when nothing changes. */
function pageWith(page, patch) {
  const next = { ...page };
  let changed = false;
  for (const k of ['width', 'height']) {
    const n = Math.round(Number(patch?.[k]));
    if (patch?.[k] !== undefined && n >= 1000 && n <= 300000 && n !== next[k]) { next[k] = n; changed = true; }
  }
  for (const k of ['left', 'right', 'top', 'bottom', 'header', 'footer', 'gutter']) {
    const n = Math.round(Number(patch?.[k]));
    if (patch?.[k] !== undefined && n >= 0 && n <= 300000 && n !== next[k]) { next[k] = n; changed = true; }
  }
  if (typeof patch?.landscape === 'boolean' && patch.landscape !== next.landscape) { next.landscape = patch.landscape; changed = true; }
  // Margins must leave a body area.
  const w = next.landscape ? next.height : next.width, h = next.landscape ? next.width : next.height;
  if (next.left + next.right + next.gutter >= w || next.top + next.bottom + next.header + next.footer >= h) throw bad();
  return changed ? next : null;
}

const sameRuns = (a, b) => a.length === b.length && a.every((r, i) => r.start === b[i].start && sameFormat(r.fmt, b[i].fmt));
const isLowSurrogate = (c) => c >= 0xdc00 && c <= 0xdfff;
const isCellPos = (pos) => pos != null && pos.cell !== undefined && pos.cell !== null;
const indexKey = (pos) => (isCellPos(pos) ? 'cellParagraph' : 'paragraph');
// Body positions before the cells of their paragraph's tables; cells in table and cell order.
const cmp = (a, b) => a.section - b.section || a.paragraph - b.paragraph
  || (isCellPos(a) ? 1 : 0) - (isCellPos(b) ? 1 : 0)
  || (isCellPos(a) ? a.control - b.control || a.cell - b.cell || a.cellParagraph - b.cellParagraph : 0)
  || a.offset - b.offset;
const sameHolder = (a, b) => a.section === b.section && (isCellPos(a)
  ? isCellPos(b) && a.paragraph === b.paragraph && a.control === b.control && a.cell === b.cell
  : !isCellPos(b));
function nearestLine(lines, y) {
  let best = lines[0], dist = Infinity;
  for (const l of lines) {
    const d = y < l.y ? l.y - y : y >= l.y + l.height ? y - (l.y + l.height) + 0.001 : 0;
    if (d < dist) { dist = d; best = l; }
    if (d === 0) break;
  }
  return best;
}
function nearestOffset(line, text, x) {
  let idx = 0, dx = Infinity;
  const count = line.soft && line.xs.length > 1 ? line.xs.length - 1 : line.xs.length;
  for (let i = 0; i < count; i++) {
    if (isLowSurrogate(text.charCodeAt(line.start + i))) continue; // never between a pair
    const d = Math.abs(line.xs[i] + line.ox - x);
    if (d < dx) { dx = d; idx = i; }
  }
  return line.start + idx;
}
const order = (a, b) => (cmp(a, b) <= 0 ? [a, b] : [b, a]);
