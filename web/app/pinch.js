// Two-finger and double-tap zoom through each editor's own zoom control. The page itself never
// scales (toolbars keep their size), and the editor keeps hit testing and export in its own
// coordinates because it is the editor that zooms.

import { LOCKED_PRESS } from '../kit/runtime/locked-press.js';

const TAP_MS = 300;
const TAP_MOVE = 12;
const DOUBLE_MS = 320;
const DOUBLE_DIST = 32;
const CLICK_GUARD_MS = 400;
const DOUBLE_FACTOR = 2.5;

// ---- Zoom controls (pure helpers first) ----------------------------------------------------

/** The target zoom of a two-finger move, clamped to the control's range. */
export function pinchTarget(startZoom, startDist, dist, [min, max]) {
  if (!(startDist > 0) || !(startZoom > 0)) return null;
  return clamp((startZoom * dist) / startDist, min, max);
}

/** Where to scroll so the point (x, y) stays under the fingers after the content resized. */
export function anchoredScroll({ scrollLeft, scrollTop }, before, after, x, y) {
  return {
    left: scrollLeft + after.left + ((x - before.left) * after.width) / before.width - x,
    top: scrollTop + after.top + ((y - before.top) * after.height) / before.height - y,
  };
}

const clamp = (v, min, max) => Math.min(max, Math.max(min, v));
const percent = (el) => {
  const m = el?.textContent?.match(/[\d.]+/);
  const v = m ? Number.parseFloat(m[0]) : Number.NaN;
  return Number.isFinite(v) && v > 0 ? v / 100 : null;
};
const readValue = (el) => {
  const v = Number.parseFloat(el?.value ?? el?.textContent ?? '');
  return Number.isFinite(v) && v > 0 ? v / 100 : percent(el);
};

const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

// Per editor: the scroll area the fingers are on and the content that scales in it. The grid zooms
// in place (its scroll positions stay in unzoomed pixels), so it keeps its own scroll position.
// The Markdown studio's reading view sizes its text, which reflows at the screen width.
const AREAS = Object.freeze({
  writer: ['.kw-scroller', '.kw-canvas'],
  spread: ['.tv-viewport', '.tv-viewport'],
  slides: ['.sl-stage', '.sl-canvas'],
  // The PDF editor stacks its pages in one scrolling column: a page is the content that scales.
  pdf: ['.kpdf-pages', '.kpdf-page'],
  // The studio's content box keeps the area's height while its pages are shorter: a page scales.
  hwp: ['#scroll-container', '.hs-page'],
  md: ['#preview', '#preview'],
});
const FRAMED = new Set(['hwp', 'md']);

/** The zoom control of one bound editor: its range, its current zoom and a way to set one. */
function control(engine, b) {
  const q = (sel) => b.root.querySelector(sel);
  const native = () => b.handle.native;
  switch (engine) {
    case 'writer':
      // The canvas carries the zoom the editor scaled its pages to.
      return {
        range: () => [0.25, 4],
        read: () => Number.parseFloat(q('.kw-canvas')?.dataset.zoom ?? '1') || null,
        set: (z) => b.handle.execute('zoom', { zoom: z }),
      };
    case 'spread':
      return { range: () => [0.25, 4], read: () => native()?.zoom ?? null, set: async (z) => native().setZoom(z) };
    case 'slides':
      return { range: () => [0.25, 4], read: () => native()?.zoom ?? null, set: async (z) => native().setZoom(z) };
    case 'hwp':
      // The studio's percentage box takes exact values (its slider and commands step).
      return {
        range: () => [0.1, 5],
        read: () => readValue(q('#sb-zoom-val')),
        async set(z) {
          const box = q('#sb-zoom-val');
          if (!box) throw new Error('no zoom box');
          box.value = `${Math.round(z * 100)}%`;
          box.dispatchEvent(new (box.ownerDocument.defaultView?.Event ?? Event)('change'));
        },
      };
    case 'md': {
      const studio = () => b.root.ownerDocument.defaultView?.kovaWriterMd ?? null;
      return { range: () => [0.5, 3], read: () => studio()?.previewScale ?? null, set: async (z) => studio()?.setPreviewScale(z) };
    }
    case 'pdf':
      // The editor's own zoom box tells its zoom (a page's CSS width is not its width in points).
      return { range: () => [0.1, 4], read: () => percent(q('.kpdf-zoom')), set: async (z) => b.handle.execute('zoom', { zoom: z }) };
    default:
      return null;
  }
}

