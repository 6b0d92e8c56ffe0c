// Bulleted and numbered lists: a list is a numbering definition of the document that paragraphs
// name with `para.numbering` {numId, level}.
import { deepEqual, isObject, normalizeSelection, paragraphIndex, paragraphsInOrder, withBlocksAt } from './model.js';

const BULLETS = ['•', '◦', '▪'];
const NUMBER_FORMATS = ['decimal', 'lowerLetter', 'lowerRoman'];
// i18n-skip-begin: list kinds are keys, not texts
export const LIST_KINDS = Object.freeze(['bullet', 'number']);
// i18n-skip-end

/** The nine levels of a new list: indents step by 36 pt, the label hanging 18 pt. */
export function listLevels(kind) {
  return Array.from({ length: 9 }, (_, level) => ({
    level,
    start: 1,
    format: kind === 'bullet' ? 'bullet' : NUMBER_FORMATS[level % 3],
    text: kind === 'bullet' ? BULLETS[level % 3] : `%${level + 1}.`,
    align: 'left',
    para: { indent: { left: 36 * (level + 1), hanging: 18 } },
    marks: {},
  }));
}

const styleOf = (model, id) => (Array.isArray(model.styles) ? model.styles.find((s) => s?.id === id) : null);

/** The numbering a paragraph shows: its own, else its style's. */
function numberingOf(model, para) {
  if (isObject(para?.numbering)) return para.numbering;
  const style = styleOf(model, para?.style ?? 'Normal');
  const n = (style?.resolved ?? style)?.para?.numbering;
  return isObject(n) ? n : null;
}

/** 'bullet', 'number' or null: the kind of list a paragraph belongs to. */
export function listKind(model, para) {
  const n = numberingOf(model, para);
  if (!n || n.numId === undefined || n.numId === null || String(n.numId) === '0') return null;
  const def = (model.numberings ?? []).find((d) => String(d?.id) === String(n.numId));
  if (!def) return null;
  const level = Math.max(0, Math.min(8, Number(n.level) || 0));
  const lv = (def.levels ?? []).find((l) => l?.level === level);
  if (!lv || lv.format === 'none') return null;
  return lv.format === 'bullet' ? 'bullet' : 'number';
}

/**
 * Turns the selected paragraphs into a list of `kind`, or, when all of them already are one,
 * back into plain paragraphs. A list continues the one of the paragraph just before the
 * selection when that is of the same kind; otherwise a new list (numbers starting at 1) is made.
 */
export function toggleList(model, selection, kind) {
  if (!LIST_KINDS.includes(kind)) throw new TypeError(`unknown list kind ${kind}`);
  const sel = normalizeSelection(model, selection);
  const entries = sel.list.slice(sel.start.index, sel.end.index + 1);
  const off = entries.every((e) => listKind(model, e.block.para) === kind);
  let numberings = Array.isArray(model.numberings) ? model.numberings : [];
  let numbering = null;
  if (!off) {
    const first = entries[0];
    const before = paragraphsInOrder(model)[paragraphIndex(model, first.block.id) - 1];
    const sameContainer = before && before.path.length === first.path.length && before.path.slice(0, -1).every((v, i) => v === first.path[i]);
    if (sameContainer && listKind(model, before.block.para) === kind) {
      const n = numberingOf(model, before.block.para);
      numbering = { numId: String(n.numId), level: Number(n.level) || 0 };
    } else {
      const id = String(numberings.reduce((max, d) => Math.max(max, Number.parseInt(d?.id, 10) || 0), 0) + 1);
      numberings = [...numberings, { id, levels: listLevels(kind) }];
      numbering = { numId: id, level: 0 };
    }
  }
  const updates = [];
  for (const e of entries) {
    const para = { ...(isObject(e.block.para) ? e.block.para : {}) };
    if (numbering) para.numbering = { ...numbering };
    else {
      delete para.numbering;
      // A list that the paragraph's style gives is switched off explicitly.
      if (listKind(model, para)) para.numbering = { numId: '0', level: 0 };
    }
    if (!deepEqual(para, e.block.para ?? {})) updates.push({ path: e.path, block: { ...e.block, para } });
  }
  const next = withBlocksAt(model, updates);
  return { model: numberings === model.numberings || !updates.length ? next : { ...next, numberings } };
}
