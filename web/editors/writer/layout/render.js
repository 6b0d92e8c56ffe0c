// Model blocks → DOM. View only: the model is read, never changed. Document text goes in through
// text nodes; links are kept only for http(s), mailto and tel targets.
import { px } from './units.js';
import { singleLineEm } from './line-height.js';

const OBJECT = '\uFFFC';
const HEX = /^#?([0-9a-f]{6})$/i;
const HIGHLIGHT = {
  yellow: '#ffff00', green: '#00ff00', cyan: '#00ffff', magenta: '#ff00ff', blue: '#0000ff', red: '#ff0000',
  darkBlue: '#000080', darkCyan: '#008080', darkGreen: '#008000', darkMagenta: '#800080', darkRed: '#800000',
  darkYellow: '#808000', darkGray: '#808080', lightGray: '#c0c0c0', black: '#000000', white: '#ffffff',
};

/** Number of UTF-16 offsets a run occupies in its paragraph's text. */
export function runLength(run) {
  if (!run || typeof run !== 'object') return 0;
  if (run.type === 'text') return typeof run.text === 'string' ? run.text.length : 0;
  if (run.type === 'anchor') return 0;
  if (run.type === 'opaque' && !run.text) return 0;
  return 1;
}

/** The paragraph's logical text: breaks "\n", tabs "\t", other objects U+FFFC. */
export function paragraphText(block) {
  let s = '';
  for (const run of block?.runs ?? []) {
    if (run.type === 'text') s += typeof run.text === 'string' ? run.text : '';
    else if (runLength(run) === 1) s += run.type === 'break' ? '\n' : run.type === 'tab' ? '\t' : OBJECT;
  }
  return s;
}

/** A link target fit to be followed, or null. */
export function safeHref(href) {
  if (typeof href !== 'string') return null;
  const t = href.trim();
  if (/[\u0000-\u001f\u007f\s]/.test(t)) return null;
  return /^(https?:\/\/|mailto:|tel:)/i.test(t) ? t : null;
}

const colour = (v) => {
  if (typeof v !== 'string') return null;
  const m = HEX.exec(v);
  return m ? `#${m[1]}` : null;
};

const quoteFont = (name) => `"${String(name).replace(/["\\\n\r]/g, '')}"`;

const contexts = new WeakMap();

// One context per (model, document): labels and note numbers are counted once per model.
function contextFor(model, doc) {
  const key = model && typeof model === 'object' ? model : contextFor;
  let byDoc = contexts.get(key);
  if (!byDoc) contexts.set(key, (byDoc = new WeakMap()));
  let ctx = byDoc.get(doc);
  if (!ctx) byDoc.set(doc, (ctx = renderContext(model ?? { blocks: [] }, doc)));
  return ctx;
}

/** Style lookup and numbering labels shared by one rendering pass. */
export function renderContext(model, doc = globalThis.document) {
  const styles = new Map();
  for (const s of model?.styles ?? []) if (s && typeof s.id === 'string') styles.set(s.id, s);
  // Paragraphs of notes → their note, so that a note's own mark shows its number.
  const noteOfParagraph = new Map();
  for (const n of Array.isArray(model?.footnotes) ? model.footnotes : []) {
    for (const p of allParagraphs(n?.blocks)) noteOfParagraph.set(p.id, `${n.kind === 'endnote' ? 'endnote' : 'footnote'}:${n.id}`);
  }
  const numberings = new Map();
  for (const n of Array.isArray(model?.numberings) ? model.numberings : []) if (n && n.id !== undefined) numberings.set(String(n.id), n);
  return { model, doc, styles, numberings, labels: numberingLabels(model, styles), noteNumbers: noteNumbers(model), noteOfParagraph };
}

// The paragraph settings of a list level (its indents) that a paragraph's list gives it.
function listLevelPara(own, style, ctx) {
  const n = own.numbering ?? style?.para?.numbering;
  if (!n || n.numId === undefined || n.numId === null || String(n.numId) === '0') return null;
  const level = Math.max(0, Math.min(8, Number(n.level) || 0));
  const lv = (ctx.numberings?.get(String(n.numId))?.levels ?? []).find((l) => l?.level === level);
  return lv?.para && typeof lv.para === 'object' ? lv.para : null;
}

