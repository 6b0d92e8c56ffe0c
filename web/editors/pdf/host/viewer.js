// The page view of the PDF editor: page boxes with their rendered pictures, a text layer for
// selection, annotation and form overlays, search hits and the pointer tools.
import { outlinePath } from '../note/ink.js';
import { el } from './dom.js';

const PX_PER_PT = 96 / 72;
export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 5;
// Pictures kept of pages away from the view (beyond those in it and a view's height either side): older
// ones are let go, so that paging through a long document holds a few pictures, not one per page.
export const KEPT_AWAY = 8;


/**
 * doc, win: the instance's document and window; container: where the pages go;
 * request(method, args): the worker; onPage(index): the current page changed;
 * onTool(kind, detail): a pointer tool finished (highlight, note, ink, text, form);
 * onObjects(index): the frames of a page's objects were laid anew.
 */
export function createViewer({ doc, win, container, request, onPage = () => {}, onTool = () => {}, onZoom = () => {}, onObjects = () => {} }) {
  const pages = [];
  let info = null;
  let zoom = 1;
  let fit = 'width';
  let current = 0;
  let tool = 'select';
  let hits = [];
  let currentHit = -1;
  let renderGen = 0;
  let observer = null;
  let firstShown = false; // a page of the pages last built has its picture (marked pdf:first-page)
  const drawnOrder = []; // entries holding a picture, the most recently drawn last
  // Pictures of another zoom or revision are due: each page box says which it shows (data-drawn
  // against the column's data-gen), for whoever waits on a page being drawn.
  const nextGen = () => {
    renderGen++;
    container.dataset.gen = String(renderGen);
  };

  const scale = () => zoom * PX_PER_PT;

  function pagePx(p) {
    return { w: Math.max(1, Math.round(p.size.width * scale())), h: Math.max(1, Math.round(p.size.height * scale())) };
  }

  function fitZoom(mode) {
    if (!info || info.pageCount === 0) return zoom;
    const p = info.pages[current] ?? info.pages[0];
    const avail = Math.max(100, container.clientWidth - 32);
    const availH = Math.max(100, container.clientHeight - 32);
    const zw = avail / (p.size.width * PX_PER_PT);
    const zh = availH / (p.size.height * PX_PER_PT);
    const z = mode === 'page' ? Math.min(zw, zh) : zw;
    return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
  }

  function build() {
    observer?.disconnect();
    container.replaceChildren();
    container.dataset.gen = String(renderGen);
    pages.length = 0;
    drawnOrder.length = 0;
    firstShown = false;
    if (!info) return;
    if (fit) zoom = fitZoom(fit);
    observer =
      typeof win.IntersectionObserver === 'function'
        ? new win.IntersectionObserver((entries) => {
            for (const e of entries) if (e.isIntersecting) paint(Number(e.target.dataset.page));
          }, { root: container, rootMargin: '100% 0px' })
        : null;
    for (const p of info.pages) {
      const box = el(doc, 'div', 'kpdf-page', { 'data-page': String(p.index), role: 'region', 'aria-label': `${p.index + 1}` });
      const canvas = el(doc, 'canvas', 'kpdf-canvas');
      const text = el(doc, 'div', 'kpdf-text');
      const marks = el(doc, 'div', 'kpdf-marks');
      const notes = el(doc, 'div', 'kpdf-notes');
      const annots = el(doc, 'div', 'kpdf-annots');
      const forms = el(doc, 'div', 'kpdf-forms');
      const objs = el(doc, 'div', 'kpdf-objs');
      box.append(canvas, marks, notes, annots, text, objs, forms);
      container.appendChild(box);
      const entry = { index: p.index, box, canvas, text, marks, notes, annots, forms, objs, objects: [], painted: -1, painting: null };
      pages.push(entry);
      size(entry);
      attachTools(entry);
      if (observer) observer.observe(box);
    }
    // The pages in view are asked for now: the observer's first report waits for the next frame.
    for (const e of pages) if (!observer || isNear(e)) paint(e.index);
  }

  function size(entry) {
    const { w, h } = pagePx(info.pages[entry.index]);
    entry.box.style.width = `${w}px`;
    entry.box.style.height = `${h}px`;
  }

  /** Renders one page (once per revision and zoom) with its text layer and overlays. */
  async function paint(index, force = false) {
    const entry = pages[index];
    if (!entry || !info) return;
    const gen = renderGen;
    if (!force && entry.painted === gen) return;
    if (entry.painting?.gen === gen) return entry.painting.promise;
    const job = (async () => {
      const dpr = Math.min(3, win.devicePixelRatio || 1);
      const img = await request('bitmap', { pageIndex: index, scale: scale() * dpr });
      if (gen !== renderGen) {
        img.bitmap?.close?.();
        return;
      }
      show(entry, img);
      entry.painted = gen;
      entry.box.dataset.drawn = String(gen);
      kept(entry);
      if (!firstShown) {
        firstShown = true;
        win.performance?.mark?.('pdf:first-page');
      }
      const pd = await request('pageData', { pageIndex: index }).catch(() => null);
      if (gen !== renderGen || !pd) return;
      layText(entry, pd.runs);
      layAnnots(entry, pd.annotations);
      layNotes(entry);
      layForms(entry, pd.widgets);
      layObjects(entry, pd.objects);
      layHits(entry);
    })();
    entry.painting = { gen, promise: job };
    try {
      await job;
    } finally {
      if (entry.painting?.promise === job) entry.painting = null;
    }
  }

  /**
   * Puts a page's picture on its canvas: an image bitmap made in the worker is handed over as it is
   * (copying a page's pixels on the page costs more than drawing it), RGBA pixels are copied.
   */
  function show(entry, img) {
    const canvas = entry.canvas;
    canvas.width = img.width;
    canvas.height = img.height;
    if (img.bitmap) {
      entry.renderer ??= canvas.getContext('bitmaprenderer');
      if (entry.renderer) {
        entry.renderer.transferFromImageBitmap(img.bitmap);
        return;
      }
      canvas.getContext('2d').drawImage(img.bitmap, 0, 0);
      img.bitmap.close?.();
      return;
    }
    const data = img.data instanceof Uint8ClampedArray ? img.data : new Uint8ClampedArray(img.data.buffer, img.data.byteOffset, img.data.byteLength);
    canvas.getContext('2d').putImageData(new win.ImageData(data, img.width, img.height), 0, 0);
  }

  /** Notes a page as drawn and lets go of the pictures of pages long out of view beyond KEPT_AWAY. */
  function kept(entry) {
    const at = drawnOrder.indexOf(entry);
    if (at >= 0) drawnOrder.splice(at, 1);
    drawnOrder.push(entry);
    let away = drawnOrder.filter((e) => !isNear(e)).length;
    for (let i = 0; i < drawnOrder.length && away > KEPT_AWAY; ) {
      const e = drawnOrder[i];
      if (isNear(e)) {
        i++;
        continue;
      }
      drawnOrder.splice(i, 1);
      away--;
      e.renderer?.transferFromImageBitmap(null);
      e.canvas.width = 0;
      e.canvas.height = 0;
      e.painted = -1;
      delete e.box.dataset.drawn;
    }
  }

  const px = (r) => ({ left: r.origin.x * scale(), top: r.origin.y * scale(), width: r.size.width * scale(), height: r.size.height * scale() });
  const place = (node, r) => {
    const b = px(r);
    node.style.left = `${b.left}px`;
    node.style.top = `${b.top}px`;
    node.style.width = `${b.width}px`;
    node.style.height = `${b.height}px`;
  };

  let measure = null;
  /**
   * The invisible text over the picture, one span per run: as long and as thick as the run and turned
   * the way it reads, so that text up or down a page (or on a turned page) is selected where it shows.
   */
  function layText(entry, runs = []) {
    entry.text.replaceChildren();
    measure ??= doc.createElement('canvas').getContext('2d');
    const k = scale();
    for (const r of runs) {
      if (!r.text || !r.rect) continue;
      const span = el(doc, 'span', 'kpdf-run');
      span.textContent = r.text;
      const length = (r.length ?? r.rect.size.width) * k;
      const thick = (r.thickness ?? r.rect.size.height) * k;
      const size = thick * 0.9;
      span.style.fontSize = `${size}px`;
      span.style.height = `${thick}px`;
      // The span's middle sits on the run's middle; it is stretched to the run's length, then turned.
      span.style.left = `${(r.rect.origin.x + r.rect.size.width / 2) * k}px`;
      span.style.top = `${(r.rect.origin.y + r.rect.size.height / 2) * k}px`;
      let w = 0;
      if (measure) {
        measure.font = `${size}px sans-serif`;
        w = measure.measureText(r.text).width;
      }
      const stretch = w > 0 ? length / w : 1;
      const natural = w > 0 ? w : length;
      span.style.transform = `rotate(${r.angle ?? 0}deg) scaleX(${stretch}) translate(${-natural / 2}px, ${-thick / 2}px)`;
      entry.text.appendChild(span);
    }
  }

  function layForms(entry, widgets = []) {
    // A field the user is in survives the repaint that follows another field's change: focus,
    // caret and anything typed but not yet committed.
    const active = doc.activeElement;
    const kept = active && entry.forms.contains(active)
      ? { name: active.dataset.field, value: active.value, typed: active.value !== active.dataset.shown, start: active.selectionStart, end: active.selectionEnd }
      : null;
    entry.forms.replaceChildren();
    for (const w of widgets) {
      if (!w.rect) continue;
      let input = null;
      if (w.fieldType === 6) {
        input = el(doc, 'input', 'kpdf-field', { type: 'text' });
        input.value = w.value ?? '';
        input.dataset.shown = input.value;
        // Committed once when it differs from what the page shows: a value carried over a repaint
        // raises no change event of its own, so leaving the field commits it too.
        const commit = () => {
          if (input.value === input.dataset.shown) return;
          input.dataset.shown = input.value;
          onTool('form', { pageIndex: entry.index, id: w.id, value: { kind: 'text', text: input.value } });
        };
        input.addEventListener('change', commit);
        input.addEventListener('blur', commit);
      } else if (w.fieldType === 2) {
        input = el(doc, 'input', 'kpdf-field', { type: 'checkbox' });
        input.checked = !!w.value && w.value !== 'Off';
        input.addEventListener('change', () => onTool('form', { pageIndex: entry.index, id: w.id, value: { kind: 'checked', checked: input.checked } }));
      }
      if (!input) continue;
      input.dataset.field = w.name;
      input.title = w.label || w.name;
      input.disabled = !!w.readOnly || !!info?.readOnly;
      place(input, w.rect);
      input.style.fontSize = `${Math.max(8, w.rect.size.height * scale() * 0.55)}px`;
      entry.forms.appendChild(input);
      if (kept && kept.name === w.name) {
        if (kept.typed && input.type === 'text') input.value = kept.value;
        input.focus();
        if (input.type === 'text' && kept.start !== null) input.setSelectionRange(kept.start, kept.end);
      }
    }
  }

  // Frames of the page's text and picture objects, for choosing and moving them (the objects tool).
  function layObjects(entry, list = []) {
    entry.objects = list;
    entry.objs.replaceChildren();
    for (const o of list) {
      if (!o.rect) continue;
      const frame = el(doc, 'div', 'kpdf-obj', { 'data-index': String(o.objectIndex), 'data-type': o.type });
      frame.title = o.text || '';
      place(frame, o.rect);
      entry.objs.appendChild(frame);
    }
    onObjects(entry.index);
  }

  // Click targets of the page's annotations (under the text layer, so text stays selectable).
  function layAnnots(entry, list = []) {
    entry.annots.replaceChildren();
    for (const a of list) {
      if (!a.rect) continue;
      const hit = el(doc, 'div', 'kpdf-annot', { 'data-annot': a.id, 'data-type': a.type });
      hit.title = a.contents || '';
      place(hit, a.rect);
      hit.addEventListener('click', (event) => {
        if (tool !== 'select') return;
        event.stopPropagation();
        onTool('annotation', { pageIndex: entry.index, annotation: a });
      });
      entry.annots.appendChild(hit);
    }
  }

  const SVG = 'http://www.w3.org/2000/svg';
  let noteSource = null;
  let paperSource = null;
  function layNotes(entry) {
    entry.notes.replaceChildren();
    const paper = paperSource?.(entry.index);
    if (paper && paper.lines.length + paper.dots.length > 0) entry.notes.appendChild(layPaper(paper));
    const strokes = noteSource?.(entry.index) ?? [];
    if (strokes.length === 0) return;
    const svg = doc.createElementNS(SVG, 'svg');
    svg.setAttribute('class', 'kpdf-note-ink');
    for (const s of strokes) {
      // The stroke's outline (its width following the pressure and tapering at the ends), filled.
      const shape = doc.createElementNS(SVG, 'path');
      shape.setAttribute('d', outlinePath(s.outline, scale()));
      shape.setAttribute('fill', s.color);
      shape.setAttribute('fill-opacity', String(s.alpha));
      if (s.id) shape.dataset.stroke = s.id;
      if (s.multiply) shape.style.mixBlendMode = 'multiply';
      svg.appendChild(shape);
    }
    entry.notes.appendChild(svg);
  }

  /** A blank-paper page's ruling, under the ink. */
  function layPaper({ lines, dots }) {
    const k = scale();
    const svg = doc.createElementNS(SVG, 'svg');
    svg.setAttribute('class', 'kpdf-note-paper');
    const put = (tag, attrs) => {
      const node = doc.createElementNS(SVG, tag);
      for (const [a, v] of Object.entries(attrs)) node.setAttribute(a, String(v));
      svg.appendChild(node);
    };
    for (const l of lines) put('line', { x1: l.x1 * k, y1: l.y1 * k, x2: l.x2 * k, y2: l.y2 * k, stroke: l.color, 'stroke-width': Math.max(0.5, l.width * k) });
    for (const d of dots) put('circle', { cx: d.x * k, cy: d.y * k, r: Math.max(0.6, d.r * k), fill: d.color });
    return svg;
  }

  function layHits(entry) {
    entry.marks.replaceChildren();
    for (const [i, h] of hits.entries()) {
      if (h.pageIndex !== entry.index) continue;
      for (const r of h.rects) {
        const mark = el(doc, 'div', i === currentHit ? 'kpdf-hit is-cur' : 'kpdf-hit');
        place(mark, r);
        entry.marks.appendChild(mark);
      }
    }
  }

  // ---- pointer tools --------------------------------------------------------------------------

  function pointOf(entry, event) {
    const b = entry.box.getBoundingClientRect();
    return { x: (event.clientX - b.left) / scale(), y: (event.clientY - b.top) / scale() };
  }

  function selectionRects(entry) {
    const sel = win.getSelection?.();
    if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return [];
    const b = entry.box.getBoundingClientRect();
    const out = [];
    for (const r of sel.getRangeAt(0).getClientRects()) {
      const x = Math.max(0, (r.left - b.left) / scale());
      const y = Math.max(0, (r.top - b.top) / scale());
      const p = info.pages[entry.index].size;
      const w = Math.min(p.width - x, r.width / scale());
      const h = Math.min(p.height - y, r.height / scale());
      if (w >= 1 && h >= 1) out.push({ origin: { x, y }, size: { width: w, height: h } });
    }
    return out;
  }

  /** A pointer sample: position, pressure (0.5 for pointers without one) and the pen's altitude. */
  function sample(entry, event) {
    const pen = event.pointerType === 'pen';
    const p = pen && event.pressure > 0 ? event.pressure : 0.5;
    let alt;
    if (pen && Number.isFinite(event.altitudeAngle)) alt = event.altitudeAngle;
    else if (pen && (event.tiltX || event.tiltY)) {
      const tx = Math.tan((event.tiltX * Math.PI) / 180);
      const ty = Math.tan((event.tiltY * Math.PI) / 180);
      alt = Math.atan(1 / Math.hypot(tx, ty));
    }
    return { ...pointOf(entry, event), p, ...(alt === undefined ? {} : { alt }) };
  }

  function attachTools(entry) {
    let stroke = null;
    let svg = null;
    let erasing = false;
    entry.box.addEventListener('pointerdown', (event) => {
      current = entry.index;
      onPage(current);
      if ((tool !== 'ink' && tool !== 'pen' && tool !== 'eraser') || event.button !== 0) return;
      event.preventDefault();
      try {
        entry.box.setPointerCapture?.(event.pointerId);
      } catch {
        // a pointer already gone (a pen lifted at once) cannot be captured; the stroke still ends on its up
      }
      // A pen touching with its barrel button held erases.
      erasing = tool === 'eraser' || (tool === 'pen' && event.pointerType === 'pen' && (event.buttons & 34) !== 0);
      stroke = [sample(entry, event)];
      svg = doc.createElementNS('http://www.w3.org/2000/svg', 'svg');
      svg.setAttribute('class', 'kpdf-ink');
      const path = doc.createElementNS('http://www.w3.org/2000/svg', 'polyline');
      svg.appendChild(path);
      entry.marks.appendChild(svg);
    });
    entry.box.addEventListener('pointermove', (event) => {
      if (!stroke) return;
      stroke.push(sample(entry, event));
      svg.firstChild.setAttribute('points', stroke.map((p) => `${p.x * scale()},${p.y * scale()}`).join(' '));
    });
    const finish = () => {
      if (!stroke) return;
      const pts = stroke;
      stroke = null;
      svg?.remove();
      svg = null;
      if (pts.length > 0) onTool(erasing ? 'erase' : tool === 'pen' ? 'pen' : 'ink', { pageIndex: entry.index, points: pts });
    };
    entry.box.addEventListener('pointerup', finish);
    entry.box.addEventListener('pointercancel', finish);
    entry.box.addEventListener('mouseup', () => {
      if (tool !== 'highlight') return;
      const rects = selectionRects(entry);
      if (rects.length > 0) onTool('highlight', { pageIndex: entry.index, rects });
    });
    entry.box.addEventListener('click', (event) => {
      if (tool !== 'note' && tool !== 'text') return;
      const p = pointOf(entry, event);
      onTool(tool, { pageIndex: entry.index, point: p });
    });
  }

  // ---- navigation ---------------------------------------------------------------------------

  function goTo(index, rect) {
    const entry = pages[index];
    if (!entry) return false;
    current = index;
    onPage(current);
    const top = entry.box.offsetTop - container.offsetTop + (rect ? rect.origin.y * scale() - 40 : -8);
    container.scrollTop = Math.max(0, top);
    paint(index);
    return true;
  }

  function trackScroll() {
    if (pages.length === 0) return;
    const mid = container.scrollTop + container.clientHeight / 3;
    let best = 0;
    for (const e of pages) if (e.box.offsetTop - container.offsetTop <= mid) best = e.index;
    if (best !== current) {
      current = best;
      onPage(current);
    }
  }
  container.addEventListener('scroll', trackScroll, { passive: true });

  // A fitted zoom follows the view's width (a tab shown after it was opened in the background).
  let lastWidth = 0;
  const resizer =
    typeof win.ResizeObserver === 'function'
      ? new win.ResizeObserver(() => {
          const w = container.clientWidth;
          if (!fit || !info || w === lastWidth || w === 0) return;
          lastWidth = w;
          const z = fitZoom(fit);
          if (Math.abs(z - zoom) < 0.005) return;
          zoom = z;
          nextGen();
          for (const e of pages) {
            size(e);
            e.painted = -1;
          }
          for (const e of pages) if (isNear(e)) paint(e.index);
          onZoom(zoom);
        })
      : null;
  resizer?.observe(container);

  return {
    /** A new document state: rebuilds when the page list changed, else repaints. */
    update(next, { rebuild = false } = {}) {
      const before = info;
      info = next;
      nextGen();
      const same =
        before && next && before.pageCount === next.pageCount &&
        before.pages.every((p, i) => p.size.width === next.pages[i].size.width && p.size.height === next.pages[i].size.height);
      if (rebuild || !same) {
        if (current >= (next?.pageCount ?? 0)) current = Math.max(0, (next?.pageCount ?? 1) - 1);
        build();
      } else {
        for (const e of pages) {
          e.painted = -1;
          if (!observer) paint(e.index);
        }
        // The observer only reports changes: repaint what is in view now.
        for (const e of pages) if (isNear(e)) paint(e.index);
      }
    },
    setZoom(value) {
      if (value === 'fit-page' || value === 'fit-width') {
        fit = value === 'fit-page' ? 'page' : 'width';
        zoom = fitZoom(fit);
      } else {
        const z = Number(value);
        if (!Number.isFinite(z) || z <= 0) return zoom;
        fit = null;
        zoom = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
      }
      const keep = current;
      nextGen();
      for (const e of pages) {
        size(e);
        e.painted = -1;
      }
      goTo(keep);
      for (const e of pages) if (isNear(e)) paint(e.index);
      return zoom;
    },
    get zoom() {
      return zoom;
    },
    get page() {
      return current;
    },
    goTo,
    setTool(name) {
      tool = name;
      container.dataset.tool = name;
    },
    get tool() {
      return tool;
    },
    /** fn(pageIndex) → note strokes as shown; redraws every note layer. */
    setNotes(fn, paper = null) {
      noteSource = fn;
      paperSource = paper;
      for (const e of pages) layNotes(e);
    },
    /** Marks every hit of a search; the one at `current` (from 0) as the hit in view. */
    setHits(list, current = -1) {
      hits = list;
      currentHit = current;
      for (const e of pages) layHits(e);
    },
    paint,
    /** The selected text inside one page's text layer, or null. */
    selection() {
      const sel = win.getSelection?.();
      if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return null;
      const node = sel.anchorNode?.nodeType === 1 ? sel.anchorNode : sel.anchorNode?.parentElement;
      const box = node?.closest?.('.kpdf-page');
      if (!box || !container.contains(box) || !node.closest('.kpdf-text')) return null;
      const text = String(sel.toString()).trim();
      return text ? { page: Number(box.dataset.page), text } : null;
    },
    /** The selected text's rectangles as regions [{pageIndex, rect}] of the page it is on. */
    selectionRegions() {
      const at = this.selection();
      const entry = at ? pages[at.page] : null;
      return entry ? selectionRects(entry).map((rect) => ({ pageIndex: entry.index, rect })) : [];
    },
    canvasOf: (index) => pages[index]?.canvas ?? null,
    /** Resolves once page `index` is drawn and its overlays laid for the document as it is now. */
    async settled(index) {
      const e = pages[index];
      if (!e) return;
      if (e.painting?.gen === renderGen) await e.painting.promise.catch(() => {});
      else if (e.painted !== renderGen) await paint(index).catch(() => {});
    },
    /** The objects of a page as last laid: [{objectIndex, type, text, fontSize, rect}] and their frames' layer. */
    objectsOf: (index) => (pages[index] ? { objects: pages[index].objects, layer: pages[index].objs } : null),
    /** Page points per CSS pixel of the page view. */
    get pointsPerPixel() {
      return 1 / scale();
    },
    dispose() {
      observer?.disconnect();
      resizer?.disconnect();
      container.removeEventListener('scroll', trackScroll);
    },
  };

  /** Whether a page is in view or within a view's height of it (the observer's margin). */
  function isNear(e) {
    const top = e.box.offsetTop - container.offsetTop;
    const reach = container.clientHeight;
    return top < container.scrollTop + container.clientHeight + reach && top + e.box.offsetHeight > container.scrollTop - reach;
  }
}
