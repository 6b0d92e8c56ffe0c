// Text on the page side: search with its hits stepped through, a line of the page's own text
// rewritten in place, headers, footers and page numbers, the text export, the document read for
// tools and the Markdown export read page by page in one session.
import { create as markdownConverter } from '../../../kit/markdown/convert.js';
import { openMarkdownDialog } from '../../../kit/markdown/dialog.js';
import { textLines } from '../../../kit/markdown/lines.js';
import { el } from './dom.js';
import { LABELS, TEXT } from './strings.js';

// The font files a user may add for rewritten text.
const FONT_FILES = '.ttf,.otf,font/ttf,font/otf';

export const READ_LIMIT = 20_000;

export function textPart(ctx) {
  const { win, doc, st } = ctx;
  const call = (...a) => ctx.call(...a);
  const edit = (...a) => ctx.edit(...a);

  // The last search: its query, its hits and the hit in view (from 0), for stepping through them.
  let found = { q: '', client: null, revision: -1, hits: [], at: -1 };

  /**
   * Marks every hit of `query` and shows one: `at` (from 0) when given, else the next (step 1) or
   * previous (step -1) after the one in view, wrapping around; a new query starts at its first hit.
   */
  async function showHits(query, { at = null, step = 0 } = {}) {
    const q = String(query ?? '').trim();
    if (!q) {
      found = { q: '', client: null, revision: -1, hits: [], at: -1 };
      ctx.viewer.setHits([]);
      return found;
    }
    // Another document (each has its own worker) or another revision is searched anew.
    const revision = st.info?.revision ?? -1;
    const fresh = q !== found.q || st.client !== found.client || revision !== found.revision;
    if (fresh) found = { q, client: st.client, revision, hits: await call('search', { keyword: q }), at: -1 };
    const n = found.hits.length;
    if (n === 0) found.at = -1;
    else if (Number.isInteger(at)) found.at = ((at % n) + n) % n;
    else if (fresh || found.at < 0) found.at = 0;
    else found.at = (((found.at + (step || 1)) % n) + n) % n;
    ctx.viewer.setHits(found.hits, found.at);
    const hit = found.hits[found.at];
    if (hit) ctx.viewer.goTo(hit.pageIndex, hit.rects[0]);
    ctx.say(n > 0 ? `${TEXT.found}: ${found.at + 1} / ${n}` : TEXT.notFound);
    return found;
  }
  const runSearch = async (query) => (await showHits(query)).hits;

  /**
   * The marks of the last search follow the document as it is now: after an edit (a page turned, text
   * rewritten) the search is run again and its marks laid where the words now are, the view left where
   * it is; another document drops them.
   */
  async function followHits() {
    if (!found.q) return;
    const revision = st.info?.revision ?? -1;
    if (st.client === found.client && revision === found.revision) return;
    if (st.client !== found.client || !st.info) {
      found = { q: '', client: null, revision: -1, hits: [], at: -1 };
      ctx.viewer.setHits([]);
      return;
    }
    // Marks of an older revision are never shown over the new one, not even while it is searched.
    ctx.viewer.setHits([]);
    const before = found;
    const hits = await call('search', { keyword: before.q }).catch(() => []);
    // A newer search, or this one run again for a later edit, has taken over meanwhile.
    if (found !== before || (st.info?.revision ?? -1) !== revision) return;
    found = { ...before, revision, hits, at: hits.length ? Math.min(Math.max(before.at, 0), hits.length - 1) : -1 };
    ctx.viewer.setHits(hits, found.at);
  }

  /** Asks for the new wording of the text object under `point` and puts it in place. */
  async function editTextAt(pageIndex, point) {
    const { objects } = await call('pageData', { pageIndex });
    const inside = (r) => point.x >= r.origin.x - 2 && point.x <= r.origin.x + r.size.width + 2 && point.y >= r.origin.y - 2 && point.y <= r.origin.y + r.size.height + 2;
    const hit = objects
      .filter((o) => o.type === 'text' && o.text && inside(o.rect))
      .sort((a, b) => a.rect.size.width * a.rect.size.height - b.rect.size.width * b.rect.size.height)[0];
    if (!hit) return false;
    win.getSelection?.()?.removeAllRanges();
    const answer = await askText(hit.text);
    if (answer === null || (answer.text === hit.text && !answer.font)) return false;
    await useFont(answer.font);
    await edit('content', {
      pageIndex, action: 'replace', objectIndex: hit.objectIndex, expectedText: hit.text, text: answer.text.replace(/\s*\n\s*/g, ' '),
      ...(answer.font ? { font: answer.font } : {}),
    }, LABELS.content, pageIndex);
    return true;
  }

  // Fonts the user added for rewritten text: kept by the page for the session and given to each
  // document's worker (every document has its own) the first time a text edit there asks for one.
  const fonts = new Map(); // key → {key, label, bytes}
  const given = new WeakMap(); // client → keys its worker holds
  const givenTo = (client) => given.get(client) ?? given.set(client, new Set()).get(client);
  async function useFont(key) {
    if (!key || !fonts.has(key) || givenTo(st.client).has(key)) return;
    const f = fonts.get(key);
    await call('registerFont', { key: f.key, bytes: f.bytes.slice(), label: f.label });
    givenTo(st.client).add(key);
  }
  /** A font file the user chose ({bytes, name}), checked and held by the worker: its record. */
  async function addFont({ bytes, name }) {
    const record = await call('registerFont', { key: `local:${name}`.slice(0, 300), bytes: bytes.slice(), label: name });
    fonts.set(record.key, { key: record.key, label: record.label, bytes });
    givenTo(st.client).add(record.key);
    return record;
  }

  /** The new wording of a line and its font ('' keeps the nearest standard one): {text, font}, or null. */
  function askText(value) {
    return ctx.formDialog({
      title: TEXT.editTitle,
      fill(box) {
        box.appendChild(el(doc, 'p', 'kpdf-dialog-text', {}, TEXT.editPrompt));
        const input = el(doc, 'textarea', 'kpdf-dialog-input', { rows: '3' });
        input.value = value;
        const select = el(doc, 'select', 'kpdf-dialog-input', { name: 'font' });
        const option = (key, label, own = false) => {
          const o = el(doc, 'option', '', own ? { value: key, 'data-i18n-ignore': '' } : { value: key }, label);
          select.appendChild(o);
          return o;
        };
        option('', TEXT.fontDefault);
        option('noto-sans-kr', TEXT.fontOwn);
        for (const f of fonts.values()) option(f.key, f.label, true);
        const label = el(doc, 'label', '', {}, TEXT.font);
        label.appendChild(select);
        // A font file chosen through the system's file dialog joins the list, chosen.
        const add = el(doc, 'button', 'kpdf-btn', { type: 'button', 'data-do': 'add-font' }, TEXT.addFont);
        add.addEventListener('click', () => {
          ctx.chooseFile(FONT_FILES)
            .then((file) => file && addFont(file))
            .then((record) => {
              if (!record) return;
              const o = [...select.options].find((x) => x.value === record.key) ?? option(record.key, record.label, true);
              select.value = o.value;
            })
            .catch(ctx.report);
        });
        box.append(input, label, add);
        return { field: input, value: () => ({ text: input.value, font: select.value }) };
      },
    });
  }

  /** Headers, footers and page numbers on every page: args.value, or the settings asked for. */
  async function editFurniture(args = {}) {
    const now = ctx.needDoc();
    let value = args?.value ?? null;
    if (!value) {
      const old = await call('pageFurniture', { pageIndex: 0 });
      const slot = (band, name, fallback = '') => old?.[band]?.[name] ?? fallback;
      const answer = await ctx.fieldsDialog(LABELS.furniture, [
        { key: 'hl', label: '머리글 왼쪽', value: slot('header', 'left') },
        { key: 'hc', label: '머리글 가운데', value: slot('header', 'center') },
        { key: 'hr', label: '머리글 오른쪽', value: slot('header', 'right') },
        { key: 'fl', label: '바닥글 왼쪽', value: slot('footer', 'left') },
        { key: 'fc', label: '바닥글 가운데 ({page} 쪽 번호, {pages} 쪽 수, {date} 날짜)', value: slot('footer', 'center', old ? '' : '{page} / {pages}') },
        { key: 'fr', label: '바닥글 오른쪽', value: slot('footer', 'right') },
        { key: 'start', label: '시작 번호', type: 'number', value: String(old?.startNumber ?? 1) },
        { key: 'size', label: '글자 크기(pt)', type: 'number', value: String(old?.fontSize ?? 10) },
        { key: 'margin', label: '여백(mm)', type: 'number', value: String(old?.marginMm ?? 12) },
      ]);
      if (!answer) return false;
      value = {
        startNumber: Number(answer.start),
        fontSize: Number(answer.size),
        marginMm: Number(answer.margin),
        differentFirst: false,
        header: { left: answer.hl, center: answer.hc, right: answer.hr },
        footer: { left: answer.fl, center: answer.fc, right: answer.fr },
      };
    }
    const indices = Array.isArray(args?.pages) ? args.pages : now.pages.map((p) => p.index);
    await edit('setPageFurniture', { indices, value, expectedRevision: now.revision }, LABELS.furniture, ctx.viewer.page);
    return true;
  }

  // Markdown and json-md: the pages' text runs grouped into lines and paragraphs by the kit.
  const markdown = markdownConverter(
    async () => {
      const now = ctx.needDoc();
      // One session: every page is read from the same revision, or the export stops and says so.
      const token = await call('markdownBegin');
      return {
        count: now.pageCount,
        name: now.name.replace(/\.pdf$/i, ''),
        product: 'pdf',
        dispose: () => call('markdownEnd', { token }).catch(() => {}),
        async page(index, options = {}) {
          const p = now.pages[index];
          const pd = await call('markdownPageData', { pageIndex: index, token });
          const box = (r) => ({ x: r.origin.x, y: r.origin.y, w: r.size.width, h: r.size.height });
          let runs = pd.runs.map((r, i) => ({ text: r.text, bbox: box(r.rect), fontSize: r.fontSize ?? undefined, sourceIndex: i }));
          // A scanned page (no text of its own) is read by text recognition when the user asked for it.
          if (options.ocr && runs.length === 0) {
            runs = (await ctx.recognizePage(index, 'kor+eng')).words.map((w, i) => ({ text: w.text, bbox: box(w.rect), sourceIndex: i }));
          }
          return { width: p.size.width, height: p.size.height, blocks: textLines(runs) };
        },
      };
    },
    { product: 'pdf' },
  );

  /** The "Markdown으로 내보내기" dialog over the open document. */
  const openMarkdown = () => {
    ctx.needDoc();
    return openMarkdownDialog(markdown, { product: 'pdf', document: doc });
  };

  /** The document's text by page for the automation tools: at most `limit` characters in all. */
  async function read(args = {}) {
    const now = ctx.needDoc();
    const limit = Number.isInteger(args.limit) && args.limit >= 0 ? args.limit : READ_LIMIT;
    let pages = Array.isArray(args.pages) ? args.pages : Number.isInteger(args.page) ? [args.page] : now.pages.map((p) => p.index);
    pages = pages.filter((p) => Number.isInteger(p) && p >= 0 && p < now.pageCount);
    let budget = limit;
    let truncated = false;
    const out = [];
    for (const index of pages) {
      const p = now.pages[index];
      const row = { page: index, width: p.size.width, height: p.size.height, rotation: p.rotation, text: null, chars: 0 };
      if (budget <= 0) {
        row.skipped = true;
        truncated = true;
        out.push(row);
        continue;
      }
      try {
        const [text] = await call('pageTexts', { indices: [index], limit: Number.MAX_SAFE_INTEGER });
        row.chars = text.length;
        if (text.length > budget) {
          row.text = text.slice(0, budget);
          row.truncated = true;
          truncated = true;
          budget = 0;
        } else {
          row.text = text;
          budget -= text.length;
        }
      } catch {
        row.error = TEXT.noText;
      }
      out.push(row);
    }
    const outline = [];
    const walk = (list, depth) => {
      for (const b of list ?? []) {
        outline.push({ title: b.title ?? '', page: b.target?.destination?.pageIndex ?? null, depth });
        walk(b.children, depth + 1);
      }
    };
    walk(now.bookmarks, 0);
    return {
      name: now.name,
      revision: now.revision,
      dirty: ctx.isDirty(),
      pageCount: now.pageCount,
      currentPage: ctx.viewer.page,
      metadata: { title: now.metadata?.title ?? null, author: now.metadata?.author ?? null, subject: now.metadata?.subject ?? null },
      outline,
      pages: out,
      truncated,
    };
  }


  async function exportText() {
    const now = ctx.needDoc();
    await ctx.download(new Blob([await call('text', {})], { type: 'text/plain;charset=utf-8' }), now.name.replace(/\.pdf$/i, '') + '.txt', 'export');
    return true;
  }

  return { showHits, runSearch, followHits, editTextAt, editFurniture, markdown, openMarkdown, read, exportText };
}