function styleOf(ctx, id) {
  const s = id ? ctx.styles.get(id) : null;
  return s ? (s.resolved ?? s) : null;
}

/** Effective paragraph properties: document defaults, the paragraph style, its list level, then the paragraph's own. */
export function effectivePara(block, ctx) {
  const own = block?.para ?? {};
  const raw = ctx.styles.get(own.style ?? 'Normal') ?? ctx.styles.get('Normal');
  const style = raw ? (raw.resolved ?? raw) : null;
  // A list level's indents come between the style's and the paragraph's own.
  const out = { ...(ctx.model?.styleDefaults?.para ?? {}), ...(style?.para ?? {}), ...(listLevelPara(own, style, ctx) ?? {}) };
  // Inside a table its style's paragraph settings win over what the paragraph style only inherited.
  for (const [k, v] of Object.entries(ctx.tablePara ?? {})) if (!(k in (raw?.para ?? {}))) out[k] = v;
  return Object.assign(out, own);
}

function paraMarks(block, ctx) {
  const own = block?.para ?? {};
  const style = styleOf(ctx, own.style ?? 'Normal') ?? styleOf(ctx, 'Normal');
  return { ...(ctx.model?.styleDefaults?.marks ?? {}), ...(style?.marks ?? {}) };
}

function runMarks(base, run, ctx) {
  const marks = run.marks ?? {};
  const charStyle = marks.style ? styleOf(ctx, marks.style) : null;
  return { ...base, ...(charStyle?.marks ?? {}), ...marks };
}

// The CSS family list a run's or paragraph's marks name, or '' (it then takes its container's).
function fontStack(m) {
  const fonts = [m.font, m.fontEA].filter((f) => typeof f === 'string' && f).map(quoteFont);
  return fonts.length ? `${fonts.join(', ')}, sans-serif` : '';
}

function applyMarks(el, m, change) {
  const s = el.style;
  const stack = fontStack(m);
  if (stack) s.fontFamily = stack;
  if (typeof m.size === 'number' && m.size > 0) s.fontSize = `${px(Math.min(m.size, 1638))}px`;
  if (m.bold) s.fontWeight = '700';
  if (m.italic) s.fontStyle = 'italic';
  const lines = [];
  if (m.underline && m.underline !== 'none') lines.push('underline');
  if (m.strike || m.dstrike || change?.kind === 'del') lines.push('line-through');
  if (change?.kind === 'ins' && !lines.includes('underline')) lines.push('underline');
  if (lines.length) s.textDecorationLine = lines.join(' ');
  if (m.dstrike || m.underline === 'double') s.textDecorationStyle = 'double';
  const c = colour(m.color);
  if (c) s.color = c;
  if (change) s.color = change.kind === 'del' ? '#b3261e' : '#1a5fb4';
  const bg = HIGHLIGHT[m.highlight] ?? colour(m.highlight) ?? colour(m.shading);
  if (bg) s.backgroundColor = bg;
  if (m.vertAlign === 'superscript' || m.vertAlign === 'subscript') {
    s.verticalAlign = m.vertAlign === 'superscript' ? 'super' : 'sub';
    s.fontSize = `${px((typeof m.size === 'number' ? m.size : 11) * 0.65)}px`;
  } else if (typeof m.position === 'number' && m.position) {
    s.verticalAlign = `${px(m.position)}px`;
  }
  if (m.caps) s.textTransform = 'uppercase';
  if (m.smallCaps) s.fontVariant = 'small-caps';
  if (m.hidden) s.display = 'none';
}

function runElement(doc, run, marks) {
  const href = safeHref(marks.link?.href ?? marks.link);
  if (href) {
    const a = doc.createElement('a');
    a.href = href;
    a.rel = 'noopener noreferrer';
    a.target = '_blank';
    return a;
  }
  return doc.createElement('span');
}

function objectText(run, ctx, block) {
  if (run.type === 'note') return String(ctx.noteNumbers.get(`${run.kind}:${run.noteId}`) ?? '*');
  if (run.type === 'noteMark') return String(ctx.noteNumbers.get(ctx.noteOfParagraph?.get(block?.id)) ?? '');
  if (run.type === 'field' && run.kind === 'instr') return '';
  if (run.type === 'field' && typeof run.text === 'string') return run.text;
  if (typeof run.text === 'string' && run.text) return run.text;
  if (run.type === 'field') return '';
  return OBJECT;
}

