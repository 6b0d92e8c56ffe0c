// Timers, observers and workers of one instance, remembered so that disposal can stop them and
// so that late callbacks never run against a removed editor.

export function makeTracked(win, isDisposed) {
  const timeouts = new Set();
  const intervals = new Set();
  const frames = new Set();
  const observers = new Set();
  const workers = new Set();

  function setTimeout(fn, ms, ...args) {
    // Code text is never run: it would be evaluated outside the instance.
    if (typeof fn !== 'function') return 0;
    const id = win.setTimeout(() => {
      timeouts.delete(id);
      if (!isDisposed()) fn(...args);
    }, ms);
    timeouts.add(id);
    return id;
  }
  function clearTimeout(id) {
    timeouts.delete(id);
    win.clearTimeout(id);
  }
  function setInterval(fn, ms, ...args) {
    if (typeof fn !== 'function') return 0;
    const id = win.setInterval(() => {
      if (!isDisposed()) fn(...args);
    }, ms);
    intervals.add(id);
    return id;
  }
  function clearInterval(id) {
    intervals.delete(id);
    win.clearInterval(id);
  }
  function requestAnimationFrame(fn) {
    const id = win.requestAnimationFrame((t) => {
      frames.delete(id);
      if (!isDisposed()) fn(t);
    });
    frames.add(id);
    return id;
  }
  function cancelAnimationFrame(id) {
    frames.delete(id);
    win.cancelAnimationFrame(id);
  }

  const record = (Base) =>
    Base &&
    class extends Base {
      constructor(...args) {
        super(...args);
        observers.add(this);
      }
    };
  const MutationObserver = record(win.MutationObserver);
  const ResizeObserver = record(win.ResizeObserver);
  const IntersectionObserver = record(win.IntersectionObserver);
  const Worker =
    win.Worker &&
    class extends win.Worker {
      constructor(...args) {
        super(...args);
        workers.add(this);
      }
      terminate() {
        workers.delete(this);
        super.terminate();
      }
    };

  function stopAll() {
    for (const id of timeouts) win.clearTimeout(id);
    for (const id of intervals) win.clearInterval(id);
    for (const id of frames) win.cancelAnimationFrame(id);
    for (const o of observers) {
      try {
        o.disconnect();
      } catch {
        // already gone
      }
    }
    for (const w of workers) {
      try {
        w.terminate();
      } catch {
        // already gone
      }
    }
    timeouts.clear();
    intervals.clear();
    frames.clear();
    observers.clear();
    workers.clear();
  }

  return {
    globals: {
      setTimeout, clearTimeout, setInterval, clearInterval, requestAnimationFrame, cancelAnimationFrame,
      MutationObserver, ResizeObserver, IntersectionObserver, Worker,
    },
    stopAll,
  };
}
