// The phone view's find bar: it takes the top bar's place (the keyboard never covers it), searches
// as the user types and steps through the hits. Each editor is searched through its own facilities,
// without taking the focus and without changing the document.

const TYPE_MS = 260;
export const WRITER_LIMIT = 5_000;
export const PDF_LIMIT = 500;

// ---- Page-free pieces ----------------------------------------------------------------------

/** Position n of `total` hits, wrapped into 1..total. */
export function wrapAt(n, total) {
  return ((((n - 1) % total) + total) % total) + 1;
}

/** The count text and whether it shows a miss: '' for no query, '…' while searching. */
export function countText({ q, pending, result }) {
  if (!q) return { text: '', miss: false };
  if (pending || !result || result.q !== q) return { text: '…', miss: false };
  if (!result.total) return { text: '0 / 0', miss: true };
  return { text: `${result.at > 0 ? result.at : '–'} / ${result.total}${result.more ? '+' : ''}`, miss: false };
}

/** Every occurrence (case-insensitive) of `query` in a list of `{text, ...place}`, in order. */
export function textHits(items, query, limit = Infinity) {
  const q = String(query).toLocaleLowerCase();
  const hits = [];
  if (!q) return hits;
  for (const item of items) {
    const text = String(item.text ?? '').toLocaleLowerCase();
    for (let i = text.indexOf(q); i >= 0 && hits.length < limit; i = text.indexOf(q, i + q.length)) {
      hits.push({ ...item, text: undefined, from: i, to: i + q.length });
    }
    if (hits.length >= limit) break;
  }
  return hits;
}

/** Column letters and row of a cell reference ("$" ignored), 1-based; null when it is none. */
export function parseRef(ref) {
  const m = /^\$?([A-Za-z]{1,3})\$?([0-9]+)$/.exec(String(ref));
  if (!m) return null;
  let col = 0;
  for (const ch of m[1].toUpperCase()) col = col * 26 + ch.charCodeAt(0) - 64;
  return { col, row: Number(m[2]) };
}

const colName = (col) => {
  let s = '';
  for (let c = col; c > 0; c = Math.floor((c - 1) / 26)) s = String.fromCharCode(65 + ((c - 1) % 26)) + s;
  return s;
};

function mergeBoxes(list) {
  const boxes = [];
  for (const m of list ?? []) {
    const text = typeof m === 'string' ? m : m?.ref ?? m?.range;
    if (typeof text === 'string') {
      const [a, b = a] = text.split(':').map(parseRef);
      if (a && b) boxes.push({ r0: Math.min(a.row, b.row), r1: Math.max(a.row, b.row), c0: Math.min(a.col, b.col), c1: Math.max(a.col, b.col) });
    } else if (m && Number.isInteger(m.r0 ?? m.startRow)) {
      // Zero-based numeric ranges.
      const r0 = (m.r0 ?? m.startRow) + 1;
      const c0 = (m.c0 ?? m.startCol) + 1;
      boxes.push({ r0, c0, r1: (m.r1 ?? m.endRow) + 1, c1: (m.c1 ?? m.endCol) + 1 });
    }
  }
  return boxes;
}

const cellShown = (cell) => {
  if (cell === null || cell === undefined) return '';
  if (typeof cell !== 'object') return String(cell);
  const v = cell.calc?.display ?? cell.calc?.v ?? cell.display ?? cell.v;
  return v === null || v === undefined ? '' : String(v);
};

/**
 * Cells of the visible sheets whose shown value holds the query (case-insensitive), in sheet,
 * row, column order. Cells covered by a merged range (all but its top-left one) are left out.
 */
