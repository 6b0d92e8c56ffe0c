// Pagination by measuring: blocks are rendered into the hidden measuring host at the column's width,
// their heights read from the browser's layout, and placed on page sheets until a column is full.
import { px, fits, FIT_TOLERANCE_PX, LAYOUT_SLICE_MS, CONTINUE_IDLE_MS, FLUSH_LIMIT } from './units.js';
import {
  renderBlock as defaultRender, renderContext, effectivePara, runLength, paragraphText,
  headerRowCount, isNonprinting, formatNumber,
} from './render.js';
import { measuringHost, measureHeight, lineStarts, installLayoutStyles, LineMap, scopeClassOf } from './measure.js';

const W_CONT_SECTION = '폭/단 수가 달라지는 연속 구역은 새 페이지에서 표시합니다.';
const W_MULTI_COLUMN = '구역 끝 다단 균등 배치는 미완료입니다. 열은 위에서 아래로 흐릅니다.';
const W_BUDGET = '레이아웃 계산 한도: 나머지 내용은 이 페이지에 연속 표시합니다.';
const W_SPLIT_LIMIT = '문단 분할 한도';
const W_BIG_NOTE = '한 페이지보다 큰 각주는 확장 표시합니다. 긴 각주의 페이지 간 분할은 미지원입니다.';
const W_FLOAT_INLINE = '표 내부/다단의 떠 있는 그림은 인라인 미리보기입니다. 원본 앵커는 보존합니다.';
const W_FLOAT_CENTRE = '중앙 그림의 양쪽 동시 감싸기는 미완료이며 한쪽 사각 감싸기로 표시합니다.';
const OVERFLOW_BADGE = '계산 한도 초과';
const NO_SECTION = '이어 나눌 구역을 찾지 못했습니다.';
const NO_BLOCK = '이어 나눌 블록을 찾지 못했습니다.';
const bigObject = (id) => `한 단보다 큰 객체: ${id}`;
const bigKept = (id) => `한 단보다 큰 보존 객체: ${id}`;
const bigRowGroup = (id) => `행 내부 분할이 필요한 큰 표 행: ${id}`;
const progressText = (pages, n) => `페이지 준비 ${pages}쪽 · 구성 요소 ${n}개`;
const pageLabel = (n) => `${n}쪽`;

const FRAGMENT_CACHE_LIMIT = 20000;
const KEEP_CHAIN_LIMIT = 128;
const WIDOW_LINES = 1.8;
const DEFAULT_ALLOWANCE = Object.freeze({ pages: 1000, ms: 30000 });

const now = () => (globalThis.performance?.now ? performance.now() : Date.now());

// ---- per-editor state ----

const states = new WeakMap();

function rootOf(editor) {
  if (editor && editor.nodeType === 1) return editor;
  if (editor && editor.root && editor.root.nodeType === 1) return editor.root;
  throw new Error('paginate: editor must be an element or {root: element}');
}

function stateOf(editor, doc) {
  let st = states.get(editor);
  if (!st) {
    st = { paraCache: new Map(), fragCache: new Map(), probes: new WeakMap(), layout: null, elements: new Map(), hits: 0, misses: 0 };
    states.set(editor, st);
    const fonts = doc?.fonts;
    if (fonts?.addEventListener) {
      // New faces change every measurement: drop caches and layout state.
      const drop = () => { if (states.get(editor) === st) forgetLayout(editor); };
      fonts.addEventListener('loadingdone', drop);
      st.unhook = () => fonts.removeEventListener('loadingdone', drop);
    }
  }
  return st;
}

/** Drops the editor's measurements and layout state. */
export function forgetLayout(editor) {
  const st = states.get(editor);
  st?.unhook?.();
  states.delete(editor);
}

/** Moves measurements, layout state and page sheets from a staging host to the editor showing them. */
export function adoptLayout(from, to) {
  const st = states.get(from);
  if (!st) return;
  states.delete(from);
  const target = states.get(to);
  target?.unhook?.();
  states.set(to, st);
  const a = rootOf(from);
  const b = rootOf(to);
  if (a !== b) {
    b.replaceChildren();
    for (const page of st.layout?.pages ?? []) b.append(page.el);
  }
}

/** Replaces "{pages}" by the page count and "{page}" by the page label. */
export function fillPagePlaceholders(text, label, pages) {
  return String(text ?? '').split('{pages}').join(String(pages)).split('{page}').join(String(label));
}

/** The smaller budget for the next try of a row fragment that came out too tall. */
export function retryRowBudget(budget, renderedHeight) {
  return budget - Math.max(1, renderedHeight - budget);
}

/** The session's allowance for pages and layout time, else the DOCX policy's values. */
export function layoutAllowance(session) {
  const read = (metric, fallback) => {
    try {
      const v = session?.allowance?.(metric);
      return typeof v === 'number' && v > 0 ? v : fallback;
    } catch {
      return fallback;
    }
  };
  return { pages: read('pages', DEFAULT_ALLOWANCE.pages), ms: read('layoutMs', DEFAULT_ALLOWANCE.ms) };
}

// ---- sections and geometry ----

const DEFAULT_PAGE = { width: 595.3, height: 841.9, margins: { top: 72, right: 72, bottom: 72, left: 72, header: 36, footer: 36, gutter: 0 } };

/** Section ranges over the top-level blocks: [{index (in model.sections), section, from, to}]. */
export function sectionRanges(model) {
  const blocks = model.blocks ?? [];
  const list = Array.isArray(model.sections) ? model.sections : [];
  const byId = new Map(list.map((s, i) => [s?.id, i]));
  const out = [];
  let from = 0;
  blocks.forEach((b, i) => {
    if (b?.type === 'paragraph' && typeof b.section === 'string' && byId.has(b.section)) {
      out.push({ index: byId.get(b.section), from, to: i + 1 });
      from = i + 1;
    }
  });
  if (from < blocks.length || !out.length) {
    let index = byId.get(model.finalSection);
    if (index === undefined) index = list.length ? list.length - 1 : -1;
    out.push({ index, from, to: blocks.length });
  }
  for (const r of out) r.section = list[r.index] ?? { id: 'default', page: model.page ?? DEFAULT_PAGE, columns: { count: 1 }, type: 'nextPage' };
  return out;
}

const n0 = (v, d = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : d);

/** Page geometry of a section in px: paper, margins, text width and column widths. */
export function sectionGeometry(model, index) {
  const sec = typeof index === 'number' ? (model.sections?.[index] ?? null) : index;
  const page = sec?.page ?? model.page ?? DEFAULT_PAGE;
  const m = { ...DEFAULT_PAGE.margins, ...(page.margins ?? {}) };
  const width = px(Math.max(72, n0(page.width, 595.3)));
  const height = px(Math.max(72, n0(page.height, 841.9)));
  const left = px(n0(m.left) + n0(m.gutter));
  const right = px(n0(m.right));
  const textWidth = Math.max(48, width - left - right);
  const count = Math.max(1, Math.min(45, Math.floor(n0(sec?.columns?.count, 1))));
  const gap = count > 1 ? px(n0(sec?.columns?.space, 36)) : 0;
  const colWidth = Math.max(24, (textWidth - gap * (count - 1)) / count);
  return {
    width, height, left, right, textWidth, count, gap, colWidth,
    top: px(n0(m.top)), bottom: px(n0(m.bottom)),
    header: px(n0(m.header, 36) || 36), footer: px(n0(m.footer, 36) || 36),
    columns: Array.from({ length: count }, () => colWidth),
  };
}

const sameGeometry = (a, b) => a.width === b.width && a.height === b.height && a.count === b.count && a.gap === b.gap
  && a.left === b.left && a.right === b.right;

// ---- measuring ----

function plainParagraph(block, model, rctx) {
  if (block?.type !== 'paragraph' || (model.managedObjects?.length ?? 0) > 0) return false;
  if (rctx.labels.has(block.id)) return false;
  const b = effectivePara(block, rctx).borders;
  if (b && Object.values(b).some((x) => x && x.style && x.style !== 'none' && x.style !== 'nil')) return false;
  return (block.runs ?? []).every((r) => r?.type === 'text' || r?.type === 'tab' || (r?.type === 'break' && r.kind !== 'page' && r.kind !== 'column'));
}

function measureEl(run, el, width) {
  const st = run.st;
  const key = `${width}|${el.outerHTML}`;
  const cached = st.fragCache.get(key);
  if (cached !== undefined) {
    st.hits++;
    return cached;
  }
  st.misses++;
  const h = measureHeight(run.doc, el, width);
  if (st.fragCache.size >= FRAGMENT_CACHE_LIMIT) st.fragCache.clear();
  st.fragCache.set(key, h);
  return h;
}

function paragraphLength(block) {
  return (block.runs ?? []).reduce((n, r) => n + runLength(r), 0);
}

// ---- the run ----

class Stop {
  constructor(kind, pageIndex, cursor) {
    this.kind = kind;
    this.pageIndex = pageIndex;
    this.cursor = cursor;
  }
}

// Numbering labels and note numbers walk every paragraph of the document: counted once per model (an
// edit makes a new model), each run taking its own copy for its per-section settings.
const contexts = new WeakMap();
function contextOf(model, doc) {
  let byDoc = contexts.get(model);
  if (!byDoc) contexts.set(model, (byDoc = new Map()));
  let ctx = byDoc.get(doc);
  if (!ctx) byDoc.set(doc, (ctx = renderContext(model, doc)));
  return ctx;
}

function newRun(editor, model, render, options) {
  const root = rootOf(editor);
  const doc = root.ownerDocument;
  installLayoutStyles(doc);
  measuringHost(doc, scopeClassOf(root));
  const st = stateOf(editor, doc);
  const rctx = options.rctx ?? { ...contextOf(model, doc) };
  const renderFn = typeof render === 'function' ? render : defaultRender;
  return {
    editor, root, doc, st, model, rctx, render: (b, o) => renderFn(b, rctx, o),
    sections: sectionRanges(model), pages: [], page: null, warnings: new Set(),
    budget: { ...DEFAULT_ALLOWANCE, ...(options.budget ?? {}) }, started: now(), waited: 0,
    counts: { fragments: 0, floatingPictures: 0, keepChainsMoved: 0, rowFragments: 0 },
    noteBoxes: new Map(), resume: null, placedBlocks: 0, onFirstPage: options.onFirstPage, firstShown: false,
    hits0: st.hits, misses0: st.misses, autoFit: { tables: 0, fitted: 0 },
  };
}

