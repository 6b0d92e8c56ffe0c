// The preview: the text rendered block by block and sanitised. A long document keeps only the
// blocks near the viewport in the page, between two spacers of the measured (or, until first
// shown, estimated) height of the rest, so that the browser's per-frame work does not grow with
// the document. Blocks are sanitised when first shown and kept for reuse while their HTML stays.
import { drawDiagrams } from './diagrams.js';
import { parseDocument } from './markdown.js';
import { parseChanged, strip } from './reparse.js';
import { sanitize } from './sanitize.js';

export { blocksOf } from './reparse.js';

/** HTML of the whole text (for export), sanitised; env.headings is filled. */
export function renderHtml(text, flags) {
  const { md, tokens, env, meta } = parseDocument(text, flags);
  return { html: sanitize(md.renderer.render(tokens, md.options, env)), meta, headings: env.headings ?? [] };
}

/** Makes `els` the children of `parent` in order, moving only what is out of place. */
function order(parent, els) {
  let at = parent.firstChild;
  for (const el of els) {
    if (el === at) at = at.nextSibling;
    else parent.insertBefore(el, at);
  }
  while (at) {
    const gone = at;
    at = at.nextSibling;
    gone.remove();
  }
}

const wrap = (html) => `<div class="mdb">${html}</div>`;

/**
 * Block elements for the HTML of new blocks, sanitised in one pass. Raw HTML that breaks out of
 * its wrapper shows up as a wrong count, and then each block is sanitised alone.
 */
function makeBlocks(htmls) {
  if (htmls.length === 0) return [];
  const holder = document.createElement('div');
  holder.innerHTML = sanitize(htmls.map(wrap).join(''));
  const els = [...holder.children];
  if (els.length === htmls.length && els.every((el) => el.className === 'mdb')) return els;
  return htmls.map((h) => {
    const one = document.createElement('div');
    one.innerHTML = sanitize(wrap(h));
    const el = one.firstElementChild?.className === 'mdb' ? one.firstElementChild : document.createElement('div');
    if (el.className !== 'mdb') {
      el.className = 'mdb';
      el.append(...one.childNodes);
    }
    return el;
  });
}

// The page holds the blocks from SHOW screens above to SHOW + 1 below the viewport once it has
// to change, and changes only when the screen above or below is not covered any more or the
// window grew past DROP screens on a side.
const NEED = 0.5;
const SHOW = 1.5;
const DROP = 4;

