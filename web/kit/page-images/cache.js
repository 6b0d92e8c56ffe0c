// The PNG cache (keyed by the exact SVG text and the font token, so a font that arrives later
// never reuses a picture drawn without it) and the per-document font tokens.

export const CACHE_BUDGET = 32 * 1024 * 1024;

export function makePngCache(budget = CACHE_BUDGET) {
  const entries = new Map(); // key → {blob, cost}
  let used = 0;
  return {
    get(key) {
      const e = entries.get(key);
      if (!e) return null;
      entries.delete(key);
      entries.set(key, e);
      return e.blob;
    },
    set(key, blob) {
      const cost = blob.size + 2 * key.length;
      if (entries.has(key)) {
        used -= entries.get(key).cost;
        entries.delete(key);
      }
      if (cost > budget) return;
      for (const [k, e] of entries) {
        if (used + cost <= budget) break;
        entries.delete(k);
        used -= e.cost;
      }
      entries.set(key, { blob, cost });
      used += cost;
    },
    clear() {
      entries.clear();
      used = 0;
    },
    get size() {
      return entries.size;
    },
    get used() {
      return used;
    },
  };
}

let serials = 0;
const documents = new WeakMap();

/** Registers a document once; its token rises with every finished font load. */
export function registerFonts(doc) {
  let entry = documents.get(doc);
  if (!entry) {
    entry = { serial: ++serials, epoch: 0 };
    documents.set(doc, entry);
    doc.fonts?.addEventListener?.('loadingdone', () => {
      entry.epoch++;
    });
  }
  return entry;
}

export function fontToken(doc) {
  const e = registerFonts(doc);
  return `${e.serial}:${e.epoch}`;
}