export function spreadHits(snapshot, query) {
  const q = String(query).toLocaleLowerCase();
  const hits = [];
  if (!q) return hits;
  for (const sheet of snapshot?.sheets ?? []) {
    if ((sheet.state ?? 'visible') !== 'visible') continue;
    const boxes = mergeBoxes(sheet.merges);
    const found = [];
    for (const [ref, cell] of Object.entries(sheet.cells ?? {})) {
      const at = parseRef(ref);
      if (!at) continue;
      const shown = cellShown(cell);
      if (!shown || !shown.toLocaleLowerCase().includes(q)) continue;
      const hidden = boxes.some((b) => at.row >= b.r0 && at.row <= b.r1 && at.col >= b.c0 && at.col <= b.c1 && !(at.row === b.r0 && at.col === b.c0));
      if (!hidden) found.push(at);
    }
    found.sort((a, b) => a.row - b.row || a.col - b.col);
    for (const at of found) hits.push({ sheet: sheet.id ?? sheet.name, ref: `${colName(at.col)}${at.row}` });
  }
  return hits;
}

/** Writer paragraphs in reading order, tables and other containers included. */
export function writerParagraphs(model) {
  const out = [];
  const walk = (node) => {
    if (!node || typeof node !== 'object') return;
    if (Array.isArray(node)) return node.forEach(walk);
    if (node.type === 'paragraph' && Array.isArray(node.runs) && node.id !== undefined) {
      let text = '';
      for (const r of node.runs) {
        if (r?.type === 'text') text += String(r.text ?? '');
        else if (r?.type === 'tab') text += '\t';
        else if (r?.type === 'break') text += '\n';
        else text += '\uFFFC';
      }
      out.push({ id: node.id, text });
      return;
    }
    for (const [k, v] of Object.entries(node)) if (k !== 'runs' && v && typeof v === 'object') walk(v);
  };
  walk(model?.blocks ?? []);
  return out;
}

// ---- Finders -----------------------------------------------------------------------------
// search(query) → {total, at, more}; step(dir, last) → {at}; clear().

function listFinder({ find, show, start = () => 0, undo = () => {} }) {
  let hits = [];
  let at = 0;
  const go = async (n) => {
    at = n;
    await show(hits[n - 1], n);
    return { at: n };
  };
  return {
    async search(query) {
      hits = await find(query);
      if (!hits.length) {
        at = 0;
        await undo();
        return { total: 0, at: 0, more: false };
      }
      const first = Math.min(hits.length, Math.max(1, (await start(hits)) + 1));
      await go(first);
      return { total: hits.length, at: first, more: !!hits.more };
    },
    step(dir) {
      if (!hits.length) return { at: 0 };
      return go(wrapAt(at + dir, hits.length));
    },
    async clear() {
      hits = [];
      at = 0;
      await undo();
    },
  };
}

// The HWP studio searches its own document in its frame; its selection shows the hit, painted
// in the find colour while the search lasts (m-find on the frame's root).
function hwpStudio(host) {
  try {
    const win = host?.querySelector('iframe')?.contentWindow;
    hwpMark(host, true);
    return win?.rhwpStudio ?? null;
  } catch {
    return null;
  }
}
function hwpMark(host, on) {
  try {
    host?.querySelector('iframe')?.contentDocument?.documentElement.classList.toggle('m-find', on);
  } catch {
    // another origin: not ours
  }
}

/**
 * Every match of `query` (case-insensitive) in the text nodes under `root` that lie outside
 * `skip`, as ranges; matches do not cross the root.
 */
export function textRanges(root, query, skip = '.bullet') {
  const doc = root.ownerDocument;
  const nodes = [];
  const walker = doc.createTreeWalker(root, 4 /* text */);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (!n.parentElement?.closest(skip)) nodes.push(n);
  const text = nodes.map((n) => n.data).join('').toLocaleLowerCase();
  const q = String(query).toLocaleLowerCase();
  const ranges = [];
  if (!q) return ranges;
  // Offset in the joined text → [node, offset in it].
  const place = (at, end) => {
    let base = 0;
    for (const n of nodes) {
      if (at < base + n.data.length || (end && at === base + n.data.length)) return [n, at - base];
      base += n.data.length;
    }
    return null;
  };
  for (let i = text.indexOf(q); i >= 0; i = text.indexOf(q, i + q.length)) {
    const a = place(i, false);
    const b = place(i + q.length, true);
    if (!a || !b) continue;
    const r = doc.createRange();
    r.setStart(...a);
    r.setEnd(...b);
    ranges.push(r);
  }
  return ranges;
}

