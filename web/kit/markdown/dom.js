// Blocks from an editor's rendered page. The editors mark their furniture with these
// attributes and classes so that it stays out of the export.
import { portableImage, svgDataUrl } from './image.js';

const SKIP_BLOCK = 'script, style, .kova-page-badge, [data-page-badge], [data-editor-only]';
const SKIP_INLINE =
  'script, style, .kova-list-marker, [data-list-marker], .kova-handle, [data-resize-handle], [data-object-handle], ' +
  '[data-editor-only], del, [data-revision="delete"]';
const MARKER = '.kova-list-marker, [data-list-marker]';
const NOTE_LABEL = '[data-note-label]';
const BLOCKISH = 'table, p, h1, h2, h3, h4, h5, h6, [data-pid], .preserved-block';

const isHidden = (el, win) => {
  const cs = win.getComputedStyle(el);
  return cs.display === 'none' || cs.visibility === 'hidden';
};

function boxOf(el, origin, scale) {
  const r = el.getBoundingClientRect();
  return { x: (r.left - origin.left) / scale, y: (r.top - origin.top) / scale, w: r.width / scale, h: r.height / scale };
}

async function inlinesOf(node, ctx) {
  const out = [];
  const walk = async (n, link) => {
    for (let c = n.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3) {
        if (c.nodeValue === '') continue;
        const el = c.parentElement;
        const cs = ctx.win.getComputedStyle(el);
        const marks = {};
        if (Number.parseInt(cs.fontWeight, 10) >= 600 || cs.fontWeight === 'bold') marks.bold = true;
        if (cs.fontStyle === 'italic' || cs.fontStyle.startsWith('oblique')) marks.italic = true;
        const deco = `${el.localName === 'a' ? '' : cs.textDecorationLine} ${decorationsAbove(el, ctx)}`;
        if (deco.includes('underline')) marks.underline = true;
        if (deco.includes('line-through')) marks.strike = true;
        if (el.closest('sup') || cs.verticalAlign === 'super') marks.sup = true;
        if (el.closest('sub') || cs.verticalAlign === 'sub') marks.sub = true;
        const run = { text: c.nodeValue.replace(/[ \t\r\n]+/g, ' '), marks };
        if (link) run.link = link;
        out.push(run);
        continue;
      }
      if (c.nodeType !== 1) continue;
      if (c.matches(SKIP_INLINE) || (ctx.noteLabels === false && c.matches(NOTE_LABEL)) || isHidden(c, ctx.win)) continue;
      const tag = c.localName;
      if (tag === 'br') {
        if (!c.hasAttribute('data-placeholder')) out.push({ type: 'break' });
        continue;
      }
      if (c.hasAttribute('data-footnote-ref')) {
        out.push({ type: 'footnote', id: c.getAttribute('data-footnote-ref') || c.textContent.trim() });
        continue;
      }
      if (tag === 'img') {
        const src = await portableImage(c.getAttribute('src') ?? '', ctx.base, ctx.warnings);
        out.push({ type: 'image', src: src ?? '', alt: c.getAttribute('alt') ?? '' });
        continue;
      }
      if (tag === 'svg') {
        out.push({ type: 'image', src: svgDataUrl(c), alt: '차트·도형' });
        continue;
      }
      await walk(c, tag === 'a' && c.getAttribute('href') ? c.getAttribute('href') : link);
    }
  };
  await walk(node, null);
  return out;
}

// Text decoration is not inherited in computed style; an underlined ancestor inside the block
// counts. A link's own underline is how links look, not a mark.
function decorationsAbove(el, ctx) {
  let s = '';
  for (let p = el.parentElement; p && p !== ctx.root; p = p.parentElement) if (p.localName !== 'a') s += ` ${ctx.win.getComputedStyle(p).textDecorationLine}`;
  return s;
}

function sourceFields(el, block) {
  const id = el.getAttribute('data-pid') ?? el.getAttribute('data-source-id');
  if (id !== null) block.sourceId = id;
  for (const k of ['start', 'end']) {
    const v = el.getAttribute(`data-${k}`);
    if (v !== null && Number.isFinite(Number(v))) block[k] = Number(v);
  }
  return block;
}

