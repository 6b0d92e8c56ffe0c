// The parts of a file's tables and pivot tables after rows or columns moved: a table part's ranges
// (the table, its filter and sort) follow the table's new range, a pivot table's location its new
// output and its cache's source range the pivot's new source. Everything else in the parts stays.
import { parseRange, rangeText } from '../worker/refs.js';
import { escapeXml, parseXml } from './xml.js';

const utf8 = new TextEncoder();
const text8 = new TextDecoder();

/** Rewrites the `ref` attributes of the elements `pick` chooses with `map(old) → new`. */
function editRefs(entries, path, pick, map) {
  if (!entries.has(path)) return;
  const text = text8.decode(entries.get(path));
  const edits = [];
  const walk = (el) => {
    if (el.name && el.attrs.ref !== undefined && pick(el)) {
      const next = map(el.attrs.ref);
      if (next && next !== el.attrs.ref) {
        const open = text.slice(el.start, el.openEnd);
        const at = open.search(/\sref\s*=\s*["']/);
        if (at >= 0) {
          const q = open.indexOf(open.slice(at).match(/["']/)[0], at);
          const close = open.indexOf(open[q], q + 1);
          edits.push([el.start + q + 1, el.start + close, escapeXml(next)]);
        }
      }
    }
    for (const c of el.children ?? []) if (c.name) walk(c);
  };
  walk(parseXml(text).root);
  if (!edits.length) return;
  let out = text;
  for (const [a, b, s] of edits.sort((x, y) => y[0] - x[0])) out = out.slice(0, a) + s + out.slice(b);
  entries.set(path, utf8.encode(out));
}

/** A range inside a table moved as the table moved: its start by the table's start, its end by its end. */
function follow(before, after) {
  const a = parseRange(before);
  const b = parseRange(after);
  return (ref) => {
    const r = parseRange(ref);
    if (!a || !b || !r) return ref;
    return rangeText([r[0] + b[0] - a[0], r[1] + b[1] - a[1], r[2] + b[2] - a[2], r[3] + b[3] - a[3]]);
  };
}

export function tableAndPivotEdits(entries, sheet, before) {
  for (const t of sheet.tables ?? []) {
    const was = (before.tables ?? []).find((x) => x.part === t.part);
    if (t.part && was && was.ref !== t.ref) editRefs(entries, t.part, () => true, follow(was.ref, t.ref));
  }
  for (const p of sheet.pivots ?? []) {
    const was = (before.pivots ?? []).find((x) => x.part === p.part);
    if (!p.part || !was) continue;
    if (was.output !== p.output) editRefs(entries, p.part, (el) => el.local === 'location', () => p.output);
    if (p.source?.part && was.source?.ref !== p.source.ref) editRefs(entries, p.source.part, (el) => el.local === 'worksheetSource', () => p.source.ref);
  }
}