// Slides: every hit on the slide in view is painted with the custom highlight m-find-all, the one
// shown with m-find. The stage redraws its objects on any change, so the marks follow its mutations.
function slidesFinder(h, hostOf) {
  let hits = [];
  let current = null;
  let watch = null;
  let frame = 0;
  const view = () => hostOf('slides')?.ownerDocument?.defaultView ?? null;
  const registry = () => {
    const win = view();
    return win?.CSS?.highlights && typeof win.Highlight === 'function' ? win : null;
  };
  const unmark = () => {
    const win = registry();
    win?.CSS.highlights.delete('m-find');
    win?.CSS.highlights.delete('m-find-all');
  };
  const paint = () => {
    frame = 0;
    const win = registry();
    const stage = hostOf('slides')?.querySelector('.sl-stage');
    unmark();
    if (!win || !stage || !current || h('slides').native?.slideIndex !== current.slide) return;
    const all = new win.Highlight();
    const cur = new win.Highlight();
    for (const id of new Set(hits.filter((x) => x.slide === current.slide).map((x) => x.id))) {
      const object = stage.querySelector(`g.slide-object[data-id="${win.CSS.escape(String(id))}"]`);
      if (!object) continue;
      const ranges = [...object.querySelectorAll('.slide-paragraph')].flatMap((p) => textRanges(p, current.query));
      ranges.forEach((r, i) => (id === current.id && i === current.local ? cur : all).add(r));
    }
    win.CSS.highlights.set('m-find-all', all);
    win.CSS.highlights.set('m-find', cur);
  };
  const schedule = () => {
    const win = view();
    if (win && !frame) frame = win.requestAnimationFrame(paint);
  };
  const stop = () => {
    watch?.disconnect();
    watch = null;
    const win = view();
    if (frame) win?.cancelAnimationFrame(frame);
    frame = 0;
    current = null;
    unmark();
  };
  return listFinder({
    find(query) {
      const deck = h('slides').native?.document;
      const items = [];
      for (let i = 0; i < (deck?.slideCount ?? 0); i++) {
        for (const shape of deck.slide(i)?.shapes ?? []) items.push({ slide: i, id: shape.id, text: shape.text?.text ?? '' });
      }
      hits = textHits(items, query).map((hit, n, list) => ({
        ...hit,
        query,
        // Which match of its own object this hit is: the marks count matches per object.
        local: list.slice(0, n).filter((x) => x.slide === hit.slide && x.id === hit.id).length,
      }));
      return hits;
    },
    // The first hit on or after the slide in view.
    start(found) {
      const now = h('slides').native?.slideIndex ?? 0;
      const i = found.findIndex((x) => x.slide >= now);
      return i < 0 ? 0 : i;
    },
    async show(hit) {
      await h('slides').call('doc.reveal', { target: { slide: hit.slide, id: hit.id } });
      current = hit;
      const stage = hostOf('slides')?.querySelector('.sl-stage');
      if (stage && !watch && view()?.MutationObserver) {
        watch = new (view().MutationObserver)(schedule);
        watch.observe(stage, { childList: true, subtree: true });
      }
      schedule();
    },
    undo: () => {
      hits = [];
      stop();
    },
  });
}

