// One drag session with the same rules everywhere: a threshold, pointer capture, one update per
// frame, time-based edge auto-scroll, live modifier keys, Escape and focus loss cancel.
import { hint, installStyles } from './feedback.js';

export const THRESHOLD = 3;
const SHIELD = 'kova-drag-shield';
const FRAME_CAP_MS = 64;

/**
 * Auto-scroll speed (px/s, signed) per axis for a pointer near or beyond the edges of `rect`:
 * minSpeed at the inner border of the edge zone, rising with depth, clamped to minSpeed..maxSpeed.
 */
export function edgeVelocity(rect, x, y, { edge = 24, minSpeed = 60, maxSpeed = 2400, ramp = 160 } = {}) {
  const speed = (depth) => Math.min(maxSpeed, Math.max(minSpeed, minSpeed + (depth / (edge + ramp)) * (maxSpeed - minSpeed)));
  const axis = (p, lo, hi) => {
    if (p < lo + edge) return -speed(lo + edge - p);
    if (p > hi - edge) return speed(p - (hi - edge));
    return 0;
  };
  return { vx: axis(x, rect.left, rect.right), vy: axis(y, rect.top, rect.bottom) };
}

/** Runs fn with every cursor layer transparent to hit tests. */
export function underShield(fn, doc = globalThis.document) {
  const layers = [...doc.querySelectorAll(`.${SHIELD}`)];
  const saved = layers.map((l) => l.style.pointerEvents);
  for (const l of layers) l.style.pointerEvents = 'none';
  try {
    return fn();
  } finally {
    layers.forEach((l, i) => (l.style.pointerEvents = saved[i]));
  }
}

export function elementFromPoint(x, y, doc = globalThis.document) {
  return underShield(() => doc.elementFromPoint(x, y), doc);
}

function rectOf(thing, win) {
  if (!thing) return null;
  if (typeof thing === 'function') return thing();
  if (thing === win) return { left: 0, top: 0, right: win.innerWidth, bottom: win.innerHeight };
  if (typeof thing.getBoundingClientRect === 'function') return thing.getBoundingClientRect();
  return thing;
}

function scrollersOf(option) {
  const list = typeof option === 'function' ? option() : option;
  return (Array.isArray(list) ? list : list ? [list] : []).filter(Boolean);
}

const scrollPos = (s, win) => (s === win ? [win.scrollX, win.scrollY] : [s.scrollLeft, s.scrollTop]);

