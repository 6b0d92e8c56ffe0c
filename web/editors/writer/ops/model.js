// Shared pieces of the editing operations: errors, identifiers, defaults, the walk over the
// paragraphs of a model, logical text, run cutting and normalisation, and copy-on-write updates.
import { validateModel } from '../../../../engines/writer/js/model-check.js';

export class WriterOpError extends Error {
  constructor(message, code) {
    super(message);
    this.name = 'WriterOpError';
    this.code = code;
  }
}

// User-facing texts of refused operations, by code.
export const ERR = Object.freeze({
  NO_PARAGRAPH: '편집 가능한 단락이 없습니다.',
  CROSS_CELL: '여러 표 셀에 걸친 텍스트 삭제는 지원하지 않습니다. 셀별로 편집해 주세요.',
  OBJECT_IN_RANGE: '선택 영역에 보존 객체 또는 표가 있습니다. 텍스트 단락만 선택해 주세요.',
  SECTION_JOIN_RANGE: '구역 경계를 가로지르는 단락 병합은 잠겨 있습니다. 구역 안에서 편집해 주세요.',
  TEXT_TOO_LONG: '한 번에 붙여 넣는 텍스트는 100만 자까지 지원합니다.',
  SECTION_MULTILINE: '구역 경계의 여러 단락 붙여넣기는 잠겨 있습니다.',
  SECTION_SPLIT: '구역 경계 단락 분리는 아직 지원하지 않습니다. 인접 단락에 입력해 주세요.',
  TRACKED_SPLIT: '변경 내용 추적 중에는 단락 구조를 바꿀 수 없습니다. 줄 바꿈은 Shift+Enter를 누르거나 추적을 끄세요.',
  SECTION_JOIN: '구역 경계 단락 병합은 잠겨 있습니다.',
  TRACKED_JOIN: '추적 중 단락 병합은 잠겨 있습니다.',
  FORMAT_PENDING: '삽입·삭제 변경을 적용 또는 거부한 뒤 해당 글자의 서식을 추적하세요.',
  TEXT_ONLY: '텍스트만 있는 문단을 선택해 주세요.',
  TEXT_CHANGED: '선택한 글자의 원문이 바뀌었습니다. 다시 읽고 편집해 주세요.',
  BAD_MARKS: '글자 서식 값이 유효하지 않습니다.',
  NO_STYLE: '이 문서에 없는 스타일입니다.',
  BAD_LINK: 'http, https, mailto 또는 #책갈피 링크만 사용할 수 있습니다.',
  TABLE_SIZE: '표는 1–50행, 1–20열로 만들 수 있습니다.',
  TABLE_VMERGE: '세로 병합된 표의 구조 변경은 원본 보호를 위해 잠겨 있습니다. 셀 텍스트는 편집할 수 있습니다.',
  ROW_LIMIT: '행을 추가할 수 없습니다.',
  LAST_ROW: '마지막 행은 삭제할 수 없습니다. 표 삭제를 사용해 주세요.',
  COLUMN_HMERGE: '열 추가·삭제 전 가로 병합 셀을 먼저 분할해 주세요.',
  COLUMN_LIMIT: '열을 추가할 수 없습니다.',
  LAST_COLUMN: '마지막 열은 삭제할 수 없습니다. 표 삭제를 사용해 주세요.',
  NO_RIGHT_CELL: '오른쪽에 병합할 셀이 없습니다.',
  SPLIT_NOT_MERGED: '가로로 병합된 셀만 분할할 수 있습니다.',
  TABLE_CHANGED: '표의 이전 상태가 바뀌었습니다. writer.readTable로 다시 읽어 주세요.',
  BAD_TABLE_FORMAT: '표 서식 값이 유효하지 않습니다.',
  HEADER_ROWS: '머리글 행은 첫 행부터 연속되어야 합니다.',
  NO_TABLE: '표를 찾을 수 없습니다.',
  NO_CELL: '표의 행 또는 셀을 찾을 수 없습니다.',
  EMPTY_COMMENT: '메모 내용을 입력해 주세요.',
  NO_COMMENT: '메모를 찾을 수 없습니다.',
  REPLY_OUTSIDE: '본문 밖에 달린 메모에는 답글을 달 수 없습니다.',
  TRACKED_MULTI: '추적 중 여러 단락을 병합하는 삭제는 잠겨 있습니다. 단락별로 수정하세요.',
  TRACKED_OBJECT_INSERT: '변경 내용 추적은 텍스트에 적용됩니다. 객체 삽입 전 추적을 끄세요.',
  TRACKED_IN_DELETED: '삭제 표시 안은 편집할 수 없습니다. 변경을 적용/거부하세요.',
  TRACKED_OBJECT_DELETE: '객체를 포함한 삭제는 추적하지 않습니다.',
  TRACKED_OTHER_AUTHOR: '다른 작성자의 삽입을 먼저 적용/거부하세요.',
  CHANGE_ID_RANGE: '변경 ID 범위를 초과했습니다.',
  NO_TEXT_BOX: '편집할 수 있는 글상자가 아닙니다.', // i18n-skip: an automation answer
  BOX_TRACKED: '변경 내용 추적 중에는 글상자 글자를 바꿀 수 없습니다.', // i18n-skip: an automation answer
  BOX_PLAIN_TEXT: '글상자에서는 한 단락 안의 글자만 탭·줄 바꿈·필드 없이 바꿀 수 있습니다.', // i18n-skip: an automation answer
});

