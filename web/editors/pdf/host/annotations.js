// Annotations made with the pointer tools: highlights of selected text, ink, notes and text boxes,
// and an existing annotation's contents edited or removed. The form and pen tools hand on to their parts.
import { LABELS, TEXT } from './strings.js';

export function annotationsPart(ctx) {
  const { win, st } = ctx;
  const edit = (...a) => ctx.edit(...a);

  /** A pointer tool finished on a page: `kind` names it, `d` carries what it made. */
  async function toolDone(kind, d) {
    const info = st.info;
    if (!info) return;
    if (kind === 'form') return ctx.fillForm(d);
    if (kind === 'pen' || kind === 'erase') st.lastInk = ctx.noteMode;
    if (kind === 'pen') return ctx.noteMode.addStroke(d.pageIndex, d.points);
    if (kind === 'erase') return ctx.noteMode.erase(d.pageIndex, d.points);
    if (kind === 'annotation') {
      const a = d.annotation;
      const answer = await ctx.ask({ title: TEXT.annotTitle, message: a.author || '', value: a.contents ?? '', extra: { label: TEXT.remove } });
      if (answer === null) return;
      if (answer?.extra) return edit('deleteAnnotation', { pageIndex: d.pageIndex, id: a.id }, LABELS.deleteAnnotation, d.pageIndex);
      if (answer !== (a.contents ?? '')) {
        return edit('editAnnotation', { pageIndex: d.pageIndex, id: a.id, contents: answer, expectedRevision: st.info.revision }, LABELS.editContents, d.pageIndex);
      }
      return;
    }
    if (kind === 'highlight') {
      const xs = d.rects;
      const x0 = Math.min(...xs.map((r) => r.origin.x));
      const y0 = Math.min(...xs.map((r) => r.origin.y));
      const x1 = Math.max(...xs.map((r) => r.origin.x + r.size.width));
      const y1 = Math.max(...xs.map((r) => r.origin.y + r.size.height));
      win.getSelection?.()?.removeAllRanges();
      return edit('annotate', {
        pageIndex: d.pageIndex,
        annotation: { type: 'highlight', rect: { origin: { x: x0, y: y0 }, size: { width: x1 - x0, height: y1 - y0 } }, segmentRects: xs },
      }, LABELS.annotate, d.pageIndex);
    }
    if (kind === 'ink') {
      const pts = d.points;
      const xs = pts.map((p) => p.x);
      const ys = pts.map((p) => p.y);
      const size = info.pages[d.pageIndex].size;
      const x0 = Math.max(0, Math.min(...xs) - 2);
      const y0 = Math.max(0, Math.min(...ys) - 2);
      const rect = {
        origin: { x: x0, y: y0 },
        size: { width: Math.min(size.width - x0, Math.max(1, Math.max(...xs) - x0 + 2)), height: Math.min(size.height - y0, Math.max(1, Math.max(...ys) - y0 + 2)) },
      };
      return edit('annotate', { pageIndex: d.pageIndex, annotation: { type: 'ink', rect, inkList: [pts], color: '#1f3a8a', strokeWidth: 2 } }, LABELS.annotate, d.pageIndex);
    }
    if (kind === 'note' || kind === 'text') {
      const note = kind === 'note';
      const answer = await ctx.ask({ title: note ? TEXT.noteTitle : TEXT.textTitle, message: note ? TEXT.notePrompt : TEXT.textPrompt });
      if (!answer) return;
      const size = st.info.pages[d.pageIndex].size;
      const w = note ? 20 : Math.min(200, size.width - d.point.x);
      const h = note ? 20 : Math.min(40, size.height - d.point.y);
      const x = Math.min(d.point.x, size.width - w);
      const y = Math.min(d.point.y, size.height - h);
      return edit('annotate', {
        pageIndex: d.pageIndex,
        annotation: { type: note ? 'text' : 'freetext', rect: { origin: { x, y }, size: { width: w, height: h } }, contents: answer },
      }, LABELS.annotate, d.pageIndex);
    }
  }

  return { toolDone };
}