// ---- State --------------------------------------------------------------------------------

let tabs = null;
const handZoom = new Map();
const returnZoom = new Map();
const boundRoots = new WeakSet();
const styledDocs = new WeakSet();
let gesture = null;
let guardUntil = 0;

export const hasPinchZoom = (engine) => handZoom.get(engine) === true;

/** Forgets the hand zoom and the double-tap return point (before the view fits the document). */
export function resetPinchZoom(engine) {
  handZoom.delete(engine);
  returnZoom.delete(engine);
}

const PINCH_CSS =
  '[data-suite-pinch],[data-suite-pinch] *{touch-action:pan-x pan-y}' +
  '.note-drawing .note-layer,.note-drawing .note-layer *{touch-action:none}';

function addStyle(doc) {
  if (styledDocs.has(doc) || doc.getElementById('kova-suite-pinch')) return;
  styledDocs.add(doc);
  const style = doc.createElement('style');
  style.id = 'kova-suite-pinch';
  style.textContent = PINCH_CSS;
  (doc.head ?? doc.documentElement).append(style);
}

// ---- Binding ------------------------------------------------------------------------------

function rootOf(engine, host) {
  if (!FRAMED.has(engine)) return host.querySelector('.kova-embed') ?? host;
  const frameEl = host.querySelector('iframe');
  if (frameEl && !frameEl.hasAttribute('data-suite-pinch-frame')) {
    frameEl.setAttribute('data-suite-pinch-frame', '');
    frameEl.addEventListener('load', () => bind(engine));
  }
  try {
    return frameEl?.contentDocument?.body ?? null;
  } catch {
    return null;
  }
}

// A PDF binds only once its pages can be read; a bind asked for while one is reading waits for it
// and, when that one found no document yet (the tab came forward before its file was open), tries
// again itself.
const binding = new WeakMap(); // root → the bind in flight

async function bind(engine, again = true) {
  const host = tabs.hostOf(engine);
  const handle = tabs.handleOf(engine);
  if (!host || !handle || !AREAS[engine]) return;
  const root = rootOf(engine, host);
  if (!root) return;
  const pending = binding.get(root);
  if (pending) {
    await pending;
    if (again) await bind(engine, false);
    return;
  }
  if (boundRoots.has(root)) return;
  const scroll = root.querySelector(AREAS[engine][0]);
  if (!scroll) return;
  boundRoots.add(root);
  const b = { engine, host, handle, root, scroll, pageWidths: [], pdfPreview: true };
  if (engine === 'pdf') {
    const reading = handle.read({ limit: 0 });
    binding.set(root, reading.catch(() => null));
    try {
      const doc = await reading;
      b.pageWidths = (doc?.pages ?? []).map((p) => Number(p?.width) || 0);
    } catch (err) {
      boundRoots.delete(root);
      console.warn('[pinch] page widths', err);
      return;
    } finally {
      binding.delete(root);
    }
    if (!b.pageWidths.some((w) => w > 0)) {
      boundRoots.delete(root);
      return;
    }
  }
  b.ctl = control(engine, b);
  addStyle(root.ownerDocument);
  scroll.setAttribute('data-suite-pinch', '');
  listen(b);
}

const content = (b) => (AREAS[b.engine][1] === AREAS[b.engine][0] ? b.scroll : b.root.querySelector(AREAS[b.engine][1]));
const drawing = (b) => !!b.root.querySelector('.note-drawing .note-layer');

/** The editor can take a zoom: in front, connected, no dialog of its own open. */
function available(b) {
  if (tabs.activeInfo()?.id !== b.engine || !b.root.isConnected || !b.scroll.isConnected) return false;
  for (const el of b.root.querySelectorAll('dialog[open], [aria-modal="true"]')) {
    if (!el.hidden && el.getClientRects().length > 0) return false;
  }
  return true;
}

// ---- Applying zooms -----------------------------------------------------------------------