export function fail(code) {
  throw new WriterOpError(ERR[code] || code, code);
}

// Run marks and paragraph properties in the engine's form (colours as hex digits without "#").
export const DEFAULT_MARKS = Object.freeze({ font: 'Malgun Gothic', size: 11, color: '17283B' });
export const DEFAULT_PARA = Object.freeze({
  style: 'Normal',
  spacing: Object.freeze({ line: 1.3, lineRule: 'auto', after: 6 }),
});
export const DEFAULT_AUTHOR = '작성자';
export const OBJECT_TEXT = '[객체]';
export const OBJECT_CHAR = '\uFFFC';

// ---- identifiers ------------------------------------------------------------------------------

function randomSession() {
  const digits = '0123456789abcdefghijklmnopqrstuvwxyz';
  const bytes = new Uint8Array(6);
  if (globalThis.crypto?.getRandomValues) globalThis.crypto.getRandomValues(bytes);
  else for (let i = 0; i < 6; i++) bytes[i] = Math.floor(Math.random() * 256);
  let s = '';
  for (const b of bytes) s += digits[b % 36];
  return s;
}

let session = randomSession();
let serial = 0;

/** A new identifier "<prefix>-<session>-<serial>" (prefix "p", "table", "row" or "cell"). */
export function newId(prefix) {
  serial += 1;
  return `${prefix}-${session}-${serial}`;
}

/** Fixes the session part (tests; a page never needs it). */
export function setIdSession(value, nextSerial = 0) {
  session = String(value);
  serial = nextSerial;
}

// ---- small helpers ----------------------------------------------------------------------------

export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function deepEqual(a, b) {
  if (a === b) return true;
  if (typeof a !== typeof b || a === null || b === null || typeof a !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!deepEqual(a[i], b[i])) return false;
    return true;
  }
  const ka = Object.keys(a).filter((k) => a[k] !== undefined);
  const kb = Object.keys(b).filter((k) => b[k] !== undefined);
  if (ka.length !== kb.length) return false;
  for (const k of ka) if (!deepEqual(a[k], b[k])) return false;
  return true;
}

export const clone = (v) => (v === undefined ? undefined : structuredClone(v));

export function without(obj, keys) {
  const out = { ...obj };
  for (const k of keys) delete out[k];
  return out;
}

// Marks without the hyperlink (the model keeps a run's link inside its marks).
export function plainMarks(marks) {
  if (!isObject(marks)) return {};
  if (!('link' in marks)) return marks;
  return without(marks, ['link']);
}

// ---- runs -------------------------------------------------------------------------------------

export const isText = (r) => r?.type === 'text';

/** Offsets a run occupies. */
export function runLength(run) {
  if (!run) return 0;
  if (run.type === 'text') return typeof run.text === 'string' ? run.text.length : 0;
  if (run.type === 'anchor') return 0;
  if (run.type === 'opaque' && !run.label) return 0;
  return 1;
}

/** The logical text of one run. */
export function runText(run) {
  if (run.type === 'text') return typeof run.text === 'string' ? run.text : '';
  const n = runLength(run);
  if (!n) return '';
  if (run.type === 'break') return '\n';
  if (run.type === 'tab') return '\t';
  return OBJECT_CHAR;
}

const runsOf = (p) => (Array.isArray(p?.runs) ? p.runs : []);

