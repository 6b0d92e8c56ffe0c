// Undo history over immutable model snapshots. Sizes are estimates of the JSON text at two bytes
// per character; long strings (image data URLs and the like) are counted once as assets.

export const MAX_PAST = 80;
export const MAX_SNAPSHOT_BYTES = 32 * 1024 * 1024;
export const MAX_ASSET_BYTES = 256 * 1024 * 1024;
export const MERGE_MS = 700;
export const ASSET_CHARS = 16384;

const sizeCache = new WeakMap();

function digits(n) {
  return String(n).length;
}

/** Estimated size of a value; strings of ASSET_CHARS or more go to `assets` and count 4. */
export function estimate(value, assets) {
  if (value === null || value === undefined) return 8;
  switch (typeof value) {
    case 'string':
      if (value.length >= ASSET_CHARS) {
        assets?.add(value);
        return 4;
      }
      return (value.length + 2) * 2;
    case 'number':
      return digits(value) * 2;
    case 'boolean':
      return 10;
    case 'object':
      break;
    default:
      return 8;
  }
  const cached = sizeCache.get(value);
  if (cached) {
    if (assets) for (const a of cached.assets) assets.add(a);
    return cached.size;
  }
  const own = new Set();
  let size = 4;
  if (Array.isArray(value)) {
    for (const item of value) size += 2 + estimate(item, own);
  } else {
    for (const [k, v] of Object.entries(value)) size += (k.length + 4) * 2 + estimate(v, own);
  }
  sizeCache.set(value, { size, assets: own });
  if (assets) for (const a of own) assets.add(a);
  return size;
}

function snapshotInfo(snap) {
  const assets = new Set();
  const size = estimate(snap.model, assets);
  return { size, assets };
}

const copySelection = (sel) => (sel ? JSON.parse(JSON.stringify(sel)) : null);

export class History {
  constructor(model, selection = null, { now = () => Date.now() } = {}) {
    this.now = now;
    this.reset(model, selection);
  }

  reset(model, selection = null) {
    this.past = [];
    this.future = [];
    this.current = { model, selection: copySelection(selection) };
    this.group = null;
    this.groupAt = 0;
    this.changes = 0; // counts every movement; change sets compare it
  }

  get canUndo() {
    return this.past.length > 0;
  }
  get canRedo() {
    return this.future.length > 0;
  }

  /** Returns true when a new snapshot was recorded (or merged), false for a selection-only commit. */
  commit(model, selection = null, group = null) {
    if (model === this.current.model) {
      this.current = { model, selection: copySelection(selection) };
      return false;
    }
    const t = this.now();
    const merge = group !== null && group === this.group && t - this.groupAt < MERGE_MS && this.past.length > 0;
    if (!merge) this.past.push(this.current);
    this.current = { model, selection: copySelection(selection) };
    this.future = [];
    this.group = group;
    this.groupAt = t;
    this.changes++;
    this.trim();
    return true;
  }

  breakGroup() {
    this.group = null;
  }

  undo() {
    if (!this.past.length) return null;
    this.future.push(this.current);
    this.current = this.past.pop();
    this.group = null;
    this.changes++;
    return this.current;
  }

  redo() {
    if (!this.future.length) return null;
    this.past.push(this.current);
    this.current = this.future.pop();
    this.group = null;
    this.changes++;
    return this.current;
  }

  /** Drops the oldest steps beyond the step count, the snapshot budget and the asset budget. */
  trim() {
    while (this.past.length > MAX_PAST) this.past.shift();
    const current = snapshotInfo(this.current);
    for (;;) {
      if (!this.past.length) return;
      let total = current.size;
      const pastAssets = new Set();
      for (const s of this.past) {
        const info = snapshotInfo(s);
        total += info.size;
        for (const a of info.assets) if (!current.assets.has(a)) pastAssets.add(a);
      }
      let assetBytes = 0;
      for (const a of pastAssets) assetBytes += a.length * 2;
      if (total <= MAX_SNAPSHOT_BYTES && assetBytes <= MAX_ASSET_BYTES) return;
      this.past.shift();
    }
  }
}