function applier(b) {
  let want = null;
  let running = null;
  const run = async () => {
    while (want) {
      const { z, x, y } = want;
      want = null;
      try {
        // Content that scales inside its scroll area is kept under the fingers; an area that
        // zooms in place (the grid, Markdown's reading view) keeps its own place at once.
        const el = content(b);
        const before = el && el !== b.scroll ? el.getBoundingClientRect() : null;
        await b.ctl.set(z);
        if (!before || !(before.width > 0 && before.height > 0)) continue;
        // Some editors draw the new zoom a few frames later (the HWP studio lays its pages out
        // again): the content is measured once its size has changed, or after ten frames.
        let after = before;
        for (let i = 0; i < 10; i++) {
          await frame();
          after = el.getBoundingClientRect();
          if (Math.abs(after.width - before.width) > 0.5 || Math.abs(after.height - before.height) > 0.5) break;
        }
        const to = anchoredScroll(b.scroll, before, after, x, y);
        b.scroll.scrollTo({ left: to.left, top: to.top, behavior: 'instant' });
      } catch (err) {
        console.warn('[pinch] zoom', err);
      }
    }
    running = null;
  };
  return {
    /** Keeps only the latest target; one application runs at a time. */
    push(target) {
      want = target;
      running ??= run();
      return running;
    },
    idle: () => running ?? Promise.resolve(),
  };
}

// ---- Gestures -----------------------------------------------------------------------------

const dist = (a, b) => Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
const mid = (a, b) => ({ x: (a.clientX + b.clientX) / 2, y: (a.clientY + b.clientY) / 2 });
const stop = (e) => {
  if (e.cancelable) e.preventDefault();
  e.stopImmediatePropagation();
};