function warn(run, text, page = run.page) {
  run.warnings.add(text);
  if (page && !page.warnings.includes(text)) page.warnings.push(text);
}

function markOverflow(page) {
  page.overflow = true;
  page.el.classList.add('layout-overflow');
}

// Decoration element (header or footer) of a page, with its page fields filled.
function decoration(run, page, kind, total) {
  const sec = run.model.sections?.[page.section];
  const list = run.model.sections ?? [];
  const variant = page.firstOfSection && sec?.titlePage ? 'first'
    : (run.model.evenAndOddHeaders || run.model.settings?.evenAndOddHeaders) && page.number % 2 === 0 ? 'even' : 'default';
  // A section without its own header of this variant has the previous section's (none at all: blank).
  let id = null;
  for (let i = page.section; i >= 0 && !id; i--) {
    const refs = list[i]?.[kind === 'header' ? 'headers' : 'footers'] ?? {};
    id = refs[variant] ?? null;
  }
  const hf = id ? run.model.headerFooter?.[id] : null;
  if (!hf || !Array.isArray(hf.blocks) || !hf.blocks.length) return null;
  const div = run.doc.createElement('div');
  div.className = kind === 'header' ? 'page-header kova-flow' : 'page-footer kova-flow';
  div.contentEditable = 'false';
  for (const b of hf.blocks) {
    const el = run.render(b);
    if (!el) continue;
    fillFields(el, b, page.label, total);
    div.append(el);
  }
  return div;
}

function fillFields(el, block, label, total) {
  const runsOf = (id) => {
    const walk = (blocks) => {
      for (const b of blocks ?? []) {
        if (b?.id === id) return b;
        const inner = b?.type === 'table' ? (b.rows ?? []).flatMap((r) => (r.cells ?? []).flatMap((c) => c.blocks ?? [])) : b?.blocks;
        const hit = inner && walk(inner);
        if (hit) return hit;
      }
      return null;
    };
    return walk([block])?.runs ?? [];
  };
  const valueOf = (instr) => {
    if (/^\s*(NUMPAGES|SECTIONPAGES)\b/i.test(instr)) return String(total);
    if (/^\s*PAGE\b/i.test(instr)) return String(label);
    return null;
  };
  // A complex field (begin, instruction, separate, cached result, end) shows its value where the
  // instruction is; the result cached by the last program that saved the file is hidden.
  const hidden = new Map();
  for (const p of el.matches('[data-block-id]') ? [el, ...el.querySelectorAll('[data-block-id]')] : el.querySelectorAll('[data-block-id]')) {
    const runs = runsOf(p.dataset.blockId);
    const skip = new Set();
    let value = null;
    let inResult = false;
    runs.forEach((r, i) => {
      if (r?.type !== 'field') {
        if (inResult && value !== null) skip.add(i);
        return;
      }
      if (r.kind === 'begin') { value = null; inResult = false; }
      else if (r.kind === 'instr' && typeof r.instr === 'string') value = valueOf(r.instr) ?? value;
      else if (r.kind === 'separate') inResult = true;
      else if (r.kind === 'end') { value = null; inResult = false; }
      else if (inResult && value !== null) skip.add(i);
    });
    hidden.set(p.dataset.blockId, skip);
  }
  for (const span of el.querySelectorAll('[data-run]')) {
    const p = span.closest('[data-block-id]');
    const i = Number(span.dataset.run);
    const r = runsOf(p?.dataset.blockId)[i];
    if (!r) continue;
    if (hidden.get(p.dataset.blockId)?.has(i)) {
      span.textContent = '';
      span.hidden = true;
    } else if (r.type === 'field' && typeof r.instr === 'string') {
      const value = valueOf(r.instr);
      if (value !== null) span.textContent = value;
    } else if (r.type === 'text' && /\{pages?\}/.test(span.textContent)) {
      span.textContent = fillPagePlaceholders(span.textContent, label, total);
    }
  }
}

function pageNumberLabel(run, page) {
  const sec = run.model.sections?.[page.section];
  return formatNumber(page.sectionPageNumber, sec?.pageNumbers?.format ?? 'decimal') || String(page.number);
}

function newPage(run, secRange, { blank = false, firstOfSection = false } = {}) {
  const pagesBefore = run.keptBefore ?? 0;
  const number = pagesBefore + run.pages.length + 1;
  const g = sectionGeometry(run.model, secRange.section);
  const prev = run.pages[run.pages.length - 1] ?? run.prevKept;
  const restart = firstOfSection ? secRange.section?.pageNumbers?.start : undefined;
  const page = {
    number, section: secRange.index, sectionRange: secRange, geometry: g, blank, firstOfSection,
    sectionPageNumber: typeof restart === 'number' ? restart : (prev ? prev.sectionPageNumber + 1 : 1),
    start: null, blocks: [], runs: [], ranges: [], warnings: [], notes: [], noteHeight: 0, overflow: false,
    counts: { fragments: 0, floatingPictures: 0, keepChainsMoved: 0, rowFragments: 0 }, bands: [], col: 0,
    sectionStarts: firstOfSection ? [{ index: secRange.index, geometry: g }] : [],
  };
  page.label = pageNumberLabel(run, page);
  // Header and footer extents push the margins when they need more room.
  let top = g.top;
  let bottom = g.bottom;
  for (const kind of ['header', 'footer']) {
    const dec = decoration(run, page, kind, '{pages}');
    if (!dec) continue;
    const extent = measureHeight(run.doc, dec, g.textWidth);
    if (kind === 'header') top = Math.max(top, g.header + extent);
    else bottom = Math.max(bottom, g.footer + extent);
  }
  page.top = top;
  page.bottom = bottom;
  page.capacity = Math.max(30, g.height - top - bottom);
  const el = run.doc.createElement('section');
  el.className = 'page-sheet';
  if (blank) el.classList.add('page-blank');
  el.dataset.page = String(number);
  el.dataset.section = String(secRange.index);
  el.setAttribute('aria-label', pageLabel(number));
  el.style.width = `${g.width}px`;
  el.style.height = `${g.height}px`;
  el.style.page = `kova_section_${secRange.index}`;
  const body = run.doc.createElement('div');
  body.className = 'page-body';
  body.style.left = `${g.left}px`;
  body.style.top = `${top}px`;
  body.style.width = `${g.textWidth}px`;
  body.style.height = `${page.capacity}px`;
  el.append(body);
  page.el = el;
  page.body = body;
  addBand(run, page, g, 0);
  run.pages.push(page);
  run.page = page;
  if (!run.firstShown && run.pages.length + pagesBefore === 2 && typeof run.onFirstPage === 'function') {
    run.firstShown = true;
    try { run.onFirstPage((run.pages[0] ?? prev).el); } catch (err) { console.error(err); }
  }
  return page;
}

function addBand(run, page, g, top) {
  const band = run.doc.createElement('div');
  band.className = 'page-columns';
  band.style.columnGap = `${g.gap}px`;
  const cols = g.columns.map((w) => {
    const c = run.doc.createElement('div');
    c.className = 'page-content kova-flow';
    c.style.width = `${w}px`;
    band.append(c);
    return { el: c, used: 0, width: w };
  });
  page.body.append(band);
  page.bands.push({ top, el: band, cols, geometry: g });
  page.col = 0;
}

const bandOf = (page) => page.bands[page.bands.length - 1];
const colOf = (page) => bandOf(page).cols[page.col];
const columnUsed = (page) => colOf(page).used > 0;
const anyUsed = (page) => page.bands.some((b) => b.cols.some((c) => c.used > 0));

function spaceLeft(page, noteHeight = page.noteHeight) {
  const band = bandOf(page);
  return page.capacity - band.top - colOf(page).used - noteHeight;
}

function emptyColumnSpace(page) {
  return page.capacity - bandOf(page).top - page.noteHeight;
}

// ---- footnotes ----

const noteKey = (r) => `${r.kind === 'endnote' ? 'endnote' : 'footnote'}:${r.noteId}`;

function notesIn(block, start = 0, end = Infinity) {
  const out = [];
  const visit = (b, s, e) => {
    if (b?.type === 'paragraph') {
      let off = 0;
      for (const r of b.runs ?? []) {
        const len = runLength(r);
        if (r?.type === 'note' && r.kind !== 'endnote' && off >= s && off < e) out.push(noteKey(r));
        off += len;
      }
    } else if (b?.type === 'table') {
      for (const row of b.rows ?? []) for (const c of row?.cells ?? []) for (const x of c?.blocks ?? []) visit(x, 0, Infinity);
    } else if (Array.isArray(b?.blocks)) {
      for (const x of b.blocks) visit(x, 0, Infinity);
    }
  };
  visit(block, start, end);
  return out;
}

function tableNotes(block, rows) {
  const out = [];
  for (const i of rows) for (const c of block.rows?.[i]?.cells ?? []) for (const x of c?.blocks ?? []) out.push(...notesIn(x));
  return out;
}

function noteBox(run, keys, width) {
  const div = run.doc.createElement('div');
  div.className = 'page-footnotes kova-flow';
  div.append(run.doc.createElement('hr'));
  for (const key of keys) {
    const [kind, id] = key.split(/:(.*)/s);
    const note = (run.model.footnotes ?? []).find((n) => n && String(n.id) === id && (n.kind ?? 'footnote') === kind);
    const wrap = run.doc.createElement('div');
    wrap.className = 'kova-note';
    wrap.dataset.note = key;
    for (const b of note?.blocks ?? []) {
      const el = run.render(b);
      if (!el) continue;
      // The note's own mark shows the number of its reference.
      for (const m of el.querySelectorAll('[data-kind="noteMark"]')) {
        m.textContent = String(run.rctx.noteNumbers.get(key) ?? '');
        m.style.verticalAlign = 'super';
        m.style.fontSize = '0.7em';
      }
      wrap.append(el);
    }
    div.append(wrap);
  }
  return div;
}

