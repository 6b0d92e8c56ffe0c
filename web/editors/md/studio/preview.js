// The preview: the text rendered block by block, sanitised, with only the blocks whose HTML
// changed replaced, so that a long document stays cheap to update while typing.
import { drawDiagrams } from './diagrams.js';
import { parseDocument } from './markdown.js';
import { sanitize } from './sanitize.js';

/** Top-level token groups: each begins at level 0 and ends where the level returns to 0. */
export function blocksOf(tokens) {
  const blocks = [];
  let start = 0;
  let depth = 0;
  for (let i = 0; i < tokens.length; i++) {
    depth += tokens[i].nesting;
    if (depth === 0) {
      blocks.push(tokens.slice(start, i + 1));
      start = i + 1;
    }
  }
  return blocks;
}

/** HTML of the whole text (for export), sanitised; env.headings is filled. */
export function renderHtml(text, flags) {
  const { md, tokens, env, meta } = parseDocument(text, flags);
  return { html: sanitize(md.renderer.render(tokens, md.options, env)), meta, headings: env.headings ?? [] };
}

const CHUNK = 50;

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
 * Block elements for the HTML of new blocks, sanitised in one pass: a long document's first
 * render would otherwise parse thousands of small documents. Raw HTML that breaks out of its
 * wrapper shows up as a wrong count, and then each block is sanitised alone.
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

export function createPreview(container) {
  let shown = []; // [{ html, el }]
  let lastMeta = {};

  function update(text, flags) {
    const { md, tokens, env, meta, offset } = parseDocument(text, flags);
    lastMeta = meta;
    const next = blocksOf(tokens).map((block) => {
      const first = block[0];
      const line = (first.map?.[0] ?? 0) + offset;
      if (first.attrGet && first.map && first.level === 0 && first.nesting >= 0) first.attrSet('data-line', String(line));
      return { html: md.renderer.render(block, md.options, env), line };
    });
    const reuse = new Map();
    for (const b of shown) {
      const list = reuse.get(b.html) ?? [];
      list.push(b.el);
      reuse.set(b.html, list);
    }
    const fresh = [];
    const out = next.map(({ html, line }) => {
      const el = reuse.get(html)?.shift() ?? null;
      if (!el) fresh.push({ html, line });
      return { html, el, line };
    });
    const made = makeBlocks(fresh.map((b) => b.html));
    let k = 0;
    for (const b of out) {
      if (!b.el) b.el = made[k++];
      b.el.setAttribute('data-line', String(b.line));
    }
    // Blocks live in chunks of CHUNK: the browser then skips off-screen chunks as a whole
    // (content-visibility), which costs per chunk rather than per block on every frame.
    const chunks = [];
    for (let i = 0; i < out.length; i += CHUNK) chunks.push(out.slice(i, i + CHUNK).map((b) => b.el));
    while (container.children.length < chunks.length) {
      const chunk = document.createElement('div');
      chunk.className = 'mdc';
      container.appendChild(chunk);
    }
    while (container.children.length > chunks.length) container.lastElementChild.remove();
    chunks.forEach((els, i) => order(container.children[i], els));
    shown = out;
    for (const el of made) if (el.querySelector('.md-diagram')) drawDiagrams(el);
    return { headings: env.headings ?? [], meta };
  }

  /** The preview element of the last block that starts at or before `line` (from 0). */
  function blockAt(line) {
    let hit = null;
    for (const { el } of shown) {
      if (Number(el.getAttribute('data-line')) <= line) hit = el;
      else break;
    }
    return hit;
  }

  return {
    update,
    get meta() {
      return lastMeta;
    },
    html: () => container.innerHTML,
    scrollToLine(line) {
      const el = blockAt(line - 1);
      if (el) container.scrollTop += el.getBoundingClientRect().top - container.getBoundingClientRect().top;
    },
    /** The source line (from 1) of the block at the top of the preview. */
    topLine() {
      const top = container.getBoundingClientRect().top;
      let line = 1;
      for (const { el } of shown) {
        if (el.getBoundingClientRect().top > top + 1) break;
        line = Number(el.getAttribute('data-line')) + 1;
      }
      return line;
    },
  };
}
