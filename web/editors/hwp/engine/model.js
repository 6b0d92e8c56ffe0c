// The format-neutral document model every reader produces and every writer consumes.
//
// doc      = { sections: [Section], source }
// Section  = { page: PageDef, paragraphs: [Paragraph], header?: [Paragraph], footer?: [Paragraph] }
// PageDef  = sizes in HWPUNIT (1/7200 inch): width, height (paper, portrait), landscape, margins
// Paragraph= { text, para: ParaFormat, runs: [{start, fmt: CharFormat}], tables: [{at, table}], pageBreak?,
//              style? (the name of a paragraph style other than the normal one, e.g. "제목 1") }
//            text holds what the user edits: tabs as "\t", line breaks as "\n"; runs are sorted,
//            the first starts at 0. Tables are anchored at a text offset and laid out below the
//            paragraph's text.
// Table    = { rows, cols, cells: [{row, col, rowSpan, colSpan, width, height, paragraphs}] }
// images   = optional [{at, image: {width, height (HWPUNIT), mime, data, name}}]
// notes    = optional [{at, kind: 'footnote' | 'endnote', paragraphs}] (the note's own text)
// Formats are plain frozen objects compared by value; writers intern them into id tables.

export const DEFAULT_FONT = '함초롬바탕'; // i18n-skip

export const DEFAULT_CHAR = Object.freeze({
  font: DEFAULT_FONT, sizePt: 10, bold: false, italic: false, underline: false, strike: false, color: '#000000',
});
export const DEFAULT_PARA = Object.freeze({
  align: 'justify', left: 0, right: 0, indent: 0, before: 0, after: 0, lineSpacing: 160, lineSpacingType: 'percent',
});
// A4 with Hangul's default margins.
export const DEFAULT_PAGE = Object.freeze({
  width: 59528, height: 84186, landscape: false,
  left: 8504, right: 8504, top: 5668, bottom: 4252, header: 4252, footer: 4252, gutter: 0,
});

export const ALIGNS = ['justify', 'left', 'right', 'center', 'distribute', 'divide'];

const charKeys = Object.keys(DEFAULT_CHAR);
const paraKeys = Object.keys(DEFAULT_PARA);

export function charFormat(f = {}) {
  const o = {};
  for (const k of charKeys) o[k] = f[k] ?? DEFAULT_CHAR[k];
  o.sizePt = Math.round(Number(o.sizePt) * 100) / 100 || DEFAULT_CHAR.sizePt;
  for (const k of ['bold', 'italic', 'underline', 'strike']) o[k] = !!o[k];
  o.font = String(o.font || DEFAULT_FONT);
  o.color = /^#[0-9a-f]{6}$/.test(o.color) ? o.color : String(o.color || '#000000').toLowerCase();
  return Object.freeze(o);
}
export function paraFormat(f = {}) {
  const o = {};
  for (const k of paraKeys) o[k] = f[k] ?? DEFAULT_PARA[k];
  if (!ALIGNS.includes(o.align)) o.align = 'justify';
  return Object.freeze(o);
}
export const sameFormat = (a, b) => a === b || (a && b && Object.keys(a).every((k) => a[k] === b[k]));

export function paragraph(text = '', fmt = DEFAULT_CHAR, para = DEFAULT_PARA, tables = []) {
  return { text, para: paraFormat(para), runs: [{ start: 0, fmt: charFormat(fmt) }], tables };
}

/** Sorted, merged, clipped runs for a text of `length`. */
export function normalizeRuns(runs, length) {
  const sorted = runs.filter((r) => r.start <= length).sort((a, b) => a.start - b.start);
  const out = [];
  for (const r of sorted) {
    const start = Math.max(0, Math.min(r.start, length));
    if (out.length && out[out.length - 1].start === start) out[out.length - 1] = { start, fmt: r.fmt };
    else out.push({ start, fmt: r.fmt });
  }
  if (!out.length) out.push({ start: 0, fmt: DEFAULT_CHAR });
  out[0] = { start: 0, fmt: out[0].fmt };
  // Drop runs that end up empty (start == next start) and merge equal neighbours.
  const merged = [];
  for (let i = 0; i < out.length; i++) {
    const r = out[i];
    const next = out[i + 1];
    if (next && next.start === r.start) continue;
    if (r.start === length && i > 0) continue;
    if (merged.length && sameFormat(merged[merged.length - 1].fmt, r.fmt)) continue;
    merged.push(r);
  }
  return merged;
}

export function fmtAt(p, offset) {
  let f = p.runs[0].fmt;
  for (const r of p.runs) if (r.start <= offset) f = r.fmt; else break;
  return f;
}

/** Runs as [{start, end, fmt}] covering the whole text. */
export function runSpans(p) {
  return p.runs.map((r, i) => ({ start: r.start, end: i + 1 < p.runs.length ? p.runs[i + 1].start : p.text.length, fmt: r.fmt }));
}

export function blankDocument() {
  return { sections: [{ page: { ...DEFAULT_PAGE }, paragraphs: [paragraph('')] }] };
}

/** Interns formats into an indexed list; returns the index. */
export class Interner {
  constructor(makeKey = (o) => JSON.stringify(o)) { this.list = []; this.map = new Map(); this.key = makeKey; }
  id(o) {
    const k = this.key(o);
    if (!this.map.has(k)) { this.map.set(k, this.list.length); this.list.push(o); }
    return this.map.get(k);
  }
}

/** Walks every paragraph, including those in table cells. */
export function* allParagraphs(doc) {
  function* walk(paras) {
    for (const p of paras) {
      yield p;
      for (const t of p.tables) for (const c of t.table.cells) yield* walk(c.paragraphs);
      for (const n of p.notes || []) yield* walk(n.paragraphs);
    }
  }
  for (const s of doc.sections) {
    yield* walk(s.paragraphs);
    if (s.header) yield* walk(s.header);
    if (s.footer) yield* walk(s.footer);
  }
}

export const NORMAL_STYLE = '바탕글'; // i18n-skip

/** The set of fonts, char and para formats and paragraph style names used, interned in document order. */
export function collectFormats(doc, extra = []) {
  const fonts = new Interner((s) => s);
  const chars = new Interner();
  const paras = new Interner();
  const styles = new Interner((s) => s);
  fonts.id(DEFAULT_FONT);
  chars.id(DEFAULT_CHAR);
  paras.id(DEFAULT_PARA);
  styles.id(NORMAL_STYLE);
  for (const p of [...allParagraphs(doc), ...extra]) {
    paras.id(p.para);
    if (p.style) styles.id(p.style);
    for (const r of p.runs) { chars.id(r.fmt); fonts.id(r.fmt.font); }
  }
  return { fonts, chars, paras, styles };
}