export function startDrag(event, options = {}) {
  const win = event.view ?? globalThis;
  const doc = win.document;
  const target = options.target ?? event.currentTarget ?? event.target;
  const threshold = options.threshold ?? THRESHOLD;
  const pointerId = event.pointerId;
  const state = {
    pointerId,
    startX: event.clientX,
    startY: event.clientY,
    x: event.clientX,
    y: event.clientY,
    dx: 0,
    dy: 0,
    scrollDX: 0,
    scrollDY: 0,
    shift: !!event.shiftKey,
    ctrl: !!(event.ctrlKey || event.metaKey),
    alt: !!event.altKey,
    started: false,
    inside: true,
    outside: false,
    releasedOutside: false,
    event,
    data: options.data,
  };
  const call = (name) => options[name]?.(state);
  let active = true;
  let begun = false;
  let frame = 0;
  let pending = null;
  let lastInside = null;
  let reported = null;
  let shield = null;
  let scrollTimer = 0;
  let lastTick = 0;
  const scroller = scrollersOf(options.scroller)[0] ?? null;
  const scrollStart = scroller ? scrollPos(scroller, win) : [0, 0];

  let captured = false;
  try {
    if (pointerId !== undefined && target?.setPointerCapture) {
      target.setPointerCapture(pointerId);
      captured = target.hasPointerCapture(pointerId);
    }
  } catch {
    captured = false;
  }
  const source = captured ? target : win;

  function measure(x, y) {
    state.x = x;
    state.y = y;
    if (scroller) {
      const [sx, sy] = scrollPos(scroller, win);
      state.scrollDX = sx - scrollStart[0];
      state.scrollDY = sy - scrollStart[1];
    }
    state.dx = x - state.startX + state.scrollDX;
    state.dy = y - state.startY + state.scrollDY;
    const b = rectOf(options.bounds, win);
    state.inside = !b || (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom);
    state.outside = !state.inside;
    if (state.inside) lastInside = { x, y, dx: state.dx, dy: state.dy };
  }
  const snapshot = () => `${state.x},${state.y},${state.dx},${state.dy},${state.shift},${state.ctrl},${state.alt}`;
  function emitMove() {
    reported = snapshot();
    call('onMove');
  }

  const blockSelect = (e) => e.preventDefault();
  function beginWork() {
    if (begun) return;
    begun = true;
    doc.documentElement.classList.add('kova-dragging');
    doc.addEventListener('selectstart', blockSelect, true);
    if (options.cursor) {
      installStyles(doc);
      shield = doc.createElement('div');
      shield.className = SHIELD;
      shield.style.cursor = options.cursor;
      if (!captured) shield.style.pointerEvents = 'none';
      doc.body.appendChild(shield);
    }
    if (options.hint) hint(options.hint, win);
    if (scroller && options.autoScroll !== false) {
      lastTick = win.performance.now();
      scrollTimer = win.requestAnimationFrame(autoScroll);
    }
  }

  function reachThreshold() {
    if (state.started) return true;
    if (Math.hypot(state.x - state.startX, state.y - state.startY) < threshold) return false;
    beginWork();
    state.started = true;
    call('onStart');
    return true;
  }

  function flush() {
    frame = 0;
    if (!active || !pending) return;
    const p = pending;
    pending = null;
    measure(p.x, p.y);
    if (reachThreshold() && snapshot() !== reported) emitMove();
  }

  function autoScroll(now) {
    scrollTimer = 0;
    if (!active) return;
    const elapsed = Math.min(FRAME_CAP_MS, Math.max(0, now - lastTick));
    lastTick = now;
    if (state.started) {
      const auto = typeof options.autoScroll === 'object' ? options.autoScroll : {};
      const rect = rectOf(auto.rect, win) ?? rectOf(scroller, win);
      const { vx, vy } = edgeVelocity(rect, state.x, state.y, auto);
      const sx = (vx * elapsed) / 1000;
      const sy = (vy * elapsed) / 1000;
      if (sx !== 0 || sy !== 0) {
        const before = scrollPos(scroller, win);
        if (scroller === win) win.scrollBy(sx, sy);
        else scroller.scrollBy(sx, sy);
        const after = scrollPos(scroller, win);
        if (after[0] !== before[0] || after[1] !== before[1]) {
          measure(state.x, state.y);
          call('onAutoScroll');
          emitMove();
        }
      }
    }
    scrollTimer = win.requestAnimationFrame(autoScroll);
  }

  function modifiers(e) {
    state.shift = !!e.shiftKey;
    state.ctrl = !!(e.ctrlKey || e.metaKey);
    state.alt = !!e.altKey;
  }

  const onMove = (e) => {
    if (e.pointerId !== pointerId) return;
    if (e.pointerType === 'mouse' && e.buttons === 0 && !captured) {
      finish(e);
      return;
    }
    const list = e.getCoalescedEvents?.() ?? [];
    const last = list.length ? list[list.length - 1] : e;
    modifiers(e);
    pending = { x: last.clientX, y: last.clientY };
    if (!frame) frame = win.requestAnimationFrame(flush);
  };
  const onUp = (e) => {
    if (e.pointerId === pointerId) finish(e);
  };
  const onCancel = (e) => {
    if (e.pointerId === pointerId) cancel();
  };
  const onKey = (e) => {
    if (e.key === 'Escape' && e.type === 'keydown' && options.escapeCancels !== false) {
      e.preventDefault();
      e.stopPropagation();
      cancel();
      return;
    }
    if (!['Shift', 'Control', 'Alt', 'Meta'].includes(e.key)) return;
    // Releasing Alt would otherwise move focus to the window menu.
    if (e.key === 'Alt' && e.type === 'keyup') e.preventDefault();
    modifiers(e);
    if (state.started && snapshot() !== reported) emitMove();
  };
  const onBlur = () => cancel();

  source.addEventListener('pointermove', onMove);
  source.addEventListener('pointerup', onUp);
  source.addEventListener('pointercancel', onCancel);
  if (captured) {
    target.addEventListener('lostpointercapture', onCancel);
    win.addEventListener('pointerup', onUp, true);
  }
  win.addEventListener('keydown', onKey, true);
  win.addEventListener('keyup', onKey, true);
  win.addEventListener('blur', onBlur);
  if (!options.lazyBegin) beginWork();

  function teardown() {
    active = false;
    if (frame) win.cancelAnimationFrame(frame);
    if (scrollTimer) win.cancelAnimationFrame(scrollTimer);
    source.removeEventListener('pointermove', onMove);
    source.removeEventListener('pointerup', onUp);
    source.removeEventListener('pointercancel', onCancel);
    target?.removeEventListener?.('lostpointercapture', onCancel);
    win.removeEventListener('pointerup', onUp, true);
    win.removeEventListener('keydown', onKey, true);
    win.removeEventListener('keyup', onKey, true);
    win.removeEventListener('blur', onBlur);
    if (begun) {
      doc.documentElement.classList.remove('kova-dragging');
      doc.removeEventListener('selectstart', blockSelect, true);
      shield?.remove();
      if (options.hint) hint('', win);
    }
    if (captured) {
      try {
        if (target.hasPointerCapture(pointerId)) target.releasePointerCapture(pointerId);
      } catch {
        // the target left the document
      }
    }
  }

  function finish(e) {
    if (!active) return;
    teardown();
    if (e) {
      modifiers(e);
      state.event = e;
      measure(e.clientX, e.clientY);
    } else if (pending) {
      measure(pending.x, pending.y);
    }
    if (!reachThreshold()) {
      call('onClick');
      return;
    }
    if (state.outside && lastInside) {
      Object.assign(state, lastInside);
      state.releasedOutside = true;
      state.inside = true;
      state.outside = false;
    }
    if (snapshot() !== reported) call('onMove');
    call('onEnd');
  }

  function cancel() {
    if (!active) return;
    teardown();
    call('onCancel');
  }

  return {
    state,
    cancel,
    end: () => finish(null),
    get active() {
      return active;
    },
  };
}