/** The logical text of a paragraph. */
export function paragraphText(paragraph) {
  let s = '';
  for (const r of runsOf(paragraph)) s += runText(r);
  return s;
}

export const isDeleted = (r) => r?.change?.kind === 'del';
export const isInserted = (r) => r?.change?.kind === 'ins';
export const endsSection = (p) => p?.section !== undefined && p?.section !== null;

function anchorSide(run) {
  // Start markers at a cut go with the text after them, every other zero-length run stays before.
  if (run.type !== 'anchor') return 'before';
  if (run.anchorKind === 'start' || run.kind === 'commentRangeStart' || run.kind === 'bookmarkStart') return 'after';
  return 'before';
}

/**
 * Cuts runs at one offset: [before, after]. A text run cut in two keeps its members in both
 * halves (source identity included), so normalisation can join them again.
 */
export function cutRuns(runs, offset, zeroSide) {
  const before = [];
  const after = [];
  let pos = 0;
  for (const r of runs) {
    const len = runLength(r);
    if (len === 0) {
      if (pos < offset) before.push(r);
      else if (pos > offset) after.push(r);
      else ((zeroSide || anchorSide)(r) === 'after' ? after : before).push(r);
      continue;
    }
    if (pos + len <= offset) before.push(r);
    else if (pos >= offset) after.push(r);
    else {
      const k = offset - pos;
      before.push({ ...r, text: r.text.slice(0, k) });
      after.push({ ...r, text: r.text.slice(k) });
    }
    pos += len;
  }
  return [before, after];
}

/** Splits runs into [before, inside, after] for the range from..to. */
export function sliceRuns(runs, from, to) {
  // Zero-length runs exactly at the edges of a non-empty range belong to the range when they sit
  // inside it (start markers at its start, end markers at its end are kept by callers anyway).
  const [before, rest] = cutRuns(runs, from);
  const [inside, after] = cutRuns(rest, to - from);
  return [before, inside, after];
}

export const sumLength = (runs) => runs.reduce((n, r) => n + runLength(r), 0);

const MERGE_KEYS = ['sid', 'marks', 'change', 'formatChange'];

function canMerge(a, b) {
  if (!isText(a) || !isText(b)) return false;
  for (const k of MERGE_KEYS) if (!deepEqual(a[k], b[k])) return false;
  if (a.tn !== undefined && b.tn !== undefined && a.tn !== b.tn) return false;
  // Any other member (unknown to the editor) must match too, so nothing the engine gave is lost.
  const rest = (r) => Object.keys(r).filter((k) => !['type', 'text', 'tn', ...MERGE_KEYS].includes(k) && r[k] !== undefined);
  const ka = rest(a);
  const kb = rest(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => deepEqual(a[k], b[k]));
}

/**
 * Drops empty text runs and joins neighbouring text runs of the same source identity, link,
 * marks and change marks. A source text node (`tn`) stays on one run only.
 */
export function normalizeRuns(runs) {
  const out = [];
  for (const r of runs) {
    if (isText(r) && !r.text) continue;
    const last = out[out.length - 1];
    if (last && canMerge(last, r)) {
      const merged = { ...last, text: last.text + r.text };
      if (merged.tn === undefined && r.tn !== undefined) merged.tn = r.tn;
      out[out.length - 1] = merged;
    } else out.push(r);
  }
  // An empty run that carried a source text node is dropped on purpose: the engine then writes
  // that node empty. A node that appears twice (a run cut around an object) keeps its first place.
  const seen = new Set();
  for (let i = 0; i < out.length; i++) {
    const r = out[i];
    if (r.tn === undefined) continue;
    if (seen.has(r.tn)) out[i] = without(r, ['tn']);
    else seen.add(r.tn);
  }
  return out;
}

/** The marks of the run in front of an offset, else those of the run after it. */
export function textRunAt(runs, offset, preferBefore = true) {
  let pos = 0;
  let before = null;
  let after = null;
  for (const r of runs) {
    const len = runLength(r);
    if (!len) continue;
    if (pos < offset && pos + len >= offset) before = r;
    if (pos <= offset && pos + len > offset && !after) after = r;
    pos += len;
  }
  return preferBefore ? before || null : after || null;
}

// ---- walking the model ------------------------------------------------------------------------

/**
 * Paragraphs in document order (table cells included), each {block, path, container}: `path`
 * indexes into blocks / rows / cells, `container` names the block list the paragraph is in.
 */
