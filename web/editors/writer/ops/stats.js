// Counting words and characters, and the size of a snapshot for the undo limits.
import { OBJECT_CHAR, OBJECT_TEXT, isObject, paragraphText } from './model.js';

// Snapshots share unchanged blocks, so figures are remembered per block object.
const blockCounts = new WeakMap();

function countBlock(block) {
  if (!isObject(block)) return { paragraphs: 0, characters: 0, words: 0, tables: 0, images: 0 };
  const hit = blockCounts.get(block);
  if (hit) return hit;
  const c = { paragraphs: 0, characters: 0, words: 0, tables: 0, images: 0 };
  if (block.type === 'paragraph') {
    const text = paragraphText(block).replaceAll(OBJECT_CHAR, OBJECT_TEXT);
    c.paragraphs = 1;
    for (const _ of text) c.characters++;
    c.words = (text.match(/\S+/gu) || []).length;
    for (const r of block.runs || []) if (r?.type === 'image') c.images++;
  } else if (block.type === 'table') {
    c.tables = 1;
    for (const row of block.rows || []) for (const cell of row?.cells || []) for (const b of cell?.blocks || []) {
      const x = countBlock(b);
      for (const k of Object.keys(c)) c[k] += x[k];
    }
  }
  blockCounts.set(block, c);
  return c;
}

/** {words, characters, paragraphs, tables, images} of a document. */
export function stats(model) {
  const total = { words: 0, characters: 0, paragraphs: 0, tables: 0, images: 0 };
  for (const b of Array.isArray(model?.blocks) ? model.blocks : []) {
    const x = countBlock(b);
    for (const k of Object.keys(total)) total[k] += x[k];
  }
  // One character between consecutive paragraphs.
  if (total.paragraphs > 1) total.characters += total.paragraphs - 1;
  return total;
}

export const ASSET_CHARS = 16 * 1024;
const sizes = new WeakMap();

// {chars, big}: JSON length without the large strings, and the large strings themselves.
const NEEDS_ESCAPE = /["\\\u0000-\u001f\ud800-\udfff]/;
const jsonLength = (s) => (NEEDS_ESCAPE.test(s) ? JSON.stringify(s).length : s.length + 2);
const NO_BIG = Object.freeze([]);

function measure(value) {
  if (typeof value === 'string') {
    if (value.length >= ASSET_CHARS) return { chars: 2, big: [value] };
    return { chars: jsonLength(value), big: NO_BIG };
  }
  if (value === null || typeof value !== 'object') {
    const t = JSON.stringify(value);
    return { chars: t === undefined ? 0 : t.length, big: NO_BIG };
  }
  const hit = sizes.get(value);
  if (hit) return hit;
  let chars = 2;
  let big = NO_BIG;
  if (Array.isArray(value)) {
    value.forEach((v, i) => {
      const m = measure(v === undefined ? null : v);
      chars += m.chars + (i ? 1 : 0);
      if (m.big.length) big = big === NO_BIG ? [...m.big] : big.concat(m.big);
    });
  } else {
    let n = 0;
    for (const k in value) {
      if (!Object.hasOwn(value, k)) continue;
      const v = value[k];
      if (v === undefined || typeof v === 'function') continue;
      const m = measure(v);
      chars += jsonLength(k) + 1 + m.chars + (n ? 1 : 0);
      if (m.big.length) big = big === NO_BIG ? [...m.big] : big.concat(m.big);
      n++;
    }
  }
  const out = { chars, big };
  sizes.set(value, out);
  return out;
}

/** {bytes, assets}: the snapshot's JSON text at two bytes a character, large strings apart. */
export function modelSize(model) {
  const m = measure(model);
  const seen = new Set(m.big);
  let assets = 0;
  for (const s of seen) assets += s.length * 2;
  return { bytes: m.chars * 2, assets };
}