export function createPreview(container) {
  const win = container.ownerDocument.defaultView;
  // In order: { html, key, line, htmlLine, units, el, elLine, h }. html was rendered for the
  // source line htmlLine, el made for elLine; h is the measured height at `width`.
  let blocks = [];
  let doc = null; // the last parse
  let offsets = new Float64Array(1); // top of each block from the first; [n] is the total
  let first = 0; // blocks [first, last) are in the page
  let last = 0;
  let pxPerUnit = 24; // learned from measured blocks, for the estimate of the others
  let width = 0;
  let printing = false;
  let lastMeta = {};
  const spacer = () => {
    const el = document.createElement('div');
    el.className = 'md-spacer';
    el.setAttribute('aria-hidden', 'true');
    return el;
  };
  const above = spacer();
  const below = spacer();
  // The window is a formatting context of its own: the margins of its first and last block stay
  // inside it, so that the measured heights add up to what the page shows.
  const view = document.createElement('div');
  view.className = 'md-window';
  container.replaceChildren(above, view, below);

  const pad = () => parseFloat(win.getComputedStyle(container).paddingTop) || 0;
  const heightOf = (b) => b.h ?? b.units * pxPerUnit;
  function layOut() {
    offsets = new Float64Array(blocks.length + 1);
    for (let i = 0; i < blocks.length; i++) offsets[i + 1] = offsets[i] + heightOf(blocks[i]);
  }
  /** The block that covers `y` (from the first block's top), clamped to the blocks. */
  function indexAt(y) {
    let lo = 0;
    let hi = blocks.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (offsets[mid] <= y) lo = mid;
      else hi = mid - 1;
    }
    return Math.max(0, lo);
  }
  /** Where the viewport's top is, as a block and the distance into it. */
  function anchor() {
    const y = container.scrollTop - pad();
    const index = indexAt(y);
    return { block: blocks[index], index, delta: y - offsets[index] };
  }

  const elementOf = (b) => b.el;
  const hidden = () => container.clientWidth === 0;
  function materialise(list) {
    const missing = list.filter((b) => !b.el);
    const made = makeBlocks(missing.map((b) => b.html));
    missing.forEach((b, k) => {
      b.el = made[k];
      b.elLine = b.htmlLine;
      b.h = undefined;
    });
    return missing;
  }
  /** Brings the line marks of a block's element to its current line (it moved with an edit). */
  function relabel(b) {
    if (b.elLine === b.line && b.el.getAttribute('data-line') === String(b.line)) return;
    const by = b.line - b.elLine;
    if (by) for (const el of b.el.querySelectorAll('[data-line]')) el.setAttribute('data-line', String(Number(el.getAttribute('data-line')) + by));
    b.el.setAttribute('data-line', String(b.line));
    b.elLine = b.line;
  }

  /**
   * Puts the blocks around the viewport into the page (all of them with `force`, a new
   * window), measures them and keeps the block at the viewport's top where it was.
   */
  function paint(force = false, at = anchor()) {
    if (printing) return;
    if (blocks.length === 0) {
      order(view, []);
      above.style.height = below.style.height = '0px';
      first = last = 0;
      return;
    }
    // A hidden preview (the source mode) cannot be measured: it is laid out again when shown.
    const screen = hidden() ? 0 : container.clientHeight;
    const y = offsets[at.index] + at.delta;
    const covered = first <= indexAt(y - NEED * screen) && last > indexAt(y + (1 + NEED) * screen);
    const tight = first >= indexAt(y - DROP * screen) && last <= indexAt(y + (1 + DROP) * screen) + 1;
    if (!force && covered && tight) return;
    const span = screen || win.innerHeight || 800;
    const made = [];
    let shown = [];
    // Estimates can be off either way: when the measured blocks fall short of the span, the
    // window grows (a few rounds at most, as the estimate learns from each).
    for (let round = 0; round < 4; round++) {
      const y1 = offsets[at.index] + at.delta;
      first = indexAt(y1 - SHOW * span);
      last = indexAt(y1 + (1 + SHOW) * span) + 1;
      shown = blocks.slice(first, last);
      made.push(...materialise(shown));
      for (const b of shown) relabel(b);
      order(view, shown.map(elementOf));
      if (!screen) break;
      measure(shown);
      const y2 = offsets[at.index] + at.delta;
      if ((first === 0 || offsets[first] <= y2 - NEED * span) && (last === blocks.length || offsets[last] >= y2 + (1 + NEED) * span)) break;
    }
    above.style.height = `${offsets[first]}px`;
    below.style.height = `${offsets[blocks.length] - offsets[last]}px`;
    const top = pad() + offsets[at.index] + at.delta;
    if (Math.abs(container.scrollTop - top) > 0.5) container.scrollTop = top;
    for (const b of made) if (b.el.isConnected && b.el.querySelector('.md-diagram')) drawDiagrams(b.el).then(remeasure);
  }

  function measure(shown) {
    // A block's height runs from its top to the next one's, so collapsed margins count once.
    const box = view.getBoundingClientRect();
    const tops = shown.map((b) => b.el.getBoundingClientRect().top);
    tops[0] = box.top;
    tops.push(box.bottom);
    let px = 0;
    let units = 0;
    shown.forEach((b, k) => {
      b.h = tops[k + 1] - tops[k];
      px += b.h;
      units += b.units;
    });
    // The estimate follows what is seen, so that the scroll bar settles as the reader moves.
    if (units > 0 && px > 0) pxPerUnit = pxPerUnit * 0.5 + (px / units) * 0.5;
    layOut();
  }

  let remeasuring = 0;
  function remeasure() {
    if (!remeasuring) remeasuring = win.requestAnimationFrame(() => {
      remeasuring = 0;
      paint(true);
    });
  }

  container.addEventListener('scroll', () => paint(), { passive: true });
  container.addEventListener('load', remeasure, true); // images change their block's height
  new win.ResizeObserver(() => {
    const w = container.clientWidth;
    if (w === width || w === 0) return void paint();
    width = w;
    const at = anchor();
    for (const b of blocks) b.h = undefined;
    layOut();
    paint(true, at);
  }).observe(container);
  // In-document links whose target is not in the page yet.
  container.addEventListener('click', (e) => {
    const a = e.target.closest?.('a[href^="#"]');
    if (!a) return;
    const id = decodeURIComponent(a.getAttribute('href').slice(1));
    if (!id || container.querySelector(`[id="${CSS.escape(id)}"]`)) return;
    const needle = `id="${id.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;')}"`;
    const index = blocks.findIndex((b) => b.html.includes(needle));
    if (index < 0) return;
    e.preventDefault();
    showBlock(index);
    container.querySelector(`[id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'start' });
  });
  // Printing takes the whole document.
  win.addEventListener('beforeprint', () => {
    materialise(blocks);
    blocks.forEach(relabel);
    order(view, blocks.map(elementOf));
    above.style.height = below.style.height = '0px';
    printing = true;
  });
  win.addEventListener('afterprint', () => {
    printing = false;
    paint(true);
  });

  const blockOf = (e, reuse) => {
    const key = strip(e.html);
    const old = reuse.get(key)?.shift();
    if (old) return Object.assign(old, { html: e.html, line: e.line, htmlLine: e.line });
    return { html: e.html, key, line: e.line, htmlLine: e.line, units: Math.max(1, e.end - e.start) + e.html.length / 160, el: null, elLine: 0, h: undefined };
  };
  const reusable = (list) => {
    const reuse = new Map();
    for (const b of list) {
      const same = reuse.get(b.key);
      if (same) same.push(b);
      else reuse.set(b.key, [b]);
    }
    return reuse;
  };

  function update(text, flags) {
    const at = printing ? null : anchor();
    const change = parseChanged(text, flags, doc);
    doc = change.doc;
    lastMeta = doc.meta;
    if (change.from === undefined) {
      const reuse = reusable(blocks);
      blocks = doc.entries.map((e) => blockOf(e, reuse));
    } else if (change.to > change.from || change.added > 0) {
      // Only the blocks around the edit are new; those after it moved by whole lines.
      const reuse = reusable(blocks.slice(change.from, change.to));
      const made = doc.entries.slice(change.from, change.from + change.added).map((e) => blockOf(e, reuse));
      const tail = blocks.slice(change.to);
      for (const b of tail) b.line += change.delta;
      blocks = [...blocks.slice(0, change.from), ...made, ...tail];
    }
    layOut();
    if (printing) {
      materialise(blocks);
      blocks.forEach(relabel);
      order(view, blocks.map(elementOf));
    } else {
      const index = at.block ? blocks.indexOf(at.block) : -1;
      paint(true, index >= 0 ? { ...at, index } : { block: null, index: Math.min(at.index, Math.max(0, blocks.length - 1)), delta: at.delta });
    }
    return { headings: doc.env.headings ?? [], meta: doc.meta };
  }

  /** Scrolls so that block `index` is at the top of the preview. */
  function showBlock(index) {
    container.scrollTop = pad() + offsets[index];
    paint(false, { block: blocks[index], index, delta: 0 });
  }

  return {
    update,
    get meta() {
      return lastMeta;
    },
    /** The whole preview's HTML, also the blocks not in the page. */
    html() {
      materialise(blocks);
      return blocks.map((b) => {
        relabel(b);
        return b.el.outerHTML;
      }).join('');
    },
    /** Puts the last block that starts at or before `line` (from 1) at the top. */
    scrollToLine(line) {
      let hit = -1;
      for (let i = 0; i < blocks.length && blocks[i].line <= line - 1; i++) hit = i;
      if (hit >= 0) showBlock(hit);
    },
    /** The text's size as a share of its own (a reader's zoom): the blocks reflow and are measured again. */
    setScale(z) {
      const at = anchor();
      view.style.fontSize = z === 1 ? '' : `${Math.round(z * 1000) / 10}%`;
      for (const bl of blocks) bl.h = undefined;
      layOut();
      paint(true, at);
    },
    get scale() {
      return Number.parseFloat(view.style.fontSize) / 100 || 1;
    },
    /** The source line (from 1) of the block at the top of the preview. */
    topLine() {
      const y = container.scrollTop - pad();
      if (blocks.length === 0 || y + 1 < 0) return 1;
      return blocks[indexAt(y + 1)].line + 1;
    },
  };
}
