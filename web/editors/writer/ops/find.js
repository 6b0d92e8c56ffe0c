// Finding and replacing text.
import {
  OBJECT_CHAR, fail, findParagraph, isObject, normalizeRuns, paragraphText, paragraphsInOrder, plainMarks, runLength,
  withBlocksAt,
} from './model.js';
import { cleanText, insertionProps, lineRuns, replaceRuns } from './text.js';
import { trackContext, trackedReplaceRuns } from './revisions.js';
import { syncComments } from './comments.js';

export const MAX_QUERY = 10000;
export const DEFAULT_LIMIT = 5000;

function fold(text) {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return lower;
  // Keep offsets aligned: characters whose lower case changes length stay as they are.
  let s = '';
  for (const c of text) {
    const l = c.toLowerCase();
    s += l.length === c.length ? l : c;
  }
  return s;
}

const WORD = /[\p{L}\p{N}_]/u;

function codePointBefore(text, i) {
  if (i <= 0) return '';
  const lo = text.charCodeAt(i - 1);
  if (lo >= 0xdc00 && lo <= 0xdfff && i >= 2) return String.fromCodePoint(text.codePointAt(i - 2));
  return text[i - 1];
}

function codePointAt(text, i) {
  if (i >= text.length) return '';
  return String.fromCodePoint(text.codePointAt(i));
}

const splitsPair = (text, i) => i > 0 && i < text.length && /[\uD800-\uDBFF]/.test(text[i - 1]) && /[\uDC00-\uDFFF]/.test(text[i]);

/** Offsets of literal matches in one text. */
export function matchText(text, query, caseSensitive, wholeWord, limit = Infinity) {
  const out = [];
  if (!query || query.length > MAX_QUERY) return out;
  const hay = caseSensitive ? text : fold(text);
  const needle = caseSensitive ? query : fold(query);
  let at = 0;
  while (out.length < limit) {
    const i = hay.indexOf(needle, at);
    if (i < 0) break;
    const j = i + needle.length;
    const ok = !text.slice(i, j).includes(OBJECT_CHAR) && !splitsPair(text, i) && !splitsPair(text, j) &&
      (!wholeWord || (!WORD.test(codePointBefore(text, i)) && !WORD.test(codePointAt(text, j))));
    if (ok) {
      out.push([i, j]);
      at = j;
    } else at = i + 1;
  }
  return out;
}

const excerpt = (text, from, to) => text.slice(Math.max(0, from - 24), Math.min(text.length, to + 40));

function boxParagraphs(run) {
  return Array.isArray(run.blocks) ? run.blocks.filter((b) => isObject(b) && b.type === 'paragraph') : null;
}

/**
 * Hits of a literal query in reading order: {id, from, to, excerpt}; text inside a text box gives a
 * hit over the box's position with `textBox` {runIndex, from, to, editable} (and `block`, the
 * index of the box's paragraph, when the box holds paragraphs).
 */
export function searchDocument(model, query, caseSensitive = false, limit = DEFAULT_LIMIT, wholeWord = false) {
  const q = typeof query === 'string' ? query : '';
  if (q.length < 1 || q.length > MAX_QUERY) return [];
  const max = Number.isFinite(limit) && limit >= 0 ? limit : limit === Infinity ? Infinity : DEFAULT_LIMIT;
  const hits = [];
  for (const { block } of paragraphsInOrder(model)) {
    if (hits.length >= max) break;
    const text = paragraphText(block);
    const here = matchText(text, q, caseSensitive, wholeWord, max - hits.length).map(([from, to]) => ({ id: block.id, from, to, excerpt: excerpt(text, from, to) }));
    let pos = 0;
    (block.runs || []).forEach((r, runIndex) => {
      const len = runLength(r);
      if (r.type === 'shape' || r.type === 'textBox' || r.type === 'textbox') {
        const paras = boxParagraphs(r);
        const editable = !!paras && r.locked !== true;
        const texts = paras ? paras.map(paragraphText) : typeof r.text === 'string' ? [r.text] : [];
        texts.forEach((t, bi) => {
          for (const [from, to] of matchText(t, q, caseSensitive, wholeWord)) {
            const textBox = { runIndex, from, to, editable };
            if (paras) textBox.block = bi;
            here.push({ id: block.id, from: pos, to: pos + len, excerpt: excerpt(t, from, to), textBox });
          }
        });
      }
      pos += len;
    });
    here.sort((a, b) => a.from - b.from);
    hits.push(...here.slice(0, max - hits.length));
  }
  return hits;
}

function replacementRuns(replacement, props) {
  const lines = cleanText(replacement).split('\n');
  const runs = [];
  lines.forEach((line, k) => {
    if (k) runs.push({ type: 'break', kind: 'line', marks: plainMarks(props.marks) });
    runs.push(...lineRuns(line, props));
  });
  return runs;
}

/**
 * Replaces every match, from the last backwards; each replacement continues the run properties
 * of the first character it replaces. Returns {model, count}.
 */
