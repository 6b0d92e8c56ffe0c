// The document area: the engine's pages as sanitised SVG, the caret, the selection and the
// hidden text box that takes typing (Korean composition included).
import DOMPurify from 'dompurify';

// Positions inside a table cell carry {control, cell, cellParagraph} besides the body position
// of the table's paragraph; their offset counts in the cell paragraph.
export const inCell = (pos) => pos != null && pos.cell !== undefined && pos.cell !== null;
export const cmp = (a, b) => a.section - b.section || a.paragraph - b.paragraph
  || (inCell(a) ? 1 : 0) - (inCell(b) ? 1 : 0)
  || (inCell(a) ? a.control - b.control || a.cell - b.cell || a.cellParagraph - b.cellParagraph : 0)
  || a.offset - b.offset;
const same = (a, b) => a && b && cmp(a, b) === 0;
/** Both in the body, or both in the same cell. */
const sameHolder = (a, b) => inCell(a) === inCell(b)
  && (!inCell(a) || (a.section === b.section && a.paragraph === b.paragraph && a.control === b.control && a.cell === b.cell));

function svgSize(svg) {
  const w = Number.parseFloat(svg.getAttribute('width'));
  const h = Number.parseFloat(svg.getAttribute('height'));
  if (w > 0 && h > 0) return { w, h };
  const vb = (svg.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
  if (vb.length === 4 && vb[2] > 0 && vb[3] > 0) return { w: vb[2], h: vb[3] };
  return { w: 794, h: 1123 }; // A4 at 96 dpi
}

/**
 * doc(): the current engine document; hooks: { onSelection(), onCaretMoved() }.
 */
export function createView(win, hooks) {
  const d = win.document;
  const container = d.getElementById('scroll-container');
  const content = d.getElementById('scroll-content');
  const pagesBox = content.querySelector('.hs-pages');
  const layer = content.querySelector('.selection-layer');
  const input = d.getElementById('hs-input');
  const caretEl = d.createElement('div');
  caretEl.className = 'hs-caret';
  const preview = d.createElement('span');
  preview.className = 'hs-ime';
  preview.hidden = true;
  layer.append(caretEl, preview);
  const marks = d.createElement('div');
  marks.className = 'hs-marks';
  layer.prepend(marks);

  let doc = null;
  let zoom = 1;
  const cache = []; // per page: { parts (as last drawn), patchable, el, size, stale }
  const sel = { anchor: { section: 0, paragraph: 0, offset: 0 }, focus: { section: 0, paragraph: 0, offset: 0 } };
  let goalX = null; // the column kept by vertical moves
  let wasActive = false;

  function sanitize(text) {
    const frag = DOMPurify.sanitize(text, {
      USE_PROFILES: { svg: true, svgFilters: true },
      RETURN_DOM_FRAGMENT: true,
      FORBID_TAGS: ['foreignObject', 'script', 'style'],
    });
    return frag.querySelector('svg');
  }

  // Pages far from the view keep their last picture (or a blank of the right size) until they
  // come near it, so that typing in a long document lays out only what can be seen. The view's
  // place is read once per pass, before any page changes: a read after each change would make
  // the engine lay out the whole page column again for every page.
  function viewport() {
    const margin = container.clientHeight + 200;
    return { top: container.scrollTop - margin, bottom: container.scrollTop + container.clientHeight + margin };
  }
  const near = (el, box) => el.offsetTop + el.offsetHeight >= box.top && el.offsetTop <= box.bottom;

  /** The page element's size at the current zoom, written only when it differs. */
  function fit(entry) {
    const w = `${entry.size.w * zoom}px`, h = `${entry.size.h * zoom}px`;
    if (entry.el.style.width !== w) entry.el.style.width = w;
    if (entry.el.style.height !== h) entry.el.style.height = h;
  }

  function paint(i) {
    const entry = cache[i];
    entry.stale = false;
    const parts = doc.pageSvgParts(i);
    if (parts === entry.parts) return;
    const old = entry.parts;
    entry.parts = parts;
    if (old && entry.patchable && patch(entry.el.firstElementChild, old, parts)) return;
    const svg = sanitize(parts.join(''));
    entry.el.replaceChildren();
    entry.patchable = false;
    if (!svg) return;
    entry.size = svgSize(svg);
    svg.removeAttribute('width');
    svg.removeAttribute('height');
    if (!svg.getAttribute('viewBox')) svg.setAttribute('viewBox', `0 0 ${entry.size.w} ${entry.size.h}`);
    // One element per drawn item, as the engine gave them: later edits may replace single elements.
    entry.patchable = svg.childElementCount === parts.length - 2;
    entry.el.append(svg);
    fit(entry);
  }

  // A typed key changes a line or two of a page: only the elements that differ are replaced, so
  // the page does not lay out and draw all its text again. → false when the page must be redrawn.
  function patch(svg, old, parts) {
    if (!svg || old[0] !== parts[0] || svg.childElementCount !== old.length - 2) return false;
    const last = Math.min(old.length, parts.length) - 1;
    let a = 1;
    while (a < last && old[a] === parts[a]) a += 1;
    let b = 0;
    while (b < last - a && old[old.length - 2 - b] === parts[parts.length - 2 - b]) b += 1;
    const added = parts.slice(a, parts.length - 1 - b);
    const removed = old.length - 1 - b - a;
    let fresh = null;
    if (added.length) {
      fresh = sanitize(parts[0] + added.join('') + parts[parts.length - 1]);
      if (!fresh || fresh.childElementCount !== added.length) return false;
    }
    const before = svg.children[a - 1 + removed] ?? null;
    for (let k = 0; k < removed; k += 1) svg.children[a - 1].remove();
    while (fresh?.firstElementChild) svg.insertBefore(fresh.firstElementChild, before);
    return true;
  }

  // Pages are laid out a few at a time: the ones in view (and the caret's) at once, the rest in
  // short slices, one after each frame. Until the layout is done the view holds as many pages as
  // the document is expected to have; a page not laid out yet keeps its last picture or stays blank.
  const SLICE_MS = 12;

  /** Page elements for `n` pages; paints the pages in view, page 0 and `also` when laid out. */
  function sizeTo(n, also = -1) {
    for (let i = cache.length; i < n; i += 1) {
      const el = d.createElement('div');
      el.className = 'hs-page';
      el.dataset.page = String(i);
      pagesBox.append(el);
      cache[i] = { parts: null, patchable: false, el, size: { ...(cache[i - 1]?.size ?? { w: 794, h: 1123 }) }, stale: true };
      fit(cache[i]);
    }
    while (cache.length > n) cache.pop().el.remove();
    return paintWhere((i, box) => i === also || i === 0 || near(cache[i].el, box));
  }

  /** Paints the stale pages that `wanted(index, viewport)` picks: all places read first, then the pages drawn. */
  function paintWhere(wanted) {
    const box = viewport();
    const picked = [];
    for (let i = 0; i < cache.length; i += 1) if (cache[i].stale && wanted(i, box)) picked.push(i);
    let changed = false;
    for (const i of picked) {
      if (!doc.hasPage(i)) continue;
      paint(i);
      changed = true;
    }
    return changed;
  }

  function pagesFor(state) {
    return state.done ? state.ready : Math.max(state.estimate, state.ready);
  }

  function renderPages() {
    if (!doc) return;
    for (const entry of cache) {
      entry.stale = true;
      fit(entry);
    }
    const focusPage = rectOf(sel.focus)?.page ?? -1;
    sizeTo(pagesFor(doc.layoutState()), focusPage);
    drawSelection();
    layOutRest();
  }

  // A slice runs after a frame, so that the pages drawn (the first page, the suite showing the
  // editor, a typed key) reach the screen before more layout; when no frame comes (a frame out of
  // sight, a busy screen) it waits 16 ms at most, so the layout does not wait on the screen.
  function afterFrame(fn) {
    let frame = 0;
    let timer = 0;
    const go = () => {
      win.cancelAnimationFrame(frame);
      win.clearTimeout(timer);
      fn();
    };
    frame = win.requestAnimationFrame(() => {
      win.clearTimeout(timer);
      timer = win.setTimeout(go, 0);
    });
    timer = win.setTimeout(go, 16);
    return () => {
      win.cancelAnimationFrame(frame);
      win.clearTimeout(timer);
    };
  }
  let cancelSlice = null;
  function layOutRest() {
    if (cancelSlice || !doc || doc.layoutState().done) return;
    cancelSlice = afterFrame(slice);
  }
  function slice() {
    cancelSlice = null;
    if (!doc) return;
    grow(doc.layoutFor(SLICE_MS));
  }
  /**
   * After more pages were laid out: the pages now in view and more slices until done. While the
   * layout goes on the page list keeps its length (each change to the page costs a frame, and on
   * a busy machine a frame can cost more than the slice); it grows past its end only, and takes
   * the exact count when done.
   */
  function grow(state) {
    if (sizeTo(state.done ? state.ready : Math.max(cache.length, state.ready))) drawSelection();
    hooks.onPages?.(state);
    layOutRest();
  }

  function paintNear() {
    if (!doc) return;
    if (paintWhere((i, box) => near(cache[i].el, box))) drawSelection();
  }
  container.addEventListener('scroll', () => {
    if (paintNear.frame) return;
    paintNear.frame = win.requestAnimationFrame(() => {
      paintNear.frame = 0;
      paintNear();
    });
  });

  // --- positions --------------------------------------------------------------------------
  const textOf = (pos) => (inCell(pos) ? doc.cellParagraph(pos).text : doc.paragraphText(pos.section, pos.paragraph));
  const cellCount = (pos) => doc.table(pos.section, pos.paragraph, pos.control).cells[pos.cell].paragraphs.length;
  const clamp = (pos) => {
    if (inCell(pos)) {
      try {
        const count = cellCount(pos);
        const cellParagraph = Math.max(0, Math.min(pos.cellParagraph, count - 1));
        const { section, paragraph, control, cell } = pos;
        const len = doc.cellParagraph({ section, paragraph, control, cell, cellParagraph }).text.length;
        return { section, paragraph, control, cell, cellParagraph, offset: Math.max(0, Math.min(pos.offset, len)) };
      } catch {
        pos = { section: pos.section, paragraph: pos.paragraph, offset: 0 }; // the table is gone (undo)
      }
    }
    const sections = doc.sectionCount();
    const section = Math.max(0, Math.min(pos.section, sections - 1));
    const count = doc.paragraphCount(section);
    const paragraph = Math.max(0, Math.min(pos.paragraph, count - 1));
    const len = doc.paragraphText(section, paragraph).length;
    return { section, paragraph, offset: Math.max(0, Math.min(pos.offset, len)) };
  };
  const startOf = () => ({ section: 0, paragraph: 0, offset: 0 });
  const endOf = () => {
    const s = doc.sectionCount() - 1;
    const p = doc.paragraphCount(s) - 1;
    return { section: s, paragraph: p, offset: doc.paragraphText(s, p).length };
  };
  function step(pos, dir) {
    const text = textOf(pos);
    if (dir < 0) {
      if (pos.offset > 0) {
        let o = pos.offset - 1;
        if (o > 0 && /[\udc00-\udfff]/.test(text[o]) && /[\ud800-\udbff]/.test(text[o - 1])) o -= 1;
        return { ...pos, offset: o };
      }
      if (inCell(pos)) {
        // the caret stays in its cell
        if (pos.cellParagraph === 0) return pos;
        const prev = { ...pos, cellParagraph: pos.cellParagraph - 1 };
        return { ...prev, offset: textOf(prev).length };
      }
      if (pos.paragraph > 0) {
        return { section: pos.section, paragraph: pos.paragraph - 1, offset: doc.paragraphText(pos.section, pos.paragraph - 1).length };
      }
      if (pos.section > 0) {
        const s = pos.section - 1;
        const p = doc.paragraphCount(s) - 1;
        return { section: s, paragraph: p, offset: doc.paragraphText(s, p).length };
      }
      return pos;
    }
    if (pos.offset < text.length) {
      let o = pos.offset + 1;
      if (o < text.length && /[\udc00-\udfff]/.test(text[o]) && /[\ud800-\udbff]/.test(text[o - 1])) o += 1;
      return { ...pos, offset: o };
    }
    if (inCell(pos)) return pos.cellParagraph + 1 < cellCount(pos) ? { ...pos, cellParagraph: pos.cellParagraph + 1, offset: 0 } : pos;
    if (pos.paragraph + 1 < doc.paragraphCount(pos.section)) return { section: pos.section, paragraph: pos.paragraph + 1, offset: 0 };
    if (pos.section + 1 < doc.sectionCount()) return { section: pos.section + 1, paragraph: 0, offset: 0 };
    return pos;
  }
  const rectOf = (pos) => {
    try {
      return doc.caretRect(pos);
    } catch {
      return null;
    }
  };
  const hit = (page, x, y) => {
    try {
      const p = doc.hitTest(page, x, y);
      return p ? clamp(p) : null;
    } catch {
      return null;
    }
  };
  function vertical(pos, dir) {
    const r = rectOf(pos);
    if (!r) return pos;
    const x = goalX ?? r.x;
    const y = dir < 0 ? r.y - 1 : r.y + r.height + 1;
    const size = cache[r.page]?.size ?? { h: 1123 };
    if (y >= 0 && y <= size.h) {
      const p = hit(r.page, x, y);
      if (p && !same(p, pos)) return p;
    }
    const page = r.page + dir;
    if (page < 0 || !doc.hasPage(page)) return dir < 0 ? startOf() : endOf();
    const h = cache[page]?.size.h ?? 1123;
    return hit(page, x, dir < 0 ? h - 1 : 1) ?? pos;
  }
  function lineEdge(pos, end) {
    const r = rectOf(pos);
    if (!r) return pos;
    const w = cache[r.page]?.size.w ?? 794;
    const p = hit(r.page, end ? w : 0, r.y + r.height / 2);
    if (!p || !sameHolder(p, pos) || p.paragraph !== pos.paragraph || p.section !== pos.section || p.cellParagraph !== pos.cellParagraph) {
      return { ...pos, offset: end ? textOf(pos).length : 0 };
    }
    return p;
  }

  // --- caret and selection ----------------------------------------------------------------
  const range = () => {
    const a = sel.anchor;
    const f = sel.focus;
    return cmp(a, f) <= 0 ? { start: a, end: f } : { start: f, end: a };
  };
  const collapsed = () => same(sel.anchor, sel.focus);
  /** A selection from one cell into another of the same table: {section, paragraph, control, from, to}. */
  const cellBlock = () => {
    const a = sel.anchor, f = sel.focus;
    if (!inCell(a) || !inCell(f) || a.cell === f.cell || a.section !== f.section || a.paragraph !== f.paragraph || a.control !== f.control) return null;
    return { section: a.section, paragraph: a.paragraph, control: a.control, from: a.cell, to: f.cell };
  };

  function place(el, page, x, y, w, h) {
    const pageEl = cache[page]?.el;
    if (!pageEl) return false;
    el.style.left = `${pageEl.offsetLeft + x * zoom}px`;
    el.style.top = `${pageEl.offsetTop + y * zoom}px`;
    if (w !== null) el.style.width = `${Math.max(1, w * zoom)}px`;
    el.style.height = `${h * zoom}px`;
    return true;
  }

  function drawSelection() {
    if (!doc) return;
    marks.replaceChildren();
    const r = rectOf(sel.focus);
    caretEl.hidden = !r || !collapsed();
    if (r) {
      place(caretEl, r.page, r.x, r.y, null, r.height);
      place(preview, r.page, r.x, r.y, null, r.height);
      const box = caretEl.getBoundingClientRect();
      input.style.left = `${Math.max(0, box.left)}px`;
      input.style.top = `${Math.max(0, box.top)}px`;
    }
    const block = cellBlock();
    if (block) {
      // Every paragraph of every cell in the block, marked whole.
      for (const cell of doc.cellBlockIndexes(block.section, block.paragraph, block.control, block.from, block.to)) {
        const paras = doc.table(block.section, block.paragraph, block.control).cells[cell].paragraphs;
        paras.forEach((text, i) => markParagraph({ section: block.section, paragraph: block.paragraph, control: block.control, cell, cellParagraph: i }, 0, text.length, i < paras.length - 1));
      }
    } else if (!collapsed() && inCell(sel.focus)) {
      const { start, end } = range();
      for (let i = start.cellParagraph; i <= end.cellParagraph; i += 1) {
        const at = { ...start, cellParagraph: i };
        const len = textOf(at).length;
        const from = i === start.cellParagraph ? start.offset : 0;
        const to = i === end.cellParagraph ? end.offset : len;
        markParagraph(at, from, to, to === len && i !== end.cellParagraph);
      }
    } else if (!collapsed()) {
      const { start, end } = range();
      let count = 0;
      for (let s = start.section; s <= end.section; s += 1) {
        const first = s === start.section ? start.paragraph : 0;
        const last = s === end.section ? end.paragraph : doc.paragraphCount(s) - 1;
        for (let p = first; p <= last && count < 2000; p += 1, count += 1) {
          const len = doc.paragraphText(s, p).length;
          const from = s === start.section && p === start.paragraph ? start.offset : 0;
          const to = s === end.section && p === end.paragraph ? end.offset : len;
          markParagraph({ section: s, paragraph: p }, from, to, to === len && !(s === end.section && p === end.paragraph));
        }
      }
    }
    const active = !collapsed();
    if (active !== wasActive) {
      wasActive = active;
      win.dispatchEvent(new win.CustomEvent('kova-text-selection', { detail: { active } }));
    }
  }

  function mark(page, x, y, w, h) {
    const el = d.createElement('div');
    el.className = 'hs-mark';
    if (place(el, page, x, y, w, h)) marks.append(el);
  }

  function markParagraph(at, from, to, tail) {
    const a = rectOf({ ...at, offset: from });
    const b = rectOf({ ...at, offset: to });
    if (!a || !b) return;
    const left = rectOf({ ...at, offset: 0 })?.x ?? a.x;
    const w = cache[a.page]?.size.w ?? 794;
    const right = Math.max(b.x, w - left);
    const extra = tail ? 6 : 0;
    if (a.page === b.page && Math.abs(a.y - b.y) < 0.5) {
      mark(a.page, a.x, a.y, b.x - a.x + extra, a.height);
      return;
    }
    mark(a.page, a.x, a.y, right - a.x, a.height);
    if (a.page === b.page && b.y > a.y + a.height) mark(a.page, left, a.y + a.height, right - left, b.y - a.y - a.height);
    mark(b.page, left, b.y, b.x - left + extra, b.height);
  }

  function set(pos, extend = false, keepGoal = false) {
    let p = clamp(pos);
    // A selection stays in one cell, spans cells of one table as a block, or stays in the body
    // (where a table counts as its paragraph).
    const sameTable = inCell(sel.anchor) && inCell(p) && ['section', 'paragraph', 'control'].every((k) => sel.anchor[k] === p[k]);
    if (extend && !sameHolder(sel.anchor, p) && !sameTable) {
      if (inCell(sel.anchor)) return;
      p = clamp({ section: p.section, paragraph: p.paragraph, offset: 0 });
    }
    sel.focus = p;
    if (!extend) sel.anchor = p;
    if (!keepGoal) goalX = null;
    drawSelection();
    hooks.onCaretMoved?.();
  }

  function reveal() {
    const r = rectOf(sel.focus);
    if (!r) return;
    const pageEl = cache[r.page]?.el;
    if (!pageEl) return;
    const top = pageEl.offsetTop + r.y * zoom;
    const bottom = top + r.height * zoom;
    if (top < container.scrollTop + 8) container.scrollTop = Math.max(0, top - 40);
    else if (bottom > container.scrollTop + container.clientHeight - 8) container.scrollTop = bottom - container.clientHeight + 40;
  }

  function currentPage() {
    const r = rectOf(sel.focus);
    if (r) return r.page;
    return visiblePage();
  }
  function visiblePage() {
    const mid = container.scrollTop + container.clientHeight / 3;
    for (let i = 0; i < cache.length; i += 1) {
      const el = cache[i].el;
      if (el.offsetTop + el.offsetHeight >= mid) return i;
    }
    return Math.max(0, cache.length - 1);
  }

  function selectedText() {
    if (collapsed()) return '';
    const { start, end } = range();
    const out = [];
    const block = cellBlock();
    if (block) {
      const t = doc.table(block.section, block.paragraph, block.control);
      const cells = doc.cellBlockIndexes(block.section, block.paragraph, block.control, block.from, block.to).map((i) => t.cells[i]);
      const rows = [...new Set(cells.map((c) => c.row))];
      return rows.map((r) => cells.filter((c) => c.row === r).map((c) => c.paragraphs.join(' ')).join('\t')).join('\n');
    }
    if (inCell(start)) {
      for (let i = start.cellParagraph; i <= end.cellParagraph; i += 1) {
        const text = textOf({ ...start, cellParagraph: i });
        out.push(text.slice(i === start.cellParagraph ? start.offset : 0, i === end.cellParagraph ? end.offset : text.length));
      }
      return out.join('\n');
    }
    for (let s = start.section; s <= end.section; s += 1) {
      const first = s === start.section ? start.paragraph : 0;
      const last = s === end.section ? end.paragraph : doc.paragraphCount(s) - 1;
      for (let p = first; p <= last; p += 1) {
        const text = doc.paragraphText(s, p);
        const from = s === start.section && p === start.paragraph ? start.offset : 0;
        const to = s === end.section && p === end.paragraph ? end.offset : text.length;
        out.push(text.slice(from, to));
      }
    }
    return out.join('\n');
  }

  // --- pointer ----------------------------------------------------------------------------
  function posFromEvent(e) {
    const pageEl = e.target.closest?.('.hs-page');
    const pages = cache.map((c) => c.el);
    let idx = pageEl ? pages.indexOf(pageEl) : -1;
    if (idx < 0) {
      // between pages: the nearest page by height
      let best = Infinity;
      pages.forEach((el, i) => {
        const box = el.getBoundingClientRect();
        const dist = e.clientY < box.top ? box.top - e.clientY : e.clientY > box.bottom ? e.clientY - box.bottom : 0;
        if (dist < best) {
          best = dist;
          idx = i;
        }
      });
    }
    if (idx < 0) return null;
    const box = cache[idx].el.getBoundingClientRect();
    const { w, h } = cache[idx].size;
    const x = Math.max(0, Math.min(w, ((e.clientX - box.left) / box.width) * w));
    const y = Math.max(0, Math.min(h, ((e.clientY - box.top) / box.height) * h));
    return hit(idx, x, y);
  }

  let dragging = false;
  container.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !doc) return;
    const pos = posFromEvent(e);
    e.preventDefault();
    input.focus({ preventScroll: true });
    if (!pos) return;
    if (e.detail === 2) {
      selectWord(pos);
      return;
    }
    set(pos, e.shiftKey);
    dragging = true;
  });
  win.addEventListener('mousemove', (e) => {
    if (!dragging) return;
    const pos = posFromEvent(e);
    if (pos) set(pos, true);
  });
  win.addEventListener('mouseup', () => {
    dragging = false;
  });

  function selectWord(pos) {
    const text = textOf(pos);
    let from = pos.offset;
    let to = pos.offset;
    try {
      const seg = new Intl.Segmenter('ko', { granularity: 'word' });
      for (const s of seg.segment(text)) {
        if (s.index <= pos.offset && pos.offset <= s.index + s.segment.length && s.isWordLike) {
          from = s.index;
          to = s.index + s.segment.length;
          break;
        }
      }
    } catch {
      // no segmenter: the caret stays where it is
    }
    sel.anchor = { ...pos, offset: from };
    sel.focus = { ...pos, offset: to };
    drawSelection();
    hooks.onCaretMoved?.();
  }

  return {
    setDocument(next) {
      doc = next;
      for (const c of cache) c.el.remove();
      cache.length = 0;
      cancelSlice?.();
      cancelSlice = null;
      sel.anchor = sel.focus = startOf();
      renderPages();
      container.scrollTop = 0;
    },
    render: renderPages,
    /** Lays out the rest of the document in slices, without holding the page → when done. */
    async settled() {
      while (doc && !doc.layoutState().done) {
        grow(doc.layoutFor(SLICE_MS));
        await new Promise((resolve) => afterFrame(resolve));
      }
    },
    set,
    reveal,
    clamp,
    textOf: (pos) => textOf(pos),
    step: (dir, extend) => set(step(sel.focus, dir), extend),
    stepFrom: step,
    vertical: (dir, extend) => {
      const r = rectOf(sel.focus);
      if (goalX === null && r) goalX = r.x;
      set(vertical(sel.focus, dir), extend, true);
    },
    page: (dir, extend) => {
      const r = rectOf(sel.focus);
      if (!r) return;
      const page = doc.hasPage(Math.max(0, r.page + dir)) ? Math.max(0, r.page + dir) : r.page;
      const p = hit(page, r.x, r.y + r.height / 2);
      if (p) set(p, extend);
    },
    lineEdge: (end, extend) => set(lineEdge(sel.focus, end), extend),
    docEdge: (end, extend) => set(end ? endOf() : startOf(), extend),
    selectAll() {
      sel.anchor = startOf();
      sel.focus = endOf();
      drawSelection();
      hooks.onCaretMoved?.();
    },
    range,
    collapsed,
    get focus() {
      return sel.focus;
    },
    selectedText,
    cellBlock,
    currentPage,
    visiblePage,
    gotoPage(index) {
      const el = cache[index]?.el;
      if (!el) return false;
      container.scrollTop = el.offsetTop - 12;
      const p = hit(index, 1, 1);
      if (p) set(p);
      return true;
    },
    setZoom(z) {
      zoom = z;
      renderPages();
    },
    get zoom() {
      return zoom;
    },
    showComposition(text) {
      preview.textContent = text;
      preview.hidden = !text;
      caretEl.classList.toggle('hs-composing', !!text);
    },
    pageElement: (i) => cache[i]?.el ?? null,
    /** The document position under a pointer event, or null. */
    positionAt: (e) => (doc ? posFromEvent(e) : null),
    paintAll() {
      const state = doc.layoutFor(Infinity);
      sizeTo(state.ready);
      for (let i = 0; i < cache.length; i += 1) if (cache[i].stale) paint(i);
      hooks.onPages?.(state);
    },
  };
}