function noteHeightFor(run, page, keys) {
  if (!keys.length) return 0;
  const cacheKey = `${page.geometry.textWidth}|${keys.join(',')}`;
  let h = run.noteBoxes.get(cacheKey);
  if (h === undefined) {
    h = measureHeight(run.doc, noteBox(run, keys, page.geometry.textWidth), page.geometry.textWidth);
    run.noteBoxes.set(cacheKey, h);
  }
  return h > page.capacity - 20 ? 0 : h;
}

// The reserve a placement needs, or null when its notes would cover an earlier full column.
function reserveWith(run, page, keys) {
  const fresh = keys.filter((k) => !page.notes.includes(k));
  if (!fresh.length) return page.noteHeight;
  const h = noteHeightFor(run, page, [...page.notes, ...fresh]);
  const band = bandOf(page);
  for (let i = 0; i < page.col; i++) if (band.top + band.cols[i].used + h > page.capacity + FIT_TOLERANCE_PX) return null;
  return h;
}

// ---- placing ----

function startOf(run, page, kind, id, offset) {
  return { kind, id, offset, section: page.section };
}

// Records the start of a fresh page and checks whether the old layout can take over from here.
function beginPage(run, page, kind, block, bi, offset) {
  if (page.start) return;
  const clean = page.bands.length === 1 && page.col === 0 && (kind === 'block' || kind === 'frag') && run.model.blocks[bi] === block;
  page.start = startOf(run, page, clean ? kind : 'other', block?.id ?? null, clean ? offset : 0);
  page.cursor = clean ? { si: run.si, bi, offset, id: block?.id } : null;
  const rs = run.resume;
  if (!rs || !clean || page.blank || bi <= rs.lastChanged) return;
  const old = rs.oldPages[page.number - 1];
  const index = page.number - 1;
  if (old && old.start && old.start.kind === page.start.kind && old.start.id === page.start.id
      && old.start.offset === page.start.offset && old.start.section === page.start.section) {
    throw new Stop('converged', index, page.cursor);
  }
  if (rs.deadline !== undefined && now() > rs.deadline && old) throw new Stop('seam', index, page.cursor);
}

function place(run, el, height, width, rec) {
  const page = run.page;
  const col = colOf(page);
  el.dataset.layoutTop = String(col.used);
  el.dataset.layoutBottom = String(col.used + height);
  el.dataset.layoutHeight = String(height);
  el.dataset.layoutWidth = String(width);
  col.el.append(el);
  col.used += height;
  if (rec.notes?.length) {
    for (const k of rec.notes) if (!page.notes.includes(k)) page.notes.push(k);
    const h = noteHeightFor(run, page, page.notes);
    if (h === 0 && page.notes.length) warn(run, W_BIG_NOTE, page);
    page.noteHeight = h;
  }
  for (const [cp, start, end] of rec.cellRanges ?? []) {
    if (!page.blocks.includes(cp.id)) page.blocks.push(cp.id);
    page.ranges.push([cp.id, start, end]);
  }
  for (const cp of rec.cells ?? []) {
    if (!page.blocks.includes(cp.id)) page.blocks.push(cp.id);
    const len = paragraphLength(cp);
    page.ranges.push([cp.id, 0, len]);
    (cp.runs ?? []).forEach((_, i) => page.runs.push([cp.id, i]));
  }
  const b = rec.block;
  if (b) {
    if (!page.blocks.includes(b.id)) page.blocks.push(b.id);
    if (b.type === 'paragraph') {
      const s = rec.start ?? 0;
      const e = rec.end ?? paragraphLength(b);
      page.ranges.push([b.id, s, e]);
      let off = 0;
      (b.runs ?? []).forEach((r, i) => {
        const len = runLength(r);
        if ((off < e && off + len > s) || (len === 0 && off >= s && off <= e)) page.runs.push([b.id, i]);
        off += len;
      });
    }
  }
  if (rec.fragment) page.counts.fragments++;
  run.placedBlocks++;
}

function nextColumn(run, secRange) {
  const page = run.page;
  const band = bandOf(page);
  if (page.col < band.cols.length - 1) {
    page.col++;
    return;
  }
  newPage(run, secRange);
}

function fragmentElement(run, block, start, end, total) {
  const el = run.render(block, { start, end });
  el.classList.add('paragraph-fragment');
  el.dataset.startOffset = String(start);
  el.dataset.endOffset = String(end);
  if (start > 0) {
    el.classList.add('continuation');
    el.querySelector('.kova-list-marker')?.remove();
  }
  return el;
}

function probe(run, block, start, end, width) {
  let map = run.st.probes.get(block);
  if (!map) run.st.probes.set(block, (map = new Map()));
  const key = `${start}:${end}:${width}`;
  let h = map.get(key);
  if (h === undefined) {
    h = measureEl(run, fragmentElement(run, block, start, end), width);
    map.set(key, h);
  } else {
    run.st.hits++;
  }
  return h;
}

// Offsets just after each page or column break run: the paragraph's pieces end there.
function breakEnds(block) {
  const out = [];
  let off = 0;
  for (const r of block.runs ?? []) {
    off += runLength(r);
    if (r?.type === 'break' && (r.kind === 'page' || r.kind === 'column')) out.push({ at: off, kind: r.kind });
  }
  return out;
}

const LATIN = /[A-Za-z0-9\u00c0-\u024f]/;

function placeParagraph(run, secRange, block, bi, startOffset) {
  const total = paragraphLength(block);
  const para = effectivePara(block, run.rctx);
  const widow = para.widowControl !== false;
  const text = paragraphText(block);
  const breaks = breakEnds(block);
  let start = startOffset;
  let guard = total + 3;
  const isSectionMark = total === 0 && block.section && secRange.section?.type === 'continuous';
  while (true) {
    if (--guard < 0) {
      warn(run, W_SPLIT_LIMIT);
      const el = fragmentElement(run, block, start, total, total);
      const w = colOf(run.page).width;
      beginPage(run, run.page, start > 0 ? 'frag' : 'block', block, bi, start);
      place(run, el, measureEl(run, el, w), w, { block, start, end: total, fragment: start > 0, notes: notesIn(block, start, total) });
      return;
    }
    const brk = breaks.find((b) => b.at > start);
    const pieceEnd = brk ? brk.at : total;
    const page = run.page;
    const width = colOf(page).width;
    const notes = notesIn(block, start, pieceEnd);
    const reserve = reserveWith(run, page, notes);
    const kind = start > 0 ? 'frag' : 'block';
    const el = fragmentElement(run, block, start, pieceEnd, total);
    let h;
    if (isSectionMark) h = 0;
    else if (start === 0 && pieceEnd === total && plainParagraph(block, run.model, run.rctx)) {
      const key = `${width}|${el.outerHTML}`;
      const c = run.st.paraCache.get(block.id);
      if (c && c.key === key) { h = c.height; run.st.hits++; } else { h = measureEl(run, el, width); run.st.paraCache.set(block.id, { key, height: h }); }
    } else {
      h = probe(run, block, start, pieceEnd, width);
    }
    // A page break alone before the rest of the paragraph takes no room.
    if (brk && brk.kind === 'page' && start === 0 && pieceEnd === 1 && pieceEnd < total) h = 0;
    const keepLines = para.keepLines === true;
    if (reserve !== null && fits(h, spaceLeft(page, reserve))) {
      beginPage(run, page, kind, block, bi, start);
      place(run, el, h, width, { block, start, end: pieceEnd, fragment: start > 0 || pieceEnd < total, notes });
      if (brk) {
        if (brk.kind === 'page') newPage(run, secRange);
        else nextColumn(run, secRange);
        if (pieceEnd === total) {
          if (brk.kind === 'column') {
            // The paragraph mark stays editable after a terminal column break.
            const endEl = fragmentElement(run, block, total, total, total);
            const w2 = colOf(run.page).width;
            beginPage(run, run.page, 'frag', block, bi, total);
            place(run, endEl, measureEl(run, endEl, w2), w2, { block, start: total, end: total, fragment: true });
          }
          return;
        }
        start = pieceEnd;
        continue;
      }
      if (pieceEnd >= total) return;
      start = pieceEnd;
      continue;
    }
    if (reserve === null) {
      nextColumn(run, secRange);
      continue;
    }
    if (keepLines && columnUsed(page) && fits(h, emptyColumnSpace(page))) {
      nextColumn(run, secRange);
      continue;
    }
    // The cut goes to the start of the first line that does not fit, checked by measuring.
    const host = measuringHost(run.doc);
    host.style.width = `${width}px`;
    host.append(el);
    const map = new LineMap(el);
    let L = -1;
    if (map.length) {
      const below = map.firstBelow(spaceLeft(page, reserve));
      L = map.lineStart(below < 0 ? map.length - 1 : below);
    }
    while (L > 0) {
      const c = map.offset(L);
      const r2 = reserveWith(run, page, notesIn(block, start, c));
      if (r2 !== null && fits(probe(run, block, start, c, width), spaceLeft(page, r2))) break;
      L = map.lineStart(L - 1);
    }
    const pitch = (k) => (k > 0 ? map.box(k).top - map.box(map.lineStart(k - 1)).top : map.box(0).bottom - map.box(0).top) || 16;
    if (L > 0 && widow) {
      // The rest must keep at least 1.8 lines together.
      while (L > 0 && pieceEnd >= total && map.contentBottom - map.box(L).top < WIDOW_LINES * pitch(L) - FIT_TOLERANCE_PX) L = map.lineStart(L - 1);
      // A first part after other content must be at least 1.8 lines tall.
      if (L > 0 && columnUsed(page) && map.box(L).top - map.box(0).top < WIDOW_LINES * pitch(L) - FIT_TOLERANCE_PX) L = 0;
    }
    const firstLineEnd = map.length ? map.nextLineStart(0) : map.length;
    const forced = firstLineEnd < map.length ? map.offset(firstLineEnd) : pieceEnd;
    const chosen = L > 0 ? map.offset(L) : -1;
    el.remove();
    if (chosen < 0) {
      if (columnUsed(page) || bandOf(page).top > 0) {
        nextColumn(run, secRange);
        continue;
      }
      // An empty column takes the first line anyway.
      const cut = forced;
      const first = fragmentElement(run, block, start, cut, total);
      const fh = measureEl(run, first, width);
      beginPage(run, page, kind, block, bi, start);
      place(run, first, fh, width, { block, start, end: cut, fragment: true, notes: notesIn(block, start, cut) });
      warn(run, bigObject(block.id), page);
      markOverflow(page);
      if (cut >= total) return;
      start = cut;
      nextColumn(run, secRange);
      continue;
    }
    let cut = chosen;
    if (cut > 0 && LATIN.test(text[cut - 1] ?? '') && LATIN.test(text[cut] ?? '')) {
      const from = Math.max(start + 1, cut - 80);
      const ws = text.slice(from, cut).search(/\s(?=\S*$)/);
      if (ws >= 0 && from + ws + 1 > start) cut = from + ws + 1;
    }
    const frag = fragmentElement(run, block, start, cut, total);
    const fh = probe(run, block, start, cut, width);
    beginPage(run, page, kind, block, bi, start);
    place(run, frag, fh, width, { block, start, end: cut, fragment: true, notes: notesIn(block, start, cut) });
    start = cut;
    nextColumn(run, secRange);
  }
}

