// Note mode on the open PDF ("dock"): pen strokes kept in a notebook bound to the PDF by the
// SHA-256 of its bytes, drawn over the pages, and exported into a PDF copy.
import { sha256Bytes } from '../../../kit/runtime/sha256.js';
import { alphaOf, outline, pointsOf } from './ink.js';
import { DEFAULT_SETTINGS, PAPERS, PENS, makeId, strokeId } from './model.js';
import { blankPdf, paperOf, templateMarks, templateOf } from './paper.js';

export const NOTE_UNDO_LIMIT = 200;
// How near (points) the eraser must pass to a stroke's line to take it away.
const ERASER_REACH = 6;

export const TEXT = Object.freeze({
  restored: (n) => `필기 ${n}쪽을 다시 불러왔습니다.`,
  fitted: '노트북의 쪽 수가 PDF와 달라 끝에서 맞췄습니다.',
  exported: '필기를 합친 PDF를 저장했습니다.',
  noInk: '필기가 없어 PDF를 그대로 저장했습니다.',
});

const hex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');

/** Lower-case hex SHA-256 of bytes (the platform's digest where there is one). */
export async function hashBytes(bytes, subtle = globalThis.crypto?.subtle) {
  if (subtle?.digest) {
    try {
      return hex(new Uint8Array(await subtle.digest('SHA-256', bytes)));
    } catch {
      // fall through to our own
    }
  }
  return hex(sha256Bytes(bytes));
}

/** A point shown on a page turned by `rot` quarter turns, in the page's own orientation. */
export function toOwn(p, shown, rot) {
  switch (((rot % 4) + 4) % 4) {
    case 1:
      return { x: p.y, y: shown.width - p.x };
    case 2:
      return { x: shown.width - p.x, y: shown.height - p.y };
    case 3:
      return { x: shown.height - p.y, y: p.x };
    default:
      return { x: p.x, y: p.y };
  }
}
export function toShown(p, shown, rot) {
  switch (((rot % 4) + 4) % 4) {
    case 1:
      return { x: shown.width - p.y, y: p.x };
    case 2:
      return { x: shown.width - p.x, y: shown.height - p.y };
    case 3:
      return { x: p.y, y: shown.height - p.x };
    default:
      return { x: p.x, y: p.y };
  }
}

/**
 * store(): the opened note store; info(): the open document's info; call(method, args): the
 * worker; say(text): status; download(blob, name); onChange(): redraw the note layers.
 */
