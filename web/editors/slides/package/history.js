// Undo and redo as snapshots of the package overlay. A step is {label, before, after, from, to};
// the editor may add its own screen state to a step.
export const HISTORY_LIMIT = 80;
export const HISTORY_MAX_BYTES = 64 * 1024 * 1024;

export class History {
  /** doc: {pkg, reload(changed)}; onDrop(count, newStepWent). */
  constructor(doc, { limit = HISTORY_LIMIT, maxBytes = HISTORY_MAX_BYTES, onDrop = null } = {}) {
    this.doc = doc;
    this.limit = limit;
    this.maxBytes = maxBytes;
    this.undoStack = [];
    this.redoStack = [];
    this.token = 0;
    this.serial = 0;
    this.savedToken = 0;
    this.dropped = false;
    this.lastDropped = 0;
    this.onDrop = onDrop;
    this.changed = [];
  }

  capture() {
    return this.doc.pkg.snapshot();
  }

  /** Runs fn as one step; on an exception the package goes back and the document reloads. */
  run(label, fn, extra = {}) {
    const before = this.capture();
    let result;
    try {
      result = fn();
    } catch (err) {
      this.doc.pkg.restore(before);
      this.doc.reload?.(null);
      throw err;
    }
    this.push(label, before, extra);
    return result;
  }

  push(label, before, extra = {}) {
    const step = { ...extra, label, before, after: this.capture(), from: this.token, to: ++this.serial };
    this.token = step.to;
    this.undoStack.push(step);
    this.redoStack = [];
    let count = 0;
    let went = false;
    while (this.undoStack.length > 0 && (this.undoStack.length > this.limit || this.retainedBytes() > this.maxBytes)) {
      const gone = this.undoStack.shift();
      if (gone === step) went = true;
      count++;
    }
    this.dropped = count > 0;
    this.lastDropped = count;
    if (count > 0) this.onDrop?.(count, went);
    return step;
  }

  retainedBytes() {
    const current = new Set(this.doc.pkg.overlay.values());
    const seen = new Set();
    let total = 0;
    for (const step of [...this.undoStack, ...this.redoStack]) {
      for (const snap of [step.before, step.after]) {
        for (const value of snap.values()) {
          if (!value || current.has(value) || seen.has(value)) continue;
          seen.add(value);
          total += value.length;
        }
      }
    }
    return total;
  }

  #apply(snapshot) {
    const now = this.doc.pkg.overlay;
    const names = new Set([...now.keys(), ...snapshot.keys()]);
    this.changed = [...names].filter((n) => now.get(n) !== snapshot.get(n));
    this.doc.pkg.restore(snapshot);
    this.doc.reload?.(this.changed);
  }

  undo() {
    const step = this.undoStack.pop();
    if (!step) return false;
    this.#apply(step.before);
    this.token = step.from;
    this.redoStack.push(step);
    return step;
  }

  redo() {
    const step = this.redoStack.pop();
    if (!step) return false;
    this.#apply(step.after);
    this.token = step.to;
    this.undoStack.push(step);
    return step;
  }

  lastChanged() {
    return [...this.changed];
  }

  markSaved() {
    this.savedToken = this.token;
  }

  dirty() {
    return this.token !== this.savedToken;
  }
}