// Row groups: rows joined by vertical merges move together.
function rowGroups(block) {
  const rows = block.rows ?? [];
  const groups = [];
  for (let i = 0; i < rows.length; i++) {
    const continues = i > 0 && (rows[i]?.cells ?? []).some((c) => c?.cell?.vMerge === 'continue');
    if (continues && groups.length) groups[groups.length - 1].push(i);
    else groups.push([i]);
  }
  return groups;
}

// Paragraphs inside the given rows (nested tables included), for the page record.
function cellParagraphs(block, rows) {
  const out = [];
  const walk = (blocks) => {
    for (const b of blocks ?? []) {
      if (b?.type === 'paragraph') out.push(b);
      else if (b?.type === 'table') for (const r of b.rows ?? []) for (const c of r?.cells ?? []) walk(c?.blocks);
      else if (Array.isArray(b?.blocks)) walk(b.blocks);
    }
  };
  for (const i of rows) for (const c of block.rows?.[i]?.cells ?? []) walk(c?.blocks);
  return out;
}

const ROW_RETRIES = 4;
const MIN_ROW_PART = 20;

// Where each cell of row r must stop so that the row fits `budget` px: per cell a position
// {bi, offset} in its blocks, or null when the rest of the cell fits. Null when no cell can move on.
function cutRow(run, block, r, from, budget, width) {
  const parts = new Map([[r, from.map((f) => ({ from: f, to: null }))]]);
  const el = run.render(block, { rows: [r], parts });
  const host = measuringHost(run.doc);
  host.style.width = `${width}px`;
  host.append(el);
  const cells = block.rows[r].cells ?? [];
  const to = cells.map(() => null);
  let progress = false;
  let cut = false;
  for (const td of el.querySelectorAll(':scope > tbody > tr > td')) {
    const ci = Number(td.dataset.cell);
    const cell = cells[ci];
    const cs = run.doc.defaultView.getComputedStyle(td);
    const padTop = parseFloat(cs.paddingTop) + parseFloat(cs.borderTopWidth);
    const padBottom = parseFloat(cs.paddingBottom) + parseFloat(cs.borderBottomWidth);
    const contentTop = td.getBoundingClientRect().top + padTop;
    const limit = budget - padTop - padBottom;
    const start = from[ci] ?? { bi: 0, offset: 0 };
    let pos = null;
    for (const child of td.children) {
      const bi = (cell?.blocks ?? []).findIndex((b) => b?.id === child.dataset.blockId);
      if (bi < 0) continue;
      const box = child.getBoundingClientRect();
      if (box.bottom - contentTop <= limit + FIT_TOLERANCE_PX) continue;
      const childStart = bi === start.bi ? start.offset : 0;
      pos = { bi, offset: childStart };
      if (child.classList.contains('kova-para')) {
        const map = new LineMap(child);
        const k = map.firstBelow(limit - (box.top - contentTop));
        const L = k < 0 ? -1 : map.lineStart(k);
        if (L > 0) pos = { bi, offset: map.offset(L) };
      }
      break;
    }
    to[ci] = pos;
    if (pos) cut = true;
    if (!pos || pos.bi > start.bi || pos.offset > start.offset) progress = true;
  }
  el.remove();
  return cut && progress ? to : null;
}

// Paragraph ranges shown by the cut rows of a fragment: [paragraph, start, end].
function partRanges(block, parts) {
  const out = [];
  for (const [r, cells] of parts) {
    cells.forEach((range, ci) => {
      const blocks = block.rows[r]?.cells?.[ci]?.blocks ?? [];
      blocks.forEach((b, k) => {
        if (b?.type !== 'paragraph' || k < range.from.bi || (range.to && k > range.to.bi)) return;
        const len = paragraphLength(b);
        const start = k === range.from.bi ? range.from.offset : 0;
        const end = range.to && k === range.to.bi ? range.to.offset : len;
        if (end > start || (len === 0 && start === 0 && !(range.to && k === range.to.bi))) out.push([b, start, end]);
      });
    });
  }
  return out;
}

function placeTable(run, secRange, block, bi) {
  const rows = block.rows ?? [];
  if (!rows.length) return;
  const width = colOf(run.page).width;
  const full = run.render(block, {});
  // Row heights of the whole table, remembered like fragment heights (same key, own map).
  const key = `${width}|${full.outerHTML}`;
  let rowsMeasured = run.st.rowCache?.get(key);
  if (rowsMeasured) {
    run.st.hits++;
  } else {
    run.st.misses++;
    const host = measuringHost(run.doc);
    host.style.width = `${width}px`;
    host.append(full);
    rowsMeasured = {
      rows: [...full.querySelectorAll(':scope > tbody > tr')].map((tr) => tr.getBoundingClientRect().height),
      height: full.getBoundingClientRect().height,
    };
    full.remove();
    run.st.rowCache ??= new Map();
    if (run.st.rowCache.size >= FRAGMENT_CACHE_LIMIT) run.st.rowCache.clear();
    run.st.rowCache.set(key, rowsMeasured);
  }
  const rowHeights = rowsMeasured.rows;
  // Tables wider than the column are fitted to it (the renderer caps them at 100%).
  run.autoFit.tables++;
  const gridWidth = px((block.table?.grid ?? []).reduce((a, b) => a + (typeof b === 'number' ? b : 0), 0));
  if (gridWidth > width + FIT_TOLERANCE_PX) run.autoFit.fitted++;
  const fullHeight = rowsMeasured.height;
  const declared = headerRowCount(block);
  const headers = declared < rows.length ? declared : 0;
  const headerHeight = rowHeights.slice(0, headers).reduce((a, b) => a + b, 0);
  const groups = rowGroups(block).filter((g) => g[0] >= headers || headers === 0);
  const headerGroup = headers ? Array.from({ length: headers }, (_, i) => i) : [];
  const splittable = (g) => g.length === 1 && !rows[g[0]]?.row?.cantSplit && rows[g[0]]?.row?.heightRule !== 'exact';
  let gi = 0;
  let first = true;
  // A row cut on an earlier page: where each of its cells goes on.
  let partial = null;
  const repeatHeader = headers > 0 && !((run.model.compatibilityMode ?? 0) >= 15 && headerHeight > run.page.capacity);
  while (gi < groups.length) {
    const page = run.page;
    const w = colOf(page).width;
    const lead = first ? headerGroup : (repeatHeader ? headerGroup : []);
    const leadHeight = lead.reduce((a, i) => a + rowHeights[i], 0);
    const parts = new Map();
    let take = [];
    let j = gi;
    let est = leadHeight;
    let cutNow = null;
    const notesOf = () => tableNotes(block, [...lead, ...take]);
    const avail = () => spaceLeft(page, reserveWith(run, page, notesOf()) ?? Infinity);
    const measureFragment = () => {
      const el = run.render(block, { rows: [...lead, ...take], parts });
      const fullTable = first && !partial && !parts.size && j === groups.length;
      return { el, h: fullTable ? fullHeight : measureEl(run, el, w) };
    };
    if (partial) {
      // The rest of a cut row first.
      take = [partial.row];
      parts.set(partial.row, partial.from.map((f) => ({ from: f, to: null })));
      j = gi + 1;
      est = measureFragment().h;
    }
    if (!partial || fits(est, avail())) {
      while (j < groups.length) {
        const gh = groups[j].reduce((a, i) => a + rowHeights[i], 0);
        if (!fits(est + gh, avail())) break;
        est += gh;
        take = take.concat(groups[j]);
        j++;
      }
    }
    // Check the real fragment: borders collapse differently when cut.
    let el = null;
    let h = 0;
    const minTake = partial ? 1 : 0;
    while (take.length > minTake) {
      ({ el, h } = measureFragment());
      const reserve = reserveWith(run, page, notesOf());
      if (reserve !== null && fits(h, spaceLeft(page, reserve))) break;
      j--;
      take = take.slice(0, take.length - groups[j].length);
      el = null;
    }
    if (partial && take.length === 1) {
      ({ el, h } = measureFragment());
      const reserve = reserveWith(run, page, notesOf());
      if (reserve === null || !fits(h, spaceLeft(page, reserve))) el = null;
    }
    // A row that may fragment and does not fit is cut inside its cells.
    const next = partial && !el ? gi : j;
    if (next < groups.length && (partial ? !el : true) && splittable(groups[next])) {
      const r = groups[next][0];
      const from = partial && next === gi ? partial.from : (rows[r].cells ?? []).map(() => ({ bi: 0, offset: 0 }));
      const before = partial && next === gi ? [] : take;
      const base = leadHeight + before.reduce((a, i) => a + rowHeights[i], 0);
      let budget = avail() - base;
      for (let attempt = 0; attempt <= ROW_RETRIES && budget >= MIN_ROW_PART; attempt++) {
        const to = cutRow(run, block, r, from, budget, w);
        if (!to) break;
        const trialParts = new Map(before.filter((i) => parts.has(i)).map((i) => [i, parts.get(i)]));
        trialParts.set(r, from.map((f, ci) => ({ from: f, to: to[ci] ?? null, cut: !!to[ci] })));
        const trialRows = [...lead, ...before, r];
        const trial = run.render(block, { rows: trialRows, parts: trialParts });
        const th = measureEl(run, trial, w);
        const reserve = reserveWith(run, page, tableNotes(block, trialRows));
        if (reserve !== null && fits(th, spaceLeft(page, reserve))) {
          take = [...before, r];
          parts.clear();
          for (const [k, v] of trialParts) parts.set(k, v);
          el = trial;
          h = th;
          j = next;
          cutNow = { row: r, from: from.map((f, ci) => to[ci] ?? { bi: (rows[r].cells[ci]?.blocks ?? []).length, offset: 0 }) };
          break;
        }
        budget = retryRowBudget(budget, budget + (th - spaceLeft(page, reserve ?? page.noteHeight)));
      }
    }
    if (!el) {
      if (columnUsed(page) || bandOf(page).top > 0) {
        nextColumn(run, secRange);
        continue;
      }
      // Taller than a column and not cuttable: placed anyway, the page marked.
      if (!partial) take = groups[gi];
      j = gi + 1;
      ({ el, h } = measureFragment());
      warn(run, bigRowGroup(block.id), page);
      markOverflow(page);
    }
    const done = !cutNow && j >= groups.length;
    if (!(first && done)) page.counts.rowFragments++;
    el.dataset.rowStart = String(take[0]);
    el.dataset.rowEnd = String(take[take.length - 1] + 1);
    beginPage(run, page, first ? 'block' : 'other', block, bi, 0);
    place(run, el, h, w, { block, notes: notesOf(), fragment: !(first && done), cells: cellParagraphs(block, take.filter((i) => !parts.has(i))), cellRanges: partRanges(block, parts) });
    if (!first) el.classList.add('continuation');
    first = false;
    partial = cutNow;
    gi = cutNow ? j : j;
    if (gi < groups.length) nextColumn(run, secRange);
  }
}