async function textBlock(el, ctx) {
  const block = { inlines: await inlinesOf(el, ctx), bbox: boxOf(el, ctx.origin, ctx.scale) };
  const marker = el.querySelector(MARKER);
  const heading = /^h([1-6])$/.exec(el.localName) ?? /^Heading([1-6])$/.exec(el.getAttribute('data-style') ?? '');
  if (marker) {
    const text = marker.textContent.trim();
    Object.assign(block, { type: 'list', marker: text, ordered: /^\d/.test(text), level: ctx.listLevel?.(el) ?? Number(el.getAttribute('data-list-level') ?? 0) });
    const n = Number.parseInt(text, 10);
    if (Number.isSafeInteger(n)) block.number = n;
  } else if (heading) Object.assign(block, { type: 'heading', level: Number(heading[1]) });
  else block.type = 'paragraph';
  return sourceFields(el, block);
}

async function tableBlock(el, ctx) {
  const rows = [];
  const rowSources = [];
  const repeatedRows = [];
  const rowContinuations = [];
  const trs = [...el.querySelectorAll('tr')].filter((tr) => tr.closest('table') === el);
  for (const [r, tr] of trs.entries()) {
    rowSources.push(tr.getAttribute('data-source-id'));
    if (tr.hasAttribute('data-repeated-header')) repeatedRows.push(r);
    if (tr.hasAttribute('data-row-continued')) rowContinuations.push(r);
    const cells = [];
    for (const td of tr.children) {
      if (td.localName !== 'td' && td.localName !== 'th') continue;
      const cell = { rowSpan: td.rowSpan || 1, colSpan: td.colSpan || 1 };
      // A cell of paragraphs (or a nested table) gives blocks, a cell of plain text its runs.
      if (td.querySelector(BLOCKISH)) cell.blocks = await collect(td, ctx);
      else cell.inlines = await inlinesOf(td, ctx);
      const id = td.getAttribute('data-source-id');
      if (id !== null) cell.sourceId = id;
      cells.push(cell);
    }
    rows.push(cells);
  }
  const header = trs.length > 0 && (trs[0].closest('thead') !== null || [...trs[0].children].every((c) => c.localName === 'th'));
  return sourceFields(el, { type: 'table', rows, header, rowSources, repeatedRows, rowContinuations, bbox: boxOf(el, ctx.origin, ctx.scale) });
}

async function collect(parent, ctx) {
  const blocks = [];
  for (const el of parent.children) {
    if (el.matches(SKIP_BLOCK) || isHidden(el, ctx.win)) continue;
    if (el.localName === 'table') blocks.push(await tableBlock(el, ctx));
    else if (el.hasAttribute('data-pid') || /^(p|h[1-6])$/.test(el.localName) || el.classList.contains('preserved-block')) blocks.push(await textBlock(el, ctx));
    else if (el.children.length > 0 && el.localName !== 'svg') blocks.push(...(await collect(el, ctx)));
    else if (el.textContent.trim() !== '' || el.localName === 'img' || el.localName === 'svg') blocks.push(await textBlock(el, ctx));
  }
  return blocks;
}

/**
 * Blocks of the rendered content under `root`, with boxes relative to it. Options: `warnings`
 * (collects image warnings), `base` (address images resolve against), `listLevel(el)`,
 * `noteLabels` (false leaves note labels out), `scale` (page zoom).
 */
export async function domBlocks(root, options = {}) {
  const win = root.ownerDocument.defaultView;
  const ctx = {
    win,
    root,
    origin: root.getBoundingClientRect(),
    scale: options.scale > 0 ? options.scale : 1,
    warnings: options.warnings ?? [],
    base: options.base ?? root.ownerDocument.baseURI,
    listLevel: options.listLevel,
    noteLabels: options.noteLabels,
  };
  return collect(root, ctx);
}
