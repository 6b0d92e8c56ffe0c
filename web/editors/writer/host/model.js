// Small pure helpers over the document model: walking paragraphs, text offsets and replacing one
// block without touching the others (models are never modified in place).

export const SIGNATURE_KEYS = [
  'blocks', 'page', 'headerFooter', 'comments', 'styles', 'numberings', 'trackChanges', 'sections',
  'defaultTab', 'footnotes', 'managedObjects',
];

export const signatureOf = (model) => SIGNATURE_KEYS.map((k) => model?.[k]);

/** Structural equality with an identity shortcut (unchanged members are the same objects). */
export function sameValue(a, b, depth = 0) {
  if (a === b) return true;
  if (depth > 200 || typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameValue(a[i], b[i], depth + 1)) return false;
    return true;
  }
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) if (!Object.hasOwn(b, k) || !sameValue(a[k], b[k], depth + 1)) return false;
  return true;
}

export const sameSignature = (a, b) => !!a && !!b && a.every((v, i) => sameValue(v, b[i]));

/** Length of one run in the paragraph's offset space: text runs their text, others one unit. */
export const runLength = (run) => (run?.type === 'text' ? String(run.text ?? '').length : 1);

export function paragraphText(block, objects = '\uFFFC') {
  let s = '';
  for (const r of block?.runs ?? []) {
    if (r.type === 'text') s += String(r.text ?? '');
    else if (r.type === 'tab') s += '\t';
    else if (r.type === 'break') s += '\n';
    else s += objects;
  }
  return s;
}

/**
 * Every paragraph with its place: {block, path, inTable, bodyIndex, rowIndex, cellIndex,
 * cellParagraphIndex, table}. path: array of indices into blocks/rows/cells/blocks.
 */
export function* paragraphs(model) {
  function* walk(blocks, path, ctx) {
    let cellPara = 0;
    for (let i = 0; i < blocks.length; i++) {
      const b = blocks[i];
      const here = [...path, i];
      if (b?.type === 'paragraph') {
        yield { block: b, path: here, ...ctx, ...(ctx.inTable ? { cellParagraphIndex: cellPara++ } : { bodyIndex: i }) };
      } else if (b?.type === 'table') {
        const rows = b.rows ?? [];
        for (let r = 0; r < rows.length; r++) {
          const cells = rows[r].cells ?? [];
          for (let c = 0; c < cells.length; c++) {
            yield* walk(cells[c].blocks ?? [], [...here, r, c], {
              inTable: true,
              table: ctx.table ?? b,
              bodyIndex: ctx.inTable ? ctx.bodyIndex : i,
              rowIndex: r,
              cellIndex: c,
            });
          }
        }
      }
    }
  }
  yield* walk(model?.blocks ?? [], [], { inTable: false });
}

export function findParagraph(model, id) {
  for (const p of paragraphs(model)) if (p.block.id === id) return p;
  return null;
}

/** A new model in which the block at `path` is `next` (or removed when next is undefined). */
export function replaceAt(model, path, next) {
  function into(blocks, at) {
    const i = path[at];
    const copy = blocks.slice();
    if (at === path.length - 1) {
      if (next === undefined) copy.splice(i, 1);
      else if (Array.isArray(next)) copy.splice(i, 1, ...next);
      else copy[i] = next;
      return copy;
    }
    const table = blocks[i];
    const r = path[at + 1];
    const c = path[at + 2];
    const rows = table.rows.slice();
    const cells = rows[r].cells.slice();
    cells[c] = { ...cells[c], blocks: into(cells[c].blocks, at + 3) };
    rows[r] = { ...rows[r], cells };
    copy[i] = { ...table, rows };
    return copy;
  }
  return { ...model, blocks: into(model.blocks, 0) };
}

/**
 * Replaces [from, to) of a paragraph's text with `text`, keeping the run structure: the change
 * goes into the text runs it touches; new text takes the marks of the run it lands in. Refuses a
 * range that covers anything but text. Returns the new paragraph.
 */
export function replaceParagraphText(block, from, to, text) {
  const runs = block.runs ?? [];
  const spans = [];
  let pos = 0;
  for (const r of runs) {
    const len = runLength(r);
    spans.push({ r, start: pos, end: pos + len });
    pos += len;
  }
  for (const s of spans) {
    if (s.r.type !== 'text' && s.start < to && s.end > from) {
      throw Object.assign(new Error('바꿀 범위에 텍스트 외의 개체가 있습니다. 텍스트만 있는 범위를 고르세요.'), { code: -32602 });
    }
  }
  // The run that receives the new text: the one the range starts in, else the one it follows.
  let anchor = spans.find((s) => s.r.type === 'text' && s.start < from && from <= s.end)
    ?? spans.find((s) => s.r.type === 'text' && s.start === from && s.end > s.start)
    ?? spans.find((s) => s.r.type === 'text' && s.start === from);
  const out = [];
  let placed = false;
  for (const s of spans) {
    if (s.r.type !== 'text') {
      if (!placed && !anchor && text && s.start >= from) {
        out.push({ type: 'text', text, marks: {} });
        placed = true;
      }
      out.push(s.r);
      continue;
    }
    const t = String(s.r.text ?? '');
    const a = Math.min(Math.max(0, from - s.start), t.length);
    const b = Math.min(Math.max(0, to - s.start), t.length);
    if (s === anchor) {
      out.push({ ...s.r, text: t.slice(0, a) + text + t.slice(b) });
      placed = true;
    } else if (b > a) {
      const rest = t.slice(0, a) + t.slice(b);
      if (rest) out.push({ ...s.r, text: rest });
    } else out.push(s.r);
  }
  if (!placed && text) out.push({ type: 'text', text, marks: {} });
  return { ...block, runs: out };
}

export function newId(model, prefix = 'n') {
  const used = new Set();
  for (const p of paragraphs(model)) used.add(p.block.id);
  for (const b of model.blocks ?? []) used.add(b.id);
  let n = used.size + 1;
  while (used.has(`${prefix}${n}`)) n++;
  return `${prefix}${n}`;
}