// Markdown: the hits are counted in the text (the reading view keeps only the blocks near the
// screen in the page); showing one brings its line's block up and paints the marks there, again
// whenever the view puts other blocks in.
function mdFinder(h, hostOf) {
  let hits = [];
  let current = null;
  let watch = null;
  let frame = 0;
  const frameWin = () => {
    try {
      return hostOf('md')?.querySelector('iframe')?.contentWindow ?? null;
    } catch {
      return null;
    }
  };
  const preview = () => frameWin()?.document.getElementById('preview') ?? null;
  const unmark = () => {
    const win = frameWin();
    win?.CSS?.highlights?.delete('m-find');
    win?.CSS?.highlights?.delete('m-find-all');
  };
  // The hit's block in the page, and its place among the block's matches.
  const place = (view) => {
    let block = null;
    for (const el of view.querySelectorAll('.mdb[data-line]')) if (Number(el.dataset.line) <= current.line - 1) block = el;
    if (!block) return null;
    const from = Number(block.dataset.line) + 1;
    return { block, nth: hits.filter((x) => x.line >= from && x.n < current.n).length };
  };
  const paint = (reveal = false) => {
    frame = 0;
    const win = frameWin();
    const view = preview();
    unmark();
    if (!win?.CSS?.highlights || typeof win.Highlight !== 'function' || !view || !current) return;
    const at = place(view);
    const mine = at ? textRanges(at.block, current.query)[at.nth] ?? null : null;
    const all = new win.Highlight();
    for (const r of textRanges(view, current.query)) {
      if (!mine || r.compareBoundaryPoints(win.Range.START_TO_START, mine) !== 0) all.add(r);
    }
    win.CSS.highlights.set('m-find-all', all);
    if (!mine) return;
    win.CSS.highlights.set('m-find', new win.Highlight(mine));
    if (!reveal) return;
    const box = view.getBoundingClientRect();
    const r = mine.getBoundingClientRect();
    if (r.top < box.top + 8 || r.bottom > box.bottom - 8) view.scrollTop += r.top - box.top - box.height / 3;
  };
  const schedule = () => {
    const win = frameWin();
    if (win && !frame) frame = win.requestAnimationFrame(() => paint());
  };
  const stop = () => {
    watch?.disconnect();
    watch = null;
    if (frame) frameWin()?.cancelAnimationFrame(frame);
    frame = 0;
    current = null;
    unmark();
  };
  const studio = () => {
    h('md');
    const api = frameWin()?.kovaWriterMd;
    if (!api) throw new Error('md is not ready');
    return api;
  };
  return listFinder({
    find(query) {
      const lines = String(studio().read().text ?? '').split('\n');
      const items = lines.map((text, i) => ({ line: i + 1, text }));
      hits = textHits(items, query).map((hit, n) => ({ ...hit, query, n }));
      return hits;
    },
    // The first hit at or after the block at the top of the view.
    start(found) {
      const view = preview();
      const box = view?.getBoundingClientRect();
      const top = box && [...view.querySelectorAll('.mdb[data-line]')].find((el) => el.getBoundingClientRect().bottom > box.top);
      const line = top ? Number(top.dataset.line) + 1 : 1;
      const i = found.findIndex((x) => x.line >= line);
      return i < 0 ? 0 : i;
    },
    async show(hit) {
      current = hit;
      studio().goToLine(hit.line);
      const win = frameWin();
      const view = preview();
      if (view && !watch && win?.MutationObserver) {
        watch = new win.MutationObserver(schedule);
        watch.observe(view, { childList: true, subtree: true });
      }
      await new Promise((resolve) => (win ? win.requestAnimationFrame(() => resolve()) : resolve()));
      if (current === hit) paint(true);
    },
    undo: () => {
      hits = [];
      stop();
    },
  });
}

