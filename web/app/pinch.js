// Two-finger and double-tap zoom through each editor's own zoom control. The page itself never
// scales (toolbars keep their size), and the editor keeps hit testing and export in its own
// coordinates because it is the editor that zooms.

const TAP_MS = 300;
const TAP_MOVE = 12;
const DOUBLE_MS = 320;
const DOUBLE_DIST = 32;
const CLICK_GUARD_MS = 400;
const DOUBLE_FACTOR = 2.5;
const JTD_STEPS = 16;
const JTD_CLOSE = 0.075;

// ---- Zoom controls (pure mappings first) ----------------------------------------------------

/** Slider position for a percentage p, per engine. */
export function sliderPosition(engine, p) {
  switch (engine) {
    case 'writer':
      return p <= 100 ? (p - 10) / 0.9 : 100 + ((p - 100) * 100) / 400;
    case 'spread':
      return p <= 100 ? (p - 10) / 0.9 : 100 + ((p - 100) * 100) / 300;
    case 'hwp':
      return p <= 100 ? (Math.log(p / 10) / Math.log(10)) * 500 : 500 + (Math.log(p / 100) / Math.log(5)) * 500;
    default:
      return p;
  }
}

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

function slide(input, engine, z) {
  if (!input) throw new Error('no zoom slider');
  input.value = String(sliderPosition(engine, z * 100));
  const Ev = input.ownerDocument.defaultView?.Event ?? Event;
  input.dispatchEvent(new Ev('input', { bubbles: true }));
}

const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

const AREAS = Object.freeze({
  writer: ['#canvas', '#editor'],
  spread: ['.tv-scroll', '.tv-scroll'],
  slides: ['#stage-scroll', '#stage'],
  // The PDF editor stacks its pages in one scrolling column: a page is the content that scales.
  pdf: ['.kpdf-pages', '.kpdf-page'],
  hwp: ['#scroll-container', '#scroll-content'],
  jtd: ['#scroller', '#pages'],
  md: ['#work', '#work'],
});
const FRAMED = new Set(['hwp', 'jtd', 'md']);

/** The zoom control of one bound editor. */
function control(engine, b) {
  const q = (sel) => b.root.querySelector(sel);
  switch (engine) {
    case 'writer':
      return {
        range: () => (b.host.classList.contains('m-flow') && b.host.classList.contains('m-read') ? [0.5, 3] : [0.1, 5]),
        read: () => percent(q('#zoom-label')),
        set: async (z) => slide(q('#zoom'), engine, z),
      };
    case 'spread':
      return { range: () => [0.1, 4], read: () => readValue(q('.tv-zoom-value')), set: async (z) => slide(q('.tv-zoom-slider'), engine, z) };
    case 'slides':
      return { range: () => [0.1, 4], read: () => readValue(q('#zoom-value')), set: async (z) => slide(q('#zoom'), engine, z) };
    case 'hwp':
      return { range: () => [0.1, 5], read: () => readValue(q('#sb-zoom-val')), set: async (z) => slide(q('#sb-zoom-range'), engine, z) };
    case 'md':
      return { range: () => [0.5, 2], read: () => readValue(q('.md-zoom-v')), set: async (z) => slide(q('.md-zoom input'), engine, z) };
    case 'jtd':
      return {
        range: () => [0.4, 2],
        read: () => percent(q('#st-zv')),
        async set(z) {
          // The editor zooms in 10 % steps: walk towards z, stopping when close or stuck.
          for (let i = 0; i < JTD_STEPS; i++) {
            const cur = percent(q('#st-zv'));
            if (cur === null || Math.abs(cur - z) <= JTD_CLOSE) return;
            await b.handle.execute(cur < z ? 'zoomIn' : 'zoomOut');
            await frame();
            if (percent(q('#st-zv')) === cur) return;
          }
        },
      };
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
        const el = content(b);
        const before = el?.getBoundingClientRect();
        await b.ctl.set(z);
        await frame();
        const after = el?.getBoundingClientRect();
        if (el && el !== b.scroll && before && before.width > 0 && before.height > 0) {
          const to = anchoredScroll(b.scroll, before, after, x, y);
          b.scroll.scrollTo({ left: to.left, top: to.top, behavior: 'instant' });
        }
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

  b.scroll.addEventListener(
    'pointerdown',
    (e) => {
      if (e.pointerType === 'touch') pointers.set(e.pointerId, e.target);
    },
    true,
  );
  const forget = (e) => pointers.delete(e.pointerId);
  win.addEventListener('pointerup', forget, true);
  win.addEventListener('pointercancel', forget, true);

  b.scroll.addEventListener(
    'click',
    (e) => {
      if (performance.now() < guardUntil) stop(e);
    },
    true,
  );

  b.scroll.addEventListener(
    'touchstart',
    (e) => {
      if (gesture) return;
      if (e.touches.length === 2) {
        tap = null;
        startPinch(e);
        return;
      }
      if (e.touches.length === 1) {
        const t = e.touches[0];
        tap = { id: t.identifier, x: t.clientX, y: t.clientY, at: e.timeStamp };
      } else {
        tap = null;
      }
    },
    { capture: true, passive: false },
  );
  b.scroll.addEventListener(
    'touchmove',
    (e) => {
      const t = tap && [...e.touches].find((x) => x.identifier === tap.id);
      if (t && Math.hypot(t.clientX - tap.x, t.clientY - tap.y) >= TAP_MOVE) tap = null;
    },
    { capture: true, passive: true },
  );
  b.scroll.addEventListener(
    'touchend',
    (e) => {
      if (!tap || e.touches.length > 0) return;
      const t = [...e.changedTouches].find((x) => x.identifier === tap.id);
      // The events' own times: a busy page handles both taps late, yet the finger was quick.
      const now = e.timeStamp;
      const one = tap;
      tap = null;
      if (!t || now - one.at > TAP_MS || Math.hypot(t.clientX - one.x, t.clientY - one.y) >= TAP_MOVE) {
        lastTap = null;
        return;
      }
      const here = { x: t.clientX, y: t.clientY, end: now };
      const prev = lastTap;
      lastTap = here;
      if (!prev || now - prev.end > DOUBLE_MS || Math.hypot(here.x - prev.x, here.y - prev.y) > DOUBLE_DIST) return;
      lastTap = null;
      doubleTap(e, here);
    },
    { capture: true, passive: false },
  );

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

  function startPinch(e) {
    const [t1, t2] = e.touches;
    if (!b.scroll.contains(t1.target) || !b.scroll.contains(t2.target)) return;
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
