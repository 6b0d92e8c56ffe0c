// Fitting documents to the phone's width and back to the PC scale, through each editor's own
// commands. The editors keep their own zoom state; nothing here sets styles inside them.

import { fitHwp } from './mobile-frame.js';
import { hasPinchZoom } from './pinch.js';

const OVERFLOW_PX = 2;
const ZOOM_STEP = 0.1;
const MIN_ZOOM = 0.25;

/** How many of the editor's 10 % zoom-out steps from 100 % it takes for `page` px to fit `room` px. */
export function zoomOutSteps(page, room) {
  if (!(page > 0) || !(room > 0) || page <= room + OVERFLOW_PX) return 0;
  const want = room / page;
  // The last step lands on the editor's lowest zoom, which it clamps to.
  const max = Math.ceil((1 - MIN_ZOOM) / ZOOM_STEP);
  return Math.min(max, Math.ceil((1 - want) / ZOOM_STEP - 1e-9));
}

function innerWidth(el) {
  const cs = el.ownerDocument.defaultView.getComputedStyle(el);
  return el.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
}

/** The widest Writer page at zoom 1 (the sheets carry their page width). */
function writerPageWidth(host) {
  let widest = 0;
  for (const sheet of host.querySelectorAll('.kw-canvas .page-sheet')) {
    widest = Math.max(widest, parseFloat(sheet.style.width) || sheet.offsetWidth || 0);
  }
  return widest;
}

const mdStudio = (host) => {
  try {
    return host.querySelector('iframe')?.contentWindow?.kovaWriterMd ?? null;
  } catch {
    return null;
  }
};

const frame = () =>
  new Promise((resolve) => {
    let done = false;
    const end = () => {
      if (!done) resolve((done = true));
    };
    requestAnimationFrame(() => requestAnimationFrame(end));
    setTimeout(end, 150);
  });

async function writerScale(handle, host, { exact = false } = {}) {
  // Zoom 1 first: the page width is measured there and the steps count from it.
  await handle.execute('view-print');
  await frame();
  const scroller = host.querySelector('.kw-scroller');
  if (!scroller) return;
  // The phone fits exactly; a computer window keeps the editor's own steps.
  if (exact) {
    await handle.execute('zoom-fit-width');
    return;
  }
  const steps = zoomOutSteps(writerPageWidth(host), innerWidth(scroller));
  for (let i = 0; i < steps; i++) await handle.execute('zoom-out');
}

/**
 * Makes the fit and PC-fit functions for the phone view. `tabs` is the editors module;
 * `resetZoom` drops a pinch zoom before fitting.
 */
export function makeFitter({ tabs, resetZoom = () => {} }) {
  const ready = (engine) => {
    const handle = tabs.handleOf(engine);
    const host = tabs.hostOf(engine);
    return handle && host ? { handle, host } : null;
  };
  const logged = (job) => Promise.resolve().then(job).catch((err) => console.warn('[mobile] fit', err));

  function fit(engine, { undoZoom = false } = {}) {
    const on = ready(engine);
    if (!on) return Promise.resolve();
    const pinched = undoZoom || hasPinchZoom(engine);
    try {
      resetZoom(engine);
    } catch (err) {
      console.warn('[mobile] fit', err);
    }
    const { handle, host } = on;
    switch (engine) {
      case 'writer':
        // Writer lays its pages out by measuring them, so reading reflows nothing: the pages are
        // scaled to the width in both reading styles.
        return logged(() => writerScale(handle, host, { exact: true }));
      case 'hwp':
        return logged(() => fitHwp(host));
      case 'pdf':
        return logged(() => handle.execute('width'));
      case 'md':
        // Its text reflows at the width by itself; a zoom is undone.
        return pinched ? logged(() => mdStudio(host)?.setPreviewScale(1)) : Promise.resolve();
      case 'slides':
      case 'spread':
        // The slide fits its stage and the grid keeps its scale by themselves; a zoom is undone.
        return pinched && handle.native?.zoom !== 1 ? logged(() => handle.native.setZoom(1)) : Promise.resolve();
      default:
        return Promise.resolve();
    }
  }

  function pcFit(engine) {
    const on = ready(engine);
    if (!on) return Promise.resolve();
    const { handle, host } = on;
    switch (engine) {
      case 'writer':
        return logged(() => writerScale(handle, host));
      case 'hwp':
        return logged(() => fitHwp(host, { pc: true }));
      case 'pdf':
        // The PDF editor opens documents at the page width on a computer too.
        return logged(() => handle.execute('width'));
      default:
        return Promise.resolve();
    }
  }

  return { fit, pcFit };
}

// ---- Keyboard guard while reading -------------------------------------------------------------
// Reading must not raise the keyboard: the document's editing fields get inputmode "none" (the old
// value is kept in data-m-im and restored exactly). Tool windows (dialogs, menus, list boxes,
// filter pop-ups) keep theirs, since their fields are meant for typing.

const FIELDS = '[contenteditable=""], [contenteditable="true"], textarea, input:not([type]), input[type="text"], input[type="search"]';
const TOOL_WINDOWS = 'dialog, [role="dialog"], [role="menu"], [role="listbox"], .tv-filter-popup';
const NONE_MARK = '\u0000';

const isField = (el) => el?.nodeType === 1 && el.matches(FIELDS);

function guardField(el) {
  if (el.hasAttribute('data-m-im') || el.closest(TOOL_WINDOWS)) return;
  el.setAttribute('data-m-im', el.getAttribute('inputmode') ?? NONE_MARK);
  el.setAttribute('inputmode', 'none');
}

/** Guards (on) or restores (off) the fields of one editor host. */
export function guardKeyboard(host, on) {
  if (!host) return;
  if (on) {
    for (const el of host.querySelectorAll(FIELDS)) guardField(el);
    return;
  }
  for (const el of host.querySelectorAll('[data-m-im]')) {
    const was = el.getAttribute('data-m-im');
    el.removeAttribute('data-m-im');
    if (was === NONE_MARK) el.removeAttribute('inputmode');
    else el.setAttribute('inputmode', was);
  }
}

/** A field that takes the focus later inside a reading host is guarded at that moment. */
export function watchKeyboardGuard(doc, isReadingHost) {
  doc.addEventListener(
    'focusin',
    (e) => {
      const el = e.target;
      if (!isField(el)) return;
      const host = isReadingHost(el);
      if (host) guardField(el);
    },
    true,
  );
}