/**
 * A paragraph element. `range` {start, end} limits it to a fragment (UTF-16 offsets); a fragment that
 * does not start at 0 is a continuation (no marker, no spacing before), one that stops before the
 * end has no spacing after.
 */
export function renderParagraph(block, ctx, range = {}) {
  const { doc } = ctx;
  const runs = Array.isArray(block.runs) ? block.runs : [];
  const total = runs.reduce((n, r) => n + runLength(r), 0);
  const start = Math.max(0, Math.min(range.start ?? 0, total));
  const end = Math.max(start, Math.min(range.end ?? total, total));
  const para = effectivePara(block, ctx);
  const base = paraMarks(block, ctx);
  const p = doc.createElement('p');
  p.className = 'kova-para';
  p.dataset.blockId = block.id ?? '';
  p.dataset.startOffset = String(start);
  p.dataset.endOffset = String(end);
  if (start > 0) p.classList.add('continuation');
  const s = p.style;
  s.margin = '0';
  s.whiteSpace = 'pre-wrap';
  s.overflowWrap = 'anywhere';
  const sp = para.spacing ?? {};
  s.paddingTop = `${start > 0 ? 0 : px(num(sp.before))}px`;
  s.paddingBottom = `${end < total ? 0 : px(num(sp.after))}px`;
  const ind = para.indent ?? {};
  s.paddingLeft = `${px(num(ind.left))}px`;
  s.paddingRight = `${px(num(ind.right))}px`;
  const first = ind.hanging ? -num(ind.hanging) : num(ind.firstLine);
  if (first && start === 0) s.textIndent = `${px(first)}px`;
  const align = { left: 'left', right: 'right', center: 'center', justify: 'justify', both: 'justify', distribute: 'justify' }[para.align];
  if (align) s.textAlign = align;
  if (para.bidi) p.dir = 'rtl';
  const size = typeof base.size === 'number' && base.size > 0 ? base.size : 11;
  s.fontSize = `${px(size)}px`;
  // Lines are as high as the faces they draw (times the spacing); a run whose face or script is taller
  // than the paragraph's raises its own lines only. Exact spacing clips, as Word does.
  const paraFamily = fontStack(base);
  const lineRule = sp.lineRule === 'exact' && num(sp.line) > 0 ? 'exact' : sp.lineRule === 'atLeast' && num(sp.line) > 0 ? 'atLeast' : 'auto';
  const multiple = lineRule === 'auto' && num(sp.line) > 0 ? Math.min(sp.line, 20) : 1;
  const lineFor = (family, text, sizePt) => {
    const em = singleLineEm(doc, family || paraFamily, text);
    return lineRule === 'atLeast' ? `${Math.max(px(sp.line), px(sizePt) * em)}px` : String(multiple * em);
  };
  const paraLine = lineRule === 'exact' ? `${px(sp.line)}px` : lineFor(paraFamily, '', size);
  s.lineHeight = paraLine;
  s.minHeight = '0';
  applyMarks(p, { font: base.font, fontEA: base.fontEA, color: base.color });
  const bg = colour(para.shading);
  if (bg) s.backgroundColor = bg;
  applyBorders(p, para.borders);
  if (doc.defaultView && ctx.model?.defaultTab > 0) s.tabSize = `${px(ctx.model.defaultTab)}px`;

  const label = ctx.labels.get(block.id);
  if (label && start === 0) {
    const mark = doc.createElement('span');
    mark.className = 'kova-list-marker';
    mark.contentEditable = 'false';
    mark.textContent = `${label}\u00a0`;
    applyMarks(mark, base);
    p.append(mark);
  }

  let offset = 0;
  runs.forEach((run, index) => {
    const len = runLength(run);
    const from = offset;
    offset += len;
    if (len === 0) return;
    const a = Math.max(from, start);
    const b = Math.min(from + len, end);
    if (b <= a) return;
    const marks = runMarks(base, run, ctx);
    const el = runElement(doc, run, marks);
    el.dataset.run = String(index);
    el.dataset.offset = String(a);
    el.dataset.length = String(b - a);
    applyMarks(el, marks, run.change);
    if (run.type === 'text') {
      el.classList.add('kova-run');
      el.textContent = run.text.slice(a - from, b - from);
      if (lineRule !== 'exact') {
        const runSize = typeof marks.size === 'number' && marks.size > 0 ? marks.size : size;
        const line = lineFor(fontStack(marks), el.textContent, runSize);
        if (line !== paraLine) el.style.lineHeight = line;
      }
    } else if (run.type === 'tab') {
      el.classList.add('kova-run', 'kova-tab');
      el.textContent = '\t';
    } else if (run.type === 'break') {
      el.classList.add('kova-obj', 'kova-break');
      el.dataset.kind = String(run.kind ?? 'line');
      if (run.kind === 'page' || run.kind === 'column') el.textContent = '';
      else el.append(doc.createElement('br'));
    } else if (run.type === 'image' && typeof run.src === 'string' && /^data:image\//i.test(run.src)) {
      el.classList.add('kova-obj', 'kova-image');
      el.contentEditable = 'false';
      const img = doc.createElement('img');
      img.src = run.src;
      img.alt = typeof run.descr === 'string' ? run.descr : (typeof run.name === 'string' ? run.name : '');
      if (num(run.width) > 0) img.style.width = `${px(run.width)}px`;
      if (num(run.height) > 0) img.style.height = `${px(run.height)}px`;
      img.style.verticalAlign = 'bottom';
      el.append(img);
    } else if (run.type === 'shape' && Array.isArray(run.blocks)) {
      textBox(el, run, ctx);
    } else {
      el.classList.add('kova-obj');
      el.dataset.kind = String(run.type ?? '');
      el.contentEditable = 'false';
      if (run.type === 'note' || run.type === 'noteMark') {
        el.style.verticalAlign = 'super';
        el.style.fontSize = '0.7em';
      }
      const text = objectText(run, ctx, block);
      if (text === OBJECT && (num(run.width) > 0 || num(run.height) > 0)) {
        el.style.display = 'inline-block';
        el.style.width = `${px(Math.min(num(run.width), 2000))}px`;
        el.style.height = `${px(Math.min(num(run.height), 2000))}px`;
        el.style.outline = '1px dashed #98a2b3';
        el.style.verticalAlign = 'bottom';
      } else {
        el.textContent = text;
      }
    }
    if (run.anchor && !run.inline && !ctx.inlineFloats && (run.type === 'image' || run.type === 'shape')) floatObject(p, el, run, ctx);
    p.append(el);
  });
  // An empty fragment still needs one line so that the paragraph mark stays visible and editable.
  if (!p.querySelector('.kova-run, .kova-obj:not([data-kind="page"]):not([data-kind="column"])')) {
    const br = doc.createElement('br');
    br.className = 'kova-mark';
    p.append(br);
  }
  return p;
}