function placeOther(run, secRange, block, bi) {
  const el = run.render(block, {});
  if (!el) return;
  const page = run.page;
  const w = colOf(page).width;
  const h = measureEl(run, el, w);
  const reserve = reserveWith(run, page, notesIn(block));
  if ((reserve === null || !fits(h, spaceLeft(page, reserve))) && (columnUsed(page) || bandOf(page).top > 0)) {
    nextColumn(run, secRange);
    return placeOther(run, secRange, block, bi);
  }
  if (!fits(h, spaceLeft(run.page, reserve ?? 0))) {
    warn(run, bigKept(block.id), run.page);
    markOverflow(run.page);
  }
  beginPage(run, run.page, 'block', block, bi, 0);
  place(run, el, h, w, { block, notes: notesIn(block) });
}

// A content control or table of contents: its blocks flow one by one, so that a long one splits.
function placeContainer(run, sr, block, bi, record = true) {
  for (const inner of block.blocks) {
    if (!inner || isNonprinting(inner)) continue;
    const page = run.page;
    if (inner.type === 'paragraph') placeParagraph(run, sr, inner, bi, 0);
    else if (inner.type === 'table') placeTable(run, sr, inner, bi);
    else if (Array.isArray(inner.blocks) && inner.blocks.length) placeContainer(run, sr, inner, bi);
    else placeOther(run, sr, inner, bi);
    if (record) for (const p of [page, run.page]) if (!p.blocks.includes(block.id) && p.blocks.length) p.blocks.unshift(block.id);
  }
}

// Height of the least of a paragraph that may start a column: its first line, with widow control
// its first two lines, a paragraph of three lines or fewer whole.
function minimumStart(run, block, width) {
  if (!block) return 0;
  if (block.type !== 'paragraph') return 0;
  const el = fragmentElement(run, block, 0, paragraphLength(block));
  const host = measuringHost(run.doc);
  host.style.width = `${width}px`;
  host.append(el);
  const h = el.getBoundingClientRect().height;
  const lines = lineStarts(el, 4);
  el.remove();
  const widow = effectivePara(block, run.rctx).widowControl !== false;
  const need = widow ? 2 : 1;
  if (lines.length <= need + (widow ? 1 : 0)) return h;
  const cut = lines[need].offset;
  return probe(run, block, 0, cut, width);
}

function keepNext(run, block) {
  return block?.type === 'paragraph' && effectivePara(block, run.rctx).keepNext === true;
}

// Keep chain from block index bi: the paragraphs linked by keep-with-next, at most 128 more.
function keepChainEnd(run, secRange, bi) {
  const blocks = run.model.blocks;
  let end = bi;
  for (let k = 0; k < KEEP_CHAIN_LIMIT && end + 1 < secRange.to; k++) {
    const b = blocks[end];
    const next = blocks[end + 1];
    if (!keepNext(run, b) || !keepNext(run, next)) break;
    if (breakEnds(b).length || effectivePara(next, run.rctx).pageBreakBefore) break;
    if ((next.runs ?? []).some((r) => r?.anchor || (r?.type === 'note' && r.kind === 'endnote'))) break;
    end++;
  }
  return end;
}

function keepChainMoves(run, secRange, bi) {
  const page = run.page;
  if (!columnUsed(page)) return false;
  const blocks = run.model.blocks;
  const width = colOf(page).width;
  const end = keepChainEnd(run, secRange, bi);
  let total = 0;
  const notes = [];
  for (let i = bi; i <= end; i++) {
    total += probe(run, blocks[i], 0, paragraphLength(blocks[i]), width);
    notes.push(...notesIn(blocks[i]));
  }
  const follower = end + 1 < secRange.to ? blocks[end + 1] : null;
  const single = end === bi && !plainParagraph(blocks[bi], run.model, run.rctx);
  let next = 0;
  if (follower && (single || follower.type !== 'paragraph')) {
    const el = run.render(follower, {});
    next = el ? Math.min(60, measureEl(run, el, width)) : 0;
  } else if (follower) {
    next = minimumStart(run, follower, width);
  }
  const reserve = reserveWith(run, page, notes) ?? page.noteHeight;
  const group = total + next;
  if (fits(group, spaceLeft(page, reserve))) return false;
  if (!fits(group, emptyColumnSpace(page))) return false;
  return true;
}

function startSection(run, si) {
  const sr = run.sections[si];
  const prev = si > 0 ? run.sections[si - 1] : null;
  const g = sectionGeometry(run.model, sr.section);
  if (g.count > 1) warn(run, W_MULTI_COLUMN);
  const type = sr.section?.type ?? 'nextPage';
  if (!run.page) {
    newPage(run, sr, { firstOfSection: true });
    return;
  }
  if (type === 'continuous' && prev) {
    const pg = bandOf(run.page).geometry;
    if (sameGeometry(pg, g) || (pg.count === 1 && g.count === 1 && pg.width === g.width && pg.height === g.height)) {
      run.page.sectionRange = sr;
      run.page.sectionStarts.push({ index: sr.index, geometry: g });
      return;
    }
    if (pg.width === g.width && pg.height === g.height && pg.left === g.left && pg.right === g.right) {
      const page = run.page;
      const used = Math.max(...bandOf(page).cols.map((c) => c.used));
      const top = bandOf(page).top + used;
      if (top < page.capacity - 30) {
        addBand(run, page, g, top);
        page.sectionRange = sr;
        page.sectionStarts.push({ index: sr.index, geometry: g });
        return;
      }
    } else {
      warn(run, W_CONT_SECTION);
    }
  }
  const nextNumber = (run.keptBefore ?? 0) + run.pages.length + 1;
  if ((type === 'oddPage' && nextNumber % 2 === 0) || (type === 'evenPage' && nextNumber % 2 === 1)) {
    const blank = newPage(run, sr, { blank: true });
    blank.start = { kind: 'other', id: null, offset: 0, section: sr.index };
  }
  newPage(run, sr, { firstOfSection: true });
}

// The block loop as a generator: it yields after each block and asks at the budget.
function* layoutGen(run, from) {
  for (let si = from.si; si < run.sections.length; si++) {
    run.si = si;
    const sr = run.sections[si];
    const resuming = si === from.si && from.resumed;
    if (resuming) {
      newPage(run, sr, { firstOfSection: from.bi === sr.from && from.offset === 0 });
    } else {
      startSection(run, si);
    }
    // Columns narrower than a float's wrap: floating objects are shown in line there.
    run.rctx.inlineFloats = sectionGeometry(run.model, sr.section).count > 1;
    const blocks = run.model.blocks;
    for (let bi = resuming ? from.bi : sr.from; bi < sr.to; bi++) {
      const block = blocks[bi];
      const offset = resuming && bi === from.bi ? from.offset : 0;
      if (!block || isNonprinting(block)) continue;
      const pages = (run.keptBefore ?? 0) + run.pages.length;
      const elapsed = now() - run.started - run.waited;
      if (pages > run.budget.pages || elapsed > run.budget.ms) {
        const metric = pages > run.budget.pages ? 'pages' : 'layoutMs';
        const ok = yield { type: 'budget', metric, value: metric === 'pages' ? pages : elapsed };
        const pages2 = (run.keptBefore ?? 0) + run.pages.length;
        const elapsed2 = now() - run.started - run.waited;
        if (!ok || pages2 > run.budget.pages || elapsed2 > run.budget.ms) {
          const m = pages2 > run.budget.pages ? 'pages' : 'layoutMs';
          run.budgetStop = { metric: m, value: m === 'pages' ? pages2 : Math.round(elapsed2), limit: m === 'pages' ? run.budget.pages : run.budget.ms };
          warn(run, W_BUDGET);
          const page = run.page;
          markOverflow(page);
          page.el.dataset.overflow = OVERFLOW_BADGE;
          for (let k = bi; k < sr.to; k++) {
            const b = blocks[k];
            if (!b || isNonprinting(b)) continue;
            const el = b.type === 'paragraph' ? fragmentElement(run, b, k === bi ? offset : 0, paragraphLength(b)) : run.render(b, {});
            if (!el) continue;
            const w = colOf(page).width;
            beginPage(run, page, 'block', b, k, 0);
            place(run, el, measureEl(run, el, w), w, { block: b, start: k === bi ? offset : 0 });
          }
          break;
        }
      }
      if (block.type === 'paragraph') {
        const para = effectivePara(block, run.rctx);
        if (offset === 0 && para.pageBreakBefore && anyUsed(run.page)) newPage(run, sr);
        if (offset === 0 && keepNext(run, block) && keepChainMoves(run, sr, bi)) {
          run.page.counts.keepChainsMoved++;
          nextColumn(run, sr);
        }
        if ((block.runs ?? []).some((r) => r?.anchor && (r.type === 'image' || r.type === 'shape'))) {
          run.page.counts.floatingPictures++;
          if (sectionGeometry(run.model, sr.section).count > 1) warn(run, W_FLOAT_INLINE);
          else if ((block.runs ?? []).some((r) => r?.anchor?.x?.align === 'center' && /^(square|tight|through)$/i.test(String(r.anchor.wrap ?? '')))) warn(run, W_FLOAT_CENTRE);
        }
        placeParagraph(run, sr, block, bi, offset);
      } else if (block.type === 'table') {
        placeTable(run, sr, block, bi);
      } else if (block.type === 'opaque' && /break/i.test(String(block.kind ?? ''))) {
        newPage(run, sr);
      } else if (Array.isArray(block.blocks) && block.blocks.length) {
        placeContainer(run, sr, block, bi);
      } else {
        placeOther(run, sr, block, bi);
      }
      yield { type: 'step' };
    }
  }
  placeEndnotes(run);
}

