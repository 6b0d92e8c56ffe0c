// The private event bus of one editor instance.

export function makeBus(onError = (err) => console.error(err)) {
  const listeners = new Map();
  return {
    emit(type, detail) {
      const set = listeners.get(type);
      if (!set) return;
      // A copy, so that a listener may unsubscribe itself or others while being called.
      for (const fn of [...set]) {
        try {
          fn(detail);
        } catch (err) {
          onError(err);
        }
      }
    },
    on(type, fn) {
      if (typeof fn !== 'function') return () => {};
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type).add(fn);
      return () => listeners.get(type)?.delete(fn);
    },
    off(type, fn) {
      listeners.get(type)?.delete(fn);
    },
    clear() {
      listeners.clear();
    },
  };
}