export function paragraphsInOrder(model) {
  const top = model?.blocks;
  if (!Array.isArray(top)) return [];
  // Snapshots are immutable: the walk is remembered per block list.
  const hit = orderCache.get(top);
  if (hit) return hit;
  const out = [];
  const visit = (blocks, prefix, container) => {
    for (let i = 0; i < blocks.length; i++) {
      const b = blocks[i];
      if (!isObject(b)) continue;
      if (b.type === 'paragraph') out.push({ block: b, path: prefix.length ? [...prefix, i] : [i], container });
      else if (b.type === 'table' && Array.isArray(b.rows)) {
        b.rows.forEach((row, r) => {
          if (!Array.isArray(row?.cells)) return;
          row.cells.forEach((cell, c) => {
            if (!Array.isArray(cell?.blocks)) return;
            const inner = [...prefix, i, r, c];
            visit(cell.blocks, inner, inner.join('/'));
          });
        });
      }
    }
  };
  visit(top, [], '');
  orderCache.set(top, out);
  return out;
}

const orderCache = new WeakMap();
const indexCache = new WeakMap();

/** Place of a paragraph in document order, or -1. */
export function paragraphIndex(model, id) {
  const list = paragraphsInOrder(model);
  let map = indexCache.get(list);
  if (!map) {
    map = new Map();
    list.forEach((e, i) => {
      if (!map.has(e.block.id)) map.set(e.block.id, i);
    });
    indexCache.set(list, map);
  }
  return map.get(id) ?? -1;
}

/** Every table block with its path, in document order. */
export function tablesInOrder(model) {
  const out = [];
  const visit = (blocks, prefix) => {
    if (!Array.isArray(blocks)) return;
    blocks.forEach((b, i) => {
      if (!isObject(b) || b.type !== 'table' || !Array.isArray(b.rows)) return;
      const path = [...prefix, i];
      out.push({ block: b, path });
      b.rows.forEach((row, r) => row?.cells?.forEach?.((cell, c) => visit(cell?.blocks, [...path, r, c])));
    });
  };
  visit(model?.blocks, []);
  return out;
}

export function findParagraph(model, id) {
  const cached = orderCache.get(model?.blocks);
  if (cached) {
    const i = paragraphIndex(model, id);
    return i < 0 ? null : cached[i];
  }
  return locate(model, (b) => b.id === id);
}

// The first paragraph (in document order) that `test` accepts, found without building the
// whole order: typing in a large document touches one paragraph.
function locate(model, test) {
  const steps = [];
  const visit = (blocks) => {
    if (!Array.isArray(blocks)) return null;
    for (let i = 0; i < blocks.length; i++) {
      const b = blocks[i];
      if (!isObject(b)) continue;
      if (b.type === 'paragraph') {
        if (test(b)) return { block: b, path: [...steps, i], container: steps.join('/') };
      } else if (b.type === 'table' && Array.isArray(b.rows)) {
        for (let r = 0; r < b.rows.length; r++) {
          const cells = b.rows[r]?.cells;
          if (!Array.isArray(cells)) continue;
          for (let c = 0; c < cells.length; c++) {
            steps.push(i, r, c);
            const found = visit(cells[c]?.blocks);
            steps.length -= 3;
            if (found) return found;
          }
        }
      }
    }
    return null;
  };
  return visit(model?.blocks);
}

export function findTable(model, id) {
  const t = tablesInOrder(model).find((e) => e.block.id === id);
  if (!t) fail('NO_TABLE');
  return t;
}

/** The block list at a container path ('' the body). */
export function blocksAt(model, containerPath) {
  let blocks = model.blocks;
  const steps = containerPath === '' ? [] : String(containerPath).split('/').map(Number);
  for (let i = 0; i < steps.length; i += 3) {
    blocks = blocks[steps[i]].rows[steps[i + 1]].cells[steps[i + 2]].blocks;
  }
  return blocks;
}