// Endnotes follow the text of the last section, in the order of their references.
function placeEndnotes(run) {
  const keys = [...run.rctx.noteNumbers.keys()].filter((k) => k.startsWith('endnote:'));
  if (!keys.length || run.budgetStop || !run.page) return;
  const sr = run.sections[run.sections.length - 1];
  const bi = run.model.blocks.length - 1;
  for (const key of keys) {
    const id = key.slice('endnote:'.length);
    const note = (run.model.footnotes ?? []).find((n) => n?.kind === 'endnote' && String(n.id) === id);
    if (!note || !Array.isArray(note.blocks)) continue;
    placeContainer(run, sr, { blocks: note.blocks }, bi, false);
  }
}

// ---- finishing ----

function decorate(run, pages, total) {
  for (const page of pages) {
    page.el.querySelectorAll(':scope > .page-header, :scope > .page-footer, :scope > .page-badge, :scope > .page-footnotes').forEach((e) => e.remove());
    const g = page.geometry;
    const h = decoration(run, page, 'header', total);
    if (h) {
      h.style.left = `${g.left}px`;
      h.style.top = `${g.header}px`;
      h.style.width = `${g.textWidth}px`;
      page.el.append(h);
    }
    const f = decoration(run, page, 'footer', total);
    if (f) {
      f.style.left = `${g.left}px`;
      f.style.bottom = `${g.footer}px`;
      f.style.width = `${g.textWidth}px`;
      page.el.append(f);
    }
    if (page.notes.length) {
      const box = noteBox(run, page.notes, g.textWidth);
      box.style.left = `${g.left}px`;
      box.style.width = `${g.textWidth}px`;
      if (page.noteHeight > 0) box.style.bottom = `${page.bottom}px`;
      else box.style.top = `${page.top + page.capacity}px`;
      page.el.append(box);
    }
    const badge = run.doc.createElement('div');
    badge.className = 'page-badge';
    badge.setAttribute('aria-hidden', 'true');
    badge.textContent = `${page.number} / ${total}`;
    page.el.append(badge);
  }
}

// The maps from blocks, runs and ranges to pages (`pageMap`, `runPages`, `rangePages`) name every run of
// the document: they are built when first read, not after each key's layout.
function lazyPageMaps(info, build) {
  let maps = null;
  for (const k of ['pageMap', 'runPages', 'rangePages']) {
    Object.defineProperty(info, k, {
      enumerable: true,
      configurable: true,
      get: () => (maps ??= build())[k],
      set: (v) => Object.defineProperty(info, k, { value: v, enumerable: true, configurable: true, writable: true }),
    });
  }
  return info;
}

function pageMaps(pages) {
  const pageMap = {};
  const runPages = {};
  const rangePages = {};
  for (const p of pages) {
    for (const id of p.blocks) if (!(id in pageMap)) pageMap[id] = p.number;
    for (const [id, i] of p.runs) {
      const m = (runPages[id] ??= {});
      if (!(i in m)) m[i] = p.number;
    }
    for (const [id, start, end] of p.ranges) (rangePages[id] ??= []).push({ start, end, page: p.number });
  }
  return { pageMap, runPages, rangePages };
}

function buildInfo(run, pages, extra = {}) {
  const warnings = new Set();
  const counts = { fragments: 0, floatingPictures: 0, keepChainsMoved: 0, rowFragments: 0 };
  const footnotes = [];
  for (const p of pages) {
    for (const w of p.warnings) warnings.add(w);
    for (const k of Object.keys(counts)) counts[k] += p.counts[k] ?? 0;
    if (p.notes.length) footnotes.push({ page: p.number, notes: [...p.notes] });
  }
  for (const w of run.warnings) warnings.add(w);
  const sections = [];
  for (const p of pages) {
    for (const s of p.sectionStarts) {
      if (!sections.some((x) => x.index === s.index)) sections.push({ index: s.index, startPage: p.number, width: s.geometry.width, height: s.geometry.height, columns: s.geometry.count });
    }
  }
  const info = {
    pages: pages.length,
    pageGeometry: pages.map((p) => ({ page: p.number, section: p.section, width: p.geometry.width, height: p.geometry.height, columns: p.geometry.count, blank: p.blank })),
    sections,
    warnings: [...warnings],
    fragments: counts.fragments,
    measurementCache: { hits: run.st.hits - (run.hits0 ?? 0), misses: run.st.misses - (run.misses0 ?? 0) },
    autoFit: { ...run.autoFit },
    floatingPictures: counts.floatingPictures,
    keepChainsMoved: counts.keepChainsMoved,
    rowFragments: counts.rowFragments,
    footnotes,
    pending: false,
    incremental: null,
    pageContexts: pages.map((p) => ({ page: p.number, label: p.label, pages: pages.length, section: p.section })),
    ...extra,
  };
  if (run.budgetStop) info.budgetStop = run.budgetStop;
  // The pages' records as they are now (a later patch replaces its page's lists, not edits them).
  const records = pages.map((p) => ({ number: p.number, blocks: p.blocks, runs: p.runs, ranges: p.ranges }));
  return lazyPageMaps(info, () => pageMaps(records));
}

function renumber(run, pages) {
  pages.forEach((p, i) => {
    if (p.number !== i + 1) {
      p.number = i + 1;
      p.el.dataset.page = String(i + 1);
      p.el.setAttribute('aria-label', pageLabel(i + 1));
    }
  });
}

// Each page's elements are looked up once, when the page is laid out: a resumed run reuses the old
// pages' lists instead of searching every page of the document again after each key.
function rememberElements(st, pages, fresh) {
  st.elements = new Map();
  for (const p of pages) {
    if (!p.members || fresh.has(p)) p.members = [...p.el.querySelectorAll('.page-content [data-block-id]')];
    for (const el of p.members) {
      const id = el.dataset.blockId;
      const list = st.elements.get(id);
      if (list) list.push(el); else st.elements.set(id, [el]);
    }
  }
}

// Ends a run: assembles the page list, attaches it and records the layout state.
function finish(run, stop) {
  const st = run.st;
  const rs = run.resume;
  let pages;
  let incremental = null;
  let pending = false;
  let seam = null;
  const kept = rs ? rs.oldPages.slice(0, rs.fromPage) : [];
  if (stop) {
    run.pages.pop(); // the empty page that found the seam or the old layout
    const tail = rs.oldPages.slice(stop.pageIndex);
    pages = [...kept, ...run.pages, ...tail];
    if (stop.kind === 'seam') {
      pending = true;
      seam = { pageIndex: kept.length + run.pages.length, cursor: stop.cursor };
    } else if (rs.oldSeam && rs.oldSeam.pageIndex >= stop.pageIndex) {
      pending = true;
      seam = { ...rs.oldSeam };
    }
    incremental = { fromPage: rs.fromPage + 1, laidOut: run.pages.length, reused: tail.length, stop: stop.kind === 'seam' ? 'seam' : 'converged' };
  } else {
    pages = [...kept, ...run.pages];
    if (rs) incremental = { fromPage: rs.fromPage + 1, laidOut: run.pages.length, reused: 0, stop: run.budgetStop ? 'budget' : 'end' };
  }
  // An empty last page goes, unless it is a blank parity page.
  const last = pages[pages.length - 1];
  if (pages.length > 1 && last && !last.blank && !last.start && !anyUsed(last)) pages.pop();
  const oldCount = rs ? rs.oldPages.length : -1;
  renumber(run, pages);
  const total = pages.length;
  const fresh = total !== oldCount || !rs ? pages : run.pages;
  decorate(run, fresh, total);
  for (const p of pages) if (p.label === undefined) p.label = String(p.number);
  // Attach: reused pages stay where they are, new ones go before them.
  const root = run.root;
  const wanted = new Set(pages.map((p) => p.el));
  for (const el of [...root.children]) if (el.classList.contains('page-sheet') && !wanted.has(el)) el.remove();
  let anchor = null;
  for (let i = pages.length - 1; i >= 0; i--) {
    const el = pages[i].el;
    if (el.parentNode !== root || el.nextSibling !== anchor) root.insertBefore(el, anchor);
    anchor = el;
  }
  rememberElements(st, pages, new Set(run.pages));
  st.layout = { model: run.model, pages, seam, labels: run.rctx.labels, rctx: run.rctx, sections: run.sections, warnings: run.warnings, budgetStop: run.budgetStop };
  const info = buildInfo(run, pages, { pending, incremental });
  st.layout.info = info;
  return info;
}