export function makeFinders({ handleOf, hostOf }) {
  const h = (engine) => {
    const handle = handleOf(engine);
    if (!handle) throw new Error(`${engine} is not ready`);
    return handle;
  };
  return {
    writer: listFinder({
      async find(query) {
        const handle = h('writer');
        // The editor marks every hit as its own navigation search does.
        await handle.call('view.search', { query });
        const hits = textHits(writerParagraphs(handle.native?.getModel?.()), query, WRITER_LIMIT);
        hits.more = hits.length >= WRITER_LIMIT;
        return hits;
      },
      show: (hit) => h('writer').native.select(hit.id, hit.from, hit.to),
      undo: () => h('writer').call('view.search', { query: '' }),
    }),
    spread: listFinder({
      async find(query) {
        const snapshot = await h('spread').native?.getSnapshot?.();
        return spreadHits(snapshot, query);
      },
      show(hit) {
        const editor = h('spread').native;
        if (editor.activeSheetId !== hit.sheet) editor.activateSheet(hit.sheet);
        editor.select(hit.ref);
      },
    }),
    slides: slidesFinder(h, hostOf),
    md: mdFinder(h, hostOf),
    hwp: listFinder({
      find(query) {
        h('hwp');
        return [...(hwpStudio(hostOf('hwp'))?.searchAllText(query, false, true) ?? [])];
      },
      show: (hit) => hwpStudio(hostOf('hwp'))?.showHit(hit),
      undo: () => hwpMark(hostOf('hwp'), false),
    }),
    pdf: listFinder({
      async find(query) {
        const out = await h('pdf').call('pdf.search', { query, limit: PDF_LIMIT });
        const hits = (out?.results ?? []).filter((r) => Number.isInteger(r.page)).map((r, index) => ({ ...r, query, index }));
        hits.more = (out?.count ?? 0) > hits.length || hits.length >= PDF_LIMIT;
        return hits;
      },
      start(hits) {
        const now = Number(hostOf('pdf')?.querySelector('.kpdf-pagenum')?.value) - 1 || 0;
        const i = hits.findIndex((x) => x.page >= now);
        return i < 0 ? 0 : i;
      },
      // The editor marks every hit on its pages, the one shown apart, and scrolls to it.
      show: (hit) => h('pdf').call('view.search', { query: hit.query, hit: hit.index }),
      undo: () => h('pdf').call('view.search', { query: '' }),
    }),
  };
}

// ---- The bar -------------------------------------------------------------------------------

/**
 * Builds the find bar into `parent`. `own(el, kind, source)` writes translated labels; `icon`
 * draws icons; `onToggle(open)` lets the view repaint.
 */
