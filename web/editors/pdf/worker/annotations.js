// Annotations: adding, editing, moving and deleting them, with the colour helpers they share.
import { ANNOT, BIT, EDITABLE, HIDDEN, MARKUP, MOVABLE, MSG, fail, run, shownAnnotRect } from './common.js';

/** ctx: the document service's engine, state and every part's methods (called late, so parts may call one another). */
export function annotationsPart(ctx) {
  const { engine, st, now } = ctx;
  const checkRect = (...args) => ctx.checkRect(...args);
  const edit = (...args) => ctx.edit(...args);
  const pageAnnots = (...args) => ctx.pageAnnots(...args);
  const pageOf = (...args) => ctx.pageOf(...args);

  function colorOf(c, fallback) {
    if (c === undefined || c === null) return fallback;
    if (typeof c !== 'string' || !/^#[0-9a-fA-F]{6}$/.test(c)) throw fail(MSG.color);
    return c.toLowerCase();
  }

  let counter = 0;
  const newId = () => `kova-${now().toString(36)}-${(++counter).toString(36)}`;

  async function annotate({ pageIndex, annotation } = {}) {
    const page = pageOf(pageIndex);
    const a = annotation ?? {};
    const type = typeof a.type === 'number' ? a.type : ANNOT[String(a.type ?? '').toLowerCase()];
    if (!type || HIDDEN.has(type)) throw fail(MSG.annotate);
    const rect = checkRect(page, a.rect);
    const id = newId();
    const color = colorOf(a.color, type === ANNOT.highlight ? '#ffd83b' : type === ANNOT.freetext ? '#1d1f23' : '#d6264a');
    const contents = a.contents === undefined ? '' : String(a.contents);
    if (contents.length > 10_000) throw fail(MSG.contents);
    const obj = { id, type, pageIndex, rect, author: 'KOVA', contents, flags: ['print'], color, strokeColor: color, opacity: a.opacity ?? 1 };
    if (MARKUP.has(type)) obj.segmentRects = (Array.isArray(a.segmentRects) && a.segmentRects.length ? a.segmentRects : [a.rect]).map((r) => checkRect(page, r));
    if (type === ANNOT.ink) {
      const strokes = Array.isArray(a.inkList) ? a.inkList : [];
      if (strokes.length < 1 || strokes.length > 200) throw fail(MSG.annotate);
      obj.inkList = strokes.map((s) => {
        const pts = Array.isArray(s?.points) ? s.points : s;
        if (!Array.isArray(pts) || pts.length < 1 || pts.length > 20_000) throw fail(MSG.annotate);
        return { points: pts.map((p) => ({ x: +p.x, y: +p.y })) };
      });
      obj.strokeWidth = a.strokeWidth ?? 2;
      obj.color = undefined;
    }
    if (type === ANNOT.square || type === ANNOT.circle) {
      obj.strokeWidth = a.strokeWidth ?? 1;
      obj.color = a.fill ? colorOf(a.fill) : undefined;
      obj.strokeStyle = 0;
      obj.strokeDashArray = [];
    }
    if (type === ANNOT.freetext) {
      obj.fontFamily = 0; // Helvetica
      obj.fontSize = a.fontSize ?? 12;
      obj.fontColor = color;
      obj.color = undefined;
      obj.backgroundColor = undefined;
      obj.textAlign = 0;
      obj.verticalAlign = 0;
    }
    if (type === ANNOT.text) obj.icon = 'Comment';
    return edit(BIT.annotate, async () => {
      await run(engine.createPageAnnotation(st.doc, page, obj), MSG.annotate);
      return { extra: { annotationId: id } };
    });
  }

  async function findAnnot(page, id, missing) {
    const found = (await pageAnnots(page)).find((x) => x.id === id);
    if (!found || HIDDEN.has(found.type)) throw fail(missing);
    return found;
  }
  const isLocked = (a) => Array.isArray(a.flags) && (a.flags.includes('locked') || a.flags.includes('readOnly'));

  async function deleteAnnotation({ pageIndex, id } = {}) {
    const page = pageOf(pageIndex);
    const a = await findAnnot(page, id, MSG.noAnnot);
    if (isLocked(a)) throw fail(MSG.lockedDelete);
    return edit(BIT.annotate, () => run(engine.removePageAnnotation(st.doc, page, a), MSG.noAnnot));
  }

  async function editAnnotation({ pageIndex, id, expectedRevision, contents, rect, style, mergeKey } = {}) {
    const page = pageOf(pageIndex);
    if (expectedRevision !== undefined && expectedRevision !== st.revision) throw fail(MSG.staleAnnot);
    const a = await findAnnot(page, id, MSG.noEditAnnot);
    if (!EDITABLE.has(a.type)) throw fail(MSG.noEditAnnot);
    if (isLocked(a)) throw fail(MSG.lockedEdit);
    const next = { ...a };
    if (contents !== undefined) {
      if (typeof contents !== 'string' || contents.length > 10_000) throw fail(MSG.contents);
      next.contents = contents;
    }
    if (style?.color !== undefined) {
      const c = colorOf(style.color);
      if (a.type === ANNOT.ink || a.type === ANNOT.square || a.type === ANNOT.circle) next.strokeColor = c;
      else if (a.type === ANNOT.freetext) next.fontColor = c;
      else next.color = c;
    }
    if (style?.strokeWidth !== undefined) {
      const w = style.strokeWidth;
      if (![ANNOT.ink, ANNOT.square, ANNOT.circle].includes(a.type) || !(w >= 0.25 && w <= 24)) throw fail(MSG.width);
      next.strokeWidth = w;
    }
    if (rect !== undefined) {
      if (!MOVABLE.has(a.type)) throw fail('이 주석은 옮길 수 없습니다. 지우고 다시 표시해 주세요.');
      const r = checkRect(page, rect);
      if (a.type === ANNOT.ink && Array.isArray(a.inkList) && a.rect) {
        // The ink's points are read as shown; its rectangle is made so as well.
        const was = shownAnnotRect(a.rect, page.rotation);
        const sx = r.size.width / Math.max(1e-6, was.size.width);
        const sy = r.size.height / Math.max(1e-6, was.size.height);
        next.inkList = a.inkList.map((s) => ({
          points: s.points.map((p) => ({ x: r.origin.x + (p.x - was.origin.x) * sx, y: r.origin.y + (p.y - was.origin.y) * sy })),
        }));
        next.strokeWidth = (a.strokeWidth ?? 1) * Math.sqrt(sx * sy);
      }
      next.rect = r;
    }
    return edit(BIT.annotate, () => run(engine.updatePageAnnotation(st.doc, page, next), MSG.noEditAnnot), { mergeKey });
  }
  const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const num = (v) => (Math.round(v * 100) / 100).toString();

  return { colorOf, newId, annotate, findAnnot, isLocked, deleteAnnotation, editAnnotation, rgb, num };
}