export function replaceAll(model, query, replacement, caseSensitive = false, wholeWord = false) {
  const hits = searchDocument(model, query, caseSensitive, Infinity, wholeWord);
  if (!hits.length) return { model, count: 0 };
  const rep = cleanText(replacement ?? '');
  const tracked = !!model.trackChanges;
  const ctx = tracked ? trackContext(model) : null;
  const byId = new Map();
  for (const h of hits) {
    if (!byId.has(h.id)) byId.set(h.id, []);
    byId.get(h.id).push(h);
  }
  const updates = [];
  let count = 0;
  for (const entry of paragraphsInOrder(model)) {
    const list = byId.get(entry.block.id);
    if (!list) continue;
    let runs = entry.block.runs;
    for (const h of list.slice().reverse()) {
      if (h.textBox) {
        const next = replaceInBox(runs, h, rep, tracked);
        if (next) {
          runs = next;
          count++;
        }
        continue;
      }
      const props = insertionProps({ ...entry.block, runs }, h.from, h.to);
      const ins = replacementRuns(rep, props);
      if (tracked) runs = trackedReplaceRuns(runs, h.from, h.to, ins, ctx).runs;
      else runs = replaceRuns(runs, h.from, h.to, ins);
      count++;
    }
    if (runs !== entry.block.runs) updates.push({ path: entry.path, block: { ...entry.block, runs } });
  }
  return { model: syncComments(withBlocksAt(model, updates)), count };
}

// A text-box hit is replaced only inside one paragraph of the box, over plain text, with plain
// text, and without change tracking.
function replaceInBox(runs, hit, rep, tracked) {
  const tb = hit.textBox;
  if (tracked || !tb.editable || tb.block === undefined || /[\n\t]/.test(rep)) return null;
  const box = runs[tb.runIndex];
  const paras = boxParagraphs(box);
  const para = paras?.[tb.block];
  if (!para) return null;
  const text = paragraphText(para);
  if (/[\n\t\uFFFC]/.test(text.slice(tb.from, tb.to))) return null;
  const props = insertionProps(para, tb.from, tb.to);
  const newPara = { ...para, runs: replaceRuns(para.runs || [], tb.from, tb.to, lineRuns(rep, props)) };
  const blocks = box.blocks.map((b) => (b === para ? newPara : b));
  const out = runs.slice();
  out[tb.runIndex] = { ...box, blocks };
  return normalizeRuns(out);
}

/**
 * Automation: replaces from..to of the text of one text box (its paragraphs joined by line feeds;
 * the whole text without from and to) when that range is still `expectedText`. The range must lie
 * in one paragraph of the box and cover no tab, line break or field result, the replacement must
 * be plain text on one line, and change tracking must be off. The box's shape and position stay.
 * Returns {model, changed, text (the box's new text)}.
 */
export function replaceTextBoxText(model, paragraphId, runIndex, expectedText, replacement, from, to) {
  if (model.trackChanges) fail('BOX_TRACKED');
  const entry = findParagraph(model, paragraphId);
  if (!entry) fail('NO_PARAGRAPH');
  const box = (entry.block.runs || [])[runIndex];
  const paras = box && ['shape', 'textBox', 'textbox'].includes(box.type) ? boxParagraphs(box) : null;
  if (!paras || !paras.length || box.locked === true) fail('NO_TEXT_BOX');
  const texts = paras.map(paragraphText);
  const whole = texts.join('\n');
  const a = from ?? 0;
  const b = to ?? whole.length;
  if (!Number.isInteger(a) || !Number.isInteger(b) || a < 0 || b < a || b > whole.length) fail('TEXT_CHANGED');
  if (whole.slice(a, b) !== expectedText) fail('TEXT_CHANGED');
  if (typeof replacement !== 'string' || /[\n\r\t\u0000]/.test(replacement)) fail('BOX_PLAIN_TEXT');
  // The paragraph of the box that holds the range.
  let start = 0;
  let k = 0;
  while (k < texts.length - 1 && a > start + texts[k].length) start += texts[k++].length + 1;
  const local = [a - start, b - start];
  if (local[1] > texts[k].length || /[\t\n\uFFFC]/.test(texts[k].slice(local[0], local[1]))) fail('BOX_PLAIN_TEXT');
  if (expectedText === replacement) return { model, changed: false, text: whole };
  const para = paras[k];
  const props = insertionProps(para, local[0], local[1]);
  const newPara = { ...para, runs: normalizeRuns(replaceRuns(para.runs || [], local[0], local[1], lineRuns(cleanText(replacement), props))) };
  const runs = entry.block.runs.slice();
  runs[runIndex] = { ...box, blocks: box.blocks.map((blk) => (blk === para ? newPara : blk)) };
  const next = withBlocksAt(model, [{ path: entry.path, block: { ...entry.block, runs } }]);
  return { model: next, changed: true, text: texts.map((t, i) => (i === k ? paragraphText(newPara) : t)).join('\n') };
}