/** A new model whose block list at the container path is `newBlocks`. */
export function withBlocks(model, containerPath, newBlocks) {
  const steps = containerPath === '' ? [] : String(containerPath).split('/').map(Number);
  const rebuild = (blocks, k) => {
    if (k >= steps.length) return newBlocks;
    const [bi, ri, ci] = [steps[k], steps[k + 1], steps[k + 2]];
    const table = blocks[bi];
    const rows = table.rows.slice();
    const row = rows[ri];
    const cells = row.cells.slice();
    cells[ci] = { ...cells[ci], blocks: rebuild(cells[ci].blocks, k + 3) };
    rows[ri] = { ...row, cells };
    const out = blocks.slice();
    out[bi] = { ...table, rows };
    return out;
  };
  return { ...model, blocks: rebuild(model.blocks, 0) };
}

/** A new model with the block at `path` replaced. */
export function withBlockAt(model, path, block) {
  const container = path.slice(0, -1).join('/');
  const blocks = blocksAt(model, container).slice();
  blocks[path[path.length - 1]] = block;
  return withBlocks(model, container, blocks);
}

/** A new model where `fn` maps every paragraph (returning the same object keeps it). */
export function mapParagraphs(model, fn) {
  let changed = false;
  const mapBlocks = (blocks) => {
    if (!Array.isArray(blocks)) return blocks;
    let out = null;
    blocks.forEach((b, i) => {
      let nb = b;
      if (isObject(b) && b.type === 'paragraph') nb = fn(b);
      else if (isObject(b) && b.type === 'table' && Array.isArray(b.rows)) {
        let rowsOut = null;
        b.rows.forEach((row, r) => {
          if (!Array.isArray(row?.cells)) return;
          let cellsOut = null;
          row.cells.forEach((cell, c) => {
            const nbks = mapBlocks(cell?.blocks);
            if (nbks !== cell?.blocks) {
              cellsOut = cellsOut || row.cells.slice();
              cellsOut[c] = { ...cell, blocks: nbks };
            }
          });
          if (cellsOut) {
            rowsOut = rowsOut || b.rows.slice();
            rowsOut[r] = { ...row, cells: cellsOut };
          }
        });
        if (rowsOut) nb = { ...b, rows: rowsOut };
      }
      if (nb !== b) {
        out = out || blocks.slice();
        out[i] = nb;
        changed = true;
      }
    });
    return out || blocks;
  };
  const blocks = mapBlocks(model.blocks);
  return changed ? { ...model, blocks } : model;
}

// ---- selections -------------------------------------------------------------------------------

/** Moves an offset off the second half of a surrogate pair and into the text. */
export function clampOffset(text, offset) {
  let o = Number.isFinite(offset) ? Math.trunc(offset) : 0;
  if (o < 0) o = 0;
  if (o > text.length) o = text.length;
  if (o > 0 && o < text.length) {
    const hi = text.charCodeAt(o - 1);
    const lo = text.charCodeAt(o);
    if (hi >= 0xd800 && hi <= 0xdbff && lo >= 0xdc00 && lo <= 0xdfff) o -= 1;
  }
  return o;
}

/**
 * An ordered, clamped selection: {start, end} with {id, offset, index} (index: the paragraph's
 * place in document order) plus the walk entries of both ends.
 */
export function normalizeSelection(model, selection) {
  const sid = selection?.start?.id;
  const eid = selection?.end?.id ?? sid;
  if (sid === eid) {
    // One paragraph: no need for the whole document order (indexes are 0 within `list`).
    let entry = sid === undefined ? null : findParagraph(model, sid);
    let a = 0;
    let b = 0;
    if (entry) {
      const text = paragraphText(entry.block);
      a = clampOffset(text, selection.start.offset);
      b = clampOffset(text, (selection.end ?? selection.start).offset);
      if (b < a) [a, b] = [b, a];
    } else {
      entry = locate(model, () => true);
      if (!entry) fail('NO_PARAGRAPH');
    }
    const id = entry.block.id;
    return { start: { id, offset: a, index: 0 }, end: { id, offset: b, index: 0 }, list: [entry], startEntry: entry, endEntry: entry };
  }
  const list = paragraphsInOrder(model);
  if (!list.length) fail('NO_PARAGRAPH');
  const si = paragraphIndex(model, sid);
  const ei = paragraphIndex(model, eid);
  if (si < 0 || ei < 0) {
    // An end that names no paragraph makes the whole selection a caret at the start.
    const first = list[0];
    const pt = { id: first.block.id, offset: 0, index: 0 };
    return { start: pt, end: { ...pt }, list, startEntry: first, endEntry: first };
  }
  const resolve = (pt, index) => ({ id: pt.id, offset: clampOffset(paragraphText(list[index].block), pt.offset), index });
  let start = resolve(selection.start, si);
  let end = resolve(selection.end ?? selection.start, ei);
  if (end.index < start.index || (end.index === start.index && end.offset < start.offset)) [start, end] = [end, start];
  return { start, end, list, startEntry: list[start.index], endEntry: list[end.index] };
}