// A text box: its paragraphs' text with their character format, inside the box's size. The box is
// one object of its paragraph; its text is changed through the box's own editor, never typed here.
function textBox(el, run, ctx) {
  const { doc } = ctx;
  el.classList.add('kova-obj', 'kova-textbox');
  el.dataset.kind = 'shape';
  el.contentEditable = 'false';
  if (run.locked !== true) el.dataset.editable = 'true';
  const s = el.style;
  s.display = 'inline-block';
  s.boxSizing = 'border-box';
  s.verticalAlign = 'bottom';
  s.overflow = 'hidden';
  s.padding = '4px';
  s.outline = '1px solid #98a2b3';
  s.whiteSpace = 'pre-wrap';
  s.textAlign = 'left';
  s.textIndent = '0';
  if (num(run.width) > 0) s.width = `${px(Math.min(num(run.width), 2000))}px`;
  if (num(run.height) > 0) s.height = `${px(Math.min(num(run.height), 2000))}px`;
  for (const block of run.blocks) {
    if (!block || block.type !== 'paragraph') continue;
    const line = doc.createElement('div');
    line.className = 'kova-textbox-para';
    line.style.lineHeight = '1.2';
    const base = paraMarks(block, ctx);
    const size = typeof base.size === 'number' && base.size > 0 ? base.size : 11;
    line.style.fontSize = `${px(size)}px`;
    const align = { center: 'center', right: 'right', both: 'justify', justify: 'justify' }[effectivePara(block, ctx).align];
    if (align) line.style.textAlign = align;
    for (const r of block.runs ?? []) {
      if (r?.type !== 'text' && r?.type !== 'tab' && r?.type !== 'break') continue;
      const span = doc.createElement('span');
      span.textContent = r.type === 'text' ? String(r.text ?? '') : r.type === 'tab' ? '\t' : '\n';
      applyMarks(span, runMarks(base, r, ctx), r.change);
      line.append(span);
    }
    if (!line.firstChild) line.append(doc.createElement('br'));
    el.append(line);
  }
}