export function makeFindBar({ parent, finders, own, icon, onToggle = () => {} }) {
  const doc = parent.ownerDocument;
  const bar = doc.createElement('div');
  bar.id = 'm-find';
  bar.className = 'm-find';
  bar.setAttribute('role', 'search');
  bar.setAttribute('data-i18n-ignore', '');
  bar.hidden = true;
  const btn = (m, aria, ic) => {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = 'm-ic';
    b.dataset.mf = m;
    b.innerHTML = icon(ic);
    own(b, 'aria-label', aria);
    return b;
  };
  const close = btn('close', '찾기 닫기', 'arrow-left');
  const form = doc.createElement('form');
  form.id = 'm-fform';
  const field = doc.createElement('input');
  field.id = 'm-fq';
  field.type = 'search';
  for (const [k, v] of [['autocomplete', 'off'], ['autocapitalize', 'off'], ['autocorrect', 'off'], ['spellcheck', 'false'], ['enterkeyhint', 'search']]) field.setAttribute(k, v);
  own(field, 'placeholder', '문서에서 찾기');
  own(field, 'aria-label', '문서에서 찾기');
  const count = doc.createElement('span');
  count.id = 'm-fcount';
  count.setAttribute('aria-live', 'polite');
  form.append(field, count);
  const prev = btn('prev', '이전 결과', 'chevron-up');
  const next = btn('next', '다음 결과', 'chevron-down');
  prev.disabled = next.disabled = true;
  bar.append(close, form, prev, next);
  parent.prepend(bar);

  let open = null;
  let result = null;
  let seq = 0;
  let timer = 0;
  let running = null; // {q, job}
  const lastQuery = new Map();

  const query = () => field.value.trim();
  function paintCount() {
    const q = query();
    const { text, miss } = countText({ q, pending: !!timer || running?.q === q, result });
    count.textContent = text;
    count.classList.toggle('is-miss', miss);
    const none = !q || (result && result.q === q && !result.total);
    prev.disabled = next.disabled = !!none;
  }

  function search() {
    clearTimeout(timer);
    timer = 0;
    const engine = open;
    const finder = finders[engine];
    const q = query();
    const mine = ++seq;
    lastQuery.set(engine, field.value);
    const hadFocus = doc.activeElement === field;
    if (!q) {
      result = null;
      running = null;
      Promise.resolve().then(() => finder.clear()).catch((err) => console.warn('[mobile] find', err));
      paintCount();
      return Promise.resolve();
    }
    const job = Promise.resolve()
      .then(() => finder.search(q))
      .catch((err) => {
        console.warn('[mobile] find', err);
        return { total: 0, at: 0, more: false };
      })
      .then((r) => {
        if (mine !== seq || open !== engine) return;
        running = null;
        result = { q, total: r?.total ?? 0, at: r?.at ?? 0, more: !!r?.more };
        paintCount();
        if (hadFocus && doc.activeElement !== field) field.focus({ preventScroll: true });
      });
    running = { q, job };
    paintCount();
    return job;
  }

  async function step(dir) {
    const q = query();
    if (!q || !open) return;
    if (timer || (running && running.q !== q) || (!running && result?.q !== q)) {
      await search();
      if (dir > 0) return;
    } else if (running) {
      await running.job;
    }
    if (!result || result.q !== q || !result.total) return;
    const mine = ++seq;
    const engine = open;
    let r = null;
    try {
      r = await finders[engine].step(dir, result);
    } catch (err) {
      console.warn('[mobile] find', err);
    }
    if (mine !== seq || open !== engine || !result) return;
    result = { ...result, at: r?.at ?? (result.at > 0 ? wrapAt(result.at + dir, result.total) : 0) };
    paintCount();
  }

  function show(engine) {
    if (!finders[engine]) return false;
    if (open && open !== engine) hide();
    if (open === engine) {
      field.focus({ preventScroll: true });
      return true;
    }
    open = engine;
    bar.hidden = false;
    doc.documentElement.classList.add('m-finding');
    history.pushState({ ...(history.state ?? {}), kovaMobileFind: true }, '');
    field.value = lastQuery.get(engine) ?? '';
    result = null;
    running = null;
    paintCount();
    if (query()) search();
    // Within the tap, so the keyboard rises.
    field.focus({ preventScroll: true });
    field.select();
    onToggle(true);
    return true;
  }

  function hide({ fromHistory = false } = {}) {
    if (!open) return;
    const engine = open;
    open = null;
    seq++;
    clearTimeout(timer);
    timer = 0;
    running = null;
    result = null;
    bar.hidden = true;
    doc.documentElement.classList.remove('m-finding');
    field.blur();
    Promise.resolve()
      .then(() => finders[engine].clear())
      .catch((err) => console.warn('[mobile] find', err));
    if (!fromHistory && history.state?.kovaMobileFind) history.back();
    onToggle(false);
  }

  field.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = 0;
      search();
    }, TYPE_MS);
    paintCount();
  });
  field.addEventListener('keydown', (e) => {
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      hide();
    } else if (e.key === 'Enter' && e.shiftKey) {
      e.preventDefault();
      step(-1);
    }
  });
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    step(1).then(() => field.blur());
  });
  close.addEventListener('click', () => hide());
  prev.addEventListener('click', () => step(-1));
  next.addEventListener('click', () => step(1));
  addEventListener('popstate', () => {
    if (open && !history.state?.kovaMobileFind) hide({ fromHistory: true });
  });

  return {
    show,
    hide,
    get open() {
      return open;
    },
    /** A document opened in `engine`: its last query goes, and its bar closes. */
    forget(engine) {
      lastQuery.delete(engine);
      if (open === engine) hide();
    },
    /** The view repainted: another document in front or editing closes the bar. */
    check(engine, mode) {
      if (open && (engine !== open || mode !== 'read')) hide();
    },
  };
}
