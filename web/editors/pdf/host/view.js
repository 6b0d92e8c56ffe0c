// The view of the document: zoom (with two fingers holding their point), the pointer tool, scroll
// or page view, the pages panel with the outline, the document information panel and its edit, and
// cropping a page.
import { el } from './dom.js';
import { LABELS, PANEL } from './strings.js';
import { toRect } from './tools.js';

export function viewPart(ctx) {
  const { doc, st, viewer, objectTool } = ctx;
  const { pagesBox, zoomBox, toolButtons, noteButtons, noteBar, noteToolButtons } = ctx.f;

  const item = (label, onClick, attrs = {}) => {
    const b = el(doc, 'button', 'kpdf-item', { type: 'button', ...attrs }, label);
    b.addEventListener('click', () => Promise.resolve(onClick()).catch(ctx.report));
    return b;
  };

  function fillNav(body) {
    const now = ctx.needDoc();
    const list = el(doc, 'ul', 'kpdf-nav-pages');
    for (const p of now.pages) {
      const li = el(doc, 'li');
      li.appendChild(item(`${p.index + 1}쪽`, () => viewer.goTo(p.index), { 'data-page': String(p.index), 'aria-current': String(p.index === viewer.page) }));
      list.appendChild(li);
    }
    body.appendChild(list);
    const marks = (now.bookmarks ?? []).flatMap(function walk(b, depth = 0) {
      return [{ title: b.title ?? '', page: b.target?.destination?.pageIndex ?? b.target?.action?.destination?.pageIndex, depth }, ...(b.children ?? []).flatMap((c) => walk(c, depth + 1))];
    });
    if (marks.length) {
      body.appendChild(el(doc, 'h3', '', {}, PANEL.outline));
      const ul = el(doc, 'ul', 'kpdf-nav-outline');
      for (const m of marks) {
        const li = el(doc, 'li');
        li.style.paddingLeft = `${m.depth * 12}px`;
        li.appendChild(item(m.title, () => (Number.isInteger(m.page) ? viewer.goTo(m.page) : false)));
        ul.appendChild(li);
      }
      body.appendChild(ul);
    }
  }

  function fillInfo(body) {
    const now = ctx.needDoc();
    const p = now.pages[viewer.page] ?? now.pages[0];
    const mm = (pt) => Math.round((pt * 25.4) / 72);
    // The panel is filled after the page's translation ran, and its values are kept from it (a title or
    // file name is never translated): its fixed words are translated here.
    const t = ctx.translate;
    const rows = [
      ['파일', now.name],
      ['쪽 수', String(now.pageCount)],
      ['용지', `${mm(p.size.width)} × ${mm(p.size.height)} mm`],
      ['PDF 버전', now.compatibility?.pdfVersion ? String(now.compatibility.pdfVersion) : '-'],
      ['제목', now.metadata?.title || '-'],
      ['작성자', now.metadata?.author || '-'],
      ['주제', now.metadata?.subject || '-'],
      ['암호', t(now.isEncrypted ? (now.isOwnerUnlocked ? '암호 있음 · 소유자 권한 해제됨' : '암호 있음') : '없음')],
      ['전자서명', now.signatures > 0 ? t('{{0}}개{{1}}').replace('{{0}}', now.signatures).replace('{{1}}', now.readOnly ? ` · ${t('읽기 전용')}` : '') : t('없음')],
      ['양식', t(now.compatibility?.formType > 0 ? '있음' : '없음')],
    ];
    const dl = el(doc, 'dl', 'kpdf-info');
    for (const [k, v] of rows) dl.append(el(doc, 'dt', '', {}, t(k)), el(doc, 'dd', '', { 'data-i18n-ignore': '' }, v));
    body.appendChild(dl);
    const actions = el(doc, 'div', 'kpdf-row');
    actions.appendChild(item(t('문서 정보 편집'), () => ctx.execute('metadata'), { 'data-action': 'metadata' }));
    if (now.readOnly) actions.appendChild(item(t('편집 사본 만들기'), () => ctx.execute('signedCopy'), { 'data-action': 'signedCopy' }));
    body.appendChild(actions);
  }

  async function editMetadata(args = {}) {
    const now = ctx.needDoc();
    let next = ['title', 'author', 'subject'].some((k) => typeof args?.[k] === 'string') ? args : null;
    if (!next) {
      next = await ctx.fieldsDialog(PANEL.metadata, [
        { key: 'title', label: '제목', value: now.metadata?.title ?? '' },
        { key: 'author', label: '작성자', value: now.metadata?.author ?? '' },
        { key: 'subject', label: '주제', value: now.metadata?.subject ?? '' },
      ]);
      if (!next) return false;
    }
    await ctx.edit('metadata', { title: next.title, author: next.author, subject: next.subject }, LABELS.metadata);
    return true;
  }

  /** Crops a page to args.rect, or to margins (mm) asked for. */
  async function cropPage(page, args = {}) {
    const now = ctx.needDoc();
    const target = Number.isInteger(args?.page) ? args.page : page;
    const p = now.pages[target];
    if (!p) throw new Error('페이지가 존재하지 않습니다.');
    let rect = args?.rect ? toRect(args.rect) : null;
    if (!rect) {
      const answer = await ctx.fieldsDialog(PANEL.crop, [{ key: 'mm', label: PANEL.cropPrompt, type: 'number', value: '10' }]);
      if (!answer) return false;
      const m = (Number(answer.mm) * 72) / 25.4;
      if (!(m > 0) || p.size.width - 2 * m < 1 || p.size.height - 2 * m < 1) throw new Error('영역을 페이지 안에 지정해 주세요.');
      rect = { origin: { x: m, y: m }, size: { width: p.size.width - 2 * m, height: p.size.height - 2 * m } };
    }
    await ctx.edit('structure', { pageIndex: target, action: 'crop', rect }, LABELS.structure, target);
    return true;
  }

  function zoomTo(value) {
    const z = viewer.setZoom(value);
    zoomBox.textContent = `${Math.round(z * 100)}%`;
    return z;
  }

  /**
   * Zooms so that the page point that was under (clientX, clientY) comes to lie under (toX, toY):
   * two fingers keep what they hold under them.
   */
  function zoomAround(value, anchor) {
    const x = Number(anchor?.clientX);
    const y = Number(anchor?.clientY);
    if (![x, y].every(Number.isFinite)) return zoomTo(value);
    const box = doc.elementFromPoint(x, y)?.closest?.('.kpdf-page') ?? pagesBox.querySelector('.kpdf-page');
    const before = box?.getBoundingClientRect();
    const z = zoomTo(value);
    if (!box || !before?.width || !before?.height) return z;
    const after = box.getBoundingClientRect();
    const toX = Number.isFinite(Number(anchor.toX)) ? Number(anchor.toX) : x;
    const toY = Number.isFinite(Number(anchor.toY)) ? Number(anchor.toY) : y;
    pagesBox.scrollBy({
      left: after.left + ((x - before.left) * after.width) / before.width - toX,
      top: after.top + ((y - before.top) * after.height) / before.height - toY,
      behavior: 'instant',
    });
    return z;
  }

  function setTool(name) {
    viewer.setTool(name);
    objectTool.setActive(name === 'objects');
    for (const [k, b] of Object.entries(toolButtons)) b.setAttribute('aria-pressed', String(k === name));
    const writing = name === 'pen' || name === 'eraser';
    noteButtons[0].setAttribute('aria-pressed', String(writing));
    noteBar.hidden = !writing;
    const pen = st.notePen;
    for (const [k, b] of Object.entries(noteToolButtons)) {
      if (k === 'undo' || k === 'redo') continue;
      b.setAttribute('aria-pressed', String(name === 'eraser' ? k === 'eraser' : name === 'pen' && k === pen));
    }
  }

  /** Scrolling through the pages, or one page at a time. */
  function setView(single) {
    const page = viewer.page;
    pagesBox.dataset.view = single ? 'page' : 'scroll';
    ctx.markCurrent(page);
    viewer.goTo(page);
    return true;
  }

  return {
    item, fillNav, fillInfo, editMetadata, cropPage, zoomTo, zoomAround, setTool, setView,
    showNav: () => (ctx.needDoc(), ctx.panels.show('nav', PANEL.nav, fillNav)),
    showInfo: () => (ctx.needDoc(), ctx.panels.show('info', PANEL.info, fillInfo)),
  };
}