function noPagination(run) {
  const root = run.root;
  root.replaceChildren();
  const flow = run.doc.createElement('div');
  flow.className = 'kova-flow kova-unpaged';
  const notes = [];
  for (const b of run.model.blocks ?? []) {
    const el = run.render(b, {});
    if (el) flow.append(el);
    notes.push(...notesIn(b));
  }
  if (notes.length) flow.append(noteBox(run, [...new Set(notes)], 0));
  root.append(flow);
  run.st.layout = null;
  return { ...buildInfo(run, []), pages: 0 };
}

function prepare(editor, model, render, options) {
  if (!model || !Array.isArray(model.blocks)) throw new Error('paginate: model.blocks must be an array');
  const run = newRun(editor, model, render, options);
  let from = { si: 0, bi: 0, offset: 0, resumed: false };
  const plan = options.resume;
  if (plan && !plan.same && !(plan.same === undefined && !plan.cursor)) {
    const old = run.st.layout;
    if (!old) throw new Error(NO_BLOCK);
    const si = run.sections.findIndex((s) => s.index === plan.cursor.section);
    if (si < 0) throw new Error(NO_SECTION);
    const sr = run.sections[si];
    const bi = model.blocks.findIndex((b) => b?.id === plan.cursor.id);
    if (bi < sr.from || bi >= sr.to) throw new Error(NO_BLOCK);
    from = { si, bi, offset: plan.cursor.offset ?? 0, resumed: true };
    run.resume = {
      fromPage: plan.fromPage, oldPages: old.pages, lastChanged: plan.lastChanged ?? -1,
      deadline: plan.deadline, oldSeam: old.seam,
    };
    run.keptBefore = plan.fromPage;
    run.prevKept = old.pages[plan.fromPage - 1] ?? null;
  }
  return { run, from };
}

/** Whole pagination at once. Options: `enabled`, `budget` {pages, ms}, `resume` (a plan with `deadline`). */
export function paginate(editor, model, renderBlock, options = {}) {
  const { run, from } = prepare(editor, model, renderBlock, options);
  if (options.enabled === false) return noPagination(run);
  if (options.resume?.same && run.st.layout) {
    run.st.layout.model = model;
    return { ...run.st.layout.info, incremental: { fromPage: 0, laidOut: 0, reused: run.st.layout.pages.length, stop: 'converged' } };
  }
  const gen = layoutGen(run, from);
  let answer;
  try {
    for (;;) {
      const step = gen.next(answer);
      if (step.done) break;
      answer = step.value.type === 'budget' ? false : undefined;
    }
  } catch (err) {
    if (err instanceof Stop) return finish(run, err);
    throw err;
  }
  return finish(run, null);
}

/**
 * The same run in steps, yielding to the page. `session` (a document-loading session) is asked when
 * the page count or layout time passes its allowance; `options.onFirstPage(page)` is called once when
 * the second page starts.
 */
export async function paginateAsync(editor, model, renderBlock, session, options = {}) {
  const { run, from } = prepare(editor, model, renderBlock, { ...options, budget: options.budget ?? layoutAllowance(session) });
  if (options.enabled === false) return noPagination(run);
  const gen = layoutGen(run, from);
  let lastYield = now();
  let answer;
  let refused = false;
  const check = () => { if (!refused && session?.signal?.aborted) throw session.signal.reason; };
  try {
    for (;;) {
      check();
      const step = gen.next(answer);
      answer = undefined;
      if (step.done) break;
      if (step.value.type === 'budget') {
        const t0 = now();
        let ok = false;
        if (session?.check) {
          const wasAborted = !!session.signal?.aborted;
          try {
            await session.check(step.value.metric, Math.ceil(step.value.value));
            ok = true;
          } catch (err) {
            // Without consent the rest of the section is shown on one overflowing page.
            if (wasAborted) throw err;
            refused = true;
          }
          const allowance = layoutAllowance(session);
          run.budget = { pages: ok ? allowance.pages : run.budget.pages, ms: ok ? allowance.ms : run.budget.ms };
        }
        run.waited += now() - t0;
        answer = ok;
        lastYield = now();
        continue;
      }
      if (now() - lastYield > LAYOUT_SLICE_MS) {
        const pages = (run.keptBefore ?? 0) + run.pages.length;
        try { session?.progress?.(progressText(pages, run.placedBlocks)); } catch { /* progress is advisory */ }
        await new Promise((resolve) => setTimeout(resolve, 0));
        lastYield = now();
      }
    }
  } catch (err) {
    if (err instanceof Stop) return finish(run, err);
    throw err;
  }
  return finish(run, null);
}

// ---- incremental ----

const OUTSIDE = ['page', 'sections', 'styles', 'numberings', 'footnotes', 'headerFooter', 'defaultTab', 'styleDefaults', 'managedObjects', 'compatibilityMode', 'finalSection'];

