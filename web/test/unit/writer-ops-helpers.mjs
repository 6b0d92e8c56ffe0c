// Small model builders for the editing-operation tests. Every model handed to an operation is
// deep-frozen, so an operation that edits its input in place throws instead of passing.
import assert from 'node:assert/strict';
import { validateModel } from '../../../engines/writer/js/model-check.js';
import * as W from '../../editors/writer/ops/index.js';

export { W };

W.setIdSession('t0t0t0');

export function freeze(v) {
  if (v && typeof v === 'object' && !Object.isFrozen(v)) {
    Object.freeze(v);
    for (const k of Object.keys(v)) freeze(v[k]);
  }
  return v;
}

export const t = (text, extra = {}) => ({ type: 'text', text, marks: {}, ...extra });
export const p = (id, runs = [], extra = {}) => ({ id, type: 'paragraph', para: { style: 'Normal' }, runs, ...extra });
export const doc = (blocks, extra = {}) => freeze({ blocks, comments: [], ...extra });
export const at = (id, offset) => ({ start: { id, offset }, end: { id, offset } });
export const range = (id, from, id2, to) => (to === undefined ? { start: { id, offset: from }, end: { id, offset: id2 } } : { start: { id, offset: from }, end: { id: id2, offset: to } });

/** A table block of rows × columns cells, each with one paragraph "r<i>c<j>". */
export function table(id, rows, cols, cellExtra = () => ({})) {
  return {
    id,
    type: 'table',
    table: { grid: Array.from({ length: cols }, () => 100) },
    rows: Array.from({ length: rows }, (_, r) => ({
      row: {},
      cells: Array.from({ length: cols }, (_, c) => ({
        cell: { width: { type: 'dxa', value: 100 }, ...cellExtra(r, c) },
        blocks: [p(`${id}r${r}c${c}`, [t(`r${r}c${c}`)])],
      })),
    })),
  };
}

/** Checks a result with the engine's model checker and returns it. */
export function ok(result) {
  validateModel(result.model ?? result);
  return result;
}

export const text = (model, id) => W.paragraphText(W.findParagraph(model, id).block);
export const runsOf = (model, id) => W.findParagraph(model, id).block.runs;

/** Asserts that fn throws the operation error with this code. */
export function refuses(fn, code) {
  assert.throws(fn, (e) => {
    assert.equal(e.name, 'WriterOpError');
    assert.equal(e.code, code);
    assert.equal(e.message, W.ERR[code]);
    return true;
  });
}
