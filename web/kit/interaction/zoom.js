// Ctrl+wheel zoom: a touchpad pinch scales continuously, a mouse-wheel notch steps to the next
// multiple of the step.

/** A touchpad pinch arrives as Ctrl+wheel in pixels with small fractional deltas. */
export function isPinch(event) {
  const d = Number(event?.deltaY);
  return !!event?.ctrlKey && event.deltaMode === 0 && Math.abs(d) < 50 && !Number.isInteger(d);
}

export function wheelZoom(event, current, { min = 0.1, max = 5, step = 0.1, pinchRate = 0.01 } = {}) {
  const d = Number(event?.deltaY) || 0;
  let next = current;
  if (isPinch(event)) next = current * Math.exp(-d * pinchRate);
  else if (d !== 0) {
    // The small epsilon keeps 1.2 (11.9999… steps) from counting as below 1.2.
    const k = current / step;
    next = d < 0 ? (Math.floor(k + 1e-6) + 1) * step : (Math.ceil(k - 1e-6) - 1) * step;
  }
  return Math.min(max, Math.max(min, Math.round(next * 1000) / 1000));
}
