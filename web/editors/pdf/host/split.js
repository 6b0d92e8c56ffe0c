// The split view ("나란히"): a blank-paper notebook beside the PDF, written on with the same pens and
// eraser. It is the PDF notebook's companion (its id in the PDF notebook's `companion`, the PDF
// notebook's id in its `linkedTo`), so that the PDF opened again brings it back beside it.
import { outlinePath } from '../note/ink.js';
import { createNoteMode } from '../note/mode.js';
import { el } from './dom.js';

const SVG = 'http://www.w3.org/2000/svg';

/**
 * doc: the instance's document; parent: the frame the pane joins (beside the pages); store(): the note
 * store; say(text): status; tool(): the page's tool ("pen" and "eraser" write here too); onInk(): a
 * stroke was added or erased here; now(): the clock.
 */
export function createSplitView({ doc, parent, store, say, tool, onInk = () => {}, now = () => Date.now() }) {
  const pane = el(doc, 'div', 'kpdf-split', { hidden: '' });
  parent.appendChild(pane);
  let open = false;

  /** The companion's pages as a page record, the way the note mode reads the open PDF's. */
  function pagesDoc() {
    const nb = book.notebook;
    if (!nb) return null;
    const pages = nb.layout.map((e, index) => {
      const p = nb.pages.get(e.id);
      return { index, size: { width: p?.w ?? 595.28, height: p?.h ?? 841.89 }, rotation: e.rot ?? 0 };
    });
    return { name: `${nb.meta.title}.pdf`, pageCount: pages.length, pages };
  }
  const book = createNoteMode({
    store,
    info: pagesDoc,
    // A notebook of blank paper has no PDF behind it.
    call: async () => {
      throw new Error('no PDF');
    },
    say,
    download: async () => {},
    onChange: () => draw(),
    now,
  });

  function draw() {
    const d = open ? pagesDoc() : null;
    pane.replaceChildren();
    if (!d) return;
    // Kept at the top of the pane while its pages scroll under it.
    const more = el(doc, 'button', 'kpdf-btn kpdf-split-add', { type: 'button', 'data-split': 'add' }, '빈 쪽');
    more.addEventListener('click', () => {
      onInk();
      book.addPage().catch((e) => say(e?.message ?? String(e)));
    });
    pane.appendChild(more);
    for (const page of d.pages) {
      const { width, height } = page.size;
      const box = el(doc, 'div', 'kpdf-split-page', { 'data-page': String(page.index) });
      const svg = doc.createElementNS(SVG, 'svg');
      svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
      svg.setAttribute('class', 'kpdf-split-sheet');
      const put = (tag, attrs, to = svg) => {
        const node = doc.createElementNS(SVG, tag);
        for (const [a, v] of Object.entries(attrs)) node.setAttribute(a, String(v));
        to.appendChild(node);
        return node;
      };
      const { lines, dots } = book.paperMarks(page.index);
      const paper = put('g', { class: 'kpdf-note-paper' });
      for (const l of lines) put('line', { x1: l.x1, y1: l.y1, x2: l.x2, y2: l.y2, stroke: l.color, 'stroke-width': l.width }, paper);
      for (const c of dots) put('circle', { cx: c.x, cy: c.y, r: c.r, fill: c.color }, paper);
      const ink = put('g', { class: 'kpdf-note-ink' });
      for (const s of book.strokesOf(page.index)) {
        const shape = put('path', { d: outlinePath(s.outline, 1), fill: s.color, 'fill-opacity': s.alpha }, ink);
        if (s.multiply) shape.style.mixBlendMode = 'multiply';
      }
      box.appendChild(svg);
      attach(box, svg, page);
      pane.appendChild(box);
    }
  }

  /** Pen and eraser on one sheet: samples in points, pressure 0.5 for pointers without one. */
  function attach(box, svg, page) {
    let pts = null;
    let line = null;
    let erasing = false;
    const sample = (event) => {
      const b = svg.getBoundingClientRect();
      const k = b.width / page.size.width || 1;
      const pen = event.pointerType === 'pen';
      return { x: (event.clientX - b.left) / k, y: (event.clientY - b.top) / k, p: pen && event.pressure > 0 ? event.pressure : 0.5 };
    };
    svg.addEventListener('pointerdown', (event) => {
      const t = tool();
      if ((t !== 'pen' && t !== 'eraser') || event.button !== 0) return;
      event.preventDefault();
      try {
        svg.setPointerCapture?.(event.pointerId);
      } catch {
        // a pointer already gone cannot be captured; the stroke still ends on its up
      }
      erasing = t === 'eraser' || (event.pointerType === 'pen' && (event.buttons & 34) !== 0);
      pts = [sample(event)];
      line = doc.createElementNS(SVG, 'polyline');
      line.setAttribute('class', 'kpdf-split-live');
      svg.appendChild(line);
    });
    svg.addEventListener('pointermove', (event) => {
      if (!pts) return;
      pts.push(sample(event));
      line.setAttribute('points', pts.map((q) => `${q.x},${q.y}`).join(' '));
    });
    const finish = () => {
      if (!pts) return;
      const points = pts;
      pts = null;
      line?.remove();
      line = null;
      onInk();
      const job = erasing ? book.erase(page.index, points) : book.addStroke(page.index, points);
      Promise.resolve(job).catch((e) => say(e?.message ?? String(e)));
    };
    svg.addEventListener('pointerup', finish);
    svg.addEventListener('pointercancel', finish);
  }

  /**
   * Shows the companion of the PDF notebook `pdfBook` (its metadata) beside the pages; one is made,
   * on lined A4 paper, when it has none yet.
   */
  async function show(pdfBook) {
    const s = await store();
    let id = pdfBook.companion;
    if (!id || !(await s.meta(id))) {
      // i18n-skip: a stored notebook name, kept as first written
      const meta = await book.createBlank({ title: `${pdfBook.title} 노트`, template: 'lined', paper: 'A4' });
      meta.linkedTo = pdfBook.id;
      await s.putMeta(meta);
      id = meta.id;
      pdfBook.companion = id;
    }
    await book.opened(new Uint8Array(0), { book: id });
    open = true;
    pane.hidden = false;
    parent.dataset.split = '';
    draw();
    return id;
  }

  /** Puts the pane away; the companion is written first. */
  async function hide() {
    open = false;
    pane.hidden = true;
    delete parent.dataset.split;
    await book.release();
    pane.replaceChildren();
  }

  return {
    show,
    hide,
    get open() {
      return open;
    },
    book,
    setPen: (pen) => book.setPen(pen),
  };
}