/** A resume plan after an edit, {same: true} when nothing changed, or null (a full run is needed). */
export function planLayout(editor, previous, model, labelsChanged) {
  const st = states.get(editor);
  const old = st?.layout;
  if (!old || !previous || old.model !== previous || !model || !Array.isArray(model.blocks)) return null;
  for (const k of OUTSIDE) if (previous[k] !== model[k]) return null;
  const a = previous.blocks;
  const b = model.blocks;
  if (a === b) return { same: true };
  let first = 0;
  while (first < a.length && first < b.length && a[first] === b[first]) first++;
  if (first === a.length && first === b.length) return { same: true };
  let tail = 0;
  while (tail < a.length - first && tail < b.length - first && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  let lastNew = b.length - 1 - tail;
  const lastOld = a.length - 1 - tail;
  // Section boundaries and flow-owned blocks are not moved by a resume.
  for (let i = first; i <= Math.max(lastNew, lastOld); i++) {
    if ((i <= lastNew && b[i]?.section) || (i <= lastOld && a[i]?.section)) return null;
  }
  if ((model.sections ?? []).some((s, i) => i > 0 && s?.type === 'continuous' && (s.columns?.count ?? 1) !== (model.sections[i - 1]?.columns?.count ?? 1))) return null;
  // Numbering labels that changed further on count as changes.
  const rctx = contextOf(model, rootOf(editor).ownerDocument);
  const labels = rctx.labels;
  if (labelsChanged || labels.size || old.labels.size) {
    for (let i = b.length - 1; i > lastNew; i--) {
      const id = b[i]?.id;
      if (labels.get(id) !== old.labels.get(id)) { lastNew = i; break; }
    }
  }
  // A change in a paragraph's borders can join it with its neighbours.
  if (lastNew + 1 < b.length && b[lastNew + 1]?.type === 'paragraph' && b[lastNew + 1]?.para?.borders) lastNew++;
  if (first > 0 && b[first - 1]?.type === 'paragraph' && b[first - 1]?.para?.borders) first--;
  while (first > 0 && b[first - 1]?.type === 'paragraph' && effectivePara(b[first - 1], rctx).keepNext) first--;
  // The first page that shows the first changed (or following) block.
  const anchorId = (a[first] ?? a[a.length - 1])?.id;
  let pageIndex = old.pages.findIndex((p) => p.blocks.includes(anchorId));
  if (pageIndex < 0) pageIndex = old.pages.length - 1;
  if (old.seam && pageIndex >= old.seam.pageIndex) return null;
  pageIndex = Math.max(0, pageIndex - 1);
  const unchangedIds = new Set(b.slice(0, first).map((x) => x?.id));
  while (pageIndex > 0) {
    const p = old.pages[pageIndex];
    if (p.start && (p.start.kind === 'block' || p.start.kind === 'frag') && unchangedIds.has(p.start.id) && p.cursor) break;
    pageIndex--;
  }
  const p = old.pages[pageIndex];
  if (!p) return null;
  let cursor;
  if (pageIndex === 0) {
    if (!b.length) return null;
    const firstSection = sectionRanges(model)[0];
    cursor = { section: firstSection.index, id: b[firstSection.from]?.id, offset: 0 };
    if (cursor.id === undefined) return null;
  } else {
    if (!p.start || !p.cursor) return null;
    cursor = { section: p.start.section, id: p.start.id, offset: p.start.offset };
  }
  return { fromPage: pageIndex, cursor, lastChanged: lastNew, firstChanged: first };
}

/** A resume plan from the seam a sliced run left, or null. */
export function planContinuation(editor, model) {
  const old = states.get(editor)?.layout;
  if (!old?.seam || old.model !== model) return null;
  const c = old.seam.cursor;
  return { fromPage: old.seam.pageIndex, cursor: { section: old.sections[c.si]?.index ?? 0, id: c.id, offset: c.offset }, lastChanged: -1 };
}

function onlyChange(previous, model) {
  const a = previous.blocks;
  const b = model.blocks;
  if (a.length !== b.length) return -1;
  let index = -1;
  for (let i = 0; i < a.length; i++) {
    if (a[i] === b[i]) continue;
    if (index >= 0) return -1;
    index = i;
  }
  return index;
}

/** Typing patch: one plain paragraph re-rendered in place. Returns the updated info or null. */
export function patchParagraph(editor, previous, model, renderBlock, info) {
  const st = states.get(editor);
  const old = st?.layout;
  if (!old || old.model !== previous || !model || !previous) return null;
  for (const k of OUTSIDE) if (previous[k] !== model[k]) return null;
  const i = onlyChange(previous, model);
  if (i < 0) return null;
  const before = previous.blocks[i];
  const block = model.blocks[i];
  if (block?.type !== 'paragraph' || before?.type !== 'paragraph' || block.id !== before.id) return null;
  if (block.section || before.section) return null;
  if (JSON.stringify(block.para ?? {}) !== JSON.stringify(before.para ?? {})) return null;
  // Styles, lists and notes are as they were (checked above), and a plain paragraph carries no list
  // label or note: the previous run's context serves, instead of numbering the whole document per key.
  const run = newRun(editor, model, renderBlock, { rctx: old.rctx ? { ...old.rctx, model } : undefined });
  if (!plainParagraph(block, model, run.rctx) || !plainParagraph(before, previous, run.rctx)) return null;
  const els = st.elements.get(block.id) ?? [];
  if (els.length !== 1) return null;
  const oldEl = els[0];
  if (!oldEl.isConnected || oldEl.dataset.startOffset !== '0' || Number(oldEl.dataset.endOffset) !== paragraphLength(before)) return null;
  const pageIndex = old.pages.findIndex((p) => p.el.contains(oldEl));
  const page = old.pages[pageIndex];
  if (!page || page.geometry.count !== 1 || page.bands.length !== 1 || page.notes.length || page.overflow || page.counts.floatingPictures) return null;
  if (old.seam && pageIndex >= old.seam.pageIndex) return null;
  const width = Number(oldEl.dataset.layoutWidth);
  let el = fragmentElement(run, block, 0, paragraphLength(block));
  const h = measureEl(run, el, width);
  const oldH = Number(oldEl.dataset.layoutHeight);
  const col = page.bands[0].cols[0];
  const delta = h - oldH;
  if (Math.abs(delta) > FIT_TOLERANCE_PX) {
    if (delta < 0) return null;
    const lastEl = col.el.lastElementChild;
    if (!lastEl || lastEl.classList.contains('continuation') || lastEl.dataset.endOffset === undefined && lastEl.tagName !== 'TABLE') return null;
    if (lastEl.tagName === 'TABLE' && lastEl.dataset.rowEnd !== String((model.blocks.find((x) => x?.id === lastEl.dataset.blockId)?.rows ?? []).length)) return null;
    const lastBlock = model.blocks.find((x) => x?.id === lastEl.dataset.blockId);
    if (lastBlock?.type === 'paragraph' && (Number(lastEl.dataset.endOffset) !== paragraphLength(lastBlock) || effectivePara(lastBlock, run.rctx).keepNext)) return null;
    const nextPage = old.pages[pageIndex + 1];
    if (nextPage && nextPage.start?.kind !== 'block') return null;
    if (!fits(col.used + delta, page.capacity - page.noteHeight)) return null;
  }
  for (const k of ['layoutTop', 'layoutBottom', 'layoutWidth']) el.dataset[k] = oldEl.dataset[k];
  el.dataset.layoutHeight = String(h);
  el.dataset.layoutBottom = String(Number(oldEl.dataset.layoutTop) + h);
  el.classList.add('paragraph-fragment');
  // Typing: the browser has already put the text into the element on the page, so that element stays
  // (with the fresh rendering's attributes) and neither the caret nor the page's lines are rebuilt.
  if (adoptRendering(oldEl, el)) el = oldEl;
  else {
    oldEl.replaceWith(el);
    if (page.members) page.members = page.members.map((m) => (m === oldEl ? el : m));
  }
  if (Math.abs(delta) > FIT_TOLERANCE_PX) {
    let after = el.nextElementSibling;
    while (after) {
      for (const k of ['layoutTop', 'layoutBottom']) after.dataset[k] = String(Number(after.dataset[k]) + delta);
      after = after.nextElementSibling;
    }
    col.used += delta;
  }
  const total = paragraphLength(block);
  page.ranges = page.ranges.map((r) => (r[0] === block.id ? [block.id, 0, total] : r));
  const runs = (block.runs ?? []).map((_, k) => [block.id, k]);
  const firstRun = page.runs.findIndex((r) => r[0] === block.id);
  page.runs = page.runs.filter((r) => r[0] !== block.id);
  page.runs.splice(firstRun < 0 ? page.runs.length : firstRun, 0, ...runs);
  st.elements.set(block.id, [el]);
  st.layout = { ...old, model };
  // Only this paragraph's entries change (it stays whole on its page): the rest of the previous
  // answer is kept rather than walking every page again on each key.
  const prev = old.info;
  // The previous answer's maps stay unbuilt until read (copying them would walk every run per key).
  const result = lazyPageMaps(Object.defineProperties({}, Object.getOwnPropertyDescriptors(prev)), () => ({
    pageMap: prev.pageMap,
    runPages: { ...prev.runPages, [block.id]: Object.fromEntries(runs.map(([, k]) => [k, page.number])) },
    rangePages: { ...prev.rangePages, [block.id]: [{ start: 0, end: total, page: page.number }] },
  }));
  Object.assign(result, {
    warnings: [...prev.warnings],
    measurementCache: { hits: run.st.hits - run.hits0, misses: run.st.misses - run.misses0 },
    pending: !!old.seam,
    incremental: { patched: block.id },
  });
  st.layout.info = result;
  return result;
}

// Whether `fresh` (a new rendering) shows the same nodes and text as `shown`; if so, `shown` takes
// its attributes and the answer is true.
function adoptRendering(shown, fresh) {
  const same = (a, b) => {
    if (a.nodeType !== b.nodeType) return false;
    if (a.nodeType === 3) return a.data === b.data;
    if (a.nodeType !== 1 || a.tagName !== b.tagName || a.childNodes.length !== b.childNodes.length) return false;
    for (let i = 0; i < a.childNodes.length; i++) if (!same(a.childNodes[i], b.childNodes[i])) return false;
    return true;
  };
  if (!same(shown, fresh)) return false;
  const copy = (to, from) => {
    for (const a of [...to.attributes]) if (!from.hasAttribute(a.name)) to.removeAttribute(a.name);
    for (const a of from.attributes) if (to.getAttribute(a.name) !== a.value) to.setAttribute(a.name, a.value);
    for (let i = 0; i < from.children.length; i++) copy(to.children[i], from.children[i]);
  };
  copy(shown, fresh);
  return true;
}

/** Table property patch; this layout re-paginates instead (null: take the full path). */
export function patchTable() {
  return null;
}

/** The element that shows a paragraph offset: the fragment with start ≤ offset < end, else the last one. */
export function fragmentFor(editor, id, offset) {
  const st = states.get(editor);
  if (!st) return null;
  let list = st.elements.get(id);
  if (list && list.some((el) => !el.isConnected)) {
    list = [...rootOf(editor).querySelectorAll('.page-content [data-block-id]')].filter((el) => el.dataset.blockId === id);
    st.elements.set(id, list);
  }
  if (!list || !list.length) return null;
  for (const el of list) {
    const s = Number(el.dataset.startOffset ?? 0);
    const e = Number(el.dataset.endOffset ?? Infinity);
    if (s <= offset && offset < e) return el;
  }
  return list[list.length - 1];
}

/**
 * The elements the last layout placed for a block, in page order, or null when the layout does not
 * know them all (none recorded yet, or one has left the document): the caller then searches the page.
 */
export function elementsOf(editor, id) {
  const list = states.get(editor)?.elements?.get(String(id));
  if (!list || !list.length || list.some((el) => !el.isConnected)) return null;
  return list;
}

/** Runs continuations without a deadline (at most 50) so that the layout is complete. */
export function flushLayout(editor, model, renderBlock) {
  let info = states.get(editor)?.layout?.info ?? null;
  for (let n = 0; n < FLUSH_LIMIT && info?.pending; n++) {
    const plan = planContinuation(editor, model);
    if (!plan) break;
    info = paginate(editor, model, renderBlock, { resume: plan });
  }
  return info;
}

/**
 * After an edit: the paragraph patch, else a resume within one 12 ms slice, else a full run.
 * The caller schedules continuations while `info.pending` is true.
 */
export function repaginate(editor, previous, model, renderBlock, options = {}) {
  const patched = patchParagraph(editor, previous, model, renderBlock) ?? patchTable(editor, previous, model, renderBlock);
  if (patched) return patched;
  const plan = planLayout(editor, previous, model, options.labelsChanged);
  if (plan) return paginate(editor, model, renderBlock, { ...options, resume: { ...plan, deadline: now() + (options.sliceMs ?? LAYOUT_SLICE_MS) } });
  return paginate(editor, model, renderBlock, options);
}

/** Lays the document out again in a separate host and compares it with the editor's layout. */
export function verifyLayout(editor, model, renderBlock) {
  const root = rootOf(editor);
  const scratch = root.ownerDocument.createElement('div');
  const fresh = { root: scratch };
  try {
    const full = paginate(fresh, model, renderBlock, {});
    const mine = states.get(editor)?.layout?.info;
    const same = !!mine && JSON.stringify(mine.rangePages) === JSON.stringify(full.rangePages)
      && JSON.stringify(mine.pageMap) === JSON.stringify(full.pageMap) && mine.pages === full.pages;
    return { same, pages: full.pages, expected: full };
  } finally {
    forgetLayout(fresh);
  }
}

const continuations = new WeakMap();

/**
 * Background continuation while `info.pending`: waits until 1,200 ms have passed since the last key
 * press (at least 50 ms while the browser reports pending input, and while an input-method
 * composition runs), then lays out one more 12 ms slice and schedules itself again. A new call for
 * the same editor replaces the previous one. Returns a function that cancels it.
 * options: getModel() (the current model), renderBlock, lastKeyAt() (a performance.now() time),
 * composing() (bool), onInfo(info).
 */
export function scheduleContinuation(editor, options = {}) {
  continuations.get(editor)?.();
  const { getModel, renderBlock = null, lastKeyAt = () => -Infinity, composing = () => false, onInfo } = options;
  let timer = 0;
  let cancelled = false;
  const cancel = () => {
    cancelled = true;
    clearTimeout(timer);
    if (continuations.get(editor) === cancel) continuations.delete(editor);
  };
  const tick = () => {
    timer = 0;
    if (cancelled) return;
    const wait = CONTINUE_IDLE_MS - (now() - lastKeyAt());
    const inputPending = !!globalThis.navigator?.scheduling?.isInputPending?.();
    if (wait > 0 || composing() || inputPending) {
      timer = setTimeout(tick, Math.max(50, wait > 0 ? wait : 0));
      return;
    }
    const model = getModel?.();
    const plan = model ? planContinuation(editor, model) : null;
    if (!plan) return cancel();
    const info = paginate(editor, model, renderBlock, { resume: { ...plan, deadline: now() + LAYOUT_SLICE_MS } });
    try { onInfo?.(info); } catch (err) { console.error(err); }
    if (info.pending && !cancelled) timer = setTimeout(tick, 0);
    else cancel();
  };
  continuations.set(editor, cancel);
  timer = setTimeout(tick, 0);
  return cancel;
}