export function createNoteMode({ store, info, call, say, download, onChange = () => {}, now = () => Date.now() }) {
  let hash = null;
  let bytesOfPdf = null;
  let nb = null;
  let active = false;
  const settings = { ...DEFAULT_SETTINGS, pen: 'ball' };

  /**
   * A PDF was opened: its notebook is the one asked for by id (from the library), else the newest
   * PDF notebook that knows the bytes' hash.
   */
  async function opened(bytes, { book = null } = {}) {
    layouts.clear();
    clearTimeout(storeTimer);
    undoStack.length = 0;
    redoStack.length = 0;
    hash = await hashBytes(bytes);
    bytesOfPdf = bytes;
    nb = null;
    const s = await store();
    const meta = book ? await s.meta(book) : await s.findByHash(hash);
    if (!meta || (!book && meta.kind !== 'pdf')) {
      onChange();
      return null;
    }
    nb = await s.load(meta.id);
    if (meta.kind === 'note') {
      // Blank paper: the PDF is only the page view's stand-in for the notebook's pages.
      hash = null;
      bytesOfPdf = null;
      nb.meta.openedAt = now();
      s.schedule(nb);
      onChange();
      return nb.meta;
    }
    const doc = info();
    // The layout follows the PDF's page count at its end.
    if (nb.layout.length !== doc.pageCount) {
      while (nb.layout.length < doc.pageCount) {
        const p = doc.pages[nb.layout.length];
        const id = makeId('p', now());
        nb.layout.push({ id, rot: 0 });
        nb.pages.set(id, { id, w: round(p.size.width), h: round(p.size.height), strokes: [] });
        nb.dirtyPages.add(id);
      }
      nb.layout.length = doc.pageCount;
      nb.layoutDirty = true;
      say(TEXT.fitted);
    }
    nb.meta.openedAt = now();
    s.addHash(nb.meta, hash);
    s.schedule(nb);
    const inked = nb.layout.filter((e) => (nb.pages.get(e.id)?.strokes?.length ?? 0) > 0).length;
    if (inked > 0) say(TEXT.restored(inked));
    onChange();
    return nb.meta;
  }

  /** The notebook is made on the first stroke: one page per PDF page, the PDF stored with its hash. */
  async function ensureNotebook() {
    if (nb) return nb;
    const s = await store();
    const doc = info();
    const meta = s.newMeta({ kind: 'pdf', title: doc.name.replace(/\.pdf$/i, ''), sourceHash: hash, pageCount: doc.pageCount });
    nb = { meta, layout: [], pages: new Map(), dirtyPages: new Set(), layoutDirty: true };
    for (const p of doc.pages) {
      const id = makeId('p', now());
      const own = p.rotation % 2 ? { width: p.size.height, height: p.size.width } : p.size;
      nb.layout.push({ id, rot: 0 });
      nb.pages.set(id, { id, w: round(own.width), h: round(own.height), strokes: [] });
      nb.dirtyPages.add(id);
    }
    await s.flush(nb);
    if (bytesOfPdf && hash) await s.putFile(meta.id, bytesOfPdf, hash);
    try {
      const texts = await call('pageTexts', { indices: doc.pages.slice(0, 400).map((p) => p.index), limit: 3000 });
      await s.putTexts(meta.id, nb.layout.slice(0, texts.length).map((e) => e.id), texts);
    } catch {
      // a document that forbids copying has no searchable texts
    }
    return nb;
  }

  /** A new blank-paper notebook of one page: {title, template, paper} → its metadata. */
  async function createBlank({ title, template, paper } = {}) {
    const s = await store();
    const meta = s.newMeta({ kind: 'note', title, pageCount: 1 });
    meta.template = templateOf(template);
    meta.paper = paperOf(paper);
    const size = PAPERS[meta.paper];
    const id = makeId('p', now());
    const page = { id, w: size.width, h: size.height, strokes: [] };
    if (meta.template !== 'plain') page.template = meta.template;
    await s.flush({ meta, layout: [{ id, rot: 0 }], pages: new Map([[id, page]]), dirtyPages: new Set([id]), layoutDirty: true });
    return meta;
  }

  /** The stand-in PDF of a blank-paper notebook: one empty page per notebook page, turned as it is. */
  function standIn(book) {
    return blankPdf(book.layout.map((e) => {
      const p = book.pages.get(e.id) ?? { w: PAPERS.A4.width, h: PAPERS.A4.height };
      return e.rot % 2 ? { width: p.h, height: p.w } : { width: p.w, height: p.h };
    }));
  }

  /** The ruling of a page as shown: {lines, dots} in points. */
  function paperMarks(pageIndex) {
    const doc = info();
    const page = doc?.pages[pageIndex];
    const entry = nb?.layout[pageIndex];
    const own = entry && nb.pages.get(entry.id);
    if (!page || !own?.template) return { lines: [], dots: [] };
    const marks = templateMarks(own.template, own.w, own.h);
    const shown = (x, y) => toShown({ x, y }, page.size, page.rotation);
    return {
      lines: marks.lines.map((l) => {
        const a = shown(l.x1, l.y1);
        const b = shown(l.x2, l.y2);
        return { ...l, x1: a.x, y1: a.y, x2: b.x, y2: b.y };
      }),
      dots: marks.dots.map((d) => ({ ...d, ...shown(d.x, d.y) })),
    };
  }

  /** A finished pen stroke on a page: points as shown {x, y, p}. */
  async function addStroke(pageIndex, points) {
    const doc = info();
    const page = doc?.pages[pageIndex];
    if (!page || points.length === 0) return;
    await ensureNotebook();
    const entry = nb.layout[pageIndex];
    const target = entry && nb.pages.get(entry.id);
    if (!target) return;
    const pts = [];
    const alt = [];
    for (const q of points.slice(0, 20_000)) {
      const o = toOwn(q, page.size, page.rotation);
      const x = round(o.x);
      const y = round(o.y);
      const p = round(Math.min(1, Math.max(0, q.p ?? 0.5)));
      const n = pts.length;
      // A sample that hardly moved only raises the last point's pressure.
      if (n >= 3 && Math.hypot(x - pts[n - 3], y - pts[n - 2]) < 0.15) {
        pts[n - 1] = Math.max(pts[n - 1], p);
        continue;
      }
      pts.push(x, y, p);
      if (Number.isFinite(q.alt)) alt.push(round(q.alt));
    }
    const pen = settings.pen;
    const stroke = {
      id: strokeId(now()),
      pen,
      color: settings.colors[pen],
      size: settings.sizes[pen],
      curve: settings.curve,
      pressure: settings.pressure,
      pts,
      at: now(),
    };
    if (PENS[pen].tilt && alt.length === pts.length / 3) stroke.alt = alt;
    target.strokes.push(stroke);
    record({ page: entry.id, added: [stroke], removed: [] });
    await touched(entry.id);
  }

  /** Takes away the strokes of a page that the eraser's path (points as shown) passes over. */
  async function erase(pageIndex, points) {
    const doc = info();
    const page = doc?.pages[pageIndex];
    const entry = nb?.layout[pageIndex];
    const target = entry && nb.pages.get(entry.id);
    if (!page || !target || points.length === 0) return 0;
    const path = points.map((q) => toOwn(q, page.size, page.rotation));
    const gone = target.strokes.filter((s) => {
      const reach = ERASER_REACH + (s.size * PENS[s.pen].factor) / 2;
      const pts = pointsOf(s);
      return path.some((e) => pts.some((q, i) => nearSegment(e, q, pts[i + 1] ?? q, reach)));
    });
    if (gone.length === 0) return 0;
    target.strokes = target.strokes.filter((s) => !gone.includes(s));
    record({ page: entry.id, added: [], removed: gone });
    await touched(entry.id);
    return gone.length;
  }

  // Note edits have their own undo history, apart from the PDF's.
  const undoStack = [];
  const redoStack = [];
  function record(step) {
    undoStack.push(step);
    while (undoStack.length > NOTE_UNDO_LIMIT) undoStack.shift();
    redoStack.length = 0;
  }
  async function touched(pageId) {
    nb.dirtyPages.add(pageId);
    (await store()).schedule(nb);
    onChange();
  }
  async function replay(from, to, forward) {
    const step = from.pop();
    if (!step || !nb) return false;
    if (step.kind === 'insert') {
      // The page stays in memory while it is out of the layout, for redo.
      if (forward) nb.layout.splice(Math.min(step.at, nb.layout.length), 0, { id: step.page, rot: 0 });
      else nb.layout = nb.layout.filter((e) => e.id !== step.page);
      nb.layoutDirty = true;
      to.push(step);
      await touched(step.page);
      return true;
    }
    const page = nb.pages.get(step.page);
    if (!page) return false;
    const add = forward ? step.added : step.removed;
    const drop = new Set((forward ? step.removed : step.added).map((s) => s.id));
    page.strokes = [...page.strokes.filter((s) => !drop.has(s.id)), ...add];
    to.push(step);
    await touched(step.page);
    return true;
  }

  /** A blank page at the end of a blank-paper notebook, of its last page's size and the notebook's ruling. */
  async function addPage() {
    if (nb?.meta.kind !== 'note') return false;
    const last = nb.pages.get(nb.layout.at(-1)?.id);
    const paper = PAPERS[paperOf(nb.meta.paper)];
    const id = makeId('p', now());
    const page = { id, w: last?.w ?? paper.width, h: last?.h ?? paper.height, strokes: [] };
    if (templateOf(nb.meta.template) !== 'plain') page.template = nb.meta.template;
    nb.pages.set(id, page);
    nb.layout.push({ id, rot: 0 });
    nb.layoutDirty = true;
    record({ kind: 'insert', page: id, at: nb.layout.length - 1 });
    await touched(id);
    return true;
  }

  /** Strokes of a PDF page as shown: [{points [{x, y}], width, color, alpha}]. */
  function strokesOf(pageIndex) {
    const doc = info();
    const page = doc?.pages[pageIndex];
    const entry = nb?.layout[pageIndex];
    const own = entry && nb.pages.get(entry.id);
    if (!page || !own) return [];
    return own.strokes.filter((s) => PENS[s.pen]).map((s) => {
      const points = pointsOf(s).map((q) => ({ ...q, ...toShown(q, page.size, page.rotation) }));
      const pen = PENS[s.pen];
      return { id: s.id, points, outline: outline(s, points), width: s.size * pen.factor, color: s.color, alpha: alphaOf(s), multiply: pen.blend === 'multiply' };
    });
  }

  /** The PDF with the ink: as annotations, or drawn into the pages ("flatten"). */
  async function exportPdf(mode = 'annotations') {
    const doc = info();
    const pages = [];
    nb?.layout.forEach((e, index) => {
      const p = nb.pages.get(e.id);
      if (p && (p.strokes.length > 0 || p.template) && index < doc.pageCount) pages.push({ index, width: p.w, height: p.h, template: p.template, strokes: p.strokes });
    });
    const base = doc.name.replace(/\.pdf$/i, '');
    if (!pages.some((p) => p.strokes.length > 0 || nb?.meta.kind === 'note')) {
      await download(new Blob([await call('save')], { type: 'application/pdf' }), doc.name);
      say(TEXT.noInk);
      return false;
    }
    const bytes = await call('exportNotes', { pages, mode, base: true });
    const suffix = mode === 'flatten' ? '-필기(평탄화).pdf' : '-필기.pdf'; // i18n-skip: fixed file names
    await download(new Blob([bytes], { type: 'application/pdf' }), `${base}${suffix}`);
    say(TEXT.exported);
    return true;
  }

  // Layouts remembered per PDF revision, so that undo and redo bring the matching one back.
  const layouts = new Map();
  let storeTimer = null;
  const remember = (revision) => {
    if (!nb) return;
    layouts.set(revision, nb.layout.map((e) => ({ ...e })));
    while (layouts.size > 48) layouts.delete(layouts.keys().next().value);
  };

  /**
   * The PDF changed (an edit, undo or redo): the notebook's layout follows its pages, and a
   * little later the new bytes are stored with their hash so that the saved file finds it again.
   */
  function pdfChanged({ method, args = {}, before, after }) {
    if (!nb) return;
    if (!layouts.has(before.revision)) remember(before.revision);
    if (method === 'undo' || method === 'redo') {
      const back = layouts.get(after.revision);
      if (back) nb.layout = back.map((e) => ({ ...e }));
    } else if (method === 'structure') {
      const list = args.indices ?? [args.pageIndex];
      if (args.action === 'rotate') for (const i of list) if (nb.layout[i]) nb.layout[i].rot = (nb.layout[i].rot + 1) % 4;
      if (args.action === 'delete') nb.layout = nb.layout.filter((_, i) => !list.includes(i));
      if (args.action === 'blank') blankAfter(list[0], after);
      if (args.action === 'move') {
        const moving = list.map((i) => nb.layout[i]).filter(Boolean);
        const rest = nb.layout.filter((_, i) => !list.includes(i));
        rest.splice(Math.min(args.destination, rest.length), 0, ...moving);
        nb.layout = rest;
      }
    } else if (method === 'import') {
      while (nb.layout.length < after.pageCount) blankAfter(nb.layout.length - 1, after);
    }
    nb.layout.length = Math.min(nb.layout.length, after.pageCount);
    while (nb.layout.length < after.pageCount) blankAfter(nb.layout.length - 1, after);
    nb.layoutDirty = true;
    remember(after.revision);
    store().then((s) => s.schedule(nb), () => {});
    clearTimeout(storeTimer);
    if (nb.meta.kind === 'pdf') storeTimer = setTimeout(() => storePdf().catch(() => {}), 2000);
    onChange();
  }
  function blankAfter(index, doc) {
    const p = doc.pages[index + 1] ?? doc.pages[index] ?? { size: { width: 595.28, height: 841.89 }, rotation: 0 };
    const own = p.rotation % 2 ? { width: p.size.height, height: p.size.width } : p.size;
    const id = makeId('p', now());
    const page = { id, w: round(own.width), h: round(own.height), strokes: [] };
    if (nb.meta.kind === 'note' && templateOf(nb.meta.template) !== 'plain') page.template = nb.meta.template;
    nb.pages.set(id, page);
    nb.dirtyPages.add(id);
    nb.layout.splice(index + 1, 0, { id, rot: 0 });
  }
  async function storePdf() {
    if (!nb) return;
    const bytes = new Uint8Array(await call('save'));
    const h = await hashBytes(bytes);
    const s = await store();
    s.addHash(nb.meta, h);
    await s.putFile(nb.meta.id, bytes, h);
    s.schedule(nb);
  }

  return {
    opened,
    bind: ensureNotebook,
    createBlank,
    addPage,
    standIn,
    paperMarks,
    pdfChanged,
    addStroke,
    erase,
    strokesOf,
    undo: () => replay(undoStack, redoStack, false),
    redo: () => replay(redoStack, undoStack, true),
    get canUndo() {
      return undoStack.length > 0;
    },
    get pen() {
      return settings.pen;
    },
    exportPdf,
    get active() {
      return active;
    },
    set active(on) {
      active = !!on;
    },
    get notebook() {
      return nb;
    },
    get hash() {
      return hash;
    },
    async flush() {
      if (nb) await (await store()).flush(nb);
    },
    /** No notebook any more (a new document): the open one is written first. */
    async release() {
      clearTimeout(storeTimer);
      const book = nb;
      nb = null;
      hash = null;
      bytesOfPdf = null;
      layouts.clear();
      undoStack.length = 0;
      redoStack.length = 0;
      onChange();
      if (book) await (await store()).flush(book);
    },
    setPen(pen) {
      if (Object.hasOwn(PENS, pen)) settings.pen = pen;
    },
  };
}

/** Whether point e lies within `reach` of the segment a–b. */
function nearSegment(e, a, b, reach) {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len = dx * dx + dy * dy;
  const t = len > 0 ? Math.max(0, Math.min(1, ((e.x - a.x) * dx + (e.y - a.y) * dy) / len)) : 0;
  return Math.hypot(e.x - (a.x + t * dx), e.y - (a.y + t * dy)) <= reach;
}

function round(v) {
  return Math.round(v * 100) / 100;
}