export const caret = (id, offset) => ({ start: { id, offset }, end: { id, offset } });

export const isCaret = (sel) => sel.start.index === sel.end.index && sel.start.offset === sel.end.offset;

// ---- plain text -------------------------------------------------------------------------------

const NONPRINTING = new Set(['bookmark', 'bookmarkStart', 'bookmarkEnd', 'permStart', 'permEnd', 'permission']);

/** Whether a block occupies no space (bookmark markers, permission boundaries). */
export function isNonprinting(block) {
  return block?.type === 'opaque' && (NONPRINTING.has(block.kind) || block.nonprinting === true);
}

/** The plain text of a document: paragraphs (cells included) joined with line feeds. */
export function plainText(model) {
  const lines = [];
  const visit = (blocks) => {
    for (const b of Array.isArray(blocks) ? blocks : []) {
      if (!isObject(b)) continue;
      if (b.type === 'paragraph') lines.push(paragraphText(b).replaceAll(OBJECT_CHAR, OBJECT_TEXT));
      else if (b.type === 'table') for (const row of b.rows || []) for (const cell of row?.cells || []) visit(cell?.blocks);
      else if (isNonprinting(b)) continue;
      else lines.push(typeof b.preview === 'string' ? b.preview : typeof b.text === 'string' ? b.text : '');
    }
  };
  visit(model?.blocks);
  return lines.join('\n');
}

// ---- new content ------------------------------------------------------------------------------

/** A new paragraph with the default properties (and one text run when given text). */
export function newParagraph(text = '', marks = DEFAULT_MARKS, para = DEFAULT_PARA) {
  const p = { id: newId('p'), type: 'paragraph', para: clone(para), runs: [] };
  if (text) p.runs.push({ type: 'text', text, marks: clone(marks) });
  return p;
}

/** Checks a result with the engine's model checker before handing it out. */
export function validateResult(model) {
  return validateModel(model);
}

// ---- change tracking helpers ------------------------------------------------------------------

export const MAX_CHANGE_ID = 2147483000;

export function trackAuthor(model) {
  return typeof model?.author === 'string' && model.author.trim() ? model.author : DEFAULT_AUTHOR;
}

/** The highest change id used anywhere in the document's runs. */
export function maxChangeId(model) {
  let max = 0;
  const note = (c) => {
    const n = Number(c?.id);
    if (Number.isFinite(n) && n > max) max = n;
  };
  for (const { block } of paragraphsInOrder(model)) {
    note(block.markChange);
    for (const r of runsOf(block)) {
      note(r.change);
      note(r.formatChange);
    }
  }
  for (const t of tablesInOrder(model)) for (const row of t.block.rows) note(row?.row?.change);
  return max;
}

/** A source of new change ids for one operation. */
export function changeIds(model) {
  let next = maxChangeId(model);
  return () => {
    next += 1;
    if (next > MAX_CHANGE_ID) fail('CHANGE_ID_RANGE');
    return String(next);
  };
}

export function isoNow(now = new Date()) {
  return now.toISOString().replace(/\.\d{3}Z$/, 'Z');
}

/** The block at a path. */
export function blockAtPath(model, path) {
  return blocksAt(model, path.slice(0, -1).join('/'))[path[path.length - 1]];
}

/**
 * A new model with several blocks replaced ([{path, block}]); each block list is copied once.
 * Paths must come from the same model (no blocks added or removed in between).
 */
export function withBlocksAt(model, updates) {
  if (!updates.length) return model;
  const byContainer = new Map();
  for (const u of updates) {
    const c = u.path.slice(0, -1).join('/');
    if (!byContainer.has(c)) byContainer.set(c, []);
    byContainer.get(c).push(u);
  }
  const depth = (c) => (c === '' ? 0 : c.split('/').length);
  let m = model;
  for (const c of [...byContainer.keys()].sort((a, b) => depth(b) - depth(a))) {
    const blocks = blocksAt(m, c).slice();
    for (const u of byContainer.get(c)) blocks[u.path[u.path.length - 1]] = u.block;
    m = withBlocks(m, c, blocks);
  }
  return m;
}