function listen(b) {
  const win = b.root.ownerDocument.defaultView;
  const apply = applier(b);
  const pointers = new Map();
  let tap = null;
  let lastTap = null;
  // A tap is timed in the finger's own time, so that a busy page still sees a quick double tap as
  // one: touch events are stamped when the page handles them. A browser that sends touch pointer
  // events sends each just before its touch event, stamped with the finger's time. WebKitGTK sends
  // none; it turns a tap into a mouse press stamped with the finger's lift, which times it there.
  let fingerDown = null;
  let fingerUp = null;
  // Taps whose presses have not come yet, oldest first: on a busy page a press can come after the
  // next touch has begun.
  const waiting = [];

  b.scroll.addEventListener(
    'pointerdown',
    (e) => {
      if (e.pointerType === 'touch') {
        pointers.set(e.pointerId, e.target);
        fingerDown = e.timeStamp;
        return;
      }
      pressed(e, e.clientX, e.clientY, e.timeStamp);
    },
    true,
  );
  // Reading locks keep the press from the editor and tell of it.
  b.root.ownerDocument.addEventListener(LOCKED_PRESS, (e) => {
    const d = e.detail;
    if (d && (d.target?.isConnected ? b.scroll.contains(d.target) : true)) pressed(e, d.x, d.y, d.timeStamp);
  });
  // The press the toolkit makes of a tap (its click may never come: an editor that redraws under
  // the press takes the pressed element away).
  const pressed = (e, x, y, stamp) => {
    const i = waiting.findIndex((w) => Math.hypot(x - w.x, y - w.y) < TAP_MOVE);
    if (i >= 0) lifted(e, waiting.splice(0, i + 1)[i], stamp);
  };
  const forget = (e) => pointers.delete(e.pointerId);
  win.addEventListener('pointerup', forget, true);
  b.scroll.addEventListener(
    'pointerup',
    (e) => {
      if (e.pointerType === 'touch') fingerUp = e.timeStamp;
    },
    true,
  );
  win.addEventListener('pointercancel', forget, true);

  b.scroll.addEventListener(
    'click',
    (e) => {
      if (performance.now() < guardUntil) stop(e);
    },
    true,
  );

  const onMove = (e) => {
    const t = tap && [...e.touches].find((x) => x.identifier === tap.id);
    if (t && Math.hypot(t.clientX - tap.x, t.clientY - tap.y) >= TAP_MOVE) tap = null;
  };
  const onEnd = (e) => {
    if (!tap || e.touches.length > 0) return;
    const t = [...e.changedTouches].find((x) => x.identifier === tap.id);
    const one = tap;
    tap = null;
    const finger = one.finger != null && fingerUp != null ? fingerUp : null;
    fingerUp = null;
    if (!t || Math.hypot(t.clientX - one.x, t.clientY - one.y) >= TAP_MOVE) {
      lastTap = null;
      return;
    }
    const prev = lastTap;
    if (prev?.prev) prev.prev.prev = null;
    const quick = finger != null ? finger - one.finger <= TAP_MS : e.timeStamp - one.at <= TAP_MS;
    const here = { x: t.clientX, y: t.clientY, end: e.timeStamp, finger, quick, prev };
    const near = prev && Math.hypot(here.x - prev.x, here.y - prev.y) <= DOUBLE_DIST;
    if (finger != null) {
      lastTap = quick ? here : null;
      if (lastTap && near && prev.finger != null && finger - prev.finger <= DOUBLE_MS) zoomAt(e, here);
      return;
    }
    // No pointer events of the finger: the page's own times decide when they are quick enough, and
    // otherwise the presses the toolkit makes of the taps.
    lastTap = here;
    waiting.push(here);
    if (waiting.length > 4) waiting.shift();
    if (quick && near && prev.quick && prev.finger == null && here.end - prev.end <= DOUBLE_MS) zoomAt(e, here);
  };
  // The toolkit's press for a tap, stamped with the finger's lift.
  const lifted = (e, here, stamp) => {
    here.lift = stamp;
    const prev = here.prev;
    if (prev?.lift != null && here.lift - prev.lift <= DOUBLE_MS && Math.hypot(here.x - prev.x, here.y - prev.y) <= DOUBLE_DIST) zoomAt(e, here);
  };
  const zoomAt = (e, here) => {
    lastTap = null;
    waiting.length = 0;
    doubleTap(e, here);
  };
  const onCancel = () => {
    tap = null;
    lastTap = null;
    waiting.length = 0;
  };
  b.scroll.addEventListener(
    'touchstart',
    (e) => {
      const down = fingerDown;
      fingerDown = null;
      if (gesture) return;
      if (e.touches.length === 2) {
        tap = null;
        startPinch(e);
        return;
      }
      if (e.touches.length === 1) {
        const t = e.touches[0];
        tap = { id: t.identifier, x: t.clientX, y: t.clientY, at: e.timeStamp, finger: down };
        fingerUp = null;
        follow(e.target, onMove, onEnd, onCancel);
      } else {
        tap = null;
      }
    },
    { capture: true, passive: false },
  );
  // Both handlers are idempotent: an event seen here and on its first target counts once.
  b.scroll.addEventListener('touchmove', onMove, { capture: true, passive: true });
  b.scroll.addEventListener('touchend', onEnd, { capture: true, passive: false });

  function doubleTap(e, at) {
    if (!b.host.classList.contains('m-read') || !available(b) || drawing(b)) return;
    stop(e);
    guardUntil = performance.now() + CLICK_GUARD_MS;
    const back = returnZoom.get(b.engine);
    let z;
    if (back !== undefined) {
      returnZoom.delete(b.engine);
      handZoom.delete(b.engine);
      z = back;
    } else {
      const now = b.ctl.read();
      if (!(now > 0)) return;
      returnZoom.set(b.engine, now);
      handZoom.set(b.engine, true);
      const [min, max] = b.ctl.range();
      z = clamp(now * DOUBLE_FACTOR, min, max);
    }
    apply.push({ z, x: at.x, y: at.y });
  }

  // A finger is on the area when its element is, or, where the editor redrew under it and took its
  // element away, when its point is.
  const onArea = (t) => {
    if (t.target?.isConnected) return b.scroll.contains(t.target);
    const r = b.scroll.getBoundingClientRect();
    return t.clientX >= r.left && t.clientX <= r.right && t.clientY >= r.top && t.clientY <= r.bottom;
  };

  function startPinch(e) {
    const [t1, t2] = e.touches;
    if (!onArea(t1) || !onArea(t2)) return;
    if (drawing(b) || !available(b)) return;
    const d = dist(t1, t2);
    const z = b.ctl.read();
    if (!(d > 0) || !(z > 0)) return;
    const m = mid(t1, t2);
    gesture = { b, ids: [t1.identifier, t2.identifier], startDist: d, startMid: m, startZoom: z, last: null, queued: false, preview: null };
    handZoom.set(b.engine, true);
    b.root.ownerDocument.dispatchEvent(new CustomEvent('kova-pinch-start', { detail: { engine: b.engine } }));
    // Whatever the first finger began (a selection, a stroke, a drag) is cancelled.
    for (const [id, target] of pointers) {
      try {
        target.releasePointerCapture?.(id);
      } catch {
        // not captured
      }
      const Ev = win.PointerEvent ?? PointerEvent;
      target.dispatchEvent(new Ev('pointercancel', { pointerId: id, pointerType: 'touch', bubbles: true }));
    }
    pointers.clear();
    stop(e);
    for (const t of [t1, t2]) follow(t.target, onTouch, onTouch);
    swallow(win, true);
    if (win !== window) swallow(window, true);
  }

  b.move = (e) => {
    const g = gesture;
    const touches = [...e.touches];
    const a = touches.find((x) => x.identifier === g.ids[0]);
    const c = touches.find((x) => x.identifier === g.ids[1]);
    if (!a || !c) return;
    const z = pinchTarget(g.startZoom, g.startDist, dist(a, c), b.ctl.range());
    if (z === null) return;
    g.last = { z, ...mid(a, c) };
    if (g.queued) return;
    g.queued = true;
    requestAnimationFrame(() => {
      g.queued = false;
      if (gesture !== g || !g.last) return;
      if (b.engine === 'pdf' && b.pdfPreview) preview(g);
      else apply.push({ z: g.last.z, x: g.last.x, y: g.last.y });
    });
  };

  function preview(g) {
    const { z, x, y } = g.last;
    g.previewing = Promise.resolve(g.previewing)
      .then(() =>
        b.handle.execute('zoomPreview', { zoom: z, anchor: { clientX: g.startMid.x, clientY: g.startMid.y, toX: x, toY: y } }),
      )
      .then(() => {
        g.previewed = z;
      })
      .catch(() => {
        // This editor has no preview: ordinary zooming from here on.
        b.pdfPreview = false;
        apply.push({ z, x, y });
      });
  }

  b.end = () => {
    const g = gesture;
    gesture = null;
    guardUntil = performance.now() + CLICK_GUARD_MS;
    swallow(win, false);
    if (win !== window) swallow(window, false);
    if (b.engine === 'pdf' && b.pdfPreview && g.last) {
      if (!g.queued) preview(g);
      Promise.resolve(g.previewing)
        .then(() => apply.idle())
        .then(() => (b.pdfPreview ? b.handle.execute('zoomCommit', { zoom: g.last.z }) : null))
        .catch((err) => console.warn('[pinch] commit', err));
    } else if (g.last) {
      apply.push({ z: g.last.z, x: g.last.x, y: g.last.y });
    }
  };
  win.addEventListener('blur', () => {
    if (gesture?.b === b) b.end();
  });
}