// A picture or text box anchored in the paragraph, placed by its wrapping: square, tight and through
// float to the side its position names, with the text flowing beside; top-and-bottom stands on its
// own line; none and behind-text lie over the paragraph at their offset. Offsets count from the column.
function floatObject(p, el, run, ctx) {
  const a = run.anchor ?? {};
  const wrap = String(a.wrap ?? 'None').toLowerCase();
  const x = a.x ?? {};
  const y = a.y ?? {};
  const width = px(num(run.width));
  // A page offset counts from the paper's edge, the column's from the left margin.
  const dx = Math.max(0, px(num(x.offset)) - (x.relativeFrom === 'page' ? px(num(ctx.model?.page?.margins?.left)) : 0));
  const dy = y.relativeFrom === 'paragraph' || y.relativeFrom === 'line' ? px(num(y.offset)) : 0;
  const s = el.style;
  el.classList.add('kova-float');
  el.dataset.wrap = wrap;
  s.display = 'block';
  if (width > 0) s.width = `${width}px`;
  // Spans hold no text of their own: the picture's line box is its own height.
  s.lineHeight = '0';
  // Behind or in front of the text only matters where the two overlap, that is without wrapping.
  if (wrap === 'none') {
    p.style.position = 'relative';
    p.style.zIndex = '0';
    s.position = 'absolute';
    s.top = `${dy}px`;
    if (x.align === 'right') s.right = '0';
    else if (x.align === 'center') s.left = `calc(50% - ${width / 2}px)`;
    else s.left = `${dx}px`;
    if (a.behind) s.zIndex = '-1';
    return;
  }
  // The float's height counts in the paragraph's own height, so the pages measure it.
  p.style.display = 'flow-root';
  if (wrap === 'topandbottom') {
    s.clear = 'both';
    s.margin = `${dy}px 0 0 ${x.align === 'center' ? `calc(50% - ${width / 2}px)` : x.align === 'right' ? `calc(100% - ${width}px)` : `${dx}px`}`;
    return;
  }
  const gap = px(9);
  if (x.align === 'right' || x.align === 'outside') {
    s.float = 'right';
    s.margin = `${dy}px 0 ${gap / 2}px ${gap}px`;
  } else if (x.align === 'center') {
    // Text wraps on one side only.
    s.float = 'left';
    s.margin = `${dy}px ${gap}px ${gap / 2}px calc(50% - ${width / 2}px)`;
  } else {
    s.float = 'left';
    s.margin = `${dy}px ${gap}px ${gap / 2}px ${dx}px`;
  }
}

function paragraphLengthOf(block) {
  return (block.runs ?? []).reduce((n, r) => n + runLength(r), 0);
}

