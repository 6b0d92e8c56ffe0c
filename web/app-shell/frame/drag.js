// Dragging the window by the empty parts of its top band, and double-click maximise. The drag
// starts only after the pointer moved, so that the second click of a double click still reaches
// the page.

const BAND = 44;
const THRESHOLD = 4;
const NOT_BAND =
  'button, a, input, select, textarea, label, summary, [role=button], [role=tab], [role=menuitem], [role=combobox], [role=slider], [contenteditable]:not([contenteditable=false]), #kova-wc, dialog';

/** Whether a pointer event lies in the drag band of its document. */
export function inBand(event, { page, solo }) {
  if (event.button !== 0) return false;
  const target = event.target;
  if (!target || target.nodeType !== 1) return false;
  if (target.closest(NOT_BAND) || target.isContentEditable) return false;
  let limit = BAND;
  if (page) {
    const bar = target.closest(solo ? '.m-bar' : '.doc-bar, .m-bar');
    if (bar) limit = bar.getBoundingClientRect().bottom;
    // Editor content never drags the window: only its header does.
    if (target.closest('.kova-embed-body') && !target.closest('header, [class*="titlebar"]')) return false;
  }
  return event.clientY < limit;
}

export function attachDrag(d, { current, page, solo }) {
  let from = null;
  const band = (e) => inBand(e, { page, solo });
  d.addEventListener(
    'pointerdown',
    (e) => {
      from = e.pointerType === 'mouse' && band(e) ? { x: e.screenX, y: e.screenY } : null;
    },
    true,
  );
  d.addEventListener(
    'pointermove',
    (e) => {
      if (!from) return;
      if ((e.buttons & 1) === 0) {
        from = null;
        return;
      }
      if (Math.abs(e.screenX - from.x) >= THRESHOLD || Math.abs(e.screenY - from.y) >= THRESHOLD) {
        from = null;
        current.startDragging?.().catch?.(() => {});
      }
    },
    true,
  );
  d.addEventListener('pointerup', () => (from = null), true);
  d.addEventListener(
    'mousedown',
    (e) => {
      if (e.detail >= 2 && band(e)) e.preventDefault();
    },
    true,
  );
  d.addEventListener(
    'dblclick',
    (e) => {
      if (!band(e)) return;
      e.preventDefault();
      current.toggleMaximize?.().catch?.(() => {});
    },
    true,
  );
}