/**
 * The rest of a touch is also heard on the element it started on: an editor that redraws under the
 * finger (the grid re-draws its cells on a tap) takes that element out of the document, and the
 * touch's later events then go to it alone. Adding the same listener again is a no-op.
 */
function follow(target, onMove, onEnd, onCancel = onEnd) {
  if (!target?.addEventListener) return;
  target.addEventListener('touchmove', onMove, { capture: true, passive: false });
  target.addEventListener('touchend', onEnd, { capture: true, passive: false });
  target.addEventListener('touchcancel', onCancel, { capture: true, passive: false });
}

// While a gesture lasts every touch in the window is the gesture's.
const TOUCH_EVENTS = ['touchstart', 'touchmove', 'touchend', 'touchcancel'];
const POINTER_EVENTS = ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'];

function onTouch(e) {
  const g = gesture;
  if (!g) return;
  stop(e);
  if (e.type === 'touchmove') g.b.move(e);
  else if ((e.type === 'touchend' || e.type === 'touchcancel') && e.touches.length === 0) g.b.end();
}
function onPointer(e) {
  if (gesture && e.pointerType === 'touch') stop(e);
}

function swallow(win, on) {
  for (const type of TOUCH_EVENTS) win[on ? 'addEventListener' : 'removeEventListener'](type, onTouch, { capture: true, passive: false });
  for (const type of POINTER_EVENTS) win[on ? 'addEventListener' : 'removeEventListener'](type, onPointer, { capture: true });
}

/** Starts zooming for the tab model's editors; every opened document clears its hand zoom. */
export function startPinch(model) {
  if (tabs) return;
  tabs = model;
  model.onOpen(({ id }) => {
    resetPinchZoom(id);
    bind(id).catch((err) => console.warn('[pinch] bind', err));
  });
  // Editors may build their scroll areas late; coming forward binds them then.
  model.onChange((snap) => {
    if (snap.active) bind(snap.active).catch((err) => console.warn('[pinch] bind', err));
  });
}
