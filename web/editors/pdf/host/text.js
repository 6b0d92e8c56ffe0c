// Text on the page side: search with its hits stepped through, a line of the page's own text
// rewritten in place, headers, footers and page numbers, the text export, the document read for
// tools and the Markdown export read page by page in one session.
import { create as markdownConverter } from '../../../kit/markdown/convert.js';
import { textLines } from '../../../kit/markdown/lines.js';
import { LABELS, TEXT } from './strings.js';

export const READ_LIMIT = 20_000;

export function textPart(ctx) {
  const { win, st } = ctx;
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
    const answer = await ctx.ask({ title: TEXT.editTitle, message: TEXT.editPrompt, value: hit.text });
    if (answer === null || answer === hit.text) return false;
    await edit('content', { pageIndex, action: 'replace', objectIndex: hit.objectIndex, expectedText: hit.text, text: answer.replace(/\s*\n\s*/g, ' ') }, LABELS.content, pageIndex);
    return true;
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
        async page(index) {
          const p = now.pages[index];
          const pd = await call('markdownPageData', { pageIndex: index, token });
          const runs = pd.runs.map((r, i) => ({
            text: r.text,
            bbox: { x: r.rect.origin.x, y: r.rect.origin.y, w: r.rect.size.width, h: r.rect.size.height },
            fontSize: r.fontSize ?? undefined,
            sourceIndex: i,
          }));
          return { width: p.size.width, height: p.size.height, blocks: textLines(runs) };
        },
      };
    },
    { product: 'pdf' },
  );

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
    await ctx.download(new Blob([await call('text', {})], { type: 'text/plain;charset=utf-8' }), now.name.replace(/\.pdf$/i, '') + '.txt');
    return true;
  }

  return { showHits, runSearch, followHits, editTextAt, editFurniture, markdown, read, exportText };
}
