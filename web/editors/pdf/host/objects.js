// The objects tool of the PDF editor: choosing several text and picture objects of a page with the
// pointer (a click, Shift or Ctrl with a click to add, or a frame dragged around them) and the bar
// that acts on the choice: a drag moves it, the size field sets its text size, the delete button or
// the Delete key removes it, the arrow keys nudge it. Every change is one contentBatch step naming
// the objects as they were chosen, so that a page changed meanwhile refuses it rather than editing
// something else.
import { el } from './dom.js';

export const OBJECT_TEXT = Object.freeze({
  group: '개체 도구',
  size: '글자 크기(pt)',
  remove: '개체 삭제',
  chosen: '개체 선택',
});

// A press that moves less than this (CSS pixels) is a click, not a drag.
const DRAG_SLOP = 3;

const meets = (a, b) =>
  a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
  a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;

/**
 * container: the page column; viewer: its page view; state(): the open document's info;
 * edit(method, args, page): an undoable change; say(text): the status line; report(error).
 */
export function createObjectTool({ doc, container, viewer, state, edit, say, report }) {
  let active = false;
  let page = -1;
  let chosen = new Set();
  let gestures = 0;

  const group = el(doc, 'span', 'kpdf-objbar', { role: 'group', 'aria-label': OBJECT_TEXT.group, hidden: '' });
  const size = el(doc, 'input', 'kpdf-objsize', { type: 'number', min: '4', max: '200', step: '0.5', 'aria-label': OBJECT_TEXT.size, title: OBJECT_TEXT.size });
  const remove = el(doc, 'button', 'kpdf-btn', { type: 'button', 'data-object': 'delete', title: OBJECT_TEXT.remove, 'aria-label': OBJECT_TEXT.remove }, OBJECT_TEXT.remove);
  group.append(size, remove);

  /** The chosen objects as last laid on their page. */
  function picked() {
    const laid = viewer.objectsOf(page);
    return laid ? laid.objects.filter((o) => chosen.has(o.objectIndex)) : [];
  }
  const selection = () => picked().map((o) => ({ index: o.objectIndex, type: o.type, text: o.text }));

  function show() {
    for (const box of container.querySelectorAll('.kpdf-obj[data-selected]')) box.removeAttribute('data-selected');
    const laid = viewer.objectsOf(page);
    if (laid) {
      for (const frame of laid.layer.children) if (chosen.has(Number(frame.dataset.index))) frame.setAttribute('data-selected', '');
    }
    const list = picked();
    group.hidden = !active || list.length === 0;
    const texts = list.filter((o) => o.type === 'text' && o.fontSize);
    size.disabled = texts.length === 0;
    if (doc.activeElement !== size) size.value = texts.length ? String(Math.round(texts[0].fontSize * 10) / 10) : '';
  }

  function choose(index, list, { add = false } = {}) {
    if (index !== page || !add) chosen = new Set();
    page = index;
    for (const i of list) {
      if (add && chosen.has(i) && list.length === 1) chosen.delete(i);
      else chosen.add(i);
    }
    show();
    if (chosen.size) say(`${OBJECT_TEXT.chosen}: ${chosen.size}`);
  }
  function clear() {
    chosen = new Set();
    page = -1;
    show();
  }

  // A change names the objects as laid for the document as it is now: after an edit the page's
  // objects are read again (their texts can change with their neighbours), so it waits for that.
  async function change(action, extra) {
    await viewer.settled(page);
    const info = state();
    const objects = selection();
    if (!info || objects.length === 0) return false;
    await edit('contentBatch', { pageIndex: page, expectedRevision: info.revision, action, objects, ...extra }, page);
    return true;
  }
  const run = (job) => Promise.resolve(job).catch((e) => {
    report(e);
    show();
  });

  /** Moves the choice by (dx, dy) points; moves under one key join into one undo step. */
  const move = (dx, dy, mergeKey) => change('move', { delta: { x: dx, y: dy }, mergeKey });
  async function removeChosen() {
    const index = page;
    const done = await change('delete');
    if (done && index === page) clear();
    return done;
  }
  async function setSize(value) {
    await viewer.settled(page);
    const n = Number(value);
    const texts = picked().filter((o) => o.type === 'text');
    if (!texts.length || !Number.isFinite(n)) return false;
    // Pictures have no text size: only the chosen texts change.
    const info = state();
    await edit('contentBatch', {
      pageIndex: page, expectedRevision: info.revision, action: 'format',
      objects: texts.map((o) => ({ index: o.objectIndex, type: o.type, text: o.text })), fontSize: n,
    }, page);
    return true;
  }

  size.addEventListener('change', () => run(setSize(size.value)));
  // Enter commits the size once (leaving the field raises its change) and hands the keys back to
  // the page, where Delete and the arrows act on the choice.
  size.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    container.focus({ preventScroll: true });
  });
  remove.addEventListener('click', () => run(removeChosen()));

  // ---- the pointer ---------------------------------------------------------------------------
  let gesture = null;

  function pointAt(box, event) {
    const b = box.getBoundingClientRect();
    const k = viewer.pointsPerPixel;
    return { x: (event.clientX - b.left) * k, y: (event.clientY - b.top) * k };
  }

  container.addEventListener('pointerdown', (event) => {
    if (!active || event.button !== 0) return;
    const box = event.target.closest?.('.kpdf-page');
    if (!box || event.target.closest('.kpdf-field')) return;
    event.preventDefault();
    container.focus({ preventScroll: true });
    const index = Number(box.dataset.page);
    const frame = event.target.closest('.kpdf-obj');
    const add = event.shiftKey || event.ctrlKey || event.metaKey;
    if (frame) {
      const i = Number(frame.dataset.index);
      if (add) return choose(index, [i], { add: true });
      if (!(index === page && chosen.has(i))) choose(index, [i]);
      gesture = { kind: 'drag', box, index, hit: i, x: event.clientX, y: event.clientY, moved: false, frames: [...box.querySelectorAll('.kpdf-obj[data-selected]')] };
    } else {
      const band = el(doc, 'div', 'kpdf-band');
      box.querySelector('.kpdf-objs')?.appendChild(band);
      gesture = { kind: 'band', box, index, add, band, from: pointAt(box, event), x: event.clientX, y: event.clientY };
    }
    try {
      box.setPointerCapture?.(event.pointerId);
    } catch {
      // a pointer already gone cannot be captured; its up still ends the gesture
    }
  });

  container.addEventListener('pointermove', (event) => {
    if (!gesture) return;
    const dx = event.clientX - gesture.x;
    const dy = event.clientY - gesture.y;
    if (Math.hypot(dx, dy) >= DRAG_SLOP) gesture.moved = true;
    if (gesture.kind === 'drag') {
      if (gesture.moved) for (const f of gesture.frames) f.style.transform = `translate(${dx}px, ${dy}px)`;
      return;
    }
    const to = pointAt(gesture.box, event);
    const k = 1 / viewer.pointsPerPixel;
    const x = Math.min(gesture.from.x, to.x);
    const y = Math.min(gesture.from.y, to.y);
    Object.assign(gesture.band.style, {
      left: `${x * k}px`, top: `${y * k}px`,
      width: `${Math.abs(to.x - gesture.from.x) * k}px`, height: `${Math.abs(to.y - gesture.from.y) * k}px`,
    });
  });

  function finish(event, cancelled = false) {
    const g = gesture;
    if (!g) return;
    gesture = null;
    if (g.kind === 'band') {
      g.band.remove();
      if (cancelled) return;
      if (!g.moved) return g.add ? undefined : clear();
      const to = pointAt(g.box, event);
      const area = {
        origin: { x: Math.min(g.from.x, to.x), y: Math.min(g.from.y, to.y) },
        size: { width: Math.abs(to.x - g.from.x), height: Math.abs(to.y - g.from.y) },
      };
      const laid = viewer.objectsOf(g.index);
      choose(g.index, (laid?.objects ?? []).filter((o) => o.rect && meets(o.rect, area)).map((o) => o.objectIndex), { add: g.add });
      return;
    }
    const k = viewer.pointsPerPixel;
    const dx = (event.clientX - g.x) * k;
    const dy = (event.clientY - g.y) * k;
    if (cancelled || !g.moved) {
      for (const f of g.frames) f.style.transform = '';
      // A click that did not drag, on one of several chosen objects, chooses that one alone.
      if (!cancelled) choose(g.index, [g.hit]);
      return;
    }
    // The frames stay where they were dropped until the page is drawn again.
    run(move(dx, dy, `drag-${++gestures}`).catch((e) => {
      for (const f of g.frames) f.style.transform = '';
      throw e;
    }));
  }
  container.addEventListener('pointerup', (event) => finish(event));
  container.addEventListener('pointercancel', (event) => finish(event, true));

  return {
    group,
    /** Turns the tool on or off; off forgets the choice. */
    setActive(on) {
      active = !!on;
      if (!active) clear();
      else show();
    },
    /** A page's frames were laid again: its chosen ones are marked anew. */
    laid(index) {
      if (index !== page) return;
      // Objects gone from the page leave the choice.
      const laid = viewer.objectsOf(page);
      if (laid) chosen = new Set([...chosen].filter((i) => laid.objects.some((o) => o.objectIndex === i)));
      show();
    },
    clear,
    /** Keys for the choice: Delete removes it, the arrows nudge it (Shift: 10 pt), Escape lets go. */
    keydown(event) {
      if (!active || chosen.size === 0 || event.ctrlKey || event.metaKey || event.altKey) return false;
      const step = event.shiftKey ? 10 : 1;
      const nudge = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] }[event.key];
      if (event.key === 'Delete' || event.key === 'Backspace') run(removeChosen());
      else if (nudge) run(move(nudge[0], nudge[1], 'nudge'));
      else if (event.key === 'Escape') clear();
      else return false;
      event.preventDefault();
      return true;
    },
    get chosen() {
      return { page, objects: selection() };
    },
  };
}