function num(v) {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

function borderCss(b) {
  if (!b || typeof b !== 'object' || !b.style || b.style === 'none' || b.style === 'nil') return null;
  const width = Math.max(0.75, px(num(b.size) || 0.5));
  const style = b.style === 'double' ? 'double' : b.style === 'dotted' ? 'dotted' : /dash/.test(b.style) ? 'dashed' : 'solid';
  return `${b.style === 'double' ? Math.max(width, 3) : width}px ${style} ${colour(b.color) ?? '#000'}`;
}

function applyBorders(el, borders) {
  if (!borders || typeof borders !== 'object') return;
  for (const side of ['top', 'right', 'bottom', 'left']) {
    const css = borderCss(borders[side]);
    if (css) el.style[`border${side[0].toUpperCase()}${side.slice(1)}`] = css;
  }
}

/** The leading rows marked as header rows. */
export function headerRowCount(block) {
  let n = 0;
  for (const row of block.rows ?? []) {
    if (row?.row?.header) n++;
    else break;
  }
  return n;
}

/**
 * A table element showing the given row indices (all rows by default). Vertically merged cells span
 * only the rows shown.
 */
export function renderTable(block, ctx, rows, parts) {
  const { doc } = ctx;
  const all = Array.isArray(block.rows) ? block.rows : [];
  const shown = rows ?? all.map((_, i) => i);
  const t = block.table ?? {};
  const table = doc.createElement('table');
  table.className = 'kova-table';
  table.dataset.blockId = block.id ?? '';
  if (shown.length) {
    table.dataset.rowStart = String(shown[0]);
    table.dataset.rowEnd = String(shown[shown.length - 1] + 1);
  }
  const s = table.style;
  s.borderCollapse = 'collapse';
  s.tableLayout = 'fixed';
  const grid = Array.isArray(t.grid) ? t.grid.filter((w) => typeof w === 'number' && w >= 0) : [];
  const gridWidth = grid.reduce((a, b) => a + b, 0);
  if (t.width?.type === 'pct' && num(t.width.value) > 0) s.width = `${Math.min(t.width.value, 100)}%`;
  else if (t.width?.type === 'dxa' && num(t.width.value) > 0) s.width = `${px(t.width.value)}px`;
  else if (gridWidth > 0) s.width = `${px(gridWidth)}px`;
  else s.width = '100%';
  s.maxWidth = '100%';
  if (num(t.indent)) s.marginLeft = `${px(t.indent)}px`;
  if (t.align === 'center') { s.marginLeft = 'auto'; s.marginRight = 'auto'; }
  if (grid.length) {
    const cg = doc.createElement('colgroup');
    for (const w of grid) {
      const col = doc.createElement('col');
      col.style.width = gridWidth > 0 ? `${(w / gridWidth) * 100}%` : 'auto';
      cg.append(col);
    }
    table.append(cg);
  }
  const tbody = doc.createElement('tbody');
  table.append(tbody);
  const tableStyle = typeof t.style === 'string' ? ctx.styles.get(t.style) : null;
  const gridStyle = tableStyle && /grid/i.test(`${tableStyle.id} ${tableStyle.name ?? ''}`);
  const line = { style: 'single', size: 0.5, color: '000000' };
  const borders = t.borders ?? (gridStyle ? { top: line, bottom: line, left: line, right: line, insideH: line, insideV: line } : {});
  const cellCtx = { ...ctx, inlineFloats: true, ...(tableStyle?.para ? { tablePara: (tableStyle.resolved ?? tableStyle).para } : {}) };
  const mar = { top: 0, bottom: 0, left: 5.4, right: 5.4, ...(t.cellMargins ?? {}) };
  const shownSet = new Set(shown);
  // Cells that continue a vertical merge are folded into the starting cell's row span.
  const cellAt = (rowIndex, col) => {
    let c = 0;
    for (const cell of all[rowIndex]?.cells ?? []) {
      if (c === col) return cell;
      c += Math.max(1, cell?.cell?.gridSpan ?? 1);
    }
    return null;
  };
  for (let k = 0; k < shown.length; k++) {
    const ri = shown[k];
    const row = all[ri];
    if (!row) continue;
    const tr = doc.createElement('tr');
    tr.dataset.row = String(ri);
    const rp = row.row ?? {};
    const h = num(rp.height);
    if (h > 0 && rp.heightRule !== 'auto') tr.style.height = `${px(h)}px`;
    let col = 0;
    (row.cells ?? []).forEach((cell, ci) => {
      const cp = cell?.cell ?? {};
      const span = Math.max(1, Math.min(cp.gridSpan ?? 1, 1000));
      const startCol = col;
      col += span;
      if (cp.vMerge === 'continue' && k > 0 && shownSet.has(shown[k - 1]) && shown[k - 1] === ri - 1) return;
      const td = doc.createElement('td');
      td.dataset.row = String(ri);
      td.dataset.cell = String(ci);
      if (span > 1) td.colSpan = span;
      if (cp.vMerge === 'restart' || cp.vMerge === 'continue') {
        let n = 1;
        for (let j = k + 1; j < shown.length && shown[j] === shown[j - 1] + 1; j++) {
          if (cellAt(shown[j], startCol)?.cell?.vMerge === 'continue') n++;
          else break;
        }
        if (n > 1) td.rowSpan = n;
      }
      const ts = td.style;
      ts.verticalAlign = cp.vAlign === 'center' ? 'middle' : cp.vAlign === 'bottom' ? 'bottom' : 'top';
      ts.padding = `${px(num(mar.top))}px ${px(num(mar.right))}px ${px(num(mar.bottom))}px ${px(num(mar.left))}px`;
      ts.overflow = 'hidden';
      ts.overflowWrap = 'anywhere';
      const fill = colour(cp.shading);
      if (fill) ts.backgroundColor = fill;
      const cb = cp.borders ?? {};
      const edge = (side, inside, outer) => borderCss(cb[side]) ?? borderCss(outer ? borders[side] : borders[inside]);
      const lastCol = col >= Math.max(grid.length, col);
      const sides = {
        top: edge('top', 'insideH', k === 0), bottom: edge('bottom', 'insideH', k === shown.length - 1),
        left: edge('left', 'insideV', startCol === 0), right: edge('right', 'insideV', lastCol),
      };
      for (const [side, css] of Object.entries(sides)) if (css) ts[`border${side[0].toUpperCase()}${side.slice(1)}`] = css;
      const range = parts?.get(ri)?.[ci];
      (cell?.blocks ?? []).forEach((inner, bi) => {
        let el;
        if (range) {
          // Only the part of the cell between two positions {bi, offset}.
          const { from, to } = range;
          if (bi < from.bi || (to && bi > to.bi)) return;
          const start = bi === from.bi ? from.offset : 0;
          const end = to && bi === to.bi ? to.offset : undefined;
          if (to && bi === to.bi && (inner?.type !== 'paragraph' || end <= start)) return;
          if (inner?.type === 'paragraph') {
            if (start > 0 && end === undefined && start >= paragraphLengthOf(inner)) return;
            el = renderParagraph(inner, cellCtx, { start, end });
          } else {
            if (start > 0) return;
            el = renderBlock(inner, cellCtx);
          }
        } else {
          el = renderBlock(inner, cellCtx);
        }
        if (el) td.append(el);
      });
      tr.append(td);
    });
    tbody.append(tr);
  }
  return table;
}

/** Bookmark markers, permission boundaries and cell property carriers take no space. */
export function isNonprinting(block) {
  if (!block || block.type !== 'opaque') return false;
  if (Array.isArray(block.blocks) && block.blocks.length) return false;
  return !block.text || /^(bookmark|perm|proofErr|tcPr|trPr|tblPr|sectPr)/.test(String(block.kind ?? ''));
}

/**
 * Renders one model block. `options`: {start, end} for a paragraph fragment, `rows` (row indices) for
 * a table fragment. Returns null for a nonprinting block.
 */
export function renderBlock(block, ctx, options = {}) {
  // Also callable as renderBlock(document, block, model, options).
  if (block && block.nodeType === 9) return renderBlock(ctx, contextFor(ctx ? arguments[2] : null, block), arguments[3] ?? {});
  if (!ctx || !ctx.doc) throw new Error('renderBlock needs a render context (renderContext(model, document))');
  if (!block || typeof block !== 'object') return null;
  if (block.type === 'paragraph') return renderParagraph(block, ctx, options);
  if (block.type === 'table') return renderTable(block, ctx, options.rows, options.parts);
  if (isNonprinting(block)) return null;
  const div = ctx.doc.createElement('div');
  div.className = 'kova-block';
  div.dataset.blockId = block.id ?? '';
  div.dataset.blockType = String(block.kind ?? block.type ?? '');
  div.contentEditable = 'false';
  if (Array.isArray(block.blocks) && block.blocks.length) {
    for (const inner of block.blocks) {
      const el = renderBlock(inner, ctx);
      if (el) div.append(el);
    }
  } else {
    div.textContent = typeof block.text === 'string' ? block.text : (typeof block.preview === 'string' ? block.preview : '');
    div.style.whiteSpace = 'pre-wrap';
    div.style.color = '#475467';
  }
  return div;
}

// ---- numbering labels and note numbers ----

const ROMAN = [[1000, 'm'], [900, 'cm'], [500, 'd'], [400, 'cd'], [100, 'c'], [90, 'xc'], [50, 'l'], [40, 'xl'], [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i']];
function roman(n) {
  let s = '';
  for (const [v, r] of ROMAN) while (n >= v) { s += r; n -= v; }
  return s;
}
function letters(n) {
  let s = '';
  while (n > 0) { n--; s = String.fromCharCode(97 + (n % 26)) + s; n = Math.floor(n / 26); }
  return s;
}
const GANADA = '가나다라마바사아자차카타파하'; // i18n-skip: numbering digits

export function formatNumber(n, format) {
  switch (format) {
    case 'lowerLetter': return letters(n);
    case 'upperLetter': return letters(n).toUpperCase();
    case 'lowerRoman': return roman(n);
    case 'upperRoman': return roman(n).toUpperCase();
    case 'ganada': case 'koreanDigital': return GANADA[(n - 1) % GANADA.length];
    case 'decimalZero': return n < 10 ? `0${n}` : String(n);
    case 'none': return '';
    default: return String(n);
  }
}

function allParagraphs(blocks, out = []) {
  for (const b of blocks ?? []) {
    if (!b || typeof b !== 'object') continue;
    if (b.type === 'paragraph') out.push(b);
    else if (b.type === 'table') for (const r of b.rows ?? []) for (const c of r?.cells ?? []) allParagraphs(c?.blocks, out);
    else if (Array.isArray(b.blocks)) allParagraphs(b.blocks, out);
  }
  return out;
}

/** Paragraph id → list label, counted in document order. */
export function numberingLabels(model, styles) {
  const labels = new Map();
  const nums = new Map((model?.numberings ?? []).map((n) => [String(n?.id), n]));
  if (!nums.size) return labels;
  const counters = new Map();
  for (const p of allParagraphs(model.blocks)) {
    let numbering = p.para?.numbering;
    if (!numbering) {
      const st = styles.get(p.para?.style ?? 'Normal');
      numbering = (st?.resolved ?? st)?.para?.numbering;
    }
    if (!numbering || numbering.numId == null || String(numbering.numId) === '0') continue;
    const def = nums.get(String(numbering.numId));
    if (!def) continue;
    const level = Math.max(0, Math.min(8, numbering.level ?? 0));
    const levels = def.levels ?? [];
    const lv = levels.find((l) => l?.level === level);
    if (!lv || lv.format === 'none') continue;
    const key = String(def.abstractId ?? def.id);
    const c = counters.get(key) ?? [];
    for (let i = 0; i <= level; i++) if (c[i] === undefined) c[i] = (levels.find((l) => l?.level === i)?.start ?? 1) - 1;
    c[level] += 1;
    c.length = level + 1;
    counters.set(key, c);
    if (lv.format === 'bullet') {
      labels.set(p.id, typeof lv.text === 'string' && lv.text && !/[\uf000-\uf0ff]/.test(lv.text) ? lv.text : '•');
      continue;
    }
    const text = typeof lv.text === 'string' ? lv.text : `%${level + 1}.`;
    labels.set(p.id, text.replace(/%([1-9])/g, (_, d) => {
      const i = Number(d) - 1;
      const f = levels.find((l) => l?.level === i)?.format ?? 'decimal';
      return formatNumber(c[i] ?? 1, f);
    }));
  }
  return labels;
}

/** "footnote:<id>" / "endnote:<id>" → number, in order of first reference. */
export function noteNumbers(model) {
  const map = new Map();
  const counts = { footnote: 0, endnote: 0 };
  for (const p of allParagraphs(model?.blocks)) {
    for (const r of p.runs ?? []) {
      if (r?.type !== 'note') continue;
      const key = `${r.kind}:${r.noteId}`;
      if (!map.has(key)) map.set(key, ++counts[r.kind === 'endnote' ? 'endnote' : 'footnote']);
    }
  }
  return map;
}
